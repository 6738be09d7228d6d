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

// Engine frame: the toolkit's life for the process. PdfInit runs once before
// any other export that touches documents; PdfTerminate once at the end, and
// only after a PdfInit that returned PDF_INIT_DONE.
//
// Results of PdfInit and PdfTerminate.
enum {
    PDF_INIT_DONE = 1,                              // initialised, the security handler registered; terminated
    PDF_INIT_TOOLKIT_FAILED = -1,                   // the toolkit could not be initialised; it reported a failure
                                                    // while terminating
    PDF_INIT_HANDLER_REFUSED = -3,                  // the handler could not be registered (the toolkit was
                                                    // terminated again)
    PDF_INIT_HANDLER_REFUSED_TERMINATE_FAILED = -6, // the handler could not be registered and terminating
                                                    // failed too
};

// PDF_INIT_DONE, PDF_INIT_TOOLKIT_FAILED, PDF_INIT_HANDLER_REFUSED or
// PDF_INIT_HANDLER_REFUSED_TERMINATE_FAILED.
QV_API int32_t PdfInit(void) QV_NOEXCEPT;
// PDF_INIT_DONE terminated; PDF_INIT_TOOLKIT_FAILED the toolkit reported a failure.
QV_API int32_t PdfTerminate(void) QV_NOEXCEPT;
// Stores the toolkit's version number (major.minor), or 0.0 on any failure;
// a null pointer does nothing.
QV_API void PdfGetVersion(double* version) QV_NOEXCEPT;

// Document life cycle. Paths and passwords are zero-terminated UTF-16.
//
// Results of PdfDocInit, for the first step that fails.
enum {
    PDF_OPEN_DONE = 1,                     // open
    PDF_OPEN_NULL_HANDLE = -1,             // null handle (the handle is not touched)
    PDF_OPEN_UNREADABLE = -2,              // the file could not be opened (or the new document not
                                           // created), or its damaged page tree could not be repaired
    PDF_OPEN_PASSWORD_NEEDED = -3,         // a password is needed and none was given
    PDF_OPEN_PASSWORD_REFUSED = -4,        // the password was refused
    PDF_OPEN_SECURITY_FAILED = -5,         // a failure during the security step
    PDF_OPEN_FORM_SETUP_FAILED = -6,       // the form set-up failed
    PDF_OPEN_NO_PAGES = -7,                // the file has no pages or its page count cannot be read
    PDF_OPEN_STRONG_PASSWORD_NEEDED = -10, // as -3, for encryption stronger than 40-bit RC4
};

// PdfDocInit opens the file at `path`, or creates a new empty document when
// `path` is null. `password` null means none; a password whose PDF-text form
// is empty or 256 bytes or longer is not tried. Results: PDF_OPEN_*, for the
// first step that fails, in this order: -1, -2, -3 or -10, -4, -5, -7, -6.
// Running out of memory ends the open with -2, or with -5 or -6 when it
// happens in the security step or the form set-up; with no other result.
// Handle reuse: PdfDocInit first clears every field of the handle, so a
// handle that still holds a document loses it unreleased; free a handle
// before opening it again. After any result but -1 call PdfDocFree on the
// handle: for -2 (after the repair), -3, -4, -5, -6 and -10 the handle still
// holds the opened document, which that closes; after -7 it holds none.
QV_API int32_t PdfDocInit(PdfDocHandle* handle, const char16_t* path, int32_t unused1, const char16_t* password,
                          int32_t unused2) QV_NOEXCEPT;
// Results of PdfDocFree, PdfDocSaveToFile and the page counts.
enum {
    PDF_DOC_DONE = 1,
    PDF_DOC_NULL_HANDLE = -1, // null handle; PdfGetPageCountFromFile: null path
    PDF_DOC_NO_DOCUMENT = -2, // the handle holds no document; the page counts: also a count that
                              // cannot be read, or a file that cannot be opened
    PDF_DOC_FAILED = -3,      // PdfDocFree: a failure while releasing; PdfDocSaveToFile: null path or
                              // the save failed
};

// Releases everything the handle holds and empties it, which may then be
// opened anew. PDF_DOC_DONE emptied; PDF_DOC_NULL_HANDLE; PDF_DOC_NO_DOCUMENT;
// PDF_DOC_FAILED a failure while releasing (what was released so far stays
// cleared).
QV_API int32_t PdfDocFree(PdfDocHandle* handle) QV_NOEXCEPT;
// Save flags of PdfDocSaveToFile and PdfDocExtractPages, in the low five bits
// (other bits are ignored). PDF_SAVE_HEX_STRINGS, PDF_SAVE_NO_XREF_TABLE and
// PDF_SAVE_LINEARISED write an ordinary file.
enum {
    PDF_SAVE_FULL = 0,          // the whole file written anew, no flag
    PDF_SAVE_INCREMENTAL = 1,   // the changes appended to the file as it was
    PDF_SAVE_REMOVE_UNUSED = 2, // objects nothing refers to left out (not with PDF_SAVE_INCREMENTAL)
    PDF_SAVE_HEX_STRINGS = 4,
    PDF_SAVE_NO_XREF_TABLE = 8,
    PDF_SAVE_LINEARISED = 16,
};

// Saves the whole document to `path` with the save flags PDF_SAVE_*. The file is written beside the target and
// renamed over it only when it opens again with the document's password and
// shows the document's page count, so a failed save leaves the target as it
// was, and saving onto the open file is safe.
// PDF_DOC_DONE saved; PDF_DOC_NULL_HANDLE; PDF_DOC_NO_DOCUMENT; PDF_DOC_FAILED
// null path or the save failed.
QV_API int32_t PdfDocSaveToFile(PdfDocHandle* handle, const char16_t* path, int32_t flags) QV_NOEXCEPT;
// The page count; PDF_DOC_NULL_HANDLE; PDF_DOC_NO_DOCUMENT no document or the
// count cannot be read.
QV_API int32_t PdfDocGetPageCount(PdfDocHandle* handle) QV_NOEXCEPT;
// The page count of the file, which is closed again before the call returns.
// PDF_DOC_NULL_HANDLE null path; PDF_DOC_NO_DOCUMENT the file cannot be
// opened or counted (also an encrypted file whose pages cannot be read
// without its password).
QV_API int32_t PdfGetPageCountFromFile(const char16_t* path) QV_NOEXCEPT;

// Results of PdfDocExtractPages, PdfDocMovePage, PdfDocDeletePages and
// PdfDocAddImage.
enum {
    PDF_PAGES_DONE = 1,
    PDF_PAGES_REFUSED = -1, // null handle, no or locked document, or an argument the export refuses
    PDF_PAGES_FAILED = 0,   // a failure while the pages were changed or written
};
// Copies pages firstPage..lastPage (1-based, inclusive) into the file at
// `outputPath`: insertMode 0 writes a new file; a negative mode puts the range
// before the pages of the existing file, a positive one after them. Only the
// low byte of `flags` is read, as save flags (PDF_SAVE_*).
// PDF_PAGES_DONE written; PDF_PAGES_REFUSED null handle, no or locked
// document, null path or a bad range; PDF_PAGES_FAILED a failure while copying
// or saving, or a target that needs a password (the target is then left as it
// was).
QV_API int32_t PdfDocExtractPages(PdfDocHandle* handle, const char16_t* outputPath, int32_t firstPage, int32_t lastPage,
                                  int32_t insertMode, int32_t flags) QV_NOEXCEPT;
// Sets (not adds to) the page's rotation: 90, 180 or 270 degrees, any other
// angle 0. A page number outside the document, and every failure, do nothing.
QV_API void PdfRotatePage(PdfDocHandle* handle, int32_t pageNumber, int32_t angle) QV_NOEXCEPT;
// Moves page `from` so that it becomes page `to` (1-based); a `to` beyond the
// last page moves it to the end. PDF_PAGES_DONE moved or nothing to do (to ==
// from, or the last page moved beyond the end); PDF_PAGES_REFUSED null handle,
// no or locked document, from outside the document or to < 1;
// PDF_PAGES_FAILED a failure.
QV_API int32_t PdfDocMovePage(PdfDocHandle* handle, int32_t from, int32_t to) QV_NOEXCEPT;
// Deletes pages firstPage..lastPage (1-based, inclusive). PDF_PAGES_DONE
// deleted; PDF_PAGES_REFUSED null handle, no or locked document, or a bad
// range; PDF_PAGES_FAILED a failure.
QV_API int32_t PdfDocDeletePages(PdfDocHandle* handle, int32_t firstPage, int32_t lastPage) QV_NOEXCEPT;
// Draws the image file over the page's content, its lower left corner at
// (x, y) in user space, one image pixel = `scale` units. PDF_PAGES_DONE
// placed; PDF_PAGES_REFUSED null handle, no or locked document, null path or a
// bad page; PDF_PAGES_FAILED a failure (an unreadable image among them).
QV_API int32_t PdfDocAddImage(PdfDocHandle* handle, const char16_t* imagePath, int32_t pageNumber, double x, double y,
                              double scale) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
static_assert(offsetof(PdfDocHandle, document) == 0, "the document comes first");
static_assert(offsetof(PdfDocHandle, addedFonts) == 10 * sizeof(void*), "eleven pointer-sized fields");
#endif
