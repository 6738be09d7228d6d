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

// FDF export and import.
//
// Results of PdfDocExportFDF and PdfDocImportFDF.
enum {
    PDF_FDF_DONE = 1,
    PDF_FDF_NULL_HANDLE = -1,
    PDF_FDF_NO_DOCUMENT = -2,
    PDF_FDF_FIELDS_FAILED = -3,          // the field step failed; importing: also an FDF file that cannot be read
    PDF_FDF_EMBED_OR_ANNOTS_FAILED = -4, // exporting: the embedding or the annotation step failed
    PDF_FDF_FAILED = -5,                 // exporting: any other failure (reading the document, writing the file)
};

// PdfDocExportFDF writes the form data and annotations of the open document
// into a new FDF file at `fdfPath`:
//   - "Fields": the document's field tree, each field with its name and
//     value. With `exportFields`: a push button without a value whose field
//     has an appearance gets an empty "AP"; when `fieldNames` (UTF-16 names
//     one after another, each zero-terminated, ended by an empty name; null:
//     none) names fields, only those are kept (`excludeListed` 0) or those
//     are left out (non-zero), groups left without fields go, and kept fields
//     without a value go unless `keepEmptyValues`.
//   - "F": `pdfFileName` (UTF-8) unless `omitFileName`; with `embedPath` (a
//     UTF-8 path; null or empty: none) and a `pdfFileName`, a file
//     specification of that name embedding the bytes of the file at
//     `embedPath`.
//   - "Annots", with `exportAnnots`: copies of the annotations of every page
//     but widgets, links and the kinds that carry no comment, without their
//     appearance (stamps keep theirs), a reply's "IRT" as the "NM" text of
//     the annotation it answers where that has one, "Page" their 0-based
//     page index; with `filterByAuthor` and a non-empty `author` only the
//     annotations whose "T" is `author` (and those without "T"), with their
//     popups. With `addAnnotNames`, annotations without "NM" get a new unique
//     name, in the FDF and in the open document alike. Without
//     `exportAnnots`, "Annots" holds the same annotations as they are, each
//     with its "Page", and none of these choices apply.
// The FDF never carries the document's pages, contents or page tree, and is
// written without unused objects. `reserved` is not read. With
// `continueOnError`, a failed field, embedding or annotation step leaves its
// part out and the export goes on.
// Results: PDF_FDF_DONE written, or the failure (PDF_FDF_NULL_HANDLE,
// PDF_FDF_NO_DOCUMENT, PDF_FDF_FIELDS_FAILED, PDF_FDF_EMBED_OR_ANNOTS_FAILED,
// PDF_FDF_FAILED).
QV_API int32_t PdfDocExportFDF(PdfDocHandle* handle, const char16_t* fdfPath, const char* pdfFileName,
                               const char* embedPath, const char16_t* fieldNames, int32_t exportFields,
                               int32_t exportAnnots, int32_t filterByAuthor, const char16_t* author,
                               int32_t keepEmptyValues, int32_t excludeListed, int32_t omitFileName, int32_t reserved,
                               int32_t addAnnotNames, int32_t continueOnError) QV_NOEXCEPT;

// PdfDocImportFDF reads the FDF file at `fdfPath` into the open document.
// With `importFields`, each FDF field of the full name of a document field
// (of the first one in the field list, when several fields share that name)
// sets that field's flags ("Ff", "SetFf", "ClrFf"; "F", "SetF", "ClrF"),
// actions ("A", "AA"), a push button's icon fit ("IF"), a rich-text field's
// "RV", a choice field's options, and a text or choice field's value when
// the FDF gives one (an empty one clears it); text and choice fields get their
// records re-read (`trackChanges`: the change marks are recomputed) and their
// appearances rebuilt. With `importAnnots`, the FDF's annotations go onto
// their pages: a note or free-text annotation that matches one the page has
// (same place, texts, dates, author) updates it, anything else is appended;
// replies are linked by "NM", and a reply to a name that no annotation has
// loses its link; annotations that fail, or whose page is missing, are
// skipped. Changes made before a failure stay.
// Results: PDF_FDF_DONE; PDF_FDF_NULL_HANDLE; PDF_FDF_NO_DOCUMENT;
// PDF_FDF_FIELDS_FAILED the FDF file cannot be read, or the field step failed.
QV_API int32_t PdfDocImportFDF(PdfDocHandle* handle, const char16_t* fdfPath, int32_t importFields,
                               int32_t importAnnots, int32_t trackChanges) QV_NOEXCEPT;

// Attached files.
//
// Results of PdfDocAttachFile.
enum {
    PDF_ATTACH_DONE = 1,
    PDF_ATTACH_FAILED = 0,
};

// Results of PdfDocGetAttachedFile besides an index or a count.
enum {
    PDF_ATTACHMENT_NO_TREE = 0,  // the document has no "EmbeddedFiles" name tree
    PDF_ATTACHMENT_FAILED = -1,  // see PdfDocGetAttachedFile
    PDF_ATTACHMENT_NO_DATA = -2, // the attachment embeds no data
};

// The document's attachments are the entries of its "EmbeddedFiles" name
// tree, in the tree's order, whose key text and whose file specification's
// file name are both non-empty; they are numbered from 0.
//
// PdfDocAttachFile embeds the file at `path` (UTF-8) and enters it into the
// tree under the key `path`, with `path` as its file name; an attachment
// under the same key is replaced. `unused` is not read.
//   PDF_ATTACH_DONE attached; PDF_ATTACH_FAILED a null handle or path, no
//   document, an unreadable file, or any other failure.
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
//   PDF_ATTACHMENT_NO_TREE  the document has no "EmbeddedFiles" name tree;
//   PDF_ATTACHMENT_NO_DATA  the attachment at `index` embeds no data
//          (nothing is written);
//   PDF_ATTACHMENT_FAILED  a null handle, no document, a name that does not fit in
//          `nameCapacity` (nameOut then holds an empty text when it has
//          room for one), a file that cannot be written, or any other failure.
QV_API int32_t PdfDocGetAttachedFile(PdfDocHandle* handle, int32_t index, char16_t* nameOut, int32_t nameCapacity,
                                     int32_t useFilePath, const char* savePath) QV_NOEXCEPT;

// Merging files.
//
// Results of PdfMergeFiles and PdfMergeFilesSimple besides the count saved.
enum {
    PDF_MERGE_REFUSED = -1,      // arguments the merge refuses
    PDF_MERGE_FAILED = -2,       // minus n: a failure after n entries were finished
    PDF_MERGE_NO_MEMORY = -2,    // PdfMergeFilesSimple: no memory for the entries
    PDF_MERGE_BUILD_FAILED = -3, // PdfMergeFilesSimple, minus n: building the entries failed after n were built
};

// One merge source: a run of pages of the file `path` and where it goes. The
// record keeps its exact packed layout (538 bytes); entries lie one after
// another in one block.
#pragma pack(push, 1)
typedef struct PdfMergeEntry {
    char16_t path[261]; // zero-terminated UTF-16 path of the source file
    int32_t insertAt;   // 1-based page position in the output of the run's first page; 0: before the first
                        // page, as 1; beyond the last page (negative values included): appended
    int32_t firstPage;  // 1-based first page of the run
    int32_t lastPage;   // last page of the run; -1, or any value beyond the source's page count: its last page;
                        // any other value below firstPage: an empty run
    int32_t mode;       // 1: pages inserted one by one; any other value: the run imported in one step
} PdfMergeEntry;
#pragma pack(pop)

// PdfMergeFiles writes the pages of the entries' runs, in entry order, into
// one new file at `outPath`. A first entry with insertAt 1, firstPage 1 and
// lastPage -1 makes its file the base: the output starts as that file and the
// runs of the following entries go into it. Consecutive entries of the same
// path (exact comparison) read the file once. The run of an entry is the
// pages firstPage .. min(lastPage, page count) (lastPage -1: to the source's
// last page), empty when lastPage is any other value below firstPage
// (lastPage 0 copies nothing and still counts); a run that begins outside
// the source, a file that cannot be opened or whose pages cannot be read
// without a password, and a failed save end the merge. A merge whose runs
// hold no page at all writes nothing and fails after its last entry. The output is
// written beside `outPath` and renamed over it, so `outPath` may be one of the
// sources, and a failed merge leaves `outPath` as it was. `flags` holds save
// flags (PDF_SAVE_*, quorvel/handle.h) in its low five bits.
//   count                 saved;
//   PDF_MERGE_REFUSED     a null outPath or entries, or count 0;
//   PDF_MERGE_FAILED - n  a failure after n entries were finished (the base
//                         not counted).
QV_API int32_t PdfMergeFiles(const char16_t* outPath, uint32_t count, const PdfMergeEntry* entries,
                             int32_t flags) QV_NOEXCEPT;

// PdfMergeFilesSimple merges `count` files whose paths follow one another in
// `pathList`, each zero-terminated. Two files: the second file's pages
// firstPage .. lastPage go into the first file at page insertAt. Three or
// more: every later file is inserted whole, one after another, from page
// insertAt of the first file on. An insertAt of 0 inserts before the first
// page, as 1 does; one beyond the first file's pages appends.
//   PDF_MERGE_REFUSED           a null outPath or pathList, count below 2, or
//                               count 2 with firstPage or lastPage below 1;
//   PDF_MERGE_NO_MEMORY         no memory for the entries;
//   PDF_MERGE_BUILD_FAILED - n  building the entries failed after n of them
//                               were built (a path longer than 260 units, or
//                               the page count of a file that cannot be read);
//   otherwise the result of PdfMergeFiles (saved with PDF_SAVE_FULL).
QV_API int32_t PdfMergeFilesSimple(const char16_t* outPath, const char16_t* pathList, int32_t count, int32_t insertAt,
                                   int32_t firstPage, int32_t lastPage) QV_NOEXCEPT;

// Watermarks.
//
// Results of PdfWatermarkPage besides the number of pages stamped.
enum {
    PDF_WATERMARK_NULL_HANDLE = -1, // a null handle or a handle without a document
    PDF_WATERMARK_BAD_MARK_PATH = -2,
    PDF_WATERMARK_BAD_RANGE = -3,
    PDF_WATERMARK_BAD_STAMP = -4,
    PDF_WATERMARK_NO_LAYER = -5,
    PDF_WATERMARK_FAILED = -6, // minus n: a failure ended the run after n pages were begun
};

// Called after each stamped page with its page number and the caller's
// `user` value; returning 0 ends the run after that page.
typedef int32_t (*PdfWatermarkProgress)(int32_t pageNumber, intptr_t user);

// PdfWatermarkPage stamps page `markPage` of the PDF file `markPath` onto the
// pages firstPage .. lastPage of the open document, as a form XObject drawn
// in front of the page's content (`foreground` non-zero) or behind it. The
// stamp belongs to an optional-content group named "Watermark" (in front)
// or "Background" (behind) whose usage states for export, printing and
// viewing are "ON" or "OFF" by `exportOn`, `printOn` and `viewOn`; `printOn`
// also sets the group's initial state. A group of the same settings made by
// an earlier call is used again. `percent` is the transparency: 0 opaque,
// 100 invisible (clamped; not a number counts as 0).
//
// Placement (`flags`; unnamed bits are ignored): the target page and the
// stamp page are measured by their crop boxes, or their media boxes with
// 0x1, as they are shown (rotated), or unrotated with 0x4; the stamp is
// scaled to fit the target when larger with 0x2000, when smaller with
// 0x4000, always with 0x8000 (the first set of the three wins; none: not
// scaled); aligned left, centred with 0x20000, right with 0x40000, at the
// bottom, in the middle with 0x100000, at the top with 0x200000. `matrix` (six
// doubles in the engine's order a, d, c, b, h, v; may be null) is the whole
// placement with 0x1000000, or acts on the stamp before scaling and alignment
// with 0x2000000. Boxes without area and placements that are not finite
// place the stamp unscaled at the frame's origin. The placement is made in
// the measured box's own frame: its lower left corner (as shown) is the
// origin, so a crop box away from the page's origin carries the stamp with
// it. The target pages' rotation is never changed.
//
// Results:
//   n       the number of pages stamped (at least 1; fewer than the range
//           when `progress` ended the run);
//   PDF_WATERMARK_NULL_HANDLE    a null handle or a handle without a document;
//   PDF_WATERMARK_BAD_MARK_PATH  markPath null or shorter than 3 characters;
//   PDF_WATERMARK_BAD_RANGE      the document has no pages, or firstPage or
//                                lastPage lies outside it, or lastPage < firstPage;
//   PDF_WATERMARK_BAD_STAMP      the stamp file cannot be opened, needs a
//                                password, or has no page markPage;
//   PDF_WATERMARK_NO_LAYER       the optional-content group could neither be
//                                found nor made;
//   PDF_WATERMARK_FAILED - n     a failure ended the run after n pages were
//                                begun (pages stamped before it keep their stamp).
QV_API int32_t PdfWatermarkPage(PdfDocHandle* handle, const char16_t* markPath, int32_t markPage, int32_t firstPage,
                                int32_t lastPage, int32_t foreground, int32_t exportOn, int32_t printOn, int32_t viewOn,
                                double percent, const double* matrix, int32_t flags, PdfWatermarkProgress progress,
                                intptr_t user) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
static_assert(sizeof(PdfMergeEntry) == 538, "PdfMergeEntry keeps its packed layout");
static_assert(offsetof(PdfMergeEntry, insertAt) == 522 && offsetof(PdfMergeEntry, mode) == 534,
              "PdfMergeEntry keeps its packed layout");
#else
_Static_assert(sizeof(PdfMergeEntry) == 538, "PdfMergeEntry keeps its packed layout");
#endif
