/*
 * Compresses bytes with MuPDF's deflate, and image rows after a PNG filter has turned them into
 * small differences that pack better. deflateImageRows() tries the five filters on each row, keeps
 * the one with the lowest cost() and hands the result to deflateBytes(). Each row then starts with
 * its filter number, so a reader must undo PNG prediction after inflating.
 */
#include "toolkit/flate_codec.h"

#include "toolkit/private/mupdf_call.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qv::toolkit {

namespace {

uint8_t paeth(int a, int b, int c)
{
    // Picks the neighbour nearest to a + b - c, ties going to a, then b, as PNG requires. For a =
    // 10, b = 20, c = 12 the estimate is 18 and b wins.
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters one row with PNG filter `type` into `out` (rowBytes bytes).
void filterRow(int type, const uint8_t* row, const uint8_t* above, size_t rowBytes, size_t bpp, uint8_t* out)
{
    for (size_t x = 0; x < rowBytes; ++x) {
        const int a = x >= bpp ? row[x - bpp] : 0;
        const int b = above[x];
        const int c = x >= bpp ? above[x - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: break;
        }
        // Wraps modulo 256, which the decoder's addition reverses: 3 - 250 is stored as 9.
        out[x] = static_cast<uint8_t>(row[x] - predicted);
    }
}

uint64_t cost(const uint8_t* filtered, size_t n)
{
    uint64_t sum = 0;
    for (size_t x = 0; x < n; ++x)
        sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(filtered[x]))));
    // Bytes count as signed differences, so 255 is -1 and costs 1, while 128 costs 128.
    return sum;
}

} // namespace

std::string deflateBytes(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t packedSize = 0;
    unsigned char* packed =
        call([&](fz_context* c) { return fz_new_deflated_data(c, &packedSize, data, size, FZ_DEFLATE_DEFAULT); });
    auto release = [&] { call([&](fz_context* c) { fz_free(c, packed); }); };
    std::string out;
    // The copy may throw for lack of memory, and the MuPDF buffer has to be freed on that path
    // too.
    try {
        out.assign(reinterpret_cast<const char*>(packed), packedSize);
    } catch (...) {
        release();
        throw;
    }
    release();
    return out;
}

std::string deflateImageRows(const uint8_t* samples, size_t rowBytes, size_t rows, int bytesPerPixel)
{
    const size_t bpp = bytesPerPixel > 0 ? static_cast<size_t>(bytesPerPixel) : 1;
    std::string filtered;
    filtered.resize((rowBytes + 1) * rows);
    const std::vector<uint8_t> zeros(rowBytes, 0);
    std::vector<uint8_t> trial(rowBytes);
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* row = samples + y * rowBytes;
        // Prediction uses the unfiltered samples of the row above, and zeros for the first row.
        // Rows must therefore lie back to back in `samples`, without padding.
        const uint8_t* above = y ? row - rowBytes : zeros.data();
        auto* out = reinterpret_cast<uint8_t*>(filtered.data()) + y * (rowBytes + 1);
        uint64_t best = UINT64_MAX;
        for (int type = 0; type <= 4; ++type) {
            filterRow(type, row, above, rowBytes, bpp, trial.data());
            const uint64_t c = cost(trial.data(), rowBytes);
            // Filter 0 always beats the starting value, so every row gets a filter; on a tie the
            // lower number stays.
            if (c < best) {
                best = c;
                out[0] = static_cast<uint8_t>(type);
                std::copy(trial.begin(), trial.end(), out + 1);
            }
        }
    }
    return deflateBytes(filtered);
}

} // namespace qv::toolkit
