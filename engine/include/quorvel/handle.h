// The document handle (PdfDocHandle), the engine frame and the document life cycle.
//
// The caller allocates a PdfDocHandle (zero-filled), passes its address to
// every document-level export and never writes it: PdfDocInit fills it,
// PdfDocFree empties it. Pointer fields are pointer-sized and the record is
// naturally aligned; read its fields by name, never by byte offset.
#pragma once

#include "quorvel/export.h"
#include "quorvel/fonts.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Defined in quorvel/fields.h.
typedef struct PdfFieldNode PdfFieldNode;

typedef struct PdfDocHandle {
    // The engine's document object; null when the handle holds no document.
    // Opaque, except that it is what PdfToBmpBufferInit takes.
    void* document;
    // Head of the form-field list; null when the document has no form.
    PdfFieldNode* fieldList;
    // Engine-owned holders of the AcroForm dictionary, its "DR" dictionary
    // and the "Font" dictionary inside "DR".
    void* acroForm;
    void* defaultResources;
    void* resourceFonts;
    // The font of the default appearance string.
    PdfFontListEntry* daFont;
    // The default appearance string: UTF-8, zero-terminated, in a zero-filled
    // buffer of daTextSize bytes.
    char* daText;
    int32_t daTextSize;
    // Engine-owned lists: the font names daText selects with "Tf", the key
    // names of the "Font" dictionary of "DR", and the descriptions of font
    // files the content edit engine added to the document.
    void* daFontNames;
    void* resourceFontNames;
    void* addedFonts;
} PdfDocHandle;

// Engine frame: the toolkit's life for the process.
QV_API int32_t PdfInit(void);
QV_API int32_t PdfTerminate(void);
QV_API void PdfGetVersion(double* version);

// Document life cycle. Paths and passwords are zero-terminated UTF-16.
QV_API int32_t PdfDocInit(PdfDocHandle* handle, const char16_t* path, int32_t unused1,
                          const char16_t* password, int32_t unused2);
QV_API int32_t PdfDocFree(PdfDocHandle* handle);
QV_API int32_t PdfDocSaveToFile(PdfDocHandle* handle, const char16_t* path, int32_t flags);
QV_API int32_t PdfDocGetPageCount(PdfDocHandle* handle);
QV_API int32_t PdfGetPageCountFromFile(const char16_t* path);
QV_API int32_t PdfDocExtractPages(PdfDocHandle* handle, const char16_t* outputPath, int32_t firstPage,
                                  int32_t lastPage, int32_t insertMode, int32_t flags);
QV_API void PdfRotatePage(PdfDocHandle* handle, int32_t pageNumber, int32_t angle);
QV_API int32_t PdfDocMovePage(PdfDocHandle* handle, int32_t from, int32_t to);
QV_API int32_t PdfDocDeletePages(PdfDocHandle* handle, int32_t firstPage, int32_t lastPage);
QV_API int32_t PdfDocAddImage(PdfDocHandle* handle, const char16_t* imagePath, int32_t pageNumber, double x,
                              double y, double scale);

#ifdef __cplusplus
} // extern "C"
static_assert(offsetof(PdfDocHandle, document) == 0, "the document comes first");
static_assert(offsetof(PdfDocHandle, addedFonts) == 10 * sizeof(void*), "eleven pointer-sized fields");
#endif
