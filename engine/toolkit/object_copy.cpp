#include "toolkit/object_copy.h"

#include "toolkit/context.h"

namespace qv::toolkit {

Obj deepCopyDirect(const Obj& value)
{
    pdf_obj* o = value.raw();
    if (!o)
        return Obj();
    return Obj::adopt(call([&](fz_context* c) { return pdf_deep_copy_obj(c, o); }));
}

Obj newDetachedDict(const Obj& member)
{
    pdf_obj* o = member.raw();
    return Obj::adopt(call([&](fz_context* c) {
        pdf_document* doc = o ? pdf_get_bound_document(c, o) : nullptr;
        if (!doc)
            fz_throw(c, FZ_ERROR_GENERIC, "object belongs to no document");
        return pdf_new_dict(c, doc, 8);
    }));
}

} // namespace qv::toolkit
