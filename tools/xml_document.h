// xml_document.h - a small XML document made in memory with libxml2's text writer (XmlOut), for the
// package parts that are written whole: manifests, relationships, styles, properties.
#pragma once

#include "ods_xml.h"

#include <functional>
#include <string>

namespace sc5view {

// The document that `body` writes between the XML declaration and the end. Throws
// ConvertError(Output) naming `what` when libxml2 fails.
std::string xml_document(const std::function<void(XmlOut&)>& body, const std::string& what);

}  // namespace sc5view
