#include "reader/document/annotation.h"
#include "reader/document/document_file.h"
#include "reader/document/engine_binding.h"

#include "field_fixtures.h"
#include "text_fixtures.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace kstv;
using namespace kestrova::test;

constexpr std::uint32_t Everything = 0xFFFFFFFF;

TEST(AnnotationTest, EngineRecordsAreCopiedWithTheirMarkupDetail)
{
    char16_t Contents[] = u"Remember this";
    char16_t Author[] = u"Ann";
    char Subtype[] = "Highlight";
    double Dashes[] = {3, 2};
    double Quads[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PowerDocAnnotDetail Detail{};
    Detail.page = 1;
    Detail.kind = POWERDOC_ANNOT_HIGHLIGHT;
    Detail.contents = Contents;
    Detail.t = Author;
    Detail.subtype = Subtype;
    Detail.hasColor = 1;
    Detail.colorR = 1;
    Detail.quadCount = 1;
    Detail.quads = Quads;
    std::vector<PowerDocAnnot> Records{AnnotRecord(7, POWERDOC_ANNOT_HIGHLIGHT, {10, 20, 30, 40}),
                                       AnnotRecord(8, POWERDOC_ANNOT_LINK, {50, 60, 70, 80}),
                                       AnnotRecord(9, POWERDOC_ANNOT_WIDGET, {90, 100, 110, 120}, 40)};
    Records[0].detail = &Detail;
    Records[0].dashCount = 2;
    Records[0].dashes = Dashes;
    Records[1].destPage = 3;
    Records[1].action = 1;
    Records[2].dashCount = 1 << 30; // a broken count: no points taken
    Records[2].dashes = Dashes;

    // Without the right to fill forms the widget is left out.
    TDocumentPage Locked(1);
    Locked.AddAnnotations(Chain(Records), Everything & ~PermissionFillForms);
    EXPECT_EQ(Locked.AnnotationCount(), 2);

    TDocumentPage Page(1);
    Page.AddAnnotations(Chain(Records), Everything);
    ASSERT_EQ(Page.AnnotationCount(), 3);
    const auto Markup = Page.GetAnnotation(0);
    EXPECT_EQ(Markup->Id, FirstAnnotationId + 1);
    EXPECT_EQ(Page.GetAnnotation(2)->Id, FirstAnnotationId + 3);
    EXPECT_EQ(Markup->Page, 1);
    EXPECT_EQ(Markup->ObjNum, 7);
    EXPECT_EQ(Markup->Rect.Left, 10);
    EXPECT_EQ(Markup->Points, (std::vector<double>{3, 2}));
    ASSERT_TRUE(Markup->Detail);
    EXPECT_EQ(Markup->Detail->Contents, u"Remember this");
    EXPECT_EQ(Markup->Detail->Subtype, "Highlight");
    EXPECT_EQ(Markup->Detail->Quads.size(), 8u);
    EXPECT_EQ(Markup->Detail->Nm.size(), 32u); // named, as every annotation the reader keeps
    EXPECT_EQ(Page.GetAnnotation(1)->TargetPage, 3);
    EXPECT_EQ(Page.GetAnnotation(1)->Values8[0], 1);
    EXPECT_EQ(Page.GetAnnotation(2)->PointCount, 0);
    EXPECT_EQ(Page.GetAnnotation(2)->FieldObjNum, 40);
    // The engine's detail record, rebuilt over the copy's strings.
    const PowerDocAnnotDetail Back = Markup->Detail->Record();
    EXPECT_EQ(std::u16string(Back.contents), u"Remember this");
    EXPECT_EQ(Back.hasColor, 1);
    EXPECT_EQ(Back.quadCount, 1);
    EXPECT_EQ(Back.stateModel, nullptr);

    // Copies are independent of what they were copied from.
    const std::vector<TAnnotationSnapshot> Snapshots = Page.GetAnnotations();
    ASSERT_EQ(Snapshots.size(), 3u);
    TAnnotation Copy;
    Copy.Assign(*Snapshots[0]);
    Copy.Detail->Contents = u"changed";
    Copy.Points.push_back(9);
    Copy.Text1 = u"x";
    EXPECT_EQ(Markup->Detail->Contents, u"Remember this");
    EXPECT_EQ(Markup->Points.size(), 2u);
    EXPECT_TRUE(Markup->Text1.empty());
    EXPECT_EQ(Copy.Detail->Nm, Markup->Detail->Nm);

    // Renumbering reaches the annotations and their details; a snapshot
    // taken before keeps what it was given.
    Page.SetPageNumber(4);
    EXPECT_EQ(Page.GetAnnotation(0)->Page, 4);
    EXPECT_EQ(Page.GetAnnotation(0)->Detail->Values.page, 4);
    EXPECT_EQ(Markup->Page, 1);
}

class DocumentFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenDocument(Doc_, 3, Root_.Temp());
        Doc_.GetPageObject(2)->SetBuilt(false);
        SetEngineEntryPoint("PdfSetTextField", reinterpret_cast<void*>(&StandInTextSetter));
        SetterLog::Calls().clear();
        SetterLog::Result() = 1;
        // Fields: 11 text, 12 a read-only text, 13 text (on page 2, not built yet).
        Records_.Text(11, "Alice");
        Records_.Text(12, "fixed", 0, 0x1);
        Records_.Text(13, "later");
    }
    void TearDown() override { ClearEnginePointers(); }

    // Page 1: widget 11, a link, widget 12 and a second widget of 11; page 3: widget 11.
    void AddWidgets()
    {
        Page1_ = {AnnotRecord(101, POWERDOC_ANNOT_WIDGET, {10, 10, 50, 30}, 11),
                  AnnotRecord(102, POWERDOC_ANNOT_LINK, {10, 40, 50, 60}),
                  AnnotRecord(103, POWERDOC_ANNOT_WIDGET, {10, 70, 50, 90}, 12),
                  AnnotRecord(104, POWERDOC_ANNOT_WIDGET, {10, 100, 50, 120}, 11)};
        Page3_ = {AnnotRecord(301, POWERDOC_ANNOT_WIDGET, {10, 10, 50, 30}, 11)};
        Doc_.GetPageObject(1)->AddAnnotations(Chain(Page1_), Everything);
        Doc_.GetPageObject(3)->AddAnnotations(Chain(Page3_), Everything);
    }
    TFieldRef Field(std::int32_t ObjNum) { return Doc_.FormField(ObjNum); }
    // The render thread's pass over the whole of a page at zoom 1: what to
    // render, the widgets' values into the engine (model lock, then page
    // lock), the pixels.
    void RenderPass(TDocumentPage& Page)
    {
        TAnnotationList Annotations;
        TPageRegionList Regions;
        if (!Page.GetPageRegionsToRender(WholePage_.VisibleRect, 800, &Annotations, &Regions, DocumentViewKind, 792,
                                         612, 600, 1.0))
            return;
        Doc_.CommitWidgets(Page.PageNumber(), Annotations, &Handle_);
        RenderRegions(Regions);
        Page.UpdatePageRegionsAfterRender(Regions, DocumentViewKind);
    }

    TestRoot Root_;
    TDocumentFile Doc_;
    FieldRecords Records_;
    PdfDocHandle Handle_{};
    std::vector<PowerDocAnnot> Page1_, Page3_;
    const TDrawPage WholePage_ = DrawRequest({0, 0, 612, 792}, 612, 792, 1.0);
};

TEST_F(DocumentFormTest, FieldsExistOnlyWhereTheDocumentMayBeFilled)
{
    Doc_.UpdateProperties([&](TDocProperties& P) { P.Permissions = Everything & ~PermissionFillForms; });
    Doc_.SetFormFields(Records_.First());
    EXPECT_FALSE(Doc_.IsAcroForm());
    Doc_.UpdateProperties([&](TDocProperties& P) { P.Permissions = Everything; });
    Doc_.SetFormFields(Records_.First());
    EXPECT_TRUE(Doc_.IsAcroForm());
    EXPECT_EQ(Doc_.FormFieldCount(), 3);
    Doc_.SetFormFields(Records_.First()); // a second list replaces the first
    EXPECT_EQ(Doc_.FormFieldCount(), 3);
    Doc_.SetFormFields(nullptr);
    EXPECT_FALSE(Doc_.IsAcroForm());
}

TEST_F(DocumentFormTest, ButtonsOfAGroupAreRelatedThroughTheirKids)
{
    FieldRecords Group;
    Group.Button(21, PdfFieldTypeRadio, true, {21, 22, 23});
    Group.Button(22, PdfFieldTypeRadio, false, {21, 22, 23});
    Group.Button(23, PdfFieldTypeRadio, false, {21, 22, 99});
    Doc_.SetFormFields(Group.First());
    ASSERT_EQ(Doc_.FormFieldCount(), 3);
    EXPECT_EQ(Doc_.FormFieldAt(0).Related(), (std::vector<std::int32_t>{22, 23}));
    EXPECT_EQ(Doc_.FormFieldAt(2).Related(), (std::vector<std::int32_t>{21, 22}));
    Doc_.FormFieldAt(1).ToggleState();
    EXPECT_FALSE(Doc_.FormFieldAt(0).GetState());
    EXPECT_TRUE(Doc_.FormFieldAt(1).GetState());
}

TEST_F(DocumentFormTest, WidgetsAreLinkedToTheirFieldsAsPagesAreBuiltAndUnlinkedBeforeTheyGo)
{
    AddWidgets();
    Doc_.SetFormFields(Records_.First());
    TFieldRef Name = Field(11);
    ASSERT_TRUE(Name);
    // Pages 1 and 3 are built; page 2 will be linked once it is.
    EXPECT_EQ(Name.Widgets().size(), 3u);
    EXPECT_EQ(Name.Widgets(), (std::vector<std::int32_t>{101, 104, 301}));
    EXPECT_NE(Doc_.GetAnnotation(1, 0)->FieldState, nullptr);
    EXPECT_EQ(Doc_.GetAnnotation(1, 1)->FieldState, nullptr);
    EXPECT_FALSE(Doc_.GetPageObject(1)->FieldLinkPending());
    std::vector<PowerDocAnnot> Page2{AnnotRecord(201, POWERDOC_ANNOT_WIDGET, {1, 1, 2, 2}, 13)};
    Doc_.GetPageObject(2)->AddAnnotations(Chain(Page2), Everything);
    Doc_.GetPageObject(2)->SetBuilt(true);
    Doc_.LinkFormFieldWidgets();
    EXPECT_EQ(Field(13).Widgets().size(), 1u);

    // Dropping a page's annotations takes its widgets out of the fields first.
    Doc_.ClearPageAnnotations(1);
    EXPECT_EQ(Name.Widgets().size(), 1u);
    EXPECT_TRUE(Doc_.GetPageObject(1)->GetAnnotationsCleared());
    // The render thread's reload links the new widgets at once.
    Doc_.SetPageAnnotations(1, true, Chain(Page1_));
    EXPECT_FALSE(Doc_.GetPageObject(1)->GetAnnotationsCleared());
    EXPECT_EQ(Name.Widgets().size(), 3u);
    EXPECT_NE(Doc_.GetAnnotation(1, 3)->FieldState, nullptr);
    // A reload that finds no annotations still ends the wait for them.
    Doc_.ClearPageAnnotations(3);
    Doc_.SetPageAnnotations(3, true, nullptr);
    EXPECT_FALSE(Doc_.GetPageObject(3)->GetAnnotationsCleared());
    EXPECT_EQ(Name.Widgets().size(), 2u);
    // Freeing the fields leaves no widget linked to one.
    Doc_.SetFormFields(nullptr);
    EXPECT_EQ(Doc_.GetAnnotation(1, 0)->FieldState, nullptr);
    EXPECT_FALSE(Name);
}

TEST_F(DocumentFormTest, AChangedFieldIsCommittedByItsWidgetAndItsOtherWidgetsAreDrawnAgain)
{
    AddWidgets();
    Doc_.SetFormFields(Records_.First());
    TFieldRef Name = Field(11);
    const auto NeedsRender = [&](std::int32_t Index) { return Doc_.GetAnnotation(1, Index)->NeedsRender(); };
    EXPECT_FALSE(NeedsRender(0));
    Name.SetText("Bob");
    EXPECT_TRUE(NeedsRender(0));
    EXPECT_TRUE(NeedsRender(3));
    // The render thread is handed the page's own widgets of the field.
    TAnnotationList Widgets;
    TPageRegionList Regions;
    ASSERT_TRUE(Doc_.GetPageObject(1)->GetPageRegionsToRender(WholePage_.VisibleRect, 800, &Widgets, &Regions,
                                                              DocumentViewKind, 792, 612, 600, 1.0));
    ASSERT_EQ(Widgets.size(), 2u);
    Doc_.CommitWidgets(1, {Widgets[0]}, &Handle_);
    EXPECT_EQ(SetterLog::Calls(), (std::vector<std::string>{"text 11 Bob"}));
    EXPECT_FALSE(NeedsRender(0));
    EXPECT_TRUE(NeedsRender(3)); // the field was committed since it was drawn
    Doc_.CommitWidgets(1, {Widgets[1]}, &Handle_);
    EXPECT_FALSE(NeedsRender(3));
    EXPECT_EQ(SetterLog::Calls().size(), 1u);
}

TEST_F(DocumentFormTest, WalksInDocumentOrderOverBuiltPagesAndEditableFields)
{
    AddWidgets();
    Doc_.SetFormFields(Records_.First());
    std::vector<std::int32_t> Order;
    for (auto A = Doc_.GetNextAnnotation(nullptr); A; A = Doc_.GetNextAnnotation(A.get()))
        Order.push_back(A->ObjNum);
    EXPECT_EQ(Order, (std::vector<std::int32_t>{101, 102, 103, 104, 301}));
    Order.clear();
    for (auto A = Doc_.GetPrevAnnotation(nullptr); A; A = Doc_.GetPrevAnnotation(A.get()))
        Order.push_back(A->ObjNum);
    EXPECT_EQ(Order, (std::vector<std::int32_t>{301, 104, 103, 102, 101}));

    const auto Walk = [&](bool Forward, bool IncludeReadOnly) {
        std::vector<std::int32_t> Seen;
        TAnnotationSnapshot At;
        while (TFieldRef F =
                   Forward ? Doc_.GetFormFieldNext(At, IncludeReadOnly) : Doc_.GetFormFieldPrev(At, IncludeReadOnly)) {
            EXPECT_EQ(F.ObjNum(), At->FieldObjNum);
            Seen.push_back(At->ObjNum);
        }
        return Seen;
    };
    EXPECT_EQ(Walk(true, false), (std::vector<std::int32_t>{101, 104, 301}));
    EXPECT_EQ(Walk(true, true), (std::vector<std::int32_t>{101, 103, 104, 301}));
    EXPECT_EQ(Walk(false, false), (std::vector<std::int32_t>{301, 104, 101}));

    // A widget the page could not link is found by its field's number, and
    // the page's own is linked then.
    Doc_.GetPageObject(3)->UnlinkFormFields();
    const auto Widget = Doc_.GetAnnotation(3, 0);
    EXPECT_EQ(Widget->FieldState, nullptr);
    EXPECT_EQ(Doc_.GetFormField(Widget.get()), Field(11));
    EXPECT_NE(Doc_.GetAnnotation(3, 0)->FieldState, nullptr);
    EXPECT_FALSE(Doc_.GetFormField(Doc_.GetAnnotation(1, 1).get()));
    EXPECT_FALSE(Doc_.GetFormField(nullptr));
}

// The user edits a field while the render thread commits and draws its
// widgets; run under the thread sanitizer by the test script. The value last
// typed is the one the engine is given last, and what the view is handed
// shows the page in its place (a widget drawn again over its tile, marked).
TEST_F(DocumentFormTest, EditingWhileTheRenderThreadCommitsAndDraws)
{
    AddWidgets();
    Doc_.SetFormFields(Records_.First());
    TFieldRef Name = Field(11);
    TDocumentPage& Page = *Doc_.GetPageObject(1);
    std::atomic<bool> Done{false};
    std::thread Renderer([&] {
        while (!Done.load())
            RenderPass(Page);
    });
    std::string Last;
    bool InPlace = true;
    for (int Round = 0; Round < 2000; ++Round) {
        Last = "value " + std::to_string(Round);
        Name.SetText(Last);
        TDrawPage Request = WholePage_;
        if (Page.GetDrawPageRegions(Request, DocumentViewKind))
            InPlace = InPlace && RegionsShowTheirPlace(Request, AnnotationMark);
        TAnnotationSnapshot At;
        Doc_.GetFormFieldNext(At, false);
    }
    EXPECT_TRUE(InPlace);
    Done.store(true);
    Renderer.join();
    RenderPass(Page);
    RenderPass(Page);
    ASSERT_FALSE(SetterLog::Calls().empty());
    EXPECT_EQ(SetterLog::Calls().back(), "text 11 " + Last);
    EXPECT_EQ(Name.Committed().Text, Last);
    EXPECT_FALSE(Doc_.GetAnnotation(1, 0)->NeedsRender());
}

// A view keeps the widget it was handed (its area on the screen, whether it
// waits to be drawn) and reads it while the user types into its field and the
// render thread commits and draws it; run under the thread sanitizer by the
// test script. The view reads without the page's lock.
TEST_F(DocumentFormTest, AViewReadsAWidgetWhileTheRenderThreadDrawsIt)
{
    AddWidgets();
    Doc_.SetFormFields(Records_.First());
    TFieldRef Name = Field(11);
    TDocumentPage& Page = *Doc_.GetPageObject(1);
    RenderPass(Page);
    const auto Widget = Doc_.GetAnnotation(1, 0);
    const ViewRect Area = Widget->DeviceRect;
    ASSERT_GT(Area.Right, Area.Left);
    std::atomic<bool> Done{false};
    std::thread Renderer([&] {
        while (!Done.load())
            RenderPass(Page);
    });
    bool AsDrawn = true;
    for (int Round = 0; Round < 2000; ++Round) {
        Name.SetText("value " + std::to_string(Round));
        // The widget itself is never changed: its field is.
        AsDrawn = AsDrawn && !Widget->Changed && Widget->DeviceRect.Left == Area.Left &&
                  Widget->DeviceRect.Bottom == Area.Bottom && Widget->NeedsRender();
    }
    Done.store(true);
    Renderer.join();
    EXPECT_TRUE(AsDrawn);
    RenderPass(Page);
    EXPECT_FALSE(Doc_.GetAnnotation(1, 0)->NeedsRender());
}

} // namespace
