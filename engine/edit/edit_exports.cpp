// The exports of the page edit context: its end, records made on request,
// the change lists and the text-line test.
#include "core/base/export_guard.h"
#include "edit/change_lists.h"
#include "edit/edit_context.h"
#include "edit/edit_memory.h"
#include "edit/text_lines.h"
#include "quorvel/edit.h"

using qv::core::guarded;

// Tells a null handle, a null address and an already empty page pointer apart by separate codes.
// The caller's pointer is cleared after the release, so a second call with the same variable gets
// PDF_EDIT_NO_PAGE; other copies of the pointer are not cleared and must not be used again.
QV_API int32_t PdfEditPageEnd(PdfDocHandle* handle, PdfEditPage** page) noexcept
{
    return guarded<int32_t>(PDF_EDIT_RELEASE_FAILED, [&]() -> int32_t {
        if (!handle)
            return PDF_EDIT_NULL_HANDLE;
        if (!page)
            return PDF_EDIT_NULL_CONTEXT;
        if (!*page)
            return PDF_EDIT_NO_PAGE;
        qv::edit::releaseEditContext(*page);
        *page = nullptr;
        return PDF_EDIT_DONE;
    });
}

// Only the low 16 bits of `kind` count: 0x10003 makes a kind 3 record, and -1 becomes 0xFFFF,
// which has no kind array and gives null. The record belongs to no form, unless it is a form,
// which names itself.
QV_API PdfEditElement* PdfEditAppAddElement(const void*, PdfEditPage* page, int32_t kind) noexcept
{
    return guarded<PdfEditElement*>(nullptr, [&]() -> PdfEditElement* {
        if (!page)
            return nullptr;
        return qv::edit::PdfEditNewElement(page, static_cast<uint32_t>(kind) & 0xFFFF, nullptr);
    });
}

QV_API PdfEditElement* PdfEditAddToChangeList(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list,
                                              PdfEditElement* record) noexcept
{
    // The qualified name is needed: unqualified, the call would find this export again.
    return guarded<PdfEditElement*>(nullptr,
                                    [&] { return qv::edit::PdfEditAddToChangeList(handle, page, list, record); });
}

QV_API int32_t PdfEditExtractChangeListEnd(PdfDocHandle* handle, PdfEditPage* page) noexcept
{
    return guarded<int32_t>(0, [&]() -> int32_t {
        if (!handle)
            return PDF_EDIT_NULL_HANDLE;
        if (!page)
            return PDF_EDIT_NULL_CONTEXT;
        qv::edit::endChangeLists(page);
        return PDF_EDIT_DONE;
    });
}

// Asks whether some text of `line` fits another line of the same form; the texts of the other
// lines are not tried against `line`. A record of another kind gets the same code as a null
// argument.
QV_API int32_t PdfEditWillTextLineCombine(PdfDocHandle* handle, PdfEditPage* page, PdfEditTextLine* line,
                                          const double* tolerances) noexcept
{
    return guarded<int32_t>(PDF_EDIT_LINE_NULL_ARGUMENT, [&]() -> int32_t {
        if (!handle || !page || !line || !tolerances || line->header.kind != PDF_EDIT_KIND_TEXT_LINE)
            return PDF_EDIT_LINE_NULL_ARGUMENT;
        const PdfEditForm* form = line->header.form;
        if (!form || form->lineCount < 2 || !form->firstLine || !form->lastLine)
            return PDF_EDIT_LINE_APART;
        const PdfEditPtrArray& lines = page->kinds[PDF_EDIT_KIND_TEXT_LINE];
        for (uint32_t k = form->firstLine->header.kindIndex; k <= form->lastLine->header.kindIndex; ++k) {
            auto* other = reinterpret_cast<PdfEditTextLine*>(qv::edit::ptrArrayAt(lines, k));
            if (!other || other == line)
                continue;
            // Neighbouring members often share one text, so a repeat is skipped; starting from
            // null again lets every other line see the first text.
            const PdfEditText* previous = nullptr;
            for (uint32_t m = 0; m < line->members.length; ++m) {
                const auto* member = reinterpret_cast<const PdfEditLineMember*>(line->members.buffer[m]);
                const PdfEditText* text = member ? member->text : nullptr;
                if (!text || text == previous)
                    continue;
                previous = text;
                if (qv::edit::PdfEditTextFitsLine(text, other, tolerances))
                    return PDF_EDIT_LINE_COMBINES;
            }
        }
        return PDF_EDIT_LINE_APART;
    });
}
