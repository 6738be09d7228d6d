// The metadata sweep: every file of the shared corpus that opens goes through
// the reader's metadata calls (permissions, properties, page mode, bookmarks
// and their release) and the object inspector (the trailer and the first
// objects with their stream data, and one level below each) and must give
// their result codes, never a crash, hang or leak. Run under the sanitizers
// too.
#include "quorvel/handle.h"
#include "quorvel/inspector.h"
#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"
#include "support/corpus.h"
#include "support/packed_field.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kestrova::test::fieldValue;

namespace {

// The test parameter is the path of one corpus file, so a failure is reported against that file's
// own case.
class MetadataCorpus : public kestrova::test::CorpusFileTest<kestrova::test::EngineTest> {};

// Nodes of a tree whose destination page lies outside 0..pages; -1 for a
// tree deeper than the outline limit.
int badNodes(const PowerDocBookmark* b, int pages, int depth)
{
    // This comes before the null check, so a node at depth 64 already gives -1 through its empty
    // child list at 65. The deepest level that passes is 63.
    if (depth > 64)
        return -1;
    int bad = 0;
    for (; b; b = b->next) {
        // Pages count from 1 and 0 is accepted as well: with 3 pages, 0 to 3 pass and 4 is
        // counted.
        if (b->kind == 1 && (b->destPage < 0 || b->destPage > pages))
            ++bad;
        // A node with a bad page and a wrong level adds 2, so the result counts faults rather than
        // nodes.
        if (b->level != depth)
            ++bad;
        int below = badNodes(b->firstChild, pages, depth + 1);
        // The -1 must go up unchanged. Added to the sum, it would cancel one real fault and could
        // turn 1 into 0, which reads as a good tree.
        if (below < 0)
            return -1;
        bad += below;
    }
    return bad;
}

// Lists the trailer and objects 1 to 40, and one level below every
// container record; a problem, or "".
std::string inspect(PdfDocHandle& h)
{
    // Number 0 lists the trailer. A number the file does not use is no problem as long as the
    // result and the list agree on 0 records.
    for (int32_t num = 0; num <= 40; ++num) {
        PdfObjInfo* list = nullptr;
        int32_t made = PdfGetPdfObjInfo(&h, num, nullptr, nullptr, &list, 1);
        int32_t count = 0;
        for (PdfObjInfo* r = list; r; r = r->next) {
            ++count;
            if (!r->container)
                continue;
            PdfObjInfo* below = nullptr;
            // The result is not checked here. The call is made for the walk itself, which has to
            // survive damaged objects, and for a list that can be freed.
            PdfGetPdfObjInfo(&h, num, nullptr, r, &below, 0);
            PdfFreePdfObjInfo(&below);
        }
        // The result may also be the negated count: a list of 5 records passes with 5 or -5, but
        // not with 4.
        if (made != count && made != -count)
            return "object " + std::to_string(num) + " made " + std::to_string(made) + " of " + std::to_string(count) +
                   " records; ";
        if (PdfFreePdfObjInfo(&list) != count)
            return "object " + std::to_string(num) + " freed a different count; ";
    }
    return "";
}

// Collects the problems of one file as text instead of stopping at the first. A file that does not
// open gives "", so it passes.
std::string readMetadataOf(const std::string& path)
{
    PdfDocHandle h{};
    if (PdfDocInit(&h, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1) != 1) {
        // A failed open can still leave a document in the handle, which then has to be freed.
        if (h.document)
            PdfDocFree(&h);
        return "";
    }
    std::string outcome;
    int pages = PdfDocGetPageCount(&h);
    uint32_t permissions = 0;
    int32_t keyBits = 0, isAES = 0, revision = 0;
    int got = Pdf2PowerDocGetPermissions(&h, &permissions, &keyBits, &isAES, &revision);
    if (got != 1 && got != -3)
        outcome += "permissions gave " + std::to_string(got) + "; ";
    // Revision 0 marks a file without encryption, and such a file must grant exactly the full set
    // of permissions.
    if (got == 1 && revision == 0 && permissions != POWERDOC_PERMIT_ALL)
        outcome += "unencrypted permissions " + std::to_string(permissions) + "; ";

    PowerDoc doc{};
    // Both extraction calls below write into this one document, so it is freed after the page mode
    // has been checked.
    PowerDocCreate(&doc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    got = Pdf2PowerDocExtractDocProperties(&h, &doc);
    if (got != 1 && got != -7)
        outcome += "properties gave " + std::to_string(got) + "; ";
    got = Pdf2PowerDocExtractDocPref(&h, &doc);
    if (got != 1 && got != -7 && got != -8)
        outcome += "page mode gave " + std::to_string(got) + "; ";
    // Checked whatever the call returned, so a failing call must leave a page mode within 0 to 5
    // too.
    if (doc.pageMode < 0 || doc.pageMode > 5)
        outcome += "page mode " + std::to_string(doc.pageMode) + "; ";
    PowerDocFree(&doc);

    PowerDocBookmark* tree = nullptr;
    got = Pdf2PowerDocExtractBookmarks(&h, &tree);
    if (got != 1 && got != -1 && got != -2)
        outcome += "bookmarks gave " + std::to_string(got) + "; ";
    // The -1 for a tree that is too deep is nonzero as well, so it is reported here as "-1".
    if (int bad = badNodes(tree, pages, 0))
        outcome += "bookmark nodes out of order: " + std::to_string(bad) + "; ";
    if (tree && Pdf2PowerDocFreeBookmarks(&tree) != PDF_BOOKMARKS_DONE)
        outcome += "freeing the bookmarks failed; ";
    // Freeing takes the address of the head and must reset it to null, so that the caller keeps no
    // dangling pointer.
    if (tree)
        outcome += "the tree's head stayed set; ";
    // The inspector reads through the handle, so it has to run before the document is freed.
    outcome += inspect(h);
    PdfDocFree(&h);
    return outcome;
}

} // namespace

// Comparing with "" makes a failure print the whole list of problems for the file.
TEST_P(MetadataCorpus, PermissionsPropertiesPageModeAndBookmarks) { EXPECT_EQ(readMetadataOf(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Files, MetadataCorpus, ::testing::ValuesIn(kestrova::test::corpusSweep({"qpdf", "faults"})),
                         kestrova::test::corpusCaseName);

namespace {

class MetadataCorpusFiles : public kestrova::test::EngineTest {
protected:
    PdfDocHandle h{};
    void TearDown() override
    {
        // Runs after a failed ASSERT too, which leaves the test body early, and frees the document
        // before the base class's teardown.
        if (h.document)
            PdfDocFree(&h);
        EngineTest::TearDown();
    }
    bool open(const std::string& name)
    {
        std::string path = kestrova::test::corpusFile("qpdf", name);
        return PdfDocInit(&h, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1) == 1;
    }
};

std::string title(const PowerDocBookmark* b)
{
    std::string out;
    // Keeps the low byte of a UTF-16 unit, which is enough for the ASCII titles expected below. A
    // null title gives "".
    for (const char16_t* c = b->title; c && *c; ++c)
        out += static_cast<char>(*c);
    return out;
}

} // namespace

TEST_F(MetadataCorpusFiles, OutlineOfThreeLevels)
{
    if (!open("examples__qtest__bookmarks__1.pdf"))
        GTEST_SKIP() << "no corpus at " << kestrova::test::corpusFolder();
    PowerDocBookmark* tree = nullptr;
    ASSERT_EQ(Pdf2PowerDocExtractBookmarks(&h, &tree), PDF_BOOKMARKS_DONE);
    ASSERT_NE(tree, nullptr);
    // The nodes are reached from one another, so each pointer is asserted before the next step
    // reads through it.
    const PowerDocBookmark* isis = tree->next;
    ASSERT_NE(isis, nullptr);
    const PowerDocBookmark* amanda = isis->firstChild;
    ASSERT_NE(amanda, nullptr);
    const PowerDocBookmark* isosicle = amanda->firstChild;
    ASSERT_NE(isosicle, nullptr);
    const PowerDocBookmark* sandy = amanda->next;
    ASSERT_NE(sandy, nullptr);
    ASSERT_NE(sandy->firstChild, nullptr);
    // The titles name their target page counting from 0, while destPage counts from 1: "-> 15"
    // becomes 16. The fit codes expected are /XYZ 0, /Fit 1, /FitH 2, /FitV 3 and /FitR 4. Levels
    // start at 0.
    struct Case {
        const PowerDocBookmark* node;
        const char* title;
        int level, page, fit;
    } cases[] = {
        {tree, "Trepak 2 -> 15: /XYZ 66 756 3", 0, 16, 0},
        {isis, "Isis 1 -> 5: /XYZ null null null", 0, 6, 0},
        {amanda, "Amanda 1.1 -> 11: /Fit", 1, 12, 1},
        {isosicle, "Isosicle 1.1.1 -> 12: /FitV 100", 2, 13, 3},
        {sandy, "Sandy 1.2 -> 13: /FitH 792", 1, 14, 2},
        {sandy->firstChild, "Trepsichord 1.2.1 -> 1: /FitR 66 714 180 770", 2, 2, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title(c.node), c.title);
        EXPECT_EQ(c.node->kind, 1) << c.title;
        EXPECT_EQ(c.node->level, c.level) << c.title;
        EXPECT_EQ(c.node->destPage, c.page) << c.title;
        EXPECT_EQ(c.node->destFit, c.fit) << c.title;
    }
    Pdf2PowerDocFreeBookmarks(&tree);
}

TEST_F(MetadataCorpusFiles, LinearisedFile)
{
    if (!open("qpdf__qtest__qpdf__c-linearized.pdf"))
        GTEST_SKIP() << "no corpus at " << kestrova::test::corpusFolder();
    PowerDoc doc{};
    PowerDocCreate(&doc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(Pdf2PowerDocExtractDocProperties(&h, &doc), PDF_METADATA_DONE);
    EXPECT_EQ(doc.isLinearized, 1);
    PowerDocFree(&doc);
}

TEST_F(MetadataCorpusFiles, AesFileWithoutUserPassword)
{
    if (!open("qpdf__qtest__qpdf__V4-aes.pdf"))
        GTEST_SKIP() << "no corpus at " << kestrova::test::corpusFolder();
    uint32_t permissions = 0;
    int32_t keyBits = 0, isAES = 0, revision = 0;
    ASSERT_EQ(Pdf2PowerDocGetPermissions(&h, &permissions, &keyBits, &isAES, &revision), PDF_METADATA_DONE);
    // The mask leaves other bits of the value out of this comparison; the password bit is tested
    // on its own below.
    EXPECT_EQ(permissions & POWERDOC_PERMIT_ALL, static_cast<uint32_t>(POWERDOC_PERMIT_ALL));
    EXPECT_EQ(permissions & POWERDOC_USER_PASSWORD_REQUIRED, 0u);
    EXPECT_EQ(keyBits, 128);
    EXPECT_EQ(isAES, 1);
    EXPECT_EQ(revision, 4);
    PowerDoc doc{};
    PowerDocCreate(&doc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(Pdf2PowerDocExtractDocProperties(&h, &doc), PDF_METADATA_DONE);
    EXPECT_EQ(fieldValue(doc.creationDate.valid), 1);
    EXPECT_EQ(fieldValue(doc.creationDate.year), 2003);
    // The sign and the hours of the time zone are stored apart, so an offset of -3 hours is '-'
    // and 3.
    EXPECT_EQ(fieldValue(doc.creationDate.utSign), '-');
    EXPECT_EQ(doc.creationDate.utHours, 3);
    PowerDocFree(&doc);
}
