// Destinations of links (and of outline items): what a destination names, and
// the engine's numbering of its page and fit type.
#pragma once

#include "toolkit/document.h"
#include "toolkit/object.h"

#include <string>
#include <unordered_map>

namespace qv::core {

// The engine's fit type codes: XYZ 0, Fit 1, FitH 2, FitV 3, FitR 4, FitB 5,
// FitBH 6, FitBV 7; 0 for anything else.
int32_t fitTypeCode(const std::string& name);

// What a destination stands for: the explicit destination array, or a
// dictionary whose "D" is one. Names and strings are looked up in the
// catalogue's "Dests" dictionary and in the "Dests" name tree. Empty when
// the destination cannot be resolved. Name trees that loop or go deeper
// than kMaxNameTreeDepth are not followed further.
inline constexpr int kMaxNameTreeDepth = 32;
toolkit::Obj resolveDestination(const toolkit::Document& doc, const toolkit::Obj& destination);

// Page numbers (1-based) of page dictionaries, found once per document walk.
class PageNumbers {
public:
    explicit PageNumbers(const toolkit::Document& doc) : doc_(doc) {}
    // The number of the page an explicit destination's first element names:
    // a page reference, or an integer counted from 0 as some writers put it.
    // 0 when it names no page of the document.
    int32_t ofDestinationPage(const toolkit::Obj& page);

private:
    const toolkit::Document& doc_;
    std::unordered_map<int, int32_t> byObject_;
    bool loaded_ = false;
};

} // namespace qv::core
