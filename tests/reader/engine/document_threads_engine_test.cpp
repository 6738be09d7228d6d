// The document model and its threads on the real engine: pages opened,
// built and drawn in tiles that show the right part of the page, upright, in
// every rotation and with crop boxes, down to a tile of one row; tiles cut
// from rows drawn at once, the same as the whole page; an encrypted file; a
// rotation saved over the open file; and a field changed in the model drawn
// with its new value.
#include "reader/document/annotation.h"
#include "reader/document/build_thread.h"
#include "reader/document/document_file.h"
#include "reader/document/form_field.h"
#include "reader/document/render_thread.h"

#include "linked_engine.h"
#include "../document/rotate_request.h"

#include "support/corpus.h"
#include "support/form_fixture.h"
#include "support/qpdf_check.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/test_root.h"

#include "toolkit/document.h"

#include <QImage>

#include <optional>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

struct PageSpec {
    int Width;
    int Height;
    int Rotate;
    std::array<int, 4> Crop; // x1 y1 x2 y2; all 0 for none
    int MediaX = 0;          // the media box's lower-left corner
    int MediaY = 0;
};

// Pages with a 30 x 30 black square in the top-left corner of the shown box
// and a 100 x 3 bar along its bottom edge, from the left.
std::string MarkedPages(const std::vector<PageSpec>& Pages)
{
    RawPdf Pdf;
    const int Catalog = Pdf.reserve();
    const int Tree = Pdf.reserve();
    std::string Kids;
    for (const PageSpec& P : Pages) {
        const bool Cropped = P.Crop[2] != 0;
        const int X = Cropped ? P.Crop[0] : P.MediaX;
        const int Bottom = Cropped ? P.Crop[1] : P.MediaY;
        const int Top = Cropped ? P.Crop[3] : P.MediaY + P.Height;
        const std::string Content = "0 g " + std::to_string(X) + " " + std::to_string(Top - 30) + " 30 30 re f " +
                                    std::to_string(X) + " " + std::to_string(Bottom) + " 100 3 re f";
        const int Stream = Pdf.addStream("<< >>", Content);
        std::string Dict = "<< /Type /Page /Parent " + RawPdf::ref(Tree) + " /MediaBox [" + std::to_string(P.MediaX) +
                           " " + std::to_string(P.MediaY) + " " + std::to_string(P.MediaX + P.Width) + " " +
                           std::to_string(P.MediaY + P.Height) + "] /Contents " + RawPdf::ref(Stream);
        if (P.Rotate)
            Dict += " /Rotate " + std::to_string(P.Rotate);
        if (Cropped)
            Dict += " /CropBox [" + std::to_string(P.Crop[0]) + " " + std::to_string(P.Crop[1]) + " " +
                    std::to_string(P.Crop[2]) + " " + std::to_string(P.Crop[3]) + "]";
        Kids += RawPdf::ref(Pdf.add(Dict + " >>")) + " ";
    }
    Pdf.set(Tree, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Pages.size()) + " >>");
    Pdf.set(Catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(Tree) + " >>");
    return Pdf.bytes(Catalog);
}

// Pages turned by the given rotations, each with text and coloured bars that
// cross many tiles. What is drawn is the same however the page is cut into
// tiles (the bars stand on whole pixels at a zoom of 1.5; glyphs are pasted
// whole), so tiles can be compared with the whole page pixel for pixel.
std::string BusyPages(const std::vector<int>& Rotations)
{
    RawPdf Pdf;
    const int Catalog = Pdf.reserve();
    const int Tree = Pdf.reserve();
    const int Font = Pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string Content;
    for (int Line = 0; Line < 12; ++Line)
        Content += "BT /F1 " + std::to_string(10 + 2 * Line) + " Tf 30 " + std::to_string(740 - 56 * Line) +
                   " Td (Rows of tiles, and the tiles cut from them " + std::to_string(Line) + ") Tj ET\n";
    for (int Bar = 0; Bar < 9; ++Bar)
        Content += "q 0." + std::to_string(Bar + 1) + " 0.4 0." + std::to_string(9 - Bar) + " rg " +
                   std::to_string(20 + 62 * Bar) + " " + std::to_string(40 + 30 * Bar) + " 50 " +
                   std::to_string(120 + 50 * Bar) + " re f Q\n";
    std::string Kids;
    for (int Rotate : Rotations) {
        const int Stream = Pdf.addStream("<< >>", Content);
        Kids +=
            RawPdf::ref(Pdf.add("<< /Type /Page /Parent " + RawPdf::ref(Tree) + " /MediaBox [0 0 612 792] /Rotate " +
                                std::to_string(Rotate) + " /Resources << /Font << /F1 " + RawPdf::ref(Font) +
                                " >> >> /Contents " + RawPdf::ref(Stream) + " >>")) +
            " ";
    }
    Pdf.set(Tree, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Rotations.size()) + " >>");
    Pdf.set(Catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(Tree) + " >>");
    return Pdf.bytes(Catalog);
}

// The view's picture of a draw request: its regions at their places.
QImage Composite(const TDrawPage& Request)
{
    const ViewRect& V = Request.VisibleRect;
    QImage Image(V.Right - V.Left, V.Bottom - V.Top, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::red);
    for (const TDrawPageRegion& Region : Request.Regions)
        for (int Y = 0; Y < Region.SourceRect.height(); ++Y)
            for (int X = 0; X < Region.SourceRect.width(); ++X)
                Image.setPixel(Region.DestPoint.x() + X, Region.DestPoint.y() + Y,
                               Region.Source.pixel(Region.SourceRect.x() + X, Region.SourceRect.y() + Y));
    return Image;
}

// Where two pictures of one size differ, for a failure's message: the count
// of differing pixels, the first of them and the largest difference of a
// colour; empty when they are the same.
std::string Differences(const QImage& A, const QImage& B)
{
    if (A.size() != B.size())
        return "sizes differ";
    int Count = 0;
    int Most = 0;
    std::string First;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) {
            const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
            const int D =
                std::max({std::abs(qRed(P) - qRed(Q)), std::abs(qGreen(P) - qGreen(Q)), std::abs(qBlue(P) - qBlue(Q))});
            Most = std::max(Most, D);
            if (D && Count++ == 0)
                First = " the first at " + std::to_string(X) + "," + std::to_string(Y);
        }
    if (Count == 0)
        return {};
    return std::to_string(Count) + " pixels differ," + First + ", by up to " + std::to_string(Most);
}

bool Dark(const QImage& Image, int X, int Y) { return qGray(Image.pixel(X, Y)) < 64; }
bool White(const QImage& Image, int X, int Y) { return qGray(Image.pixel(X, Y)) > 230; }

class DocumentThreadsEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
        BindLinkedEngine();
        Doc_ = std::make_unique<TDocumentFile>();
        Doc_->SetTempFolder(Root_.Temp());
    }
    void TearDown() override
    {
        Close();
        ClearEnginePointers();
        PdfTerminate();
    }
    void Close()
    {
        Render_.reset();
        Build_.reset();
        Doc_.reset();
    }
    bool Open(const std::string& Path, const std::u16string& Password = {}, bool Background = true)
    {
        Build_ = std::make_unique<TBuildDocumentThread>(Doc_.get());
        Render_ = std::make_unique<TRenderDocumentThread>(Doc_.get());
        Build_->Path = Render_->Path = u16Path(Path);
        Build_->Password = Render_->Password = Password;
        if (!Build_->Open() || !Render_->Open())
            return false;
        Doc_->AddPageEngine(Render_.get());
        Doc_->AddPageEngine(Build_.get());
        if (Background)
            Build_->Resume();
        Render_->Resume();
        return true;
    }
    // Renders the whole page at Zoom in tiles of TileWidth x TileHeight and
    // returns the view's picture of it, or of the rectangle `Visible` of it
    // when given.
    QImage Draw(std::int32_t Page, double Zoom, std::int32_t TileWidth, std::int32_t TileHeight,
                std::optional<ViewRect> Visible = std::nullopt)
    {
        std::int32_t W = 0, H = 0;
        EXPECT_TRUE(Doc_->GetAdjustedPageSize(Page, W, H));
        const auto PW = std::int64_t(std::llround(W * Zoom));
        const auto PH = std::int64_t(std::llround(H * Zoom));
        TDrawPage Request;
        Request.PageNumber = Page;
        Request.VisibleRect = Visible.value_or(ViewRect{0, 0, std::int32_t(PW), std::int32_t(PH)});
        Request.PageWidth = PW;
        Request.PageHeight = PH;
        Request.Zoom = Zoom;
        Request.ClientWidth = TileWidth;
        Request.ClientHeight = TileHeight;
        for (int Attempt = 0; Attempt < 3 && !Doc_->GetRenderedPage(Request, DocumentViewKind); ++Attempt) {
            EXPECT_TRUE(Render_->WaitForRequest(Render_->RenderRequest(Page, Request.VisibleRect, Zoom, TileWidth,
                                                                       TileHeight, PW, PH, DocumentViewKind),
                                                30000));
        }
        EXPECT_FALSE(Request.Regions.empty()) << "page " << Page;
        return Composite(Request);
    }

    TestRoot Root_;
    TempFolder Folder_;
    std::unique_ptr<TDocumentFile> Doc_;
    std::unique_ptr<TBuildDocumentThread> Build_;
    std::unique_ptr<TRenderDocumentThread> Render_;
};

TEST_F(DocumentThreadsEngineTest, TilesShowTheirPartOfThePageUprightInEveryRotation)
{
    const std::vector<PageSpec> Pages = {{612, 792, 0, {}},
                                         {792, 612, 0, {}},
                                         {612, 792, 90, {}},
                                         {612, 792, 180, {}},
                                         {612, 792, 270, {}},
                                         {612, 792, 0, {50, 60, 562, 732}},
                                         {612, 792, 90, {50, 60, 562, 732}},
                                         {612, 792, 180, {50, 60, 562, 732}},
                                         {612, 792, 270, {50, 60, 562, 732}},
                                         {300, 400, 0, {}},
                                         {500, 500, 0, {}},
                                         {420, 595, 0, {}},
                                         // Media boxes away from the origin.
                                         {612, 792, 0, {}, 100, 100},
                                         {612, 792, 90, {}, 100, 100},
                                         {612, 792, 180, {}, -50, 200},
                                         {612, 792, 270, {}, 100, 100},
                                         {612, 792, 0, {150, 160, 662, 832}, 100, 100}};
    const std::string Path = Folder_.file("marked.pdf");
    writeFile(Path, MarkedPages(Pages));
    ASSERT_TRUE(Open(Path));
    ASSERT_TRUE(Build_->WaitUntilFinished(60000));
    EXPECT_TRUE(Build_->GetCompleted());
    ASSERT_EQ(Doc_->GetPageCount(), std::int32_t(Pages.size()));
    EXPECT_EQ(Doc_->BuiltCount(), std::int32_t(Pages.size()));
    for (std::int32_t Page = 1; Page <= std::int32_t(Pages.size()); ++Page) {
        const PageSpec& P = Pages[std::size_t(Page - 1)];
        std::int32_t W = 0, H = 0;
        ASSERT_TRUE(Doc_->GetAdjustedPageSize(Page, W, H));
        const int CW = P.Crop[2] ? P.Crop[2] - P.Crop[0] : P.Width;
        const int CH = P.Crop[2] ? P.Crop[3] - P.Crop[1] : P.Height;
        const bool Turned = P.Rotate == 90 || P.Rotate == 270;
        EXPECT_EQ(W, Turned ? CH : CW) << Page;
        EXPECT_EQ(H, Turned ? CW : CH) << Page;
        // Tiles narrower than the page and one row short of it: the last row
        // of tiles is one pixel high.
        const QImage Image = Draw(Page, 1.0, 200, H - 1);
        ASSERT_EQ(Image.width(), W);
        ASSERT_EQ(Image.height(), H);
        // Where the square lands, and the opposite corner.
        const int R = P.Rotate / 90;
        const int SX = (R == 1 || R == 2) ? W - 10 : 10;
        const int SY = (R == 2 || R == 3) ? H - 10 : 10;
        EXPECT_TRUE(Dark(Image, SX, SY)) << "page " << Page;
        EXPECT_TRUE(White(Image, W - 1 - SX, H - 1 - SY)) << "page " << Page;
        if (R == 0) {
            EXPECT_TRUE(Dark(Image, 50, H - 1)) << "the one-row tile, page " << Page;
            EXPECT_TRUE(White(Image, 150, H - 1)) << "page " << Page;
        }
    }
}

// A row of tiles is drawn at once and cut into its tiles: every tile shows
// exactly what the page drawn as one tile shows there, in every rotation,
// also when part of the page was drawn before (rows then begin and end
// between tiles already drawn).
TEST_F(DocumentThreadsEngineTest, TilesCutFromRowsShowWhatTheWholePageShows)
{
    const std::vector<int> Rotations = {0, 90, 180, 270};
    const std::string Path = Folder_.file("busy.pdf");
    writeFile(Path, BusyPages(Rotations));
    constexpr double Zoom = 1.5;
    std::vector<QImage> Whole;
    ASSERT_TRUE(Open(Path));
    for (std::int32_t Page = 1; Page <= std::int32_t(Rotations.size()); ++Page)
        Whole.push_back(Draw(Page, Zoom, 2000, 2000));
    Close();
    Doc_ = std::make_unique<TDocumentFile>();
    Doc_->SetTempFolder(Root_.Temp());
    ASSERT_TRUE(Open(Path));
    for (std::int32_t Page = 1; Page <= std::int32_t(Rotations.size()); ++Page) {
        const QImage& Expected = Whole[std::size_t(Page - 1)];
        // First a part in the middle, then the rest of the page.
        const ViewRect Middle{Expected.width() / 3, Expected.height() / 3, Expected.width() * 2 / 3,
                              Expected.height() * 2 / 3};
        const QImage Part = Draw(Page, Zoom, 100, 70, Middle);
        const QImage Tiled = Draw(Page, Zoom, 100, 70);
        ASSERT_EQ(Tiled.size(), Expected.size()) << "page " << Page;
        EXPECT_EQ(Differences(Tiled, Expected), "")
            << "page " << Page << " (rotation " << Rotations[std::size_t(Page - 1)] << ")";
        EXPECT_EQ(Differences(Part, Expected.copy(Middle.Left, Middle.Top, Middle.Right - Middle.Left,
                                                  Middle.Bottom - Middle.Top)),
                  "")
            << "page " << Page;
    }
}

TEST_F(DocumentThreadsEngineTest, AnEncryptedFileOpensWithItsUserPassword)
{
    const std::string Path = corpusFile("qpdf", "qpdf__qtest__qpdf__enc-R2,V1,U=view,O=master.pdf");
    if (!std::filesystem::exists(Path))
        GTEST_SKIP() << "no corpus at " << corpusFolder();
    EXPECT_FALSE(Open(Path));
    EXPECT_EQ(Build_->LastResult(), -3);
    EXPECT_EQ(Build_->Handle().document, nullptr);
    EXPECT_FALSE(Open(Path, u"wrong"));
    EXPECT_EQ(Build_->LastResult(), -4);
    ASSERT_TRUE(Open(Path, u"view"));
    EXPECT_GE(Doc_->GetPageCount(), 1);
    EXPECT_TRUE(Doc_->GetProperties().UserPasswordRequired);
    EXPECT_EQ(Doc_->GetProperties().Revision, 2);
    const QImage Image = Draw(1, 0.5, 800, 600);
    bool Ink = false;
    for (int Y = 0; Y < Image.height() && !Ink; Y += 2)
        for (int X = 0; X < Image.width() && !Ink; X += 2)
            Ink = !White(Image, X, Y);
    EXPECT_TRUE(Ink);
}

TEST_F(DocumentThreadsEngineTest, ARotationIsSavedOverTheOpenFile)
{
    const std::string Path = Folder_.file("rotate.pdf");
    writeFile(Path, MarkedPages({{612, 792, 0, {}}, {612, 792, 0, {}}, {400, 600, 0, {}}}));
    ASSERT_TRUE(Open(Path, {}, false));
    ASSERT_EQ(Doc_->RotatePages(RotateRequest(2, 2)), 1);
    EXPECT_TRUE(Doc_->IsChanged());
    // The turned page is drawn turned: its square now lies top-right.
    const QImage Image = Draw(2, 1.0, 800, 600);
    ASSERT_EQ(Image.width(), 792);
    EXPECT_TRUE(Dark(Image, 792 - 10, 10));
    EXPECT_TRUE(White(Image, 10, 10));
    // Both threads hold the file open while it is written over.
    EXPECT_TRUE(Render_->SaveRequest(u"", 0, true, true));
    EXPECT_FALSE(Doc_->IsChanged());
    Close();

    PdfDocHandle Handle{};
    ASSERT_EQ(PdfDocInit(&Handle, u16Path(Path).c_str(), 0, nullptr, 0), 1);
    EXPECT_EQ(PdfDocGetPageCount(&Handle), 3);
    PowerDocPageInfo Infos[3]{};
    ASSERT_EQ(Pdf2PowerDocPageRangeInfo(&Handle, 1, 3, 1, 1, Infos), 3);
    EXPECT_EQ(Infos[0].rotation, 0);
    EXPECT_EQ(Infos[1].rotation, 1);
    EXPECT_EQ(Infos[2].width, 400);
    PdfDocFree(&Handle);
}

TEST_F(DocumentThreadsEngineTest, MovedAndDeletedPagesAreDrawnBuiltAndSavedInTheModelsOrder)
{
    const std::string Path = Folder_.file("pages.pdf");
    writeFile(Path, MarkedPages({{612, 792, 0, {}}, {500, 700, 0, {}}, {400, 600, 0, {}}}));
    ASSERT_TRUE(Open(Path, {}, false));
    ASSERT_TRUE(Doc_->MovePage(1, 3));  // 400, 612, 500
    ASSERT_TRUE(Doc_->DeletePage(2));   // 400, 500
    EXPECT_FALSE(Doc_->MovePage(1, 3)); // no page 3 any more
    ASSERT_EQ(Doc_->GetPageCount(), 2);
    // The build thread converts both pages from its own document, which
    // moved with the model.
    Build_->Resume();
    ASSERT_TRUE(Build_->WaitUntilFinished(60000));
    EXPECT_EQ(Doc_->BuiltCount(), 2);
    // Each page is drawn from its own engine page: the bar along the bottom
    // edge of the shown box lies on the picture's last rows.
    for (const auto& [Page, Width, Height] : {std::tuple{1, 400, 600}, std::tuple{2, 500, 700}}) {
        const QImage Image = Draw(Page, 1.0, 800, 600);
        ASSERT_EQ(Image.size(), QSize(Width, Height)) << Page;
        EXPECT_TRUE(Dark(Image, 10, Height - 2)) << Page;
        EXPECT_TRUE(Dark(Image, 10, 10)) << Page;
    }
    EXPECT_TRUE(Render_->SaveRequest(u"", 0, true, true));
    Close();

    PdfDocHandle Handle{};
    ASSERT_EQ(PdfDocInit(&Handle, u16Path(Path).c_str(), 0, nullptr, 0), 1);
    ASSERT_EQ(PdfDocGetPageCount(&Handle), 2);
    PowerDocPageInfo Infos[2]{};
    ASSERT_EQ(Pdf2PowerDocPageRangeInfo(&Handle, 1, 2, 1, 1, Infos), 2);
    EXPECT_EQ(Infos[0].width, 400);
    EXPECT_EQ(Infos[1].width, 500);
    PdfDocFree(&Handle);
}

TEST_F(DocumentThreadsEngineTest, AFieldChangedInTheModelIsDrawnWithItsNewValue)
{
    const std::string Path = Folder_.file("form.pdf");
    writeFile(Path, everyFieldTypePdf());
    Doc_->UpdateProperties([](TDocProperties& P) { P.Permissions = 0xFFFFFFFF; });
    ASSERT_TRUE(Open(Path, {}, false));
    ASSERT_TRUE(Doc_->IsAcroForm());
    TFieldRef Name;
    for (std::int32_t K = 0; K < Doc_->FormFieldCount(); ++K)
        if (Doc_->FormFieldAt(K).FullName() == u"name")
            Name = Doc_->FormFieldAt(K);
    ASSERT_TRUE(Name);
    const QImage Before = Draw(1, 2.0, 400, 400);
    ViewRect Area{};
    {
        const std::vector<std::int32_t> Widgets = Name.Widgets();
        ASSERT_FALSE(Widgets.empty());
        for (const TAnnotationSnapshot& A : Doc_->GetPageAnnotations(1))
            if (A->ObjNum == Widgets.front())
                Area = A->DeviceRect;
    }
    ASSERT_GT(Area.Right - Area.Left, 10);
    Name.SetText("WWWWWWWW");
    const QImage After = Draw(1, 2.0, 400, 400);
    EXPECT_EQ(Name.Committed().Text, "WWWWWWWW");
    int Differ = 0;
    for (int Y = Area.Top; Y < Area.Bottom; ++Y)
        for (int X = Area.Left; X < Area.Right; ++X)
            Differ += Before.pixel(X, Y) != After.pixel(X, Y);
    EXPECT_GT(Differ, 50);
    // Outside the field nothing changed.
    EXPECT_EQ(Before.pixel(Area.Right + 40, Area.Bottom + 40), After.pixel(Area.Right + 40, Area.Bottom + 40));
}

// A radio group whose buttons share one on state in pairs: "A" for the first
// and third, "B" for the second, with the group's unison flag as given.
std::string PairedRadioGroupPdf(bool Unison)
{
    FormPdf Form;
    const int Dot = Form.addAppearance(12, 12, "0 0 0 rg 2 2 8 8 re f");
    const int Blank = Form.addAppearance(12, 12, "");
    const int Group = Form.addField("/FT /Btn");
    const char* States[] = {"A", "B", "A"};
    for (int K = 0; K < 3; ++K)
        Form.addKid(Group, std::string("/AS /Off /AP << /N << /") + States[K] + " " + RawPdf::ref(Dot) + " /Off " +
                               RawPdf::ref(Blank) + " >> >> " + Form.widget(30 + 30 * K, 150, 42 + 30 * K, 162));
    Form.set(Group, "<< /FT /Btn /T (pair) /Ff " + std::to_string(49152 | (Unison ? 0x2000000 : 0)) + " /V /Off " +
                        Form.kidsOf(Group) + " >>");
    return Form.bytes();
}

// Choosing a button of a radio group turns every other button of the group
// off, on the page and in the saved file, whose group value names the chosen
// button's state; buttons that share the chosen state in a group of radios in
// unison turn on with it.
TEST_F(DocumentThreadsEngineTest, ChoosingARadioButtonTurnsTheRestOfItsGroupOff)
{
    struct Case {
        const char* Name;
        std::string Source; // a corpus file, else generated
        std::string Bytes;
        std::u16string Group;
        int Chosen;
        std::vector<bool> On; // every button of the group afterwards
        const char* Value;
    };
    const std::vector<Case> Cases = {
        {"filled form",
         corpusFile("qpdf", "qpdf__qtest__qpdf__form-filled-by-acrobat.pdf"),
         "",
         u"r1",
         2,
         {false, false, true},
         "3"},
        {"generated", "", everyFieldTypePdf(), u"size", 0, {true, false, false}, "S"},
        {"shared state, exclusive", "", PairedRadioGroupPdf(false), u"pair", 2, {false, false, true}, "A"},
        {"shared state, in unison", "", PairedRadioGroupPdf(true), u"pair", 2, {true, false, true}, "A"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Path = C.Source;
        if (Path.empty()) {
            Path = Folder_.file(std::string(C.Name) + ".pdf");
            writeFile(Path, C.Bytes);
        } else if (!std::filesystem::exists(Path)) {
            continue; // no corpus here
        }
        const std::string Saved = Folder_.file(std::string(C.Name) + " saved.pdf");
        Close();
        Doc_ = std::make_unique<TDocumentFile>();
        Doc_->SetTempFolder(Root_.Temp());
        Doc_->UpdateProperties([](TDocProperties& P) { P.Permissions = 0xFFFFFFFF; });
        ASSERT_TRUE(Open(Path, {}, false));
        Draw(1, 2.0, 400, 400); // the page is built, its widgets linked
        std::vector<TFieldRef> Buttons;
        for (std::int32_t K = 0; K < Doc_->FormFieldCount(); ++K)
            if (TFieldRef F = Doc_->FormFieldAt(K);
                F.FullName() == C.Group && F.EditorKind() == EditorRadioButton && !F.Widgets().empty())
                Buttons.push_back(F);
        ASSERT_EQ(Buttons.size(), C.On.size());

        // A click on the button toggles it, as the page's click does.
        Buttons[std::size_t(C.Chosen)].ToggleState();
        const QImage Image = Draw(1, 2.0, 400, 400);
        for (std::size_t K = 0; K < Buttons.size(); ++K) {
            EXPECT_EQ(Buttons[K].GetState(), C.On[K]) << "button " << K;
            ViewRect Area{};
            {
                for (const TAnnotationSnapshot& A : Doc_->GetPageAnnotations(1))
                    if (A->ObjNum == Buttons[K].Widgets().front())
                        Area = A->DeviceRect;
            }
            EXPECT_EQ(Dark(Image, (Area.Left + Area.Right) / 2, (Area.Top + Area.Bottom) / 2), bool(C.On[K]))
                << "button " << K << " drawn " << (C.On[K] ? "off" : "on");
        }
        ASSERT_TRUE(Render_->SaveRequest(u16Path(Saved), 0, true));
        Close();
        if (qpdfAvailable()) {
            const QpdfCheck Check = qpdfCheck(Saved);
            EXPECT_TRUE(Check.clean()) << Check.output;
        }

        const qv::toolkit::Document File = qv::toolkit::Document::openFile(Saved);
        PdfDocHandle Handle{};
        ASSERT_EQ(PdfDocInit(&Handle, u16Path(Saved).c_str(), 0, nullptr, 0), 1);
        std::vector<bool> SavedOn;
        std::string Value;
        for (PdfFieldNode* Node = Handle.fieldList; Node; Node = Node->next) {
            if (!Node->fullName || Node->fullName != C.Group || Node->fieldType != PdfFieldTypeRadio)
                continue;
            const qv::toolkit::Obj Field = File.reference(Node->objNum);
            if (!Field.get("Rect").isArray())
                continue;
            const qv::toolkit::Obj GroupValue = Field.get("Parent").get("V");
            Value = GroupValue.isName() ? GroupValue.asName() : "(none)";
            const qv::toolkit::Obj State = Field.get("AS");
            SavedOn.push_back(State.isName() && State.asName() != "Off");
        }
        PdfDocFree(&Handle);
        EXPECT_EQ(SavedOn, C.On);
        EXPECT_EQ(Value, C.Value);
    }
}

} // namespace
