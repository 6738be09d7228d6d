// Document metadata: the outline as a tree of PowerDocBookmark nodes, the
// information dictionary and page mode copied into a PowerDoc record, one
// information entry written or erased, and the permission word.
//
// Each export takes the address of the handle of an open document. Strings
// are zero-terminated UTF-16 from the engine's heap.
#pragma once

#include "quorvel/export.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Bits of the permission word.
enum {
    POWERDOC_PERMIT_MODIFY = 0x4,
    POWERDOC_PERMIT_PRINT = 0x8,
    POWERDOC_PERMIT_PRINT_HIGH = 0x10,
    POWERDOC_PERMIT_COPY = 0x20,
    POWERDOC_PERMIT_ANNOTATE = 0x40,
    POWERDOC_PERMIT_FILL_FORMS = 0x80,
    POWERDOC_PERMIT_ACCESSIBILITY = 0x100,
    POWERDOC_PERMIT_ASSEMBLE = 0x200,
    POWERDOC_PERMIT_ALL = 0x3FC,
    POWERDOC_USER_PASSWORD_REQUIRED = 0x10000,
    POWERDOC_MASTER_PASSWORD_REQUIRED = 0x20000,
};

// Values of PowerDoc.pageMode, from the catalogue's "PageMode"; any other
// name leaves the field as it was.
enum {
    POWERDOC_PAGEMODE_USE_OUTLINES = 1,
    POWERDOC_PAGEMODE_USE_THUMBS = 2,
    POWERDOC_PAGEMODE_FULL_SCREEN = 3,
    POWERDOC_PAGEMODE_USE_OC = 4,
    POWERDOC_PAGEMODE_USE_ATTACHMENTS = 5,
};

// Results of Pdf2PowerDocExtractBookmarks and Pdf2PowerDocFreeBookmarks.
enum {
    PDF_BOOKMARKS_DONE = 1,
    PDF_BOOKMARKS_STOPPED = -1, // a null argument, or the walk stopped (the nodes built so far stay)
    PDF_BOOKMARKS_NONE = -2,    // no document or an outline that cannot be opened; an empty tree freed
};

// Results of the record readers (Pdf2PowerDocExtractDocProperties,
// Pdf2PowerDocExtractDocPref), Pdf2PowerDocSetDocProperties and
// Pdf2PowerDocGetPermissions; each export lists the ones it gives.
enum {
    PDF_METADATA_DONE = 1,
    PDF_METADATA_NULL_HANDLE = -1,          // null handle; Pdf2PowerDocGetPermissions: also a null out pointer
    PDF_METADATA_NULL_RECORD = -2,          // the record readers: null record
    PDF_METADATA_BAD_SELECTOR = -2,         // Pdf2PowerDocSetDocProperties: selector 0 or above 8
    PDF_METADATA_NO_DOCUMENT = -2,          // Pdf2PowerDocGetPermissions: the handle holds no document
    PDF_METADATA_NOT_INITIALISED = -3,      // the record readers: the record is not initialised ("KSTI")
    PDF_METADATA_NOT_WRITTEN = -3,          // Pdf2PowerDocSetDocProperties: no document or a toolkit failure
    PDF_METADATA_TOOLKIT_FAILED = -3,       // Pdf2PowerDocGetPermissions
    PDF_METADATA_FAILED = -7,               // the record readers: no document or a toolkit failure
    PDF_METADATA_PAGE_MODE_UNREADABLE = -8, // Pdf2PowerDocExtractDocPref: the page-mode name cannot be read
};

// Builds the outline tree into *out (set to null first; null when the
// document has no outline). An item with "Dest" and no "A" goes to that
// destination; named destinations are resolved; destPage is 1-based (0 when
// the page is not in the document) and destFit the engine's fit type (XYZ 0,
// Fit 1, FitH 2, FitV 3, FitR 4, FitB 5, FitBH 6, FitBV 7). The walk stops at
// an outline that loops or nests deeper than 64 levels.
//   PDF_BOOKMARKS_DONE     the whole outline was read
//   PDF_BOOKMARKS_STOPPED  null handle or out (out untouched), or the walk
//                          stopped at a failure, a loop or the depth limit:
//                          the nodes built so far stay in *out
//   PDF_BOOKMARKS_NONE     the handle holds no document, or the outline could
//                          not be opened
QV_API int32_t Pdf2PowerDocExtractBookmarks(PdfDocHandle* handle, PowerDocBookmark** out) QV_NOEXCEPT;
// Frees the tree at *head with its strings and sets *head to null.
// PDF_BOOKMARKS_DONE something was freed; PDF_BOOKMARKS_NONE the tree was
// empty; PDF_BOOKMARKS_STOPPED null address.
QV_API int32_t Pdf2PowerDocFreeBookmarks(PowerDocBookmark** head) QV_NOEXCEPT;
// Copies title, author, creator, producer, subject and keywords (each that is
// not empty, replacing and freeing the record's old string), the creation and
// modification dates (valid 0 and the rest as it was when there is none) and
// whether the file is linearised into the record.
// PDF_METADATA_DONE; PDF_METADATA_NULL_HANDLE; PDF_METADATA_NULL_RECORD;
// PDF_METADATA_NOT_INITIALISED; PDF_METADATA_FAILED (what was copied stays).
QV_API int32_t Pdf2PowerDocExtractDocProperties(PdfDocHandle* handle, PowerDoc* doc) QV_NOEXCEPT;
// Writes one information entry, or erases it when `value` is null. Selectors:
// 1 Author, 2 Creator, 3 Producer, 4 Title, 5 Subject, 6 Keywords,
// 7 CreationDate, 8 ModDate (stored as given: a PDF date is expected). The
// information dictionary is made when a value needs it. Changes the document
// in memory only.
// PDF_METADATA_DONE (also when there was nothing to erase);
// PDF_METADATA_NULL_HANDLE; PDF_METADATA_BAD_SELECTOR; PDF_METADATA_NOT_WRITTEN.
QV_API int32_t Pdf2PowerDocSetDocProperties(PdfDocHandle* handle, int32_t selector, const char16_t* value) QV_NOEXCEPT;
// Stores the catalogue's page mode in the record's pageMode.
// PDF_METADATA_DONE; PDF_METADATA_NULL_HANDLE; PDF_METADATA_NULL_RECORD;
// PDF_METADATA_NOT_INITIALISED; PDF_METADATA_PAGE_MODE_UNREADABLE;
// PDF_METADATA_FAILED no document or another toolkit failure.
QV_API int32_t Pdf2PowerDocExtractDocPref(PdfDocHandle* handle, PowerDoc* doc) QV_NOEXCEPT;
// The permission word (POWERDOC_PERMIT_* and the password bits), the key
// length in bits, 1 for AES (else 0) and the security revision; all four are
// set to 0 first. An unencrypted document gives POWERDOC_PERMIT_ALL and
// zeros; a document opened with its owner password (or whose owner password
// is empty) is permitted everything. POWERDOC_USER_PASSWORD_REQUIRED: a
// password had to be given to open it; POWERDOC_MASTER_PASSWORD_REQUIRED:
// the owner's rights were not granted.
// PDF_METADATA_DONE; PDF_METADATA_NULL_HANDLE (also a null out pointer);
// PDF_METADATA_NO_DOCUMENT; PDF_METADATA_TOOLKIT_FAILED.
QV_API int32_t Pdf2PowerDocGetPermissions(PdfDocHandle* handle, uint32_t* permissions, int32_t* keyBits, int32_t* isAES,
                                          int32_t* revision) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#endif
