/*
 * Checks SHA-1 digests, the 40-bit text encoding and the identifiers that share its alphabet. A
 * digest of 20 bytes splits into four groups of 5 bytes, each encoded as 8 symbols, which gives a
 * text of 32; new unique ids have the same length. The SHA tests turn digests into hex to compare
 * them with known values, and feed the same input in different ways to show that the split does
 * not matter.
 */
#include "foundation/encode40.h"
#include "foundation/sha1.h"
#include "foundation/unique_id.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

using foundation::TxlSHA;
using foundation::TxlSHADigest;

std::string Hex(const TxlSHADigest& Digest)
{
    std::string Text;
    // Two hex digits and the terminating zero that snprintf writes.
    char Pair[3];
    for (std::uint8_t Byte : Digest) {
        std::snprintf(Pair, sizeof Pair, "%02x", Byte);
        Text += Pair;
    }
    return Text;
}

// Piece must be at least 1, or the loop would not advance. An empty input makes no Update call at
// all, so Final then works on a message of no bytes.
std::string DigestOf(const std::string& Input, std::size_t Piece)
{
    TxlSHA Hasher;
    for (std::size_t At = 0; At < Input.size(); At += Piece)
        Hasher.Update(Input.data() + At, std::min(Piece, Input.size() - At));
    TxlSHADigest Digest;
    Hasher.Final(Digest);
    return Hex(Digest);
}

namespace {

struct ShaVector {
    const char* Name;
    std::string Input;
    const char* Expected;
};

// The second input is 56 bytes long. With the padding byte and the 8-byte length that makes 65,
// one more than a block holds, so it takes two blocks.
const ShaVector kShaVectors[] = {
    {"Abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"AMillionAs", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"Empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
};

class TxlSHAVector : public ::testing::TestWithParam<ShaVector> {};

} // namespace

TEST_P(TxlSHAVector, IsPublished)
{
    const ShaVector& C = GetParam();
    // One more than the size hands over the input in a single piece and keeps Piece above zero for
    // the empty one.
    EXPECT_EQ(DigestOf(C.Input, C.Input.size() + 1), C.Expected) << C.Input.size();
}

INSTANTIATE_TEST_SUITE_P(Inputs, TxlSHAVector, ::testing::ValuesIn(kShaVectors), kestrova::test::RowName());

TEST(TxlSHATest, PiecewiseFeedingGivesTheSameDigest)
{
    // Lengths around the 55/56/64-byte padding boundaries, fed in pieces that straddle blocks.
    for (std::size_t Length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string Input;
        for (std::size_t i = 0; i < Length; ++i)
            Input += char(i * 7 + 3);
        const std::string Whole = DigestOf(Input, Length + 1);
        for (std::size_t Piece : {1u, 63u, 64u, 65u})
            EXPECT_EQ(DigestOf(Input, Piece), Whole) << Length << "/" << Piece;

        TxlSHA ByteWise;
        for (char C : Input)
            ByteWise.UpdateByte(std::uint8_t(C));
        TxlSHADigest Digest;
        ByteWise.Final(Digest);
        EXPECT_EQ(Hex(Digest), Whole) << Length;
    }
}

TEST(TxlSHATest, InitStartsAFreshMessage)
{
    TxlSHA Hasher;
    Hasher.Update("garbage", 7);
    TxlSHADigest Digest;
    Hasher.Final(Digest);
    // Final ends a message; Init has to drop all state of the first one before the hasher is used
    // again.
    Hasher.Init();
    Hasher.Update("abc", 3);
    Hasher.Final(Digest);
    EXPECT_EQ(Hex(Digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Encode40BitsTest, MostSignificantBitsFirst)
{
    const std::uint8_t Zero[5] = {0, 0, 0, 0, 0};
    const std::uint8_t Ones[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t Top[5] = {0x80, 0, 0, 0, 0};              // 10000 then zeros
    const std::uint8_t Bottom[5] = {0, 0, 0, 0, 0x1F};           // only the last field
    // Each symbol stands for 5 bits, from the top down: 00000 00001 00010 and so on up to 00111
    // pack into these five bytes. In the same way the leading 10000 of Top is 16, written G, and
    // 31 is Z.
    const std::uint8_t Walk[5] = {0x00, 0x44, 0x32, 0x14, 0xC7}; // fields 0,1,2,3,4,5,6,7
    EXPECT_EQ(foundation::Encode40Bits(Zero), "00000000");
    EXPECT_EQ(foundation::Encode40Bits(Ones), "ZZZZZZZZ");
    EXPECT_EQ(foundation::Encode40Bits(Top), "G0000000");
    EXPECT_EQ(foundation::Encode40Bits(Bottom), "0000000Z");
    EXPECT_EQ(foundation::Encode40Bits(Walk), "01234567");
}

TEST(Encode40BitsTest, DigestTextIsTheFourGroupsInOrder)
{
    TxlSHADigest Digest{};
    // The values run from 1 to 248 without wrapping, so all bytes differ and a swapped or repeated
    // group would show.
    for (std::size_t i = 0; i < Digest.size(); ++i)
        Digest[i] = std::uint8_t(i * 13 + 1);
    const std::string Text = TxlSHA::DigestToText(Digest);
    ASSERT_EQ(Text.size(), 32u);
    for (std::size_t Group = 0; Group < 4; ++Group) {
        EXPECT_EQ(Text.substr(8 * Group, 8),
                  foundation::Encode40Bits(std::span<const std::uint8_t, 5>(Digest.data() + 5 * Group, 5)));
    }
}

TEST(NewUniqueIdTest, ThirtyTwoSymbolsOfTheAlphabetAndNeverRepeated)
{
    std::set<std::string> Seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string Id = foundation::NewUniqueId();
        ASSERT_EQ(Id.size(), 32u);
        EXPECT_EQ(Id.find_first_not_of(foundation::Encode40Alphabet), std::string::npos) << Id;
        EXPECT_TRUE(Seen.insert(Id).second) << Id;
    }
}

TEST(NewUniqueIdTest, GuidsAreVersionFourInTheirBinaryLayout)
{
    for (int i = 0; i < 100; ++i) {
        // A random GUID would pass both checks once in 64 times (1/16 for the version, 1/4 for the
        // variant), so a single one would prove little.
        const foundation::GuidBytes Guid = foundation::NewGuidBytes();
        EXPECT_EQ(Guid[7] >> 4, 4);      // high nibble of little-endian Data3
        EXPECT_EQ(Guid[8] & 0xC0, 0x80); // RFC 4122 variant
    }
}

} // namespace
