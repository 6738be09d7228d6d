#include "reader/document/gx_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kstv {

namespace {

double LimitedScale(double Scale)
{
    if (std::fabs(Scale) >= 1e-6)
        return Scale;
    return Scale < 0 ? -1e-6 : 1e-6;
}

// One device coordinate as K0 + KU u + KV v, with K0 in units of W and H.
struct Axis {
    double W, H, KU, KV;
};

} // namespace

TGxPage::TGxPage()
{
    SetPageBoxes(612, 792, 0, 0, 612, 792);
    SetDeviceTransform(0, false, 1, 1, false);
}

void TGxPage::SetPageBoxes(double Width, double Height, double X1, double Y1, double X2, double Y2)
{
    GivenBoxes_ = {Width, Height, X1, Y1, X2, Y2};
    PageWidth_ = std::fabs(Width) < 1e-6 ? 1 : Width;
    PageHeight_ = std::fabs(Height) < 1e-6 ? 1 : Height;
    MediaBox_ = {0, 0, PageWidth_, PageHeight_};
    MediaBoxInt_ = {0, 0, RoundProc(PageWidth_), RoundProc(PageHeight_)};
    CropBox_ = {std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
    CropBoxInt_ = {RoundProc(CropBox_.X1), RoundProc(CropBox_.Y1), RoundProc(CropBox_.X2), RoundProc(CropBox_.Y2)};
    CropWidth_ = CropBox_.X2 - CropBox_.X1;
    CropHeight_ = CropBox_.Y2 - CropBox_.Y1;
    CropWidthInt_ = RoundProc(CropWidth_);
    CropHeightInt_ = RoundProc(CropHeight_);
    DeviceTransformComputed_ = false;
}

void TGxPage::SetDeviceTransform(int Rotation, bool UseCrop, double ScaleX, double ScaleY, bool YDown)
{
    if (Rotation >= 0 && Rotation <= 3)
        Rotation_ = Rotation;
    UseCrop_ = UseCrop;
    GivenScaleX_ = ScaleX;
    GivenScaleY_ = ScaleY;
    ScaleX_ = LimitedScale(ScaleX);
    ScaleY_ = LimitedScale(ScaleY);
    YDown_ = YDown;

    const double X0 = UseCrop ? CropBox_.X1 : 0;
    const double Y0 = UseCrop ? CropBox_.Y1 : 0;
    const double W = std::max((UseCrop ? CropWidth_ : PageWidth_) * ScaleX_, 1e-6);
    const double H = std::max((UseCrop ? CropHeight_ : PageHeight_) * ScaleY_, 1e-6);
    DeviceWidthUnrotated_ = W;
    DeviceHeightUnrotated_ = H;
    DeviceWidthUnrotatedInt_ = RoundProc(W);
    DeviceHeightUnrotatedInt_ = RoundProc(H);
    const bool Turned = Rotation_ == 1 || Rotation_ == 3;
    DeviceWidth_ = Turned ? H : W;
    DeviceHeight_ = Turned ? W : H;
    DeviceWidthInt_ = RoundProc(DeviceWidth_);
    DeviceHeightInt_ = RoundProc(DeviceHeight_);

    // The table above, as the coefficients of u and v and the constant of each
    // device axis; built directly so that quarter turns stay exact.
    static constexpr Axis Axes[8][2] = {
        {{0, 0, 1, 0}, {0, 0, 0, 1}},   // 0 up: (u, v)
        {{0, 0, 1, 0}, {0, 1, 0, -1}},  // 0 down: (u, H - v)
        {{0, 0, 0, 1}, {1, 0, -1, 0}},  // 1 up: (v, W - u)
        {{0, 0, 0, 1}, {0, 0, 1, 0}},   // 1 down: (v, u)
        {{1, 0, -1, 0}, {0, 1, 0, -1}}, // 2 up: (W - u, H - v)
        {{1, 0, -1, 0}, {0, 0, 0, 1}},  // 2 down: (W - u, v)
        {{0, 1, 0, -1}, {0, 0, 1, 0}},  // 3 up: (H - v, u)
        {{0, 1, 0, -1}, {1, 0, -1, 0}}, // 3 down: (H - v, W - u)
    };
    const Axis& X = Axes[Rotation_ * 2 + (YDown ? 1 : 0)][0];
    const Axis& Y = Axes[Rotation_ * 2 + (YDown ? 1 : 0)][1];
    // u = ScaleX x - ScaleX X0, v = ScaleY y - ScaleY Y0.
    PageToDevice_.A = X.KU * ScaleX_;
    PageToDevice_.C = X.KV * ScaleY_;
    PageToDevice_.E = X.W * W + X.H * H - X.KU * ScaleX_ * X0 - X.KV * ScaleY_ * Y0;
    PageToDevice_.B = Y.KU * ScaleX_;
    PageToDevice_.D = Y.KV * ScaleY_;
    PageToDevice_.F = Y.W * W + Y.H * H - Y.KU * ScaleX_ * X0 - Y.KV * ScaleY_ * Y0;
    MatrixInvert(PageToDevice_, DeviceToPage_);
    DeviceTransformComputed_ = true;
}

void TGxPage::SetRotationInfo(int Rotation, const std::array<double, 20>& GeometryBlock)
{
    PageRotation_ = Rotation;
    GeometryBlock_ = GeometryBlock;
}

void TGxPage::SetRotation(int Rotation) { PageRotation_ = Rotation; }

} // namespace kstv
