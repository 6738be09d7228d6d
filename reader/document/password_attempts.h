// The one rule for asking a document's password while it opens, kept by the
// viewed document and the print thread alike: the results of the engine's
// open that a password may mend, and when the user is asked (again).
#pragma once

#include "quorvel/handle.h"

#include <cstdint>

namespace kstv {

// The most times the user is asked while one document opens; the document
// is opened at most once more than that.
constexpr std::int32_t MaxPasswordPrompts = 3;

// The open results that a password may mend: a password is needed, the one
// given was refused, or one is needed for encryption stronger than 40-bit RC4.
constexpr bool IsPasswordResult(std::int32_t Result)
{
    return Result == PDF_OPEN_PASSWORD_NEEDED || Result == PDF_OPEN_PASSWORD_REFUSED ||
           Result == PDF_OPEN_STRONG_PASSWORD_NEEDED;
}

// Whether the user is asked for a password after the open of Attempt (1, 2,
// ...) ended with Result: only for those results, at most MaxPasswordPrompts
// times, and after the first prompt only when the password given was wrong
// (an empty answer asks for one again and ends the attempts).
constexpr bool AsksForPassword(std::int32_t Result, std::int32_t Attempt)
{
    return IsPasswordResult(Result) && Attempt >= 1 && Attempt <= MaxPasswordPrompts &&
           (Attempt == 1 || Result == PDF_OPEN_PASSWORD_REFUSED);
}

} // namespace kstv
