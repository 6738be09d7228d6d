// Page text from the real engine's page conversion through the reader's text
// index: search hits with their rectangles on the page, a hit running over
// the page's end, a word joined over a line-end hyphen, selection, and lines
// whose blanks are moves inside one string.
#include "reader/document/document_file.h"

#include "quorvel/conversion.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

// Pages with these contents, F1 being Helvetica.
std::string ContentPages(const std::vector<std::string>& Contents)
{
    RawPdf Pdf;
    const int Catalog = Pdf.reserve();
    const int Tree = Pdf.reserve();
    const int Font = Pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string Kids;
    for (const std::string& Content : Contents) {
        const int Stream = Pdf.addStream("<< >>", Content);
        const int Page = Pdf.add("<< /Type /Page /Parent " + RawPdf::ref(Tree) +
                                 " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + RawPdf::ref(Font) +
                                 " >> >> /Contents " + RawPdf::ref(Stream) + " >>");
        Kids += RawPdf::ref(Page) + " ";
    }
    Pdf.set(Tree, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Contents.size()) + " >>");
    Pdf.set(Catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(Tree) + " >>");
    return Pdf.bytes(Catalog);
}

// Pages of Helvetica 12 text, each line at x 72 from y 700 down by 20.
std::vector<std::string> TextPages(const std::vector<std::vector<std::string>>& Pages)
{
    std::vector<std::string> Contents;
    for (const std::vector<std::string>& Lines : Pages) {
        std::string Content = "BT /F1 12 Tf 72 700 Td";
        for (std::size_t K = 0; K < Lines.size(); ++K)
            Content += (K ? " 0 -20 Td (" : " (") + Lines[K] + ") Tj";
        Contents.push_back(Content + " ET");
    }
    return Contents;
}

class ReaderPageTextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PdfInit(), PDF_INIT_DONE); }
    void TearDown() override
    {
        PowerDocFree(&Model_);
        if (Handle_.document)
            PdfDocFree(&Handle_);
        PdfTerminate();
    }

    // Opens the pages and indexes each the way the build thread does.
    void Open(const std::vector<std::vector<std::string>>& Pages) { OpenContents(TextPages(Pages)); }
    void OpenContents(const std::vector<std::string>& Contents)
    {
        const std::string Path = Folder_.file("text.pdf");
        writeFile(Path, ContentPages(Contents));
        ASSERT_EQ(PdfDocInit(&Handle_, u16Path(Path).c_str(), 0, nullptr, 1), 1);
        ASSERT_EQ(PowerDocCreate(&Model_, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, nullptr, 0), POWERDOC_DONE);
        const auto Count = static_cast<std::int32_t>(Contents.size());
        std::vector<PowerDocPageInfo> Infos(Contents.size());
        ASSERT_EQ(Pdf2PowerDocPageRangeInfo(&Handle_, 1, Count, 1, 1, Infos.data()), Count);
        Doc_.SetTempFolder(Root_.Temp());
        Doc_.UpdateProperties([&](TDocProperties& P) { P.Permissions = 0xFFFFFFFF; });
        ASSERT_TRUE(Doc_.Open(Count));
        for (std::int32_t P = 1; P <= Count; ++P) {
            const PowerDocPageInfo& I = Infos[std::size_t(P - 1)];
            TDocumentPage& Page = *Doc_.GetPageObject(P);
            Page.SetPageInfoNoCS(false, I.width, I.height, I, I.rotation, I.cropWidth, I.cropHeight,
                                 {I.cropX1, I.cropY1, I.cropX2, I.cropY2});
            ASSERT_EQ(Pdf2PowerDocPageRange(&Handle_, &Model_, std::uint32_t(P), std::uint32_t(P), 1, 1, nullptr,
                                            nullptr, nullptr, 0, -1, 1, 1),
                      PDF_CONVERT_DONE);
            const PowerDocPage& Converted = Model_.pages[Model_.pageCount - 1];
            ASSERT_EQ(Converted.pageNumber, P);
            Page.SetBuilt(true);
            Page.AddAnnotations(Converted.annotHead, Doc_.Permissions());
            ASSERT_TRUE(Doc_.AddSearchText(P, false, Converted.textRunHead));
            ASSERT_EQ(PowerDocClearPages(&Model_), POWERDOC_DONE);
            TDocPageInfo Layout;
            Layout.Zoom = 1.0;
            Page.UpdateCoords(Layout, DocumentViewKind, false);
        }
    }
    TSearchResultList Search(const std::u16string& Pattern)
    {
        TSearchResultList Results;
        bool Partial = true;
        Doc_.SearchText(Pattern, &Results, Partial, 80, true, false);
        EXPECT_FALSE(Partial);
        return Results;
    }

    TestRoot Root_;
    TempFolder Folder_;
    PdfDocHandle Handle_{};
    PowerDoc Model_{};
    TDocumentFile Doc_;
};

TEST_F(ReaderPageTextTest, HitsLieWhereTheirWordsAreDrawn)
{
    Open({{"The quick brown fox jumps", "over the lazy dog near the", "river bank alpha"}, {"beta gamma delta"}});
    const TSearchResultList Lazy = Search(u"LAZY");
    ASSERT_EQ(Lazy.size(), 1u);
    EXPECT_EQ(Lazy[0]->Page, 1);
    EXPECT_EQ(Lazy[0]->Text, u"lazy");
    // "over the " is 46.7 points of Helvetica 12; the second line's baseline
    // lies 792 - 680 = 112 points below the top of the page.
    EXPECT_NEAR(Lazy[0]->Left, 72 + 46.7, 2);
    EXPECT_LE(Lazy[0]->Top, 112);
    EXPECT_GE(Lazy[0]->Bottom, 106);
    EXPECT_LT(Lazy[0]->Bottom - Lazy[0]->Top, 20);
    EXPECT_GT(Lazy[0]->Right - Lazy[0]->Left, 20);

    // The last word of page 1 and the first of page 2.
    const TSearchResultList Across = Search(u"alpha beta");
    ASSERT_EQ(Across.size(), 1u);
    EXPECT_EQ(Across[0]->Page, 1);
    ASSERT_TRUE(Across[0]->Next);
    EXPECT_EQ(Across[0]->Next->Page, 2);
    EXPECT_EQ(Across[0]->Next->Pos, 0);
    EXPECT_NEAR(Across[0]->Next->Left, 72, 2);

    // A phrase over a line end has a rectangle on each line.
    const TSearchResultList Lines = Search(u"jumps over");
    ASSERT_EQ(Lines.size(), 1u);
    ASSERT_TRUE(Lines[0]->Next);
    EXPECT_EQ(Lines[0]->Next->Page, 1);
    EXPECT_NEAR(Lines[0]->Next->Left, 72, 2);
    EXPECT_GT(Lines[0]->Next->Top, Lines[0]->Top + 15);
}

// A word in quotes: the hit's rectangle is the word's, without the quotes
// ("the " is 20 points of Helvetica 12, the opening quote 4, "Huardest" 48.7).
TEST_F(ReaderPageTextTest, AHitInQuotesCoversTheWordAlone)
{
    Open({{"the \\223Huardest\\224 case"}});
    const TSearchResultList Hits = Search(u"Huardest");
    ASSERT_EQ(Hits.size(), 1u);
    EXPECT_EQ(Hits[0]->Text, u"Huardest");
    EXPECT_NEAR(Hits[0]->Left, 72 + 20 + 4, 1.5);
    EXPECT_LE(Hits[0]->Right, 72 + 20 + 4 + 48.7 + 2);
}

TEST_F(ReaderPageTextTest, AWordBrokenOverALineEndHyphenIsFoundWhole)
{
    Open({{"a good exam-", "ple of it"}});
    const TSearchResultList Found = Search(u"example");
    ASSERT_EQ(Found.size(), 1u);
    ASSERT_TRUE(Found[0]->Next);
    EXPECT_GT(Found[0]->Next->Top, Found[0]->Top + 15);
    TDrawPage Request;
    Request.PageNumber = 1;
    ASSERT_TRUE(Doc_.SelectLoad(&Request));
    ASSERT_TRUE(Request.CharRects);
    Request.SelectionFirst = 0; // the whole page
    Request.SelectionLast = std::int32_t(Request.CharRects->size()) - 1;
    ASSERT_TRUE(Doc_.SelectChars(&Request));
    EXPECT_EQ(Doc_.SelectedText(), u"a good example\nof it");
}

TEST_F(ReaderPageTextTest, SelectingAPageGivesItsLines)
{
    Open({{"The quick brown fox", "jumps over the dog"}});
    TDrawPage Request;
    Request.PageNumber = 1;
    Request.Zoom = 1.0;
    ASSERT_TRUE(Doc_.SelectLoad(&Request));
    ASSERT_TRUE(Request.CharRects);
    ASSERT_TRUE(Request.CharRects);
    Request.SelectionFirst = 0; // the whole page
    Request.SelectionLast = std::int32_t(Request.CharRects->size()) - 1;
    ASSERT_TRUE(Doc_.SelectChars(&Request));
    ASSERT_TRUE(Request.SelRects);
    EXPECT_EQ(Request.SelRects->size(), 2u);
    EXPECT_EQ(Doc_.SelectedText(), u"The quick brown fox\njumps over the dog");
}

TEST_F(ReaderPageTextTest, WordsOfLinesSetWithMovesAreFoundHighlightedAndCopiedAsWords)
{
    // Two lines of Helvetica 12, each one string whose blanks are moves (as
    // typesetters write justified lines).
    OpenContents({"BT /F1 12 Tf 14 TL 72 700 Td [(Searching)-333(words)-250(on)-333(lines)-300(set)] TJ T* "
                  "[(with)-333(moves)-280(between)-333(them.)] TJ ET"});

    // The hit is the word, its context the words that follow it.
    const TSearchResultList Words = Search(u"words");
    ASSERT_EQ(Words.size(), 1u);
    EXPECT_EQ(Words[0]->Text, u"words");
    EXPECT_EQ(Words[0]->Context.substr(0, 34), u"words on lines set with moves betw");
    EXPECT_FALSE(Words[0]->Next);

    // Only the word is highlighted: "Searching" is 52.7 points wide and
    // followed by a blank of 4 points; "words" is 32 points wide (and the
    // rectangle a little wider on the right).
    EXPECT_NEAR(Words[0]->Left, 72 + 52.7 + 4, 2);
    EXPECT_GE(Words[0]->Right - Words[0]->Left, 31);
    EXPECT_LE(Words[0]->Right - Words[0]->Left, 36);

    // A word of the second line lies on the second line.
    const TSearchResultList Moves = Search(u"moves");
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0]->Text, u"moves");
    EXPECT_GT(Moves[0]->Top, Words[0]->Top + 10);

    // Copying the page gives the words with blanks and the line break.
    TDrawPage Request;
    Request.PageNumber = 1;
    ASSERT_TRUE(Doc_.SelectLoad(&Request));
    ASSERT_TRUE(Request.CharRects);
    Request.SelectionFirst = 0; // the whole page
    Request.SelectionLast = std::int32_t(Request.CharRects->size()) - 1;
    ASSERT_TRUE(Doc_.SelectChars(&Request));
    EXPECT_EQ(Doc_.SelectedText(), u"Searching words on lines set\nwith moves between them.");
}

} // namespace
