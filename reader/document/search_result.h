// The results of a document search: one TSearchResult per hit, with a chain
// of continuation objects when the hit runs over several lines or pages, and
// the rectangles a page highlights. Rectangles are in the units of the
// character records (page units, y growing downward).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kstv {

class TSearchResult {
public:
    std::int32_t Page = 0; // 1-based
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::int32_t X = 0;       // X of the first character record of the rectangle
    std::int32_t LineKey = 0; // LineKey of that record
    std::u16string Context;   // up to the context length of text from the hit on
    std::u16string Text;      // the hit itself
    std::int32_t Score = 0;   // fuzzy score (fuzzy search only)
    std::int32_t Pos = 0;     // in the page's text, code units
    std::int32_t Len = 0;
    bool Continued = false; // continues the hit of the object before it
    std::unique_ptr<TSearchResult> Next;

    TSearchResult() = default;
    // A chain is freed link by link, so that a long one cannot exhaust the stack.
    ~TSearchResult();
    TSearchResult(const TSearchResult&) = delete;
    TSearchResult& operator=(const TSearchResult&) = delete;
};

using TSearchResultList = std::vector<std::unique_ptr<TSearchResult>>;

struct TSearchHighlight {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

} // namespace kstv
