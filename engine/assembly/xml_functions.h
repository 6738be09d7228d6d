// The libxml2 functions the OCR bridge builds its documents with, bound when
// the bridge first needs them. The engine does not link libxml2 (nor, through
// it, ICU): a process that never recognises a page does not load them.
//
//   const XmlFunctions& x = xmlFunctions();   // throws when libxml2 is missing
//   xmlDocPtr doc = x.xmlNewDoc(...);
#pragma once

#include <libxml/tree.h>

namespace qv::assembly {

#define QV_XML_FUNCTIONS(X)                                                                                            \
    X(xmlNewDoc)                                                                                                       \
    X(xmlFreeDoc)                                                                                                      \
    X(xmlStrdup)                                                                                                       \
    X(xmlNewDocNode)                                                                                                   \
    X(xmlDocSetRootElement)                                                                                            \
    X(xmlNewNode)                                                                                                      \
    X(xmlFreeNode)                                                                                                     \
    X(xmlAddChild)                                                                                                     \
    X(xmlSetProp)

struct XmlFunctions {
#define QV_XML_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    QV_XML_FUNCTIONS(QV_XML_FUNCTION_POINTER)
#undef QV_XML_FUNCTION_POINTER
};

// The functions, libxml2 loaded and bound on the first call (once for the
// process; it stays loaded). Throws std::runtime_error when the library
// cannot be loaded or lacks one of them.
const XmlFunctions& xmlFunctions();

} // namespace qv::assembly
