// ods_xml.h - libxml2's text writer with its failures kept: every call after the first failed one
// does nothing, and ok() tells at the end whether everything was written. The writer does the
// escaping; names are plain strings with their namespace prefixes.
#pragma once

#include <libxml/xmlwriter.h>

#include <string>
#include <string_view>

namespace sc5view {

class XmlOut {
public:
    explicit XmlOut(xmlTextWriterPtr w) : w_(w) {}

    XmlOut& start(const char* name) {
        return step([&] { return xmlTextWriterStartElement(w_, as_xml(name)); });
    }
    XmlOut& attr(const char* name, const std::string& value) {
        return step([&] { return xmlTextWriterWriteAttribute(w_, as_xml(name), as_xml(value.c_str())); });
    }
    XmlOut& text(const std::string& s) {
        return step([&] { return xmlTextWriterWriteString(w_, as_xml(s.c_str())); });
    }
    // Bytes that are already well-formed XML content.
    XmlOut& raw(std::string_view bytes) {
        return step([&] {
            return xmlTextWriterWriteRawLen(w_, as_xml(bytes.data()), static_cast<int>(bytes.size()));
        });
    }
    XmlOut& end() {
        return step([&] { return xmlTextWriterEndElement(w_); });
    }
    XmlOut& begin_document() {
        return step([&] { return xmlTextWriterStartDocument(w_, "1.0", "UTF-8", nullptr); });
    }
    // Closes what is open and flushes.
    XmlOut& end_document() {
        step([&] { return xmlTextWriterEndDocument(w_); });
        return step([&] { return xmlTextWriterFlush(w_); });
    }
    // Takes the outcome of a write made elsewhere with get().
    XmlOut& mark(bool ok) {
        if (!ok) ok_ = false;
        return *this;
    }
    // An element with one text child: <name>s</name>.
    XmlOut& element(const char* name, const std::string& s) { return start(name).text(s).end(); }

    bool ok() const { return ok_; }
    xmlTextWriterPtr get() const { return w_; }

private:
    static const xmlChar* as_xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
    template <class Call>
    XmlOut& step(Call call) {
        if (ok_ && call() < 0) ok_ = false;
        return *this;
    }

    xmlTextWriterPtr w_;
    bool ok_ = true;
};

}  // namespace sc5view
