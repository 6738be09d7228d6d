// The OCR engine module ("libpuma.so") as the engine's OCR bridge loads it:
// twenty entry points under plain C names, and the records they fill.
//
// The bridge opens the module for each recognition, binds every entry point
// by name and drives them in this order: PUMA_Init, PUMA_SetImportData for
// each setting, PUMA_XOpen with a packed device-independent bitmap,
// PUMA_XFinalRecognition, then the page walk (CPAGE_*, CSTR_*), PUMA_XClose
// and PUMA_Done. A module keeps one recognised page at a time; callers
// serialise their use of it.
//
// Results: the `int32_t` functions answer 1 for success unless said
// otherwise. Records are written in full by the functions that fill them;
// their reserved bytes belong to the module.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The module's file name, looked for beside the engine library first.
#define PUMA_MODULE_NAME "libpuma.so"

// The page data of the internal type named "__PageInfo__" (312 bytes).
#define PUMA_PAGE_INFO_TYPE_NAME "__PageInfo__"
typedef struct PumaPageInfo {
    uint8_t reserved0[264];
    uint32_t dpiX;
    uint32_t dpiY;
    uint32_t reserved1;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    int32_t incline2048; // tangent of the page's skew angle, times 2048
    uint32_t angle;      // the page's orientation in degrees: 0, 90, 180, 270
    int32_t skewLocVerLin2048;
    uint8_t reserved2[8];
} PumaPageInfo;

// Line attributes.
typedef struct PumaLineAttr {
    int32_t incline;  // tangent of the line's baseline slope, times 2048
    int32_t fragment; // number of the paragraph block the line belongs to
    uint8_t reserved[24];
} PumaLineAttr;

// Character cell attributes; coordinates are pixels of the bitmap, y down.
typedef struct PumaCellAttr {
    int16_t row; // top
    int16_t col; // left
    int16_t h;
    int16_t w;
    uint8_t reserved0[4];
    int16_t r_row; // the same in the bitmap's own coordinates (before deskewing)
    int16_t r_col;
    uint8_t reserved1[7];
    uint8_t fontSize; // in points
    uint8_t fontAttribs;
    uint8_t reserved2[3];
    int16_t left;
    int16_t right;
    uint8_t reserved3[3];
    uint8_t language; // the character set of the cell's language (a Windows charset number)
    uint8_t reserved4[54];
    uint8_t kind; // PUMA_CELL_* bits
    uint8_t reserved5[6];
    uint8_t fontKind; // 0: attributes tell the face; 1: monospaced
    uint8_t reserved6[6];
} PumaCellAttr;

// Cell kinds (PumaCellAttr.kind); the bridge reads cells of kinds 0x3B.
#define PUMA_CELL_LETTER 0x01
#define PUMA_CELL_BAD 0x02
#define PUMA_CELL_DUST 0x04
#define PUMA_CELL_PUNCT 0x08
#define PUMA_CELL_SPACE 0x10
#define PUMA_CELL_SOLID 0x20
// Font attribute bits (PumaCellAttr.fontAttribs) that choose the face with font kind 0.
#define PUMA_FONT_SERIF 0x01
#define PUMA_FONT_SANS 0x02
#define PUMA_FONT_NARROW 0x80

// One recognition alternative of a cell: its code, probability 0..255 and
// character set. The code is one byte of the charset's code page, or, with
// PUMA_CHARSET_UTF8, one Unicode character in UTF-8 (up to four bytes).
typedef struct PumaAlternative {
    uint8_t code[4];
    uint8_t liga;
    uint8_t method;
    uint8_t prob;
    uint8_t charset;
} PumaAlternative;
#define PUMA_CHARSET_UTF8 254
#define PUMA_MAX_ALTERNATIVES 16

typedef struct PumaAlternatives {
    int32_t count; // alternatives given, best first
    int32_t reserved;
    PumaAlternative alt[PUMA_MAX_ALTERNATIVES];
} PumaAlternatives;

typedef struct PumaCell PumaCell; // a character cell of a line (opaque)

// The entry points, in the order the bridge binds them.
typedef int32_t (*PUMA_Init_fn)(void);
typedef int32_t (*PUMA_Done_fn)(void);
// Settings: `data` points at a 32-bit value.
typedef int32_t (*PUMA_SetImportData_fn)(uint32_t id, void* data);
// Opens a packed device-independent bitmap (header, colour table, rows);
// `name` may be null.
typedef int32_t (*PUMA_XOpen_fn)(void* dib, const char* name);
typedef int32_t (*PUMA_XFinalRecognition_fn)(void);
typedef void* (*PUMA_GetCurPage_fn)(void);
typedef int32_t (*PUMA_XClose_fn)(void);
// The type number of a page data name; 0 for an unknown name.
typedef uint32_t (*CPAGE_GetInternalType_fn)(char* name);
// Copies the page data of `type` into `buffer`: the bytes written, 0 when
// the type is unknown or `size` too small.
typedef uint32_t (*CPAGE_GetPageData_fn)(void* page, uint32_t type, void* buffer, uint32_t size);
// The number of the last text line (lines are numbered from 1).
typedef int32_t (*CSTR_GetMaxNumber_fn)(void);
// The handle of line `number` of a version of the page; 0 for none.
typedef int32_t (*CSTR_GetLineHandle_fn)(int32_t number, int32_t version);
typedef int32_t (*CSTR_GetLineAttr_fn)(int32_t line, PumaLineAttr* attr);
// The line's first and last cells: marks before its first and after its
// last character cell.
typedef PumaCell* (*CSTR_GetFirstRaster_fn)(int32_t line);
typedef PumaCell* (*CSTR_GetLastRaster_fn)(int32_t line);
// The next cell whose kind has a bit of `mask`, the last cell's mark at the
// end of the line, null after it.
typedef PumaCell* (*CSTR_GetNextRaster_fn)(PumaCell* cell, uint32_t mask);
// The page's blocks of `type` (0: paragraph blocks); null after the last.
typedef void* (*CPAGE_GetBlockFirst_fn)(void* page, uint32_t type);
typedef void* (*CPAGE_GetBlockNext_fn)(void* page, void* block, uint32_t type);
// A block's number, which the lines of that block carry as their fragment.
typedef uint32_t (*CPAGE_GetBlockInterNum_fn)(void* page, void* block);
typedef int32_t (*CSTR_GetAttr_fn)(PumaCell* cell, PumaCellAttr* attr);
typedef int32_t (*CSTR_GetCollectionUni_fn)(PumaCell* cell, PumaAlternatives* alternatives);

// The names in binding order, for a table of (name, address) pairs.
#define PUMA_ENTRY_POINTS(X)                                                                                           \
    X(PUMA_Init)                                                                                                       \
    X(PUMA_Done)                                                                                                       \
    X(PUMA_SetImportData)                                                                                              \
    X(PUMA_XOpen)                                                                                                      \
    X(PUMA_XFinalRecognition)                                                                                          \
    X(PUMA_GetCurPage)                                                                                                 \
    X(PUMA_XClose)                                                                                                     \
    X(CPAGE_GetInternalType)                                                                                           \
    X(CPAGE_GetPageData)                                                                                               \
    X(CSTR_GetMaxNumber)                                                                                               \
    X(CSTR_GetLineHandle)                                                                                              \
    X(CSTR_GetLineAttr)                                                                                                \
    X(CSTR_GetFirstRaster)                                                                                             \
    X(CSTR_GetLastRaster)                                                                                              \
    X(CSTR_GetNextRaster)                                                                                              \
    X(CPAGE_GetBlockFirst)                                                                                             \
    X(CPAGE_GetBlockNext)                                                                                              \
    X(CPAGE_GetBlockInterNum)                                                                                          \
    X(CSTR_GetAttr)                                                                                                    \
    X(CSTR_GetCollectionUni)

#ifdef __cplusplus
} // extern "C"
static_assert(sizeof(PumaPageInfo) == 312 && offsetof(PumaPageInfo, dpiX) == 264 && offsetof(PumaPageInfo, x) == 276 &&
                  offsetof(PumaPageInfo, skewLocVerLin2048) == 300,
              "page data layout");
static_assert(offsetof(PumaLineAttr, fragment) == 4, "line attribute layout");
static_assert(offsetof(PumaCellAttr, r_row) == 12 && offsetof(PumaCellAttr, fontSize) == 23 &&
                  offsetof(PumaCellAttr, fontAttribs) == 24 && offsetof(PumaCellAttr, left) == 28 &&
                  offsetof(PumaCellAttr, right) == 30 && offsetof(PumaCellAttr, language) == 35 &&
                  offsetof(PumaCellAttr, kind) == 90 && offsetof(PumaCellAttr, fontKind) == 97,
              "cell attribute layout");
static_assert(offsetof(PumaAlternatives, alt) + offsetof(PumaAlternative, code) == 8 &&
                  offsetof(PumaAlternatives, alt) + offsetof(PumaAlternative, prob) == 14 &&
                  offsetof(PumaAlternatives, alt) + offsetof(PumaAlternative, charset) == 15,
              "alternatives layout");
#endif
