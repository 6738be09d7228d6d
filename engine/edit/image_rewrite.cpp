// The image element operations that need no pixel work: an image removed,
// drawn with a new transformation or a new transparency. Operations on the
// image's pixels, masks and object (kinds 24, 25 and the image operations of
// kind 27) are not available here: they fail, and the execution with them.
#include "edit/image_hooks.h"

#include "core/geometry.h"
#include "core/image_colorspace.h"
#include "edit/element_paint.h"
#include "edit/image_extraction.h"

namespace qv::edit {
namespace tk = qv::toolkit;

namespace {

constexpr uint32_t kImageOperation = 0x200;
constexpr uint32_t kChangeTransparency = 0x100000;

} // namespace

bool PdfEditRewriteImage(ChangeRun& run, tk::ContentWriter& w, const tk::Element& image, bool isInline, bool&)
{
    const PdfEditImage* record = run.cursor.image;
    if (!record)
        return false;
    const uint32_t flags = record->header.flags;
    if (flags & PDF_EDIT_CHANGE_REMOVE) {
        qv::core::PdfRectUnion(&record->bbox, &run.page->changeRect);
        qv::core::PdfRectUnion(&record->bbox, &run.page->changeRectCopy);
        return true;
    }
    if (flags & kImageOperation)
        return false; // the image operations of kind 27 are not available
    const bool moves = (flags & PDF_EDIT_CHANGE_REWRITE) && (flags & PDF_EDIT_CHANGE_KEEP_PLACE);
    const bool fades = (flags & PDF_EDIT_CHANGE_REWRITE) && (flags & kChangeTransparency);
    if (!moves && !fades) {
        if ((flags & PDF_EDIT_CHANGE_REWRITE) && record->header.kind == PDF_EDIT_KIND_IMAGE_DATA)
            return false; // new pixels, masks and colour keys are not available
        if (flags & PDF_EDIT_CHANGE_RECTANGLES)
            return false; // nor is redaction
        return true;      // no operation: the image is left out
    }
    tk::Element changed = image;
    tk::GState& gs = changed.mutableGState();
    if (moves) {
        // The new transformation within the image's content stream.
        const tk::Matrix transform = toolkitMatrix(record->gstateCtm);
        gs.ctm = transform * gs.transform.inverse() * gs.ctm;
        gs.transform = transform;
        gs.transformSteps = nullptr;
    }
    if (fades)
        PdfImageApplyTransparency(changed, *record);
    if (!isInline)
        qv::core::PdfImageObjDirectColorSpace(tk::Image(changed.image().xobject));
    run.write(w, changed);
    return true;
}

} // namespace qv::edit
