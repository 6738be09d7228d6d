// Document assembly: FDF export and import, merging files, attached files,
// watermarks, and the OCR bridge and overlay.
//
// Paths and texts are zero-terminated; char16_t text is UTF-16, char text is
// UTF-8. The exports that take a document handle change the open document in
// memory only: the caller saves it (PdfDocSaveToFile). No export throws.
#pragma once

#include "quorvel/export.h"
#include "quorvel/handle.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Attached files.
//
// The document's attachments are the entries of its "EmbeddedFiles" name
// tree, in the tree's order, whose key text and whose file specification's
// file name are both non-empty; they are numbered from 0.
//
// PdfDocAttachFile embeds the file at `path` (UTF-8) and enters it into the
// tree under the key `path`, with `path` as its file name; an attachment
// under the same key is replaced. `unused` is not read.
//   1 attached; 0 a null handle or path, no document, an unreadable file, or
//   any other failure.
QV_API int32_t PdfDocAttachFile(PdfDocHandle* handle, int32_t unused, const char* path) QV_NOEXCEPT;

// PdfDocGetAttachedFile does one of three things:
//   - `nameOut` given, `savePath` null: copies the name of attachment `index`
//     into `nameOut` (its file name when `useFilePath` is non-zero, else its
//     key) with a terminating zero; `nameCapacity` is the room in `nameOut`
//     in UTF-16 units, terminating zero included;
//   - `nameOut` null, `savePath` given: writes the attachment's bytes to the
//     file `savePath` (UTF-8), created or replaced as a whole;
//   - otherwise: counts the attachments.
// Results:
//   index  attachment `index` was served;
//   count  nothing was served (both or neither of nameOut and savePath, or an
//          index outside 0..count-1): the number of attachments;
//   0      the document has no "EmbeddedFiles" name tree;
//  -2      the attachment at `index` embeds no data (nothing is written);
//  -1      a null handle, no document, a name that does not fit in
//          `nameCapacity` (nameOut then holds an empty text when it has
//          room for one), a file that cannot be written, or any other failure.
QV_API int32_t PdfDocGetAttachedFile(PdfDocHandle* handle, int32_t index, char16_t* nameOut, int32_t nameCapacity,
                                     int32_t useFilePath, const char* savePath) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#endif
