// New empty pages put into the page tree at a page number.
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/page_sequence.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tk = qv::toolkit;

namespace {

class ToolkitNewPage : public kestrova::test::ToolkitTest {};

} // namespace

TEST_F(ToolkitNewPage, NewPagesTakeTheNumberAskedFor)
{
    tk::Document doc = tk::Document::create();
    // Widths mark the pages; numbers beyond the last append, 0 and below prepend.
    for (auto [at, width] : std::vector<std::pair<int, int>>{{1, 100}, {2, 300}, {2, 200}, {99, 400}, {0, 50}}) {
        tk::Obj page = tk::insertNewPage(doc, at, tk::Rect{0, 0, double(width), 10});
        EXPECT_TRUE(page.get("Type").isName("Page"));
        EXPECT_TRUE(page.get("Resources").isDict());
    }
    tk::Document saved = tk::Document::openMemory(tk::saveToMemory(doc, 0));
    ASSERT_EQ(saved.pageCount(), 5);
    std::vector<int> widths;
    for (int n = 1; n <= 5; ++n) {
        widths.push_back(saved.pageObject(n).get("MediaBox").at(2).asInt());
        EXPECT_EQ(saved.pageNumberOf(saved.pageObject(n)), n);
    }
    EXPECT_EQ(widths, (std::vector<int>{50, 100, 200, 300, 400}));
}
