// Glyph widths and loose glyph boxes for callers that lay out new text: the
// result marks, the size rule, the fonts by object number and Times-Roman for 0.
#include "content_fixtures.h"
#include "edit_session.h"

#include "quorvel/edit.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace kestrova::test;

namespace {

class EditGlyphMetricsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        FixturePage p;
        p.content = "BT /F1 10 Tf 10 100 Td (Hi) Tj /F2 10 Tf (x) Tj /F3 10 Tf <0024> Tj /F4 10 Tf (A) Tj ET";
        session = std::make_unique<EditSession>(buildFixture({p}));
        ASSERT_EQ(session->result, 1);
    }
    void TearDown() override
    {
        session.reset();
        EngineTest::TearDown();
    }
    int font(const char* name)
    {
        return session->doc().pageObject(1).getInheritable("Resources").get("Font").get(name).num();
    }
    int32_t widths(int objNum, double size, const std::vector<uint16_t>& codes, std::vector<double>& out)
    {
        out.assign(codes.size(), 99.0);
        return PdfEditGetCharWidths(session->handle(), objNum, &size, static_cast<uint32_t>(codes.size()), codes.data(),
                                    out.data());
    }
    int32_t boxes(int objNum, double size, const std::vector<uint16_t>& codes, std::vector<PdfRect>& out)
    {
        out.assign(codes.size(), PdfRect{9, 9, 9, 9});
        return PdfEditGetCharLooseBBoxes(session->handle(), objNum, &size, static_cast<uint32_t>(codes.size()),
                                         codes.data(), out.data());
    }

    std::unique_ptr<EditSession> session;
};

bool isZero(const PdfRect& r) { return r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0; }

TEST_F(EditGlyphMetricsTest, WidthsAreScaledToTheSizeAndMarkTheLastCodeThatDidNotGoWell)
{
    std::vector<double> w;
    // Helvetica: H 722, i 222; a size of 0 counts as 1.
    EXPECT_EQ(widths(font("F1"), 10, {'H', 'i'}, w), 1);
    EXPECT_NEAR(w[0], 7.22, 1e-9);
    EXPECT_NEAR(w[1], 2.22, 1e-9);
    EXPECT_EQ(widths(font("F1"), 0, {'H'}, w), 1);
    EXPECT_NEAR(w[0], 0.722, 1e-9);
    // A code outside the font's widths has width 0: stored, and the mark is -1.
    EXPECT_EQ(widths(font("F1"), 10, {'H', 1, 'i'}, w), -1);
    EXPECT_EQ(w[1], 0);
    EXPECT_NEAR(w[2], 2.22, 1e-9);
    // Object number 0 is Times-Roman (T 611), and measuring adds nothing to the document.
    const int objects = session->doc().objectCount();
    EXPECT_EQ(widths(0, 10, {'T'}, w), 1);
    EXPECT_NEAR(w[0], 6.11, 1e-9);
    EXPECT_EQ(session->doc().objectCount(), objects);
    // Two-byte codes of an Identity-H font.
    EXPECT_EQ(widths(font("F3"), 10, {0x24}, w), 1);
    EXPECT_GT(w[0], 0);
    // Without an output array only the result is given.
    const double size = 10;
    const uint16_t code = 'H';
    EXPECT_EQ(PdfEditGetCharWidths(session->handle(), font("F1"), &size, 1, &code, nullptr), PDF_EDIT_METRICS_DONE);
}

TEST_F(EditGlyphMetricsTest, ArgumentsAndFontsThatFailClearEveryOutput)
{
    const uint16_t codes[2] = {'H', 'i'};
    const double size = 10;
    struct Case {
        const char* what;
        bool handle;
        int objNum;
        bool withSize;
        uint32_t count;
        bool withCodes;
    };
    const int helvetica = font("F1");
    const int pageObject = session->doc().pageObject(1).num();
    const Case cases[] = {
        {"no handle", false, helvetica, true, 2, true}, {"no size", true, helvetica, false, 2, true},
        {"no codes", true, helvetica, true, 2, false},  {"a page is no font", true, pageObject, true, 2, true},
        {"no such object", true, 99999, true, 2, true},
    };
    for (const Case& c : cases) {
        double w[2] = {5, 5};
        PdfRect b[2] = {{5, 5, 5, 5}, {5, 5, 5, 5}};
        PdfDocHandle* h = c.handle ? session->handle() : nullptr;
        const double* s = c.withSize ? &size : nullptr;
        const uint16_t* k = c.withCodes ? codes : nullptr;
        EXPECT_EQ(PdfEditGetCharWidths(h, c.objNum, s, c.count, k, w), PDF_EDIT_METRICS_FAILED) << c.what;
        EXPECT_EQ(w[0], 0) << c.what;
        EXPECT_EQ(w[1], 0) << c.what;
        EXPECT_EQ(PdfEditGetCharLooseBBoxes(h, c.objNum, s, c.count, k, b), PDF_EDIT_METRICS_FAILED) << c.what;
        EXPECT_TRUE(isZero(b[0]) && isZero(b[1])) << c.what;
    }
    double w = 5;
    EXPECT_EQ(PdfEditGetCharWidths(session->handle(), helvetica, &size, 0, codes, &w), PDF_EDIT_METRICS_FAILED);
    EXPECT_EQ(w, 5) << "a count of 0 has no outputs";
}

TEST_F(EditGlyphMetricsTest, LooseBoxesLieAroundTheOutlineWithYDownFromTheBaseline)
{
    std::vector<PdfRect> b;
    // Times-Roman "T" at 10: from the baseline up to the cap height, y pointing down.
    EXPECT_EQ(boxes(0, 10, {'T'}, b), 1);
    EXPECT_LT(b[0].y1, -6);
    EXPECT_NEAR(b[0].y2, 0, 0.1);
    EXPECT_GT(b[0].x2 - b[0].x1, 5);
    // "g" reaches below the baseline.
    EXPECT_EQ(boxes(0, 10, {'g'}, b), 1);
    EXPECT_GT(b[0].y2, 1);
    // A space has no outline: zeros and -1; a later good code keeps the mark.
    EXPECT_EQ(boxes(0, 10, {' ', 'T'}, b), -1);
    EXPECT_TRUE(isZero(b[0]));
    EXPECT_FALSE(isZero(b[1]));
    // Size 0 counts as 1.
    std::vector<PdfRect> unit;
    EXPECT_EQ(boxes(0, 0, {'T'}, unit), 1);
    EXPECT_NEAR(unit[0].y1 * 10, b[1].y1, 1e-4);
    // An embedded TrueType font and an Identity-H font have outlines too.
    EXPECT_EQ(boxes(font("F2"), 12, {'x'}, b), 1);
    EXPECT_EQ(boxes(font("F3"), 12, {0x24}, b), 1);
    // A Type 3 font has none: every box zero, and 0.
    EXPECT_EQ(boxes(font("F4"), 10, {'A', 'B'}, b), 0);
    EXPECT_TRUE(isZero(b[0]) && isZero(b[1]));
}

} // namespace
