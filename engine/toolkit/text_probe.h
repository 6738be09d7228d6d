// Runs a small piece of content (a default appearance string wrapped in a
// text object) through the toolkit's content interpreter and reports the
// text state of the last text element shown before the end of a text object.
// Nothing is written into the document: the content is a buffer and the
// resources may be a detached dictionary.
#pragma once

#include "toolkit/object.h"

#include <string>
#include <string_view>

namespace qv::toolkit {

struct TextProbe {
    // A text element was shown and its text object ended.
    bool found = false;
    // The interpreter failed part-way; what was found before stays.
    bool failed = false;
    // The font selected with Tf (its key in the resources' Font dictionary).
    std::string fontResource;
    double fontSize = 0;
    // The element's text matrix: a, b, c, d, h, v.
    double textMatrix[6] = {1, 0, 0, 1, 0, 0};
};

TextProbe probeLastText(const Obj& resources, std::string_view content);

} // namespace qv::toolkit
