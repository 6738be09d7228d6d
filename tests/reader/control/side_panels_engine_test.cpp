// The side panels of the form on generated files, with the engine library
// loaded from the install folder: with several documents open each kind of
// left panel shows one widget, the active tab's, whichever tab is active and
// however many are open, and showing panels never makes the window grow;
// larger or smaller thumbnails widen or narrow the panel beside the tabs.
#include "control_fixture.h"

#include "reader/ui/reader_form.h"

#include "support/raw_pdf.h"
#include "support/reader_form_on_engine.h"
#include "support/temp_folder.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

using namespace kstv;
using kestrova::test::RawPdf;

// Two pages and an outline of one entry, so that every panel has content;
// CatalogEntries go into the catalog ("/PageMode /UseOutlines").
std::string OutlinedPdf(const std::string& CatalogEntries = {})
{
    RawPdf Pdf;
    const int Catalog = Pdf.reserve();
    const int Pages = Pdf.reserve();
    const int First = Pdf.reserve();
    const int Second = Pdf.reserve();
    const int Font = Pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const int Page : {First, Second}) {
        const int Content = Pdf.addStream("<< >>", "BT /F1 24 Tf 72 700 Td (Chapter) Tj ET");
        Pdf.set(Page, "<< /Type /Page /Parent " + RawPdf::ref(Pages) +
                          " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + RawPdf::ref(Font) +
                          " >> >> /Contents " + RawPdf::ref(Content) + " >>");
    }
    Pdf.set(Pages, "<< /Type /Pages /Kids [" + RawPdf::ref(First) + " " + RawPdf::ref(Second) + "] /Count 2 >>");
    const int Outlines = Pdf.reserve();
    const int Entry = Pdf.add("<< /Title (Chapter) /Parent " + RawPdf::ref(Outlines) + " /Dest [" +
                              RawPdf::ref(Second) + " /XYZ null null null] >>");
    Pdf.set(Outlines,
            "<< /Type /Outlines /First " + RawPdf::ref(Entry) + " /Last " + RawPdf::ref(Entry) + " /Count 1 >>");
    Pdf.set(Catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(Pages) + " /Outlines " + RawPdf::ref(Outlines) + " " +
                         CatalogEntries + " >>");
    return Pdf.bytes(Catalog);
}

class FormOnEngineTest : public kestrova::test::ReaderFormOnEngine {
protected:
    FormOnEngineTest() : ReaderFormOnEngine(ENGINE_INSTALL_FOLDER) {}
    void SetUp() override
    {
        ReaderFormOnEngine::SetUp();
        QApplication::processEvents();
    }

    // The widgets of one kind of left panel that show, by object name.
    std::vector<std::string> Showing(const char* Prefix) const
    {
        std::vector<std::string> Names;
        for (QWidget* Widget : Form->findChildren<QWidget*>())
            if (Widget->objectName().startsWith(QLatin1String(Prefix)) && Widget->isVisible())
                Names.push_back(Widget->objectName().toStdString());
        return Names;
    }

    kestrova::test::TempFolder Folder;
};

class SidePanelsOnEngineTest : public FormOnEngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(SidePanelsOnEngineTest, EachPanelShowsTheActiveTabsWidgetAloneAndTheWindowKeepsItsSize)
{
    const int Count = GetParam();
    const std::string Bytes = OutlinedPdf();
    for (int N = 1; N <= Count; ++N) {
        const std::string File = Folder.file("outlined" + std::to_string(N) + ".pdf");
        kestrova::test::writeFile(File, Bytes);
        Form->OpenDocument(QString::fromStdString(File));
    }
    ASSERT_EQ(Form->pagesMain->count(), Count);
    QApplication::processEvents();
    const QSize Size = Form->size();

    const struct {
        QToolButton* Button;
        const char* Prefix;
    } Panels[] = {{Form->btnLeftPages, "viewThumb"},
                  {Form->btnLeftBookmarks, "viewBookmarks"},
                  {Form->btnLeftSearch, "viewSearchPanelBase"}};
    // Every tab in turn, each panel in turn on it.
    for (int Tab = Count - 1; Tab >= 0; --Tab) {
        Form->pagesMain->setCurrentIndex(Tab);
        const std::string Id = std::to_string(Form->ActiveDocumentId());
        for (const auto& Panel : Panels) {
            SCOPED_TRACE("tab " + std::to_string(Tab) + ", " + Panel.Prefix);
            ASSERT_TRUE(Panel.Button->isEnabled());
            Panel.Button->click();
            QApplication::processEvents();
            EXPECT_EQ(Showing(Panel.Prefix), std::vector<std::string>{Panel.Prefix + Id});
            EXPECT_EQ(Form->size(), Size);
        }
    }
    // Search from the tool bar, on the first tab, and the side panel that
    // stays shown when the tab changes.
    Form->btnLeftPages->click();
    Form->findChild<QAction*>(QStringLiteral("toolbtnFind"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Showing("viewSearchPanelBase"),
              std::vector<std::string>{"viewSearchPanelBase" + std::to_string(Form->ActiveDocumentId())});
    Form->pagesMain->setCurrentIndex(Count - 1);
    QApplication::processEvents();
    for (const char* Prefix : {"viewThumb", "viewBookmarks", "viewSearchPanelBase"})
        EXPECT_LE(Showing(Prefix).size(), 1u) << Prefix;
    EXPECT_EQ(Showing("viewDoc"), std::vector<std::string>{"viewDoc" + std::to_string(Form->ActiveDocumentId())});
    EXPECT_EQ(Form->size(), Size);
}

INSTANTIATE_TEST_SUITE_P(Tabs, SidePanelsOnEngineTest, ::testing::Values(2, 6));

// The caption above the left panels names the panel the current tab shows:
// a file opening with its outline, and each tab keeping its own panel.
TEST_F(FormOnEngineTest, TheSidePanelsCaptionNamesThePanelOfTheCurrentTab)
{
    const std::string Bytes = OutlinedPdf("/PageMode /UseOutlines");
    for (const char* Name : {"first.pdf", "second.pdf"}) {
        const std::string File = Folder.file(Name);
        kestrova::test::writeFile(File, Bytes);
        Form->OpenDocument(QString::fromStdString(File));
        QApplication::processEvents();
        ASSERT_TRUE(Form->btnLeftBookmarks->isChecked());
        EXPECT_EQ(Form->pnlLeftContainerTop->text(), "Bookmarks");
    }
    Form->pagesMain->setCurrentIndex(0);
    Form->btnLeftPages->click();
    EXPECT_EQ(Form->pnlLeftContainerTop->text(), "Pages");
    Form->pagesMain->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(Form->pnlLeftContainerTop->text(), "Bookmarks");
    Form->btnLeftSearch->click();
    EXPECT_EQ(Form->pnlLeftContainerTop->text(), "Search");
    const struct {
        int Tab;
        const char* Caption;
    } Switches[] = {{0, "Pages"}, {1, "Search"}, {0, "Pages"}};
    for (const auto& Switch : Switches) {
        Form->pagesMain->setCurrentIndex(Switch.Tab);
        QApplication::processEvents();
        EXPECT_EQ(Form->pnlLeftContainerTop->text(), Switch.Caption) << "tab " << Switch.Tab;
    }
}

TEST_F(FormOnEngineTest, ThumbnailSizesResizeThePanelBesideTheTabs)
{
    const std::string File = Folder.file("outlined.pdf");
    kestrova::test::writeFile(File, OutlinedPdf());
    Form->OpenDocument(QString::fromStdString(File));
    Form->btnLeftPages->click();
    QApplication::processEvents();
    const QSize Size = Form->size();
    const int Both = Form->splitterMain->sizes().value(0) + Form->splitterMain->sizes().value(1);
    const struct {
        const char* Item;
        int Width; // the thumbnail size + 40
    } Steps[] = {{"mnuThumbEnlarge", 190}, {"mnuThumbEnlarge", 215}, {"mnuThumbReduce", 190}, {"mnuThumbReduce", 165}};
    for (const auto& Step : Steps) {
        SCOPED_TRACE(std::string(Step.Item) + " to " + std::to_string(Step.Width));
        Form->findChild<QAction*>(QString::fromLatin1(Step.Item))->trigger();
        QApplication::processEvents();
        const QList<int> Sizes = Form->splitterMain->sizes();
        ASSERT_EQ(Sizes.size(), 2);
        EXPECT_EQ(Sizes[0], Step.Width);
        EXPECT_EQ(Sizes[0] + Sizes[1], Both);
        EXPECT_EQ(Form->pnlLeftContainer->width(), Step.Width);
        // The panel ends where the tabs begin, and the thumbnails fill it.
        EXPECT_LT(Form->pnlLeftContainer->geometry().right(), Form->pnlPagesMain->geometry().left());
        EXPECT_LE(Form->tabPages->width(), Step.Width);
        EXPECT_EQ(Form->size(), Size);
    }
}

} // namespace
