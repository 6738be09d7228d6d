// The OCR overlay: a layer of (usually invisible) text and a picture drawn
// onto one page, as a form XObject that later calls replace or remove, or
// straight into the page's content.
#include "assembly/overlay_layer.h"
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/document/private_layer.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/ocr_overlay.h"
#include "toolkit/content_writer.h"
#include "toolkit/document_save.h"
#include "toolkit/element_builder.h"
#include "toolkit/form_removal.h"
#include "toolkit/object_inspection.h"
#include "toolkit/object_swap.h"
#include "toolkit/page_coordinates.h"
#include "toolkit/page_boxes.h"
#include "toolkit/page_sequence.h"
#include "toolkit/security_handlers.h"
#include "toolkit/text_encoding.h"

#include <cmath>
#include <cstdint>

namespace qv::assembly {
namespace {

using toolkit::ContentWriter;
using toolkit::Document;
using toolkit::ElementBuilder;
using toolkit::Matrix;
using toolkit::Obj;
using toolkit::Rect;

// The caller's page size: a page's size (above 0, at most 14,400 units), or none.
bool pageSizeGiven(double width, double height) { return toolkit::isPageSize(width, height); }

// Whether object `objNum` is a form XObject: only one is replaced or removed.
bool isFormXObject(const Document& doc, int32_t objNum)
{
    if (objNum <= 0 || objNum >= doc.objectCount())
        return false;
    // A number that was freed cannot even be read.
    return core::valueOr(false, [&] {
        Obj object = doc.reference(objNum);
        return object.isStream() && object.get("Subtype").isName("Form");
    });
}

Obj transparencyGroup(const Document& doc)
{
    Obj group = doc.newDict(3);
    group.put("K", Obj::boolean(true));
    group.put("S", Obj::name("Transparency"));
    group.put("Type", Obj::name("Group"));
    return group;
}

// The private mark's kinds asked for by the flags.
uint32_t markKinds(uint32_t flags)
{
    uint32_t kinds = 0;
    if (flags & PdfOverlayMarkOcrLayer)
        kinds |= core::kLayerOcrOverlay;
    if (flags & PdfOverlayMarkRectLayer)
        kinds |= core::kLayerRectOverlay;
    return kinds;
}

// Draws `form` over the page's content, in page coordinates.
void placeForm(const Document& doc, const Obj& page, const toolkit::PageFrame& frame, const Obj& form)
{
    ContentWriter writer(doc);
    writer.beginOnPage(page, ContentWriter::Placement::Overlay);
    ElementBuilder builder;
    writer.writeElement(builder.groupBegin(frame.toUser));
    writer.writeElement(builder.form(form));
    writer.writeElement(builder.groupEnd());
    writer.endOnPage();
}

// OverlayOnPage: removes, replaces or places the layer on `page`.
int32_t overlayOnPage(const Document& doc, const Obj& page, PdfOverlayOptions& o)
{
    const bool hasEarlier = isFormXObject(doc, o.overlayObjNum);
    if (o.commandsSize == 0 && o.overlayObjNum != 0) {
        if (hasEarlier)
            toolkit::removeFormDrawings(doc, page, o.overlayObjNum);
        o.overlayObjNum = 0;
        return PDF_OVERLAY_DONE;
    }
    if (o.imageDataSize == 0 && o.commandsSize == 0)
        return PDF_OVERLAY_DONE;

    const toolkit::PageFrame frame = toolkit::pageFrame(page, toolkit::PageFrameBox::Crop, true);
    // The layer spans the page size given, or the page as shown when none is.
    const bool sized = pageSizeGiven(o.pageWidth, o.pageHeight);
    const Rect box{0, 0, sized ? o.pageWidth : frame.width, sized ? o.pageHeight : frame.height};
    const bool intoPage = o.flags & PdfOverlayIntoPageContent;

    ContentWriter writer(doc);
    if (intoPage)
        writer.beginOnPage(page, ContentWriter::Placement::Overlay);
    else
        writer.begin();
    ElementBuilder builder;
    writer.writeElement(builder.groupBegin(intoPage ? frame.toUser : Matrix()));
    const bool complete = writeOverlayLayer(doc, writer, builder.state(), o);
    writer.writeElement(builder.groupEnd());
    const int32_t result = complete ? PDF_OVERLAY_DONE : PDF_OVERLAY_NOT_DRAWN;

    const uint32_t kinds = markKinds(o.flags);
    if (intoPage) {
        writer.endOnPage();
        core::PdfSetPrivateLayerMark(page, kinds, static_cast<uint32_t>(toolkit::objectNumberOf(page)));
        return result;
    }

    Obj form = writer.endAsForm(box);
    form.put("Group", transparencyGroup(doc));
    if (hasEarlier) {
        // The new form takes the earlier one's place: the page draws it
        // where it drew the earlier one, and its content stays as it is.
        toolkit::moveObject(doc, form.num(), o.overlayObjNum);
        core::PdfSetPrivateLayerMark(doc.reference(o.overlayObjNum), kinds, static_cast<uint32_t>(o.overlayObjNum));
        return result;
    }
    core::PdfSetPrivateLayerMark(form, kinds, static_cast<uint32_t>(form.num()));
    placeForm(doc, page, frame, form);
    o.overlayObjNum = form.num();
    return result;
}

// OverlayOnDocument: the page the layer goes on, new or existing.
int32_t overlayOnDocument(const Document& doc, int32_t page, PdfOverlayOptions& o)
{
    const int count = doc.pageCount();
    int64_t target = (o.flags & PdfOverlayNewPageAtEnd) ? int64_t(count) + 1 : int64_t(page);
    if (static_cast<uint32_t>(target) > static_cast<uint32_t>(count))
        target = int64_t(count) + 1;
    Obj pageObject;
    if ((o.flags & (PdfOverlayNewPageAt | PdfOverlayNewPageAtEnd)) || target == 0 || target == count + 1) {
        // OverlayOnNewPage.
        if (!pageSizeGiven(o.pageWidth, o.pageHeight))
            return PDF_OVERLAY_NOT_DRAWN;
        pageObject = core::failingWith(PDF_OVERLAY_NOT_DRAWN, [&] {
            return toolkit::insertNewPage(doc, target == 0 ? 1 : static_cast<int>(target),
                                          Rect{0, 0, o.pageWidth, o.pageHeight});
        });
    } else {
        pageObject =
            core::failingWith(PDF_OVERLAY_NOT_PLACED, [&] { return doc.pageObject(static_cast<int>(target)); });
    }
    return core::failingWith(PDF_OVERLAY_NOT_PLACED, [&] { return overlayOnPage(doc, pageObject, o); });
}

// A file: opened (or made), drawn on, and saved back only when drawn whole.
int32_t overlayOnFile(const char16_t* path, int32_t page, PdfOverlayOptions& o)
{
    const std::u16string_view file = toolkit::utf16View(path);
    Document doc = core::failingWith(PDF_OVERLAY_NOT_DRAWN, [&] {
        if (!(o.flags & PdfOverlayOpenFile))
            return Document::create();
        Document opened = Document::openFile(file);
        toolkit::initSecurityHandler(opened);
        if (opened.needsPassword())
            core::failWith(PDF_OVERLAY_NOT_DRAWN, "the file needs a password");
        return opened;
    });
    const int32_t result = overlayOnDocument(doc, page, o);
    if (result == PDF_OVERLAY_DONE)
        core::failingWith(PDF_OVERLAY_NOT_DRAWN,
                          [&] { toolkit::saveDocument(doc, file, toolkit::SaveFlag::removeUnused); });
    return result;
}

} // namespace
} // namespace qv::assembly

extern "C" {

QV_API int32_t PdfOverlayOcrPage(const char16_t* path, PdfDocHandle* handle, int32_t page,
                                 PdfOverlayOptions* options) noexcept
{
    using namespace qv::assembly;
    if (!options)
        return PDF_OVERLAY_NOT_DRAWN;
    if (!handle) {
        if (!path || !*path)
            return PDF_OVERLAY_NOT_DRAWN;
        return qv::core::guarded<int32_t>(PDF_OVERLAY_NOT_PLACED, [&] { return overlayOnFile(path, page, *options); });
    }
    return qv::core::withChangedDocument(
        handle, PDF_OVERLAY_NOT_DRAWN, PDF_OVERLAY_NOT_PLACED,
        [&](qv::core::EngineDocument& d) { return overlayOnDocument(d.document, page, *options); });
}

} // extern "C"
