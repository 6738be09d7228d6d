// Round trips of page content through the element reader and writer, and the
// comparison of element sequences, shared by the fixture and corpus tests.
#pragma once

#include "content_fixtures.h"

#include "toolkit/document.h"
#include "toolkit/element.h"

#include <string>
#include <vector>

namespace kestrova::test {

// Channel difference that anti-aliasing alone may cause.
constexpr int kPixelThreshold = 8;
constexpr double kRoundTripDpi = 96;

// Empty when the elements match in kind, order and everything their drawing uses.
std::string compareElements(const std::vector<qv::toolkit::Element>& before,
                            const std::vector<qv::toolkit::Element>& after);

std::vector<qv::toolkit::Element> readPageElements(const qv::toolkit::Document& doc, int pageNumber);

struct RoundTripResult {
    bool elementsMatch = false;
    std::string elementMismatch;
    PixelDiff pixels;
    std::string writtenContent;
};

// Renders page `pageNumber`, reads its elements, writes them all unchanged as
// the page's new content, renders and reads again.
RoundTripResult roundTripPage(const qv::toolkit::Document& doc, int pageNumber, double dpi = kRoundTripDpi);

// Rewrites the content of every form the page draws (at any depth, each form
// once) from its elements; returns the number of forms rewritten.
int rewriteFormsOfPage(const qv::toolkit::Document& doc, int pageNumber);

} // namespace kestrova::test
