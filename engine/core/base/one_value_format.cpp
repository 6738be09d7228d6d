/*
 * Prints one 32-bit integer through a printf-style pattern into a caller's buffer. PdfSprintf
 * gives the pattern to formatOneConversion, whose callback refuses unsuitable conversions and
 * passes the others to render, which joins sign, prefix, digits and padding. The text is built
 * whole first and cut to the capacity only at the final copy.
 */
#include "core/base/one_value_format.h"

#include "core/base/printf_conversion.h"

#include <cstring>
#include <optional>
#include <string>

namespace qv::core {
namespace {

std::string digits(uint32_t magnitude, unsigned base, bool upper)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // The body runs before the test so that 0 still gives "0"; digits come out lowest first, hence
    // the insertion at the front.
    do {
        out.insert(out.begin(), set[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return out;
}

std::string render(const PrintfConversion& conv, int32_t value)
{
    if (conv.type == 'c') {
        std::string body(1, static_cast<char>(value & 0xFF));
        std::string pad(conv.width > 1 ? conv.width - 1 : 0, ' ');
        return conv.leftAlign ? body + pad : pad + body;
    }
    std::string sign, prefix, body;
    if (conv.type == 'd' || conv.type == 'i') {
        // With 'h' only the low 16 bits count: 65535 prints as -1 under %hd but as 65535 under
        // %hu.
        const int32_t v = conv.length == 'h' ? static_cast<int16_t>(value) : value;
        // Negating as unsigned keeps the smallest int32_t defined; its magnitude becomes
        // 2147483648.
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        if (v < 0)
            sign = "-";
        body = digits(magnitude, 10, false);
    } else {
        const uint32_t v = conv.length == 'h' ? static_cast<uint16_t>(value) : static_cast<uint32_t>(value);
        if (conv.type == 'u') {
            body = digits(v, 10, false);
        } else {
            const bool upper = conv.type == 'X';
            body = digits(v, 16, upper);
            if (conv.alternate && v != 0)
                prefix = upper ? "0X" : "0x";
        }
    }
    if (conv.precision >= 0) {
        if (conv.precision == 0 && body == "0")
            body.clear();
        if (static_cast<int>(body.size()) < conv.precision)
            body.insert(0, conv.precision - body.size(), '0');
    }
    const int used = static_cast<int>(sign.size() + prefix.size() + body.size());
    const int room = conv.width > used ? conv.width - used : 0;
    if (conv.leftAlign)
        return sign + prefix + body + std::string(room, ' ');
    // A given precision switches the 0 flag off: for 42, %05d gives "00042" while %05.3d gives two
    // spaces and "042".
    if (conv.zeroPad && conv.precision < 0)
        return sign + prefix + std::string(room, '0') + body;
    return std::string(room, ' ') + sign + prefix + body;
}

} // namespace

int32_t PdfSprintf(char* destination, int32_t capacity, const char* format, int32_t value)
{
    if (!destination || capacity <= 0)
        return 0;
    destination[0] = '\0';
    const std::optional<std::string> out =
        formatOneConversion(format, [&](const PrintfConversion& conv) -> std::optional<std::string> {
            // strchr would also find a zero type, but parsePrintfConversion never succeeds with
            // one.
            if (conv.plus || conv.space || conv.length == 'L' || !std::strchr("diuxXc", conv.type))
                return std::nullopt;
            return render(conv, value);
        });
    if (!out)
        return 0;

    // The last byte is kept for the terminator, so a capacity of 1 yields an empty text.
    const std::size_t room = static_cast<std::size_t>(capacity) - 1;
    const std::size_t written = out->size() < room ? out->size() : room;
    std::memcpy(destination, out->data(), written);
    destination[written] = '\0';
    return static_cast<int32_t>(written);
}

} // namespace qv::core
