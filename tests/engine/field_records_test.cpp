/*
 * Checks the building blocks of the field records without opening a PDF: selection snapshots, the
 * small string allocators and the release of a whole list. Snapshots are made, compared in both
 * directions and freed, with a table for the cases that differ in one respect. The strings and
 * records come from the same allocation helpers that the freeing code expects, so each test also
 * hands its blocks back through the matching function. The last test links nodes of several kinds
 * by hand and frees them in one call, which is mainly of use when run with a memory checker.
 */
#include "core/forms/field_records.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv::core;

namespace {

// Two selections, A and B, and whether they count as equal. A null value stands for no typed text;
// the vectors hold one flag per option, so their length is also the option count.
struct SnapshotCase {
    const char* name;
    int32_t topA;
    const char* valueA;
    std::vector<int32_t> selectedA;
    int32_t topB;
    const char* valueB;
    std::vector<int32_t> selectedB;
    bool equal;
};

// Top index, value and flags must all agree, and flags are compared as zero or not zero, so 7
// equals 1. In EqualSizeFewerOptions both sides take 28 bytes: 16 + 8 + 4 for "abcdefg" with one
// option, and 16 + 4 + 8 for "abc" with two. The size alone therefore can't decide.
const SnapshotCase kSnapshotCases[] = {
    {"Same", 0, nullptr, {1, 0, 0}, 0, nullptr, {1, 0, 0}, true},
    {"OtherSelection", 0, nullptr, {1, 0, 0}, 0, nullptr, {0, 1, 0}, false},
    {"OtherTopIndex", 0, nullptr, {1, 0}, 1, nullptr, {1, 0}, false},
    {"SameValue", 0, "abc", {0, 0}, 0, "abc", {0, 0}, true},
    {"OtherValue", 0, "abc", {0}, 0, "abd", {0}, false},
    {"ValueAndNone", 0, "abc", {0}, 0, nullptr, {0}, false},
    {"NonZeroFlagsCountAsSelected", 0, nullptr, {7, 0}, 0, nullptr, {1, 0}, true},
    // Equal sizes, different option counts: "abcd" is four bytes longer
    // than "" would be with one option more. Never read past the shorter array.
    {"EqualSizeFewerOptions", 0, "abcdefg", {1}, 0, "abc", {1, 0}, false},
    {"NoOptions", 0, nullptr, {}, 0, nullptr, {}, true},
};

class FieldRecordsSnapshots : public ::testing::TestWithParam<SnapshotCase> {};

} // namespace

TEST_P(FieldRecordsSnapshots, Equality)
{
    const SnapshotCase& c = GetParam();
    // For the row without options data() may be null, which is fine because the count passed with
    // it is 0.
    PdfFieldSelectionSnapshot* a =
        newSnapshot(c.topA, c.valueA, c.selectedA.data(), static_cast<int32_t>(c.selectedA.size()));
    PdfFieldSelectionSnapshot* b =
        newSnapshot(c.topB, c.valueB, c.selectedB.data(), static_cast<int32_t>(c.selectedB.size()));
    EXPECT_EQ(snapshotsEqual(a, b), c.equal);
    // Asked the other way round as well, so that the snapshot with fewer options is once the first
    // and once the second argument.
    EXPECT_EQ(snapshotsEqual(b, a), c.equal);
    freeSnapshot(a);
    freeSnapshot(b);
    // freeSnapshot also clears the caller's pointer, which guards against using or freeing it
    // again.
    EXPECT_EQ(a, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pairs, FieldRecordsSnapshots, ::testing::ValuesIn(kSnapshotCases), kestrova::test::RowName());

TEST(FieldRecords, SnapshotSizeCountsValueAndOptions)
{
    const int32_t selected[] = {1, 0, 1};
    PdfFieldSelectionSnapshot* s = newSnapshot(2, "abc", selected, 3);
    // 16 bytes of fixed part, 4 for "abc" with its closing zero, and 3 * 4 for the option flags:
    // 32 in all.
    EXPECT_EQ(s->size, 16 + 4 + 12);
    EXPECT_EQ(s->topIndex, 2);
    EXPECT_STREQ(s->value, "abc");
    EXPECT_EQ(s->optionCount, 3);
    freeSnapshot(s);
    // An empty value is stored as none and takes no space, not even for a closing zero, so the
    // size is 16 + 2 * 4 = 24. Without an array of flags every option starts unselected.
    s = newSnapshot(0, "", nullptr, 2);
    EXPECT_EQ(s->size, 16 + 8);
    EXPECT_EQ(s->value, nullptr);
    EXPECT_EQ(s->selected[0] + s->selected[1], 0);
    freeSnapshot(s);
}

TEST(FieldRecords, AMissingSnapshotIsAnEmptySelection)
{
    const int32_t one[] = {1};
    // Has no options and no value, so it equals a missing snapshot. One selected option or one
    // typed letter is enough to make the difference.
    PdfFieldSelectionSnapshot* none = newSnapshot(0, nullptr, nullptr, 0);
    PdfFieldSelectionSnapshot* some = newSnapshot(0, nullptr, one, 1);
    PdfFieldSelectionSnapshot* typed = newSnapshot(0, "x", nullptr, 0);
    EXPECT_TRUE(snapshotsEqual(nullptr, nullptr));
    EXPECT_TRUE(snapshotsEqual(nullptr, none));
    EXPECT_FALSE(snapshotsEqual(some, nullptr));
    EXPECT_FALSE(snapshotsEqual(nullptr, typed));
    freeSnapshot(none);
    freeSnapshot(some);
    freeSnapshot(typed);
}

TEST(FieldRecords, StringsOfTheRecords)
{
    char* bytes = newBytes("ab");
    ASSERT_NE(bytes, nullptr);
    // Looks at four bytes for two letters: the text is followed by two zeros, so the block must be
    // at least two bytes longer than the text.
    EXPECT_EQ(std::memcmp(bytes, "ab\0\0", 4), 0);
    zeroFree(bytes);
    EXPECT_EQ(bytes, nullptr);
    // Empty text gives null in all three functions. Code that reads a record can therefore test
    // for null alone to see that there is no text.
    EXPECT_EQ(newBytes(""), nullptr);
    EXPECT_EQ(newName(""), nullptr);
    EXPECT_EQ(newWide(u""), nullptr);

    char* packed = newPackedNames({"Off", "", "Yes"});
    // The empty name is dropped, since its zero would look like the end of the list and hide
    // "Yes". The result is 4 + 4 bytes for the names and 1 for the end.
    EXPECT_EQ(std::memcmp(packed, "Off\0Yes\0\0", 9), 0);
    zeroFree(packed);
    packed = newPackedNames({});
    // A list without names is still a block holding the end mark, unlike the string functions
    // above, so it has to be freed too.
    EXPECT_EQ(packed[0], '\0');
    zeroFree(packed);

    // Two missing texts are equal, while a missing text differs from one that is there, whichever
    // side it is on.
    EXPECT_FALSE(textsDiffer(nullptr, nullptr));
    EXPECT_TRUE(textsDiffer("a", nullptr));
    EXPECT_TRUE(textsDiffer(nullptr, "a"));
    EXPECT_TRUE(textsDiffer("a", "ab"));
    EXPECT_FALSE(textsDiffer("ab", "ab"));
}

TEST(FieldRecords, FreeingAListFreesEveryRecordOnce)
{
    // A check box whose on and off names share the appearance names, a
    // choice field with options and snapshots, a text field, a signature and
    // a node of another kind: the sanitizer pass checks that each block is
    // freed exactly once.
    auto* check = allocRecord<PdfFieldNode>();
    // Only some fields are filled in here and below. The rest must come zeroed from allocRecord,
    // because freeing reads them as null pointers and as the end of the list.
    check->objNum = 1;
    check->fieldType = PdfFieldTypeCheckBox;
    check->fullName = newWide(u"check");
    auto* button = allocRecord<PdfButtonFieldInfo>();
    button->normalOnName = newName("Yes");
    button->normalOffName = newName("Off");
    // The same sharing that opening a document produces: two pointers to one block, which may be
    // freed only once.
    button->onName = button->normalOnName;
    button->offName = button->normalOffName;
    // siblingCount is left alone, so the array has to be freed because its pointer is set and not
    // because of a count.
    button->siblingObjNums = static_cast<int32_t*>(allocZeroed(2 * sizeof(int32_t)));
    check->typeInfo = button;

    auto* choice = allocRecord<PdfFieldNode>();
    choice->objNum = 2;
    choice->fieldType = PdfFieldTypeChoice;
    auto* info = allocRecord<PdfChoiceFieldInfo>();
    info->optionCount = 2;
    info->options = static_cast<PdfFieldOption*>(allocZeroed(2 * sizeof(PdfFieldOption)));
    info->options[0].text = newBytes("one");
    info->options[0].textW = newWide(u"one");
    info->options[1].exportValue = newBytes("2");
    info->options[1].exportValueW = newWide(u"2");
    // Taken after the options are in place, because the snapshot is made from them. The two calls
    // give two separate blocks, and each must be freed on its own.
    info->openSnapshot = snapshotOf(*info);
    info->previousSnapshot = snapshotOf(*info);
    choice->typeInfo = info;
    check->next = choice;
    choice->prev = check;

    auto* text = allocRecord<PdfFieldNode>();
    text->objNum = 3;
    text->fieldType = PdfFieldTypeText;
    auto* textInfo = allocRecord<PdfTextFieldInfo>();
    textInfo->daFont = allocRecord<PdfFontListEntry>();
    // The font entry and its name belong to the text record and go with it.
    textInfo->daFont->name = newName("Helvetica");
    textInfo->value = newBytes("v");
    text->typeInfo = textInfo;
    // From here on only next is set, so the release has to run forward and can't rely on prev.
    choice->next = text;

    auto* signature = allocRecord<PdfFieldNode>();
    signature->objNum = 4;
    signature->fieldType = PdfFieldTypeSignature;
    auto* sig = allocRecord<PdfSignatureFieldInfo>();
    sig->name = newWide(u"me");
    signature->typeInfo = sig;
    text->next = signature;

    // This node has no record at all, so the release must accept a null typeInfo.
    auto* other = allocRecord<PdfFieldNode>();
    other->objNum = 5;
    other->fieldType = PdfFieldTypeOther;
    signature->next = other;

    PdfFieldNode* head = check;
    // Takes the address of the head so that it can clear it. A second call then finds an empty
    // list and does nothing, which it reports differently from a null argument.
    EXPECT_EQ(PdfFieldListFree(&head), FieldListFreeResult::freed);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(PdfFieldListFree(&head), FieldListFreeResult::emptyList);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(PdfFieldListFree(nullptr), FieldListFreeResult::nullArgument);
}
