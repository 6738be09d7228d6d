/*
 * Builds a GUID text from 16 bytes of the kernel's random source, setting the version and variant
 * bits before the bytes are turned into digits.
 */
#include "assembly/annotation_names.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace qv::assembly {

std::string newAnnotationName()
{
    std::array<uint8_t, 16> bytes{};
    // A call may deliver fewer bytes than asked, so the loop goes on behind those already filled.
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            // A signal broke off the call before it gave anything: ask again.
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no random bytes");
        }
        filled += static_cast<size_t>(n);
    }
    // A version 4 (random) GUID of the standard variant.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10: 0xFF turns into 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace qv::assembly
