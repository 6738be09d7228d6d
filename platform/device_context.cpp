/*
 * Describes a caller-owned pixel raster and answers questions about it. GetDeviceCaps and
 * RowAddress both pass through IsUsableDC first, so a null or malformed context yields 0 or null.
 */
#include "platform/device_context.h"

#include <cstdlib>
#include <limits>

namespace platform {

RasterDeviceContext MakeRasterDC(std::uint8_t* Bits, std::int32_t Width, std::int32_t Height, std::int32_t Stride,
                                 std::int32_t DpiX, std::int32_t DpiY)
{
    return RasterDeviceContext{Bits, Width, Height, Stride, DpiX, DpiY};
}

bool IsUsableDC(const RasterDeviceContext* Dc)
{
    if (Dc == nullptr || Dc->Bits == nullptr)
        return false;
    if (Dc->Width <= 0 || Dc->Height <= 0 || Dc->DpiX <= 0 || Dc->DpiY <= 0)
        return false;
    const std::int64_t RowBytes = std::int64_t{4} * Dc->Width;
    // Widened before taking the absolute value, because the lowest int32_t has no positive
    // counterpart in 32 bits. A width of 100 needs 400 bytes, so strides of 400 and -400 pass and
    // 396 fails.
    const std::int64_t Stride = std::llabs(std::int64_t{Dc->Stride});
    if (Stride < RowBytes)
        return false;
    // The rows must be addressable from Bits without wrapping around.
    const std::uint64_t Span = static_cast<std::uint64_t>(Stride) * static_cast<std::uint64_t>(Dc->Height - 1) +
                               static_cast<std::uint64_t>(RowBytes);
    // The last row counts only its pixels, not a full stride. With 32-bit inputs the sum stays
    // below 2^63, so it cannot wrap.
    return Span <= static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
}

int GetDeviceCaps(const RasterDeviceContext* Dc, int Index)
{
    if (!IsUsableDC(Dc))
        return 0;
    switch (Index) {
    case HORZRES: return Dc->Width;
    case VERTRES: return Dc->Height;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX: return Dc->DpiX;
    case LOGPIXELSY: return Dc->DpiY;
    default: return 0;
    }
}

std::uint8_t* RowAddress(const RasterDeviceContext* Dc, std::int32_t Y)
{
    if (!IsUsableDC(Dc) || Y < 0 || Y >= Dc->Height)
        return nullptr;
    // The product is formed in ptrdiff_t and keeps its sign: with a stride of -400, row 2 starts
    // at Bits - 800.
    return Dc->Bits + static_cast<std::ptrdiff_t>(Y) * Dc->Stride;
}

} // namespace platform
