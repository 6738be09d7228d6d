// Page Up and Page Down through a document on the real engine, in fit width
// (pages taller than the window) and fit page: every line of every page is
// shown whole on some screen on the way down and on the way back up.
#include "reader/document/search_result.h"

#include "viewed_document_fixture.h"

#include "support/raw_pdf.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

constexpr int PagingPages = 4;
// Lines from the very top of each page to its very bottom (Helvetica 20 pt).
constexpr int PagingLineTops[] = {780, 690, 560, 400, 250, 120, 40, 22};

std::string PagingLine(int Page, int Line) { return "line " + std::to_string(Page) + "x" + std::to_string(Line); }

std::string PagingPdf()
{
    std::vector<PlainPage> Pages;
    for (int P = 1; P <= PagingPages; ++P) {
        std::string Text;
        for (int L = 0; L < int(std::size(PagingLineTops)); ++L)
            Text +=
                "BT /F1 20 Tf 72 " + std::to_string(PagingLineTops[L] - 14) + " Td (" + PagingLine(P, L) + ") Tj ET ";
        Pages.push_back({612, 792, 0, "", Text});
    }
    return pagesPdf(Pages, helveticaF1);
}

struct PagingCase {
    const char* Name;
    void (TViewedDocument::*Fit)();
};

class PagingEngineTest : public ViewedDocumentUseTest, public ::testing::WithParamInterface<PagingCase> {
protected:
    // Where each line lies in the document plane (top, bottom), as the
    // engine's text index places it.
    std::vector<std::pair<std::int64_t, std::int64_t>> LinePlaces(TViewedDocument& Doc, std::vector<std::string>& Names)
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> Places;
        const TDocMView& View = *Doc.DocView();
        for (int P = 1; P <= PagingPages; ++P)
            for (int L = 0; L < int(std::size(PagingLineTops)); ++L) {
                const std::string Name = PagingLine(P, L);
                TSearchResultList Hits;
                bool Partial = false;
                EXPECT_TRUE(
                    Doc.Model()->SearchText(std::u16string(Name.begin(), Name.end()), &Hits, Partial, 80, true, true))
                    << Name;
                if (Hits.size() != 1)
                    continue;
                const TDocPageInfo& Info = View.Pages()[std::size_t(Hits[0]->Page - 1)];
                const double Scale = double(Info.PageHeight) / 792.0;
                Names.push_back(Name);
                Places.emplace_back(Info.PageTop + std::int64_t(Hits[0]->Top * Scale),
                                    Info.PageTop + std::int64_t(Hits[0]->Bottom * Scale + 0.999));
            }
        return Places;
    }
};

TEST_P(PagingEngineTest, EveryLineIsShownWholeOnTheWayDownAndBackUp)
{
    const std::string File = Folder_.file("paging.pdf");
    writeFile(File, PagingPdf());
    TViewedDocument& Doc = Open(File, 100);
    (Doc.*GetParam().Fit)();
    Paint(Doc);
    TDocMView& View = *Doc.DocView();
    std::vector<std::string> Names;
    const auto Places = LinePlaces(Doc, Names);
    ASSERT_EQ(Places.size(), std::size_t(PagingPages) * std::size(PagingLineTops));

    for (const Qt::Key Key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        SCOPED_TRACE(Key == Qt::Key_PageDown ? "down" : "up");
        std::vector<std::int64_t> Screens{View.ScrollY()};
        for (int Press = 0; Press < 100; ++Press) {
            QTest::keyClick(&View, Key);
            if (View.ScrollY() == Screens.back())
                break;
            Screens.push_back(View.ScrollY());
            // The page shown at the top of the screen is the current page.
            EXPECT_EQ(Doc.CurrentPage(), View.CurrentPageNumber());
        }
        std::int64_t MaxX = 0, MaxY = 0;
        View.MaxScroll(MaxX, MaxY);
        EXPECT_EQ(Screens.back(), Key == Qt::Key_PageDown ? MaxY : 0);
        for (std::size_t K = 0; K < Places.size(); ++K) {
            const bool Shown = std::any_of(Screens.begin(), Screens.end(), [&](std::int64_t Top) {
                return Places[K].first >= Top && Places[K].second <= Top + View.ClientHeight();
            });
            EXPECT_TRUE(Shown) << Names[K] << " is never shown whole";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, PagingEngineTest,
                         ::testing::Values(PagingCase{"FitWidth", &TViewedDocument::ZoomDocFitToWidth},
                                           PagingCase{"FitPage", &TViewedDocument::ZoomDocFitToPage}),
                         [](const ::testing::TestParamInfo<PagingCase>& Info) { return Info.param.Name; });

} // namespace
