// The page edit context without a document: its arena and arrays, records
// made on request, the change lists with the engine's copies, the cursor,
// the extraction preparation, touched forms and the text-line test.
#include "edit/change_cursor.h"
#include "edit/change_lists.h"
#include "edit/edit_context.h"
#include "edit/edit_memory.h"
#include "edit/text_lines.h"
#include "quorvel/edit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace edit = qv::edit;

namespace {

// Every test gets its own context for page 2 of 3 and a zeroed handle, with no document behind
// either. Tests that end the context themselves must do it through `page`, because TearDown takes
// a null `page` as the sign that nothing is left to end.
class EditContextTest : public ::testing::Test {
protected:
    void SetUp() override { page = edit::createEditContext(3, 2); }
    void TearDown() override
    {
        if (page) {
            EXPECT_EQ(PdfEditPageEnd(&handle, &page), PDF_EDIT_DONE);
        }
    }

    // Record and kind must be paired by the caller, since nothing here compares them. A failed
    // creation is reported with EXPECT, as ASSERT cannot be used in a function that returns a
    // value, so the null pointer still reaches the test.
    template <class Record>
    Record* add(uint32_t kind, PdfEditForm* form = nullptr)
    {
        auto* record = edit::newElement<Record>(page, kind, form);
        EXPECT_NE(record, nullptr);
        return record;
    }

    // Walks from the newest chunk along the `older` links, so the count includes chunks of every
    // size, down to the first one.
    uint32_t chunkCount() const
    {
        uint32_t n = 0;
        for (const PdfEditChunk* c = page->chunks; c; c = c->older)
            ++n;
        return n;
    }

    PdfDocHandle handle{};
    PdfEditPage* page = nullptr;
};

TEST_F(EditContextTest, ANewContextHasItsFirstChunkAndArraysWithTheirSteps)
{
    EXPECT_EQ(page->pageCount, 3u);
    EXPECT_EQ(page->pageNumber, 2u);
    ASSERT_NE(page->firstChunk, nullptr);
    EXPECT_EQ(page->firstChunk, page->chunks);
    // The free space still equals the full size, so setting up the arrays checked below has taken
    // nothing from the arena.
    EXPECT_EQ(page->firstChunk->size, 524288u);
    EXPECT_EQ(page->firstChunk->free, 524288u);
    EXPECT_EQ(page->elements.step, 32768u);
    EXPECT_EQ(page->elements.capacity, 32768u);
    // The position in this list is the kind number: kind 0 grows by 16, kind 1 by 2, kinds 3 and 4
    // by 8192. A kind added in the middle shifts all the steps after it.
    const uint32_t steps[PDF_EDIT_KIND_ARRAY_COUNT] = {16, 2,  128, 8192, 8192, 128, 128, 256, 16, 32,
                                                       64, 64, 64,  64,   64,   2,   16,  16,  16, 128};
    for (uint32_t kind = 0; kind < PDF_EDIT_KIND_ARRAY_COUNT; ++kind) {
        EXPECT_EQ(page->kinds[kind].step, steps[kind]) << "kind " << kind;
        EXPECT_NE(page->kinds[kind].buffer, nullptr) << "kind " << kind;
    }
    EXPECT_EQ(page->changeList.step, 4096u);
    EXPECT_EQ(page->changeList2.step, 4096u);
    EXPECT_EQ(page->linesByTop.buffer, nullptr);
}

TEST_F(EditContextTest, ArenaRoundsToEightAndGivesLargeRequestsAChunkOfTheirOwn)
{
    // A request for nothing gives null and uses no space, which the total of 24 used bytes below
    // confirms.
    EXPECT_EQ(edit::PdfEditArenaAlloc(page, 0), nullptr);

    auto* first = static_cast<uint8_t*>(edit::PdfEditArenaAlloc(page, 1));
    auto* second = static_cast<uint8_t*>(edit::PdfEditArenaAlloc(page, 13));
    ASSERT_NE(first, nullptr);
    // One byte is rounded up to 8, so the second block starts 8 bytes after the first. Its 13
    // bytes become 16, which makes 8 + 16 = 24 used.
    EXPECT_EQ(second - first, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 8, 0u);
    EXPECT_EQ(page->chunks->used, 24u);
    EXPECT_EQ(page->chunks->free, 524288u - 24);
    // Byte 15 lies beyond the 13 requested bytes, so this also looks at the padding that the
    // rounding added.
    EXPECT_EQ(second[0] | second[15], 0);

    // Larger than a chunk: a chunk of its own, of the rounded size.
    edit::PdfEditArenaAlloc(page, 524289);
    EXPECT_EQ(chunkCount(), 2u);
    // 524289 rounds up to 524296, the next multiple of 8. The chunk has exactly that size and is
    // full at once, yet it becomes the newest one.
    EXPECT_EQ(page->chunks->size, 524296u);
    EXPECT_EQ(page->chunks->free, 0u);
    EXPECT_EQ(page->firstChunk->newer, page->chunks);

    // A small request still fits the first chunk, found by the search from the newest.
    auto* third = static_cast<uint8_t*>(edit::PdfEditArenaAlloc(page, 8));
    // The newest chunk has no room, so the search goes on to the older one, where 24 bytes are in
    // use. The block therefore starts at offset 24 and no chunk is added.
    EXPECT_EQ(third - first, 24);
    EXPECT_EQ(chunkCount(), 2u);

    // A whole chunk's worth no longer fits the first chunk: a normal chunk.
    edit::PdfEditArenaAlloc(page, 524288);
    // The first chunk now has 32 bytes in use and 524256 free, and the second has none. The
    // request equals the normal chunk size, so it fills a new chunk completely.
    EXPECT_EQ(chunkCount(), 3u);
    EXPECT_EQ(page->chunks->size, 524288u);
    EXPECT_EQ(page->chunks->free, 0u);
}

TEST_F(EditContextTest, PointerArraysGrowByTheirStepAndAreFreedWithStepZero)
{
    PdfEditPtrArray array{};
    EXPECT_EQ(edit::PdfEditPtrArrayGrow(&array), nullptr) << "no step, no buffer";
    array.step = 3;
    // The array stores only addresses. The vector has its final size before the first append, so
    // the records do not move while the array points at them.
    std::vector<PdfEditElement> records(7);
    for (PdfEditElement& r : records)
        ASSERT_TRUE(edit::ptrArrayAppend(&array, &r));
    EXPECT_EQ(array.length, 7u);
    // Seven entries with a step of 3 take the capacity through 3 and 6 to 9. The unused slots are
    // null, as entry 7 shows.
    EXPECT_EQ(array.capacity, 9u);
    EXPECT_EQ(array.buffer[6], &records[6]);
    EXPECT_EQ(array.buffer[7], nullptr);
    // With step 0 the same call releases the buffer and clears length and capacity. This array is
    // a local that the context does not know, so ending the page would not free it.
    array.step = 0;
    EXPECT_EQ(edit::PdfEditPtrArrayGrow(&array), nullptr);
    EXPECT_EQ(array.buffer, nullptr);
    EXPECT_EQ(array.length, 0u);
    EXPECT_EQ(array.capacity, 0u);
}

TEST_F(EditContextTest, AppAddElementTakesTheLowSixteenBitsOfTheKind)
{
    // `made` tells whether a record is expected. When it is false, the two fields after it are not
    // looked at.
    struct Case {
        int32_t kind;
        bool made;
        uint16_t madeKind;
        uint32_t size;
    };
    // 65537 is 65536 + 1 and so makes kind 1, while 65536 + 20 is refused just as 20 is. The low
    // half of -1 is 65535, which is no kind that can be made.
    const Case cases[] = {
        {0, true, 0, sizeof(PdfEditElement)},
        {1, true, 1, sizeof(PdfEditPath)},
        {65537, true, 1, sizeof(PdfEditPath)},
        {4, true, 4, sizeof(PdfEditCharacter)},
        {16, true, 16, sizeof(PdfEditCallerRecord)},
        {18, true, 18, sizeof(PdfEditElement)},
        {19, true, 19, sizeof(PdfEditTextLine)},
        {20, false, 0, 0},
        {65536 + 20, false, 0, 0},
        {22, false, 0, 0},
        {-1, false, 0, 0},
    };
    uint32_t made = 0;
    for (const Case& c : cases) {
        PdfEditElement* record = PdfEditAppAddElement(nullptr, page, c.kind);
        ASSERT_EQ(record != nullptr, c.made) << "kind " << c.kind;
        if (!record)
            continue;
        EXPECT_EQ(record->kind, c.madeKind) << "kind " << c.kind;
        EXPECT_EQ(record->size, c.size) << "kind " << c.kind;
        EXPECT_EQ(record->flags, uint32_t{PDF_EDIT_LIVE});
        // `index` counts records of all kinds together, and a refused kind leaves no gap, so the
        // counter moves only when a record was made. `kindIndex` is the separate position in the
        // array of the record's own kind.
        EXPECT_EQ(record->index, made++);
        EXPECT_EQ(page->kinds[c.madeKind].buffer[record->kindIndex], record);
        // No row of the table makes a form, so there is none for these records to belong to.
        EXPECT_EQ(record->form, nullptr);
    }
    EXPECT_EQ(page->elements.length, made);
    // The calls in the loop pass a null handle and succeed, so the missing page alone is the
    // reason for null here.
    EXPECT_EQ(PdfEditAppAddElement(nullptr, nullptr, 1), nullptr);
}

TEST_F(EditContextTest, RecordsStartWithTheirKindsFirstValues)
{
    auto* form = reinterpret_cast<PdfEditForm*>(PdfEditAppAddElement(nullptr, page, PDF_EDIT_KIND_FORM));
    // A form made on request belongs to itself, so code that follows `header.form` from any record
    // of that form, the form included, ends at the same place.
    EXPECT_EQ(form->header.form, form);
    auto* object = add<PdfEditTextObject>(PDF_EDIT_KIND_TEXT_OBJECT, form);
    EXPECT_EQ(object->textObjectFlags, 3u);
    EXPECT_EQ(object->header.form, form) << "a form record exists now";
    EXPECT_EQ(add<PdfEditText>(PDF_EDIT_KIND_TEXT, form)->textFlags, 1u);
    EXPECT_EQ(add<PdfEditTextLine>(PDF_EDIT_KIND_TEXT_LINE, form)->lineFlags, 1u);
    auto* path = add<PdfEditPath>(PDF_EDIT_KIND_PATH, form);
    // Compares everything behind the common header with zeros. This holds only while `pathFlags`
    // is the first member after the header, because the length is the record's size less the
    // header's.
    std::vector<uint8_t> zero(sizeof(PdfEditPath) - sizeof(PdfEditElement), 0);
    EXPECT_EQ(std::memcmp(&path->pathFlags, zero.data(), zero.size()), 0);
}

// A record the caller builds in its own memory.
template <class Record>
Record callerBuilt(uint16_t kind)
{
    Record r{};
    // The memset also clears padding bytes, which value initialization need not do, so a copy of
    // the whole record contains no stray bytes.
    std::memset(&r, 0, sizeof r);
    // Every Record used with this helper must begin with the PdfEditElement header, as the three
    // fields below are written through it.
    auto& header = reinterpret_cast<PdfEditElement&>(r);
    header.kind = kind;
    // This flag makes the change list take a copy instead of the address, and the declared size is
    // checked against the kind before that happens.
    header.flags = PDF_EDIT_CALLER_BUILT;
    header.size = sizeof r;
    return r;
}

TEST_F(EditContextTest, CallerBuiltRecordsAreCopiedAndTheCopiesAreTheEnginesToFree)
{
    PdfEditRect rect = callerBuilt<PdfEditRect>(PDF_EDIT_KIND_RECT);
    rect.rect = PdfRect{1, 2, 3, 4};
    PdfEditElement* stored = PdfEditAddToChangeList(&handle, page, &page->changeList, &rect.header);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &rect.header);
    EXPECT_EQ(stored->flags, uint32_t{PDF_EDIT_CALLER_BUILT});
    // The caller's record is changed after it was added. The stored one still has x1 = 1, so the
    // two share no memory.
    rect.rect.x1 = 99;
    EXPECT_EQ(reinterpret_cast<PdfEditRect*>(stored)->rect.x1, 1);

    // An engine record goes in as itself, whatever its flags later say.
    auto* path = add<PdfEditPath>(PDF_EDIT_KIND_PATH);
    EXPECT_EQ(PdfEditAddToChangeList(&handle, page, &page->changeList2, &path->header), &path->header);
    // The flag counts only at the moment of adding. Setting it afterwards on the engine's path
    // must not cause the path to be freed, and clearing it on a copy must not cause a leak, so
    // ownership is kept in `copies` and not read from the record.
    path->header.flags |= PDF_EDIT_CALLER_BUILT;
    // A copy whose flag the caller clears is still the engine's.
    stored->flags = 0;
    PdfEditImageOperation operation = callerBuilt<PdfEditImageOperation>(PDF_EDIT_KIND_IMAGE_OPERATION);
    PdfEditElement* second = PdfEditAddToChangeList(&handle, page, &page->changeList2, &operation.image.header);
    ASSERT_NE(second, nullptr);
    // The rectangle and the image operation were copied. The path went in as itself and is not
    // counted.
    EXPECT_EQ(edit::stateOf(page).copies.size(), 2u);

    EXPECT_EQ(PdfEditExtractChangeListEnd(&handle, page), PDF_EDIT_DONE);
    EXPECT_TRUE(edit::stateOf(page).copies.empty());
    EXPECT_EQ(page->changeList.length, 0u);
    EXPECT_EQ(page->changeList2.length, 0u);
    // Length goes to zero but the step stays, so the lists can grow again. The additions at the
    // end of this test depend on that.
    EXPECT_EQ(page->changeList.step, 4096u);
    EXPECT_EQ(path->header.kind, PDF_EDIT_KIND_PATH) << "the engine's record is not freed";

    // Copies left in the lists are freed with the context (the sanitizer build sees leaks).
    EXPECT_NE(PdfEditAddToChangeList(&handle, page, &page->changeList, &rect.header), nullptr);
    EXPECT_NE(PdfEditAddToChangeList(&handle, page, &page->changeList2, &operation.image.header), nullptr);
}

TEST_F(EditContextTest, CopiesMustDeclareAtLeastTheirKindsSize)
{
    struct Case {
        uint16_t kind;
        uint32_t size;
        bool copied;
    };
    // The pairs sit on both sides of the limit: the exact size of a kind's record is accepted, a
    // smaller one refused. Kind 40 has no record type of its own and needs only the header. A size
    // of 0 is too small even for that, and 65537 bytes are refused for being too many.
    const Case cases[] = {
        {PDF_EDIT_KIND_RECT, sizeof(PdfEditRect), true},
        {PDF_EDIT_KIND_RECT, sizeof(PdfEditRect) - 1, false},
        {PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER, sizeof(PdfEditCharacter), true},
        {PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER, sizeof(PdfEditCharacter) - 8, false},
        {PDF_EDIT_KIND_FORM, sizeof(PdfEditForm), true},
        {PDF_EDIT_KIND_FORM, sizeof(PdfEditImage), false},
        {PDF_EDIT_KIND_NEW_IMAGE, sizeof(PdfEditImageChange), true},
        {PDF_EDIT_KIND_IMAGE_DATA, sizeof(PdfEditImage), false},
        {PDF_EDIT_KIND_REDACTION, sizeof(PdfEditRedaction), true},
        {PDF_EDIT_KIND_IMAGE_EXTRACTION, sizeof(PdfEditImageExtraction), true},
        {PDF_EDIT_KIND_IMAGE_EXTRACTION, sizeof(PdfEditImage), false},
        {PDF_EDIT_KIND_IMAGE_OPERATION, sizeof(PdfEditImageOperation) - 4, false},
        {40, sizeof(PdfEditElement), true},
        {40, sizeof(PdfEditElement) - 1, false},
        {0, 0, false},
        {PDF_EDIT_KIND_CALLER_RECORD, 65537, false},
    };
    // One buffer serves all rows and is larger than the largest size declared in the table, so a
    // copy of any declared length stays inside it. The accepted copies remain in the list until
    // TearDown.
    std::vector<uint8_t> memory(65537 + 8, 0);
    for (const Case& c : cases) {
        auto* header = reinterpret_cast<PdfEditElement*>(memory.data());
        header->kind = c.kind;
        header->flags = PDF_EDIT_CALLER_BUILT;
        header->size = c.size;
        PdfEditElement* stored = PdfEditAddToChangeList(&handle, page, &page->changeList, header);
        EXPECT_EQ(stored != nullptr, c.copied) << "kind " << c.kind << ", size " << c.size;
        if (stored) {
            EXPECT_EQ(stored->size, c.size);
        }
    }
}

TEST_F(EditContextTest, ChangeListArgumentsAreChecked)
{
    auto* path = add<PdfEditPath>(PDF_EDIT_KIND_PATH);
    // The foreign list has a usable step, so it is refused only because it is neither of the two
    // lists in the page. Its buffer stays null, which shows that the refusal comes before any
    // growth.
    PdfEditChangeList foreign{};
    foreign.step = 4;
    EXPECT_EQ(PdfEditAddToChangeList(nullptr, page, &page->changeList, &path->header), nullptr);
    EXPECT_EQ(PdfEditAddToChangeList(&handle, nullptr, &page->changeList, &path->header), nullptr);
    EXPECT_EQ(PdfEditAddToChangeList(&handle, page, nullptr, &path->header), nullptr);
    EXPECT_EQ(PdfEditAddToChangeList(&handle, page, &page->changeList, nullptr), nullptr);
    EXPECT_EQ(PdfEditAddToChangeList(&handle, page, &foreign, &path->header), nullptr) << "not one of its lists";
    EXPECT_EQ(foreign.buffer, nullptr);
    // Adding reports every bad argument as null, but ending the extraction tells a missing handle
    // from a missing context.
    EXPECT_EQ(PdfEditExtractChangeListEnd(nullptr, page), PDF_EDIT_NULL_HANDLE);
    EXPECT_EQ(PdfEditExtractChangeListEnd(&handle, nullptr), PDF_EDIT_NULL_CONTEXT);
}

TEST_F(EditContextTest, InsertingMovesEntriesUpAndAppendsAtTheEndWithTheCopyRule)
{
    PdfEditElement* records[4];
    for (PdfEditElement*& r : records)
        r = &add<PdfEditPath>(PDF_EDIT_KIND_PATH)->header;
    // The internal function is used here so that the list starts as records 0, 1, 2. After the
    // insertion at position 0 the order is 3, 0, 1, 2.
    for (int i = 0; i < 3; ++i)
        edit::addToChangeList(page, &page->changeList, records[i]);

    EXPECT_EQ(edit::PdfEditInsertInChangeList(&handle, page, &page->changeList, 0, records[3]), records[3]);
    ASSERT_EQ(page->changeList.length, 4u);
    EXPECT_EQ(page->changeList.buffer[0], records[3]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->changeList.buffer[i + 1], records[i]);

    PdfEditRect rect = callerBuilt<PdfEditRect>(PDF_EDIT_KIND_RECT);
    // Position 4 equals the length, so this is an append and the copy rule applies to the caller's
    // rectangle.
    PdfEditElement* appended = edit::PdfEditInsertInChangeList(&handle, page, &page->changeList, 4, &rect.header);
    ASSERT_NE(appended, nullptr);
    EXPECT_NE(appended, &rect.header) << "appending copies";
    EXPECT_EQ(page->changeList.buffer[4], appended);
    // Position 1 lies inside the list, so the address of `rect` itself is stored although its flag
    // asks for a copy. The caller must keep such a record alive for as long as the list's entries
    // are read.
    EXPECT_EQ(edit::PdfEditInsertInChangeList(&handle, page, &page->changeList, 1, &rect.header), &rect.header)
        << "inserting stores the record itself";
    EXPECT_EQ(edit::PdfEditInsertInChangeList(nullptr, page, &page->changeList, 0, records[0]), nullptr);
}

TEST_F(EditContextTest, TouchedFormsAreMarkedUpToTheFirstOneAlreadyMarked)
{
    auto* top = add<PdfEditForm>(PDF_EDIT_KIND_FORM);
    auto* middle = add<PdfEditForm>(PDF_EDIT_KIND_FORM);
    auto* inner = add<PdfEditForm>(PDF_EDIT_KIND_FORM);
    auto* other = add<PdfEditForm>(PDF_EDIT_KIND_FORM);
    // The parents are linked by hand into a small tree: `top` holds `middle` and `other`, and
    // `middle` holds `inner`.
    middle->parent = top;
    inner->parent = middle;
    other->parent = top;
    auto* path = add<PdfEditPath>(PDF_EDIT_KIND_PATH, inner);
    auto* image = add<PdfEditImage>(PDF_EDIT_KIND_IMAGE, other);
    top->header.touched = 0;
    // The only entry lies in `inner`, so the climb marks `inner`, `middle` and `top`. `other` is
    // not on that way and keeps its 0.
    edit::addToChangeList(page, &page->changeList, &path->header);
    EXPECT_EQ(edit::PdfEditMarkTouchedForms(&handle, page, &page->changeList), 1);
    EXPECT_EQ(inner->header.touched, 1);
    EXPECT_EQ(middle->header.touched, 1);
    EXPECT_EQ(top->header.touched, 1);
    EXPECT_EQ(other->header.touched, 0);

    // The climb stops at a marked form: its parents stay as they are.
    middle->header.touched = 0;
    inner->header.touched = 0;
    top->header.touched = 0;
    other->header.touched = 1;
    // The second list is used because the first still holds the path, whose climb would reach
    // `top`. The image starts at `other`, which is already marked, so `top` stays 0.
    edit::addToChangeList(page, &page->changeList2, &image->header);
    edit::PdfEditMarkTouchedForms(&handle, page, &page->changeList2);
    EXPECT_EQ(top->header.touched, 0);
}

TEST_F(EditContextTest, ExtractionPreparationNeedsAnExtractionRequestFirst)
{
    auto* image = add<PdfEditImage>(PDF_EDIT_KIND_IMAGE);
    // A recognizable rectangle: if the preparation wrote to `changeRect` before refusing the plain
    // image, 7 would be lost.
    page->changeRect = PdfRect{7, 7, 8, 8};
    edit::addToChangeList(page, &page->changeList, &image->header);
    EXPECT_EQ(edit::PdfEditPrepareExtraction(&handle, page, &page->changeList), 0);
    EXPECT_EQ(page->changeRect.x1, 7);
    EXPECT_EQ(page->changeRectCopy.x1, 0);
}

TEST_F(EditContextTest, ExtractionPreparationStoresBoxesUnitesThemAndSortsByIndex)
{
    // Requests as a caller builds them: placed images, named by their index.
    auto request = [](uint32_t index, double x, double y, double w, double h) {
        PdfEditImageExtraction r = callerBuilt<PdfEditImageExtraction>(PDF_EDIT_KIND_IMAGE_EXTRACTION);
        r.image.header.index = index;
        // The image's box runs from x to x + w and from y to y + h. A negative width is allowed
        // and puts the origin on the right side.
        r.image.ctm = PdfMatrix{w, h, 0, 0, x, y};
        return r;
    };
    PdfEditImageExtraction a = request(9, 10, 10, 20, 10);
    PdfEditImageExtraction b = request(4, 100, 50, -10, 5);
    // The list holds copies, so the boxes are written to those and not to `a` and `b`. The checks
    // below must therefore go through the returned pointers.
    auto* ea = reinterpret_cast<PdfEditImageExtraction*>(
        PdfEditAddToChangeList(&handle, page, &page->changeList, &a.image.header));
    auto* eb = reinterpret_cast<PdfEditImageExtraction*>(
        PdfEditAddToChangeList(&handle, page, &page->changeList, &b.image.header));
    // A record of another kind has no image to place and is passed over.
    auto* text = add<PdfEditText>(PDF_EDIT_KIND_TEXT);
    // Index 1 is lower than those of both requests, so the sort has to move this last entry to the
    // front.
    text->header.index = 1;
    edit::addToChangeList(page, &page->changeList, &text->header);

    ASSERT_EQ(edit::PdfEditPrepareExtraction(&handle, page, &page->changeList), 1);
    EXPECT_EQ(ea->image.bbox.x1, 10);
    EXPECT_EQ(ea->image.bbox.y2, 20);
    // x = 100 with width -10 gives the box 90..100, so the edges are put in ascending order.
    // United with the box 10..30 by 10..20 of the first request, it gives 10..100 by 10..55.
    EXPECT_EQ(eb->image.bbox.x1, 90);
    EXPECT_EQ(eb->image.bbox.x2, 100);
    EXPECT_EQ(page->changeRect.x1, 10);
    EXPECT_EQ(page->changeRect.y1, 10);
    EXPECT_EQ(page->changeRect.x2, 100);
    EXPECT_EQ(page->changeRect.y2, 55);
    EXPECT_EQ(page->changeRectCopy.x2, 100);
    // The list was added as 9, 4, 1 and is now ordered 1, 4, 9. The text record takes part in the
    // sort even though it has no box.
    EXPECT_EQ(page->changeList.buffer[0], &text->header);
    EXPECT_EQ(page->changeList.buffer[1], &eb->image.header);
    EXPECT_EQ(page->changeList.buffer[2], &ea->image.header);
}

TEST_F(EditContextTest, CursorSortsEachKindIntoItsSlots)
{
    auto* form = add<PdfEditForm>(PDF_EDIT_KIND_FORM);
    form->header.form = form;
    auto* object = add<PdfEditTextObject>(PDF_EDIT_KIND_TEXT_OBJECT, form);
    auto* end = add<PdfEditTextEnd>(PDF_EDIT_KIND_TEXT_END, form);
    // The cursor can only find what these links lead to: from character to text, from text to text
    // object, and from there to the text end. Each record below gets just the link its kind has.
    end->textObject = object;
    object->textEnd = end;
    auto* text = add<PdfEditText>(PDF_EDIT_KIND_TEXT, form);
    text->textObject = object;
    auto* character = add<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER, form);
    character->text = text;
    auto* line = add<PdfEditNewLine>(PDF_EDIT_KIND_NEW_LINE, form);
    line->textObject = object;
    auto* path = add<PdfEditPath>(PDF_EDIT_KIND_PATH, form);
    auto* image = add<PdfEditImage>(PDF_EDIT_KIND_IMAGE, form);
    auto* shading = add<PdfEditElement>(PDF_EDIT_KIND_SHADING, form);
    auto* font = add<PdfEditFontRef>(PDF_EDIT_KIND_FONT_REF, form);
    auto* textLine = add<PdfEditTextLine>(PDF_EDIT_KIND_TEXT_LINE, form);
    // A line member belongs to a line and not to one of the page's own arrays, so its memory is
    // taken straight from the arena and only the kind is filled in.
    auto* member = reinterpret_cast<PdfEditElement*>(edit::PdfEditArenaAlloc(page, sizeof(PdfEditLineMember)));
    member->kind = PDF_EDIT_KIND_LINE_MEMBER;
    PdfEditCharacter block = callerBuilt<PdfEditCharacter>(PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER);
    block.header.form = form;
    PdfEditRect rect = callerBuilt<PdfEditRect>(PDF_EDIT_KIND_RECT);
    PdfEditImageChange newImage = callerBuilt<PdfEditImageChange>(PDF_EDIT_KIND_NEW_IMAGE);
    newImage.image.header.form = form;
    PdfEditImageOperation operation = callerBuilt<PdfEditImageOperation>(PDF_EDIT_KIND_IMAGE_OPERATION);
    operation.image.header.form = form;
    // Kind 33 has no slot in the cursor, so this entry checks that an unfamiliar kind loads
    // without setting any flag.
    PdfEditElement unknown{};
    unknown.kind = 33;

    struct Expected {
        PdfEditElement* entry;
        const char* flags;    // P path, O in a text object, T text object, X text, C character,
                              // N new line, E text end, F form, I image, Q operation, R rectangle
        PdfEditElement* slot; // the slot of the entry's own kind
        PdfEditTextObject* object;
        PdfEditText* text;
        PdfEditTextEnd* end;
        PdfEditForm* form;
    };
    auto slotOf = [](const edit::PdfEditChangeCursor& c, uint16_t kind) -> PdfEditElement* {
        switch (kind) {
        case PDF_EDIT_KIND_PATH: return &c.path->header;
        case PDF_EDIT_KIND_TEXT_OBJECT: return &c.textObject->header;
        case PDF_EDIT_KIND_TEXT: return &c.text->header;
        case PDF_EDIT_KIND_CHARACTER:
        case PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER: return &c.character->header;
        case PDF_EDIT_KIND_NEW_LINE: return &c.newLine->header;
        case PDF_EDIT_KIND_TEXT_END: return &c.textEnd->header;
        case PDF_EDIT_KIND_IMAGE: return &c.image->header;
        case PDF_EDIT_KIND_SHADING: return c.shading;
        case PDF_EDIT_KIND_FORM: return &c.form->header;
        case PDF_EDIT_KIND_FONT_REF: return &c.fontRef->header;
        case PDF_EDIT_KIND_TEXT_LINE: return &c.textLine->header;
        case PDF_EDIT_KIND_RECT: return &c.rect->header;
        // These two kinds contain an image, so the cursor fills two slots. The entry is returned
        // only if both point into the same record; otherwise null makes the comparison fail.
        case PDF_EDIT_KIND_NEW_IMAGE: return c.newImage && c.image == &c.newImage->image ? &c.image->header : nullptr;
        case PDF_EDIT_KIND_IMAGE_OPERATION:
            return c.imageOperation && c.image == &c.imageOperation->image ? &c.image->header : nullptr;
        default: return nullptr;
        }
    };
    std::vector<Expected> table = {
        {&path->header, "P", &path->header, nullptr, nullptr, nullptr, form},
        {&object->header, "OT", &object->header, object, nullptr, end, form},
        {&text->header, "OX", &text->header, object, text, end, form},
        {&character->header, "OC", &character->header, object, text, end, form},
        {&line->header, "ON", &line->header, object, nullptr, end, form},
        {&end->header, "OE", &end->header, object, nullptr, end, form},
        {&image->header, "I", &image->header, nullptr, nullptr, nullptr, form},
        {shading, "", shading, nullptr, nullptr, nullptr, nullptr},
        {&form->header, "F", &form->header, nullptr, nullptr, nullptr, form},
        {&font->header, "", &font->header, nullptr, nullptr, nullptr, nullptr},
        {&textLine->header, "", &textLine->header, nullptr, nullptr, nullptr, nullptr},
        {member, "", nullptr, nullptr, nullptr, nullptr, nullptr},
        {&block.header, "C", &block.header, nullptr, nullptr, nullptr, form},
        {&rect.header, "R", &rect.header, nullptr, nullptr, nullptr, nullptr},
        {&newImage.image.header, "I", &newImage.image.header, nullptr, nullptr, nullptr, form},
        {&operation.image.header, "Q", &operation.image.header, nullptr, nullptr, nullptr, form},
        {&unknown, "", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // A position beyond the length appends, so the entries stand in the table's order.
    // Caller-built ones may be stored as copies, which is why the loop below compares kinds and
    // slots and not the addresses in the table.
    for (const Expected& e : table)
        edit::PdfEditInsertInChangeList(&handle, page, &page->changeList, page->changeList.length + 1, e.entry);

    edit::PdfEditChangeCursor cursor;
    // Initialization already loads the first entry, so the loop can read the cursor before it
    // moves on.
    edit::PdfEditCursorInit(page, &cursor);
    for (const Expected& e : table) {
        SCOPED_TRACE(testing::Message() << "entry of kind " << e.entry->kind);
        const PdfEditElement* entry = cursor.entry;
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, e.entry->kind);
        std::string flags;
        flags += cursor.isPath ? "P" : "";
        flags += cursor.inTextObject ? "O" : "";
        flags += cursor.isTextObject ? "T" : "";
        flags += cursor.isText ? "X" : "";
        flags += cursor.isCharacter ? "C" : "";
        flags += cursor.isNewLine ? "N" : "";
        flags += cursor.isTextEnd ? "E" : "";
        flags += cursor.isForm ? "F" : "";
        flags += cursor.isImage ? "I" : "";
        flags += cursor.isImageOperation ? "Q" : "";
        flags += cursor.isRect ? "R" : "";
        // The whole string is compared, so a flag left over from the entry before fails the test
        // as surely as a missing one. A text after a text object must give "OX" and no longer
        // contain "T".
        EXPECT_EQ(flags, e.flags);
        EXPECT_EQ(slotOf(cursor, entry->kind),
                  e.entry->kind == PDF_EDIT_KIND_LINE_MEMBER || e.entry->kind == 33 ? nullptr : entry);
        // Relies on the text kinds being numbered without a gap from text object to text end.
        // `text` is compared only where the table names one, so null in that column means
        // unchecked for these kinds.
        if (entry->kind >= PDF_EDIT_KIND_TEXT_OBJECT && entry->kind <= PDF_EDIT_KIND_TEXT_END) {
            EXPECT_EQ(cursor.textObject, e.object);
            EXPECT_EQ(cursor.textEnd, e.end);
            if (e.text) {
                EXPECT_EQ(cursor.text, e.text);
            }
        }
        if (entry->kind == PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER) {
            // This character follows entries with full text links but has none itself, so all
            // three slots must be empty again.
            EXPECT_TRUE(!cursor.text && !cursor.textObject && !cursor.textEnd);
        }
        // Shading, font and text line were made with a form, yet the table expects null for them:
        // the cursor does not report the form for every kind that has one.
        EXPECT_EQ(cursor.form, e.form);
        // Moving on takes two steps: the caller changes the position, and the load then refreshes
        // all slots from it. Without the load the cursor would still show the old entry.
        ++cursor.position;
        edit::PdfEditCursorLoad(&cursor);
    }
    EXPECT_EQ(cursor.entry, nullptr) << "past the end";
    EXPECT_EQ(cursor.position, table.size());
}

TEST_F(EditContextTest, TextLineCombineFollowsTheToleranceTable)
{
    auto* form = add<PdfEditForm>(PDF_EDIT_KIND_FORM);
    form->formNumber = 1;
    // Builds a line with a single text, linked in both directions through a line member, and
    // registers it in the form's first line, last line and count. The step of 4 is needed because
    // an array with step 0 cannot grow to take the member.
    auto makeLine = [&](double baseline, double low, double high) {
        auto* line = add<PdfEditTextLine>(PDF_EDIT_KIND_TEXT_LINE, form);
        line->baselineMin = line->baselineMax = baseline;
        line->bbox = PdfRect{0, low, 100, high};
        line->members.step = 4;
        auto* text = add<PdfEditText>(PDF_EDIT_KIND_TEXT, form);
        text->baselineMin = text->baselineMax = baseline;
        auto* member = reinterpret_cast<PdfEditLineMember*>(
            edit::PdfEditNewRecord(page, PDF_EDIT_KIND_LINE_MEMBER, sizeof(PdfEditLineMember), &line->members, form));
        member->line = line;
        member->text = text;
        text->lineMember = member;
        if (!form->firstLine)
            form->firstLine = line;
        form->lastLine = line;
        ++form->lineCount;
        return line;
    };
    // A line at baseline 100 (box 96..110), and the line under test.
    PdfEditTextLine* upper = makeLine(100, 96, 110);
    struct Case {
        double baseline;
        double tolerance;
        int32_t result;
    };
    // A tolerance moves the box 96..110 and does not widen it. With 5 it becomes 101..115, so 98
    // fails although it lies inside the original box. The edges themselves do not count as inside,
    // as 96 and 110 show.
    const Case cases[] = {
        {100.05, 0, 1}, // baselines within 0.1
        {100.1, 0, 1},  // inside the box
        {97, 0, 1},     // inside the box
        {96, 0, -1},    // on its lower edge: not inside
        {95, 0, -1},    // below it
        {110, 0, -1},   // on its upper edge
        {105, 5, 1},    // inside the box moved up by 5
        {112, 5, 1},    // inside 101..115
        {98, 5, -1},    // below the moved box
        {115.5, 5, -1}, // above it
    };
    PdfEditTextLine* tested = makeLine(0, -4, 10);
    auto* text = reinterpret_cast<PdfEditLineMember*>(tested->members.buffer[0])->text;
    for (const Case& c : cases) {
        // Only the text's baselines change while the line keeps its own at 0, so the results
        // follow the text. The first tolerance is 1000 in every row and must have no influence;
        // the second one decides.
        text->baselineMin = text->baselineMax = c.baseline;
        const double tolerances[2] = {1000, c.tolerance};
        EXPECT_EQ(PdfEditWillTextLineCombine(&handle, page, tested, tolerances), c.result)
            << "baseline " << c.baseline << ", tolerance " << c.tolerance;
    }
    const double none[2] = {0, 0};
    EXPECT_EQ(PdfEditWillTextLineCombine(&handle, page, tested, nullptr), PDF_EDIT_LINE_NULL_ARGUMENT);
    EXPECT_EQ(PdfEditWillTextLineCombine(nullptr, page, tested, none), PDF_EDIT_LINE_NULL_ARGUMENT);
    EXPECT_EQ(PdfEditWillTextLineCombine(&handle, nullptr, tested, none), PDF_EDIT_LINE_NULL_ARGUMENT);
    EXPECT_EQ(PdfEditWillTextLineCombine(&handle, page, nullptr, none), PDF_EDIT_LINE_NULL_ARGUMENT);
    // The form starts with the same header as a line, so its kind can be read and gives it away.
    EXPECT_EQ(PdfEditWillTextLineCombine(&handle, page, reinterpret_cast<PdfEditTextLine*>(form), none),
              PDF_EDIT_LINE_NULL_ARGUMENT)
        << "not a text line";

    // A form of one line: -1 whatever the tolerances.
    form->lineCount = 1;
    form->lastLine = form->firstLine;
    // Both baselines are now 100, so distance cannot be the reason for the answer; the line count
    // of 1 is.
    text->baselineMin = text->baselineMax = 100;
    EXPECT_EQ(PdfEditWillTextLineCombine(&handle, page, upper, none), PDF_EDIT_LINE_APART);
}

TEST_F(EditContextTest, PageEndChecksItsArgumentsAndNullsThePointer)
{
    PdfEditPage* none = nullptr;
    // The refused calls must leave the context usable, since the same `page` is filled and ended
    // further down.
    EXPECT_EQ(PdfEditPageEnd(nullptr, &page), PDF_EDIT_NULL_HANDLE);
    EXPECT_EQ(PdfEditPageEnd(&handle, nullptr), PDF_EDIT_NULL_CONTEXT);
    EXPECT_EQ(PdfEditPageEnd(&handle, &none), PDF_EDIT_NO_PAGE);
    // What records own goes with the context (the sanitizer build checks the heap).
    auto* form = add<PdfEditForm>(PDF_EDIT_KIND_FORM);
    // These buffers pass to the context, which releases them when the page ends, so the test must
    // not free them itself.
    form->layerText = static_cast<char16_t*>(std::calloc(4, sizeof(char16_t)));
    form->lines = static_cast<PdfEditTextLine**>(std::calloc(2, sizeof(PdfEditTextLine*)));
    form->lineCount = 1000; // a count a caller changed does not size what is freed
    auto* font = add<PdfEditFontRef>(PDF_EDIT_KIND_FONT_REF);
    font->fontEntry = static_cast<PdfFontListEntry*>(std::calloc(1, sizeof(PdfFontListEntry)));
    auto* line = add<PdfEditTextLine>(PDF_EDIT_KIND_TEXT_LINE);
    line->chars.step = 4;
    // The step lets the array get a buffer of its own, which also has to go with the context. Any
    // record will do as the entry, since only its address is stored.
    edit::ptrArrayAppend(&line->chars, &form->header);
    EXPECT_EQ(PdfEditPageEnd(&handle, &page), PDF_EDIT_DONE);
    EXPECT_EQ(page, nullptr);
}

} // namespace
