/*
 * Frees a result chain in a loop, detaching each Next before its owner goes.
 */
#include "reader/document/search_result.h"

namespace kstv {

TSearchResult::~TSearchResult()
{
    std::unique_ptr<TSearchResult> Link = std::move(Next);
    while (Link)
        Link = std::move(Link->Next);
}

} // namespace kstv
