/*
 * An empty value gives an empty Obj without entering MuPDF; otherwise the result adopts the new
 * copy.
 */
#include "toolkit/object_copy.h"

#include "toolkit/private/mupdf_call.h"

namespace qv::toolkit {

Obj deepCopyDirect(const Obj& value)
{
    pdf_obj* o = value.raw();
    if (!o)
        return Obj();
    return Obj::adopt(call([&](fz_context* c) { return pdf_deep_copy_obj(c, o); }));
}

} // namespace qv::toolkit
