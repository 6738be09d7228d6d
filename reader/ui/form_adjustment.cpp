/*
 * Works out where a dialog should stand and by what factor to scale it, then applies both to the
 * live widgets. FitDialog passes the frame rectangle to FitRect, which reads the screens afresh,
 * and moves and scales the dialog when the answer is true. Two pieces of state last between calls:
 * the resolution the coordinates are now in, and the desktop captured last, against which an
 * unforced call detects a change of screens.
 */
#include "reader/ui/form_adjustment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace kstv {

namespace {

int Round(double X) { return static_cast<int>(std::lround(X)); }

} // namespace

TScreenInfo CurrentScreenInfo()
{
    // Without a primary screen the defaults stay: null rectangles and 96 pixels per inch. FitRect
    // then finds a null work area and answers false.
    TScreenInfo Info;
    if (const QScreen* Primary = QGuiApplication::primaryScreen()) {
        Info.Desktop = Primary->virtualGeometry();
        Info.WorkArea = Primary->availableGeometry();
        Info.PixelsPerInch = Primary->logicalDotsPerInch();
    }
    return Info;
}

TFormAdjustment::TFormAdjustment(std::function<TScreenInfo()> Screens) : Screens_(std::move(Screens))
{
    UpdateScreenInfo();
}

void TFormAdjustment::UpdateScreenInfo()
{
    const TScreenInfo Info = Screens_();
    Desktop_ = Info.Desktop;
    WorkArea_ = Info.WorkArea;
}

bool TFormAdjustment::FitRect(QRect Rect, std::int32_t& Top, std::int32_t& Left, double& Scale, bool Force, bool Margin,
                              bool Centre)
{
    const TScreenInfo Info = Screens_();
    const QRect Given = Rect;
    // Coordinates designed at one resolution, shown at another.
    double Factor = 1;
    if (Info.PixelsPerInch > 0 && Info.PixelsPerInch != Resolution_) {
        Factor = Info.PixelsPerInch / Resolution_;
        // QRect's right() is left + width - 1, so the edge one past it is scaled and 1 taken off
        // again. From 96 to 144 the factor is 1.5: left 100 and width 200 become left 150 and
        // width 300.
        Rect = QRect(QPoint(Round(Rect.left() * Factor), Round(Rect.top() * Factor)),
                     QPoint(Round((Rect.right() + 1) * Factor) - 1, Round((Rect.bottom() + 1) * Factor) - 1));
        // Remembered so that the next call at this resolution gets factor 1 and does not scale the
        // dialog twice.
        Resolution_ = Info.PixelsPerInch;
    }
    Top = Rect.top();
    Left = Rect.left();
    Scale = 1;
    // Unforced, a dialog that touches an unchanged desktop is neither clamped nor centred; only a
    // new resolution makes the answer true.
    if (!Force && Rect.intersects(Info.Desktop) && Info.Desktop == Desktop_) {
        Scale = Factor;
        return Factor != 1;
    }
    const QRect Work = Info.WorkArea;
    if (Work.isNull())
        return false;
    // Right and bottom come before left and top, so a dialog larger than the work area ends with
    // its top-left corner inside.
    if (Rect.right() > Work.right())
        Rect.translate(Work.right() - Rect.right(), 0);
    if (Rect.bottom() > Work.bottom())
        Rect.translate(0, Work.bottom() - Rect.bottom());
    if (Rect.left() < Work.left())
        Rect.translate(Work.left() - Rect.left(), 0);
    if (Rect.top() < Work.top())
        Rect.translate(0, Work.top() - Rect.top());
    if (Rect.width() > Work.width())
        Scale = double(Work.width()) / Rect.width();
    // The smaller ratio wins and keeps the proportions: 1200 x 1000 in a work area of 1000 x 800
    // gives 0.8, hence 960 x 800.
    if (Rect.height() > Work.height())
        Scale = std::min(Scale, double(Work.height()) / Rect.height());
    if (Scale != 1)
        Rect.setSize(QSize(Round(Rect.width() * Scale), Round(Rect.height() * Scale)));
    const auto Offset = [&](int Free) { return Centre ? Free / 2 : (Margin ? (Free >= 10 ? 5 : 0) : 0); };
    if (const int X = Offset(Work.width() - Rect.width()); X > 0)
        Rect.moveLeft(Work.left() + X);
    if (const int Y = Offset(Work.height() - Rect.height()); Y > 0)
        Rect.moveTop(Work.top() + Y);
    Top = Rect.top();
    Left = Rect.left();
    // The caller scales the widget from its present size, so the shrink and the resolution change
    // are combined: 0.8 * 1.5 = 1.2.
    Scale *= Factor;
    return !(Scale == 1 && Top == Given.top() && Left == Given.left());
}

void TFormAdjustment::FitDialog(QWidget& Dialog, bool Force)
{
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    double Scale = 1;
    if (FitRectCentered(Dialog.frameGeometry(), Top, Left, Scale, Force, true)) {
        Dialog.move(Left, Top);
        if (Scale != 1)
            ScaleWidget(Dialog, std::round(Scale * 1000000) / 1000000);
    }
    // Captured after the fit, because FitRect has to compare with the desktop of the previous
    // call.
    UpdateScreenInfo();
}

void ScaleWidget(QWidget& Widget, double Scale)
{
    const auto ScaleOne = [Scale](QWidget& W, bool Position) {
        const QRect G = W.geometry();
        if (Position)
            W.move(Round(G.x() * Scale), Round(G.y() * Scale));
        const QSize Size(Round(G.width() * Scale), Round(G.height() * Scale));
        // A widget of a fixed size keeps one, at the new size.
        if (W.minimumSize() == W.maximumSize())
            W.setFixedSize(Size);
        else
            W.resize(Size);
        QFont Font = W.font();
        if (Font.pointSizeF() > 0)
            Font.setPointSizeF(Font.pointSizeF() * Scale);
        else if (Font.pixelSize() > 0)
            Font.setPixelSize(std::max(1, Round(Font.pixelSize() * Scale)));
        W.setFont(Font);
    };
    for (QWidget* Child : Widget.findChildren<QWidget*>())
        ScaleOne(*Child, true);
    // The top widget keeps its position, which FitDialog has already set; the children's positions
    // are relative to their parents and are scaled.
    ScaleOne(Widget, false);
}

} // namespace kstv
