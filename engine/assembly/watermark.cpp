// Watermarks: a page of another file stamped onto a range of pages, in
// front of or behind their content, on an optional-content layer.
#include "assembly/watermark_layer.h"
#include "assembly/watermark_placement.h"
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "quorvel/assembly.h"
#include "toolkit/content_writer.h"
#include "toolkit/element_builder.h"
#include "toolkit/object_import.h"
#include "toolkit/page_coordinates.h"
#include "toolkit/page_form.h"
#include "toolkit/security_handlers.h"
#include "toolkit/text_encoding.h"

#include <cmath>
#include <cstring>

namespace qv::assembly {
namespace {

using toolkit::Document;
using toolkit::Obj;

// The argument is a transparency, not an opacity: 30 gives 1 - 30 * 0.01 = 0.7, 0 gives a fully
// opaque stamp and 100 an invisible one. Values outside the range count as the nearer end, so 140
// acts as 100.
double opacityOf(double percent)
{
    // std::clamp hands a NaN straight through, because comparisons with it are false, so it is
    // turned into 0 (opaque) first.
    if (std::isnan(percent))
        percent = 0;
    percent = std::clamp(percent, 0.0, 100.0);
    return 1 - percent * 0.01;
}

// Marks a form as a transparency group, which is composited as one unit, so the opacity set in
// stampPage applies to the finished stamp. "K" makes it a knockout group: where elements inside
// overlap, the later one replaces the earlier instead of blending with it.
Obj transparencyGroup(const Document& doc)
{
    Obj group = doc.newDict(3);
    group.put("K", Obj::boolean(true));
    group.put("S", Obj::name("Transparency"));
    group.put("Type", Obj::name("Group"));
    return group;
}

// The options that stay the same for the whole range. Page numbers count from 1 and lastPage is
// included.
struct Request {
    int32_t firstPage;
    int32_t lastPage;
    bool foreground;
    double opacity;
    // Null when the caller gave no matrix; otherwise borrowed from PdfWatermarkPage, whose copy
    // outlives stampPages.
    const PdfMatrix* matrix;
    int32_t flags;
    // May be null. Called after a page is stamped, and a return of 0 ends the run.
    PdfWatermarkProgress progress;
    intptr_t user;
};

// Draws the stamp onto one page.
void stampPage(const Document& doc, int pageNumber, const toolkit::PageForm& stamp, toolkit::ObjectImporter& importer,
               const Obj& layer, const Request& r)
{
    bool media = r.flags & WatermarkFlag::mediaBoxes;
    bool unrotated = r.flags & WatermarkFlag::unrotated;
    Obj page = doc.pageObject(pageNumber);
    // Box and rotation come from the same flags as the PageForm in stampPages, so page and stamp
    // are measured alike.
    toolkit::PageFrame frame =
        toolkit::pageFrame(page, media ? toolkit::PageFrameBox::Media : toolkit::PageFrameBox::Crop, !unrotated);

    Obj form = stamp.makeForm(doc, importer);
    form.put("OC", layerMembership(doc, layer));
    form.put("Group", transparencyGroup(doc));

    PdfMatrix p = watermarkPlacement(frame.width, frame.height, stamp.width(), stamp.height(), r.matrix, r.flags);
    toolkit::Matrix placement{p.a, p.b, p.c, p.d, p.h, p.v};
    toolkit::ContentWriter writer(doc);
    writer.beginOnPage(page, r.foreground ? toolkit::ContentWriter::Placement::Overlay
                                          : toolkit::ContentWriter::Placement::Underlay);
    toolkit::ElementBuilder builder;
    // The placement maps the stamp into the page's frame and toUser maps that frame into user
    // space, so the factors cannot be swapped. The opacities are set after the group begins and
    // before the form is built, which is the element they are meant for.
    writer.writeElement(builder.groupBegin(placement * frame.toUser));
    builder.state().fillOpacity = r.opacity;
    builder.state().strokeOpacity = r.opacity;
    writer.writeElement(builder.form(form));
    writer.writeElement(builder.groupEnd());
    writer.endOnPage();
}

int32_t stampPages(core::EngineDocument& d, const char16_t* markPath, int32_t markPage, const WatermarkUsage& usage,
                   const Request& r)
{
    const Document& doc = d.document;
    int count = doc.pageCount();
    // The unsigned subtraction folds both limits into one comparison. With 10 pages, page 10
    // becomes 9 and passes, 11 becomes 10 and fails, and 0 wraps to 4294967295 and fails, as
    // negative numbers do.
    if (count < 1 || static_cast<uint32_t>(r.firstPage) - 1 >= static_cast<uint32_t>(count) ||
        static_cast<uint32_t>(r.lastPage) - 1 >= static_cast<uint32_t>(count) ||
        static_cast<uint32_t>(r.lastPage) < static_cast<uint32_t>(r.firstPage))
        return PDF_WATERMARK_BAD_RANGE;

    Document markDoc = core::failingWith(PDF_WATERMARK_BAD_STAMP, [&] {
        Document opened = Document::openFile(toolkit::utf16View(markPath));
        toolkit::initSecurityHandler(opened);
        if (opened.needsPassword())
            core::failWith(PDF_WATERMARK_BAD_STAMP, "the stamp file needs a password");
        return opened;
    });
    int markPages = core::failingWith(PDF_WATERMARK_BAD_STAMP, [&] { return markDoc.pageCount(); });
    if (markPage < 1 || markPage > markPages)
        return PDF_WATERMARK_BAD_STAMP;

    // Looked up once, so the range shares one layer, and only after the stamp file and its page
    // number have passed, so that a bad stamp does not leave a new layer in the document.
    Obj layer = core::failingWith(PDF_WATERMARK_NO_LAYER, [&] { return watermarkLayer(doc, usage); });

    int32_t begun = 0;
    return core::failingWith(PDF_WATERMARK_FAILED, [&] {
        bool unrotated = r.flags & WatermarkFlag::unrotated;
        toolkit::PageForm stamp(markDoc, markPage,
                                (r.flags & WatermarkFlag::mediaBoxes) ? toolkit::PageFrameBox::Media
                                                                      : toolkit::PageFrameBox::Crop,
                                !unrotated);
        toolkit::ObjectImporter importer(markDoc, doc);
        for (int32_t n = r.firstPage; n <= r.lastPage; ++n) {
            ++begun;
            // The code tells which page of the range failed, counted from 1 and not by page
            // number: for pages 5 to 8, a failure on page 7 is given PDF_WATERMARK_FAILED - 3.
            core::failingWith(PDF_WATERMARK_FAILED - begun, [&] { stampPage(doc, n, stamp, importer, layer, r); });
            // The page just stamped stays and is included in the returned count.
            if (r.progress && r.progress(n, r.user) == 0)
                break;
        }
        return begun;
    });
}

} // namespace
} // namespace qv::assembly

extern "C" {

QV_API int32_t PdfWatermarkPage(PdfDocHandle* handle, const char16_t* markPath, int32_t markPage, int32_t firstPage,
                                int32_t lastPage, int32_t foreground, int32_t exportOn, int32_t printOn, int32_t viewOn,
                                double percent, const double* matrix, int32_t flags, PdfWatermarkProgress progress,
                                intptr_t user) noexcept
{
    using namespace qv::assembly;
    return qv::core::withChangedDocument(
        handle, PDF_WATERMARK_NULL_HANDLE, PDF_WATERMARK_FAILED, [&](qv::core::EngineDocument& d) -> int32_t {
            if (!markPath || qv::toolkit::utf16View(markPath).size() < 3)
                return PDF_WATERMARK_BAD_MARK_PATH;
            // Filled bytewise, so the caller's array must hold as many doubles as PdfMatrix, in
            // its field order. Without an array it stays unset, and the request carries null
            // instead of its address.
            PdfMatrix caller;
            if (matrix)
                std::memcpy(&caller, matrix, sizeof caller);
            WatermarkUsage usage{foreground != 0, exportOn != 0, printOn != 0, viewOn != 0};
            Request r{firstPage, lastPage, foreground != 0, opacityOf(percent), matrix ? &caller : nullptr, flags,
                      progress,  user};
            return stampPages(d, markPath, markPage, usage, r);
        });
}

} // extern "C"
