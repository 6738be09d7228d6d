/*
 * Scores how alike two words are, looks for the first word that is similar enough, and searches
 * for an exact substring. FuzzyFindWord cuts the text into words and hands each to FuzzyScore
 * until one reaches the threshold; FindTextExact works on its own. Nothing is kept between calls,
 * and where case is ignored units are folded as they are read, without a folded copy.
 */
#include "reader/document/text_search.h"

#include "reader/document/case_folding.h"
#include "reader/document/word_chars.h"

namespace kstv {

namespace {

// A difference at 1-based position K of a word whose limit is Limit.
int Penalty(std::size_t K, std::size_t Limit)
{
    // For a word of 6, LimitOf gives 71 / 16 = 4, so a difference costs 100 at positions 1 and 2,
    // 80 at 3 and 4, and 30 after that.
    if (K > Limit)
        return 30;
    if (K > Limit / 2)
        return 80;
    return 100;
}

// About two thirds of the length.
std::size_t LimitOf(std::size_t Length) { return (10 * Length + Length / 2 + 8) / 16; }

} // namespace

const std::uint64_t CharMask[64] = {
#define KSTV_MASK_ROW(N)                                                                                               \
    std::uint64_t{1} << (N), std::uint64_t{1} << ((N) + 1), std::uint64_t{1} << ((N) + 2), std::uint64_t{1} << ((N) + 3)
    KSTV_MASK_ROW(0),  KSTV_MASK_ROW(4),  KSTV_MASK_ROW(8),  KSTV_MASK_ROW(12), KSTV_MASK_ROW(16), KSTV_MASK_ROW(20),
    KSTV_MASK_ROW(24), KSTV_MASK_ROW(28), KSTV_MASK_ROW(32), KSTV_MASK_ROW(36), KSTV_MASK_ROW(40), KSTV_MASK_ROW(44),
    KSTV_MASK_ROW(48), KSTV_MASK_ROW(52), KSTV_MASK_ROW(56), KSTV_MASK_ROW(60),
#undef KSTV_MASK_ROW
};

int FuzzyScore(std::u16string_view Pattern, std::u16string_view Word)
{
    const std::size_t M = Pattern.size();
    const std::size_t N = Word.size();
    if (M == 0 || N == 0)
        return 0;
    const std::size_t LimP = LimitOf(M);
    const std::size_t LimW = LimitOf(N);
    // 1-based access, folded.
    const auto P = [&](std::size_t I) { return CaseFold(Pattern[I - 1]); };
    const auto W = [&](std::size_t J) { return CaseFold(Word[J - 1]); };

    long S = 0;
    long D = 0;
    std::size_t I = 1;
    std::size_t J = 1;
    // The next characters are read only where the guards show they exist.
    while (I <= M && J <= N) {
        const char16_t A = P(I);
        const char16_t B = W(J);
        if (A == B) {
            S += I <= 2 && J <= 2 ? 300 : 200;
            ++I;
            ++J;
        } else if (I + 1 < M && J + 1 < N && A == W(J + 1) && P(I + 1) == B) {
            S += 100;
            D += Penalty(I + 1, LimP) + Penalty(J + 1, LimW);
            I += 2;
            J += 2;
        } else if (I + 1 < M && P(I + 1) == B) {
            // The pattern has an extra unit, as "coast" has against "cast": the o is passed over
            // at a cost of 80 (position 3, limit 3), the two a's earn 200, and s meets s next.
            S += 200;
            D += Penalty(I + 1, LimP);
            I += 2;
            J += 1;
        } else if (J + 1 < N && A == W(J + 1)) {
            S += 200;
            D += Penalty(J + 1, LimW);
            I += 1;
            J += 2;
        } else {
            D += Penalty(I + 1, LimP) + Penalty(J + 1, LimW);
            ++I;
            ++J;
        }
    }
    for (std::size_t K = I; K <= M; ++K)
        D += Penalty(K, LimP);
    for (std::size_t K = J; K <= N; ++K)
        D += Penalty(K, LimW);
    if (S + D == 0)
        return 0;
    // "cat" against "cats" collects 300 + 300 + 200, pays 30 for the left-over s, and scores 80000
    // / 830 = 96.
    return static_cast<int>(S * 100 / (S + D));
}

std::optional<FuzzyWordMatch> FuzzyFindWord(std::u16string_view Pattern, std::u16string_view Text, int Threshold)
{
    std::size_t Position = 0;
    while (Position < Text.size()) {
        if (!IsWordChar(Text[Position])) {
            ++Position;
            continue;
        }
        std::size_t End = Position + 1;
        while (End < Text.size()) {
            // An apostrophe is taken together with the word character after it, so "don't" is one
            // word, while "dogs'" ends at the s.
            if (IsWordChar(Text[End]))
                ++End;
            else if (Text[End] == u'\'' && End + 1 < Text.size() && IsWordChar(Text[End + 1]))
                End += 2;
            else
                break;
        }
        const int Score = FuzzyScore(Pattern, Text.substr(Position, End - Position));
        if (Score >= Threshold)
            return FuzzyWordMatch{Position, End - Position, Score};
        Position = End;
    }
    return std::nullopt;
}

std::optional<std::size_t> FindTextExact(std::u16string_view Pattern, std::u16string_view Text, bool CaseSensitive)
{
    const std::size_t M = Pattern.size();
    const std::size_t N = Text.size();
    if (M == 0 || M > N)
        return std::nullopt;
    const auto Unit = [&](char16_t C) { return CaseSensitive ? C : CaseFold(C); };

    // A clear bit proves that a unit is not in the pattern; a set bit proves nothing, as units 64
    // apart share it ("a" is 97, "!" is 33).
    std::uint64_t Mask = 0;
    for (const char16_t C : Pattern)
        Mask |= CharMask[Unit(C) % 64];
    const auto MayOccur = [&](char16_t C) { return (Mask & CharMask[C % 64]) != 0; };

    const char16_t Last = Unit(Pattern[M - 1]);
    // The skip when the text's unit under the pattern's end equals the last
    // unit: the distance to the nearest (rightmost) earlier occurrence of it,
    // so that no alignment is passed over.
    std::size_t Shift = M;
    // For "abcab" the last b also stands at index 1, so Shift is 4 - 1 = 3.
    for (std::size_t K = 0; K + 1 < M; ++K)
        if (Unit(Pattern[K]) == Last)
            Shift = M - 1 - K;

    std::size_t E = M - 1; // the text index under the pattern's last unit
    while (E < N) {
        const char16_t T = Unit(Text[E]);
        if (T == Last) {
            const std::size_t Start = E + 1 - M;
            std::size_t R = 0;
            while (R + 1 < M && Unit(Pattern[R]) == Unit(Text[Start + R]))
                ++R;
            if (R + 1 == M)
                return Start;
            // A unit absent from the pattern rules out every start up to and including its own
            // position, hence R + 1. Shift passes over no match either, so the larger of the two
            // is taken.
            const std::size_t Advance = MayOccur(Unit(Text[Start + R])) ? 1 : R + 1;
            E += Advance < Shift ? Shift : Advance;
        } else {
            E += MayOccur(T) ? 1 : M;
        }
    }
    return std::nullopt;
}

} // namespace kstv
