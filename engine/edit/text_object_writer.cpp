/*
 * Writes one text object back to the content while carrying out the change records that name it.
 * The writer first gathers the object's entries from the cursor on, then reads elements to the
 * object's end and either drops them or writes the upright text again, one run per character.
 * Laying out an insertion or replacement group changes `userX` in the records, which reaches just
 * the characters not yet written, so the order of reading matters. The cursor is moved past the
 * entries only after the object has been written or dropped successfully.
 */
#include "edit/text_object_writer.h"

#include "core/base/geometry.h"
#include "edit/edit_memory.h"
#include "edit/element_paint.h"
#include "toolkit/element_builder.h"

#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

namespace qv::edit {
namespace tk = qv::toolkit;
namespace {

constexpr double kTolerance = 1e-6;

// Records of both kinds are read through the PdfEditCharacter layout, so the casts below go
// through this test and give null for other kinds.
bool hasCharacterLayout(const PdfEditElement* e)
{
    return e && (e->kind == PDF_EDIT_KIND_CHARACTER || e->kind == PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER);
}

const PdfEditCharacter* asCharacter(const PdfEditElement* e)
{
    return hasCharacterLayout(e) ? reinterpret_cast<const PdfEditCharacter*>(e) : nullptr;
}
PdfEditCharacter* asCharacter(PdfEditElement* e)
{
    return hasCharacterLayout(e) ? reinterpret_cast<PdfEditCharacter*>(e) : nullptr;
}

// Both sorts of head carry PDF_EDIT_CHANGE_GROUP_HEAD and the MOVED flag tells them apart. The
// distinction also decides how the change words are read: for an insertion they count the inserted
// and the following entries, for a replacement they are a first position on the line and a count.
bool isInsertionHead(const PdfEditElement* e)
{
    return hasCharacterLayout(e) && (e->flags & PDF_EDIT_CHANGE_GROUP_HEAD) && !(e->flags & PDF_EDIT_CHANGE_MOVED);
}

bool isReplacementHead(const PdfEditElement* e)
{
    return hasCharacterLayout(e) && (e->flags & PDF_EDIT_CHANGE_GROUP_HEAD) && (e->flags & PDF_EDIT_CHANGE_MOVED);
}

// Keeps a vanishing size from reducing widths and matrices to nothing: 0 becomes 1, while 12 and
// -12 stay as they are.
double sizeOr1(double size) { return std::fabs(size) < kTolerance ? 1.0 : size; }

// The characters of the text line that holds `c`; null when it is on none.
const PdfEditPtrArray* lineChars(const PdfEditCharacter* c)
{
    if (!c || !c->text || !c->text->lineMember || !c->text->lineMember->line)
        return nullptr;
    return &c->text->lineMember->line->chars;
}

// Takes 64 bits so that callers can ask for index + 1 without wrapping round to the first
// character; a position past the 32-bit range gives null.
PdfEditCharacter* lineCharAt(const PdfEditPtrArray* chars, uint64_t position)
{
    if (!chars || position > UINT32_MAX)
        return nullptr;
    return asCharacter(ptrArrayAt(*chars, static_cast<uint32_t>(position)));
}

class TextObjectWriter {
public:
    TextObjectWriter(ChangeRun& run, tk::ContentWriter& w, PdfEditTextObject* object)
        : run_(run), w_(w), page_(run.page), object_(object)
    {}

    TextObjectResult write(const tk::Element& start)
    {
        // Has to come first: it decides whether the object is dropped and fills the sets that
        // writeText and character consult.
        const uint32_t end = gatherEntries();
        TextObjectResult result;
        if (removesWholeObject_) {
            result = dropObject(start);
        } else {
            result = rewriteObject(start);
        }
        // After a failure the cursor still stands on the object's first entry.
        if (result.written) {
            run_.cursor.position = end;
            PdfEditCursorLoad(&run_.cursor);
        }
        return result;
    }

private:
    // The entries from the cursor on that belong to the object, and the
    // inserted records of the insertion groups among them. Returns the
    // position after them.
    uint32_t gatherEntries()
    {
        uint32_t p = run_.cursor.position;
        while (PdfEditElement* e = run_.entryAt(p)) {
            // The object's entries are one unbroken stretch of the list; the first entry of
            // another object ends it.
            if (textObjectOf(e) != object_)
                break;
            entries_.insert(e);
            if (e->kind == PDF_EDIT_KIND_TEXT_OBJECT && (e->flags & PDF_EDIT_CHANGE_REMOVE))
                removesWholeObject_ = true;
            if (e->kind == PDF_EDIT_KIND_TEXT && (e->flags & PDF_EDIT_CHANGE_REMOVE))
                removedTexts_.insert(e);
            if (isInsertionHead(e) && !heads_.count(e)) {
                heads_.insert(e);
                // A head at position 4 with `changeWord1` 3 leads on to position 8. Entries 5 to 7
                // are not put into `entries_`; they are written through their group's anchor. When
                // the same head turns up again it counts as one plain entry.
                p += 1 + e->changeWord1; // the inserted records follow their head
                continue;
            }
            ++p;
        }
        // The count in a head may lead past the end of the list, and the result becomes the cursor
        // position.
        if (p > run_.cursor.listLength)
            p = run_.cursor.listLength;
        // A text object of a single text goes when that text goes.
        if (object_->textCount == 1 && !removedTexts_.empty())
            removesWholeObject_ = true;
        return p;
    }

    // Reads the object's elements without writing them. A TextBegin met on the way already belongs
    // to the next object, so it is handed back in `next`, since the reader has moved past it.
    TextObjectResult dropObject(const tk::Element& start)
    {
        TextObjectResult result;
        const tk::Element* e = &start;
        bool first = true;
        for (;; first = false) {
            if (!first)
                e = run_.reader.next();
            if (!e) {
                // The content ended inside the object: only an object the walk
                // saw end that way may.
                result.written = object_->textEnd == nullptr;
                return result;
            }
            if (e->type() == tk::ElementType::TextEnd) {
                result.written = true;
                return result;
            }
            if (!first && e->type() == tk::ElementType::TextBegin) {
                result.written = true;
                result.next = e;
                return result;
            }
        }
    }

    TextObjectResult rewriteObject(const tk::Element& start)
    {
        TextObjectResult result;
        // When the object does not open with a TextBegin, writeText takes the state of the first
        // text element instead.
        if (start.type() == tk::ElementType::TextBegin)
            beginState_ = start.sharedGState();
        const tk::Element* e = &start;
        bool first = true;
        for (;; first = false) {
            if (!first)
                e = run_.reader.next();
            if (!e) {
                // The content ended inside the object; a begin that was written still gets its
                // end.
                closeObject();
                result.written = true;
                return result;
            }
            switch (e->type()) {
            case tk::ElementType::TextBegin:
                // Nothing is written for the opening element yet: begin() does that when the first
                // run needs it.
                if (first)
                    break;
                closeObject();
                result.written = true;
                result.next = e;
                return result;
            case tk::ElementType::TextEnd:
                closeObject();
                result.written = true;
                return result;
            case tk::ElementType::TextNewLine: break; // every character carries its own position
            case tk::ElementType::Text:
                // `written` is still false here, which tells the caller that the records and the
                // content do not match.
                if (!writeText(*e))
                    return result;
                break;
            default: run_.write(w_, *e); break;
            }
        }
    }

    // Opens the text object on first use, so an object whose characters have all gone leaves no
    // empty begin and end pair. The spacings are zeroed because the runs written from records hold
    // one character each and get their position from their own matrix.
    void begin()
    {
        if (begun_)
            return;
        tk::GState gs = beginState_ ? *beginState_ : tk::GState();
        gs.text.charSpacing = 0;
        gs.text.wordSpacing = 0;
        builder_.reset(gs);
        run_.write(w_, builder_.textBegin());
        begun_ = true;
    }

    void closeObject()
    {
        if (begun_)
            run_.write(w_, builder_.textEnd());
        begun_ = false;
    }

    // The text record of the object's text number `ordinal`: texts of one
    // object follow each other in the kind array.
    PdfEditText* textRecord(uint32_t ordinal) const
    {
        if (!object_->firstText)
            return nullptr;
        const PdfEditPtrArray& texts = page_->kinds[PDF_EDIT_KIND_TEXT];
        for (uint32_t k = object_->firstText->header.kindIndex; k < texts.length; ++k) {
            auto* t = reinterpret_cast<PdfEditText*>(texts.buffer[k]);
            if (t && t->textObject == object_ && t->ordinal == ordinal)
                return t;
            // Ordinals rise along the kind array, so a higher one means that the wanted text has
            // no record.
            if (t && t->textObject == object_ && t->ordinal > ordinal)
                break;
        }
        return nullptr;
    }

    bool writeText(const tk::Element& e)
    {
        // Counted for removed texts too, otherwise the records of the texts after them would be
        // looked up one too low. The first text has ordinal 1.
        ++textOrdinal_;
        PdfEditText* text = textRecord(textOrdinal_);
        const tk::TextData& data = e.text();
        if (!text || data.chars.size() != text->charCount)
            return false; // the content is not the one the records were read from
        if (text->charCount > 0 && (!text->firstChar || text->firstChar->text != text))
            return false;
        // Set before the test for removal, so that the state of the object's first text is used
        // even when that text is left out.
        if (!beginState_)
            beginState_ = e.sharedGState();
        if (removedTexts_.count(&text->header))
            return true;
        if (text->textFlags & PDF_EDIT_TEXT_ROTATED) {
            // Not placed character by character: the element as it was.
            begin();
            run_.write(w_, e);
            return true;
        }

        text_ = text;
        gs_ = e.gstate();
        gs_.text.charSpacing = 0;
        gs_.text.wordSpacing = 0;
        gs_.text.rise = 0; // the characters' origins hold the rise
        elementFont_ = gs_.text.font;
        elementSize_ = sizeOr1(gs_.text.fontSize);
        // For a unit-size text the size comes from the record's `fontHeight`, so the matrix must
        // not scale again and gets 1 for a and d. With a text matrix of 12 0 0 12 and a
        // `fontHeight` of 12, the run is set at size 12 under 1 0 0 1 instead of 144.
        unitSize_ = text->textFlags & PDF_EDIT_TEXT_UNIT_SIZE;
        m1_ = toolkitMatrix(text->textMatrix);
        m2_ = m1_;
        m2_.a = m2_.d = 1;
        if (unitSize_)
            m1_ = m2_;

        const PdfEditPtrArray& chars = page_->kinds[PDF_EDIT_KIND_CHARACTER];
        const uint32_t first = text->firstChar ? text->firstChar->header.kindIndex : 0;
        for (uint32_t i = 0; i < text->charCount; ++i) {
            // The text's characters are expected in consecutive slots from `firstChar` on; a gap
            // or another text's character fails the whole object.
            auto* record = asCharacter(ptrArrayAt(chars, first + i));
            if (!record || record->text != text)
                return false;
            character(record);
        }
        return true;
    }

    void character(PdfEditCharacter* r)
    {
        // A character that no entry names keeps the element's font and paint. Its position still
        // comes from the record, so it appears shifted if a group laid out earlier moved it.
        if (!entries_.count(&r->header)) {
            writeRun(*r, elementFont_, unitSize_ ? r->fontHeight : elementSize_, m1_, false);
            return;
        }
        const uint32_t flags = r->header.flags;
        // The character is left out of the content and its box added to both change rectangles.
        // PDF_EDIT_CHANGE_ERASE below leaves it out without touching them.
        if (flags & PDF_EDIT_CHANGE_RECTANGLES) {
            qv::core::PdfRectUnion(&r->box, &page_->changeRect);
            qv::core::PdfRectUnion(&r->box, &page_->changeRectCopy);
            return;
        }
        if (flags & PDF_EDIT_CHANGE_ERASE)
            return;
        // Layout comes before writing because it may move this very character as well as later
        // ones.
        if (isInsertionHead(&r->header))
            layoutInsertion(r);
        else if (isReplacementHead(&r->header))
            layoutReplacement(r);
        // Read from the record again instead of from `flags`: laying out an insertion may have
        // cleared AFTER, REMOVE or FOLLOWED on the first selected character, which can be this
        // one.
        if (r->header.flags & PDF_EDIT_CHANGE_ANCHOR) {
            const PdfEditCharacter* head = writeAnchor(r);
            // With AFTER on the head, writeAnchor has already written the anchor in front of the
            // inserted text, and going on would write it twice. Without it the anchor follows
            // below, behind the inserted text, unless it is removed.
            if ((head && (head->header.flags & PDF_EDIT_CHANGE_AFTER)) || (r->header.flags & PDF_EDIT_CHANGE_REMOVE))
                return;
        }
        if ((r->header.flags & PDF_EDIT_CHANGE_REWRITE) && !(r->header.flags & PDF_EDIT_CHANGE_REMOVE))
            writeAgain(*r);
    }

    // A character written from its record.
    void writeAgain(const PdfEditCharacter& r)
    {
        if (r.header.flags & PDF_EDIT_CHANGE_REPLACE) {
            tk::Font font = run_.font(r.fontRef);
            double size = sizeOr1(r.fontHeight);
            tk::Matrix m = m1_;
            // Here the size takes over the scaling and the matrix gives it up: a `fontHeight` of
            // 24 with a `ctmInverse.d` of 0.5 gives size 12 under a matrix with a and d of 1.
            if (text_->textMatrix.d > 1 + kTolerance) {
                size *= object_->ctmInverse.d;
                m = m2_;
            }
            writeRun(r, font ? font : elementFont_, size, m, true);
            return;
        }
        writeRun(r, elementFont_, unitSize_ ? r.fontHeight : elementSize_, m1_, true);
    }

    // One character as a run of its own at its origin.
    void writeRun(const PdfEditCharacter& r, const tk::Font& font, double size, tk::Matrix m, bool recordPaint)
    {
        begin();
        // Starting each run from the text's own state keeps paint applied for one character from
        // carrying over to the next.
        builder_.reset(gs_);
        tk::Element run = builder_.textRun(font, sizeOr1(size), {r.charCode});
        PdfPoint origin{};
        // Records hold positions in page space, while the text matrix works inside the object's
        // transformation. Under a plain scale of 2, the page point (200, 700) becomes (100, 350).
        // `m` is a copy, so the matrix shared by the text's characters keeps its own offsets.
        qv::core::PdfMatrixTransformXY(r.userX, r.userY, &object_->ctmInverse, &origin);
        m.e = origin.x;
        m.f = origin.y;
        run.text().textMatrix = m;
        if (recordPaint && !paintAsRead(r, gs_))
            PdfEditApplyGState(run.mutableGState(), r, run_.transparencyCount);
        tk::ElementBuilder::updateTextMetrics(run);
        run_.write(w_, run);
    }

    // Whether the record's paint is the one the walk read from `gs`: then the
    // element's own paint (colour spaces and all) is kept.
    static bool paintAsRead(const PdfEditCharacter& r, const tk::GState& gs)
    {
        const int mode = gs.text.renderMode;
        // Render modes 4 to 6 repeat 0 to 2 and add clipping, 3 shows nothing and 7 just clips.
        // Mode 6 therefore expects the filled, stroked and clipping flags, and mode 7 the clipping
        // flag alone.
        const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
        const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
        const uint32_t paintBits = PDF_EDIT_CHAR_FILLED | PDF_EDIT_CHAR_STROKED | PDF_EDIT_CHAR_CLIPS |
                                   PDF_EDIT_CHAR_INVISIBLE | PDF_EDIT_CHAR_ROUND_CAP | PDF_EDIT_CHAR_SQUARE_CAP |
                                   PDF_EDIT_CHAR_ROUND_JOIN | PDF_EDIT_CHAR_BEVEL_JOIN;
        uint32_t expected = 0;
        if (fills)
            expected |= PDF_EDIT_CHAR_FILLED;
        if (strokes)
            expected |= PDF_EDIT_CHAR_STROKED | capAndJoinFlags(gs);
        if (mode >= 4)
            expected |= PDF_EDIT_CHAR_CLIPS;
        if (mode == 3)
            expected |= PDF_EDIT_CHAR_INVISIBLE;
        // Flags outside `paintBits`, such as the gap marks, do not count as a change of paint.
        if ((r.charFlags & paintBits) != expected)
            return false;
        auto same = [](PdfEditColor a, PdfEditColor b) {
            return a.red == b.red && a.green == b.green && a.blue == b.blue && a.transparency == b.transparency;
        };
        // A colour is compared only where the mode uses it, so a different fill colour on a
        // stroked character does not matter.
        if (fills && !same(r.fillColor, colorOf(gs.fill, gs.fillOpacity)))
            return false;
        if (strokes && (!same(r.strokeColor, colorOf(gs.stroke, gs.strokeOpacity)) || r.lineWidth != gs.lineWidth))
            return false;
        return true;
    }

    // Where in the list the group head `head` stands (its first occurrence).
    std::optional<uint32_t> listPosition(const PdfEditElement* head) const
    {
        for (uint32_t p = 0; p < run_.cursor.listLength; ++p)
            if (run_.entryAt(p) == head)
                return p;
        return std::nullopt;
    }

    // An insertion group: lays the inserted characters out one after the
    // other from their origins and moves the characters after them by the net
    // width of the insertion.
    void layoutInsertion(PdfEditCharacter* head)
    {
        // The shifts below are added to `userX`, so laying a group out twice would move its
        // characters twice.
        if (!laidOut_.insert(&head->header).second)
            return;
        const std::optional<uint32_t> at = listPosition(&head->header);
        if (!at)
            return;
        // The list holds the head, then n inserted entries, then m entries that follow them. For a
        // head at 4 with n = 2 and m = 3, entries 5 and 6 are inserted and 7 to 9 are shifted.
        const uint32_t n = head->header.changeWord1;
        const uint32_t m = head->header.changeWord2;
        double acc = 0;
        PdfEditCharacter* lastInserted = nullptr;
        for (uint32_t j = 1; j <= n; ++j) {
            PdfEditCharacter* inserted = asCharacter(run_.entryAt(*at + j));
            if (!inserted)
                continue;
            const tk::Font font = run_.font(inserted->fontRef);
            // Font widths are in thousandths of the size: 500 at size 12 gives 6. Three such
            // characters get 0, 6 and 12 added to their `userX`. Without a font the width is 0 and
            // the next character is not advanced.
            const double width = font ? font->width(inserted->charCode) * 0.001 * sizeOr1(inserted->fontHeight) : 0;
            inserted->userX += acc;
            acc += width;
            lastInserted = inserted;
        }
        double replaced = 0;
        if (lastInserted && (lastInserted->header.flags & PDF_EDIT_CHANGE_REMOVE))
            replaced = replacedSelectionWidth(*lastInserted);
        // Inserting 18 in place of 10 moves the following characters right by 8; inserting 5 moves
        // them left by 5. The change rectangle grows in the first case and is not narrowed in the
        // second.
        const double d = acc - replaced;
        page_->insertedWidth = acc;
        page_->replacedWidth = replaced;
        page_->insertShift = d;
        if (acc > replaced)
            page_->changeRect.x2 += d;
        for (uint32_t j = 1; j <= m; ++j) {
            PdfEditCharacter* laid = asCharacter(run_.entryAt(*at + n + j));
            if (!laid)
                continue;
            const uint32_t f = laid->header.flags;
            // This anchor stands before the inserted text and so keeps its place.
            if ((f & PDF_EDIT_CHANGE_ANCHOR) && (f & PDF_EDIT_CHANGE_AFTER))
                continue;
            laid->userX += d;
        }
    }

    // The width of the selection (second change list) that an insertion replaces.
    double replacedSelectionWidth(const PdfEditCharacter& lastInserted)
    {
        const PdfEditChangeList& selection = page_->changeList2;
        PdfEditCharacter* first = asCharacter(ptrArrayAt(selection, 0));
        // The length is tested first because length - 1 would wrap for an empty selection, which
        // counts as width 0.
        PdfEditCharacter* last = selection.length ? asCharacter(ptrArrayAt(selection, selection.length - 1)) : nullptr;
        if (!first || !last)
            return 0;
        double a = lastInserted.box.x1;
        if (first->header.flags & PDF_EDIT_CHANGE_AFTER) {
            a = lastInserted.box.x2;
            // The flags have done their work once the left edge is chosen. With REMOVE gone too,
            // this character is no longer treated as removed when its turn to be written comes.
            first->header.flags &= ~uint32_t{PDF_EDIT_CHANGE_AFTER | PDF_EDIT_CHANGE_REMOVE};
        }
        double b = last->box.x2;
        if (first->header.flags & PDF_EDIT_CHANGE_FOLLOWED) {
            first->header.flags &= ~uint32_t{PDF_EDIT_CHANGE_FOLLOWED};
            // Counts the gap after the selection as replaced: from 50 to a last character ending
            // at 80 is 30, but 33 when the next one starts at 83. The last character of a line has
            // no neighbour and keeps its own right edge.
            if (const PdfEditCharacter* next = lineCharAt(lineChars(last), uint64_t{last->lineIndex} + 1))
                b = next->box.x1;
        }
        return b - a;
    }

    // The anchor of an insertion: the inserted characters of its group, and
    // the anchor first when they follow it. Returns the group's head.
    const PdfEditCharacter* writeAnchor(const PdfEditCharacter* anchor)
    {
        const PdfEditCharacter* head = nullptr;
        uint32_t headAt = 0;
        // `touched` is the distance from the anchor's entry back to its head: with 3, an anchor at
        // position 7 belongs to the head at 4. The anchor may stand in the list more than once, so
        // occurrences are tried until one leads to an insertion head. Starting at `touched` keeps
        // the subtraction from going below 0.
        for (uint32_t p = anchor->header.touched; p < run_.cursor.listLength; ++p) {
            if (run_.entryAt(p) != &anchor->header)
                continue;
            const PdfEditElement* h = run_.entryAt(p - anchor->header.touched);
            if (isInsertionHead(h)) {
                head = asCharacter(h);
                headAt = p - anchor->header.touched;
                break;
            }
        }
        if (!head)
            return nullptr;
        const double anchorSize = unitSize_ ? head->fontHeight : elementSize_;
        if (head->header.flags & PDF_EDIT_CHANGE_AFTER)
            writeRun(*anchor, elementFont_, anchorSize, m1_, true);
        for (uint32_t j = 1; j <= head->header.changeWord1; ++j) {
            const PdfEditCharacter* inserted = asCharacter(run_.entryAt(headAt + j));
            if (!inserted)
                continue;
            // Inserted text is set in its own font where it names one.
            const tk::Font own = run_.font(inserted->fontRef);
            writeRun(*inserted, own ? own : elementFont_, unitSize_ ? inserted->fontHeight : elementSize_, m1_, true);
        }
        return head;
    }

    // A replacement group: the replacing characters laid out by their widths
    // from the start of the change, the gaps between them scaled by new width
    // over old, and the characters after them moved by the difference.
    void layoutReplacement(PdfEditCharacter* head)
    {
        if (!laidOut_.insert(&head->header).second)
            return;
        const PdfEditPtrArray* chars = lineChars(head);
        // Unlike in an insertion, these are positions among the characters of the text line, not
        // in the change list.
        const uint32_t firstPos = head->header.changeWord1;
        const uint32_t count = head->header.changeWord2;
        if (!chars || count == 0 || uint64_t{firstPos} + count > chars->length)
            return;
        const uint32_t lastPos = firstPos + count - 1;
        PdfEditCharacter* firstChar = lineCharAt(chars, firstPos);
        PdfEditCharacter* lastChar = lineCharAt(chars, lastPos);
        if (!firstChar || !lastChar)
            return;
        PdfRect& change = page_->changeRect;
        const uint32_t flags = head->header.flags;
        // `off0` and `endRef` are measured from the left edge of the change rectangle, which is
        // the fixed point of the new layout.
        const double off0 = flags & PDF_EDIT_CHANGE_AFTER ? firstChar->box.x1 - change.x1 : 0;
        double gapAfter = 0;
        double endRef = lastChar->box.x2 - change.x1;
        if (flags & PDF_EDIT_CHANGE_FOLLOWED) {
            if (const PdfEditCharacter* next = lineCharAt(chars, uint64_t{lastPos} + 1)) {
                gapAfter = next->box.x1 - lastChar->box.x2;
                endRef = next->box.x1 - change.x1;
            }
        }
        const tk::Font font = run_.font(firstChar->fontRef);
        const double size = sizeOr1(firstChar->fontHeight);
        double oldWidth = 0, newWidth = 0;
        std::vector<double> widths(count), gaps(count, 0.0);
        for (uint32_t i = 0; i < count; ++i) {
            PdfEditCharacter* c = lineCharAt(chars, firstPos + i);
            // Nothing has been moved up to here, so returning leaves the group as it was. Getting
            // through this loop also proves that the positions hold characters, which the placing
            // loop relies on.
            if (!c)
                return;
            // The old width comes from the boxes as read, the new one from the font's width for
            // the current character code. The last gap stays 0 because the space behind the group
            // is held in `gapAfter`.
            oldWidth += c->box.x2 - c->box.x1;
            if (i + 1 < count)
                if (const PdfEditCharacter* next = lineCharAt(chars, uint64_t{firstPos} + i + 1))
                    gaps[i] = next->box.x1 - c->box.x2;
            widths[i] = font ? font->width(c->charCode) * 0.001 * size : 0;
            newWidth += widths[i];
        }
        double top = firstChar->userY + size, bottom = firstChar->userY - size;
        const PdfFontListEntry* entry = firstChar->fontRef ? firstChar->fontRef->fontEntry : nullptr;
        // Extents in the font entry are thousandths of the size and replace the estimate of one
        // size up and down: with `userY` 100, size 10 and `extentTop` 900 the top is 109 instead
        // of 110.
        if (entry && (entry->infoFlags & 0x4)) {
            top = firstChar->userY + entry->extentTop * 0.001 * size;
            bottom = firstChar->userY + entry->extentBottom * 0.001 * size;
        }
        change.y2 = std::fmax(change.y2, top);
        change.y1 = std::fmin(change.y1, bottom);
        // A scale from a width of (nearly) nothing would send the characters to infinity.
        const double scale =
            std::fabs(oldWidth) < kTolerance || std::fabs(newWidth) < kTolerance ? 1.0 : newWidth / oldWidth;
        // With `change.x1` 100, `off0` 0, old widths adding up to 10, new widths 6 and 9 and a gap
        // of 2, the scale is 1.5. The characters go to 100 and 109, and x ends at 118.
        double x = change.x1 + scale * off0;
        const double xFirst = x;
        for (uint32_t i = 0; i < count; ++i) {
            lineCharAt(chars, firstPos + i)->userX = x;
            x += widths[i] + scale * gaps[i];
        }
        // New end minus old end, both from the left edge of the change. In the example above with
        // nothing following, 18 - 12 moves the rest of the line by 6. A negative result pulls it
        // left and does not narrow the rectangle.
        const double d = scale * off0 + (x - xFirst) + scale * gapAfter - endRef;
        if (d > 0)
            change.x2 += d;
        // Goes over the whole line, since the characters to move are picked by their flag and not
        // by position. Their boxes stay as read, hence the d added when the rectangle is extended.
        for (uint32_t i = 0; i < chars->length; ++i) {
            PdfEditCharacter* c = lineCharAt(chars, i);
            if (!c || !(c->header.flags & PDF_EDIT_CHANGE_KEEP_PLACE))
                continue;
            c->userX += d;
            change.x2 = std::fmax(change.x2, c->box.x2 + d);
        }
    }

    ChangeRun& run_;
    tk::ContentWriter& w_;
    PdfEditPage* page_;
    PdfEditTextObject* object_;
    tk::ElementBuilder builder_;

    std::unordered_set<const PdfEditElement*> entries_;
    std::unordered_set<const PdfEditElement*> removedTexts_;
    std::unordered_set<const PdfEditElement*> heads_;
    // Group heads already laid out, insertions and replacements alike.
    std::unordered_set<const PdfEditElement*> laidOut_;
    bool removesWholeObject_ = false;

    std::shared_ptr<const tk::GState> beginState_;
    bool begun_ = false;
    uint32_t textOrdinal_ = 0;

    // The text element being written.
    PdfEditText* text_ = nullptr;
    // State of the current text with spacing and rise zeroed; the starting point for its runs.
    tk::GState gs_;
    tk::Font elementFont_;
    double elementSize_ = 1;
    bool unitSize_ = false;
    tk::Matrix m1_, m2_;
};

} // namespace

// Null for a missing record and for kinds outside text objects, which is what ends the gathering
// of an object's entries.
PdfEditTextObject* textObjectOf(const PdfEditElement* e)
{
    if (!e)
        return nullptr;
    switch (e->kind) {
    case PDF_EDIT_KIND_TEXT_OBJECT: return reinterpret_cast<PdfEditTextObject*>(const_cast<PdfEditElement*>(e));
    case PDF_EDIT_KIND_TEXT: return reinterpret_cast<const PdfEditText*>(e)->textObject;
    case PDF_EDIT_KIND_CHARACTER:
    case PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER: {
        const PdfEditText* text = reinterpret_cast<const PdfEditCharacter*>(e)->text;
        return text ? text->textObject : nullptr;
    }
    case PDF_EDIT_KIND_NEW_LINE: return reinterpret_cast<const PdfEditNewLine*>(e)->textObject;
    case PDF_EDIT_KIND_TEXT_END: return reinterpret_cast<const PdfEditTextEnd*>(e)->textObject;
    default: return nullptr;
    }
}

void PdfEditApplyGState(tk::GState& gs, const PdfEditCharacter& r, int& transparencyCount)
{
    const uint32_t flags = r.charFlags;
    const bool fills = flags & PDF_EDIT_CHAR_FILLED;
    const bool strokes = flags & PDF_EDIT_CHAR_STROKED;
    if (fills) {
        // The record holds just an RGB colour, so a pattern already in the state is kept; the
        // opacity is applied in either case.
        if (!(flags & PDF_EDIT_CHAR_FILL_PATTERN))
            gs.fill = rgbPaint(r.fillColor);
        if (r.fillColor.transparency)
            ++transparencyCount;
        gs.fillOpacity = opacityOf(r.fillColor.transparency);
    }
    if (strokes) {
        if (!(flags & PDF_EDIT_CHAR_STROKE_PATTERN)) {
            if (r.strokeColor.transparency)
                ++transparencyCount;
            gs.stroke = rgbPaint(r.strokeColor);
        }
        gs.strokeOpacity = opacityOf(r.strokeColor.transparency);
        gs.lineWidth = r.lineWidth;
        applyCapAndJoin(flags, r.miterLimit, gs);
    }
    // Filling and stroking give 2, filling 0, stroking 1 and neither 3. Clipping then turns 2 into
    // 6 and 3 into 7.
    int mode = fills && strokes ? 2 : fills ? 0 : strokes ? 1 : 3;
    if ((flags & PDF_EDIT_CHAR_CLIPS) && mode != 3)
        mode += 4;
    else if ((flags & PDF_EDIT_CHAR_CLIPS) && mode == 3)
        mode = 7;
    gs.text.renderMode = mode;
}

TextObjectResult writeTextObject(ChangeRun& run, tk::ContentWriter& w, const tk::Element& start,
                                 PdfEditTextObject* object)
{
    // Without an object there is nothing to gather, and the cursor stays where it is.
    if (!object)
        return {};
    return TextObjectWriter(run, w, object).write(start);
}

} // namespace qv::edit
