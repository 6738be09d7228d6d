#pragma once
// Streaming SHA-1 (FIPS 180-1). The reader builds annotation identifiers on it;
// it is not used for anything that needs collision resistance.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace foundation {

using TxlSHADigest = std::array<std::uint8_t, 20>;

class TxlSHA {
public:
    TxlSHA(); // ready for input

    void Init();
    void Update(const void* Data, std::size_t Count);
    void UpdateByte(std::uint8_t Value);
    // Pads and finishes the message; the hasher must be given Init before it is reused.
    void Final(TxlSHADigest& Digest);

    static std::string DigestToText(const TxlSHADigest& Digest);

private:
    void ProcessBlock(const std::uint8_t* Block);

    std::array<std::uint32_t, 5> State_{};
    std::array<std::uint8_t, 64> Buffer_{};
    std::size_t Buffered_ = 0;
    std::uint64_t TotalBytes_ = 0;
};

} // namespace foundation
