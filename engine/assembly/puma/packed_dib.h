// The layout of a packed device-independent bitmap: a BITMAPINFOHEADER (or
// its V4/V5 extensions), the colour masks and colour table, then the rows,
// each padded to four bytes, bottom-up unless the height is negative.
// Header-only, for the OCR bridge (which checks a block before handing it
// on) and the OCR module (which reads it) alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace puma {

struct PackedDib {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0; // always positive here
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0; // 0 plain, 3 colour masks
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colors = 0;    // entries of the colour table
    uint32_t masks[3] = {}; // red, green, blue (16 and 32 bits per pixel)
    size_t paletteOffset = 0;
    size_t bitsOffset = 0;
    size_t stride = 0;
    size_t totalSize = 0; // header, masks, table and rows
};

// The largest side a bitmap may have (cell coordinates are 16-bit).
inline constexpr int32_t kMaxDibSide = 32767;

inline uint32_t dibRead32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t dibRead16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads and checks the header of the `size` bytes at `data`: false unless it
// describes a bitmap of a supported kind that lies wholly within them.
inline bool readPackedDib(const void* data, size_t size, PackedDib* out)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 40)
        return false;
    PackedDib d;
    d.headerSize = dibRead32(p);
    if (d.headerSize != 40 && d.headerSize != 52 && d.headerSize != 56 && d.headerSize != 108 && d.headerSize != 124)
        return false;
    if (size < d.headerSize)
        return false;
    d.width = static_cast<int32_t>(dibRead32(p + 4));
    const int32_t rawHeight = static_cast<int32_t>(dibRead32(p + 8));
    if (dibRead16(p + 12) != 1)
        return false;
    d.bitCount = dibRead16(p + 14);
    d.compression = dibRead32(p + 16);
    d.xPelsPerMeter = static_cast<int32_t>(dibRead32(p + 24));
    d.yPelsPerMeter = static_cast<int32_t>(dibRead32(p + 28));
    const uint32_t colorsUsed = dibRead32(p + 32);
    if (d.width < 1 || d.width > kMaxDibSide || rawHeight == 0 || rawHeight < -kMaxDibSide || rawHeight > kMaxDibSide)
        return false;
    d.topDown = rawHeight < 0;
    d.height = d.topDown ? -rawHeight : rawHeight;

    size_t offset = d.headerSize;
    switch (d.bitCount) {
    case 1:
    case 4:
    case 8:
        if (d.compression != 0 || colorsUsed > (1u << d.bitCount))
            return false;
        d.colors = colorsUsed ? colorsUsed : (1u << d.bitCount);
        break;
    case 16:
    case 32:
        if (d.compression == 3) {
            // The masks follow a plain header, and lie inside the larger ones.
            const size_t at = d.headerSize == 40 ? offset : 40;
            if (d.headerSize == 40)
                offset += 12;
            if (size < at + 12)
                return false;
            for (int i = 0; i < 3; ++i)
                d.masks[i] = dibRead32(p + at + 4 * i);
            if (!d.masks[0] || !d.masks[1] || !d.masks[2])
                return false;
        } else if (d.compression == 0) {
            if (d.bitCount == 16) {
                d.masks[0] = 0x7C00, d.masks[1] = 0x03E0, d.masks[2] = 0x001F;
            } else {
                d.masks[0] = 0xFF0000, d.masks[1] = 0x00FF00, d.masks[2] = 0x0000FF;
            }
        } else {
            return false;
        }
        d.colors = colorsUsed;
        break;
    case 24:
        if (d.compression != 0)
            return false;
        d.colors = colorsUsed;
        break;
    default: return false;
    }
    if (d.colors > 256)
        return false;
    d.paletteOffset = offset;
    d.bitsOffset = offset + size_t(d.colors) * 4;
    d.stride = (size_t(d.width) * d.bitCount + 31) / 32 * 4;
    d.totalSize = d.bitsOffset + d.stride * size_t(d.height);
    if (d.totalSize > size)
        return false;
    *out = d;
    return true;
}

// The 8-bit grey value of pixel (x, row) of the rows at `bits`, where row 0
// is the top row whatever the storage order.
inline uint8_t dibGrey(const PackedDib& d, const uint8_t* dib, int32_t x, int32_t row)
{
    const uint8_t* line = dib + d.bitsOffset + d.stride * size_t(d.topDown ? row : d.height - 1 - row);
    auto luminance = [](uint32_t r, uint32_t g, uint32_t b) {
        return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
    };
    auto fromPalette = [&](uint32_t index) -> uint8_t {
        if (index >= d.colors)
            return 0;
        const uint8_t* q = dib + d.paletteOffset + 4 * size_t(index); // blue, green, red, 0
        return luminance(q[2], q[1], q[0]);
    };
    auto channel = [](uint32_t value, uint32_t mask) -> uint32_t {
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const uint32_t max = mask >> shift;
        return ((value & mask) >> shift) * 255 / max;
    };
    switch (d.bitCount) {
    case 1: return fromPalette((line[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromPalette((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return fromPalette(line[x]);
    case 16: {
        const uint32_t v = dibRead16(line + 2 * size_t(x));
        return luminance(channel(v, d.masks[0]), channel(v, d.masks[1]), channel(v, d.masks[2]));
    }
    case 24: return luminance(line[3 * size_t(x) + 2], line[3 * size_t(x) + 1], line[3 * size_t(x)]);
    default: {
        const uint32_t v = dibRead32(line + 4 * size_t(x));
        return luminance(channel(v, d.masks[0]), channel(v, d.masks[1]), channel(v, d.masks[2]));
    }
    }
}

} // namespace puma
