// Recognising the text of a bitmap: the OCR bridge.
//
// PdfOcrBmpToPumaXml runs the OCR engine module over a bitmap and returns the
// recognised page as an XML document (libxml2):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ocr DPI_X DPI_Y X Y Width Height Incline2048 Angle SkewLocVerLin2048 UnknownChar>
//     <fonts>
//       <font name="Arial" pitch="32" charset="0" number="0"/>   ... four faces, numbered 0 to 3
//     </fonts>
//     <paragraph id left top right bottom>
//       <line id incline left top right bottom>
//         <word id fontHeight fontAttribs fontLang fontNum left top right bottom conf value>
//           <char id left top right bottom row col r_row r_col w h value conf/>
//
// Coordinates are pixels of the bitmap, y down ("top" is the smaller value).
// "id" counts every paragraph, line, word and character element made, in
// the order made; elements dropped because they stayed empty keep theirs, so
// ids ascend with gaps. Paragraphs follow their block numbers; a word's
// "conf" is the mean of its characters' (0..100), its "value" their text; a
// character the engine read no alternative for is "~" with "conf" 0.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The caller's recognition settings (22 bytes, packed). Bits 0 to 8 of
// `flags` switch engine settings 10, 11, 12, 13, 22, 23, 15, 16 and 17 on;
// bit 17 passes `setting25` as setting 25 (else 0 is passed); `setting9` is
// setting 9, the language (0 English). Other bits and the reserved fields
// are not read.
#pragma pack(push, 1)
typedef struct PdfOcrOptions {
    uint32_t flags;
    int32_t setting9;
    int32_t reserved1;
    int32_t reserved2;
    int32_t setting25;
    char16_t unknownChar; // written as the root's "UnknownChar" (nothing for 0)
} PdfOcrOptions;
#pragma pack(pop)

struct _xmlDoc; // libxml2's xmlDoc

// Results of PdfOcrBmpToPumaXml.
enum {
    PDF_OCR_DONE = 1,                 // recognised and built
    PDF_OCR_NO_ENGINE = 0,            // the OCR engine module could not be loaded or bound, or did not start
    PDF_OCR_RUN_FAILED = -1,          // null options or xmlOut, or an unexpected failure inside the run
    PDF_OCR_SETTING_REFUSED = -2,     // minus k (0 to 10): the engine refused the k-th setting (9, 10, 11,
                                      // 12, 13, 25, 22, 23, 15, 16, 17 in that order)
    PDF_OCR_NO_BITMAP = -20,          // null dib
    PDF_OCR_NOT_LOCKED = -21,         // the block could not be locked
    PDF_OCR_NOT_OPENED = -22,         // the bitmap could not be opened
    PDF_OCR_OPEN_RAISED = -23,        // opening the bitmap raised a failure
    PDF_OCR_NOT_RECOGNISED = -24,     // the recognition failed
    PDF_OCR_BUILD_UNCLEAN = -25,      // the XML build did not finish cleanly
    PDF_OCR_BUILD_RAISED = -26,       // the XML build raised a failure
    PDF_OCR_RECOGNITION_RAISED = -27, // the recognition raised a failure
    PDF_OCR_NOT_CLOSED = -28,         // the engine failed to close the page after a clean build
};

// `dib` is a global memory block (platform/global_memory.h) holding a packed
// device-independent bitmap: a BITMAPINFOHEADER (or V4/V5 header), its colour
// masks and table, then the rows; 1, 4, 8, 16, 24 or 32 bits per pixel,
// uncompressed, at most 32767 pixels a side. Its resolution is read from the
// header (300 dots per inch when it gives none).
//
// When the XML build has begun, *xmlOut holds the new document, which the
// caller frees with xmlFreeDoc (also after a later failure); a document it
// held before is freed first. Calls are serialised: one recognition runs at
// a time in the process.
// Results: PDF_OCR_*. PDF_OCR_NOT_OPENED: the bitmap's header is not a
// supported one, or it says the bitmap is larger than the block; or the
// engine refused it. PDF_OCR_BUILD_UNCLEAN: no text lines, or a failure inside
// the build.
QV_API int32_t PdfOcrBmpToPumaXml(void* dib, const PdfOcrOptions* options, struct _xmlDoc** xmlOut) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
static_assert(sizeof(PdfOcrOptions) == 22 && offsetof(PdfOcrOptions, unknownChar) == 20,
              "PdfOcrOptions keeps its packed layout");
#else
_Static_assert(sizeof(PdfOcrOptions) == 22, "PdfOcrOptions keeps its packed layout");
#endif
