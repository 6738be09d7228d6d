#include "core/base/image_colorspace.h"
#include "core/base/tolerated_failure.h"

#include "toolkit/context.h"

namespace qv::core {

using qv::toolkit::Obj;

namespace {

// Replaces an indirect ColorSpace of `dict` by the name it refers to; throws
// when the referred object is not a name.
void makeDirect(const Obj& dict)
{
    const Obj space = dict.get("ColorSpace");
    if (!space.isIndirect())
        return;
    const Obj target = space.resolve();
    if (!target.isName())
        throw qv::toolkit::ToolkitError(qv::toolkit::ErrorKind::Syntax, "indirect colour space is not a name");
    dict.put("ColorSpace", Obj::name(target.asName()));
}

} // namespace

void PdfImageDirectColorSpace(const Obj* image)
{
    if (!image || image->empty())
        return;
    // What changed before a failure stays changed.
    tolerate([&] {
        makeDirect(*image);
        const Obj softMask = image->get("SMask");
        if (!softMask.empty() && !softMask.isNull())
            makeDirect(softMask);
    });
}

void PdfImageObjDirectColorSpace(const qv::toolkit::Image& image)
{
    const Obj& object = image.object();
    PdfImageDirectColorSpace(&object);
}

} // namespace qv::core
