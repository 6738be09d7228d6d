/*
 * Gets a change list ready to be written: it works out changeRect, the page area the changes
 * touch, and orders the entries. The first entry alone chooses the rule, by its flags and kind in
 * run() and by its flags again in characters(). The rules that shift text order the run by its
 * place on the line, change flags and positions in the line's own records, and append those
 * records to the list. Failures travel as exceptions up to PdfEditPrepareChangeList, which returns
 * false; whatever was changed before the failure stays changed.
 */
#include "edit/change_preparation.h"

#include "core/base/geometry.h"
#include "edit/edit_memory.h"
#include "edit/element_paint.h"
#include "edit/record_sort.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace qv::edit {
namespace tk = qv::toolkit;
namespace {

constexpr double kTolerance = 1e-6;
constexpr uint32_t kRewriteInPlace = PDF_EDIT_CHANGE_KEEP_PLACE | PDF_EDIT_CHANGE_REWRITE;
constexpr uint32_t kMovedByReplacement = PDF_EDIT_CHANGE_MOVED | kRewriteInPlace;
constexpr uint32_t kReplacementHead = PDF_EDIT_CHANGE_MOVED | PDF_EDIT_CHANGE_GROUP_HEAD | PDF_EDIT_CHANGE_REWRITE;

// A failure of the preparation: the list cannot be prepared as asked.
struct Refused {};

// A null slot gets the key 0, so a list with emptied slots can be sorted without reading through a
// null pointer.
uint32_t indexOf(const PdfEditElement* e) { return e ? e->index : 0; }

void sortByIndex(PdfEditElement** items, uint32_t count) { shellSort(items, count, indexOf); }

// Guards the casts to PdfEditImage. The range test relies on the kinds from NEW_IMAGE to
// IMAGE_OPERATION being numbered without a gap and all having the image layout; a kind added
// between them must have it too.
bool isImageFamily(uint32_t kind)
{
    return kind == PDF_EDIT_KIND_IMAGE || (kind >= PDF_EDIT_KIND_NEW_IMAGE && kind <= PDF_EDIT_KIND_IMAGE_OPERATION);
}

// An image is drawn into the unit square, so its matrix alone gives its place: 200 0 0 100 50 60
// puts it at x 50 to 250 and y 60 to 160.
PdfRect unitSquareBounds(const tk::Matrix& m) { return engineRect(tk::Rect{0, 0, 1, 1}.transformed(m)); }

// Tests for null and for the two character kinds before the cast, so callers use the result
// without a check of their own.
PdfEditCharacter* character(PdfEditElement* e)
{
    if (!e || (e->kind != PDF_EDIT_KIND_CHARACTER && e->kind != PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER))
        throw Refused{};
    return reinterpret_cast<PdfEditCharacter*>(e);
}

// The text line of a character; a character on no line is refused.
PdfEditTextLine& lineOf(const PdfEditCharacter* c)
{
    if (!c->text || !c->text->lineMember || !c->text->lineMember->line)
        throw Refused{};
    return *c->text->lineMember->line;
}

// The position is 64 bits wide so that a caller's sum, such as lineIndex + 1, is range-checked
// before it can wrap round to a small, valid-looking position.
PdfEditCharacter* lineChar(const PdfEditTextLine& line, uint64_t position)
{
    if (position >= line.chars.length)
        throw Refused{};
    return character(line.chars.buffer[position]);
}

void append(PdfEditChangeList* list, PdfEditElement* record)
{
    // The line's characters are the engine's own records: stored as they are.
    if (!ptrArrayAppend(list, record))
        throw std::bad_alloc();
}

class Preparation {
public:
    Preparation(PdfEditPage* page, PdfEditChangeList* list) : page_(page), list_(list), n_(list->length) {}

    void run()
    {
        // The list is known to have an entry here, but the slot itself can still be null.
        PdfEditElement* first = list_->buffer[0];
        if (!first)
            throw Refused{};
        // Tested before the kind, because this flag decides the rule whatever kind the first entry
        // is.
        if (first->flags & PDF_EDIT_CHANGE_RECTANGLES) {
            rectanglesAtTheEnd();
            return;
        }
        switch (first->kind) {
        case PDF_EDIT_KIND_PATH:
            // A first path without this flag leaves both the order of the list and changeRect as
            // they were; the preparation still succeeds.
            if (first->flags & PDF_EDIT_CHANGE_IN_PLACE)
                paths();
            break;
        case PDF_EDIT_KIND_CHARACTER: characters(); break;
        case PDF_EDIT_KIND_IMAGE:
        case PDF_EDIT_KIND_NEW_IMAGE:
        case PDF_EDIT_KIND_IMAGE_DATA:
        case PDF_EDIT_KIND_IMAGE_OPERATION: images(first->kind); break;
        case PDF_EDIT_KIND_FORM: {
            const auto* form = reinterpret_cast<const PdfEditForm*>(first);
            page_->changeRect = formAreaOnPage(*form, form->bbox);
            // A form that gets a new box changes two places, so the area covers the old box and
            // the new one. An empty newBox means there is only the old one.
            if (!qv::core::PdfRectIsEmpty(&form->newBox)) {
                const PdfRect grown = formAreaOnPage(*form, form->newBox);
                qv::core::PdfRectUnion(&grown, &page_->changeRect);
            }
            sortAll();
            break;
        }
        case PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER: page_->changeRect = page_->contentBox; break;
        default: break;
        }
    }

private:
    void sortAll() { sortByIndex(list_->buffer, list_->length); }
    PdfEditElement* at(uint32_t i) const { return i < list_->length ? list_->buffer[i] : nullptr; }

    void rectanglesAtTheEnd()
    {
        page_->changeRect = PdfRect{0, 0, 1, 1};
        uint32_t run = 0;
        // Counts the rectangles at the end of the list, stopping short of the first entry. With 5
        // entries of which the last 2 are rectangles, run becomes 2: the first 3 are sorted and
        // the rectangles keep their order behind them.
        while (run + 1 < n_ && at(n_ - 1 - run) && at(n_ - 1 - run)->kind == PDF_EDIT_KIND_RECT)
            ++run;
        sortByIndex(list_->buffer, n_ - run);
    }

    void paths()
    {
        bool first = true;
        for (uint32_t i = 0; i < n_; ++i) {
            const PdfEditElement* e = at(i);
            if (!e || e->kind != PDF_EDIT_KIND_PATH)
                continue;
            const PdfRect& box = reinterpret_cast<const PdfEditPath*>(e)->bbox;
            // The first path replaces whatever changeRect held before, so that no area of an
            // earlier edit is carried into this one.
            if (first)
                page_->changeRect = box;
            else
                qv::core::PdfRectUnion(&box, &page_->changeRect);
            first = false;
        }
        sortAll();
    }

    void images(uint32_t firstKind)
    {
        bool first = true;
        for (uint32_t i = 0; i < n_; ++i) {
            PdfEditElement* e = at(i);
            if (!e || !isImageFamily(e->kind))
                continue;
            auto* image = reinterpret_cast<PdfEditImage*>(e);
            // An image element moves by its transformation in its stream; the
            // images a caller builds are placed on the page.
            const PdfRect box = firstKind == PDF_EDIT_KIND_IMAGE
                                    ? unitSquareBounds(toolkitMatrix(image->gstateCtm) * streamToUser(e->form))
                                    : unitSquareBounds(toolkitMatrix(image->ctm));
            if (first) {
                // A new image has no place of its own yet. When it is the first image entry its
                // computed box is stored as bbox, which the next statement reads to start the
                // area.
                if (e->kind == PDF_EDIT_KIND_NEW_IMAGE)
                    image->bbox = box;
                page_->changeRect = image->bbox;
                first = false;
            }
            qv::core::PdfRectUnion(&box, &page_->changeRect);
        }
        page_->changeRectCopy = page_->changeRect;
        // Image operations stay in the order the caller gave them.
        if (firstKind != PDF_EDIT_KIND_IMAGE_OPERATION)
            sortAll();
    }

    // Orders by place on the line, not by index: the content may draw a line's characters in
    // another order than they are read. The rules that shift text need the leftmost listed
    // character first.
    void sortByLinePosition(uint32_t count)
    {
        shellSort(list_->buffer, count, [](const PdfEditElement* e) {
            return e && (e->kind == PDF_EDIT_KIND_CHARACTER || e->kind == PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER)
                       ? reinterpret_cast<const PdfEditCharacter*>(e)->lineIndex
                       : 0u;
        });
    }

    void characters()
    {
        for (uint32_t i = 0; i < n_; ++i)
            character(at(i)); // every record of a character edit has the character layout
        // Read before any sorting, so the caller's first entry decides, even if another one lies
        // further left. INSERT wins over REMOVE: a record with both goes to insertion(). With none
        // of the flags below, nothing is prepared.
        const uint32_t flags = at(0)->flags;
        if ((flags & PDF_EDIT_CHANGE_REMOVE) && !(flags & PDF_EDIT_CHANGE_INSERT))
            removal();
        else if (flags & PDF_EDIT_CHANGE_INSERT)
            insertion();
        else if (flags & PDF_EDIT_CHANGE_KEEP_PLACE)
            keepPlaces();
        else if (flags & PDF_EDIT_CHANGE_REPLACE)
            replacement();
        else if (flags & (PDF_EDIT_CHANGE_ERASE | PDF_EDIT_CHANGE_IN_PLACE))
            inPlace();
    }

    // Rule 1: the run is removed and the rest of the line closes up.
    void removal()
    {
        sortByLinePosition(n_);
        PdfEditCharacter* f = character(at(0));
        PdfEditCharacter* last = character(at(n_ - 1));
        // With AFTER, the first listed character is the one in front of the gap: it stays, and the
        // area begins at its right edge instead of its left.
        const bool atEnd = f->header.flags & PDF_EDIT_CHANGE_AFTER;
        const PdfEditTextLine& line = lineOf(f);
        const uint32_t len = line.chars.length;
        page_->changeRect = line.bbox;
        page_->changeRect.x1 = atEnd ? f->box.x2 : f->box.x1;
        // Counts n_ places from the first character, so the listed ones must be one unbroken run.
        // With 10 characters, a run of 3 from place 4 leaves 7 to 9 to move; a run that reaches
        // the end leaves nothing.
        if (uint64_t{f->lineIndex} + n_ != len) {
            double right = last->box.x2;
            if (atEnd && n_ == 1)
                f->header.flags |= PDF_EDIT_CHANGE_FOLLOWED;
            if (f->header.flags & PDF_EDIT_CHANGE_FOLLOWED)
                right = lineChar(line, uint64_t{last->lineIndex} + 1)->box.x1;
            // The shift is negative, to the left. For a removed character from 10 to 16 with the
            // next one starting at 18, d is -6 and the space of 2 stays; with FOLLOWED it is 10 -
            // 18 = -8 and the next character starts at 10.
            const double d = page_->changeRect.x1 - right;
            for (uint64_t i = uint64_t{f->lineIndex} + n_; i < len; ++i) {
                PdfEditCharacter* c = lineChar(line, i);
                c->userX += d;
                c->header.flags |= kRewriteInPlace;
                append(list_, &c->header);
            }
        }
        if (atEnd) {
            // The character in front of the gap loses its REMOVE flag and is written again; only
            // the entries behind it are taken out.
            f->header.flags &= ~uint32_t{PDF_EDIT_CHANGE_REMOVE | PDF_EDIT_CHANGE_AFTER | PDF_EDIT_CHANGE_FOLLOWED};
            f->header.flags |= PDF_EDIT_CHANGE_REWRITE;
        }
        sortAll();
        // Nothing is left to change when, for instance, AFTER names the last character of the
        // line: the area then starts where the line ends, and is emptied.
        if (std::fabs(page_->changeRect.x2 - page_->changeRect.x1) < kTolerance)
            page_->changeRect = PdfRect{};
    }

    // Rule 2: characters inserted before (or after) an anchor character; the
    // anchor and the rest of the line become one group behind the inserted ones.
    void insertion()
    {
        sortByLinePosition(n_);
        PdfEditCharacter* f = character(at(0));
        bool atEnd = f->header.flags & PDF_EDIT_CHANGE_AFTER;
        const PdfEditTextLine& line = lineOf(f);
        const uint32_t len = line.chars.length;
        if (len == 0)
            throw Refused{};
        // A line of 8 characters with an insertion at place 8 has no character there to anchor to,
        // so place 7 becomes the anchor and the insertion goes behind it.
        if (f->lineIndex >= len) {
            // At or past the line's end: inserted after its last character.
            f->lineIndex = len - 1;
            atEnd = true;
        }
        // The listed records are the new characters; their lineIndex names the character they go
        // next to. The anchor is that character's own record in the line.
        PdfEditCharacter* anchor = lineChar(line, f->lineIndex);
        page_->changeRect = line.bbox;
        page_->changeRect.x1 = atEnd ? anchor->box.x2 : anchor->box.x1;
        anchor->header.flags |= PDF_EDIT_CHANGE_ANCHOR;
        for (uint32_t i = 0; i < n_; ++i) {
            PdfEditCharacter* inserted = character(at(i));
            // The inserted positions are taken as counted from the anchor's left edge. For an
            // anchor from 10 to 16, a userX of 10 becomes 16, so the text starts behind it.
            if (atEnd)
                inserted->userX += anchor->box.x2 - anchor->box.x1;
            else
                inserted->header.flags &= ~uint32_t{PDF_EDIT_CHANGE_AFTER};
        }
        if (atEnd)
            anchor->header.flags |= PDF_EDIT_CHANGE_AFTER;

        std::vector<PdfEditElement*> group;
        for (uint32_t i = anchor->lineIndex; i < len; ++i) {
            PdfEditCharacter* c = lineChar(line, i);
            c->header.flags |= kRewriteInPlace;
            group.push_back(&c->header);
        }
        // By index, the front of the group is the character that comes first in the content, which
        // need not be the anchor.
        sortByIndex(group.data(), static_cast<uint32_t>(group.size()));
        PdfEditElement* head = group.front();
        head->flags |= PDF_EDIT_CHANGE_GROUP_HEAD;
        if (atEnd)
            head->flags |= PDF_EDIT_CHANGE_AFTER;
        // For 3 characters inserted at place 5 of a line of 8, the words are 3 and 3, the group
        // being places 5 to 7. The list then holds the head, the 3 inserted records and the whole
        // group, 7 entries, with the head in it twice.
        head->changeWord1 = n_;
        head->changeWord2 = static_cast<uint32_t>(group.size());
        // The null entry only makes room: the old entries then move up by one and the head takes
        // slot 0. The length already counts the new slot, hence length - 1 entries to move.
        if (!ptrArrayAppend(list_, nullptr))
            throw std::bad_alloc();
        std::memmove(list_->buffer + 1, list_->buffer, (list_->length - 1) * sizeof(PdfEditElement*));
        list_->buffer[0] = head;
        for (size_t j = 0; j < group.size(); ++j) {
            if (group[j] == &anchor->header) {
                // The anchor's distance in the list from the group's head.
                const uint64_t mark = uint64_t{n_} + j + 1;
                // Slot 0 is the head and slots 1 to n_ are the inserted records, so group[j] lands
                // at n_ + 1 + j: with 3 inserted, the first of the group is at 4. The field has 16
                // bits, so a larger distance is refused, not cut.
                if (mark > UINT16_MAX)
                    throw Refused{};
                anchor->header.touched = static_cast<uint16_t>(mark);
            }
            append(list_, group[j]);
        }
    }

    // Rule 3: the characters keep their places; their boxes define the change.
    void keepPlaces()
    {
        page_->changeRect = lineOf(character(at(0))).bbox;
        // The line's box alone may not be enough, since a listed character's box can reach outside
        // it.
        for (uint32_t i = 0; i < n_; ++i)
            qv::core::PdfRectUnion(&character(at(i))->box, &page_->changeRect);
        sortAll();
    }

    // Rule 4: the run is replaced and the rest of the line laid out again.
    void replacement()
    {
        // The run is the listed characters from the leftmost one on, each
        // written with its new code: a listed character that asked only to
        // be replaced is written as well, never left out as a gap.
        sortByLinePosition(n_);
        for (uint32_t i = 0; i < n_; ++i)
            at(i)->flags |= PDF_EDIT_CHANGE_REWRITE;
        PdfEditCharacter* f = character(at(0));
        const PdfEditTextLine& line = lineOf(f);
        const uint32_t len = line.chars.length;
        const uint32_t pos = f->lineIndex;
        if (pos >= len)
            throw Refused{};
        uint32_t& flags = f->header.flags;
        // At place 0 there is no character in front whose right edge could start the area, so
        // AFTER is dropped there.
        const bool atEnd = (flags & PDF_EDIT_CHANGE_AFTER) && pos != 0;
        if (!atEnd)
            flags &= ~uint32_t{PDF_EDIT_CHANGE_AFTER};
        // FOLLOWED has a meaning only while a character remains behind the run: on a line of 8, a
        // run of 3 from place 5 reaches the end and loses the flag.
        const bool follows = (flags & PDF_EDIT_CHANGE_FOLLOWED) && uint64_t{pos} + n_ < len;
        if (!follows)
            flags &= ~uint32_t{PDF_EDIT_CHANGE_FOLLOWED};
        page_->changeRect = line.bbox;
        page_->changeRect.x1 = atEnd ? lineChar(line, pos - 1)->box.x2 : f->box.x1;

        PdfEditCharacter* head = f;
        std::vector<PdfEditCharacter*> walked;
        for (uint32_t i = pos; i < len; ++i) {
            PdfEditCharacter* c = lineChar(line, i);
            walked.push_back(c);
            if (c->header.index < head->header.index)
                head = c;
            if (!(c->header.flags & PDF_EDIT_CHANGE_REPLACE))
                c->header.flags |= kMovedByReplacement;
        }
        head->header.flags |= kReplacementHead;
        if (atEnd)
            head->header.flags |= PDF_EDIT_CHANGE_AFTER;
        if (follows)
            head->header.flags |= PDF_EDIT_CHANGE_FOLLOWED;
        // These words differ from those of an insertion: here they are the run's place on the line
        // and the number of listed characters.
        head->header.changeWord1 = pos;
        head->header.changeWord2 = n_;
        for (PdfEditCharacter* c : walked) {
            bool listed = false;
            // Compared by index, not by address, so a copy of a line's character counts as that
            // character and it is not listed twice. Only the first n_ slots are searched; the
            // records appended here lie behind them.
            for (uint32_t i = 0; i < n_ && !listed; ++i)
                listed = at(i) && at(i)->index == c->header.index;
            if (!listed)
                append(list_, &c->header);
        }
        sortAll();
    }

    // Rule 5: characters erased or changed in place.
    void inPlace()
    {
        const PdfEditTextLine& line = lineOf(character(at(0)));
        page_->changeRect = line.bbox;
        // The caller's first and last entries are taken as the left and right ends of the run, so
        // this must come before sortAll(), which may reorder them.
        page_->changeRect.x1 = character(at(0))->box.x1;
        page_->changeRect.x2 = character(at(n_ - 1))->box.x2;
        sortAll();
    }

    PdfEditPage* page_;
    PdfEditChangeList* list_;
    // The number of entries the caller listed, fixed before any rule appends to the list; at()
    // checks against the current length instead.
    const uint32_t n_;
};

} // namespace

PdfRect formAreaOnPage(const PdfEditForm& form, const PdfRect& box)
{
    if (!form.parent || (form.header.flags & PDF_EDIT_CALLER_BUILT))
        return box;
    // The corners are put in order first, since a box may give them in any order.
    return engineRect(toolkitRect(box).normalized().transformed(streamToUser(&form)));
}

bool PdfEditPrepareChangeList(PdfDocHandle*, PdfEditPage* page, PdfEditChangeList* list)
{
    if (!page || !list || !list->buffer || list->length == 0)
        return false;
    try {
        Preparation(page, list).run();
        return true;
    } catch (const Refused&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qv::edit
