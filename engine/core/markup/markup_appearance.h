// Normal appearances ("AP" "N") of markup annotations: the note icon, the
// highlight, the underline, the squiggle and the strike-out line, or content
// that the caller supplies.
//
// A builder reads only the detail's rect, kind, colour (colorR, colorG,
// colorB; hasColor is not looked at), apContent and the four option bytes.
// Every appearance is a new compressed form XObject. The annotation's "AP" is
// replaced only once the new normal appearance is complete: a builder that
// fails leaves the old "AP" as it was (streams it already made stay behind as
// unreferenced objects).
#pragma once

#include "quorvel/annots.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

namespace qv::core {

// Builds the appearance for the detail's kind: 0 Text, 8 Highlight,
// 9 Underline, 10 Squiggly, 11 StrikeOut. Any other kind writes nothing and
// yields false.
bool PdfBuildMarkupAppearance(const toolkit::Document& doc, const toolkit::Obj& annot,
                              const PowerDocAnnotDetail& detail);

// The builders: true when the appearance was installed; false when the
// toolkit failed in building or installing it. Any other failure (running out
// of memory, a fault of the engine) is thrown on.
bool PdfBuildTextAppearance(const toolkit::Document& doc, const toolkit::Obj& annot, const PowerDocAnnotDetail& detail);
bool PdfBuildHighlightAppearance(const toolkit::Document& doc, const toolkit::Obj& annot,
                                 const PowerDocAnnotDetail& detail);
bool PdfBuildUnderlineAppearance(const toolkit::Document& doc, const toolkit::Obj& annot,
                                 const PowerDocAnnotDetail& detail);
bool PdfBuildSquigglyAppearance(const toolkit::Document& doc, const toolkit::Obj& annot,
                                const PowerDocAnnotDetail& detail);
bool PdfBuildStrikeOutAppearance(const toolkit::Document& doc, const toolkit::Obj& annot,
                                 const PowerDocAnnotDetail& detail);

// The eight outline points P1..P8 of a rectangle (x1, y1, x2, y2): the box
// inset by 0.125 on three sides and 0.5 at the top, with points a quarter of
// its height from the bottom and from the top on the left and right sides.
// P1, P4, P5, P8 are the inner box's corners (lower left, upper left, upper
// right, lower right).
struct OutlinePoints {
    PdfPoint p[8];
    const PdfPoint& operator[](int number) const { return p[number - 1]; } // 1-based, as P1..P8
};
OutlinePoints PdfRectCornerPoints(double x1, double y1, double x2, double y2);

// Writes "GSC0" and "GSC1" into `extGStates` for content the caller gives:
// GSC0 multiplies (alpha not shape) when apOption0 and apOption1 are both 0,
// else has stroke opacity 1 - apOption1/255 and fill opacity
// 1 - apOption0/255; GSC1 has stroke opacity 1 - apOption3/255 and fill
// opacity 1 - apOption2/255.
void PdfPutMarkupGStates(const toolkit::Obj& extGStates, const PowerDocAnnotDetail& detail);

// The generated content of the stroke builders (for tests and the builders).
std::string underlineContent(const PowerDocAnnotDetail& detail);
std::string strikeOutContent(const PowerDocAnnotDetail& detail);
std::string squigglyContent(const PowerDocAnnotDetail& detail);
// The filled shape of the highlight (its innermost form).
std::string highlightShapeContent(const PowerDocAnnotDetail& detail);

} // namespace qv::core
