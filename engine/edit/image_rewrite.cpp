// The change run's seam to the image element rewrite: the run's document,
// page, cursor, element counter and deferred changes.
#include "edit/image_hooks.h"

#include "edit/image_element_rewrite.h"

namespace qv::edit {

bool PdfEditRewriteImage(ChangeRun& run, qv::toolkit::ContentWriter& w, const qv::toolkit::Element& image,
                         bool isInline, bool& imageMatching)
{
    ImageRewriteContext context;
    context.handle = run.handle;
    context.doc = &run.doc;
    context.page = run.page;
    context.cursor = &run.cursor;
    context.write = [&](const qv::toolkit::Element& e) { run.write(w, e); };
    context.defer = [&](std::function<void()> change) { run.defer(std::move(change)); };
    return rewriteImageElement(context, image, isInline, imageMatching);
}

} // namespace qv::edit
