// One page's geometry for the views (TGxPage of the gxobjects unit): its size
// and crop box in points, and for a rotation and zoom the matrix from page
// space (points, y upward) to device space (pixels) and back.
//
// With u = ScaleX (x - X0) and v = ScaleY (y - Y0), where (X0, Y0) is the crop
// box's lower-left corner when the crop box is used and (0, 0) otherwise, and
// W x H the device size before rotation, a page point maps to:
//
//   rotation   y upward          y downward        device size
//   0          (u, v)            (u, H - v)        W x H
//   1          (v, W - u)        (v, u)            H x W
//   2          (W - u, H - v)    (W - u, v)        W x H
//   3          (H - v, u)        (H - v, W - u)    H x W
//
// With y downward, rotation 1 turns the page a quarter clockwise.
#pragma once

#include "reader/document/gx_math.h"

#include <array>
#include <cstdint>

namespace kstv {

class TGxPage {
public:
    // 612 x 792 points, crop box the whole page, rotation 0, scales 1, y upward.
    TGxPage();

    // Width or height below 1e-6 in magnitude is taken as 1; the crop box is
    // put in order. The device transform must be computed again afterwards.
    void SetPageBoxes(double Width, double Height, double X1, double Y1, double X2, double Y2);
    // A rotation outside 0..3 keeps the previous one; a scale below 1e-6 in
    // magnitude becomes 1e-6 with its sign (0 becomes +1e-6).
    void SetDeviceTransform(int Rotation, bool UseCrop, double ScaleX, double ScaleY, bool YDown);
    // Kept for the owner; not used by the class.
    void SetRotationInfo(int Rotation, const std::array<double, 20>& GeometryBlock);
    void SetRotation(int Rotation);

    double PageWidth() const { return PageWidth_; }
    double PageHeight() const { return PageHeight_; }
    const GxDoubleRect& MediaBox() const { return MediaBox_; }
    const GxDoubleRect& CropBox() const { return CropBox_; }
    int Rotation() const { return Rotation_; }
    double ScaleX() const { return ScaleX_; }
    double ScaleY() const { return ScaleY_; }
    double GivenScaleX() const { return GivenScaleX_; }
    // After rotation (swapped for rotations 1 and 3).
    double DeviceWidth() const { return DeviceWidth_; }
    double DeviceHeight() const { return DeviceHeight_; }
    std::int64_t DeviceWidthInt() const { return DeviceWidthInt_; }
    std::int64_t DeviceHeightInt() const { return DeviceHeightInt_; }
    bool YDown() const { return YDown_; }
    const GxMatrix& PageToDevice() const { return PageToDevice_; }
    const GxMatrix& DeviceToPage() const { return DeviceToPage_; }
    bool DeviceTransformComputed() const { return DeviceTransformComputed_; }
    const std::array<double, 20>& GeometryBlock() const { return GeometryBlock_; }

private:
    double PageWidth_ = 612;
    double PageHeight_ = 792;
    GxDoubleRect MediaBox_;
    GxIntRect MediaBoxInt_;
    GxDoubleRect CropBox_;
    GxIntRect CropBoxInt_;
    double CropWidth_ = 0;
    double CropHeight_ = 0;
    std::int64_t CropWidthInt_ = 0;
    std::int64_t CropHeightInt_ = 0;
    std::array<double, 6> GivenBoxes_{};
    int Rotation_ = 0;
    bool UseCrop_ = false;
    double ScaleX_ = 1;
    double ScaleY_ = 1;
    double DeviceWidthUnrotated_ = 0;
    double DeviceHeightUnrotated_ = 0;
    std::int64_t DeviceWidthUnrotatedInt_ = 0;
    std::int64_t DeviceHeightUnrotatedInt_ = 0;
    double DeviceWidth_ = 0;
    double DeviceHeight_ = 0;
    std::int64_t DeviceWidthInt_ = 0;
    std::int64_t DeviceHeightInt_ = 0;
    bool YDown_ = false;
    GxMatrix PageToDevice_;
    GxMatrix DeviceToPage_;
    bool DeviceTransformComputed_ = false;
    double GivenScaleX_ = 1;
    double GivenScaleY_ = 1;
    int PageRotation_ = 0;
    std::array<double, 20> GeometryBlock_{}; // the five boxes of the page's info record
};

} // namespace kstv
