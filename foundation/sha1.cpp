/*
 * Computes SHA-1 over input that arrives in pieces of any size. Update feeds whole 64-byte blocks
 * to ProcessBlock and keeps the remainder in the buffer, Final pads that remainder and writes out
 * the state, and DigestToText turns a digest into text. Between calls the buffer holds fewer than
 * 64 bytes, which both Update and Final rely on.
 */
#include "foundation/sha1.h"

#include "foundation/encode40.h"

#include <algorithm>
#include <cstring>

namespace foundation {

namespace {

// Bits must lie between 1 and 31: a shift by 32 would be undefined.
constexpr std::uint32_t RotateLeft(std::uint32_t Value, int Bits) { return (Value << Bits) | (Value >> (32 - Bits)); }

} // namespace

TxlSHA::TxlSHA() { Init(); }

void TxlSHA::Init()
{
    State_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    Buffer_.fill(0);
    Buffered_ = 0;
    TotalBytes_ = 0;
}

void TxlSHA::ProcessBlock(const std::uint8_t* Block)
{
    std::uint32_t W[80];
    // The bytes are joined high byte first whatever the machine's own order, so the digest is the
    // same everywhere.
    for (int i = 0; i < 16; ++i) {
        W[i] = (std::uint32_t(Block[4 * i]) << 24) | (std::uint32_t(Block[4 * i + 1]) << 16) |
               (std::uint32_t(Block[4 * i + 2]) << 8) | std::uint32_t(Block[4 * i + 3]);
    }
    for (int i = 16; i < 80; ++i)
        W[i] = RotateLeft(W[i - 3] ^ W[i - 8] ^ W[i - 14] ^ W[i - 16], 1);

    std::uint32_t A = State_[0], B = State_[1], C = State_[2], D = State_[3], E = State_[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t F, K;
        if (i < 20) {
            F = (B & C) | (~B & D);
            K = 0x5A827999u;
        } else if (i < 40) {
            F = B ^ C ^ D;
            K = 0x6ED9EBA1u;
        } else if (i < 60) {
            F = (B & C) | (B & D) | (C & D);
            K = 0x8F1BBCDCu;
        } else {
            F = B ^ C ^ D;
            K = 0xCA62C1D6u;
        }
        const std::uint32_t T = RotateLeft(A, 5) + F + E + K + W[i];
        E = D;
        D = C;
        C = RotateLeft(B, 30);
        B = A;
        A = T;
    }
    State_[0] += A;
    State_[1] += B;
    State_[2] += C;
    State_[3] += D;
    State_[4] += E;
}

void TxlSHA::Update(const void* Data, std::size_t Count)
{
    auto* Bytes = static_cast<const std::uint8_t*>(Data);
    TotalBytes_ += Count;
    // A partial block is topped up first, to keep the bytes in order. With 60 bytes held and 10
    // given, 4 complete the block and 6 end up in the buffer.
    if (Buffered_ > 0) {
        const std::size_t Take = std::min(Count, Buffer_.size() - Buffered_);
        std::memcpy(Buffer_.data() + Buffered_, Bytes, Take);
        Buffered_ += Take;
        Bytes += Take;
        Count -= Take;
        if (Buffered_ < Buffer_.size())
            return;
        ProcessBlock(Buffer_.data());
        Buffered_ = 0;
    }
    // Whole blocks are hashed straight from the caller's memory without a copy.
    for (; Count >= 64; Bytes += 64, Count -= 64)
        ProcessBlock(Bytes);
    if (Count > 0) {
        std::memcpy(Buffer_.data(), Bytes, Count);
        Buffered_ = Count;
    }
}

void TxlSHA::UpdateByte(std::uint8_t Value) { Update(&Value, 1); }

void TxlSHA::Final(TxlSHADigest& Digest)
{
    const std::uint64_t BitLength = TotalBytes_ * 8;
    // There is always room for this byte. The length needs the last 8 bytes, so the marker and
    // data may fill at most 56: 55 held bytes fit in one block, while 56 need a second.
    Buffer_[Buffered_++] = 0x80;
    if (Buffered_ > 56) {
        std::memset(Buffer_.data() + Buffered_, 0, Buffer_.size() - Buffered_);
        ProcessBlock(Buffer_.data());
        Buffered_ = 0;
    }
    std::memset(Buffer_.data() + Buffered_, 0, 56 - Buffered_);
    // The length is stored in bits, high byte first: a 3-byte message ends in seven zero bytes and
    // 24.
    for (int i = 0; i < 8; ++i)
        Buffer_[56 + i] = std::uint8_t(BitLength >> (56 - 8 * i));
    ProcessBlock(Buffer_.data());
    Buffered_ = 0;

    for (int i = 0; i < 5; ++i) {
        Digest[4 * i] = std::uint8_t(State_[i] >> 24);
        Digest[4 * i + 1] = std::uint8_t(State_[i] >> 16);
        Digest[4 * i + 2] = std::uint8_t(State_[i] >> 8);
        Digest[4 * i + 3] = std::uint8_t(State_[i]);
    }
}

std::string TxlSHA::DigestToText(const TxlSHADigest& Digest)
{
    std::string Text;
    Text.reserve(32);
    const std::span<const std::uint8_t, 20> Bytes(Digest);
    // The 20 bytes split evenly into four groups of 5, or 40 bits each.
    for (std::size_t Group = 0; Group < 4; ++Group)
        Text += Encode40Bits(Bytes.subspan(5 * Group).first<5>());
    return Text;
}

} // namespace foundation
