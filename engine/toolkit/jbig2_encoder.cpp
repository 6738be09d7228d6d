#include "toolkit/jbig2_encoder.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qv::toolkit {

namespace {

// The MQ coder's probability estimation (ITU-T T.88, Table E.1): Qe, the next
// state after an MPS and after an LPS, and whether an LPS swaps the MPS.
struct QeState {
    uint16_t qe;
    uint8_t nextMps;
    uint8_t nextLps;
    uint8_t swap;
};

constexpr std::array<QeState, 47> kQe{{
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
}};

// The MQ arithmetic encoder of T.88 Annex E, software conventions. A context
// is one byte: the state index in the low 7 bits, the MPS in the top bit.
class MqEncoder {
public:
    explicit MqEncoder(std::vector<uint8_t>& out) : out_(out)
    {
        // The byte "before the start" that BYTEOUT may look at; dropped at the end.
        bp_ = out_.size();
        out_.push_back(0);
    }

    void encode(uint8_t& cx, unsigned bit)
    {
        const QeState& s = kQe[cx & 0x7F];
        const unsigned mps = cx >> 7;
        a_ -= s.qe;
        if (bit == mps) {
            if (a_ & 0x8000) {
                c_ += s.qe;
                return;
            }
            if (a_ < s.qe)
                a_ = s.qe;
            else
                c_ += s.qe;
            cx = static_cast<uint8_t>((mps << 7) | s.nextMps);
        } else {
            if (a_ < s.qe)
                c_ += s.qe;
            else
                a_ = s.qe;
            cx = static_cast<uint8_t>(((s.swap ? 1 - mps : mps) << 7) | s.nextLps);
        }
        renormalise();
    }

    // Ends the code (FLUSH), with the 0xFF 0xAC marker, and drops the byte before the start.
    void finish(size_t start)
    {
        const uint32_t top = c_ + a_;
        c_ |= 0xFFFF;
        if (c_ >= top)
            c_ -= 0x8000;
        c_ <<= ct_;
        byteOut();
        c_ <<= ct_;
        byteOut();
        if (out_[bp_] != 0xFF)
            out_.push_back(0xFF);
        out_.push_back(0xAC);
        out_.erase(out_.begin() + static_cast<std::ptrdiff_t>(start));
    }

private:
    void renormalise()
    {
        do {
            a_ <<= 1;
            c_ <<= 1;
            if (--ct_ == 0)
                byteOut();
        } while (!(a_ & 0x8000));
    }

    void byteOut()
    {
        if (out_[bp_] == 0xFF) {
            put(c_ >> 20);
            c_ &= 0xFFFFF;
            ct_ = 7;
        } else if (c_ < 0x8000000) {
            put(c_ >> 19);
            c_ &= 0x7FFFF;
            ct_ = 8;
        } else {
            ++out_[bp_];
            if (out_[bp_] == 0xFF) {
                c_ &= 0x7FFFFFF;
                put(c_ >> 20);
                c_ &= 0xFFFFF;
                ct_ = 7;
            } else {
                put(c_ >> 19);
                c_ &= 0x7FFFF;
                ct_ = 8;
            }
        }
    }

    void put(uint32_t byte)
    {
        out_.push_back(static_cast<uint8_t>(byte));
        bp_ = out_.size() - 1;
    }

    std::vector<uint8_t>& out_;
    size_t bp_ = 0;
    uint32_t a_ = 0x8000;
    uint32_t c_ = 0;
    int ct_ = 12;
};

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A segment header (T.88 7.2): no referred-to segments, page 1, a one-byte page association.
void segmentHeader(std::vector<uint8_t>& out, uint32_t number, uint8_t type, uint32_t dataLength)
{
    put32(out, number);
    out.push_back(type);
    out.push_back(0); // no referred-to segments, nothing retained
    out.push_back(1); // page 1
    put32(out, dataLength);
}

constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kImmediateLosslessGenericRegion = 39;
// The context in which template 0 codes "this row differs in typicality from the last" (T.88 6.2.5.7).
constexpr uint32_t kTypicalContext = 0x9B25;

// The region's arithmetic-coded data: template 0 with the nominal adaptive
// pixels A1 (3, -1), A2 (-3, -1), A3 (2, -2), A4 (-2, -2), so that the 16
// context bits are three runs of neighbours: row y - 2 from x - 2 to x + 2
// (bits 15 to 11), row y - 1 from x - 3 to x + 3 (bits 10 to 4) and row y
// from x - 4 to x - 1 (bits 3 to 0), nearest to x in the lowest bit of each.
void encodeRegion(std::vector<uint8_t>& out, const uint8_t* samples, size_t stride, uint32_t width, uint32_t height)
{
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    // Rows in JBIG2 polarity (1 black), bits past the width cleared, with
    // zero bytes after them for the neighbours beyond the right edge.
    const size_t padded = rowBytes + 2;
    std::vector<uint8_t> rows(3 * padded, 0);
    uint8_t* above2 = rows.data();
    uint8_t* above1 = above2 + padded;
    uint8_t* current = above1 + padded;
    const uint8_t tailMask = static_cast<uint8_t>(width % 8 ? 0xFF << (8 - width % 8) : 0xFF);

    std::vector<uint8_t> contexts(1u << 16, 0);
    MqEncoder mq(out);
    const size_t start = out.size() - 1;
    bool typical = false; // LTP

    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = samples + static_cast<size_t>(y) * stride;
        for (size_t k = 0; k < rowBytes; ++k)
            current[k] = static_cast<uint8_t>(~source[k]);
        current[rowBytes - 1] &= tailMask;

        const bool same = std::memcmp(current, above1, rowBytes) == 0;
        mq.encode(contexts[kTypicalContext], same != typical ? 1 : 0);
        typical = same;
        if (!same) {
            auto bit = [](const uint8_t* row, uint32_t x) -> uint32_t { return (row[x >> 3] >> (7 - (x & 7))) & 1; };
            uint32_t w2 = (bit(above2, 0) << 2) | (bit(above2, 1) << 1) | bit(above2, 2);
            uint32_t w1 = (bit(above1, 0) << 3) | (bit(above1, 1) << 2) | (bit(above1, 2) << 1) | bit(above1, 3);
            uint32_t w0 = 0;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t value = bit(current, x);
                mq.encode(contexts[(w2 << 11) | (w1 << 4) | w0], value);
                w2 = ((w2 << 1) & 0x1F) | bit(above2, x + 3);
                w1 = ((w1 << 1) & 0x7F) | bit(above1, x + 4);
                w0 = ((w0 << 1) & 0x0F) | value;
            }
        }
        uint8_t* oldest = above2;
        above2 = above1;
        above1 = current;
        current = oldest;
    }
    mq.finish(start);
}

} // namespace

std::string encodeJbig2(const uint8_t* samples, size_t stride, uint32_t width, uint32_t height)
{
    if (!samples || width == 0 || height == 0 || width >= 0x80000000u || height >= 0x80000000u ||
        stride < (static_cast<size_t>(width) + 7) / 8)
        throw std::invalid_argument("a bilevel image of at least one pixel is needed");

    std::vector<uint8_t> out;
    out.reserve(64 + static_cast<size_t>(width) * height / 64);

    segmentHeader(out, 0, kPageInformation, 19);
    put32(out, width);
    put32(out, height);
    put32(out, 0); // resolution unknown
    put32(out, 0);
    out.push_back(1); // eventually lossless; default pixel 0, combination OR
    out.push_back(0); // not striped
    out.push_back(0);

    const size_t header = out.size();
    segmentHeader(out, 1, kImmediateLosslessGenericRegion, 0);
    const size_t dataStart = out.size();
    put32(out, width); // region segment information: the whole page
    put32(out, height);
    put32(out, 0);
    put32(out, 0);
    out.push_back(0);    // combination OR
    out.push_back(0x08); // arithmetic coding, template 0, typical prediction
    for (int8_t at : {3, -1, -3, -1, 2, -2, -2, -2})
        out.push_back(static_cast<uint8_t>(at));
    encodeRegion(out, samples, stride, width, height);

    const uint32_t length = static_cast<uint32_t>(out.size() - dataStart);
    for (int k = 0; k < 4; ++k)
        out[header + 7 + static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (24 - 8 * k));
    return std::string(out.begin(), out.end());
}

} // namespace qv::toolkit
