// The fixture builder itself: later tests rely on what it promises.
#include "support/fixture_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

namespace tk = qv::toolkit;

namespace {
class FixturePdf : public kestrova::test::ToolkitTest {};
} // namespace

TEST_F(FixturePdf, FontsImageAndSize)
{
    kestrova::test::FixtureOptions o;
    o.pages = 2;
    o.width = 300;
    o.height = 400;
    o.embeddedFont = true;
    o.image = true;
    tk::Document doc = tk::Document::openMemory(kestrova::test::buildFixturePdf(o));
    ASSERT_EQ(doc.pageCount(), 2);
    tk::Obj page = doc.pageObject(1);
    // A MediaBox lists left, bottom, right and top, so index 3 holds the page height. Pages are
    // numbered from 1 here, which makes 2 the last page.
    EXPECT_EQ(page.get("MediaBox").at(3).asReal(), 400);

    tk::Obj fonts = page.get("Resources").get("Font");
    EXPECT_TRUE(fonts.get("F1").get("BaseFont").isName("Helvetica"));
    EXPECT_TRUE(fonts.get("F1").get("FontDescriptor").isNull()); // a standard font, not embedded
    tk::Obj liberation = fonts.get("F2");
    EXPECT_TRUE(liberation.get("Subtype").isName("TrueType"));
    // "FontFile2" is the key PDF uses for an embedded TrueType program, so a stream there shows
    // that the font file itself was stored.
    EXPECT_TRUE(liberation.get("FontDescriptor").get("FontFile2").isStream());

    tk::Obj image = page.get("Resources").get("XObject").get("Im1");
    EXPECT_TRUE(image.get("Subtype").isName("Image"));
    EXPECT_EQ(image.get("Width").asInt(), 16);
    EXPECT_EQ(image.get("Height").asInt(), 8);
    // The image goes on the first page alone; a test that needs it must look there, however many
    // pages it asks for.
    EXPECT_TRUE(doc.pageObject(2).get("Resources").get("XObject").isNull());
}
