// Word similarity, fuzzy word search and exact substring search over UTF-16
// text (the reader's FuzzySearch unit). Positions and lengths are in code
// units; every comparison of the fuzzy functions, and of the case-blind exact
// search, goes through the case-folding table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kstv {

// CharMask[k] = 1 << k: the exact search's filter bit of a code unit c is
// CharMask[c mod 64].
extern const std::uint64_t CharMask[64];

// Similarity of a pattern and a word, 0 to 100: matches early in the words
// count more, differences early cost more; a swapped pair or one extra
// character on either side counts as a near match. 0 when either is empty.
int FuzzyScore(std::u16string_view Pattern, std::u16string_view Word);

struct FuzzyWordMatch {
    std::size_t Position = 0;
    std::size_t Length = 0;
    int Score = 0;
};

// The first word of Text (a run of word characters; an apostrophe between
// word characters belongs to the word) whose score against Pattern reaches
// Threshold: the first such word, not the best one. Nothing when none does.
std::optional<FuzzyWordMatch> FuzzyFindWord(std::u16string_view Pattern, std::u16string_view Text, int Threshold);

// The first occurrence of Pattern in Text, found with a
// Boyer-Moore-Horspool skip and a 64-bit filter of the pattern's code units.
// Nothing for an empty pattern or no occurrence.
std::optional<std::size_t> FindTextExact(std::u16string_view Pattern, std::u16string_view Text, bool CaseSensitive);

} // namespace kstv
