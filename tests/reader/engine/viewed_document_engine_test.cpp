// A viewed document on the real engine: an encrypted file opened through the
// password prompt, shown, and its first page drawn in the view; bookmarks,
// links, search and selection used with the mouse and keys; every kind of
// form field filled in place, saved and shown again; pages turned and moved
// through the model, shown in both views.
#include "reader/ui/viewed_document.h"

#include "reader/document/annotation.h"
#include "reader/document/build_thread.h"
#include "reader/document/form_field.h"
#include "reader/document/permissions.h"
#include "reader/ui/annotation_dialog.h"
#include "reader/ui/field_editor.h"
#include "reader/ui/link_actions.h"
#include "reader/ui/search_panel.h"
#include "reader/ui/sizeable_combo_box.h"
#include "reader/ui/small_dialogs.h"

#include "../ui/qt_application.h"
#include "linked_engine.h"
#include "../document/rotate_request.h"
#include "viewed_document_fixture.h"

#include "support/corpus.h"
#include "support/fixture_pdf.h"
#include "support/form_fixture.h"
#include "support/packed_field.h"
#include "support/qpdf_check.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "toolkit/document.h"
#include "support/test_root.h"
#include "test_paths.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

TEST(ViewedDocumentEngineTest, AnEncryptedFileOpensThroughThePromptAndItsFirstPageIsDrawn)
{
    const std::string File = corpusFile("qpdf", "qpdf__qtest__qpdf__enc-R3,V2,U=view,O=master.pdf");
    if (!std::filesystem::exists(File))
        GTEST_SKIP() << "no corpus at " << corpusFolder();
    Application();
    TestRoot Root;
    std::filesystem::create_directories(Root.Temp());
    ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
    BindLinkedEngine();
    {
        QWidget Form;
        Form.resize(800, 600);
        QWidget* Sheet = new QWidget(&Form);
        (new QVBoxLayout(&Form))->addWidget(Sheet);
        QWidget Left, Bookmarks, Pages, Search;
        TViewedDocument Doc(&Form, Sheet, &Left, &Bookmarks, &Pages, &Search, 0, nullptr);
        Doc.TempFolder = Doc.DataFolder = Root.Temp();
        int Prompts = 0;
        Doc.OnPasswordRequest = [&](TViewedDocument&, const std::u16string&, std::u16string& Password, std::int32_t,
                                    bool&) {
            ++Prompts;
            Password = u"view";
        };
        ASSERT_TRUE(Doc.Open(u16Path(File)));
        EXPECT_EQ(Prompts, 1);
        EXPECT_EQ(Doc.Password(), u"view");
        Form.show();
        Doc.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        TDocMView& View = *Doc.DocView();
        QImage Buffer(View.ClientWidth(), View.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
        View.PaintPages(Buffer, QRect());
        const TDocPageInfo& First = View.Pages().front();
        int White = 0, Ink = 0;
        for (std::int64_t Y = First.PageTop;
             Y < std::min<std::int64_t>(First.PageTop + First.PageHeight, Buffer.height()); Y += 3)
            for (std::int64_t X = First.PageLeft; X < First.PageLeft + First.PageWidth; X += 3) {
                const int Gray = qGray(Buffer.pixel(int(X - View.ScrollX()), int(Y - View.ScrollY())));
                White += Gray > 240;
                Ink += Gray < 128;
            }
        EXPECT_GT(White, 100); // the page, not the error page's text or the background
        EXPECT_GT(Ink, 0);
    }
    ClearEnginePointers();
    PdfTerminate();
}

// An encrypted file opened with its password: the properties dialog shows
// its information as written (the program, the producer, the dates), not
// the strings' encrypted bytes.
TEST(ViewedDocumentEngineTest, ThePropertiesOfAnEncryptedFileShowItsInformation)
{
    Application();
    TestRoot Root;
    TempFolder Folder;
    std::filesystem::create_directories(Root.Temp());
    ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
    BindLinkedEngine();
    {
        FixtureOptions Options;
        Options.encryption = FixtureEncryption::Rc4_128;
        Options.userPassword = "view";
        Options.ownerPassword = "owner";
        Options.info = {{"Creator", "Writer"},
                        {"Producer", "LibreOffice 6.4"},
                        {"CreationDate", "D:20200102030405Z"},
                        {"ModDate", "D:20210203040506Z"}};
        const std::string File = Folder.file("protected.pdf");
        writeFile(File, buildFixturePdf(Options));
        QWidget Form, Sheet, Left, Bookmarks, Pages, Search;
        TViewedDocument Doc(&Form, &Sheet, &Left, &Bookmarks, &Pages, &Search, 0, nullptr);
        Doc.TempFolder = Doc.DataFolder = Root.Temp();
        Doc.OnPasswordRequest = [](TViewedDocument&, const std::u16string&, std::u16string& Password, std::int32_t,
                                   bool&) { Password = u"view"; };
        ASSERT_TRUE(Doc.Open(u16Path(File)));
        const std::shared_ptr<const TDocProperties> Properties = Doc.GetProperties();
        ASSERT_TRUE(Properties);
        TfrmDocProp Dialog;
        Dialog.LoadProperties(*Properties);
        EXPECT_EQ(Dialog.RowText("lblApplication"), "Writer");
        EXPECT_EQ(Dialog.RowText("lblProducer"), "LibreOffice 6.4");
        EXPECT_EQ(fieldValue(Properties->CreationDate.year), 2020);
        EXPECT_EQ(fieldValue(Properties->ModDate.year), 2021);
        EXPECT_FALSE(Dialog.RowText("lblCreated").isEmpty());
        EXPECT_EQ(Dialog.RowText("lblCreated"), TfrmDocProp::DateText(Properties->CreationDate));
        EXPECT_EQ(Dialog.RowText("lblModified"), TfrmDocProp::DateText(Properties->ModDate));
    }
    ClearEnginePointers();
    PdfTerminate();
}

// ---- A document used through the view, the trees and the field editor, as
// a user does, on files made here.

// Five pages showing "Page N" (Helvetica, 24 pt, at 72/700); page 1 also
// shows "a needle here" and page 3 "the needle again". An outline "Intro"
// (page 1), "Chapter Two" (page 2) with its child "Section" (page 3 at
// 0/400) and "Web" (a web address); on page 1 three links: to page 4, to a web address and to a
// script.
std::string NavigationPdf()
{
    RawPdf Pdf;
    const int Catalog = Pdf.reserve();
    const int PagesNum = Pdf.reserve();
    const int Font = Pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::vector<int> Page;
    for (int N = 1; N <= 5; ++N)
        Page.push_back(Pdf.reserve());
    const auto Ref = [](int Num) { return RawPdf::ref(Num); };
    const auto Link = [&](const std::string& Rect, const std::string& Action) {
        return Pdf.add("<< /Type /Annot /Subtype /Link /Rect [" + Rect + "] /Border [0 0 0] " + Action + " >>");
    };
    const std::string Annots = "[" + Ref(Link("72 600 272 640", "/Dest [" + Ref(Page[3]) + " /XYZ null null null]")) +
                               " " + Ref(Link("72 540 272 580", "/A << /S /URI /URI (https://example.org/nav) >>")) +
                               " " + Ref(Link("72 480 272 520", "/A << /S /URI /URI (javascript:alert\\(1\\)) >>")) +
                               "]";
    // On page 2 a note and a reply to it.
    const int Note = Pdf.add("<< /Type /Annot /Subtype /Text /Rect [72 600 92 620] /T (Ann) /Contents (Check this) "
                             "/CreationDate (D:20240301080000) >>");
    const int Reply = Pdf.add("<< /Type /Annot /Subtype /Text /Rect [72 560 92 580] /T (Bob) /Contents (Done) "
                              "/IRT " +
                              Ref(Note) + " /CreationDate (D:20240301090000) >>");
    for (int N = 1; N <= 5; ++N) {
        std::string Text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(N) + ") Tj ET";
        if (N == 1)
            Text += " BT /F1 24 Tf 72 300 Td (a needle here) Tj ET";
        if (N == 3)
            Text += " BT /F1 24 Tf 72 200 Td (the needle again) Tj ET";
        const int Content = Pdf.addStream("<< >>", Text);
        Pdf.set(Page[N - 1], "<< /Type /Page /Parent " + Ref(PagesNum) +
                                 " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + Ref(Font) +
                                 " >> >> /Contents " + Ref(Content) +
                                 (N == 1   ? " /Annots " + Annots
                                  : N == 2 ? " /Annots [" + Ref(Note) + " " + Ref(Reply) + "]"
                                           : "") +
                                 " >>");
    }
    std::string Kids;
    for (int Num : Page)
        Kids += Ref(Num) + " ";
    Pdf.set(PagesNum, "<< /Type /Pages /Kids [" + Kids + "] /Count 5 >>");
    const int Outlines = Pdf.reserve();
    const int Intro = Pdf.reserve();
    const int Two = Pdf.reserve();
    const int Section = Pdf.reserve();
    const int Web = Pdf.reserve();
    Pdf.set(Outlines, "<< /Type /Outlines /First " + Ref(Intro) + " /Last " + Ref(Web) + " /Count 4 >>");
    Pdf.set(Intro, "<< /Title (Intro) /Parent " + Ref(Outlines) + " /Dest [" + Ref(Page[0]) +
                       " /XYZ null null null] /Next " + Ref(Two) + " >>");
    Pdf.set(Two, "<< /Title (Chapter Two) /Parent " + Ref(Outlines) + " /Dest [" + Ref(Page[1]) +
                     " /XYZ null null null] /Prev " + Ref(Intro) + " /Next " + Ref(Web) + " /First " + Ref(Section) +
                     " /Last " + Ref(Section) + " /Count 1 >>");
    Pdf.set(Web, "<< /Title (Web) /Parent " + Ref(Outlines) + " /Prev " + Ref(Two) +
                     " /A << /S /URI /URI (https://example.org/web) >> >>");
    Pdf.set(Section, "<< /Title (Section) /Parent " + Ref(Two) + " /A << /S /GoTo /D << /D [" + Ref(Page[2]) +
                         " /XYZ 0 400 0] >> >> >>");
    Pdf.set(Catalog, "<< /Type /Catalog /Pages " + Ref(PagesNum) + " /Outlines " + Ref(Outlines) + " >>");
    return Pdf.bytes(Catalog);
}

TEST_F(ViewedDocumentUseTest, BookmarksLinksSearchAndSelection)
{
    const std::string File = Folder_.file("guide.pdf");
    writeFile(File, NavigationPdf());
    TViewedDocument& Doc = Open(File, 50);
    TDocMView& View = *Doc.DocView();

    // A click on a bookmark shows its page at the top; a point of the
    // destination is scrolled to.
    std::vector<QString> Addresses;
    SetAddressOpener([&](const QUrl& Url) {
        Addresses.push_back(Url.toString());
        return true;
    });
    QTreeWidget& Tree = *Doc.BookmarkTree();
    ASSERT_EQ(Tree.topLevelItemCount(), 3);
    QTreeWidgetItem* Two = Tree.topLevelItem(1);
    ASSERT_EQ(Two->text(0), "Chapter Two");
    QTest::mouseClick(Tree.viewport(), Qt::LeftButton, Qt::NoModifier, Tree.visualItemRect(Two).center());
    EXPECT_EQ(Doc.CurrentPage(), 2);
    EXPECT_TRUE(PageAtTop(Doc, 2));
    Two->setExpanded(true);
    QTreeWidgetItem* Section = Two->child(0);
    ASSERT_NE(Section, nullptr);
    QTest::mouseClick(Tree.viewport(), Qt::LeftButton, Qt::NoModifier, Tree.visualItemRect(Section).center());
    EXPECT_EQ(Doc.CurrentPage(), 3);
    const TDocPageInfo& Third = View.Pages()[2];
    const auto PointAtTop = [&] {
        return std::abs(Third.PageTop + Third.PageHeight * (792 - 400) / 792 - View.ScrollY() - View.VertGap()) <= 2;
    };
    EXPECT_TRUE(PointAtTop());

    // With the keys: a page of the document follows the selection, a web
    // address opens only on Enter.
    View.GoToPage(1, 0, true, false, true, 0);
    QTest::keyClick(&Tree, Qt::Key_Down);
    ASSERT_EQ(Tree.currentItem(), Tree.topLevelItem(2));
    EXPECT_TRUE(Addresses.empty());
    QTest::keyClick(&Tree, Qt::Key_Return);
    EXPECT_EQ(Addresses, std::vector<QString>{"https://example.org/web"});
    // A double click (a click, then the second press) opens it once.
    const QPoint WebAt = Tree.visualItemRect(Tree.topLevelItem(2)).center();
    QTest::mouseClick(Tree.viewport(), Qt::LeftButton, Qt::NoModifier, WebAt);
    QTest::mouseDClick(Tree.viewport(), Qt::LeftButton, Qt::NoModifier, WebAt);
    EXPECT_EQ(Addresses.size(), 2u);
    QTest::keyClick(&Tree, Qt::Key_Up);
    EXPECT_EQ(Doc.CurrentPage(), 3);
    EXPECT_TRUE(PointAtTop());
    Addresses.clear();

    // Links on the page: a page of the document, a web address handed to
    // the desktop, a script never.
    ClickAnnotation(Doc, [](const TAnnotation& A) { return A.Kind == POWERDOC_ANNOT_LINK && A.TargetPage == 4; });
    EXPECT_EQ(Doc.CurrentPage(), 4);
    EXPECT_TRUE(PageAtTop(Doc, 4));
    for (const char16_t* Target : {u"https://example.org/nav", u"javascript:alert(1)"})
        ClickAnnotation(Doc, [&](const TAnnotation& A) { return A.Text1 == Target; });
    EXPECT_EQ(Addresses, std::vector<QString>{"https://example.org/nav"});

    // A search lists its hits; a clicked hit is scrolled to and highlighted
    // alone.
    auto& Panel = *qobject_cast<TSearchPanel*>(Doc.SearchPanel());
    QTest::keyClicks(Panel.PhraseEdit(), "needle");
    QTest::mouseClick(Panel.SearchButton(), Qt::LeftButton);
    QTreeWidget& Results = *Doc.SearchTree();
    ASSERT_EQ(Results.topLevelItemCount(), 2);
    EXPECT_TRUE(Panel.FinishedLabel()->isVisibleTo(&Panel));
    Results.setCurrentItem(Results.topLevelItem(0));
    Paint(Doc);
    ASSERT_TRUE(View.Pages()[0].MarkRects);
    EXPECT_FALSE(View.Pages()[0].MarkRects->empty());
    View.GoToPage(5, 0, true, false, true, 0);
    Results.setCurrentItem(Results.topLevelItem(1));
    const TSearchResult& Hit = *TSearchPanel::ResultOf(Results.topLevelItem(1));
    EXPECT_EQ(Hit.Page, 3);
    Paint(Doc);
    const std::int64_t HitY = Third.PageTop + Hit.Top * Third.PageHeight / 792 - View.ScrollY();
    EXPECT_TRUE(HitY >= 0 && HitY < View.ClientHeight()) << HitY;
    ASSERT_TRUE(View.Pages()[2].MarkRects);
    EXPECT_FALSE(View.Pages()[2].MarkRects->empty());
    View.GoToPage(1, 0, true, false, true, 0);
    Paint(Doc);
    EXPECT_TRUE(!View.Pages()[0].MarkRects || View.Pages()[0].MarkRects->empty());

    // Text selected with the select tool; Ctrl+C copies it and ends the
    // selection.
    Doc.SetMouseTool(MouseToolSelect);
    const QPoint From = PagePoint(Doc, 1, 75, 708), To = PagePoint(Doc, 1, 145, 708);
    Mouse(View.viewport(), QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    Mouse(View.viewport(), QEvent::MouseMove, From, Qt::NoButton, Qt::LeftButton);
    Mouse(View.viewport(), QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
    Mouse(View.viewport(), QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(Doc.HasSelection());
    ASSERT_FALSE(SelectionReports_.empty());
    EXPECT_TRUE(SelectionReports_.back());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&View, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Page 1");
    EXPECT_FALSE(Doc.HasSelection());
    EXPECT_FALSE(SelectionReports_.back());
    EXPECT_TRUE(Doc.Model()->SelectedText().empty());
}

// Every way of jumping to a page makes the page shown the current one: the
// page box says it, and Next and Previous go on from it (a search hit's page
// was shown while the box kept the page before it).
TEST_F(ViewedDocumentUseTest, EveryJumpMakesThePageShownCurrentForNextAndPrevious)
{
    const std::string File = Folder_.file("guide.pdf");
    writeFile(File, NavigationPdf());
    TViewedDocument& Doc = Open(File, 100);
    QLineEdit Box;
    Doc.PageNumberEdit = &Box;
    Pages_.resize(200, 600);
    Pages_.show();
    TDocMView& View = *Doc.DocView();
    TDocMView& Thumbs = *Doc.ThumbView();
    auto& Panel = *qobject_cast<TSearchPanel*>(Doc.SearchPanel());
    QTest::keyClicks(Panel.PhraseEdit(), "needle");
    QTest::mouseClick(Panel.SearchButton(), Qt::LeftButton);
    QTreeWidget& Results = *Doc.SearchTree();
    ASSERT_EQ(Results.topLevelItemCount(), 2);
    QTreeWidget& Tree = *Doc.BookmarkTree();
    const auto ClickItem = [](QTreeWidget& In, QTreeWidgetItem* Item) {
        QTest::mouseClick(In.viewport(), Qt::LeftButton, Qt::NoModifier, In.visualItemRect(Item).center());
    };

    struct Jump {
        const char* Name;
        std::int32_t From, To;
        std::function<void()> Make;
    };
    const Jump Jumps[] = {
        {"search hit on page 1", 5, 1, [&] { ClickItem(Results, Results.topLevelItem(0)); }},
        {"search hit on page 3", 5, 3, [&] { ClickItem(Results, Results.topLevelItem(1)); }},
        {"bookmark", 5, 2, [&] { ClickItem(Tree, Tree.topLevelItem(1)); }},
        {"link", 3, 4,
         [&] {
             ClickAnnotation(Doc,
                             [](const TAnnotation& A) { return A.Kind == POWERDOC_ANNOT_LINK && A.TargetPage == 4; });
         }},
        {"thumbnail", 1, 3,
         [&] {
             Thumbs.GoToPage(3, 0, false, false, true, 0);
             const TDocPageInfo& Thumb = Thumbs.Pages()[2];
             QTest::mouseClick(Thumbs.viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(int(Thumb.PageLeft - Thumbs.ScrollX() + Thumb.PageWidth / 2),
                                      int(Thumb.PageTop - Thumbs.ScrollY() + Thumb.PageHeight / 2)));
         }},
        {"go to page", 5, 2, [&] { Doc.GotoPage(2); }},
    };
    for (const Jump& J : Jumps) {
        SCOPED_TRACE(J.Name);
        Doc.GotoPage(J.From);
        ASSERT_EQ(Doc.CurrentPage(), J.From);
        J.Make();
        Paint(Doc);
        const TDocPageInfo& Shown = View.Pages()[std::size_t(J.To - 1)];
        EXPECT_LT(Shown.PageTop - View.ScrollY(), View.ClientHeight());
        EXPECT_GT(Shown.PageTop + Shown.PageHeight - View.ScrollY(), 0);
        EXPECT_EQ(View.CurrentPageNumber(), J.To);
        EXPECT_EQ(Doc.CurrentPage(), J.To);
        EXPECT_EQ(Box.text(), QString::number(J.To));
        Doc.GotoNextPage();
        EXPECT_EQ(Doc.CurrentPage(), J.To + 1);
        EXPECT_TRUE(PageAtTop(Doc, J.To + 1) || J.To + 1 == 5);
        Doc.GotoPreviousPage();
        EXPECT_EQ(Doc.CurrentPage(), J.To);
        EXPECT_EQ(Box.text(), QString::number(J.To));
    }
}

// Forty pages, each showing "needle N" (Helvetica, 24 pt).
std::string NeedlesPdf()
{
    std::vector<PlainPage> Pages;
    for (int N = 1; N <= 40; ++N)
        Pages.push_back({612, 792, 0, "", "BT /F1 24 Tf 72 700 Td (needle " + std::to_string(N) + ") Tj ET"});
    return pagesPdf(Pages, helveticaF1);
}

TEST_F(ViewedDocumentUseTest, ASearchBeforeEveryPageIsIndexedSaysItIsStillGoingAndEndsWithEveryHit)
{
    const std::string File = Folder_.file("needles.pdf");
    writeFile(File, NeedlesPdf());
    auto& Doc = *Docs_.emplace_back(
        std::make_unique<TViewedDocument>(&Form_, Sheet_, &Left_, Bookmarks_, &Pages_, &Search_, 0, nullptr));
    Doc.TempFolder = Doc.DataFolder = Root_.Temp();
    ASSERT_TRUE(Doc.Open(u16Path(File)));
    // The indexing halts early, as on a long document right after opening.
    Doc.BuildThread()->Pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Doc.BuildThread()->GetPaused(); }, 30000));
    Form_.show();
    Doc.Show();

    auto& Panel = *qobject_cast<TSearchPanel*>(Doc.SearchPanel());
    QTest::keyClicks(Panel.PhraseEdit(), "needle");
    QTest::mouseClick(Panel.SearchButton(), Qt::LeftButton);
    QTreeWidget& Results = *Doc.SearchTree();
    EXPECT_TRUE(Panel.SearchStillGoing());
    EXPECT_TRUE(Panel.StillSearchingLabel()->isVisibleTo(&Panel));
    EXPECT_FALSE(Panel.NotFoundLabel()->isVisibleTo(&Panel));
    EXPECT_FALSE(Panel.FinishedLabel()->isVisibleTo(&Panel));
    const int Early = Results.topLevelItemCount();
    EXPECT_LT(Early, 40);

    // As the pages are indexed the hits come in; the last says it is done.
    Doc.BuildThread()->ResumeBuilding();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Panel.SearchStillGoing(); }, 60000));
    ASSERT_EQ(Results.topLevelItemCount(), 40);
    for (int Row = 0; Row < 40; ++Row)
        EXPECT_EQ(TSearchPanel::ResultOf(Results.topLevelItem(Row))->Page, Row + 1);
    EXPECT_TRUE(Panel.FinishedLabel()->isVisibleTo(&Panel));
    EXPECT_FALSE(Panel.StillSearchingLabel()->isVisibleTo(&Panel));
}

TEST_F(ViewedDocumentUseTest, AClickOnANoteShowsItsThreadWithTheRightToFillForms)
{
    const std::string File = Folder_.file("notes.pdf");
    writeFile(File, NavigationPdf());
    TViewedDocument& Doc = Open(File, 50);
    const auto IsReply = [](const TAnnotation& A) {
        return A.Kind == POWERDOC_ANNOT_TEXT && A.Detail && A.Detail->T == u"Bob";
    };

    // The dialog is modal: it is read and closed from the event loop it runs.
    int Dialogs = 0;
    QStringList Top, Current;
    const auto CloseTheDialog = [&] {
        QTimer::singleShot(0, [&] {
            auto* Dialog = qobject_cast<TAnnotationDlg*>(QApplication::activeModalWidget());
            if (!Dialog)
                return;
            ++Dialogs;
            const auto* Tree = Dialog->findChild<QTreeWidget*>("AnnotTree");
            Top << Tree->topLevelItem(0)->text(0);
            Current << Tree->currentItem()->text(0);
            Dialog->accept();
        });
    };
    CloseTheDialog();
    ClickAnnotation(Doc, IsReply, 2);
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(Top, QStringList{"Ann"});
    EXPECT_EQ(Current, QStringList{"Bob"});

    // Without the right to fill forms a note opens nothing.
    Doc.Model()->UpdateProperties([](TDocProperties& P) { P.Permissions &= ~PermissionFillForms; });
    CloseTheDialog();
    ClickAnnotation(Doc, IsReply, 2);
    QApplication::processEvents();
    EXPECT_EQ(Dialogs, 1);
}

TEST_F(ViewedDocumentUseTest, OnATurnedPageEachEditorLiesOverItsField)
{
    for (const int Rotate : {90, 270}) {
        const std::string File = Folder_.file("turned" + std::to_string(Rotate) + ".pdf");
        writeFile(File, everyFieldTypePdf("/Rotate " + std::to_string(Rotate)));
        TViewedDocument& Doc = Open(File, 100);
        TMViewFieldEditor& Editor = Doc.DocView()->FieldEditor();
        for (const char16_t* Name : {u"name", u"notes", u"agree", u"colour", u"fruits"}) {
            const QRect Spot = HotSpot(Doc, FieldNamed(Doc, Name));
            ClickAnnotation(Doc, FieldNamed(Doc, Name));
            ASSERT_NE(Editor.Control(), nullptr) << Rotate << " " << QString::fromStdU16String(Name).toStdString();
            // The field's rectangle widened by its margin (1.5 page units at most).
            const QRect Placed = Editor.Control()->geometry();
            const QMargins Slack(3, 3, 3, 3);
            EXPECT_TRUE(Placed.marginsAdded(Slack).contains(Spot) && Spot.marginsAdded(Slack).contains(Placed))
                << Rotate << " " << QString::fromStdU16String(Name).toStdString() << ": placed " << Placed.x() << ","
                << Placed.y() << " " << Placed.width() << "x" << Placed.height() << ", field " << Spot.x() << ","
                << Spot.y() << " " << Spot.width() << "x" << Spot.height();
            if (std::u16string_view(Name) != u"agree") { // the check box is square
                EXPECT_GT(Placed.height(), Placed.width()) << "a field wider than high stands on a turned page";
            }
        }
    }
}

TEST_F(ViewedDocumentUseTest, ButtonsClickedOnThePage)
{
    const std::string File = Folder_.file("buttons.pdf");
    writeFile(File, everyFieldTypePdf());
    TViewedDocument& Doc = Open(File, 100);
    TMViewFieldEditor& Editor = Doc.DocView()->FieldEditor();
    const auto Field = [&](const char16_t* Name) -> TFieldRef {
        for (std::int32_t K = 0; K < Doc.Model()->FormFieldCount(); ++K)
            if (TFieldRef F = Doc.Model()->FormFieldAt(K); F.FullName() == Name)
                return F;
        return {};
    };
    TFieldRef Agree = Field(u"agree");
    TFieldRef Reset = Field(u"reset");
    ASSERT_TRUE(Agree && Reset);

    // A check box turns on and off with each click.
    for (const bool On : {true, false}) {
        ClickAnnotation(Doc, FieldNamed(Doc, u"agree"));
        EXPECT_EQ(Editor.Kind(), FieldEditorButton);
        EXPECT_EQ(Editor.SubKind(), 2);
        EXPECT_EQ(Agree.GetState(), On);
    }

    // A push button goes down with the click and springs back by itself.
    ClickAnnotation(Doc, FieldNamed(Doc, u"reset"));
    EXPECT_EQ(Editor.SubKind(), 1);
    EXPECT_TRUE(Reset.GetState());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Reset.GetState(); }, 5000));
}

TEST_F(ViewedDocumentUseTest, APrintCopyHoldsWhatWasTypedIntoAField)
{
    const std::string File = Folder_.file("typed.pdf");
    writeFile(File, everyFieldTypePdf());
    std::u16string Copy;
    {
        TViewedDocument& Doc = Open(File, 100);
        ClickAnnotation(Doc, FieldNamed(Doc, u"name"));
        QLineEdit* Edit = Doc.DocView()->FieldEditor().TextEdit();
        ASSERT_NE(Edit, nullptr);
        Edit->selectAll();
        QTest::keyClicks(Edit, "Carol");
        EXPECT_TRUE(Doc.HasUnsavedChanges());
        ASSERT_TRUE(Doc.MakeTempCopy(Copy, true));
    }
    TViewedDocument& Doc = Open(QString::fromStdU16String(Copy).toStdString(), 100);
    ClickAnnotation(Doc, FieldNamed(Doc, u"name"));
    ASSERT_NE(Doc.DocView()->FieldEditor().TextEdit(), nullptr);
    EXPECT_EQ(Doc.DocView()->FieldEditor().TextEdit()->text(), "Carol");
}

TEST_F(ViewedDocumentUseTest, TabAndShiftTabMoveTheEditorEscRestoresTheValue)
{
    const std::string File = Folder_.file("keys.pdf");
    writeFile(File, everyFieldTypePdf());
    TViewedDocument& Doc = Open(File, 100);
    TMViewFieldEditor& Editor = Doc.DocView()->FieldEditor();
    // The field the editor is open on.
    const auto Edited = [&]() -> TFieldRef {
        for (std::int32_t K = 0; K < Doc.Model()->FormFieldCount(); ++K)
            if (TFieldRef F = Doc.Model()->FormFieldAt(K); Editor.Control() && F.ObjNum() == Editor.Field())
                return F;
        return {};
    };
    const auto EditedName = [&]() -> std::u16string {
        const TFieldRef F = Edited();
        return F ? F.FullName() : u"";
    };
    ClickAnnotation(Doc, FieldNamed(Doc, u"name"));
    ASSERT_NE(Editor.TextEdit(), nullptr);
    QTest::keyClick(Editor.TextEdit(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor.Memo() != nullptr; }, 5000));
    EXPECT_EQ(EditedName(), u"notes");
    QTest::keyClick(Editor.Memo(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor.TextEdit() != nullptr; }, 5000));
    EXPECT_EQ(EditedName(), u"name");

    QLineEdit* Edit = Editor.TextEdit();
    Edit->selectAll();
    QTest::keyClicks(Edit, "Zed");
    TFieldRef Name = Edited();
    ASSERT_TRUE(Name);
    EXPECT_EQ(Name.GetText(), "Zed");
    QTest::keyClick(Edit, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor.Control() == nullptr; }, 5000));
    EXPECT_EQ(Name.GetText(), "Alice");
}

TEST_F(ViewedDocumentUseTest, EveryFieldKindFilledOnThePageIsSavedAndShownAgain)
{
    const std::string File = Folder_.file("form.pdf");
    const std::string Saved = Folder_.file("filled.pdf");
    writeFile(File, everyFieldTypePdf());
    const auto Named = [](const char16_t* Name) {
        return [Name](TViewedDocument& Doc, const TAnnotation& A) {
            if (A.Kind != POWERDOC_ANNOT_WIDGET)
                return false;
            const TFieldRef F = Doc.Model()->GetFormField(&A);
            return F && F.FullName() == Name;
        };
    };
    {
        TViewedDocument& Doc = Open(File, 100);
        TMViewFieldEditor& Editor = Doc.DocView()->FieldEditor();
        const auto Click = [&](const char16_t* Name, int Kid = -1) {
            int Seen = 0;
            ClickAnnotation(Doc,
                            [&](const TAnnotation& A) { return Named(Name)(Doc, A) && (Kid < 0 || Seen++ == Kid); });
        };

        Click(u"name");
        ASSERT_NE(Editor.TextEdit(), nullptr);
        EXPECT_EQ(Editor.TextEdit()->text(), "Alice");
        Editor.TextEdit()->selectAll();
        QTest::keyClicks(Editor.TextEdit(), "Bob");

        Click(u"notes");
        ASSERT_NE(Editor.Memo(), nullptr);
        Editor.Memo()->selectAll();
        QTest::keyClicks(Editor.Memo(), "typed notes");

        Click(u"agree");
        EXPECT_EQ(Editor.Kind(), FieldEditorButton);
        Click(u"size", 2);

        Click(u"colour");
        ASSERT_NE(Editor.ComboBox(), nullptr);
        Editor.ComboBox()->Edit()->selectAll();
        QTest::keyClicks(Editor.ComboBox()->Edit(), "Teal");

        Click(u"fruits");
        QListWidget* List = Editor.ListBox();
        ASSERT_NE(List, nullptr);
        EXPECT_TRUE(List->item(0)->isSelected());
        EXPECT_TRUE(List->item(2)->isSelected());
        QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier,
                          List->visualItemRect(List->item(1)).center());

        ASSERT_TRUE(Doc.SaveAs(u16Path(Saved), 0, true));
    }

    TViewedDocument& Doc = Open(Saved, 100);
    TMViewFieldEditor& Editor = Doc.DocView()->FieldEditor();
    const auto Field = [&](const char16_t* Name) -> TFieldRef {
        for (std::int32_t K = 0; K < Doc.Model()->FormFieldCount(); ++K)
            if (TFieldRef F = Doc.Model()->FormFieldAt(K); F.FullName() == Name)
                return F;
        return {};
    };
    ASSERT_TRUE(Field(u"name") && Field(u"notes") && Field(u"agree") && Field(u"colour") && Field(u"fruits"));
    EXPECT_EQ(Field(u"notes").GetText(), "typed notes");
    EXPECT_TRUE(Field(u"agree").GetState());
    EXPECT_EQ(Field(u"colour").GetText(), "Teal");
    EXPECT_FALSE(Field(u"fruits").IsOptionSelected(0));
    EXPECT_TRUE(Field(u"fruits").IsOptionSelected(1));
    EXPECT_FALSE(Field(u"fruits").IsOptionSelected(2));
    std::vector<bool> Size;
    for (std::int32_t K = 0; K < Doc.Model()->FormFieldCount(); ++K)
        if (TFieldRef F = Doc.Model()->FormFieldAt(K); F.FullName() == u"size")
            Size.push_back(F.GetState());
    EXPECT_EQ(Size, (std::vector<bool>{false, false, true}));
    // The editor opened on the page shows the saved value.
    ClickAnnotation(Doc, [&](const TAnnotation& A) { return Named(u"name")(Doc, A); });
    ASSERT_NE(Editor.TextEdit(), nullptr);
    EXPECT_EQ(Editor.TextEdit()->text(), "Bob");
}

// The on states of the radio group below, in the order of its buttons.
const char* const RadioStates[] = {"Red", "Blue", "Green"};

// How a radio group's buttons are written: as the kids of one field, or as
// hyperref writes them, each a field of the group's name of its own with
// only the first listed in the form's fields (the others are only on the
// page).
enum class RadioLayout { Kids, SameNamedFields };

// A radio group "colour" of the given flags (49152: a radio group that no
// click turns off; 32768: one that a click on the chosen button empties),
// button Chosen chosen (-1: none), its buttons Red, Blue and Green, each a
// dark square when on and a blue frame when off.
std::string RadioGroupPdf(int Flags, int Chosen, RadioLayout Layout)
{
    FormPdf Form;
    const int On = Form.addAppearance(16, 16, "0 g 2 2 12 12 re f");
    const int Off = Form.addAppearance(16, 16, "0 0 1 RG 0.5 0.5 15 15 re S");
    const std::string Value = std::string(" /V /") + (Chosen < 0 ? "Off" : RadioStates[Chosen]);
    const std::string GroupEntries = "/FT /Btn /T (colour) /Ff " + std::to_string(Flags) + Value;
    const int Group = Layout == RadioLayout::Kids ? Form.addField("/FT /Btn") : 0;
    for (int K = 0; K < 3; ++K) {
        const std::string State = RadioStates[K];
        const std::string Button = "/AS /" + std::string(K == Chosen ? State : "Off") +
                                   " /MK << /BC [0 0 1] >> /AP << /N << /" + State + " " + RawPdf::ref(On) + " /Off " +
                                   RawPdf::ref(Off) + " >> >> " + Form.widget(40 + 40 * K, 300, 56 + 40 * K, 316);
        if (Layout == RadioLayout::Kids)
            Form.addKid(Group, Button);
        else if (K == 0)
            Form.addField(GroupEntries + " " + Button);
        else
            Form.addPageWidget(GroupEntries + " " + Button);
    }
    if (Layout == RadioLayout::Kids)
        Form.set(Group, "<< " + GroupEntries + " " + Form.kidsOf(Group) + " >>");
    return Form.bytes();
}

// Radio buttons clicked on the page keep the choice the window shows in the
// saved file (/V of the group, /AS of each button, clean for qpdf): a click
// on the chosen button leaves it chosen when the group says no click turns
// it off, and empties the group on the screen and in the file when not;
// the buttons of a group of same-named fields choose as a parent's kids do.
TEST_F(ViewedDocumentUseTest, RadioButtonsClickedKeepTheChoiceShownInTheSavedFile)
{
    struct Case {
        const char* What;
        RadioLayout Layout;
        int Flags;
        int Before; // the button chosen in the file; -1: none
        std::vector<int> Clicks;
        int Chosen; // -1: none
    };
    const Case Cases[] = {
        {"no toggle to off, the chosen one again", RadioLayout::Kids, 49152, -1, {0, 0}, 0},
        {"no toggle to off, Red Blue Green Red", RadioLayout::Kids, 49152, -1, {0, 1, 2, 0}, 0},
        {"no toggle to off, Blue", RadioLayout::Kids, 49152, -1, {1}, 1},
        {"no toggle to off, the one chosen in the file", RadioLayout::Kids, 49152, 0, {0}, 0},
        {"no toggle to off, the one chosen in the file twice", RadioLayout::Kids, 49152, 0, {0, 0}, 0},
        {"no toggle to off, another than the file's", RadioLayout::Kids, 49152, 0, {2}, 2},
        {"toggling, the chosen one again", RadioLayout::Kids, 32768, -1, {0, 0}, -1},
        {"toggling, Red Blue Green Red", RadioLayout::Kids, 32768, -1, {0, 1, 2, 0}, 0},
        {"toggling, Blue twice then Green", RadioLayout::Kids, 32768, -1, {1, 1, 2}, 2},
        {"toggling, the one chosen in the file", RadioLayout::Kids, 32768, 1, {1}, -1},
        {"same-named fields, the chosen one again", RadioLayout::SameNamedFields, 49152, -1, {0, 0}, 0},
        {"same-named fields, Red Blue Green Red", RadioLayout::SameNamedFields, 49152, -1, {0, 1, 2, 0}, 0},
        {"same-named fields, Green then Blue", RadioLayout::SameNamedFields, 49152, -1, {2, 1}, 1},
        {"same-named fields, the one chosen in the file twice", RadioLayout::SameNamedFields, 49152, 1, {1, 1}, 1},
        {"same-named fields, others than the file's", RadioLayout::SameNamedFields, 49152, 1, {2, 0}, 0},
        {"same-named fields toggling, the chosen one again", RadioLayout::SameNamedFields, 32768, -1, {2, 2}, -1},
    };
    int Run = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string File = Folder_.file("radio" + std::to_string(++Run) + ".pdf");
        const std::string Saved = Folder_.file("radio-saved" + std::to_string(Run) + ".pdf");
        writeFile(File, RadioGroupPdf(C.Flags, C.Before, C.Layout));
        {
            TViewedDocument& Doc = Open(File, 200);
            const auto Button = [&](int Wanted) {
                return [&Doc, Wanted, Seen = 0](const TAnnotation& A) mutable {
                    return FieldNamed(Doc, u"colour")(A) && Seen++ == Wanted;
                };
            };
            std::vector<QRect> Spots;
            for (int K = 0; K < 3; ++K) {
                const QRect In = HotSpot(Doc, Button(K));
                ASSERT_FALSE(In.isEmpty()) << K;
                Spots.emplace_back(Doc.DocView()->viewport()->mapTo(&Form_, In.topLeft()), In.size());
            }
            for (const int K : C.Clicks)
                ClickAnnotation(Doc, Button(K));
            // What the window shows: the buttons drawn chosen (mostly dark).
            const auto Drawn = [&](const QImage& Image) {
                std::vector<bool> Chosen;
                for (const QRect& Spot : Spots) {
                    const SpotPixels Count = CountPixels(Image, Spot, [](const QColor&) { return false; });
                    Chosen.push_back(Count.Dark > Spot.width() * Spot.height() / 3);
                }
                return Chosen;
            };
            std::vector<bool> Expected(3, false);
            if (C.Chosen >= 0)
                Expected[std::size_t(C.Chosen)] = true;
            std::vector<bool> Shown;
            EXPECT_TRUE(QTest::qWaitFor([&] { return (Shown = Drawn(Shot())) == Expected; }, 10000))
                << "drawn chosen: " << Shown[0] << Shown[1] << Shown[2];
            ASSERT_TRUE(Doc.SaveAs(u16Path(Saved), 0, true));
        }
        if (qpdfAvailable()) {
            const QpdfCheck Check = qpdfCheck(Saved);
            EXPECT_TRUE(Check.clean()) << Check.output;
        }
        // Each button's /AS, and the group's /V wherever the group keeps it:
        // in the parent of the kids, in each of the same-named fields.
        const qv::toolkit::Document Written = qv::toolkit::Document::openFile(Saved);
        const qv::toolkit::Obj Buttons = Written.catalog().get("Pages").get("Kids").at(0).get("Annots").resolve();
        ASSERT_EQ(Buttons.size(), 3);
        for (int K = 0; K < 3; ++K) {
            const qv::toolkit::Obj Button = Buttons.at(K).resolve();
            const qv::toolkit::Obj Parent = Button.get("Parent").resolve();
            const qv::toolkit::Obj Holder = C.Layout == RadioLayout::Kids ? Parent : Button;
            EXPECT_EQ(Holder.get("V").asName(), C.Chosen < 0 ? "Off" : RadioStates[C.Chosen]) << K;
            EXPECT_EQ(Button.get("AS").asName(), K == C.Chosen ? RadioStates[K] : "Off") << K;
        }
    }
}

// Choosing the third button of a filled radio group on the page: the window
// shows it chosen and the first button, chosen before, no longer. The
// picture is the window as the display shows it (under Xvfb a screenshot,
// left in the build folder as "filled-radio-group.png").
TEST_F(ViewedDocumentUseTest, AChosenRadioButtonIsTheOnlyOneOfItsGroupDrawnChosen)
{
    const std::string File = corpusFile("qpdf", "qpdf__qtest__qpdf__form-filled-by-acrobat.pdf");
    if (!std::filesystem::exists(File))
        GTEST_SKIP() << "no corpus at " << corpusFolder();
    TViewedDocument& Doc = Open(File, 200);
    TDocMView& View = *Doc.DocView();
    const auto Kid = [&](int Wanted) {
        return [&Doc, Wanted, Seen = 0](const TAnnotation& A) mutable {
            return FieldNamed(Doc, u"r1")(A) && Seen++ == Wanted;
        };
    };
    // The centres of the three buttons in the window.
    std::vector<QPoint> Centres;
    for (int K = 0; K < 3; ++K) {
        const QRect Spot = HotSpot(Doc, Kid(K));
        ASSERT_FALSE(Spot.isEmpty()) << K;
        Centres.push_back(View.viewport()->mapTo(&Form_, Spot.center()));
    }
    const auto Chosen = [](const QImage& Image, QPoint At) {
        const qreal Ratio = Image.devicePixelRatio();
        return qGray(Image.pixel(int(At.x() * Ratio), int(At.y() * Ratio))) < 100;
    };
    const auto Drawn = [&](const QImage& Image) {
        return std::vector<bool>{Chosen(Image, Centres[0]), Chosen(Image, Centres[1]), Chosen(Image, Centres[2])};
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return Drawn(Shot()) == std::vector<bool>{true, false, false}; }, 10000));

    ClickAnnotation(Doc, Kid(2));
    const std::vector<bool> Expected{false, false, true};
    QImage Image;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Image = Shot();
            return Drawn(Image) == Expected;
        },
        10000))
        << "drawn chosen: " << Drawn(Image)[0] << Drawn(Image)[1] << Drawn(Image)[2];
#ifdef SCREENSHOT_FOLDER
    if (QGuiApplication::platformName() == "xcb")
        Image.save(SCREENSHOT_FOLDER "/filled-radio-group.png");
#endif
}

} // namespace

// A check box as LaTeX's forms write it (its on state an empty dictionary,
// /MK naming the check, a blue border and a pale yellow background), clicked
// on the page: the window shows its frame before and the check inside it
// after, and the saved copy, opened again, shows the check too. The picture
// is the window as the display shows it after the click (under Xvfb a
// screenshot, left in the build folder as "check-box-drawn-from-mk.png").
TEST_F(ViewedDocumentUseTest, ACheckBoxWithoutAnOnAppearanceShowsItsCheckWhenClicked)
{
    const std::string File = Folder_.file("latex-check-box.pdf");
    const std::string Saved = Folder_.file("latex-check-box-saved.pdf");
    FormPdf Pdf;
    Pdf.helvetica();
    Pdf.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";
    Pdf.addField("/FT /Btn /T (agree) /F 4 /V /Off /AS /Off /MK << /CA (4) /BC [0 0 1] /BG [1 1 0.8] >> "
                 "/DA (/ZaDb 0 Tf 0 g) /AP << /N << /Yes << >> >> >> " +
                 Pdf.widget(100, 300, 130, 330));
    writeFile(File, Pdf.bytes());

    // Blue pixels (the border) and dark ones (the check) in the box's spot.
    const auto LookAt = [](const QImage& Image, const QRect& Spot) {
        return CountPixels(Image, Spot,
                           [](const QColor& C) { return C.blue() > 180 && C.red() < 80 && C.green() < 80; });
    };
    const auto Spot = [&](TViewedDocument& Doc) { return FieldSpot(Doc, u"agree"); };
    {
        TViewedDocument& Doc = Open(File, 200);
        const QRect Box = Spot(Doc);
        ASSERT_FALSE(Box.isEmpty());
        SpotPixels Before;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (Before = LookAt(Shot(), Box)).Frame > Box.width(); }, 10000))
            << "border pixels " << Before.Frame;
        EXPECT_EQ(Before.Dark, 0);

        ClickAnnotation(Doc, FieldNamed(Doc, u"agree"));
        QImage Image;
        SpotPixels After;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                Image = Shot();
                After = LookAt(Image, Box);
                return After.Dark > Box.width() * Box.height() / 20;
            },
            10000))
            << "check pixels " << After.Dark << " of " << Box.width() * Box.height();
        EXPECT_GT(After.Frame, Box.width());
#ifdef SCREENSHOT_FOLDER
        if (QGuiApplication::platformName() == "xcb")
            Image.save(SCREENSHOT_FOLDER "/check-box-drawn-from-mk.png");
#endif
        ASSERT_TRUE(Doc.SaveAs(u16Path(Saved), 0, true));
    }
    if (qpdfAvailable()) {
        const QpdfCheck Check = qpdfCheck(Saved);
        EXPECT_TRUE(Check.clean()) << Check.output;
    }
    TViewedDocument& Doc = Open(Saved, 200);
    const QRect Box = Spot(Doc);
    SpotPixels Again;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (Again = LookAt(Shot(), Box)).Dark > Box.width() * Box.height() / 20; }, 10000))
        << "check pixels " << Again.Dark;
}

// A text field with a border and a background in its /MK, filled and then
// emptied in place: its frame stays in the window after each edit and in the
// saved copy, opened again.
TEST_F(ViewedDocumentUseTest, ATextFieldKeepsItsFrameWhenEditedAndEmptied)
{
    const std::string File = Folder_.file("framed-field.pdf");
    const std::string Saved = Folder_.file("framed-field-saved.pdf");
    FormPdf Pdf;
    Pdf.helvetica();
    Pdf.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";
    Pdf.addField("/FT /Tx /T (name) /F 4 /BS << /W 2 /S /S >> /MK << /BC [1 0 0] /BG [0.9 0.95 1] >> " +
                 Pdf.widget(100, 300, 250, 320));
    writeFile(File, Pdf.bytes());

    // Red pixels (the border) and dark ones (the text) in the field's spot.
    const auto LookAt = [](const QImage& Image, const QRect& Spot) {
        return CountPixels(Image, Spot,
                           [](const QColor& C) { return C.red() > 200 && C.green() < 80 && C.blue() < 80; });
    };
    const auto Spot = [&](TViewedDocument& Doc) { return FieldSpot(Doc, u"name"); };
    const auto Framed = [&](const QRect& Box, bool WithText) {
        SpotPixels L;
        const bool Shown = QTest::qWaitFor(
            [&] {
                L = LookAt(Shot(), Box);
                return L.Frame > 2 * Box.width() && (L.Dark > 20) == WithText;
            },
            10000);
        EXPECT_TRUE(Shown) << "border pixels " << L.Frame << ", text pixels " << L.Dark;
        return Shown;
    };
    {
        TViewedDocument& Doc = Open(File, 200);
        TMViewFieldEditor& Editor = Doc.DocView()->FieldEditor();
        const QRect Box = Spot(Doc);
        ASSERT_FALSE(Box.isEmpty());
        // Types Text into the field and leaves it with a click beside the page's fields.
        const auto Edit = [&](const char* Text) {
            ClickAnnotation(Doc, FieldNamed(Doc, u"name"));
            ASSERT_NE(Editor.TextEdit(), nullptr);
            Editor.TextEdit()->selectAll();
            QTest::keyClick(Editor.TextEdit(), Qt::Key_Delete);
            QTest::keyClicks(Editor.TextEdit(), Text);
            const QPoint Away = Doc.DocView()->viewport()->mapFrom(&Form_, Box.bottomRight() + QPoint(0, 60));
            QTest::mouseClick(Doc.DocView()->viewport(), Qt::LeftButton, Qt::NoModifier, Away);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Editor.Control() == nullptr; }, 5000));
        };
        Edit("Alice");
        Framed(Box, true);
        Edit("");
        Framed(Box, false);
        Edit("Bob");
        Framed(Box, true);
        ASSERT_TRUE(Doc.SaveAs(u16Path(Saved), 0, true));
    }
    if (qpdfAvailable()) {
        const QpdfCheck Check = qpdfCheck(Saved);
        EXPECT_TRUE(Check.clean()) << Check.output;
    }
    TViewedDocument& Doc = Open(Saved, 200);
    Framed(Spot(Doc), true);
}

// Pages turned and moved through the model, on another thread as any thread
// may: both views lay out from the model's notice and draw each page from the
// engine page that moved with it (page n is filled with colour n). On a
// display the two views are left side by side as "turned-and-moved-pages.png".
TEST_F(ViewedDocumentUseTest, TurnedAndMovedPagesShowInBothViewsAsTheModelHasThem)
{
    const char* const Fills[] = {"1 0 0", "0 1 0", "0 0 1", "1 1 0", "1 0 1"};
    std::vector<PlainPage> Pages;
    for (int N = 0; N < 5; ++N)
        Pages.push_back({600, 800, 0, "", std::string(Fills[N]) + " rg 40 40 520 720 re f"});
    const std::string File = Folder_.file("colours.pdf");
    writeFile(File, pagesPdf(Pages));
    TViewedDocument& Doc = Open(File, 50);
    Pages_.resize(200, 900);
    Pages_.show();
    TDocMView& View = *Doc.DocView();
    TDocMView& Thumbs = *Doc.ThumbView();

    std::thread([&] {
        Doc.Model()->RotatePages(RotateRequest(2, 2));
        Doc.Model()->MovePage(1, 5);
    }).join();
    // Old pages 5, 1, 2 (turned), 3, 4.
    const std::vector<QRgb> Expected{qRgb(255, 0, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                     qRgb(255, 255, 0)};
    const std::string Shapes = "PPLPP";
    const auto Laid = [&](const TDocMView& V) {
        std::string Result;
        for (const TDocPageInfo& Page : V.Pages())
            Result += Page.BaseWidth > Page.BaseHeight ? 'L' : 'P';
        return Result;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return Laid(View) == Shapes && Laid(Thumbs) == Shapes; }, 30000))
        << Laid(View) << " " << Laid(Thumbs);
    // The colour in the middle of each page, the page scrolled into view.
    const auto Shown = [](TDocMView& V, std::size_t Index) {
        const TDocPageInfo& Page = V.Pages()[Index];
        V.GoToPage(Page.PageNumber, 0, false, false, true, 0);
        const QImage Image = V.viewport()->grab().toImage();
        const qreal Ratio = Image.devicePixelRatio();
        const QPoint Middle(int((Page.PageLeft - V.ScrollX() + Page.PageWidth / 2) * Ratio),
                            int((Page.PageTop - V.ScrollY() + Page.PageHeight / 2) * Ratio));
        return Image.rect().contains(Middle) ? Image.pixel(Middle) : QRgb(0);
    };
    for (TDocMView* V : {&View, &Thumbs})
        for (std::size_t K = 0; K < Expected.size(); ++K)
            EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(*V, K) == Expected[K]; }, 10000))
                << V->objectName().toStdString() << " page " << K + 1 << ": " << std::hex << Shown(*V, K);
#ifdef SCREENSHOT_FOLDER
    if (QGuiApplication::platformName() == "xcb") {
        Doc.GotoPage(3);
        Thumbs.GoToPage(1, 0, false, false, true, 0);
        QApplication::processEvents();
        const QPixmap Left = Pages_.grab();
        const QPixmap Right = Form_.grab();
        QPixmap Both(Left.width() + Right.width(), std::max(Left.height(), Right.height()));
        Both.fill(Qt::black);
        QPainter Painter(&Both);
        Painter.drawPixmap(0, 0, Left);
        Painter.drawPixmap(Left.width(), 0, Right);
        Painter.end();
        Both.save(SCREENSHOT_FOLDER "/turned-and-moved-pages.png");
    }
#endif
}
