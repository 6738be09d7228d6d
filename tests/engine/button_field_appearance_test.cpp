// Check boxes and radio buttons whose appearances are missing or empty get
// them at open, drawn from the widget's /MK: the page shows the box's
// background and border in every state and its mark when it is on.
#include "core/forms/field_list.h"
#include "form_handle.h"
#include "form_test_helpers.h"
#include "render_fixtures.h"
#include "support/form_fixture.h"
#include "support/toolkit_test.h"
#include "toolkit/loaded_page.h"
#include "toolkit/page_drawer.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = qv::toolkit;
using namespace qv::core;
using kestrova::test::Bgra;
using kestrova::test::Bitmap;
using kestrova::test::FormHandle;
using kestrova::test::FormPdf;
using kestrova::test::RawPdf;
using tk::Obj;

namespace {

class ButtonFieldAppearance : public kestrova::test::ToolkitTest {};

// The widget's box on the 400 x 400 page: 40 x 40 at (100, 100).
constexpr int kLeft = 100, kBottom = 100, kSize = 40;

// The box's colours as /MK gives them: a blue border, a pale yellow background.
constexpr const char* kFrame = "/MK << /CA (4) /BC [0 0 1] /BG [1 1 0.8] >>";

// A form with one button field made of `entries` on the widget's box, the
// form's own default appearance naming ZapfDingbats as LaTeX's forms do.
std::string oneButton(const std::string& entries)
{
    FormPdf form;
    form.helvetica();
    form.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";
    form.addField("/T (b) " + entries + " " + form.widget(kLeft, kBottom, kLeft + kSize, kBottom + kSize));
    return form.bytes();
}

// The page drawn at 72 dpi (one pixel a unit), rows from the top.
Bitmap drawPage(FormHandle& h)
{
    Bitmap bitmap(400, 400);
    tk::LoadedPage page = tk::LoadedPage::load(h.doc(), 1);
    tk::PageDrawer drawer(72);
    drawer.setDrawAnnotations(true);
    drawer.drawInRect(page, tk::PixelBuffer{bitmap.top(), bitmap.width(), bitmap.height(), bitmap.stride()},
                      tk::Rect{0, 0, 400, 400});
    return bitmap;
}

// What the widget's box shows.
struct BoxLook {
    int border = 0;     // blue pixels on the box's edge
    int background = 0; // pale yellow pixels inside it
    int mark = 0;       // dark pixels inside it
};

BoxLook lookAt(const Bitmap& page)
{
    BoxLook look;
    const int top = 400 - (kBottom + kSize);
    for (int y = top; y < top + kSize; ++y)
        for (int x = kLeft; x < kLeft + kSize; ++x) {
            const Bgra c = page.at(x, y);
            const bool edge = x == kLeft || y == top || x == kLeft + kSize - 1 || y == top + kSize - 1;
            if (edge && c.b > 200 && c.r < 60 && c.g < 60)
                ++look.border;
            if (!edge && near(c, Bgra{204, 255, 255, 255}, 12))
                ++look.background;
            if (!edge && c.r < 80 && c.g < 80 && c.b < 80)
                ++look.mark;
        }
    return look;
}

// A button's appearance entries, under a name for its case.
struct ButtonEntries {
    const char* name;
    std::string entries;
};

std::string buttonEntriesName(const ::testing::TestParamInfo<ButtonEntries>& info) { return info.param.name; }

// A box whose on state has no usable appearance (an empty dictionary, a
// missing entry, no normal appearances at all) shows its frame off and its
// check mark on, and the appearances it was given are real streams.
const ButtonEntries kButtonEmptyOnAppearances[] = {
    {"OnStateAnEmptyDictionary", "/AP << /N << /Yes << >> >> >>"},
    {"BothStatesEmptyDictionaries", "/AP << /N << /Yes << >> /Off << >> >> >>"},
    {"OnStateAMissingObject", "/AP << /N << /Yes 99 0 R /Off << >> >> >>"},
    {"NormalAppearancesMissingNamedByTheDownOnes", "/AP << /D << /Yes << >> /Off << >> >> >>"},
    {"NormalAppearancesNotADictionary", "/AP << /N 5 /D << /Yes << >> >> >>"},
    {"NoAppearancesAtAll", ""},
};

class ButtonEmptyOnAppearance : public ButtonFieldAppearance, public ::testing::WithParamInterface<ButtonEntries> {};

} // namespace

TEST_P(ButtonEmptyOnAppearance, IsDrawnFromTheFrame)
{
    const ButtonEntries& c = GetParam();
    FormHandle h(oneButton("/FT /Btn /V /Off /AS /Off /DA (/ZaDb 0 Tf 0 g) " + std::string(kFrame) + " " + c.entries));
    PdfFieldNode* node = h.firstField();
    ASSERT_EQ(node->fieldType, PdfFieldTypeCheckBox);
    const auto& info = *static_cast<const PdfButtonFieldInfo*>(node->typeInfo);
    ASSERT_STREQ(info.onName, "Yes");
    EXPECT_STREQ(info.offName, "Off");

    const BoxLook off = lookAt(drawPage(h));
    EXPECT_GT(off.border, 4 * (kSize - 2)) << "off";
    EXPECT_GT(off.background, (kSize - 4) * (kSize - 4) / 2) << "off";
    EXPECT_EQ(off.mark, 0) << "off";

    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
    const BoxLook on = lookAt(drawPage(h));
    EXPECT_GT(on.border, 4 * (kSize - 2)) << "on";
    EXPECT_GT(on.background, (kSize - 4) * (kSize - 4) / 4) << "on";
    EXPECT_GT(on.mark, 100) << "on";

    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_OFF, nullptr, 0), PDF_FIELD_SET);
    EXPECT_EQ(lookAt(drawPage(h)).mark, 0) << "off again";

    const Obj normal = h.doc().fetch(node->objNum).get("AP").get("N");
    EXPECT_TRUE(normal.get("Yes").isStream());
    EXPECT_TRUE(normal.get("Off").isStream());
}

INSTANTIATE_TEST_SUITE_P(Entries, ButtonEmptyOnAppearance, ::testing::ValuesIn(kButtonEmptyOnAppearances),
                         buttonEntriesName);

namespace {

// A button's entries and what its appearances' content holds.
struct ButtonLook {
    const char* name;
    const char* what;
    std::string entries;
    std::vector<std::string> onHas;  // in the on state's content, in order
    std::vector<std::string> offHas; // in the off state's content
    std::vector<std::string> neither;
};

// The on state's caption character, its size and colour, and the frame's
// border as the widget's entries give them.
const ButtonLook kButtonLooks[] = {
    {"ACheckBoxsCheckBlueBorderBackgroundFirst",
     "a check box's check, blue border of width 1, background first",
     "/FT /Btn /DA (/ZaDb 0 Tf 0 g) " + std::string(kFrame),
     {"1 1 0.8 rg", "0 0 40 40 re\nf", "0 0 1 RG", "0.5 0.5 39 39 re\nS", "(4) Tj"},
     {"1 1 0.8 rg", "0.5 0.5 39 39 re\nS"},
     {" d\n"}},
    {"ARadioButtonsDotInItsDefaultAppearance",
     "a radio button's dot by default, the colour and size of its DA",
     "/FT /Btn /Ff 32768 /AS /On /DA (/ZaDb 12 Tf 1 0 0 rg) /MK << /BC [0.5] >>",
     {"0.5 G", "1 0 0 rg", "12 Tf", "(l) Tj"},
     {"0.5 G"},
     {"(4) Tj"}},
    {"TheCaptionTheWidgetNames",
     "the caption the widget names, the form's DA",
     "/FT /Btn /MK << /CA (8) >>",
     {"(8) Tj"},
     {},
     {" re\n"}},
    {"ADashedBorderOfWidthTwo",
     "a dashed border of width 2 from BS",
     "/FT /Btn /BS << /W 2 /S /D /D [2 1] >> /MK << /BC [0 0 1] >>",
     {"2 w", "[2 1] 0 d", "1 1 38 38 re\nS"},
     {"[2 1] 0 d"},
     {}},
    {"ADashedBorderWithoutItsArray",
     "a dashed border without its array, width from Border",
     "/FT /Btn /Border [0 0 3] /BS << /S /D >> /MK << /BC [0 0 1] >>",
     {"3 w", "[3] 0 d", "1.5 1.5 37 37 re\nS"},
     {},
     {}},
    {"AnUnderline",
     "an underline",
     "/FT /Btn /BS << /S /U >> /MK << /BC [1 0 0] >>",
     {"1 0 0 RG", "0 0.5 m\n40 0.5 l\nS"},
     {"0 0.5 m\n40 0.5 l\nS"},
     {" re\n"}},
    {"NoBorderAtWidthZeroNoBackground",
     "no border at width 0, no background without BG",
     "/FT /Btn /BS << /W 0 >> /MK << /BC [0 0 1] >>",
     {"(4) Tj"},
     {},
     {" re\n", " RG"}},
};

class ButtonCaptionAndBorder : public ButtonFieldAppearance, public ::testing::WithParamInterface<ButtonLook> {};

std::string buttonLookName(const ::testing::TestParamInfo<ButtonLook>& info) { return info.param.name; }

} // namespace

TEST_P(ButtonCaptionAndBorder, FollowTheWidget)
{
    const ButtonLook& c = GetParam();
    SCOPED_TRACE(c.what);
    FormHandle h(oneButton(c.entries + " /AP << /N << /On << >> /Off << >> >> /D << /On << >> >> >>"));
    PdfFieldNode* node = h.firstField();
    const Obj normal = h.doc().fetch(node->objNum).get("AP").get("N");
    ASSERT_TRUE(normal.get("On").isStream());
    ASSERT_TRUE(normal.get("Off").isStream());
    const std::string on = kestrova::test::streamText(normal.get("On"));
    const std::string off = kestrova::test::streamText(normal.get("Off"));
    size_t at = 0;
    for (const std::string& part : c.onHas) {
        at = on.find(part, at);
        EXPECT_NE(at, std::string::npos) << part << "\n" << on;
    }
    for (const std::string& part : c.offHas)
        EXPECT_NE(off.find(part), std::string::npos) << part << "\n" << off;
    for (const std::string& part : c.neither) {
        EXPECT_EQ(on.find(part), std::string::npos) << part << "\n" << on;
        EXPECT_EQ(off.find(part), std::string::npos) << part << "\n" << off;
    }
    EXPECT_EQ(off.find(" Tj"), std::string::npos) << off;
    const Obj fonts = normal.get("On").get("Resources").get("Font");
    ASSERT_EQ(fonts.dictSize(), 1);
    EXPECT_TRUE(fonts.valueAt(0).get("BaseFont").isName("ZapfDingbats"));
    EXPECT_EQ(normal.get("On").get("BBox").at(2).asReal(), kSize);
    // The on state is fitted into the box: the mark's ink stays inside it.
    const auto pixels = kestrova::test::drawAppearance(h.doc(), normal.get("On"));
    EXPECT_GT(pixels.inked(4, 4, pixels.width - 4, pixels.height - 4), 100);
}

INSTANTIATE_TEST_SUITE_P(Entries, ButtonCaptionAndBorder, ::testing::ValuesIn(kButtonLooks), buttonLookName);

// A size no page could show is automatic: the mark is fitted into the box as
// for size 0, not drawn at size 0 or at the largest float.
TEST_F(ButtonFieldAppearance, ADefaultAppearanceSizeNoPageCouldShowFitsTheMark)
{
    const auto onContent = [](const std::string& size) {
        FormHandle h(oneButton("/FT /Btn /DA (/ZaDb " + size + " Tf 0 g) /AP << /N << /On << >> /Off << >> >> >>"));
        return kestrova::test::streamText(h.doc().fetch(h.firstField()->objNum).get("AP").get("N").get("On"));
    };
    const std::string fitted = onContent("0");
    const size_t tf = fitted.find(" Tf");
    ASSERT_NE(tf, std::string::npos) << fitted;
    const std::string fittedSize = fitted.substr(fitted.rfind(' ', tf - 1) + 1, tf - fitted.rfind(' ', tf - 1) - 1);
    for (const char* size : {"1e999", "-1e999", "1e300", "20000"}) {
        SCOPED_TRACE(size);
        const std::string on = onContent(size);
        EXPECT_NE(on.find(" " + fittedSize + " Tf"), std::string::npos) << on;
    }
    // A large size a page can show is kept.
    EXPECT_NE(onContent("500").find(" 500 Tf"), std::string::npos);
}

// Appearances that are streams stay as they are, also an empty one; only
// the states without one are drawn.
TEST_F(ButtonFieldAppearance, RealAppearancesAreKept)
{
    FormPdf form;
    form.helvetica();
    const int red = form.addAppearance(kSize, kSize, "1 0 0 rg 0 0 40 40 re f");
    const int blank = form.addAppearance(kSize, kSize, "");
    const std::string box = " " + form.widget(kLeft, kBottom, kLeft + kSize, kBottom + kSize);
    const std::string frame = std::string(" /DA (/ZaDb 0 Tf 0 g) ") + kFrame;
    const int onOnly =
        form.addField("/FT /Btn /T (a) /AS /Yes /AP << /N << /Yes " + RawPdf::ref(red) + " >> >>" + frame + box);
    const int offEmpty = form.addField("/FT /Btn /T (b) /AS /Off /AP << /N << /Yes " + RawPdf::ref(red) +
                                       " /Off << >> >> >>" + frame + box);
    const int blankOff = form.addField("/FT /Btn /T (c) /AS /Off /AP << /N << /Yes << >> /Off " + RawPdf::ref(blank) +
                                       " >> >>" + frame + box);
    const int single = form.addField("/FT /Btn /T (d) /AS /Off /AP << /N " + RawPdf::ref(red) + " >>" + frame + box);
    const int onlyOff = form.addField("/FT /Btn /T (e) /AS /Off /AP << /N << /Off 99 0 R >> >>" + frame + box);
    FormHandle h(form.bytes());
    const auto normal = [&](int num) { return h.doc().fetch(num).get("AP").get("N"); };

    // An on state with a stream and no "Off": nothing is added.
    EXPECT_TRUE(normal(onOnly).get("Yes").sameObject(h.doc().reference(red)));
    EXPECT_FALSE(normal(onOnly).has("Off"));
    // An empty "Off" beside a real on state: the off state is drawn, the on state kept.
    EXPECT_TRUE(normal(offEmpty).get("Yes").sameObject(h.doc().reference(red)));
    EXPECT_TRUE(normal(offEmpty).get("Off").isStream());
    // An empty stream is an appearance: only the empty on state is drawn.
    EXPECT_TRUE(normal(blankOff).get("Off").sameObject(h.doc().reference(blank)));
    EXPECT_NE(kestrova::test::streamText(normal(blankOff).get("Yes")).find("(4) Tj"), std::string::npos);
    // One stream for every state.
    EXPECT_TRUE(normal(single).sameObject(h.doc().reference(red)));
    // Appearances that name only "Off" name no on state: none is made up.
    EXPECT_EQ(normal(onlyOff).dictSize(), 1);
    EXPECT_TRUE(normal(onlyOff).get("Off").isStream());
}

// The check is drawn in the ZapfDingbats of the form's default resources
// where they hold one, so that every box shares it.
TEST_F(ButtonFieldAppearance, TheFormsZapfDingbatsIsShared)
{
    FormPdf form;
    const int helv = form.helvetica();
    const int zadb = form.add("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    form.withoutDefaultResources = true;
    form.acroFormEntries =
        "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " + RawPdf::ref(helv) + " /ZaDb " + RawPdf::ref(zadb) + " >> >>";
    for (int i = 0; i < 2; ++i)
        form.addField("/FT /Btn /T (b" + std::to_string(i) + ") /AP << /N << /Yes << >> >> >> " +
                      form.widget(kLeft + 50 * i, kBottom, kLeft + 50 * i + kSize, kBottom + kSize));
    FormHandle h(form.bytes());
    for (PdfFieldNode* node = PdfGetFirstField(h.get()); node; node = node->next) {
        const Obj fonts = h.doc().fetch(node->objNum).get("AP").get("N").get("Yes").get("Resources").get("Font");
        ASSERT_EQ(fonts.dictSize(), 1);
        EXPECT_TRUE(fonts.valueAt(0).sameObject(h.doc().reference(zadb)));
    }
}
