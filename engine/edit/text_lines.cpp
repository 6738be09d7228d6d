/*
 * Groups the upright texts of a form into lines, then puts the page's lines, their members and
 * their characters in order. buildFormLines tries each upright text against the line used last,
 * then against the form's earlier lines, and otherwise starts a new one. orderLines works on the
 * page's whole line array, so it has to run after the forms have been grouped. Its own steps
 * depend on each other as well: characters are collected from the sorted members, and gaps are
 * marked between the characters collected.
 */
#include "edit/text_lines.h"

#include "core/base/geometry.h"
#include "edit/edit_context.h"
#include "edit/edit_memory.h"
#include "edit/record_sort.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv::edit {
namespace {

constexpr double kSameBaseline = 0.1;
constexpr double kGap = 0.1;

// The `count` records of `kind` that belong to `owner`, from `first` on in
// the kind array. They are consecutive in well-formed content; the owner test
// keeps a stray record of another owner out.
template <class Record, class Owner, class F>
void forEachOwned(const PdfEditPtrArray& array, const Record* first, uint32_t count, const Owner* owner,
                  Owner* Record::*link, F&& f)
{
    if (!first)
        return;
    uint32_t found = 0;
    // The scan starts at the slot of `first` and ends after `count` matches or at the end of the
    // array. A stray record is passed over without being counted: with `first` in slot 5, a count
    // of 2 and a stray in slot 6, slots 5 and 7 are visited.
    for (uint32_t k = first->header.kindIndex; k < array.length && found < count; ++k) {
        auto* record = reinterpret_cast<Record*>(array.buffer[k]);
        if (!record || record->*link != owner)
            continue;
        ++found;
        f(record);
    }
}

PdfEditTextLine* lineAt(const PdfEditPage* page, uint32_t position)
{
    return reinterpret_cast<PdfEditTextLine*>(ptrArrayAt(page->kinds[PDF_EDIT_KIND_TEXT_LINE], position));
}

PdfEditText* memberText(const PdfEditElement* member)
{
    return member ? reinterpret_cast<const PdfEditLineMember*>(member)->text : nullptr;
}

// Copies the pointers, not the records, so both arrays name the same elements and sorting the copy
// leaves the source order alone. An empty source gives an empty copy that keeps the step and
// allocates nothing.
bool copyArray(const PdfEditPtrArray& from, PdfEditPtrArray* to)
{
    *to = PdfEditPtrArray{};
    to->step = from.step;
    if (from.capacity == 0 || !from.buffer)
        return true;
    to->buffer = static_cast<PdfEditElement**>(std::calloc(from.capacity, sizeof(PdfEditElement*)));
    if (!to->buffer)
        return false;
    std::memcpy(to->buffer, from.buffer, from.length * sizeof(PdfEditElement*));
    to->length = from.length;
    to->capacity = from.capacity;
    return true;
}

bool lineHasCharacters(const PdfEditTextLine* line)
{
    for (uint32_t i = 0; i < line->members.length; ++i)
        if (const PdfEditText* text = memberText(line->members.buffer[i]); text && text->charCount > 0)
            return true;
    return false;
}

bool collectChars(const PdfEditPage* page, PdfEditTextLine* line)
{
    // Summed in 64 bits so that the total cannot wrap before it is compared with UINT32_MAX.
    uint64_t total = 0;
    for (uint32_t i = 0; i < line->sortedMembers.length; ++i)
        if (const PdfEditText* text = memberText(line->sortedMembers.buffer[i]))
            total += text->charCount;
    if (total > UINT32_MAX || !ptrArrayReserve(&line->chars, kLineCharsStep, static_cast<uint32_t>(total)))
        return false;
    const PdfEditPtrArray& characters = page->kinds[PDF_EDIT_KIND_CHARACTER];
    for (uint32_t i = 0; i < line->sortedMembers.length; ++i) {
        const PdfEditText* text = memberText(line->sortedMembers.buffer[i]);
        if (!text)
            continue;
        forEachOwned(characters, text->firstChar, text->charCount, text, &PdfEditCharacter::text,
                     [&](PdfEditCharacter* ch) {
                         if (line->chars.length < line->chars.capacity) {
                             // `lineIndex` is the character's own slot in `chars`, so its
                             // right-hand neighbour on the line is found at `lineIndex` + 1.
                             ch->lineIndex = line->chars.length;
                             line->chars.buffer[line->chars.length++] = &ch->header;
                         }
                     });
    }
    return true;
}

void markGaps(PdfEditTextLine* line)
{
    // Written as i + 1 < length because length - 1 would wrap on a line without characters.
    for (uint32_t i = 0; i + 1 < line->chars.length; ++i) {
        auto* ch = reinterpret_cast<PdfEditCharacter*>(line->chars.buffer[i]);
        auto* next = reinterpret_cast<PdfEditCharacter*>(line->chars.buffer[i + 1]);
        // A box ending at 10.0 followed by one starting at 10.25 leaves 0.25 and flags both
        // characters. Overlapping boxes give a negative difference and no flag.
        if (next->box.x1 - ch->box.x2 > kGap) {
            ch->charFlags |= PDF_EDIT_CHAR_GAP_AFTER;
            next->charFlags |= PDF_EDIT_CHAR_GAP_BEFORE;
        }
    }
}

} // namespace

bool PdfEditTextFitsLine(const PdfEditText* text, const PdfEditTextLine* line, const double* tolerances)
{
    if (!text || !line || !tolerances || !text->header.form || !line->header.form ||
        text->header.form->formNumber != line->header.form->formNumber)
        return false;
    const double t = tolerances[1];
    // The strict test against the box also takes in raised text: baselines at 106 fit a box from
    // 100 to 112. It fails where the box starts exactly on the baseline, which is when the
    // comparison below decides: 100.00 and 100.05 count as one baseline.
    if (line->bbox.y1 + t < text->baselineMin && line->bbox.y2 + t > text->baselineMax)
        return true;
    return std::fabs(text->baselineMin - line->baselineMin) < kSameBaseline &&
           std::fabs(text->baselineMax - line->baselineMax) < kSameBaseline;
}

bool buildFormLines(PdfEditPage* page, PdfEditForm* form)
{
    static const double kNoTolerance[2] = {0, 0};
    const PdfEditPtrArray& texts = page->kinds[PDF_EDIT_KIND_TEXT];
    bool ok = true;
    uint32_t objects = 0;
    for (PdfEditTextObject* object = form->firstTextObject; object && ok && objects < form->textObjectCount;
         object = object->nextTextObject, ++objects) {
        PdfEditTextLine* current = nullptr;
        forEachOwned(
            texts, object->firstText, object->textCount, object, &PdfEditText::textObject, [&](PdfEditText* text) {
                // The callback cannot end forEachOwned early, so after a failure the remaining
                // texts are passed over here.
                if (!ok)
                    return;
                if (text->textFlags & PDF_EDIT_TEXT_ROTATED) {
                    // The text after a rotated one is matched against the form's lines from the
                    // first, not against the line used before the rotation.
                    current = nullptr;
                    return;
                }
                PdfEditTextLine* line = nullptr;
                if (current && PdfEditTextFitsLine(text, current, kNoTolerance))
                    line = current;
                // The first line that fits wins, in order of creation. Counting on from the slot
                // of `firstLine` requires the form's lines to be consecutive in the kind array, so
                // one form's lines must be complete before those of another are started.
                for (uint32_t i = 0; !line && form->firstLine && i < form->lineCount; ++i) {
                    PdfEditTextLine* candidate = lineAt(page, form->firstLine->header.kindIndex + i);
                    if (PdfEditTextFitsLine(text, candidate, kNoTolerance))
                        line = candidate;
                }
                if (line) {
                    // The baseline range widens with its members. A line at 100.00 that takes a
                    // text at 100.05 spans 100.00 to 100.05; a text at 100.12 then fails the
                    // baseline comparison, being 0.12 from the minimum.
                    line->baselineMin = std::fmin(line->baselineMin, text->baselineMin);
                    line->baselineMax = std::fmax(line->baselineMax, text->baselineMax);
                } else {
                    line = newElement<PdfEditTextLine>(page, PDF_EDIT_KIND_TEXT_LINE, form);
                    if (!line) {
                        ok = false;
                        return;
                    }
                    line->members.step = kLineMembersStep;
                    if (!form->firstLine)
                        form->firstLine = line;
                    form->lastLine = line;
                    ++form->lineCount;
                    line->baselineMin = text->baselineMin;
                    line->baselineMax = text->baselineMax;
                }
                // One text without the flag clears it for the whole line.
                if (!(text->textFlags & PDF_EDIT_TEXT_ONE_BASELINE))
                    line->lineFlags &= ~uint32_t{PDF_EDIT_TEXT_ONE_BASELINE};
                qv::core::PdfRectUnion(&text->bbox, &line->bbox);
                auto* member = reinterpret_cast<PdfEditLineMember*>(
                    PdfEditNewRecord(page, PDF_EDIT_KIND_LINE_MEMBER, sizeof(PdfEditLineMember), &line->members, form));
                if (!member) {
                    ok = false;
                    return;
                }
                // Links line and text through the member, so that a character can later reach its
                // neighbours by way of its text, the member and the line.
                member->line = line;
                member->text = text;
                text->lineMember = member;
                current = line;
            });
    }
    if (!ok)
        return false;
    if (form->lineCount > 0 && form->firstLine) {
        form->lines = static_cast<PdfEditTextLine**>(std::calloc(form->lineCount, sizeof(PdfEditTextLine*)));
        if (!form->lines)
            return false;
        for (uint32_t i = 0; i < form->lineCount; ++i)
            form->lines[i] = lineAt(page, form->firstLine->header.kindIndex + i);
    }
    return true;
}

bool orderLines(PdfEditPage* page)
{
    const PdfEditPtrArray& lines = page->kinds[PDF_EDIT_KIND_TEXT_LINE];
    for (uint32_t i = 0; i < lines.length; ++i) {
        auto* line = reinterpret_cast<PdfEditTextLine*>(lines.buffer[i]);
        if (!copyArray(line->members, &line->sortedMembers))
            return false;
        // Members are ordered by the left edge of their text; a member without a text sorts as if
        // it stood at 0.
        shellSort(line->sortedMembers.buffer, line->sortedMembers.length, [](const PdfEditElement* member) {
            const PdfEditText* text = memberText(member);
            return text ? text->bbox.x1 : 0.0;
        });
    }
    if (lines.length == 0)
        return true;
    if (!copyArray(lines, &page->linesByTop))
        return false;
    // Descending by upper edge, since y grows upwards on the page: a line whose top is at 700
    // comes before one at 680.
    shellSort(
        page->linesByTop.buffer, page->linesByTop.length,
        [](const PdfEditElement* line) { return reinterpret_cast<const PdfEditTextLine*>(line)->bbox.y2; }, true);
    for (uint32_t i = 0; i < page->linesByTop.length; ++i) {
        auto* line = reinterpret_cast<PdfEditTextLine*>(page->linesByTop.buffer[i]);
        if (lineHasCharacters(line) && !collectChars(page, line))
            return false;
    }
    for (uint32_t i = 0; i < page->linesByTop.length; ++i)
        markGaps(reinterpret_cast<PdfEditTextLine*>(page->linesByTop.buffer[i]));
    return true;
}

} // namespace qv::edit
