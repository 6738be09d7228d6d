// The change-list exports: executing the first change list (the page's
// content rewritten) and extracting the images it asks for.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/base/geometry.h"
#include "edit/change_lists.h"
#include "edit/change_preparation.h"
#include "edit/change_run.h"
#include "edit/content_rewrite.h"
#include "edit/edit_context.h"
#include "edit/image_hooks.h"
#include "quorvel/edit.h"
#include "toolkit/content_writer.h"

namespace qv::edit {
namespace tk = qv::toolkit;
namespace {

enum : int32_t {
    kDone = PDF_EDIT_DONE,
    kNothingToDo = PDF_EDIT_NOTHING_TO_DO,
    kNoContext = PDF_EDIT_NULL_CONTEXT,
    kNotPrepared = PDF_EDIT_NOT_PREPARED,
    kNotWritten = PDF_EDIT_NOT_WRITTEN,
    kFailed = PDF_EDIT_FAILED,
};

PdfEditForm* pageForm(PdfEditPage* page)
{
    const PdfEditPtrArray& forms = page->kinds[PDF_EDIT_KIND_FORM];
    return forms.length ? reinterpret_cast<PdfEditForm*>(forms.buffer[0]) : nullptr;
}

// The transparency group a page gets when transparent paint was written on it.
tk::Obj transparencyGroup(const tk::Document& doc)
{
    tk::Obj group = doc.newDict(5);
    group.put("CS", tk::Obj::name("DeviceRGB"));
    group.put("I", tk::Obj::boolean(false));
    group.put("K", tk::Obj::boolean(false));
    group.put("S", tk::Obj::name("Transparency"));
    group.put("Type", tk::Obj::name("Group"));
    return group;
}

// Runs the change list's writing over the page; true when the new content is
// in place. Nothing of the page or of the objects it uses changes otherwise.
bool writePage(PdfDocHandle* handle, const tk::Document& doc, PdfEditPage* page)
{
    const tk::Obj pageObject = doc.pageObject(static_cast<int>(page->pageNumber));
    PdfEditForm* form = pageForm(page);
    if (!form)
        return false;
    ChangeRun run(handle, doc, page);
    tk::ContentWriter writer(doc);
    writer.beginOnPage(pageObject, tk::ContentWriter::Placement::Replace);
    run.reader.beginPage(doc, pageObject);
    PdfEditCursorInit(page, &run.cursor);
    bool written = PdfEditWriteContent(run, writer, form);
    run.reader.end();
    // An entry that matched nothing is a change not made: the page stays as it was.
    written = written && run.finished();
    if (!written)
        return false;
    const bool hadGroup = pageObject.has("Group");
    writer.endOnPage();
    run.applyDeferred();
    if (!hadGroup && run.transparencyCount > 0)
        pageObject.put("Group", transparencyGroup(doc));
    return true;
}

int32_t execute(PdfDocHandle* handle, const tk::Document& doc, PdfEditPage* page)
{
    if (!page)
        return kNoContext;
    EditState& state = stateOf(page);
    if (state.executed)
        return kNotPrepared;
    page->writtenCount = 0;
    if (page->changeList.length == 0)
        return kNothingToDo;
    // The preparation moves characters and marks records: from here on the
    // records no longer describe the page's content.
    state.executed = true;
    if (!PdfEditPrepareChangeList(handle, page, &page->changeList))
        return kNotPrepared;
    if (page->changeList.length == 0 || qv::core::PdfRectIsEmpty(&page->changeRect))
        return kNothingToDo;
    PdfEditMarkTouchedForms(handle, page, &page->changeList);
    PdfEditMarkTouchedForms(handle, page, &page->changeList2);
    const PdfEditElement* first = page->changeList.buffer[0];
    if (first && (first->flags & PDF_EDIT_CHANGE_RECTANGLES))
        page->changeRect = PdfRect{};
    const bool written = writePage(handle, doc, page);
    endChangeLists(page);
    return written ? kDone : kNotWritten;
}

int32_t extract(PdfDocHandle* handle, const tk::Document& doc, PdfEditPage* page)
{
    if (!page)
        return kNoContext;
    if (stateOf(page).executed)
        return kNotPrepared;
    page->writtenCount = 0;
    if (page->changeList.length == 0)
        return kNothingToDo;
    if (!PdfEditPrepareExtraction(handle, page, &page->changeList))
        return kNotPrepared;
    PdfEditMarkTouchedForms(handle, page, &page->changeList2);
    if (page->changeList.length == 0 || qv::core::PdfRectIsEmpty(&page->changeRect))
        return kNothingToDo;
    PdfEditMarkTouchedForms(handle, page, &page->changeList);
    PdfEditForm* form = pageForm(page);
    if (!form)
        return kNotWritten;
    const tk::Obj pageObject = doc.pageObject(static_cast<int>(page->pageNumber));
    ChangeRun run(handle, doc, page);
    run.reader.beginPage(doc, pageObject);
    PdfEditCursorInit(page, &run.cursor);
    const bool extracted = PdfEditExtractContent(run, form);
    run.reader.end();
    return extracted ? kDone : kNotWritten;
}

} // namespace
} // namespace qv::edit

// The document is looked up once, here; the steps below take it.
QV_API int32_t PdfEditExecuteChangeList(PdfDocHandle* handle, PdfEditPage* page) noexcept
{
    return qv::core::withChangedDocument(
        handle, PDF_EDIT_NULL_HANDLE, PDF_EDIT_FAILED,
        [&](qv::core::EngineDocument& d) { return qv::edit::execute(handle, d.document, page); });
}

QV_API int32_t PdfEditExtractChangeList(PdfDocHandle* handle, PdfEditPage* page) noexcept
{
    return qv::core::withDocument(handle, PDF_EDIT_NULL_HANDLE, PDF_EDIT_FAILED, [&](qv::core::EngineDocument& d) {
        return qv::edit::extract(handle, d.document, page);
    });
}
