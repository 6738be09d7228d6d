// The pointer-free records keep their exact byte layout: callers fill and read
// them as raw blocks (the reader copies dates byte for byte and hands over
// arrays of 256-byte page infos).
#include "quorvel/annots.h"
#include "quorvel/powerdoc.h"
#include "support/packed_field.h"

#include <gtest/gtest.h>

#include <cstring>

using kestrova::test::fieldValue;

namespace {

// Builds raw byte blocks by hand, copies them whole into the page info and date records, and reads
// the values back through the named members. A member that moves, changes size or trades places
// with a neighbour then shows a wrong value. The page info values are derived from their
// positions, so a mismatch also tells which bytes were read.
template <class T>
T at(const unsigned char* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// Copies bytes instead of casting the pointer, because a plain byte array need not be aligned for
// a double. Callers name T to fix the number of bytes written.
template <class T>
void put(unsigned char* bytes, size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

TEST(PowerDocRecords, PageInfoFieldsSitAtTheirOffsets)
{
    unsigned char raw[256];
    // Gives every byte a different value, so reserved bytes that are not overwritten below can
    // still be recognised.
    for (size_t i = 0; i < sizeof(raw); ++i)
        raw[i] = static_cast<unsigned char>(0xA0 ^ i);
    // Five boxes of four doubles fill bytes 0 to 159. Box 2, corner 3 lies at 2 * 32 + 3 * 8 = 88
    // and holds 23.5, which a double stores exactly, so plain equality works below.
    for (int box = 0; box < 5; ++box)
        for (int corner = 0; corner < 4; ++corner)
            put<double>(raw, box * 32 + corner * 8, box * 10 + corner + 0.5);
    const struct {
        size_t offset;
        int32_t PowerDocPageInfo::*field;
    } ints[] = {
        {164, &PowerDocPageInfo::width},           {168, &PowerDocPageInfo::height},
        {172, &PowerDocPageInfo::scaledWidth},     {176, &PowerDocPageInfo::scaledHeight},
        {188, &PowerDocPageInfo::cropX1},          {192, &PowerDocPageInfo::cropY1},
        {196, &PowerDocPageInfo::cropX2},          {200, &PowerDocPageInfo::cropY2},
        {204, &PowerDocPageInfo::scaledCropX1},    {208, &PowerDocPageInfo::scaledCropY1},
        {212, &PowerDocPageInfo::scaledCropX2},    {216, &PowerDocPageInfo::scaledCropY2},
        {220, &PowerDocPageInfo::cropWidth},       {224, &PowerDocPageInfo::cropHeight},
        {228, &PowerDocPageInfo::scaledCropWidth}, {232, &PowerDocPageInfo::scaledCropHeight},
        {240, &PowerDocPageInfo::pageNumber},      {244, &PowerDocPageInfo::rotation},
    };
    // Each value names its own offset: width at 164 holds 1164.
    for (const auto& entry : ints)
        put<int32_t>(raw, entry.offset, static_cast<int32_t>(1000 + entry.offset));

    PowerDocPageInfo info;
    std::memcpy(&info, raw, sizeof(info));

    // The order must follow the boxes in the block, since the index also gives the expected
    // values.
    const PdfRect PowerDocPageInfo::*boxes[] = {&PowerDocPageInfo::artBox, &PowerDocPageInfo::bleedBox,
                                                &PowerDocPageInfo::cropBox, &PowerDocPageInfo::mediaBox,
                                                &PowerDocPageInfo::trimBox};
    for (int box = 0; box < 5; ++box) {
        const PdfRect& r = info.*boxes[box];
        EXPECT_EQ(r.x1, box * 10 + 0.5);
        EXPECT_EQ(r.y1, box * 10 + 1.5);
        EXPECT_EQ(r.x2, box * 10 + 2.5);
        EXPECT_EQ(r.y2, box * 10 + 3.5);
    }
    for (const auto& entry : ints)
        EXPECT_EQ(info.*entry.field, static_cast<int32_t>(1000 + entry.offset)) << entry.offset;
    // The reserved bytes are the caller's and travel unchanged.
    for (size_t offset : {160, 180, 184, 236, 248, 252})
        EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char*>(&info) + offset, raw + offset, 4), 0) << offset;
}

TEST(PowerDocRecords, DateIsSeventeenPackedBytes)
{
    // The year is stored low byte first: 0xE8, 0x07 is 0x07E8, or 2024. The sign takes two bytes,
    // '-' and 0.
    unsigned char raw[17] = {1, 0, 0, 0, 0xE8, 0x07, 0, 0, 12, 31, 23, 59, 58, '-', 0, 5, 30};
    PowerDocDate date;
    static_assert(sizeof(date) == sizeof(raw));
    std::memcpy(&date, raw, sizeof(raw));
    // The wider members are read through fieldValue because EXPECT_EQ takes references, and packed
    // members can be misaligned: utSign starts at byte 13.
    EXPECT_EQ(fieldValue(date.valid), 1);
    EXPECT_EQ(fieldValue(date.year), 2024);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.day, 31);
    EXPECT_EQ(date.hour, 23);
    EXPECT_EQ(date.minute, 59);
    EXPECT_EQ(date.second, 58);
    EXPECT_EQ(fieldValue(date.utSign), '-');
    EXPECT_EQ(date.utHours, 5);
    EXPECT_EQ(date.utMinutes, 30);
}

} // namespace
