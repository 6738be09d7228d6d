// The PowerDoc page model and its exports.
//
// The reader converts pages into this model and reads the records in place.
// Records that hold pointers keep their field order with natural x86-64
// alignment (pointers are 8 bytes); only the pointer-free records keep an
// exact byte layout: PowerDocDate (17 bytes, packed) and PowerDocPageInfo
// (256 bytes). Read the fields by name, never by byte offset.
//
// Colours are four bytes in the order blue, green, red, transparency t: a byte
// c stands for c / 255 and the opacity is 1 - t / 255.
//
// Device space: a point (x, y) of PDF user space lies at
// (scaleX * x, scaleY * (height - y)) pixels, height being the page record's
// rounded page height; rounding adds 0.5 and truncates toward zero.
#pragma once

#include "quorvel/export.h"
#include "quorvel/geometry.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Defined in quorvel/annots.h.
typedef struct PowerDocAnnot PowerDocAnnot;

// A date as read from the document; all zero with valid 0 when there is none.
typedef struct __attribute__((packed)) PowerDocDate {
    int32_t valid;
    int32_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    int16_t utSign; // the time-zone sign character: '+', '-' or 'Z'
    uint8_t utHours;
    uint8_t utMinutes;
} PowerDocDate;

// One font of the model's font table.
typedef struct PowerDocFont {
    int32_t id; // position of the record in the table
    int32_t kind;
    int32_t style; // low 16 bits of the caller's style
    int32_t option;
    int32_t active; // always 1
    int32_t flag;
    char name[16]; // the id as 16 lower-case hex digits, no terminator
    char faceNames[4][128];
    char filePath[260];
    void* key;    // the caller's identity for finding the font again
    void* glyphs; // always null
} PowerDocFont;

// Bits of PowerDocTextRun.flags.
enum {
    POWERDOC_RUN_POSITIONED = 0x1, // character positions, style and glyph band are set
    POWERDOC_RUN_VERTICAL = 0x2,
    POWERDOC_RUN_FIRST_IN_OBJECT = 0x4,
    POWERDOC_RUN_OBJECT_ENDED = 0x8,
    POWERDOC_RUN_NEWLINE_OPERATOR = 0x10,
    POWERDOC_RUN_LINE_END = 0x20,
    POWERDOC_RUN_LAST_CHAR_BLANK = 0x40,
    POWERDOC_RUN_NEXT_CHAR_BLANK = 0x80,
    POWERDOC_RUN_ALL_BLANK = 0x100,
    POWERDOC_RUN_WORD_GAP = 0x200,
    POWERDOC_RUN_HYPHEN_JOIN = 0x400,
    POWERDOC_RUN_STYLE_CHANGED = 0x800,
    POWERDOC_RUN_FONT_CHANGED = 0x1000,
    POWERDOC_RUN_FIXED_PITCH = 0x2000,
    POWERDOC_RUN_STROKED = 0x4000,
    POWERDOC_RUN_PRIVATE_TEXT = 0x8000, // the page or form carries the OCR-overlay mark
};

// One text element with a box and a non-empty text, in device space.
typedef struct PowerDocTextRun {
    uint32_t flags;
    int32_t originX;
    int32_t baselineY;
    int32_t* charX; // per character, 1/256 pixel from the smallest x; owned
    int32_t* charY; // owned
    int32_t fontId;
    uint8_t fillColor[4];   // blue, green, red, transparency
    uint8_t strokeColor[4]; // blue, green, red, transparency
    int32_t lineWidth;      // 1/100 pixel
    int32_t dashLength;
    int32_t styleMark;
    int32_t sizeX; // a 16-bit value sign-extended
    int32_t sizeY; // a 16-bit value sign-extended
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    double fontSize;
    double gapThreshold;
    double boxLeft;
    double boxTop;
    double boxRight;
    double boxBottom;
    double glyphTop;
    double glyphBottom;
    int32_t glyphTopPx;
    int32_t glyphBottomPx;
    char16_t* text; // owned, zero-terminated
    int32_t charCount;
    int32_t textBytes; // 2 * charCount + 2
    struct PowerDocTextRun* next;
    struct PowerDocTextRun* prev;
} PowerDocTextRun;

// One image XObject drawn on the page, in device space.
typedef struct PowerDocImage {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t objNum;
    struct PowerDocImage* next;
    struct PowerDocImage* prev;
} PowerDocImage;

// The last text style that the content conversion recorded on a page.
typedef struct PowerDocTextState {
    int32_t styleSet;
    int32_t styleFontId;
    uint8_t styleFill[4]; // blue, green, red, transparency
    int32_t styleStroked;
    uint8_t styleStroke[4];
    int32_t styleLineWidth;
    int32_t styleDash;
    int32_t styleConst;
    int32_t styleSizeX;
    int32_t styleSizeY;
    int32_t styleVertical;
    int32_t positionedChars;
} PowerDocTextState;

// One converted page; allocated and owned by the engine.
typedef struct PowerDocPage {
    PdfRect pageRect; // normalised media box
    PdfRect artBox;
    PdfRect bleedBox;
    PdfRect cropBox;
    PdfRect mediaBox;
    PdfRect trimBox;
    uint32_t flags;
    int32_t width;
    int32_t height;
    int32_t scaledWidth;
    int32_t scaledHeight;
    int32_t scaleX;
    int32_t scaleY;
    int32_t cropX1;
    int32_t cropY1;
    int32_t cropX2;
    int32_t cropY2;
    int32_t scaledCropX1;
    int32_t scaledCropY1;
    int32_t scaledCropX2;
    int32_t scaledCropY2;
    int32_t cropWidth;
    int32_t cropHeight;
    int32_t scaledCropWidth;
    int32_t scaledCropHeight;
    int32_t userValue;
    int32_t reserved1;
    int32_t pageNumber; // 1-based; kept right by deletes and moves
    int32_t rotation;   // 0..3
    int32_t converting;
    int32_t reserved2;
    int32_t reserved3;
    int32_t userValue2;
    int32_t reserved4;
    PowerDocTextState textState;
    int32_t reserved5;
    int32_t fontsAdded;
    int32_t pageId;
    int32_t currentItem;
    int32_t itemCount;
    void* items;
    int32_t reserved6;
    int32_t reserved7;
    void* buffer;
    PowerDocTextRun* textRunHead;
    PowerDocTextRun* textRunTail;
    PowerDocImage* imageHead;
    PowerDocImage* imageTail;
    PowerDocAnnot* annotHead;
} PowerDocPage;

// The model of one document. The caller allocates and zero-fills it; the
// engine owns everything reachable from it.
typedef struct PowerDoc {
    char tag[4]; // "KSTI": initialised; "BRNI": pages and fonts borrowed from another record
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t reserved3;
    int32_t userStamp;
    PowerDocFont* fonts;
    int32_t fontCount;
    int32_t userValue;
    int32_t reserved4;
    char templateFolder[260]; // must end with a path separator
    char fontFolder[260];
    uint8_t userTable[256];
    int32_t fontsChanged;
    int32_t currentPage; // 1-based; 0 for none
    int32_t currentIndex;
    int32_t pageCount;
    int32_t nextPageId;
    PowerDocPage* pages;
    char16_t* author;
    char16_t* creator;
    char16_t* producer;
    char16_t* title;
    char16_t* subject;
    char16_t* keywords;
    PowerDocDate creationDate;
    PowerDocDate modDate;
    int32_t pageMode;
    int32_t isLinearized;
} PowerDoc;

// The boxes and sizes of one page, measured before any page is converted.
// Caller-allocated; the measuring export writes only the named fields.
typedef struct PowerDocPageInfo {
    PdfRect artBox;
    PdfRect bleedBox;
    PdfRect cropBox;
    PdfRect mediaBox;
    PdfRect trimBox;
    uint8_t reserved1[4];
    int32_t width;
    int32_t height;
    int32_t scaledWidth;
    int32_t scaledHeight;
    uint8_t reserved2[8];
    int32_t cropX1;
    int32_t cropY1;
    int32_t cropX2;
    int32_t cropY2;
    int32_t scaledCropX1;
    int32_t scaledCropY1;
    int32_t scaledCropX2;
    int32_t scaledCropY2;
    int32_t cropWidth;
    int32_t cropHeight;
    int32_t scaledCropWidth;
    int32_t scaledCropHeight;
    uint8_t reserved3[4];
    int32_t pageNumber;
    int32_t rotation; // 0..3
    uint8_t reserved4[8];
} PowerDocPageInfo;

// Outlines are read this many levels deep: a tree holds no node at level
// POWERDOC_MAX_BOOKMARK_DEPTH (0 for the top level) or below.
enum { POWERDOC_MAX_BOOKMARK_DEPTH = 64 };

// One outline item; the engine allocates and frees the tree.
typedef struct PowerDocBookmark {
    int32_t kind;     // 1 GoTo, 2 GoToR, 6 URI, 0 none
    char16_t* title;  // null when empty
    char16_t* target; // kind 2: the file; kind 6: the URI
    int32_t flags;    // 1 italic, 2 bold
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    int32_t level;
    int32_t destPage;
    int32_t destFit;
    int32_t destLeft;
    int32_t destTop;
    int32_t destZoom;
    struct PowerDocBookmark* next;
    struct PowerDocBookmark* firstChild;
} PowerDocBookmark;

// Page numbers are 1-based, page indexes 0-based. A record is initialised by
// PowerDocCreate (tag "KSTI"); a record tagged "BRNI" borrows another's pages
// and fonts and may be read but not changed.
//
// Results of the page-model exports; each export lists the ones it gives.
// Exports that answer a page number or a font id give it, or one of these
// below 0.
enum {
    POWERDOC_DONE = 1,
    POWERDOC_NULL_RECORD = -1,       // null record (PowerDocAddFontFromFile: also null found or index)
    POWERDOC_NOT_INITIALISED = -2,   // not initialised ("KSTI"); a "BRNI" record where the export changes pages
    POWERDOC_PAGE_BELOW_ONE = -3,    // PowerDocGoToPage: number below 1
    POWERDOC_PAGE_BEYOND_COUNT = -4, // PowerDocGoToPage: number above pageCount
    POWERDOC_NO_SUCH_PAGE = -5,      // PowerDocReCreatePage: no page array or the index out of range
    POWERDOC_NULL_PATH = -5,         // PowerDocAddFontFromFile
    POWERDOC_BAD_PATH = -6,          // PowerDocAddFontFromFile: empty, or too long for the record's 260 bytes
    POWERDOC_BORROWED = -6,          // PowerDocClearFonts: a "BRNI" record
    POWERDOC_OUT_OF_MEMORY = -7,     // a failed allocation while growing the page or font array
    // PowerDocClearAll.
    POWERDOC_PAGES_NOT_CLEARED = -1, // the pages could not be cleared (also for a null record)
    POWERDOC_FONTS_NOT_CLEARED = -2,
};

// Results of PowerDocDeletePages and PowerDocMovePage.
enum {
    POWERDOC_RANGE_DONE = 1,
    POWERDOC_RANGE_NULL_RECORD = -2,
    POWERDOC_RANGE_NOT_INITIALISED = -3,
    POWERDOC_RANGE_NO_PAGE_ARRAY = -4,
    POWERDOC_RANGE_BAD = -5, // a bad range, an index out of range; deleting: one that covers every page
};

// Initialises the record, releasing first what an initialised one holds; the
// nine unused arguments are kept so that callers pass the same list.
// `userTable` is 256 bytes copied into the record, or null for 256 bytes of 1.
// POWERDOC_DONE; POWERDOC_NULL_RECORD.
QV_API int32_t PowerDocCreate(PowerDoc* doc, int32_t unused1, int32_t unused2, int32_t unused3, int32_t unused4,
                              int32_t unused5, int32_t unused6, int32_t unused7, int32_t unused8, int32_t unused9,
                              int32_t userValue, const uint8_t* userTable, int32_t userStamp) QV_NOEXCEPT;
// Releases everything and clears the tag; the caller zero-fills the record
// before using it again. A null or uninitialised record is left alone.
QV_API void PowerDocFree(PowerDoc* doc) QV_NOEXCEPT;
// Frees the information strings, pages and fonts. POWERDOC_DONE;
// POWERDOC_PAGES_NOT_CLEARED; POWERDOC_FONTS_NOT_CLEARED.
QV_API int32_t PowerDocClearAll(PowerDoc* doc) QV_NOEXCEPT;
// Frees every page and resets the page counters (the fonts stay).
// POWERDOC_DONE (also for a "BRNI" record, which is left alone);
// POWERDOC_NULL_RECORD; POWERDOC_NOT_INITIALISED.
QV_API int32_t PowerDocClearPages(PowerDoc* doc) QV_NOEXCEPT;
// POWERDOC_DONE; POWERDOC_NULL_RECORD; POWERDOC_BORROWED; POWERDOC_NOT_INITIALISED.
QV_API int32_t PowerDocClearFonts(PowerDoc* doc) QV_NOEXCEPT;
// Makes page `pageNumber` current. The previous currentPage;
// POWERDOC_NULL_RECORD; POWERDOC_NOT_INITIALISED (not for a "BRNI" record);
// POWERDOC_PAGE_BELOW_ONE; POWERDOC_PAGE_BEYOND_COUNT.
QV_API int32_t PowerDocGoToPage(PowerDoc* doc, int32_t pageNumber) QV_NOEXCEPT;
// Appends a page and makes it current. The previous currentPage;
// POWERDOC_NULL_RECORD; POWERDOC_NOT_INITIALISED (a "BRNI" record too);
// POWERDOC_OUT_OF_MEMORY.
QV_API int32_t PowerDocCreatePage(PowerDoc* doc, int32_t width, int32_t height, int32_t scaleX,
                                  int32_t scaleY) QV_NOEXCEPT;
// Frees the page at `pageIndex`, starts it anew and makes it current. The
// previous currentPage; POWERDOC_NULL_RECORD; POWERDOC_NOT_INITIALISED;
// POWERDOC_NO_SUCH_PAGE.
QV_API int32_t PowerDocReCreatePage(PowerDoc* doc, int32_t pageIndex, int32_t width, int32_t height, int32_t scaleX,
                                    int32_t scaleY) QV_NOEXCEPT;
// Deletes pages firstIndex..lastIndex (inclusive) and renumbers the pages
// after them and the annotation targets. POWERDOC_RANGE_DONE;
// POWERDOC_RANGE_NULL_RECORD; POWERDOC_RANGE_NOT_INITIALISED;
// POWERDOC_RANGE_NO_PAGE_ARRAY; POWERDOC_RANGE_BAD a bad range, or one that
// covers every page.
QV_API int32_t PowerDocDeletePages(PowerDoc* doc, int32_t firstIndex, int32_t lastIndex) QV_NOEXCEPT;
// Moves the page at fromIndex to toIndex. POWERDOC_RANGE_DONE (also when they
// are equal); POWERDOC_RANGE_NULL_RECORD; POWERDOC_RANGE_NOT_INITIALISED;
// POWERDOC_RANGE_NO_PAGE_ARRAY; POWERDOC_RANGE_BAD no pages or an index out of
// range.
QV_API int32_t PowerDocMovePage(PowerDoc* doc, int32_t fromIndex, int32_t toIndex) QV_NOEXCEPT;
// The font with this key (when not null) or path, else a new one. `found` and
// `index` are required: found is 1 for a font already in the table, index its
// position (-1 on failure). The font's id; POWERDOC_NULL_RECORD (also null
// found or index); POWERDOC_NOT_INITIALISED; POWERDOC_NULL_PATH;
// POWERDOC_BAD_PATH; POWERDOC_OUT_OF_MEMORY.
QV_API int32_t PowerDocAddFontFromFile(PowerDoc* doc, const char* path, const char* faceName, int32_t kind,
                                       int32_t flag, int32_t style, int32_t option, void* key, int32_t* found,
                                       int32_t* index) QV_NOEXCEPT;
// The annotation list of page `pageNumber`; it stays owned by the model. Null
// when the record is null or neither initialised nor borrowed, the number is
// outside the pages, or there is no page array.
QV_API PowerDocAnnot* PowerDocReturnPageAnnotsPtr(PowerDoc* doc, int32_t pageNumber) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#define QV_POWERDOC_STATIC_ASSERT static_assert
#else
#define QV_POWERDOC_STATIC_ASSERT _Static_assert
#endif

QV_POWERDOC_STATIC_ASSERT(sizeof(PowerDocDate) == 17, "PowerDocDate is 17 packed bytes");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocDate, utSign) == 13, "PowerDocDate layout");
QV_POWERDOC_STATIC_ASSERT(sizeof(PowerDocTextState) == 48, "the page text state is 48 bytes");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocFont, faceNames) == offsetof(PowerDocFont, name) + 16,
                          "the font name runs straight into the first face name");
QV_POWERDOC_STATIC_ASSERT(sizeof(PowerDocPageInfo) == 256, "PowerDocPageInfo is 256 bytes");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, bleedBox) == 32, "PowerDocPageInfo layout");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, trimBox) == 128, "PowerDocPageInfo layout");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, width) == 164, "PowerDocPageInfo layout");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, scaledHeight) == 176, "PowerDocPageInfo layout");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, cropX1) == 188, "PowerDocPageInfo layout");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, scaledCropHeight) == 232, "PowerDocPageInfo layout");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, pageNumber) == 240, "PowerDocPageInfo layout");
QV_POWERDOC_STATIC_ASSERT(offsetof(PowerDocPageInfo, rotation) == 244, "PowerDocPageInfo layout");

#undef QV_POWERDOC_STATIC_ASSERT
