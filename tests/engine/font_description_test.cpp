/*
 * Checks how a PDF font dictionary is turned into a flat PdfFontListEntry and how such entries are
 * copied, compared and freed. Fonts builds sample dictionaries in an empty document, and fill
 * loads one and writes the entry, whose strings the caller must then release. Two tables cover the
 * recognition of standard font names. The middle part tests merging dictionaries, on which the
 * last part builds: DefaultAppearance resolves the font named in a default appearance string
 * against merged resources. Those tests also count objects and keys to show that resolving leaves
 * the document as it was.
 */
#include "core/forms/default_appearance_font.h"
#include "core/forms/dictionary_merge.h"
#include "core/base/font_description.h"
#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/fonts.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tk = qv::toolkit;
using namespace qv::core;
using tk::Obj;

namespace {

// Font types are single bits counted up from kFontTypeFirst, so the shifts here have to match the
// order of the types in the code under test.
constexpr uint32_t kType1 = kFontTypeFirst << 0;
constexpr uint32_t kTrueType = kFontTypeFirst << 1;
constexpr uint32_t kType3 = kFontTypeFirst << 3;
constexpr uint32_t kType0 = kFontTypeFirst << 4;

// Holds a fresh document and the builders that put fonts into it. GoogleTest creates a new fixture
// object for each test, so object counts and numbers start anew every time.
class Fonts : public kestrova::test::ToolkitTest {
protected:
    void SetUp() override
    {
        // The base class is set up before the document is created, because the document already
        // needs the toolkit.
        ToolkitTest::SetUp();
        doc = tk::Document::create();
    }

    // An unembedded simple font named by /BaseFont alone.
    Obj standardFont(const char* baseFont, bool indirect = true)
    {
        Obj font = doc.newDict();
        font.put("Type", Obj::name("Font"));
        font.put("Subtype", Obj::name("Type1"));
        font.put("BaseFont", Obj::name(baseFont));
        font.put("Encoding", Obj::name("WinAnsiEncoding"));
        // An indirect font gets an object number, which the entry reports as fontObjNum; a direct
        // one has none and is reported as 0.
        return indirect ? doc.addObject(font) : font;
    }

    Obj embeddedTrueType() { return kestrova::test::embedSimpleFont(doc, kestrova::test::liberationFontPath()); }

    Obj compositeFont() { return kestrova::test::embedCompositeFont(doc, kestrova::test::liberationFontPath()); }

    // The toolkit's own Helvetica program (a bare CFF) embedded as FontFile3 /Type1C.
    Obj embeddedCff()
    {
        Obj programDict = doc.newDict();
        programDict.put("Subtype", Obj::name("Type1C"));
        const Obj program = doc.addStream(kestrova::test::standardFontProgram("Helvetica"), programDict);
        Obj descriptor = doc.newDict();
        descriptor.put("Type", Obj::name("FontDescriptor"));
        descriptor.put("FontName", Obj::name("Helvetica"));
        descriptor.put("Flags", Obj::integer(32));
        descriptor.put("FontFile3", program);
        // The font keeps a standard name although it brings its own program, so a test can tell
        // whether the name or the embedded program decides.
        Obj font = standardFont("Helvetica");
        font.put("FontDescriptor", doc.addObject(descriptor));
        return font;
    }

    // A Type 3 font with one square glyph "a" on code 97.
    Obj type3Font()
    {
        // The operator d1 declares the width 800 and the box 0 0 750 750; the rest of the stream
        // fills that box.
        Obj glyph = doc.addStream("800 0 0 0 750 750 d1 0 0 750 750 re f");
        Obj font = doc.newDict();
        font.put("Type", Obj::name("Font"));
        font.put("Subtype", Obj::name("Type3"));
        Obj bbox = doc.newArray();
        for (int v : {0, 0, 750, 750})
            bbox.push(Obj::integer(v));
        font.put("FontBBox", bbox);
        Obj matrix = doc.newArray();
        // The matrix scales by 0.001, so 1000 glyph units make one unit of text space. This is
        // where the expected unitsPerEm of 1000 comes from.
        for (double v : {0.001, 0.0, 0.0, 0.001, 0.0, 0.0})
            matrix.push(Obj::real(v));
        font.put("FontMatrix", matrix);
        Obj procs = doc.newDict();
        procs.put("a", glyph);
        font.put("CharProcs", procs);
        Obj differences = doc.newArray();
        differences.push(Obj::integer(97));
        differences.push(Obj::name("a"));
        Obj encoding = doc.newDict();
        encoding.put("Differences", differences);
        font.put("Encoding", encoding);
        // The first and the last code are both 97, so "Widths" needs exactly one number.
        font.put("FirstChar", Obj::integer(97));
        font.put("LastChar", Obj::integer(97));
        Obj widths = doc.newArray();
        widths.push(Obj::integer(800));
        font.put("Widths", widths);
        return doc.addObject(font);
    }

    // Loads the description of a font dictionary and writes it to a new entry. The entry is
    // returned by value with pointers to its own strings, so the caller has to free it, which the
    // tests do with an EntryGuard.
    PdfFontListEntry fill(const Obj& fontDict)
    {
        PdfFontListEntry e;
        std::memset(&e, 0xAB, sizeof e); // Fill must zero everything itself
        // The pointers are reset after the fill pattern, so an entry that was not filled could
        // still be passed to PdfFontListEntryFree without it following the pattern as an address.
        e.name = e.name2 = e.descriptorFontName = e.resourceName = e.filePath = nullptr;
        EXPECT_EQ(PdfFontListEntryFill(&e, tk::FontDescription::load(fontDict)), 1);
        return e;
    }

    tk::Document doc;
};

// Releases the strings when the scope ends, also when a failed ASSERT leaves the test early. It
// holds a reference, so the entry must be declared before its guard.
struct EntryGuard {
    PdfFontListEntry& e;
    ~EntryGuard() { PdfFontListEntryFree(&e); }
};

} // namespace

namespace {

// One row of the name table: a label for the test case, the font name to look up and the expected
// code, with -1 for a name that is not a standard font.
struct StandardName {
    const char* name;
    const char* font;
    int code;
};

// Codes go by family in steps of four: Times from 0, Helvetica from 4, Courier from 8, then Symbol
// 12 and ZapfDingbats 13. A subset tag is six capital letters and a plus sign, so five letters or
// lower case leave the name unknown, and matching is case-sensitive.
const StandardName kStandardNames[] = {
    {"TimesRoman", "Times-Roman", 0},
    {"TimesBoldItalic", "Times-BoldItalic", 3},
    {"Helvetica", "Helvetica", 4},
    {"HelveticaBold", "Helvetica-Bold", 5},
    {"Courier", "Courier", 8},
    {"Symbol", "Symbol", 12},
    {"ZapfDingbats", "ZapfDingbats", 13},
    {"ASubsetTag", "ABCDEF+Courier", 8},
    {"Arial", "Arial", -1},
    {"HelveticaCommaBold", "Helvetica,Bold", -1},
    {"ALowerCaseTag", "abcdef+Helvetica", -1},
    {"AFiveLetterTag", "ABCDE+Helvetica", -1},
    {"LowerCase", "helvetica", -1},
    {"Empty", "", -1},
};

// Derives from the plain GoogleTest class, as looking up a name works on the string alone and
// needs no document.
class StandardFontName : public ::testing::TestWithParam<StandardName> {};

} // namespace

TEST_P(StandardFontName, OnlyTheFourteenWithAnOptionalSubsetTag)
{
    const StandardName& c = GetParam();
    EXPECT_EQ(tk::standardFontCode(c.font), c.code);
}

INSTANTIATE_TEST_SUITE_P(Names, StandardFontName, ::testing::ValuesIn(kStandardNames), kestrova::test::RowName());

namespace {

// Has the same layout as StandardName but holds the results of the more generous alias lookup.
struct FontAlias {
    const char* name;
    const char* font;
    int code;
};

// A style after a comma or hyphen adds to the family's code: "Arial,Bold" is 4 + 1 = 5 and
// "CourierNew,Italic" is 8 + 2 = 10. Arial is -1 in the strict table above but 4 here. Being
// similar is not enough: "Helvetica-Narrow" stands for no standard font.
const FontAlias kFontAliases[] = {
    {"Helvetica", "Helvetica", 4},
    {"Arial", "Arial", 4},
    {"ArialMT", "ArialMT", 4},
    {"ArialCommaBold", "Arial,Bold", 5},
    {"ArialBoldMT", "Arial-BoldMT", 5},
    {"ASubsetTag", "ABCDEF+Arial", 4},
    {"TimesNewRoman", "TimesNewRoman", 0},
    {"TimesNewRomanPSMT", "TimesNewRomanPSMT", 0},
    {"CourierNew", "CourierNew", 8},
    {"CourierNewCommaItalic", "CourierNew,Italic", 10},
    {"ZapfDingbats", "ZapfDingbats", 13},
    {"Verdana", "Verdana", -1},
    {"HelveticaNarrow", "Helvetica-Narrow", -1},
    {"Empty", "", -1},
};

class StandardFontAlias : public ::testing::TestWithParam<FontAlias> {};

} // namespace

TEST_P(StandardFontAlias, StandsForItsStandardFont)
{
    const FontAlias& c = GetParam();
    EXPECT_EQ(tk::standardFontAliasCode(c.font), c.code);
}

INSTANTIATE_TEST_SUITE_P(Names, StandardFontAlias, ::testing::ValuesIn(kFontAliases), kestrova::test::RowName());

// Without a descriptor the facts must come from the standard font itself. The cases cover a plain
// font and the serif, fixed-width, italic and symbolic bits.
TEST_F(Fonts, StandardFontsWithoutDescriptor)
{
    struct Case {
        const char* baseFont;
        int code;
        uint32_t extraBits; // besides simple, horizontal, Type1
    };
    const Case cases[] = {
        {"Helvetica", 4, 0},
        {"Times-Roman", 0, kFontSerif},
        {"Courier-Oblique", 10, kFontFixedWidth | kFontItalic},
        {"Symbol", 12, kFontSymbolic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseFont);
        const Obj dict = standardFont(c.baseFont);
        PdfFontListEntry e = fill(dict);
        EntryGuard guard{e};
        // The flags are compared whole, so an extra bit fails as well as a missing one.
        // Courier-Oblique, for example, has its standard bit at shift 10 plus fixed width and
        // italic.
        EXPECT_EQ(e.fontFlags, kFontSimple | kFontHorizontal | kType1 | (kFontStandardFirst << c.code) | c.extraBits);
        EXPECT_EQ(e.infoFlags, kInfoFontIndirect | kInfoStandardFont | kInfoExtents);
        EXPECT_EQ(e.fontObjNum, dict.num());
        EXPECT_EQ(e.descriptorObjNum, 0);
        EXPECT_EQ(e.descriptorFontName, nullptr);
        ASSERT_NE(e.name, nullptr);
        ASSERT_NE(e.name2, nullptr);
        EXPECT_STREQ(e.name, c.baseFont);
        EXPECT_STREQ(e.name2, c.baseFont);
        EXPECT_NE(e.name, e.name2); // two separate copies
        EXPECT_EQ(e.resourceName, nullptr);
        EXPECT_EQ(e.unitsPerEm, 1000);
        EXPECT_GT(e.ascent, 0);
        EXPECT_LT(e.descent, 0);
        EXPECT_LE(e.bbox[0], e.bbox[2]);
        EXPECT_LE(e.bbox[1], e.bbox[3]);
        // The extents enclose the ascent and the descent; they may reach further, because the box
        // counts too.
        EXPECT_GE(e.extentTop, e.ascent);
        EXPECT_LE(e.extentBottom, e.descent);
        EXPECT_GT(e.maxWidth, 0);
        EXPECT_EQ(e.cidEncoding, 0);
        EXPECT_EQ(e.fontSize, 0);
    }
}

TEST_F(Fonts, DirectFontDictionaryHasNoObjectNumber)
{
    PdfFontListEntry e = fill(standardFont("Helvetica", false));
    EntryGuard guard{e};
    EXPECT_EQ(e.fontObjNum, 0);
    EXPECT_EQ(e.infoFlags & kInfoFontIndirect, 0u);
}

TEST_F(Fonts, EmbeddedTrueType)
{
    const Obj dict = embeddedTrueType();
    PdfFontListEntry e = fill(dict);
    EntryGuard guard{e};
    // Only the chosen bits are compared; others, such as serif or italic, depend on the font file
    // used.
    EXPECT_EQ(e.fontFlags & (kFontSimple | kFontEmbedded | kFontHorizontal | kTrueType),
              kFontSimple | kFontEmbedded | kFontHorizontal | kTrueType);
    EXPECT_EQ(e.fontFlags & kFontStandardMask, 0u);
    EXPECT_EQ(e.fontFlags & kFontCFF, 0u);
    // The standard font bit must be missing from the exact value: an embedded program is described
    // by its own data.
    EXPECT_EQ(e.infoFlags, kInfoFontIndirect | kInfoDescriptorIndirect | kInfoExtents);
    // This is the font program's own scale. The metrics below are still given in thousandths, so
    // the two must not be combined without converting.
    EXPECT_EQ(e.unitsPerEm, 2048);
    EXPECT_GT(e.descriptorObjNum, 0);
    ASSERT_NE(e.descriptorFontName, nullptr);
    ASSERT_NE(e.name, nullptr);
    EXPECT_STREQ(e.name, dict.get("BaseFont").asName().c_str());
    EXPECT_STREQ(e.descriptorFontName, Obj(dict).resolve().get("FontDescriptor").get("FontName").asName().c_str());
    // Glyph space: the box is in thousandths of the em, not em fractions.
    EXPECT_GT(e.bbox[2] - e.bbox[0], 500);
    EXPECT_GT(e.ascent, 500);
    EXPECT_LT(e.descent, -100);
}

TEST_F(Fonts, EmbeddedCffProgramIsNoStandardFont)
{
    const Obj dict = embeddedCff();
    ASSERT_TRUE(dict.resolve().get("FontDescriptor").get("FontFile3").isStream());
    PdfFontListEntry e = fill(dict);
    EntryGuard guard{e};
    EXPECT_EQ(e.fontFlags & (kFontCFF | kFontEmbedded), kFontCFF | kFontEmbedded);
    // Embedded, so its name does not make it the standard font.
    EXPECT_EQ(e.fontFlags & kFontStandardMask, 0u);
    EXPECT_EQ(e.infoFlags & kInfoStandardFont, 0u);
}

// A Type 0 font has its descriptor one level down, in the descendant font. The descriptor's number
// and name must nevertheless appear in the entry of the outer font.
TEST_F(Fonts, CompositeFontUsesItsDescendantsDescriptor)
{
    const Obj dict = compositeFont();
    PdfFontListEntry e = fill(dict);
    EntryGuard guard{e};
    EXPECT_EQ(e.fontFlags & kFontSimple, 0u);
    EXPECT_EQ(e.fontFlags & (kType0 | kFontEmbedded | kFontHorizontal), kType0 | kFontEmbedded | kFontHorizontal);
    EXPECT_EQ(e.infoFlags & kInfoStandardFont, 0u);
    EXPECT_GT(e.descriptorObjNum, 0);
    EXPECT_NE(e.descriptorFontName, nullptr);
    EXPECT_EQ(e.unitsPerEm, 2048);
}

TEST_F(Fonts, Type3Font)
{
    const Obj dict = type3Font();
    PdfFontListEntry e = fill(dict);
    EntryGuard guard{e};
    // The glyphs of a Type 3 font are streams inside the font dictionary, so it counts as embedded
    // even without a descriptor or font file.
    EXPECT_EQ(e.fontFlags & (kFontSimple | kType3 | kFontEmbedded), kFontSimple | kType3 | kFontEmbedded);
    EXPECT_EQ(e.fontFlags & kFontStandardMask, 0u);
    EXPECT_EQ(e.unitsPerEm, 1000);
    EXPECT_EQ(e.descriptorObjNum, 0);
    EXPECT_EQ(e.name, nullptr); // no /BaseFont
    // The numbers pass through the 0.001 font matrix, so a small tolerance is allowed for
    // rounding.
    EXPECT_NEAR(e.bbox[0], 0, 1e-3);
    EXPECT_NEAR(e.bbox[3], 750, 1e-3);
    EXPECT_NEAR(e.maxWidth, 800, 1e-3);
}

// Extents are reported when the box has a height and the ascent and descent are not both zero.
// Each case changes one of these conditions, or how the descriptor is stored, and leaves the rest
// as it is.
TEST_F(Fonts, DescriptorFactsAndExtentsRule)
{
    struct Case {
        const char* what;
        bool indirectDescriptor;
        double ascent, descent;
        int box[4];
        bool extents;
    };
    const Case cases[] = {
        {"full metrics, indirect descriptor", true, 718, -207, {-166, -225, 1000, 931}, true},
        {"direct descriptor", false, 718, -207, {1000, 931, -166, -225}, true}, // box normalised
        {"zero ascent and descent", true, 0, 0, {-166, -225, 1000, 931}, false},
        {"empty box", true, 718, -207, {0, 0, 0, 0}, false},
        {"flat box", true, 718, -207, {-166, 500, 1000, 500}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Obj descriptor = doc.newDict();
        descriptor.put("Type", Obj::name("FontDescriptor"));
        descriptor.put("FontName", Obj::name("Helvetica"));
        descriptor.put("Flags", Obj::integer(32 | 64)); // nonsymbolic, italic
        Obj box = doc.newArray();
        for (int v : c.box)
            box.push(Obj::integer(v));
        descriptor.put("FontBBox", box);
        descriptor.put("Ascent", Obj::real(c.ascent));
        descriptor.put("Descent", Obj::real(c.descent));
        descriptor.put("MaxWidth", Obj::integer(1500));
        descriptor.put("MissingWidth", Obj::integer(250));
        Obj font = standardFont("Helvetica");
        font.put("FontDescriptor", c.indirectDescriptor ? doc.addObject(descriptor) : descriptor);

        PdfFontListEntry e = fill(font);
        EntryGuard guard{e};
        EXPECT_EQ(e.fontFlags & kFontItalic, kFontItalic);
        EXPECT_EQ(e.fontFlags & kFontSymbolic, 0u);
        EXPECT_EQ(e.maxWidth, 1500);
        EXPECT_EQ(e.missingWidth, 250);
        // The left edge is the smaller of the two x values. The second case gives the corners in
        // reverse, 1000 first and then -166, and must still report -166.
        EXPECT_EQ(e.bbox[0], c.box[0] < c.box[2] ? c.box[0] : c.box[2]);
        EXPECT_LE(e.bbox[1], e.bbox[3]);
        EXPECT_EQ((e.infoFlags & kInfoDescriptorIndirect) != 0, c.indirectDescriptor);
        EXPECT_EQ(e.descriptorObjNum != 0, c.indirectDescriptor);
        ASSERT_NE(e.descriptorFontName, nullptr);
        EXPECT_STREQ(e.descriptorFontName, "Helvetica");
        EXPECT_EQ((e.infoFlags & kInfoExtents) != 0, c.extents);
        if (c.extents) {
            // The top is the larger of ascent and box top, 718 and 931; the bottom is the smaller
            // of descent and box bottom, -207 and -225.
            EXPECT_EQ(e.extentTop, 931);
            EXPECT_EQ(e.extentBottom, -225);
        } else {
            // When the rule is not met, both extents are zero, so a caller has to look at
            // kInfoExtents before using them.
            EXPECT_EQ(e.extentTop, 0);
            EXPECT_EQ(e.extentBottom, 0);
        }
    }
}

// The reverse of the case before: the box reaches from -100 to 700, but the ascent of 900 and the
// descent of -300 lie outside it and win on both sides.
TEST_F(Fonts, ExtentsTakeAscentAndDescentBeyondTheBox)
{
    Obj descriptor = doc.newDict();
    descriptor.put("FontName", Obj::name("Helvetica"));
    Obj box = doc.newArray();
    for (int v : {0, -100, 600, 700})
        box.push(Obj::integer(v));
    descriptor.put("FontBBox", box);
    descriptor.put("Ascent", Obj::integer(900));
    descriptor.put("Descent", Obj::integer(-300));
    Obj font = standardFont("Helvetica");
    font.put("FontDescriptor", doc.addObject(descriptor));
    PdfFontListEntry e = fill(font);
    EntryGuard guard{e};
    EXPECT_EQ(e.extentTop, 900);
    EXPECT_EQ(e.extentBottom, -300);
}

// Goes through the life of an entry: a deep copy, comparison at two levels of strictness and
// release. With flag 0 the comparison covers the font part, with 1 the full description.
TEST_F(Fonts, CopyEqualAndFree)
{
    PdfFontListEntry a = fill(standardFont("Helvetica"));
    EntryGuard ga{a};
    // The string is allocated with malloc because the entry owns it from here on and frees it with
    // its other strings. Five bytes hold "Helv" and its terminating zero.
    a.resourceName = static_cast<char*>(std::malloc(5));
    std::memcpy(a.resourceName, "Helv", 5);
    a.cidEncoding = 3;
    a.fontSize = 12;

    PdfFontListEntry b;
    // The target is zeroed before its guard exists, so the guard finds null pointers if a copy
    // fails and the test stops early.
    std::memset(&b, 0, sizeof b);
    EntryGuard gb{b};
    EXPECT_FALSE(PdfFontListEntryCopy(nullptr, &b));
    EXPECT_FALSE(PdfFontListEntryCopy(&a, nullptr));
    ASSERT_TRUE(PdfFontListEntryCopy(&a, &b));
    // Different addresses with equal contents prove a deep copy. Shared strings would be freed
    // twice, once by each guard.
    EXPECT_NE(b.name, a.name);
    EXPECT_STREQ(b.name, a.name);
    EXPECT_NE(b.resourceName, a.resourceName);
    EXPECT_STREQ(b.resourceName, "Helv");
    EXPECT_EQ(b.cidEncoding, 3);
    EXPECT_EQ(std::memcmp(b.bbox, a.bbox, sizeof a.bbox), 0);
    EXPECT_TRUE(PdfFontListEntryEqual(&a, &b, 1));

    // Another size of the same font: one font part, two full descriptions.
    b.fontSize = 9;
    EXPECT_TRUE(PdfFontListEntryEqual(&a, &b, 0));
    EXPECT_FALSE(PdfFontListEntryEqual(&a, &b, 1));
    b.fontSize = 12;
    // Only the low byte of the flag counts.
    EXPECT_TRUE(PdfFontListEntryEqual(&a, &b, static_cast<uint8_t>(0x100)));

    // Each row alters one member of a copy and states the expected result for both levels of
    // comparison.
    struct Change {
        const char* what;
        void (*apply)(PdfFontListEntry&);
        bool equalFontPart;
        bool equalFull;
    };
    // The matrix may differ by up to 1e-6 and still be equal; 2e-6 is too much. The matrix, the
    // object number and the CID encoding count for the full comparison, while ascent and flags
    // belong to the font part and break both.
    const Change changes[] = {
        {"tolerance exactly",
         [](PdfFontListEntry& e) {
             e.textMatrix[4] = 1e-6;
             e.missingWidth += 0;
         },
         true, true},
        {"beyond tolerance", [](PdfFontListEntry& e) { e.textMatrix[4] = 2e-6; }, true, false},
        {"ascent", [](PdfFontListEntry& e) { e.ascent += 1; }, false, false},
        {"flags", [](PdfFontListEntry& e) { e.fontFlags ^= kFontItalic; }, false, false},
        {"object number", [](PdfFontListEntry& e) { e.fontObjNum += 1; }, true, false},
        {"cid encoding", [](PdfFontListEntry& e) { e.cidEncoding = 0; }, true, false},
        {"unitsPerEm is never compared", [](PdfFontListEntry& e) { e.unitsPerEm = 7; }, true, true},
        {"descriptor name is never compared", [](PdfFontListEntry& e) { e.descriptorFontName = nullptr; }, true, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Both are plain copies that share their strings with b. They have no guard for that
        // reason: the strings are released once, through b.
        PdfFontListEntry x = b;
        // Starting from exactly 0 makes the difference equal to the number the row sets, so the
        // case on the limit is not disturbed by rounding.
        x.textMatrix[4] = 0;
        PdfFontListEntry y = b;
        y.textMatrix[4] = 0;
        c.apply(y);
        EXPECT_EQ(PdfFontListEntryEqual(&x, &y, 0), c.equalFontPart);
        EXPECT_EQ(PdfFontListEntryEqual(&x, &y, 1), c.equalFull);
    }

    // Strings: null equals null only; content decides, byte for byte.
    PdfFontListEntry noName = b;
    noName.name = nullptr;
    EXPECT_FALSE(PdfFontListEntryEqual(&b, &noName, 0));
    char other[] = "Helvetica-Bold";
    PdfFontListEntry renamed = b;
    // The name now points to a local array, so this copy must not be passed to
    // PdfFontListEntryFree.
    renamed.name = other;
    EXPECT_FALSE(PdfFontListEntryEqual(&b, &renamed, 0));

    EXPECT_TRUE(PdfFontListEntryEqual(nullptr, nullptr, 1));
    EXPECT_FALSE(PdfFontListEntryEqual(&a, nullptr, 0));

    PdfFontListEntryFree(nullptr);
    PdfFontListEntry zero;
    // memset also clears the padding between members, which makes it valid to compare the two
    // entries byte for byte below.
    std::memset(&zero, 0, sizeof zero);
    PdfFontListEntryFree(&zero);
    PdfFontListEntry zeroAgain;
    std::memset(&zeroAgain, 0, sizeof zeroAgain);
    EXPECT_EQ(std::memcmp(&zero, &zeroAgain, sizeof zero), 0);

    // Freeing also resets the entry to null and zero. The guard of b will free it again at the end
    // of the test, and that second call then finds nothing to release.
    PdfFontListEntryFree(&b);
    EXPECT_EQ(b.name, nullptr);
    EXPECT_EQ(b.cidEncoding, 0);
}

// ---- Merging dictionaries ----------------------------------------------------------------------

namespace {

// Builds a chain of dictionaries linked by "Next". Depth 3 gives four dictionaries whose leaf
// values run 3, 2, 1, 0, so the number tells the level.
Obj nested(tk::Document& doc, int depth, const char* leafKey)
{
    Obj d = doc.newDict();
    d.put(leafKey, Obj::integer(depth));
    if (depth > 0)
        d.put("Next", nested(doc, depth - 1, leafKey));
    return d;
}

} // namespace

// The budget limits how many nested dictionaries are merged, and the top level is merged whatever
// it is. Different leaf keys make it visible how far the source got into the target.
TEST_F(Fonts, DictDeepCopyBudget)
{
    // Target and source each hold a chain Next/Next/Next with different leaf keys.
    for (int32_t start : {1, 2, -1}) {
        SCOPED_TRACE(start);
        Obj target = nested(doc, 3, "T");
        Obj source = nested(doc, 3, "S");
        source.put("Extra", Obj::integer(9));
        // The budget is passed by pointer, so every round needs a fresh variable with the starting
        // value.
        int32_t budget = start;
        PdfDictDeepCopy(target, source, &budget, false);
        EXPECT_EQ(target.get("Extra").asInt(), 9); // top level always
        EXPECT_EQ(target.get("S").asInt(), 3);
        // Budget 1: no nested merge. Budget 2: one. Unlimited: all.
        const int merges = start < 0 ? 3 : start - 1;
        // Walks down the target one "Next" at a time. With a budget of 2, one nested merge is
        // allowed: "S" is present at depth 1 and missing at depths 2 and 3.
        Obj level = target;
        for (int depth = 1; depth <= 3; ++depth) {
            level = level.get("Next");
            EXPECT_EQ(level.has("S"), depth <= merges) << depth;
        }
    }
}

// An existing key is kept, a new one is added, and a number that meets a dictionary under the same
// key is passed over without replacing it.
TEST_F(Fonts, DictDeepCopyTargetWinsAndSkipsMismatches)
{
    Obj target = doc.newDict();
    target.put("Same", Obj::integer(1));
    target.put("Sub", doc.newDict());
    Obj source = doc.newDict();
    source.put("Same", Obj::integer(2));
    source.put("Sub", Obj::integer(5)); // not a dictionary where the target holds one
    source.put("New", doc.newArray());
    int32_t budget = 4;
    PdfDictDeepCopy(target, source, &budget, true);
    EXPECT_EQ(target.get("Same").asInt(), 1);
    EXPECT_TRUE(target.get("Sub").isDict());
    EXPECT_TRUE(target.get("New").isArray());
    // The put value is a copy: changing it leaves the source alone.
    target.get("New").push(Obj::integer(1));
    EXPECT_EQ(source.get("New").size(), 0);
}

TEST_F(Fonts, DictDeepCopyNeverChangesObjectsTheTargetDoesNotOwn)
{
    // The target refers to an indirect Font dictionary of the document; the
    // source brings another font under a new name and a clashing font under
    // an existing one.
    const Obj helv = standardFont("Helvetica");
    const Obj other = standardFont("Times-Roman");
    Obj sharedFonts = doc.newDict();
    sharedFonts.put("Helv", helv);
    const Obj sharedRef = doc.addObject(sharedFonts);
    Obj target = doc.newDict();
    // The target itself is direct, but its "Font" entry leads to an object that other parts of the
    // document could share. Merging into that object would change them too.
    target.put("Font", sharedRef);

    Obj sourceFonts = doc.newDict();
    sourceFonts.put("F9", other);
    Obj clash = doc.newDict();
    clash.put("Type", Obj::name("Font"));
    clash.put("Subtype", Obj::name("Type1"));
    clash.put("BaseFont", Obj::name("Courier"));
    // "Widths" serves as a marker: the shared Helvetica has no such key, so finding it there
    // afterwards would mean that the two fonts were merged.
    clash.put("Widths", doc.newArray());
    sourceFonts.put("Helv", doc.addObject(clash));
    Obj source = doc.newDict();
    source.put("Font", sourceFonts);

    int32_t budget = -1;
    PdfDictDeepCopy(target, source, &budget, true);

    const Obj merged = target.get("Font");
    // The new font is taken over as a reference, so it keeps its object number and is not
    // duplicated.
    EXPECT_EQ(merged.get("F9").num(), other.num());
    EXPECT_EQ(merged.get("Helv").num(), helv.num()); // the font keeps its identity
    // The document's own objects are as they were.
    EXPECT_EQ(doc.fetch(sharedRef.num()).dictSize(), 1);
    EXPECT_FALSE(doc.fetch(helv.num()).has("Widths"));
}

// ---- Default appearance fonts ------------------------------------------------------------------

namespace {

// Keeps the form dictionary and its default resources together, because resolving takes both.
struct Form {
    Obj acroForm;
    Obj dr;
};

} // namespace

// Adds a small form to the document from Fonts. Resolving needs a host dictionary, default
// resources and the appearance string; extra resources are optional.
class DefaultAppearance : public Fonts {
protected:
    // An AcroForm in the catalogue with DR /Font << /Helv Helvetica >>.
    Form makeForm(bool indirectFontDict = false)
    {
        Form f;
        f.acroForm = doc.addObject(doc.newDict());
        doc.catalog().put("AcroForm", f.acroForm);
        f.dr = doc.newDict();
        Obj fonts = doc.newDict();
        fonts.put("Helv", standardFont("Helvetica"));
        // The font dictionary can be direct or an object of its own. The second kind is the risky
        // one for a merge, since writing through the reference would reach the document.
        f.dr.put("Font", indirectFontDict ? doc.addObject(fonts) : fonts);
        f.acroForm.put("DR", f.dr);
        f.acroForm.put("DA", Obj::string("/Helv 0 Tf 0 g"));
        return f;
    }

    // Passes the string with its length, as the interface does not rely on a terminating zero.
    // Without a host the form dictionary takes that role.
    int32_t resolve(const Form& f, const std::string& da, PdfFontListEntry* out, const Obj* host = nullptr,
                    const Obj* resources = nullptr)
    {
        return resolveDAFont(f.acroForm, f.dr, da.data(), static_cast<int32_t>(da.size()), out, host, resources);
    }
};

// Resolves the usual string and then compares the document with the counts taken before. Temporary
// entries may exist during the call, but none may remain.
TEST_F(DefaultAppearance, HelvFromDefaultResourcesLeavesTheDocumentAlone)
{
    const Form form = makeForm();
    const int objectsBefore = doc.objectCount();
    const int formKeysBefore = form.acroForm.dictSize();

    PdfFontListEntry e;
    // Fills the entry with a pattern, so a member that the call forgot to write would show up in
    // the checks below.
    std::memset(&e, 0x5A, sizeof e);
    ASSERT_EQ(resolve(form, "/Helv 0 Tf 0 g", &e), 1);
    EntryGuard guard{e};
    // The mask covers bits 10 to 23, one for each of the fourteen standard fonts. 0x4000 is bit
    // 14, the fifth of them, which is code 4, Helvetica.
    EXPECT_EQ(e.fontFlags & 0xFFFC00u, 0x4000u);
    EXPECT_EQ(e.infoFlags & kInfoStandardFont, kInfoStandardFont);
    EXPECT_EQ(e.fontSize, 0);
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(e.textMatrix[i], identity[i]) << i;
    ASSERT_NE(e.resourceName, nullptr);
    EXPECT_STREQ(e.resourceName, "Helv");
    // The entry names the form's own font object, not a temporary copy made for the lookup.
    EXPECT_EQ(e.fontObjNum, form.dr.get("Font").get("Helv").num());

    // This is the key under which the host carries the merged resources while the call runs; it
    // has to be gone afterwards.
    EXPECT_FALSE(form.acroForm.has("KSTVTempResDict"));
    EXPECT_EQ(form.acroForm.dictSize(), formKeysBefore);
    EXPECT_EQ(doc.objectCount(), objectsBefore);
    EXPECT_EQ(form.dr.get("Font").dictSize(), 1);
}

// The size is the one in force at the end of the string. A text position set inside the string
// does not carry over, because a new text object starts with the identity matrix; hence h and v
// are 0 in every case.
TEST_F(DefaultAppearance, SizeAndTextMatrixComeFromTheLastTextElement)
{
    const Form form = makeForm();
    struct Case {
        const char* da;
        double size;
        double h, v;
    };
    const Case cases[] = {
        {"/Helv 12 Tf 0 g", 12, 0, 0},
        {"0 g /Helv 9.5 Tf", 9.5, 0, 0},
        // A text object of its own, then ours: the last one wins.
        {"BT /Helv 7 Tf 1 0 0 1 30 40 Tm (x) Tj ET /Helv 11 Tf", 11, 0, 0},
        // An unclosed text object: the probe's own text object starts afresh.
        {"BT /Helv 8 Tf 1 0 0 1 30 40 Tm (x) Tj", 8, 0, 0},
        {"/Helv 8 Tf 2 Tz 5 TL", 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.da);
        // The entry is deliberately passed without being initialised here, since the call has to
        // write every member that is read afterwards.
        PdfFontListEntry e;
        ASSERT_EQ(resolve(form, c.da, &e), 1);
        EntryGuard guard{e};
        EXPECT_DOUBLE_EQ(e.fontSize, c.size);
        EXPECT_DOUBLE_EQ(e.textMatrix[4], c.h);
        EXPECT_DOUBLE_EQ(e.textMatrix[5], c.v);
        EXPECT_STREQ(e.resourceName, "Helv");
    }
}

// Both sets of resources must be usable in one lookup: "Helv" exists in the form alone and "TiRo"
// in the appearance alone. Neither source may take on the other's font.
TEST_F(DefaultAppearance, DefaultResourcesAreMergedUnderTheChosenOnes)
{
    for (bool indirectFontDict : {false, true}) {
        SCOPED_TRACE(indirectFontDict);
        const Form form = makeForm(indirectFontDict);
        const Obj drFonts = form.dr.get("Font");
        const int drFontCount = drFonts.dictSize();
        // Appearance resources (direct, as in most widgets) with a font of their own.
        Obj apResources = doc.newDict();
        Obj apFonts = doc.newDict();
        const Obj times = standardFont("Times-Roman");
        apFonts.put("TiRo", times);
        apResources.put("Font", apFonts);
        const int objectsBefore = doc.objectCount();

        PdfFontListEntry helv;
        // The appearance resources do not contain "Helv", so it can be found only if the form's
        // fonts were merged in.
        ASSERT_EQ(resolve(form, "/Helv 10 Tf", &helv, nullptr, &apResources), 1);
        EntryGuard g1{helv};
        EXPECT_EQ(helv.fontFlags & kFontStandardMask, kFontStandardFirst << 4);
        EXPECT_STREQ(helv.resourceName, "Helv");

        PdfFontListEntry tiro;
        ASSERT_EQ(resolve(form, "/TiRo 10 Tf", &tiro, nullptr, &apResources), 1);
        EntryGuard g2{tiro};
        EXPECT_EQ(tiro.fontFlags & kFontStandardMask, kFontStandardFirst << 0);
        EXPECT_EQ(tiro.fontObjNum, times.num());
        EXPECT_STREQ(tiro.resourceName, "TiRo");

        // The form's font dictionary did not learn the appearance's font.
        if (indirectFontDict) {
            // Fetches the dictionary again by number, so the count comes from the document's
            // object and not from a handle the test already had.
            EXPECT_EQ(doc.fetch(drFonts.num()).dictSize(), drFontCount);
        }
        EXPECT_EQ(form.dr.get("Font").dictSize(), drFontCount);
        EXPECT_EQ(apFonts.dictSize(), 1);
        EXPECT_EQ(doc.objectCount(), objectsBefore);
    }
}

// Both resources use the name "Helv", for Helvetica in the form and for Courier in the appearance.
// The object number and the font name both show that the form's font was taken.
TEST_F(DefaultAppearance, DefaultResourcesWinOnAClash)
{
    const Form form = makeForm();
    Obj apResources = doc.newDict();
    Obj apFonts = doc.newDict();
    apFonts.put("Helv", standardFont("Courier"));
    apResources.put("Font", apFonts);
    PdfFontListEntry e;
    ASSERT_EQ(resolve(form, "/Helv 10 Tf", &e, nullptr, &apResources), 1);
    EntryGuard guard{e};
    EXPECT_EQ(e.fontObjNum, form.dr.get("Font").get("Helv").num());
    EXPECT_STREQ(e.name, "Helvetica");
}

TEST_F(DefaultAppearance, ThroughTheDocumentHandle)
{
    const Form form = makeForm();
    // The document handle stores pointers to these objects, so they are local variables that live
    // as long as it does.
    Obj acroForm = form.acroForm;
    Obj dr = form.dr;
    PdfDocHandle handle;
    std::memset(&handle, 0, sizeof handle);
    handle.acroForm = &acroForm;
    handle.defaultResources = &dr;
    const std::string da = "/Helv 0 Tf 0 g";
    PdfFontListEntry e;
    ASSERT_EQ(PdfResolveDAFont(&handle, da.data(), static_cast<int32_t>(da.size()), &e, nullptr, nullptr), 1);
    EntryGuard guard{e};
    EXPECT_EQ(e.fontFlags & kFontStandardMask, kFontStandardFirst << 4);
    EXPECT_STREQ(e.resourceName, "Helv");

    // A handle without a form has no host: nothing to resolve against.
    PdfDocHandle empty;
    std::memset(&empty, 0, sizeof empty);
    PdfFontListEntry none;
    EXPECT_EQ(PdfResolveDAFont(&empty, da.data(), static_cast<int32_t>(da.size()), &none, nullptr, nullptr), 0);
    EXPECT_EQ(PdfResolveDAFont(nullptr, da.data(), static_cast<int32_t>(da.size()), &none, nullptr, nullptr), 0);
    // The failed calls also cleared the entry: it was not initialised here, yet its flags read as
    // zero.
    EXPECT_EQ(none.fontFlags, 0u);
}

TEST_F(DefaultAppearance, FailuresAndUnknownFonts)
{
    const Form form = makeForm();
    PdfFontListEntry e;

    // No host dictionary at all.
    EXPECT_EQ(resolveDAFont(Obj(), form.dr, "/Helv 0 Tf", 10, &e, nullptr, nullptr), 0);
    EXPECT_EQ(e.fontFlags, 0u);
    // A missing output entry is reported as a failure and is not written through.
    EXPECT_EQ(resolve(form, "/Helv 0 Tf", nullptr), 0);

    // A font the resources do not have: resolved to nothing, not a failure.
    ASSERT_EQ(resolve(form, "/Nope 10 Tf", &e), 1);
    EXPECT_EQ(e.fontFlags, 0u);
    EXPECT_EQ(e.resourceName, nullptr);
    // The same entry is used again below, so its strings are freed before the next call overwrites
    // the pointers.
    PdfFontListEntryFree(&e);

    // A given host is used in place of the AcroForm.
    Obj widget = doc.addObject(doc.newDict());
    ASSERT_EQ(resolve(form, "/Helv 10 Tf", &e, &widget), 1);
    EXPECT_STREQ(e.resourceName, "Helv");
    // The widget served as the host and must be as clean afterwards as the form dictionary is in
    // the first test.
    EXPECT_FALSE(widget.has("KSTVTempResDict"));
    PdfFontListEntryFree(&e);

    // A null DA with a length reads nothing.
    ASSERT_EQ(resolveDAFont(form.acroForm, form.dr, nullptr, 40, &e, nullptr, nullptr), 1);
    PdfFontListEntryFree(&e);
}
