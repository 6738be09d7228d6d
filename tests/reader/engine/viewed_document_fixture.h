// A viewed document on the real engine in a shown window, used as a user
// does: opened in a tab at a zoom with every page built, its view painted,
// points of a page found in the view's client pixels, annotations clicked.
#pragma once

#include "reader/document/annotation.h"
#include "reader/document/build_thread.h"
#include "reader/document/form_field.h"
#include "reader/ui/link_actions.h"
#include "reader/ui/viewed_document.h"

#include "../ui/qt_application.h"
#include "linked_engine.h"

#include "support/temp_folder.h"
#include "support/test_root.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::test {

using namespace kstv;

class ViewedDocumentUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Root_.Temp());
        ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
        BindLinkedEngine();
        Form_.resize(800, 600);
        (new QVBoxLayout(&Form_))->addWidget(Sheet_);
        Left_.resize(250, 600);
        (new QVBoxLayout(&Left_))->addWidget(Bookmarks_);
    }
    void TearDown() override
    {
        SetAddressOpener({});
        Docs_.clear();
        ClearEnginePointers();
        PdfTerminate();
    }

    // Opens File in a tab shown at Zoom percent, every page built.
    TViewedDocument& Open(const std::string& File, double Zoom)
    {
        Docs_.clear();
        auto& Doc = *Docs_.emplace_back(
            std::make_unique<TViewedDocument>(&Form_, Sheet_, &Left_, Bookmarks_, &Pages_, &Search_, 0, nullptr));
        Doc.TempFolder = Doc.DataFolder = Root_.Temp();
        Doc.OnSelectionChanged = [this](TViewedDocument&, bool Has) { SelectionReports_.push_back(Has); };
        EXPECT_TRUE(Doc.Open(u16Path(File)));
        Form_.show();
        Left_.show();
        Doc.Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form_));
        Doc.SetZoomDoc(Zoom);
        EXPECT_TRUE(Doc.BuildThread()->WaitUntilFinished(60000));
        Paint(Doc);
        return Doc;
    }
    // Draws what the view shows (the pages' overlays come with it).
    static void Paint(TViewedDocument& Doc)
    {
        TDocMView& View = *Doc.DocView();
        QImage Buffer(View.ClientWidth(), View.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
        View.PaintPages(Buffer, QRect());
    }
    // The view's client point of a point of page Page (1-based) given in
    // PDF units, y up.
    static QPoint PagePoint(TViewedDocument& Doc, std::int32_t Page, double X, double Y)
    {
        TDocMView& View = *Doc.DocView();
        const TDocPageInfo& Info = View.Pages()[std::size_t(Page - 1)];
        const double Scale = double(Info.PageWidth) / 612.0;
        return QPoint(int(Info.PageLeft - View.ScrollX() + X * Scale),
                      int(Info.PageTop - View.ScrollY() + (792.0 - Y) * Scale));
    }
    // The hot spot, in the view's client pixels, of the first annotation of
    // page Page that Match accepts, that page shown at the top; empty when
    // there is none.
    static QRect HotSpot(TViewedDocument& Doc, const std::function<bool(const TAnnotation&)>& Match,
                         std::int32_t Page = 1)
    {
        TDocMView& View = *Doc.DocView();
        View.GoToPage(Page, 0, true, false, true, 0);
        Paint(Doc);
        const TDocPageInfo& Info = View.Pages()[std::size_t(Page - 1)];
        for (std::size_t K = 0; Info.LinkRects && K < Info.LinkRects->size(); ++K) {
            const TAnnotationSnapshot A = Doc.Model()->GetAnnotation(Page, std::int32_t(K));
            if (!A || !Match(*A))
                continue;
            const ViewRect& R = (*Info.LinkRects)[K];
            return QRect(
                QPoint(int(Info.PageLeft - View.ScrollX() + R.Left), int(Info.PageTop - View.ScrollY() + R.Top)),
                QPoint(int(Info.PageLeft - View.ScrollX() + R.Right) - 1,
                       int(Info.PageTop - View.ScrollY() + R.Bottom) - 1));
        }
        return {};
    }
    // Clicks the middle of that hot spot.
    static void ClickAnnotation(TViewedDocument& Doc, const std::function<bool(const TAnnotation&)>& Match,
                                std::int32_t Page = 1)
    {
        TDocMView& View = *Doc.DocView();
        const QRect Spot = HotSpot(Doc, Match, Page);
        ASSERT_FALSE(Spot.isEmpty()) << "no such annotation on page " << Page;
        ASSERT_TRUE(View.viewport()->rect().contains(Spot.center()));
        QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::NoModifier, Spot.center());
    }
    // The window as the display shows it.
    QImage Shot()
    {
        QApplication::processEvents();
        return Form_.screen()->grabWindow(Form_.winId()).toImage();
    }
    // The hot spot, in the window, of the first widget of the field named Name.
    QRect FieldSpot(TViewedDocument& Doc, const std::u16string& Name)
    {
        const QRect In = HotSpot(Doc, FieldNamed(Doc, Name));
        return QRect(Doc.DocView()->viewport()->mapTo(&Form_, In.topLeft()), In.size());
    }
    // The pixels of Spot in Image that are of a widget's frame colour (as
    // IsFrame tells) and those that are dark (a check, a text).
    struct SpotPixels {
        int Frame = 0, Dark = 0;
    };
    static SpotPixels CountPixels(const QImage& Image, const QRect& Spot,
                                  const std::function<bool(const QColor&)>& IsFrame)
    {
        SpotPixels Count;
        const qreal Ratio = Image.devicePixelRatio();
        for (int Y = Spot.top(); Y <= Spot.bottom(); ++Y)
            for (int X = Spot.left(); X <= Spot.right(); ++X) {
                const QColor C = Image.pixelColor(int(X * Ratio), int(Y * Ratio));
                Count.Frame += IsFrame(C);
                Count.Dark += C.red() < 80 && C.green() < 80 && C.blue() < 80;
            }
        return Count;
    }
    // A widget of the field named Name.
    static std::function<bool(const TAnnotation&)> FieldNamed(TViewedDocument& Doc, std::u16string Name)
    {
        return [&Doc, Name](const TAnnotation& A) {
            if (A.Kind != POWERDOC_ANNOT_WIDGET)
                return false;
            const TFieldRef F = Doc.Model()->GetFormField(&A);
            return F && F.FullName() == Name;
        };
    }
    // The top of page Page lies at the top of the view (below the gap).
    static bool PageAtTop(TViewedDocument& Doc, std::int32_t Page)
    {
        TDocMView& View = *Doc.DocView();
        const std::int64_t Below = View.Pages()[std::size_t(Page - 1)].PageTop - View.ScrollY();
        return Below >= 0 && Below <= View.VertGap();
    }
    static void Mouse(QWidget* Widget, QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons)
    {
        QMouseEvent Event(Type, At, Widget->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(Widget, &Event);
    }

    struct ApplicationFirst {
        ApplicationFirst() { Application(); }
    } App_;
    TestRoot Root_;
    TempFolder Folder_;
    QWidget Form_;
    QWidget* Sheet_ = new QWidget(&Form_);
    QWidget Left_;
    QWidget* Bookmarks_ = new QWidget(&Left_);
    QWidget Pages_, Search_;
    std::vector<std::unique_ptr<TViewedDocument>> Docs_;
    std::vector<bool> SelectionReports_;
};

} // namespace kestrova::test
