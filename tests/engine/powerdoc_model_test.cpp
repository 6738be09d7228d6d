// The PowerDoc model exports. Pages are filled with heap-owned runs, images and
// annotation records, so the sanitizer build checks every free path for
// leaks, double frees and writes outside the arrays.
#include "core/page_model/page_model.h"
#include "page_model_fixtures.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kestrova::test;

namespace {

// Runs the PowerDoc functions against one record that SetUp creates and TearDown frees, and checks
// return codes as well as the arrays left behind. Most tests fill the record through addPages,
// make one edit, then compare page ids, which travel with a page, with page numbers, which follow
// its position. Link targets are checked after deletes and moves because those calls rewrite them.
// The record has to be created before pages are added, since an untagged record is refused.
// Positions passed to the edit calls count from 0, while page numbers and link targets count from
// 1.
class PowerDocModel : public ::testing::Test {
protected:
    // Zero-filled, so the first create finds no tag and no arrays. Creating over a tagged record
    // releases what it holds.
    PowerDoc doc{};

    void SetUp() override { ASSERT_EQ(create(&doc), 1); }
    void TearDown() override { PowerDocFree(&doc); }

    // A null table asks for the default user table, which holds 1 in every byte.
    static int32_t create(PowerDoc* record, const uint8_t* table = nullptr, int32_t userValue = 0,
                          int32_t userStamp = 0)
    {
        return PowerDocCreate(record, 0, 0, 0, 0, 0, 0, 0, 1, 1, userValue, table, userStamp);
    }

    // n converted pages; page i (1-based) has a link to linkTargets[i - 1]
    // when given, else to itself.
    void addPages(int n, const std::vector<int32_t>& linkTargets = {})
    {
        // A non-empty linkTargets needs at least n entries. It is indexed by the loop and not by
        // page number, so the two agree only when the document starts without pages.
        for (int i = 0; i < n; ++i) {
            // A failed ASSERT leaves only this helper, and the calling test goes on with fewer
            // pages.
            ASSERT_GE(PowerDocCreatePage(&doc, 612, 792, 1, 1), 0);
            int32_t number = doc.pageCount;
            int32_t target = linkTargets.empty() ? number : linkTargets[i];
            fillPage(&doc.pages[number - 1], number, target);
        }
    }

    // Finds the first link in the list of the page at a 0-based index, so links a test appends
    // behind the filled one do not hide it. Callers dereference the result directly, so the page
    // must have a link.
    PowerDocAnnot* link(int index)
    {
        for (PowerDocAnnot* a = doc.pages[index].annotHead; a; a = a->next)
            if (a->kind == POWERDOC_ANNOT_LINK)
                return a;
        return nullptr;
    }

    // Lists the ids in array order. Ids are given out from 0 at creation and stay with their page,
    // so {1, 2, 0} means the first page now stands last.
    std::vector<int32_t> pageIds() const
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < doc.pageCount; ++i)
            ids.push_back(doc.pages[i].pageId);
        return ids;
    }

    // Every page's number and the page number of each of its markup details
    // match its position.
    void expectNumbered()
    {
        for (int32_t i = 0; i < doc.pageCount; ++i) {
            EXPECT_EQ(doc.pages[i].pageNumber, i + 1);
            for (PowerDocAnnot* a = doc.pages[i].annotHead; a; a = a->next) {
                // Annotations without a detail record carry no page number of their own and are
                // passed over.
                if (a->detail) {
                    EXPECT_EQ(a->detail->page, i + 1) << "page index " << i;
                }
            }
        }
    }
};

TEST(PowerDocCreateTest, StartsAZeroFilledRecord)
{
    PowerDoc doc{};
    // Set before the call to show that create keeps this one field: it is still 7 afterwards,
    // while the counts are 0.
    doc.isLinearized = 7;
    EXPECT_EQ(PowerDocCreate(&doc, 9, 9, 9, 9, 9, 9, 9, 9, 9, 11, nullptr, 13), POWERDOC_DONE);
    EXPECT_EQ(std::memcmp(doc.tag, "KSTI", 4), 0);
    EXPECT_EQ(doc.userValue, 11);
    EXPECT_EQ(doc.userStamp, 13);
    EXPECT_EQ(doc.currentPage, 0);
    EXPECT_EQ(doc.pageCount, 0);
    EXPECT_EQ(doc.isLinearized, 7);
    for (uint8_t byte : doc.userTable)
        ASSERT_EQ(byte, 1);

    // A reversed table differs from the default in every byte but one (entry 254 is 1), so the
    // comparison proves that the caller's table was used.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(255 - i);
    EXPECT_EQ(PowerDocCreate(&doc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, table, 0), POWERDOC_DONE);
    EXPECT_EQ(std::memcmp(doc.userTable, table, 256), 0);
    PowerDocFree(&doc);
    // Freeing clears the tag, so later calls take the record for one that was never created.
    EXPECT_EQ(doc.tag[0], 0);
    EXPECT_EQ(PowerDocCreate(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0), POWERDOC_NULL_RECORD);
}

TEST_F(PowerDocModel, CreatingAgainReleasesPagesFontsAndInformation)
{
    addPages(3);
    int32_t found, index;
    PowerDocAddFontFromFile(&doc, "/fonts/a.ttf", "Arial", 0, 0, 0, 0, nullptr, &found, &index);
    // The record owns these heap strings. The second create has to free both; keywords has no
    // check of its own below, so only a leak report would show it being missed.
    doc.author = heapText16(u"Author");
    doc.keywords = heapText16(u"Keywords");
    // The folder is an array inside the record, so it is emptied and not freed.
    std::strcpy(doc.fontFolder, "/usr/share/fonts/");

    EXPECT_EQ(create(&doc), 1);
    EXPECT_EQ(doc.pageCount, 0);
    EXPECT_EQ(doc.pages, nullptr);
    EXPECT_EQ(doc.fontCount, 0);
    EXPECT_EQ(doc.author, nullptr);
    EXPECT_EQ(doc.fontFolder[0], 0);
}

TEST_F(PowerDocModel, CreatedPagesBecomeCurrent)
{
    // The result is the page number that was current before the call, not the new index: 0 while
    // there was no page, then 1.
    EXPECT_EQ(PowerDocCreatePage(&doc, 612, 792, 2, 3), 0);
    EXPECT_EQ(PowerDocCreatePage(&doc, 595, 842, 1, 1), 1);
    EXPECT_EQ(doc.pageCount, 2);
    EXPECT_EQ(doc.currentPage, 2);
    EXPECT_EQ(doc.currentIndex, 1);
    EXPECT_EQ(pageIds(), (std::vector<int32_t>{0, 1}));

    const PowerDocPage& page = doc.pages[0];
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);
    EXPECT_EQ(page.scaleX, 2);
    EXPECT_EQ(page.scaleY, 3);
    // A new page's crop box is the whole page, from 0, 0 to its width and height.
    EXPECT_EQ(page.cropX1, 0);
    EXPECT_EQ(page.cropY1, 0);
    EXPECT_EQ(page.cropX2, 612);
    EXPECT_EQ(page.cropWidth, 612);
    EXPECT_EQ(page.cropY2, 792);
    EXPECT_EQ(page.cropHeight, 792);
    EXPECT_EQ(page.userValue2, 250);
    EXPECT_EQ(page.currentItem, -1);
    EXPECT_EQ(page.reserved7, -1);
    // Creation leaves the number and the scaled sizes at 0: 612 at scale 2 is not yet turned into
    // 1224. fillPage supplies the page number in these tests.
    EXPECT_EQ(page.pageNumber, 0);
    EXPECT_EQ(page.scaledWidth, 0);

    PowerDoc untagged{};
    EXPECT_EQ(PowerDocCreatePage(nullptr, 1, 1, 1, 1), POWERDOC_NULL_RECORD);
    EXPECT_EQ(PowerDocCreatePage(&untagged, 1, 1, 1, 1), POWERDOC_NOT_INITIALISED);
}

namespace {

// The record a call is given.
enum class Given { None, Untagged, Created };

// One call and its expected code. The number is a 1-based page number, tried on a document of
// three pages.
struct GoToPage {
    const char* name;
    Given record;
    int32_t number;
    int32_t result;
};

// The record is judged before the number: -1 for none and -2 for an untagged one, even with page
// 1. After that, numbers below 1 give -3 and numbers above the page count give -4, so 4 is the
// first one too high.
const GoToPage kGoToPages[] = {
    {"NoRecord", Given::None, 1, -1},
    {"AnUntaggedRecord", Given::Untagged, 1, -2},
    {"PageZero", Given::Created, 0, -3},
    {"ANegativePage", Given::Created, -1, -3},
    {"TheLeastNumber", Given::Created, INT32_MIN, -3},
    {"BeyondTheLastPage", Given::Created, 4, -4},
    {"TheGreatestNumber", Given::Created, INT32_MAX, -4},
};

class PowerDocModelGoTo : public PowerDocModel, public ::testing::WithParamInterface<GoToPage> {};

} // namespace

TEST_P(PowerDocModelGoTo, ChecksTheNumber)
{
    const GoToPage& c = GetParam();
    addPages(3);
    PowerDoc untagged{};
    PowerDoc* record = c.record == Given::Created ? &doc : c.record == Given::Untagged ? &untagged : nullptr;
    EXPECT_EQ(PowerDocGoToPage(record, c.number), c.result);
    // addPages left page 3 current, and a refused call must not move it.
    EXPECT_EQ(doc.currentPage, 3);
    EXPECT_EQ(doc.currentIndex, 2);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PowerDocModelGoTo, ::testing::ValuesIn(kGoToPages), kestrova::test::RowName());

TEST_F(PowerDocModel, GoToPageMovesTheCurrentPage)
{
    addPages(3);
    // Success returns the page that was current before, here 3 and then 1, so a positive result is
    // a page number and a negative one an error.
    EXPECT_EQ(PowerDocGoToPage(&doc, 1), 3);
    EXPECT_EQ(doc.currentIndex, 0);
    EXPECT_EQ(PowerDocGoToPage(&doc, 2), 1);
}

TEST_F(PowerDocModel, ReCreatePageEmptiesItInPlace)
{
    addPages(3);
    PowerDocGoToPage(&doc, 3);
    // The index counts from 0, so 1 is page 2, which becomes current. The result 3 is the page
    // that was current before.
    EXPECT_EQ(PowerDocReCreatePage(&doc, 1, 300, 400, 2, 2), 3);
    const PowerDocPage& page = doc.pages[1];
    EXPECT_EQ(page.annotHead, nullptr);
    EXPECT_EQ(page.textRunHead, nullptr);
    EXPECT_EQ(page.imageHead, nullptr);
    EXPECT_EQ(page.width, 300);
    EXPECT_EQ(page.cropHeight, 400);
    EXPECT_EQ(page.pageId, 3); // the next id, not advanced
    EXPECT_EQ(doc.nextPageId, 3);
    EXPECT_EQ(doc.pageCount, 3);
    EXPECT_EQ(doc.currentPage, 2);

    PowerDoc untagged{};
    // With three pages the valid indexes are 0 to 2, so 3 is the first one refused. None of the
    // failing calls may change the current page, which is checked last.
    for (int32_t index : {-1, 3, INT32_MAX, INT32_MIN})
        EXPECT_EQ(PowerDocReCreatePage(&doc, index, 1, 1, 1, 1), POWERDOC_NO_SUCH_PAGE) << index;
    EXPECT_EQ(PowerDocReCreatePage(nullptr, 0, 1, 1, 1, 1), POWERDOC_NULL_RECORD);
    EXPECT_EQ(PowerDocReCreatePage(&untagged, 0, 1, 1, 1, 1), POWERDOC_NOT_INITIALISED);
    EXPECT_EQ(doc.currentPage, 2);
}

TEST_F(PowerDocModel, ReCreateWithoutPagesWritesNothing)
{
    // Index 0 is refused too while there are no pages, and no array is allocated for it.
    EXPECT_EQ(PowerDocReCreatePage(&doc, 0, 1, 1, 1, 1), POWERDOC_NO_SUCH_PAGE);
    EXPECT_EQ(doc.pages, nullptr);
}

namespace {

// first and last are 0-based indexes and both ends are deleted. remainingIds gives the surviving
// pages in order.
struct DeleteCase {
    const char* name;
    int32_t first;
    int32_t last;
    int32_t result;
    std::vector<int32_t> remainingIds;
};

// A range is accepted only when 0 <= first <= last < 6 and at least one page stays. So 0 to 5 is
// refused while 1 to 5 leaves id 0. A negative last is not shorthand for the end, and the extreme
// values catch a page count computed as last - first + 1, which would overflow.
const DeleteCase kDeleteCases[] = {
    {"EveryPage", 0, 5, -5, {0, 1, 2, 3, 4, 5}},
    {"ANegativeLastAfterFirstZero", 0, -2, -5, {0, 1, 2, 3, 4, 5}},
    {"LastMinusOne", 0, -1, -5, {0, 1, 2, 3, 4, 5}},
    {"ANegativeFirst", -1, 2, -5, {0, 1, 2, 3, 4, 5}},
    {"FirstAfterLast", 3, 2, -5, {0, 1, 2, 3, 4, 5}},
    {"LastBeyondTheEnd", 2, 6, -5, {0, 1, 2, 3, 4, 5}},
    {"BothBeyondTheEnd", 6, 6, -5, {0, 1, 2, 3, 4, 5}},
    {"TheWidestRange", INT32_MIN, INT32_MAX, -5, {0, 1, 2, 3, 4, 5}},
    {"LastTheGreatestNumber", 1, INT32_MAX, -5, {0, 1, 2, 3, 4, 5}},
    {"TheFirstPage", 0, 0, 1, {1, 2, 3, 4, 5}},
    {"TheLastPage", 5, 5, 1, {0, 1, 2, 3, 4}},
    {"TwoInTheMiddle", 2, 3, 1, {0, 1, 4, 5}},
    {"AllButTheFirst", 1, 5, 1, {0}},
    {"AllButTheLast", 0, 4, 1, {5}},
};

class PowerDocModelDelete : public PowerDocModel, public ::testing::WithParamInterface<DeleteCase> {};

} // namespace

TEST_P(PowerDocModelDelete, Range)
{
    const DeleteCase& c = GetParam();
    addPages(6);
    EXPECT_EQ(PowerDocDeletePages(&doc, c.first, c.last), c.result);
    EXPECT_EQ(pageIds(), c.remainingIds);
    // Holds after refused ranges as well. After deleting 2 to 3, the pages with ids 4 and 5 must
    // carry the numbers 3 and 4.
    expectNumbered();
}

INSTANTIATE_TEST_SUITE_P(Ranges, PowerDocModelDelete, ::testing::ValuesIn(kDeleteCases), kestrova::test::RowName());

TEST_F(PowerDocModel, DeletePagesRenumbersTargets)
{
    // Pages 1 to 6 link to 5, 3, 4, 6, 6 and 7 (beyond the document).
    addPages(6, {5, 3, 4, 6, 6, 7});
    PowerDocAnnot* below = fullAnnot(POWERDOC_ANNOT_LINK, 1, 2);
    // Action 1 makes destPage a page of this document, which is renumbered. Action 2 below points
    // into another file, so its number must stay.
    below->action = 1;
    appendAnnot(&doc.pages[0], below);
    PowerDocAnnot* remote = fullAnnot(POWERDOC_ANNOT_LINK, 1, 5);
    remote->action = 2;
    appendAnnot(&doc.pages[0], remote);
    PowerDocGoToPage(&doc, 6);

    // Indexes 2 and 3 are pages 3 and 4. Targets above 4 drop by two, targets inside the range
    // become 0, and lower ones stay.
    ASSERT_EQ(PowerDocDeletePages(&doc, 2, 3), POWERDOC_RANGE_DONE);
    EXPECT_EQ(doc.pageCount, 4);
    EXPECT_EQ(pageIds(), (std::vector<int32_t>{0, 1, 4, 5}));
    expectNumbered();
    // link takes positions after the delete, so link(2) is the former page 5 and link(3) the
    // former page 6.
    EXPECT_EQ(link(0)->destPage, 3); // 5 -> 3
    EXPECT_EQ(link(1)->destPage, 0); // 3 was deleted
    EXPECT_EQ(link(2)->destPage, 4); // 6 -> 4
    EXPECT_EQ(link(3)->destPage, 0); // 7 never existed
    EXPECT_EQ(below->destPage, 2);   // before the range
    EXPECT_EQ(remote->destPage, 5);  // a page of another file
    EXPECT_EQ(doc.currentPage, 6);   // left as it was
}

TEST_F(PowerDocModel, DeletePagesErrors)
{
    PowerDoc untagged{};
    EXPECT_EQ(PowerDocDeletePages(nullptr, 0, 0), POWERDOC_RANGE_NULL_RECORD);
    EXPECT_EQ(PowerDocDeletePages(&untagged, 0, 0), POWERDOC_RANGE_NOT_INITIALISED);
    // A created record without pages has its own code, distinct from that for a bad range.
    EXPECT_EQ(PowerDocDeletePages(&doc, 0, 0), POWERDOC_RANGE_NO_PAGE_ARRAY);
}

TEST_F(PowerDocModel, MovePageReordersAndRenumbers)
{
    // A, B, C link to A, B, C.
    addPages(3, {1, 2, 3});
    // The second index is the page's final position. Moving 0 to 2 maps page 1 to 3, 2 to 1 and 3
    // to 2, and every local target follows the same map.
    ASSERT_EQ(PowerDocMovePage(&doc, 0, 2), POWERDOC_RANGE_DONE);
    EXPECT_EQ(pageIds(), (std::vector<int32_t>{1, 2, 0})); // B, C, A
    expectNumbered();
    EXPECT_EQ(link(2)->destPage, 3); // A's link to A follows A
    EXPECT_EQ(link(0)->destPage, 1); // B
    EXPECT_EQ(link(1)->destPage, 2); // C

    // The opposite move must restore order, numbers and targets exactly.
    ASSERT_EQ(PowerDocMovePage(&doc, 2, 0), POWERDOC_RANGE_DONE);
    EXPECT_EQ(pageIds(), (std::vector<int32_t>{0, 1, 2}));
    expectNumbered();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(link(i)->destPage, i + 1);

    // Equal indexes inside the document count as done and change nothing.
    EXPECT_EQ(PowerDocMovePage(&doc, 1, 1), POWERDOC_RANGE_DONE);
    EXPECT_EQ(pageIds(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(PowerDocModel, MovePageLeavesOtherTargetsAndRemoteLinks)
{
    addPages(5, {5, 1, 1, 1, 1});
    PowerDocAnnot* local = fullAnnot(POWERDOC_ANNOT_LINK, 1, 2);
    local->action = 1;
    appendAnnot(&doc.pages[0], local);
    PowerDocAnnot* remote = fullAnnot(POWERDOC_ANNOT_LINK, 1, 2);
    remote->action = 2;
    appendAnnot(&doc.pages[0], remote);
    // Page 4 becomes page 2, so 2 turns into 3 and 3 into 4, while 1 and 5 lie outside the moved
    // span. The local target 2 therefore becomes 3.
    ASSERT_EQ(PowerDocMovePage(&doc, 3, 1), POWERDOC_RANGE_DONE); // 1, 4, 2, 3, 5
    EXPECT_EQ(pageIds(), (std::vector<int32_t>{0, 3, 1, 2, 4}));
    expectNumbered();
    EXPECT_EQ(link(0)->destPage, 5);
    EXPECT_EQ(link(1)->destPage, 1);
    EXPECT_EQ(local->destPage, 3);
    EXPECT_EQ(remote->destPage, 2);
}

TEST_F(PowerDocModel, MovePageWithoutPages)
{
    PowerDoc untagged{};
    EXPECT_EQ(PowerDocMovePage(nullptr, 0, 1), POWERDOC_RANGE_NULL_RECORD);
    EXPECT_EQ(PowerDocMovePage(&untagged, 0, 1), POWERDOC_RANGE_NOT_INITIALISED);
    // The missing array is reported even for equal indexes, which would otherwise count as done.
    EXPECT_EQ(PowerDocMovePage(&doc, 0, 0), POWERDOC_RANGE_NO_PAGE_ARRAY);
}

namespace {

struct BadMove {
    const char* name;
    int32_t from, to;
};

// Three pages allow the indexes 0 to 2 on both sides. The pair 5, 5 shows that equal indexes do
// not bypass the range check.
const BadMove kBadMoves[] = {
    {"FromANegativeIndex", -1, 0}, {"ToANegativeIndex", 0, -1},          {"FromBeyondTheEnd", 3, 0},
    {"ToBeyondTheEnd", 0, 3},      {"FromTheLeastNumber", INT32_MIN, 0}, {"ToTheGreatestNumber", 0, INT32_MAX},
    {"BothBeyondTheEnd", 5, 5},
};

class PowerDocModelBadMove : public PowerDocModel, public ::testing::WithParamInterface<BadMove> {};

} // namespace

TEST_P(PowerDocModelBadMove, IsRefusedAndMovesNothing)
{
    addPages(3);
    EXPECT_EQ(PowerDocMovePage(&doc, GetParam().from, GetParam().to), POWERDOC_RANGE_BAD);
    EXPECT_EQ(pageIds(), (std::vector<int32_t>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Moves, PowerDocModelBadMove, ::testing::ValuesIn(kBadMoves), kestrova::test::RowName());

TEST_F(PowerDocModel, FontsAreFoundAgainByPathOrKey)
{
    addPages(1);
    // Starting values that no call returns, so the checks prove both outputs were written.
    int32_t found = -9, index = -9;
    int key = 0;
    // The result is the font's index. found is 0 when the font was added and 1 when an existing
    // entry was reused.
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/f/a.ttf", "Arial", 3, 4, 0x12345, 6, &key, &found, &index), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(doc.fontsChanged, 1);
    EXPECT_EQ(doc.pages[0].fontsAdded, 1);
    const PowerDocFont& font = doc.fonts[0];
    EXPECT_EQ(font.kind, 3);
    EXPECT_EQ(font.flag, 4);
    // Only the low 16 bits of the style are kept: 0x12345 becomes 0x2345.
    EXPECT_EQ(font.style, 0x2345);
    EXPECT_EQ(font.option, 6);
    EXPECT_EQ(font.active, 1);
    // The record holds the caller's pointer itself, not the value behind it.
    EXPECT_EQ(font.key, &key);
    for (const auto& slot : font.faceNames)
        EXPECT_STREQ(slot, "Arial");
    EXPECT_STREQ(font.filePath, "/f/a.ttf");

    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/f/b.ttf", nullptr, 0, 0, 0, 0, nullptr, &found, &index), 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(doc.fonts[1].faceNames[0][0], 0);
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/f/a.ttf", nullptr, 0, 0, 0, 0, nullptr, &found, &index), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(index, 0);
    // The path is new, but the same key pointer leads back to font 0.
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/f/other.ttf", nullptr, 0, 0, 0, 0, &key, &found, &index), 0);
    EXPECT_EQ(found, 1);
    // Paths are compared with case, so B.ttf is not b.ttf. A null key matches nothing either,
    // although font 1 was also added with one.
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/f/B.ttf", nullptr, 0, 0, 0, 0, nullptr, &found, &index), 2);
    EXPECT_EQ(doc.fontCount, 3);

    EXPECT_EQ(PowerDocClearFonts(&doc), POWERDOC_DONE);
    EXPECT_EQ(doc.fontCount, 0);
    EXPECT_EQ(doc.fontsChanged, 0);
}

TEST_F(PowerDocModel, FontNameIsSixteenHexDigitsWithoutTerminator)
{
    int32_t found, index;
    char path[32];
    // Each path is different, so no font is found again and the indexes run up to 26, whose hex
    // form 1a tells hex from decimal.
    for (int i = 0; i <= 26; ++i) {
        std::snprintf(path, sizeof(path), "/f/%d.ttf", i);
        ASSERT_EQ(PowerDocAddFontFromFile(&doc, path, "Face", 0, 0, 0, 0, nullptr, &found, &index), i);
    }
    const PowerDocFont& font = doc.fonts[26];
    EXPECT_EQ(std::memcmp(font.name, "000000000000001a", 16), 0);
    // The name runs straight into the first face name.
    EXPECT_STREQ(font.name, "000000000000001aFace");
}

TEST_F(PowerDocModel, FontArgumentChecks)
{
    PowerDoc untagged{};
    int32_t found = 5, index = 5;
    // The longest accepted path has 259 characters; one more is refused instead of being cut.
    const std::string longest(259, 'x');
    const std::string tooLong(260, 'x');
    const std::string longFace(300, 'f');
    EXPECT_EQ(PowerDocAddFontFromFile(nullptr, "/a", nullptr, 0, 0, 0, 0, nullptr, &found, &index),
              POWERDOC_NULL_RECORD);
    // Both outputs are reset before the record is checked, so a failed call leaves 0 and -1 and
    // not the 5 set above.
    EXPECT_EQ(found, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/a", nullptr, 0, 0, 0, 0, nullptr, nullptr, &index), POWERDOC_NULL_RECORD);
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/a", nullptr, 0, 0, 0, 0, nullptr, &found, nullptr), POWERDOC_NULL_RECORD);
    EXPECT_EQ(PowerDocAddFontFromFile(&untagged, "/a", nullptr, 0, 0, 0, 0, nullptr, &found, &index),
              POWERDOC_NOT_INITIALISED);
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, nullptr, nullptr, 0, 0, 0, 0, nullptr, &found, &index), POWERDOC_NULL_PATH);
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "", nullptr, 0, 0, 0, 0, nullptr, &found, &index), POWERDOC_BAD_PATH);
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, tooLong.c_str(), nullptr, 0, 0, 0, 0, nullptr, &found, &index),
              POWERDOC_BAD_PATH);
    EXPECT_EQ(doc.fontCount, 0);
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, longest.c_str(), longFace.c_str(), 0, 0, 0, 0, nullptr, &found, &index), 0);
    EXPECT_EQ(std::string(doc.fonts[0].filePath), longest);
    // Face names, unlike paths, are cut to fit: 127 of the 300 characters remain.
    EXPECT_EQ(std::string(doc.fonts[0].faceNames[3]), longFace.substr(0, 127));
}

TEST_F(PowerDocModel, FontAfterDeletingTheCurrentPageMarksNoPage)
{
    addPages(4);
    ASSERT_EQ(doc.currentPage, 4);
    // Deletes page 4 while it is current. currentPage stays 4 with two pages left, so no page
    // record matches it: the font is still added, but no page counts it.
    ASSERT_EQ(PowerDocDeletePages(&doc, 2, 3), POWERDOC_RANGE_DONE);
    int32_t found, index;
    EXPECT_EQ(PowerDocAddFontFromFile(&doc, "/f/a.ttf", nullptr, 0, 0, 0, 0, nullptr, &found, &index), 0);
    EXPECT_EQ(doc.pages[0].fontsAdded, 0);
    EXPECT_EQ(doc.pages[1].fontsAdded, 0);
    EXPECT_EQ(qv::core::currentPageRecord(&doc), nullptr);
}

TEST_F(PowerDocModel, AnnotationListOfAPage)
{
    addPages(2);
    EXPECT_EQ(PowerDocReturnPageAnnotsPtr(&doc, 1), doc.pages[0].annotHead);
    EXPECT_EQ(PowerDocReturnPageAnnotsPtr(&doc, 2), doc.pages[1].annotHead);
    // Rules out that the comparison above passed with two null pointers.
    EXPECT_NE(PowerDocReturnPageAnnotsPtr(&doc, 2), nullptr);
    for (int32_t number : {0, -1, 3})
        EXPECT_EQ(PowerDocReturnPageAnnotsPtr(&doc, number), nullptr) << number;
    PowerDoc untagged{};
    EXPECT_EQ(PowerDocReturnPageAnnotsPtr(&untagged, 1), nullptr);
    EXPECT_EQ(PowerDocReturnPageAnnotsPtr(nullptr, 1), nullptr);
}

// A borrowed record shares another record's arrays: it may read them but never
// change or free them.
TEST_F(PowerDocModel, BorrowedRecordLeavesTheOwnersArraysAlone)
{
    addPages(3);
    int32_t found, index;
    PowerDocAddFontFromFile(&doc, "/f/a.ttf", nullptr, 0, 0, 0, 0, nullptr, &found, &index);
    // Copies the pointers, not the arrays behind them. From here only the tag tells the borrower
    // from the owner.
    PowerDoc borrowed = doc;
    std::memcpy(borrowed.tag, "BRNI", 4);
    borrowed.author = nullptr;

    // Clearing borrowed pages reports success but leaves them in place, whereas clearing borrowed
    // fonts has its own code. Clearing everything therefore gets past the pages and stops at the
    // fonts.
    EXPECT_EQ(PowerDocClearPages(&borrowed), POWERDOC_DONE);
    EXPECT_EQ(borrowed.pages, doc.pages);
    EXPECT_EQ(borrowed.pageCount, 3);
    EXPECT_EQ(PowerDocClearFonts(&borrowed), POWERDOC_BORROWED);
    EXPECT_EQ(PowerDocClearAll(&borrowed), POWERDOC_FONTS_NOT_CLEARED);
    EXPECT_EQ(PowerDocCreatePage(&borrowed, 1, 1, 1, 1), POWERDOC_NOT_INITIALISED);
    EXPECT_EQ(PowerDocReCreatePage(&borrowed, 0, 1, 1, 1, 1), POWERDOC_NOT_INITIALISED);
    EXPECT_EQ(PowerDocDeletePages(&borrowed, 0, 0), POWERDOC_RANGE_NOT_INITIALISED);
    EXPECT_EQ(PowerDocMovePage(&borrowed, 0, 1), POWERDOC_RANGE_NOT_INITIALISED);
    EXPECT_EQ(PowerDocAddFontFromFile(&borrowed, "/f/b.ttf", nullptr, 0, 0, 0, 0, nullptr, &found, &index),
              POWERDOC_NOT_INITIALISED);
    // Returns 1 as for a freed page, but the owner's annotations must still be there.
    EXPECT_EQ(qv::core::PowerDocFreePage(&borrowed, 0), 1);
    EXPECT_NE(doc.pages[0].annotHead, nullptr);
    EXPECT_EQ(PowerDocGoToPage(&borrowed, 1), 3);
    EXPECT_EQ(PowerDocReturnPageAnnotsPtr(&borrowed, 2), doc.pages[1].annotHead);
    PowerDocFree(&borrowed); // not the owner: nothing happens
    EXPECT_EQ(std::memcmp(borrowed.tag, "BRNI", 4), 0);
    EXPECT_EQ(doc.pageCount, 3);
}

TEST_F(PowerDocModel, ClearResults)
{
    PowerDoc untagged{};
    EXPECT_EQ(PowerDocClearPages(nullptr), POWERDOC_NULL_RECORD);
    EXPECT_EQ(PowerDocClearPages(&untagged), POWERDOC_NOT_INITIALISED);
    EXPECT_EQ(PowerDocClearFonts(nullptr), POWERDOC_NULL_RECORD);
    EXPECT_EQ(PowerDocClearFonts(&untagged), POWERDOC_NOT_INITIALISED);
    // Clearing everything starts with the pages, so a null or untagged record shows up as pages
    // not cleared and not under its own code.
    EXPECT_EQ(PowerDocClearAll(nullptr), POWERDOC_PAGES_NOT_CLEARED);
    EXPECT_EQ(PowerDocClearAll(&untagged), POWERDOC_PAGES_NOT_CLEARED);
    PowerDocFree(nullptr);
    PowerDocFree(&untagged);

    addPages(2);
    doc.title = heapText16(u"Title");
    EXPECT_EQ(PowerDocClearAll(&doc), POWERDOC_DONE);
    EXPECT_EQ(doc.title, nullptr);
    EXPECT_EQ(doc.pageCount, 0);
    // The tag survives, so pages can be added again without another create.
    EXPECT_EQ(std::memcmp(doc.tag, "KSTI", 4), 0);

    // Clearing the pages starts the next conversion at page 1 with id 0; the
    // fonts survive.
    int32_t found, index;
    PowerDocAddFontFromFile(&doc, "/f/a.ttf", nullptr, 0, 0, 0, 0, nullptr, &found, &index);
    addPages(2);
    EXPECT_EQ(PowerDocClearPages(&doc), POWERDOC_DONE);
    EXPECT_EQ(doc.nextPageId, 0);
    EXPECT_EQ(doc.currentPage, 0);
    EXPECT_EQ(doc.fontCount, 1);
    EXPECT_EQ(PowerDocCreatePage(&doc, 1, 1, 1, 1), 0);
    EXPECT_EQ(doc.pages[0].pageId, 0);
}

TEST_F(PowerDocModel, FreePageChecks)
{
    PowerDoc untagged{};
    EXPECT_EQ(qv::core::PowerDocFreePage(nullptr, 0), -1);
    EXPECT_EQ(qv::core::PowerDocFreePage(&untagged, 0), -2);
    EXPECT_EQ(qv::core::PowerDocFreePage(&doc, 0), 1); // no page array
    addPages(2);
    // Two pages allow the indexes 0 and 1, so the page count itself is already out of range.
    EXPECT_EQ(qv::core::PowerDocFreePage(&doc, 2), -6);
    EXPECT_EQ(qv::core::PowerDocFreePage(&doc, -1), -6);
    // Empties the slot but does not close the gap: the count stays 2, and the id goes from 1 to 0.
    EXPECT_EQ(qv::core::PowerDocFreePage(&doc, 1), 1);
    EXPECT_EQ(doc.pages[1].annotHead, nullptr);
    EXPECT_EQ(doc.pages[1].pageId, 0); // the whole record is cleared
    EXPECT_EQ(doc.pageCount, 2);
}

// The whole life of a model as the conversion and page edits drive it.
TEST_F(PowerDocModel, CreateFillReorderFreeCycle)
{
    int32_t found, index;
    for (int round = 0; round < 3; ++round) {
        // In the second round this releases the pages, fonts and producer left by the first. The
        // third round starts from a record that ClearAll has emptied, so both ways of starting
        // over are covered.
        ASSERT_EQ(create(&doc), 1);
        doc.producer = heapText16(u"Producer");
        addPages(8, {8, 7, 6, 5, 4, 3, 2, 1});
        for (int i = 0; i < 4; ++i) {
            std::string path = "/f/" + std::to_string(i) + ".ttf";
            PowerDocAddFontFromFile(&doc, path.c_str(), "Face", 0, 0, 0, 0, nullptr, &found, &index);
        }
        // The ids become 7, 0, 1 to 6, then 7, 1, 2, 3, 4, 5, 0, 6 after the second move, and 7,
        // 1, 5, 0, 6 after the delete.
        ASSERT_EQ(PowerDocMovePage(&doc, 7, 0), POWERDOC_RANGE_DONE);
        ASSERT_EQ(PowerDocMovePage(&doc, 1, 6), POWERDOC_RANGE_DONE);
        ASSERT_EQ(PowerDocDeletePages(&doc, 2, 4), POWERDOC_RANGE_DONE);
        // The current page (8) outlived the deletes.
        ASSERT_EQ(PowerDocReCreatePage(&doc, 0, 612, 792, 1, 1), 8);
        fillPage(&doc.pages[0], 1, 2);
        // Re-creating index 0 made page 1 current, hence the result 1, although the new page is
        // the sixth.
        ASSERT_EQ(PowerDocCreatePage(&doc, 612, 792, 1, 1), 1);
        fillPage(&doc.pages[5], 6, 1);
        ASSERT_EQ(PowerDocDeletePages(&doc, 5, 5), POWERDOC_RANGE_DONE);
        expectNumbered();
        for (int32_t i = 0; i < doc.pageCount; ++i) {
            // 0 is allowed because it marks a link whose page was deleted.
            for (PowerDocAnnot* a = doc.pages[i].annotHead; a; a = a->next)
                EXPECT_TRUE(a->destPage >= 0 && a->destPage <= doc.pageCount);
        }
        if (round == 1) {
            ASSERT_EQ(PowerDocClearAll(&doc), POWERDOC_DONE);
        }
    }
}

} // namespace
