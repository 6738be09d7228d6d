// Annotation records (PowerDocAnnot, PowerDocAnnotDetail), the annotation kind
// codes and the markup exports.
//
// The records keep their field order with natural x86-64 alignment; pointers
// are 8 bytes. Texts are zero-terminated: UTF-16 texts are char16_t, name
// texts are 8-bit PDF name characters without the slash.
//
// Ownership. The engine allocates annotation and detail records zero-filled on
// its heap. A record in a page's annotation list belongs to the page model,
// which releases it with the page; a record handed out to a caller belongs to
// that caller until it goes back through the matching export. A record is
// never both in a page list and handed out for freeing.
//
// Flag words ("F", a field's "Ff") are 32-bit: MuPDF 1.21 writes and reads
// the integers of a file as 32-bit numbers, so a word with bit 31 set is
// written as the negative number of the same 32 bits and reads back as the
// same word.
#pragma once

#include "quorvel/export.h"
#include "quorvel/geometry.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Annotation kinds, from the annotation's /Subtype.
enum {
    POWERDOC_ANNOT_TEXT = 0,
    POWERDOC_ANNOT_LINK = 1,
    POWERDOC_ANNOT_FREE_TEXT = 2,
    POWERDOC_ANNOT_LINE = 3,
    POWERDOC_ANNOT_SQUARE = 4,
    POWERDOC_ANNOT_CIRCLE = 5,
    POWERDOC_ANNOT_POLYGON = 6,
    POWERDOC_ANNOT_POLYLINE = 7,
    POWERDOC_ANNOT_HIGHLIGHT = 8,
    POWERDOC_ANNOT_UNDERLINE = 9,
    POWERDOC_ANNOT_SQUIGGLY = 10,
    POWERDOC_ANNOT_STRIKE_OUT = 11,
    POWERDOC_ANNOT_STAMP = 12,
    POWERDOC_ANNOT_CARET = 13,
    POWERDOC_ANNOT_INK = 14,
    POWERDOC_ANNOT_POPUP = 15,
    POWERDOC_ANNOT_FILE_ATTACHMENT = 16,
    POWERDOC_ANNOT_SOUND = 17,
    POWERDOC_ANNOT_MOVIE = 18,
    POWERDOC_ANNOT_WIDGET = 19,
    POWERDOC_ANNOT_SCREEN = 20,
    POWERDOC_ANNOT_PRINTER_MARK = 21,
    POWERDOC_ANNOT_TRAP_NET = 22,
    POWERDOC_ANNOT_WATERMARK = 23,
    POWERDOC_ANNOT_3D = 24,
    POWERDOC_ANNOT_REDACT = 25,
    POWERDOC_ANNOT_PROJECTION = 26,
    POWERDOC_ANNOT_RICH_MEDIA = 27,
    POWERDOC_ANNOT_OTHER = 28,
};

// Default flag bits of a kind (PdfGetAnnotMarkupDefaultFlags).
enum {
    POWERDOC_ANNOT_DEFAULT_MARKUP = 0x08,     // a markup annotation of the PDF standard
    POWERDOC_ANNOT_DEFAULT_QUADPOINTS = 0x20, // carries "QuadPoints"
};

// The detail of one markup annotation (kinds 0 and 8 to 11).
typedef struct PowerDocAnnotDetail {
    int32_t page; // 1-based
    PdfRect rect; // "Rect"
    int32_t kind;
    uint32_t defaultFlags;
    uint32_t flags; // "F"
    char* name;     // "Name"
    char16_t* nm;   // "NM"
    char* subtype;  // "Subtype"
    char16_t* stateModel;
    char16_t* state;
    char* rt; // "RT"
    char* it; // "IT"
    int32_t irtObjNum;
    char16_t* irtNm; // the caller's slot; only freed by the engine
    char16_t* t;     // "T"
    char16_t* subj;
    char16_t* contents;
    char16_t* creationDateText; // the PDF date string as it stands
    char16_t* modDateText;      // "M" as it stands
    int32_t hasColor;
    double colorR;
    double colorG;
    double colorB;
    int32_t popupObjNum;
    PdfRect popupRect;
    uint32_t popupFlags;
    int32_t popupOpen;
    char* apContent; // the caller's appearance content; never freed by the engine
    uint8_t apOption0;
    uint8_t apOption1;
    uint8_t apOption2;
    uint8_t apOption3;
    int32_t quadCount;
    double* quads; // quadCount x 8 doubles; never freed by the engine
} PowerDocAnnotDetail;

// One annotation of a page; the page's records form a list through next.
struct PowerDocAnnot {
    int32_t objNum;
    int32_t kind;
    uint32_t flags; // "F"
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    int32_t destFit;
    int32_t destLeft;
    int32_t destTop;
    int32_t destZoom;
    PdfRect rect; // "Rect" as read, not normalised
    int32_t devLeft;
    int32_t devTop;
    int32_t devRight;
    int32_t devBottom;
    double borderWidth;
    double borderHRadius;
    double borderVRadius;
    int32_t dashCount;
    double* dashes; // owned
    PowerDocDate modDate;
    int32_t destPage; // GoTo: target page, 1-based; GoToR: the page in the other file
    int32_t action;   // Link: 1 GoTo, 2 GoToR, 6 URI; Widget: 11 SubmitForm, 12 ResetForm, 13 ImportData
    int32_t action2;
    int32_t submitFlags;
    int32_t submitFlags2;
    char16_t* text;  // owned
    char16_t* text2; // owned
    int32_t open;
    PowerDocAnnotDetail* detail; // owned; markup kinds only
    int32_t fieldObjNum;
    struct PowerDocAnnot* next;
};

// The default flag bits of an annotation kind (POWERDOC_ANNOT_*): 0x1F for
// text, line, square, circle, polygon, polyline, stamp, caret and ink; 0x0A
// for free text; 0x3F for highlight, underline, squiggly and strike-out; 0x08
// for file attachment and sound; 0 for every other kind, unknown codes too.
QV_API int32_t PdfGetAnnotMarkupDefaultFlags(int32_t kind) QV_NOEXCEPT;

// Results of PdfAddMarkupAnnot and PdfModifyMarkupAnnot; each export lists
// the ones it gives.
enum {
    PDF_MARKUP_DONE = 1,
    PDF_MARKUP_NULL_HANDLE = -1, // null handle (or no open document)
    PDF_MARKUP_ADD_NO_DETAIL = -2,
    PDF_MARKUP_ADD_NO_SUBTYPE = -3,    // null or empty subtype
    PDF_MARKUP_ADD_NO_PAGE_COUNT = -4, // the page count could not be read
    PDF_MARKUP_ADD_BAD_PAGE = -5,      // page below 1 or above the page count
    PDF_MARKUP_MODIFY_NO_OBJECT = -2,  // object number 0
    PDF_MARKUP_MODIFY_NO_DETAIL = -3,
    PDF_MARKUP_MODIFY_NO_SUBTYPE = -5,
    PDF_MARKUP_MODIFY_BAD_PAGE = -6,
    PDF_MARKUP_MODIFY_NO_PAGE_COUNT = -7,
    PDF_MARKUP_NO_ANNOTS = -8,    // the page has no "Annots" array (adding: and none could be made)
    PDF_MARKUP_WRITE_FAILED = -9, // a failure while the annotation was written
};

// Results of PdfDeleteAnnot.
enum {
    PDF_DELETE_ANNOT_DONE = 1,
    PDF_DELETE_ANNOT_NULL_HANDLE = -1,   // null handle (or no open document)
    PDF_DELETE_ANNOT_BAD_PAGE = -2,      // page below 1 or above the page count
    PDF_DELETE_ANNOT_NO_PAGE_COUNT = -3, // the page count could not be read
    PDF_DELETE_ANNOT_NO_ANNOTS = -5,     // the page has no "Annots"
    PDF_DELETE_ANNOT_FAILED = -6,        // a failure while the annotation was removed
};

// The markup exports work on the open document of `handle`; `pd` is the
// document's page model or null. Where a page model is given, the records of
// an annotation go into the annotation list of the page record that the
// detail's page names (when the model has that page) and belong to the model;
// handed out as well, they are only for reading, and PdfFreeMarkupAnnotPointers
// then merely clears the pointers. Records that no list took belong to the
// caller, who returns them through PdfFreeMarkupAnnotPointers. Both out
// pointers are cleared first, also when the call then fails. A page that is
// drawn after a change shows it, kept rasteriser contexts included.
//
// Adds a markup annotation from `detail` to page detail->page, followed by
// its popup, and with `buildAppearance` gives it its normal appearance.
// Hands out the annotation's record (whose next is the popup's record when
// both are handed out) and the popup's record.
// PDF_MARKUP_DONE; PDF_MARKUP_NULL_HANDLE; PDF_MARKUP_ADD_NO_DETAIL;
// PDF_MARKUP_ADD_NO_SUBTYPE; PDF_MARKUP_ADD_NO_PAGE_COUNT;
// PDF_MARKUP_ADD_BAD_PAGE; PDF_MARKUP_NO_ANNOTS; PDF_MARKUP_WRITE_FAILED: what
// the call put into "Annots" is taken out again and nothing is handed out.
QV_API int32_t PdfAddMarkupAnnot(PdfDocHandle* handle, PowerDoc* pd, const PowerDocAnnotDetail* detail,
                                 int32_t buildAppearance, PowerDocAnnot** markupRecord,
                                 PowerDocAnnot** popupRecord) QV_NOEXCEPT;

// Rewrites annotation `objNum` (and the popup the detail names) from `detail`.
// With a page model, the records found in the list of the detail's page are
// refreshed and handed out; when there is none, nothing is handed out.
// PDF_MARKUP_DONE; PDF_MARKUP_NULL_HANDLE; PDF_MARKUP_MODIFY_NO_OBJECT;
// PDF_MARKUP_MODIFY_NO_DETAIL; PDF_MARKUP_MODIFY_NO_SUBTYPE;
// PDF_MARKUP_MODIFY_BAD_PAGE; PDF_MARKUP_MODIFY_NO_PAGE_COUNT;
// PDF_MARKUP_NO_ANNOTS; PDF_MARKUP_WRITE_FAILED (an appearance that could not
// be built leaves the old one).
QV_API int32_t PdfModifyMarkupAnnot(PdfDocHandle* handle, PowerDoc* pd, int32_t objNum,
                                    const PowerDocAnnotDetail* detail, int32_t buildAppearance,
                                    PowerDocAnnot** markupRecord, PowerDocAnnot** popupRecord) QV_NOEXCEPT;

// Removes annotation `objNum` from page `page` (1-based), together with its
// popup; with a page model, their records in that page's list go too.
// PDF_DELETE_ANNOT_* (done, null handle, bad page, no page count, no "Annots",
// a failure while the annotation was removed).
QV_API int32_t PdfDeleteAnnot(PdfDocHandle* handle, PowerDoc* pd, int32_t page, int32_t objNum) QV_NOEXCEPT;

// Returns the records that add and modify handed out and clears both
// pointers: a record of the caller's is freed (the markup record with what it
// owns), one that a page model owns is left to the model. Null addresses are
// ignored.
QV_API void PdfFreeMarkupAnnotPointers(PowerDocAnnot** markupRecord, PowerDocAnnot** popupRecord) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#endif
