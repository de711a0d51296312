// xml_document.cpp - libxml2's memory buffer writer, freed whatever happens.
#include "xml_document.h"

#include "exit_status.h"

#include <libxml/parser.h>

#include <memory>
#include <mutex>

namespace sc5view {

namespace {

void ignore_message(void*, const char*, ...) {}

}  // namespace

void prepare_libxml2() {
    static std::once_flag ready;
    std::call_once(ready, xmlInitParser);
    // Kept outside the call_once so that each calling thread installs the handler, not just the
    // first.
    xmlSetGenericErrorFunc(nullptr, ignore_message);
}

std::string xml_document(const std::function<void(XmlOut&)>& body, const std::string& what) {
    const std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buf(xmlBufferCreate(), xmlBufferFree);
    // A failed buffer leaves w null too, so the one check below covers both allocations.
    xmlTextWriterPtr w = buf ? xmlNewTextWriterMemory(buf.get(), 0) : nullptr;
    if (!w) throw ConvertError(Exit::Output, "cannot start the xml writer for " + what);
    XmlOut x(w);
    x.begin_document();
    body(x);
    const bool ok = x.end_document().ok();
    // The result of x is taken before this, as x writes through w. Freeing also flushes any output
    // still pending into buf, so it comes before the buffer is read.
    xmlFreeTextWriter(w);
    if (!ok) throw ConvertError(Exit::Output, "cannot write " + what);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                       static_cast<size_t>(xmlBufferLength(buf.get())));
}

}  // namespace sc5view
