// Placing an image file over a page's content.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/base/image_colorspace.h"
#include "quorvel/handle.h"
#include "toolkit/content_writer.h"
#include "toolkit/element.h"
#include "toolkit/images.h"
#include "toolkit/text_encoding.h"

#include <memory>

namespace qv::core {
namespace {

int addImage(EngineDocument& d, const char16_t* imagePath, int pageNumber, double x, double y, double scale)
{
    using namespace qv::toolkit;
    // Page numbers start at 1. These checks come before the image is added, so a refused call
    // leaves the document as it was.
    if (!imagePath || d.document.needsPassword() || pageNumber < 1 || pageNumber > d.document.pageCount())
        return PDF_PAGES_REFUSED;
    Obj page = d.document.pageObject(pageNumber);
    Image image = addImageFromFile(d.document, utf16View(imagePath));
    // The size comes from the image's own dictionary, in pixels, and sets both the drawn area and
    // the payload below.
    int width = image.object().get("Width").asInt();
    int height = image.object().get("Height").asInt();

    // Drawn over the page's content, its lower left corner at (x, y), one
    // pixel = `scale` units of user space.
    ContentWriter writer(d.document);
    // The element has to be written between beginOnPage and endOnPage, which direct the writer's
    // output to this page.
    writer.beginOnPage(page, ContentWriter::Placement::Overlay);
    PdfImageDirectColorSpace(&image.object());
    auto state = std::make_shared<GState>();
    // An image is drawn in a unit square, so the matrix carries its whole size. For example, 200
    // by 100 pixels at scale 0.5 and (10, 20) give [100 0 0 50 10 20], covering x 10 to 110 and y
    // 20 to 70.
    state->transform = state->ctm = Matrix{width * scale, 0, 0, height * scale, x, y};
    Element element(ElementType::Image, state);
    ImageData data;
    data.xobject = image.object();
    data.width = width;
    data.height = height;
    element.setPayload(std::move(data));
    writer.writeElement(element);
    writer.endOnPage();
    return PDF_PAGES_DONE;
}

} // namespace
} // namespace qv::core

QV_API int32_t PdfDocAddImage(PdfDocHandle* handle, const char16_t* imagePath, int32_t pageNumber, double x, double y,
                              double scale) noexcept
{
    return qv::core::withChangedDocument(handle, PDF_PAGES_REFUSED, PDF_PAGES_FAILED, [&](qv::core::EngineDocument& d) {
        return qv::core::addImage(d, imagePath, pageNumber, x, y, scale);
    });
}
