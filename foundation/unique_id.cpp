#include "foundation/unique_id.h"

#include "foundation/sha1.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace foundation {

namespace {

void FillRandom(std::uint8_t* Data, std::size_t Count)
{
    while (Count > 0) {
        const ssize_t Got = getrandom(Data, Count, 0);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no random bytes for a GUID");
        }
        Data += Got;
        Count -= std::size_t(Got);
    }
}

} // namespace

GuidBytes NewGuidBytes()
{
    GuidBytes Guid;
    FillRandom(Guid.data(), Guid.size());
    // Data3 is stored little-endian, so its version nibble is the high nibble of byte 7.
    Guid[7] = std::uint8_t((Guid[7] & 0x0F) | 0x40);
    // Data4[0] carries the variant (10xx xxxx).
    Guid[8] = std::uint8_t((Guid[8] & 0x3F) | 0x80);
    return Guid;
}

std::string NewUniqueId()
{
    TxlSHA Hasher;
    const GuidBytes First = NewGuidBytes();
    Hasher.Update(First.data(), First.size());
    const GuidBytes Second = NewGuidBytes();
    Hasher.Update(Second.data(), Second.size());
    TxlSHADigest Digest;
    Hasher.Final(Digest);
    return TxlSHA::DigestToText(Digest);
}

} // namespace foundation
