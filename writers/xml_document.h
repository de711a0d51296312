// xml_document.h - a small XML document made in memory with libxml2's text writer (XmlOut), for the
// package parts that are written whole: manifests, relationships, styles, properties.
#pragma once

#include "ods_xml.h"

#include <functional>
#include <string>

namespace sc5view {

// Makes libxml2 ready for this thread: its globals set up once for the process (which is not safe
// from several threads at once, and a batch converts inputs in parallel), and its messages on standard
// error silenced for this thread, as libxml2 keeps them per thread (a writer reports a failed write as
// one line of its own). Every writer calls it before its first use of libxml2.
void prepare_libxml2();

// The document that `body` writes between the XML declaration and the end. Throws
// ConvertError(Output) naming `what` when libxml2 fails.
std::string xml_document(const std::function<void(XmlOut&)>& body, const std::string& what);

}  // namespace sc5view
