#include "assembly/xml_functions.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace qv::assembly {
namespace {

// The library of the interface the headers describe.
constexpr const char* kXmlLibrary = "libxml2.so.2";

// The functions, or none when one of them could not be bound.
const XmlFunctions* bind()
{
    void* library = dlopen(kXmlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static XmlFunctions functions;
    bool all = true;
#define QV_XML_BIND(name)                                                                                              \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                       \
    all = all && functions.name != nullptr;
    QV_XML_FUNCTIONS(QV_XML_BIND)
#undef QV_XML_BIND
    return all ? &functions : nullptr;
}

} // namespace

const XmlFunctions& xmlFunctions()
{
    static const XmlFunctions* const bound = bind();
    if (!bound)
        throw std::runtime_error(std::string("cannot use ") + kXmlLibrary);
    return *bound;
}

} // namespace qv::assembly
