/*
 * Copies page ranges into a new or existing file, and rotates, moves or deletes pages of the
 * handle's own document. The exports share one page count that is 0 for an absent or still locked
 * document, so the range checks refuse those cases together with bad page numbers. Extraction
 * changes only the target, while moving and deleting run through withChangedDocument and rotation
 * marks the change itself.
 */
#include "core/document/document_pages.h"

#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/handle.h"
#include "toolkit/document_save.h"
#include "toolkit/page_sequence.h"
#include "toolkit/text_encoding.h"

namespace qv::core {

bool PdfTransferPageRange(const toolkit::Document& source, const toolkit::Document& target, int first, int last,
                          int insertMode)
{
    return tolerate([&] {
        toolkit::PageCopier copier(target);
        if (insertMode < 0) {
            // Each page goes in front of those already copied, so the range is walked backwards: 2
            // to 4 is copied as 4, 3, 2 and reads 2, 3, 4.
            for (int page = last; page >= first; --page)
                copier.copy(source, page, toolkit::PageCopier::Front);
        } else {
            for (int page = first; page <= last; ++page)
                copier.copy(source, page, toolkit::PageCopier::Back);
        }
    });
}

namespace {

// The page count of a document that is open and readable; 0 otherwise.
int usablePageCount(const EngineDocument* d)
{
    if (!d || !d->document || d->document.needsPassword())
        return 0;
    return d->document.pageCount();
}

int extractPages(EngineDocument& d, const char16_t* outputPath, int first, int last, int insertMode, int flags)
{
    int count = usablePageCount(&d);
    // Checked before the target is created or opened; with five pages, 4 to 6 is refused as a
    // whole, not cut to 4 to 5.
    if (!outputPath || count < 1 || first < 1 || first > last || last > count)
        return PDF_PAGES_REFUSED;
    std::u16string_view path = toolkit::utf16View(outputPath);
    toolkit::Document target = insertMode == 0 ? toolkit::Document::create() : toolkit::Document::openFile(path);
    // Pages added to a document that cannot be read would be saved into
    // a damaged file: such a target is left as it is.
    if (target.needsPassword())
        return PDF_PAGES_FAILED;
    // A failure part-way may leave some pages in the target, so it returns before the save and the
    // file at the path is not written.
    if (!PdfTransferPageRange(d.document, target, first, last, insertMode))
        return PDF_PAGES_FAILED;
    toolkit::saveDocument(target, path, flags & toolkit::SaveFlag::mask);
    return PDF_PAGES_DONE;
}

// Angles are not normalised: 360, -90 and 45 all give 0.
int rotationFor(int angle)
{
    switch (angle) {
    case 90:
    case 180:
    case 270: return angle;
    default: return 0;
    }
}

} // namespace
} // namespace qv::core

using qv::core::EngineDocument;
using qv::core::withChangedDocument;
using qv::core::withDocument;

extern "C" {

QV_API int32_t PdfDocExtractPages(PdfDocHandle* handle, const char16_t* outputPath, int32_t firstPage, int32_t lastPage,
                                  int32_t insertMode, int32_t flags) noexcept
{
    return withDocument(handle, PDF_PAGES_REFUSED, PDF_PAGES_FAILED, [&](EngineDocument& d) {
        return qv::core::extractPages(d, outputPath, firstPage, lastPage, insertMode, flags);
    });
}

QV_API void PdfRotatePage(PdfDocHandle* handle, int32_t pageNumber, int32_t angle) noexcept
{
    qv::core::guardedVoid([&] {
        EngineDocument* d = qv::core::documentOf(handle);
        int count = qv::core::usablePageCount(d);
        if (pageNumber < 1 || pageNumber > count)
            return;
        // Comes after the range check, so a call with a bad page number does not mark the document
        // as changed.
        d->markChanged();
        qv::toolkit::setPageRotation(d->document, pageNumber, qv::core::rotationFor(angle));
    });
}

QV_API int32_t PdfDocMovePage(PdfDocHandle* handle, int32_t from, int32_t to) noexcept
{
    return withChangedDocument(handle, PDF_PAGES_REFUSED, PDF_PAGES_FAILED, [&](EngineDocument& d) {
        int count = qv::core::usablePageCount(&d);
        if (count < 1 || from < 1 || from > count || to < 1)
            return PDF_PAGES_REFUSED;
        // The last page is already in place for any target past the end: with five pages, 5 to 9
        // changes nothing, but 2 to 9 goes on to the move.
        if (to == from || (from == count && to > count))
            return PDF_PAGES_DONE;
        // Beyond the new last page: appended; otherwise it takes number `to`.
        // A page tree that cannot be changed soundly fails the move before
        // anything changed.
        qv::toolkit::movePage(d.document, from, to);
        return PDF_PAGES_DONE;
    });
}

QV_API int32_t PdfDocDeletePages(PdfDocHandle* handle, int32_t firstPage, int32_t lastPage) noexcept
{
    return withChangedDocument(handle, PDF_PAGES_REFUSED, PDF_PAGES_FAILED, [&](EngineDocument& d) {
        int count = qv::core::usablePageCount(&d);
        // The range must lie wholly inside the document; with five pages, 4 to 6 deletes nothing.
        if (count < 1 || firstPage < 1 || firstPage > lastPage || lastPage > count)
            return PDF_PAGES_REFUSED;
        // All pages of the range or none.
        qv::toolkit::deletePages(d.document, firstPage, lastPage);
        return PDF_PAGES_DONE;
    });
}

} // extern "C"
