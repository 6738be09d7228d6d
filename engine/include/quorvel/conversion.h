// Page conversion: pages of an open document into the PowerDoc page model
// (quorvel/powerdoc.h), and the measuring of pages before any is converted.
//
// A converted page gets its boxes and sizes, its text runs (text, device box,
// and for upright text the position of every character, font, colours and
// sizes), the fonts they use (in the model's font table), its image
// placements and, on request, its annotation records (quorvel/annots.h) with
// their link and form actions. Device space is that of the page model: a
// point (x, y) of PDF user space lies at (scaleX * x, scaleY * (height - y)),
// height being the page's rounded media-box height; the media box origin is
// not subtracted.
//
// Standard fonts that are not embedded are registered with the Liberation
// font standing in for them, found in `fontFolder` of the model, or in the
// system's fonts folder when that is empty; face names and styles are those
// of the fonts they stand for. Embedded fonts are registered once per model
// under the name of the font count at the time ("%016lx"), with the file
// name ending ".t31" (Type 1), ".t3t" (TrueType) or ".t30" (Type 0). For a
// Type 1 font the template "t3tpl.fnt" of `templateFolder` is copied to that
// name in the same folder, only when `templateFolder` is set; nothing is ever
// written elsewhere.
//
// Link targets (URIs, other files) and form submission URLs are copied into
// the annotation records as the document gives them; the engine opens none.
#pragma once

#include "quorvel/export.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Bits of the word that a conversion reports for each page (pageResults): what
// could not be read. The page is converted all the same.
enum {
    // The media box could not be measured: the page is 612 x 792 points.
    POWERDOC_CONVERT_NO_MEDIA_BOX = 0x4,
    // Content of the page or of a form XObject failed part-way: the part that
    // could not be read (an image that cannot be loaded, the rest of a damaged
    // stream) was left out and the rest converted.
    POWERDOC_CONVERT_CONTENT_FAILED = 0x8,
    // A text object failed outside the handling of its text elements.
    POWERDOC_CONVERT_TEXT_OBJECT_FAILED = 0x100,
    // A text element failed and was skipped.
    POWERDOC_CONVERT_TEXT_ELEMENT_FAILED = 0x200,
    // A text element's dash pattern could not be read.
    POWERDOC_CONVERT_DASH_FAILED = 0x10000,
    // A font could not be registered as found: a substitute was used.
    POWERDOC_CONVERT_FONT_SUBSTITUTED = 0x20000,
    // Registering an embedded Type 0, Type 1 or TrueType font failed.
    POWERDOC_CONVERT_TYPE0_FONT_FAILED = 0x40000,
    POWERDOC_CONVERT_TYPE1_FONT_FAILED = 0x80000,
    POWERDOC_CONVERT_TRUETYPE_FONT_FAILED = 0x100000,
    // The character positions or style of a text element failed.
    POWERDOC_CONVERT_POSITIONS_FAILED = 0x400000,
};

// Results of Pdf2PowerDocPageRange and Pdf2PowerDocRePageRange.
enum {
    PDF_CONVERT_DONE = 1,             // every page of the range was handled
    PDF_CONVERT_NULL_HANDLE = -1,     // null handle (or no open document)
    PDF_CONVERT_NULL_MODEL = -2,      // null doc
    PDF_CONVERT_NOT_INITIALISED = -3, // doc not tagged "KSTI"
    PDF_CONVERT_BAD_FIRST_PAGE = -6,  // firstPage 0 or above the page count
    PDF_CONVERT_BAD_LAST_PAGE = -7,   // lastPage 0, above the page count or below firstPage
    PDF_CONVERT_FAILED = -8,          // minus n: a failure after n pages of the range were converted
    PDF_CONVERT_NO_RECORD = -9,       // a page record could not be created (or, re-converting, does not exist)
};

// Results of Pdf2PowerDocPageRangeInfo, besides the number of pages measured.
enum {
    PDF_MEASURE_NULL_HANDLE = -1,    // null handle (or no open document)
    PDF_MEASURE_NULL_INFOS = -2,     // null pageInfos
    PDF_MEASURE_BAD_FIRST_PAGE = -3, // firstPage outside 1..page count
    PDF_MEASURE_BAD_LAST_PAGE = -4,  // lastPage outside 1..page count, or below firstPage
    PDF_MEASURE_FAILED = -8,         // minus n: a failure after n pages were measured
};

// Converts pages firstPage..lastPage (1-based) into new page records
// appended to `doc` (tag "KSTI"), each made the current page in turn. The
// three arrays are indexed by the page's position in the range and may be
// null: pageSelect byte 0 skips that page (no record; its result 0 and its
// time are still written), pageResults receives each page's bits above,
// pageTimes its milliseconds. userValue and userValue2 are stored in every
// page record. With withAnnots the page's annotation records are built (text
// notes, text markups, links, stamps, popups and widgets); with withFields
// each widget is tied to the handle's form-field list, a field missing from
// it being added. A link or widget with "Dest" and no "A" goes to that
// destination.
// Results: PDF_CONVERT_*; PDF_CONVERT_FAILED - n for a failure after n pages
// of the range were converted (skipped pages not counted): the failing page's
// record stays with converting 1.
QV_API int32_t Pdf2PowerDocPageRange(PdfDocHandle* handle, PowerDoc* doc, uint32_t firstPage, uint32_t lastPage,
                                     int32_t scaleX, int32_t scaleY, const uint8_t* pageSelect, int32_t* pageResults,
                                     int32_t* pageTimes, int32_t userValue2, int32_t userValue, int32_t withAnnots,
                                     int32_t withFields) QV_NOEXCEPT;

// The same into the records that exist: page p is converted anew into the
// record at index p - 1 (PowerDocReCreatePage). Results as above;
// PDF_CONVERT_NO_RECORD also for a model that holds fewer records than the
// page number.
QV_API int32_t Pdf2PowerDocRePageRange(PdfDocHandle* handle, PowerDoc* doc, uint32_t firstPage, uint32_t lastPage,
                                       int32_t scaleX, int32_t scaleY, const uint8_t* pageSelect, int32_t* pageResults,
                                       int32_t* pageTimes, int32_t userValue2, int32_t userValue, int32_t withAnnots,
                                       int32_t withFields) QV_NOEXCEPT;

// Measures pages firstPage..lastPage into pageInfos, one record per page (the
// first for firstPage); only the named fields of a record are written. Boxes
// are as the page gives them (CropBox inherited, else the media box; ArtBox,
// BleedBox and TrimBox else the crop box); a page whose media box cannot be
// read measures 612 x 792. A crop box without area gives the crop rectangle
// 0, 0, width, height. Pages are measured from their dictionaries alone, so
// a page whose content cannot be read is measured like any other.
// The number of pages measured (lastPage - firstPage + 1), or PDF_MEASURE_*;
// PDF_MEASURE_FAILED - n for a failure after n pages were measured.
QV_API int32_t Pdf2PowerDocPageRangeInfo(PdfDocHandle* handle, int32_t firstPage, int32_t lastPage, int32_t scaleX,
                                         int32_t scaleY, PowerDocPageInfo* pageInfos) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#endif
