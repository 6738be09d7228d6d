// The OCR overlay: a text layer (usually invisible text over a scanned page's
// picture, so that the page can be searched and its text selected) and an
// optional picture, drawn onto one page of a document.
//
// The caller describes the layer with a PdfOverlayOptions record: the page
// size, the picture with its placement and encoding, up to 32 fonts, and a
// drawing stream of fixed-layout records (below). Coordinates are page
// coordinates: the origin at the lower left of the page as shown (crop box,
// rotation applied), x to the right, y up, in points. Matrices are
// PdfMatrix, in the engine's order a, d, c, b, h, v.
#pragma once

#include "quorvel/export.h"
#include "quorvel/geometry.h"
#include "quorvel/handle.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Flags of PdfOverlayOptions (other bits are not read).
enum {
    PdfOverlayNewPageAt = 0x1,        // always draw on a new page, inserted as page `page`
    PdfOverlayNewPageAtEnd = 0x2,     // always draw on a new page after the last one
    PdfOverlayOpenFile = 0x4,         // file mode: open the file at `path` (else a new document is made)
    PdfOverlayMarkOcrLayer = 0x100,   // mark the layer as the engine's OCR layer
    PdfOverlayMarkRectLayer = 0x200,  // mark it as the engine's rectangle layer (before 0x100)
    PdfOverlayIntoPageContent = 0x400 // draw into the page's own content, not into a form XObject
};

// How a picture of one depth is stored.
typedef struct PdfOverlayImageEncoding {
    uint8_t method;    // 1-bit: 1 Flate, 2 JBIG2 (lossless), 3 the smaller of JBIG2 and Flate;
                       // 8-bit: 4 Flate, 5 JPEG, 6 JPEG or Flate; 24-bit: 7 Flate, 8 JPEG, 9 JPEG or Flate
    uint8_t quality;   // JPEG quality (1 to 100; above 100 is 100)
    uint8_t threshold; // methods 3, 6, 9: the first kind is kept while its stream is at most this
                       // percentage of the Flate stream's length
    uint8_t unused;
} PdfOverlayImageEncoding;

// One font of the layer.
typedef struct PdfOverlayFont {
    // 16 to 31: a standard font, 16 + 4 x family (Helvetica, Times, Courier,
    // Helvetica) + style (regular, italic, bold, bold italic); -1: no font;
    // any other value: the TrueType file `fontFilePath`, as a CID font
    // (Identity-H) whose whole program is embedded.
    int32_t kind;
    uint32_t flags;           // 0x1 in use (other entries are skipped); 0x4 embed, 0x8 subset (file fonts are always
                              // embedded whole: their codes are glyph numbers of that program)
    const char* fontFilePath; // UTF-8
    // In and out: non-zero takes the font from this object of the document;
    // set to the new font's object after a font was made from a file, so
    // that later calls on the document use it again.
    int32_t objNum;
} PdfOverlayFont;

// The caller's record. Naturally aligned; 920 bytes on x86-64 (offsets are
// asserted below).
typedef struct PdfOverlayOptions {
    uint32_t flags;
    double pageWidth; // a new page's media box and the layer's bounding box: [0 0 pageWidth pageHeight]
    double pageHeight;
    // The picture: imageWidth x imageHeight pixels (0: none) whose unit
    // square imageMatrix places.
    int32_t imageWidth;
    int32_t imageHeight;
    PdfMatrix imageMatrix;
    int32_t imageDataKind;      // 0 raw pixels, 1 a JPEG stream (taken as it is); other values: no picture
    int32_t imageBitsPerPixel;  // raw pixels: 1 (white is a set bit), 8 (gray) or 24 (red, green, blue);
                                // rows of ceil(imageWidth x bits / 8) bytes, top row first, no padding
    uint32_t imageTransparency; // 0 opaque .. 255 invisible
    PdfOverlayImageEncoding imageEncoding[3]; // for 1-, 8- and 24-bit pictures
    uint8_t reserved1[8];
    const void* imageData; // null: no picture
    uint32_t imageDataSize;
    PdfOverlayFont fonts[32];
    uint32_t reserved2;
    // In and out: the object number of the layer form an earlier call
    // placed on this page, 0 for none; set to the new form's number by a
    // first placement, kept by a replacement, 0 after a removal.
    int32_t overlayObjNum;
    const void* commands; // the drawing stream; null: none
    uint32_t commandsSize;
} PdfOverlayOptions;

// The drawing stream: a 4-byte header whose first 16-bit word is 0xFFFE,
// then records one after another without gaps, each beginning with its
// 16-bit opcode; 0xFFFF ends the stream. Records are packed; multi-byte
// values are little-endian; a colour is 0xAARRGGBB, A being its
// transparency (0 opaque, 255 invisible).
enum {
    PdfOverlayStreamMark = 0xFFFE,
    PdfOverlayOpNop = 0,
    PdfOverlayOpFormBegin = 1,
    PdfOverlayOpFormEnd = 2,
    PdfOverlayOpGroupBegin = 3,
    PdfOverlayOpGroupEnd = 4,
    PdfOverlayOpTextBegin = 5,
    PdfOverlayOpChar8 = 6,
    PdfOverlayOpChar16 = 7,
    PdfOverlayOpRun8 = 8,
    PdfOverlayOpRun16 = 9,
    PdfOverlayOpTextNewLine = 10,
    PdfOverlayOpTextEnd = 11,
    PdfOverlayOpSetColor = 12,
    PdfOverlayOpRect = 13,
    PdfOverlayOpEnd = 0xFFFF
};

// Flags of PdfOverlayRect.
enum { PdfOverlayRectFill = 0x1, PdfOverlayRectStroke = 0x2, PdfOverlayRectClip = 0x4 };
// Flags of the runs.
enum { PdfOverlayRunContinue = 0x1 };

#pragma pack(push, 1)
typedef struct PdfOverlayStreamHeader {
    uint16_t mark; // PdfOverlayStreamMark
    uint16_t unused;
} PdfOverlayStreamHeader;

// Nop, TextNewLine and TextEnd.
typedef struct PdfOverlaySimple {
    uint16_t opcode;
    uint16_t unused;
} PdfOverlaySimple;

// A nested form: its content until the FormEnd goes into a form XObject of
// its own, drawn where the FormEnd is.
typedef struct PdfOverlayFormBegin {
    uint16_t opcode;
    uint16_t unused;
    uint32_t color; // becomes the colour register
    uint8_t unused2[32];
    PdfMatrix matrix; // transformation of the form's content
} PdfOverlayFormBegin;

typedef struct PdfOverlayFormEnd {
    uint16_t opcode;
    uint16_t unused;
    double x1, y1, x2, y2; // the form's bounding box
    PdfMatrix matrix;      // the form's matrix
} PdfOverlayFormEnd;

// GroupBegin (a saved graphics state with `matrix` as its transformation) and GroupEnd.
typedef struct PdfOverlayGroup {
    uint16_t opcode;
    uint16_t unused;
    PdfMatrix matrix; // not read for GroupEnd
} PdfOverlayGroup;

// A text object in fonts[fontIndex] at size 1, in the colour of the colour
// register (invisible text when its transparency is 255).
typedef struct PdfOverlayTextBegin {
    uint16_t opcode;
    uint16_t fontIndex;
} PdfOverlayTextBegin;

// One character: an 8-bit code (Char8; a file font reads it as Windows-1252) or a UTF-16 unit (Char16).
typedef struct PdfOverlayChar {
    uint16_t opcode;
    union {
        struct {
            uint8_t code8;
            uint8_t unused;
        } byte;
        char16_t code16;
    } code;
    PdfMatrix textMatrix;
} PdfOverlayChar;

// A run of `count` 8-bit codes (Run8) or UTF-16 units (Run16). With
// PdfOverlayRunContinue the run starts where the previous run of the call
// ended (the text matrix's h is replaced), so runs follow one another on a
// line from x = 0.
typedef struct PdfOverlayRun {
    uint16_t opcode;
    const void* codes; // const uint8_t* or const char16_t*
    uint32_t count;
    PdfMatrix textMatrix;
    uint8_t flags;
    uint8_t unused[3];
} PdfOverlayRun;

typedef struct PdfOverlaySetColor {
    uint16_t opcode;
    uint16_t unused;
    uint32_t color;
} PdfOverlaySetColor;

// A rectangle from (x1, y1) to (x2, y2), filled, stroked and/or clipped by `flags`.
typedef struct PdfOverlayRect {
    uint16_t opcode;
    uint8_t flags;
    uint8_t unused;
    uint32_t fillColor;
    uint32_t strokeColor;
    double lineWidth;
    double x1, y1, x2, y2;
} PdfOverlayRect;
#pragma pack(pop)

// Results of PdfOverlayOcrPage.
enum {
    PDF_OVERLAY_DONE = 1,
    PDF_OVERLAY_NOT_DRAWN = 0,
    PDF_OVERLAY_NOT_PLACED = -1,
};

// PdfOverlayOcrPage draws the layer of `options` onto page `page` (1-based)
// of the open document `handle` (`path` is not read; the caller saves), or,
// with a null handle, of the file `path` (UTF-16): the file is opened with
// PdfOverlayOpenFile, else a new document is made, and it is saved to `path`
// (through a temporary file, without unused objects) only when the result
// is 1.
//
// The page: with PdfOverlayNewPageAtEnd, or a `page` beyond the last page
// (negative values too), a new page of pageWidth x pageHeight is appended;
// with PdfOverlayNewPageAt, or `page` 0, a new page becomes page `page` (0:
// the first page); otherwise the layer goes onto page `page`.
//
// The layer is a form XObject (bounding box [0 0 pageWidth pageHeight], a
// transparency group) drawn over the page's content; with
// PdfOverlayIntoPageContent it is written into the page's content instead,
// and overlayObjNum is left alone. The picture comes first, then the drawing
// stream with the fonts. With a non-zero overlayObjNum naming a form XObject:
// a drawing stream replaces that form in place (the page's content is not
// touched; the number stays), and an empty one (commandsSize 0) removes the
// form's drawings from the page and sets overlayObjNum to 0. A number that
// names no form XObject counts as 0. PdfOverlayMarkRectLayer and
// PdfOverlayMarkOcrLayer mark the object that carries the layer (the form,
// or the page) as one of the engine's private layers; the rectangle mark
// holds the form's final object number.
//
// Results:
//   PDF_OVERLAY_DONE        drawn (also when there was nothing to draw, and
//                           after a removal);
//   PDF_OVERLAY_NOT_DRAWN   null options; a null handle with a null or empty path; a handle
//       without a document; a new page that could not be made; a file that
//       cannot be opened or saved; or a layer only partly drawn: a drawing
//       stream that runs past commandsSize or whose records cannot be drawn,
//       a text object whose font index names no font (its text is left
//       out), a font that cannot be made (the layer is still placed, with
//       every text object, group and form closed);
//   PDF_OVERLAY_NOT_PLACED  the page could not be found or the layer could not
//                           be placed.
// A drawing stream that does not begin with PdfOverlayStreamMark draws
// nothing (PDF_OVERLAY_DONE). Pictures that cannot be made (sizes that do not match
// the data, an unknown kind, depth or method, a JPEG whose header does not
// give imageWidth x imageHeight) are left out without changing the result.
QV_API int32_t PdfOverlayOcrPage(const char16_t* path, PdfDocHandle* handle, int32_t page,
                                 PdfOverlayOptions* options) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#define QV_OVERLAY_ASSERT static_assert
#else
#define QV_OVERLAY_ASSERT _Static_assert
#endif
QV_OVERLAY_ASSERT(sizeof(PdfOverlayImageEncoding) == 4, "PdfOverlayImageEncoding is four bytes");
QV_OVERLAY_ASSERT(sizeof(void*) != 8 || sizeof(PdfOverlayFont) == 24, "PdfOverlayFont: 24 bytes on 64-bit");
QV_OVERLAY_ASSERT(sizeof(void*) != 8 ||
                      (offsetof(PdfOverlayOptions, pageWidth) == 8 && offsetof(PdfOverlayOptions, imageMatrix) == 32 &&
                       offsetof(PdfOverlayOptions, imageDataKind) == 80 &&
                       offsetof(PdfOverlayOptions, imageEncoding) == 92 &&
                       offsetof(PdfOverlayOptions, imageData) == 112 &&
                       offsetof(PdfOverlayOptions, imageDataSize) == 120 && offsetof(PdfOverlayOptions, fonts) == 128 &&
                       offsetof(PdfOverlayOptions, overlayObjNum) == 900 &&
                       offsetof(PdfOverlayOptions, commands) == 904 &&
                       offsetof(PdfOverlayOptions, commandsSize) == 912 && sizeof(PdfOverlayOptions) == 920),
                  "PdfOverlayOptions keeps its 64-bit layout");
QV_OVERLAY_ASSERT(sizeof(PdfOverlayStreamHeader) == 4 && sizeof(PdfOverlaySimple) == 4 &&
                      sizeof(PdfOverlayFormBegin) == 88 && sizeof(PdfOverlayFormEnd) == 84 &&
                      sizeof(PdfOverlayGroup) == 52 && sizeof(PdfOverlayTextBegin) == 4 &&
                      sizeof(PdfOverlayChar) == 52 && sizeof(PdfOverlaySetColor) == 8 && sizeof(PdfOverlayRect) == 52,
                  "drawing records keep their sizes");
QV_OVERLAY_ASSERT(sizeof(void*) != 8 ||
                      (sizeof(PdfOverlayRun) == 66 && offsetof(PdfOverlayRun, count) == 10 &&
                       offsetof(PdfOverlayRun, textMatrix) == 14 && offsetof(PdfOverlayRun, flags) == 62),
                  "PdfOverlayRun: an 8-byte pointer, 66 bytes on 64-bit");
#undef QV_OVERLAY_ASSERT
