// The shell sort the edit engine orders its record arrays with (members by
// their left edge, lines by their top, change lists by reading order): gaps
// n/2, n/4, ... 1, each pass an insertion sort over the gap. Not stable; the
// order of equal keys is the one this sort gives.
#pragma once

#include "quorvel/edit.h"

#include <cstdint>

namespace qv::edit {

// Sorts `items[0..count)` by `key(item)`, ascending, or descending when asked.
template <class Key>
void shellSort(PdfEditElement** items, uint32_t count, Key key, bool descending = false)
{
    auto before = [&](PdfEditElement* a, PdfEditElement* b) { return descending ? key(a) < key(b) : key(a) > key(b); };
    for (uint32_t gap = count / 2; gap > 0; gap /= 2) {
        for (uint32_t i = gap; i < count; ++i) {
            PdfEditElement* item = items[i];
            uint32_t j = i;
            while (j >= gap && before(items[j - gap], item)) {
                items[j] = items[j - gap];
                j -= gap;
            }
            items[j] = item;
        }
    }
}

} // namespace qv::edit
