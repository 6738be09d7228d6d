// Glyph widths and loose glyph boxes of a font of the document, for callers
// that lay out text they will insert.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "edit/font_list.h"
#include "quorvel/edit.h"
#include "toolkit/element_builder.h"
#include "toolkit/fonts.h"
#include "toolkit/tolerated_failure.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::edit {
namespace tk = qv::toolkit;
namespace {

// Below this a font size counts as zero, and a glyph's width or the width of its box as
// degenerate.
constexpr double kTolerance = 1e-6;

// The font of object `objNum`, or Times-Roman for 0 (kept out of the document:
// measuring changes nothing). Throws when the object is no usable font.
tk::Font measuringFont(const tk::Document& doc, int32_t objNum)
{
    if (objNum == 0)
        return tk::ElementBuilder::standardFont(doc, "Times-Roman", false);
    // Negative numbers end here too, since isUsableFontObject accepts only positive ones. The
    // throw leaves the exported function's failed flag set, so the caller's array is zeroed.
    if (!isUsableFontObject(doc, objNum))
        throw tk::ToolkitError(tk::ErrorKind::Generic, "not a font object");
    return tk::ElementBuilder::fontFromObject(doc, doc.reference(objNum));
}

// A size of about zero is measured as 1; a negative size is kept and gives negative widths, which
// count as degenerate.
double sizeOf(const double* size) { return std::fabs(*size) < kTolerance ? 1.0 : *size; }

// The loose box of an outline: every point counts, control points included.
std::optional<PdfRect> looseBox(const tk::GlyphOutline& outline)
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    size_t k = 0;
    for (tk::GlyphOutline::Op op : outline.ops) {
        // Each op takes its points from coords in order, x then y: a cubic curve has three points
        // and moves k on by 6, an op not named here moves it by none.
        const size_t points = op == tk::GlyphOutline::MoveTo || op == tk::GlyphOutline::LineTo ? 1
                              : op == tk::GlyphOutline::CubicTo                                ? 3
                              : op == tk::GlyphOutline::QuadTo                                 ? 2
                                                                                               : 0;
        // Coordinates that run out before the ops do make the whole outline unusable, and nothing
        // is read past their end.
        if (k + 2 * points > outline.coords.size())
            return std::nullopt;
        for (size_t i = 0; i < points; ++i, k += 2) {
            minX = std::min(minX, outline.coords[k]);
            maxX = std::max(maxX, outline.coords[k]);
            minY = std::min(minY, outline.coords[k + 1]);
            maxY = std::max(maxY, outline.coords[k + 1]);
        }
    }
    // The start values are still there, so no point was read, as with a blank glyph;
    // charLooseBoxes reports it as degenerate.
    if (minX == 1e300 || minY == 1e300)
        return std::nullopt;
    return PdfRect{minX, minY, maxX, maxY};
}

bool isType3(const tk::Font& font) { return tk::FontDescription::of(*font).type() == tk::FontType::Type3; }

int32_t charWidths(const tk::Document& doc, int32_t objNum, const double* size, uint32_t count, const uint16_t* codes,
                   double* widths)
{
    const tk::Font font = measuringFont(doc, objNum);
    const double s = sizeOf(size);
    int32_t result = PDF_EDIT_METRICS_DONE;
    for (uint32_t i = 0; i < count; ++i) {
        // Stays -1 when the font cannot give the width, which sets a failed glyph apart from one
        // of width 0.
        double width = -1;
        // Font widths are thousandths of the size: 500 at size 12 gives 6. A problem does not end
        // the loop, and the result code is that of the last problem met.
        if (!tk::tolerate([&] { width = font->width(codes[i]) * 0.001 * s; }))
            result = PDF_EDIT_METRICS_FAILED;
        else if (width < kTolerance)
            result = PDF_EDIT_METRICS_DEGENERATE;
        if (widths)
            widths[i] = width;
    }
    return result;
}

int32_t charLooseBoxes(const tk::Document& doc, int32_t objNum, const double* size, uint32_t count,
                       const uint16_t* codes, PdfRect* boxes)
{
    const tk::Font font = measuringFont(doc, objNum);
    // A Type 3 glyph is drawn by a content stream and has no outline to measure.
    if (isType3(font)) {
        if (boxes)
            std::fill(boxes, boxes + count, PdfRect{});
        return PDF_EDIT_METRICS_FAILED;
    }
    const double s = sizeOf(size);
    int32_t result = PDF_EDIT_METRICS_DONE;
    for (uint32_t i = 0; i < count; ++i) {
        PdfRect box{};
        const bool measured = tk::tolerate([&] {
            const std::optional<tk::GlyphOutline> outline = font->glyphOutline(codes[i], s);
            const std::optional<PdfRect> loose = outline ? looseBox(*outline) : std::nullopt;
            // The two degenerate cases leave different boxes: without an outline or points the box
            // stays zero, while a box without width keeps its coordinates. The height is not
            // tested.
            if (!loose)
                result = PDF_EDIT_METRICS_DEGENERATE;
            else if (box = *loose; std::fabs(box.x2 - box.x1) < kTolerance)
                result = PDF_EDIT_METRICS_DEGENERATE;
        });
        if (!measured) {
            // The lambda may have stopped part way, so the box goes back to zero.
            box = PdfRect{};
            result = PDF_EDIT_METRICS_FAILED;
        }
        if (boxes)
            boxes[i] = box;
    }
    return result;
}

} // namespace
} // namespace qv::edit

QV_API int32_t PdfEditGetCharWidths(PdfDocHandle* handle, int32_t fontObjNum, const double* size, uint32_t count,
                                    const uint16_t* codes, double* widths) noexcept
{
    // Stays true when the lambda returns early or is ended by an exception. That differs from a
    // finished run that reports FAILED for single glyphs, whose other widths must reach the
    // caller, so only the first case zeroes the array.
    bool failed = true;
    const int32_t result = qv::core::guarded<int32_t>(PDF_EDIT_METRICS_FAILED, [&]() -> int32_t {
        const qv::toolkit::Document* doc = qv::core::handleDocument(handle);
        if (!doc || count == 0 || !codes || !size)
            return PDF_EDIT_METRICS_FAILED;
        const int32_t r = qv::edit::charWidths(*doc, fontObjNum, size, count, codes, widths);
        failed = false;
        return r;
    });
    if (failed && widths)
        std::fill(widths, widths + count, 0.0);
    return result;
}

QV_API int32_t PdfEditGetCharLooseBBoxes(PdfDocHandle* handle, int32_t fontObjNum, const double* size, uint32_t count,
                                         const uint16_t* codes, PdfRect* boxes) noexcept
{
    // Works as in PdfEditGetCharWidths. A Type 3 font counts as a finished run, because
    // charLooseBoxes has then zeroed the boxes itself.
    bool failed = true;
    const int32_t result = qv::core::guarded<int32_t>(PDF_EDIT_METRICS_FAILED, [&]() -> int32_t {
        const qv::toolkit::Document* doc = qv::core::handleDocument(handle);
        if (!doc || count == 0 || !codes || !size)
            return PDF_EDIT_METRICS_FAILED;
        const int32_t r = qv::edit::charLooseBoxes(*doc, fontObjNum, size, count, codes, boxes);
        failed = false;
        return r;
    });
    if (failed && boxes)
        std::fill(boxes, boxes + count, PdfRect{});
    return result;
}
