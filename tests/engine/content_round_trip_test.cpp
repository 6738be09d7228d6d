// Reading every element of a page and writing it back unchanged must give a
// page that looks the same and reads the same. This is what lets later edits
// rewrite pages without silently corrupting what they did not touch.
#include "content_fixtures.h"
#include "content_compare.h"

#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/content_writer.h"
#include "toolkit/context.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

namespace tk = qv::toolkit;
using tk::ElementType;

namespace {

class ContentRoundTrip : public kestrova::test::ToolkitTest {
protected:
    tk::Document doc;
};

TEST_F(ContentRoundTrip, VariedPagesLookAndReadTheSame)
{
    auto pages = kestrova::test::variedPages(kestrova::test::fixtureFonts());
    ASSERT_GE(pages.size(), 30u);
    doc = tk::Document::openMemory(kestrova::test::buildFixture(pages));
    for (int n = 1; n <= doc.pageCount(); ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        kestrova::test::RoundTripResult r = kestrova::test::roundTripPage(doc, n);
        EXPECT_TRUE(r.elementsMatch) << r.elementMismatch;
        EXPECT_EQ(r.pixels.differing, 0) << "largest difference " << r.pixels.maxDelta << "\n" << r.writtenContent;
    }
}

TEST_F(ContentRoundTrip, FormContentsRewrittenIntoNewFormsLookTheSame)
{
    auto pages = kestrova::test::variedPages(kestrova::test::fixtureFonts());
    doc = tk::Document::openMemory(kestrova::test::buildFixture(pages));
    // Page 15 draws Fm1 and the nested Fm2; page 16 the transparency group Fm3.
    for (int n : {15, 16}) {
        SCOPED_TRACE("page " + std::to_string(n));
        kestrova::test::Raster before = kestrova::test::renderPage(doc, n - 1, 72);
        int rewritten = kestrova::test::rewriteFormsOfPage(doc, n);
        EXPECT_GT(rewritten, 0);
        kestrova::test::Raster after = kestrova::test::renderPage(doc, n - 1, 72);
        auto diff = kestrova::test::comparePixels(before, after, kestrova::test::kPixelThreshold);
        EXPECT_EQ(diff.differing, 0) << "largest difference " << diff.maxDelta;
    }
}

} // namespace
