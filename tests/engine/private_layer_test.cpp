/*
 * Checks how a private mark is written into, and read back from, the PieceInfo/Kestrova/Private
 * dictionary of a page or form. Some tests write with PdfSetPrivateLayerMark and inspect the
 * dictionaries or ask PdfIsPrivateLayer; others build the dictionaries by hand, so the reader is
 * tried on values the writer does not produce. The fixture's document has to be open first, since
 * the loose dictionaries are made from it. One test carries the marks through a saved file, and
 * the last checks the date text.
 */
#include "core/document/private_layer.h"
#include "support/fixture_pdf.h"
#include "support/row_name.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "core/base/pdf_date.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace tk = qv::toolkit;
namespace core = qv::core;
using tk::Obj;

namespace {

class PrivateLayer : public kestrova::test::ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        doc = tk::Document::openMemory(kestrova::test::numberedPagesPdf(2));
    }

    // Follows the path without checking each step, so a test that expects no mark looks at the
    // page's own keys instead.
    Obj privateOf(const Obj& marked) { return marked.get("PieceInfo").get("Kestrova").get("Private"); }

    // A set makes the comparison independent of key order, and an equality check then fails on an
    // extra key as well as on a missing one.
    std::set<std::string> keysOf(const Obj& dict)
    {
        std::set<std::string> keys;
        for (int i = 0; i < dict.dictSize(); ++i)
            keys.insert(dict.keyAt(i));
        return keys;
    }

    // A page-like dictionary carrying PieceInfo/Kestrova/Private with `entries`.
    Obj markedBy(std::initializer_list<std::pair<const char*, Obj>> entries)
    {
        // Built from the inside out. An empty `entries` still gives a Private dictionary, which is
        // how a page with the structure but no mark is made.
        Obj privateDict = doc.newDict();
        for (const auto& [key, value] : entries)
            privateDict.put(key, value);
        Obj entry = doc.newDict();
        entry.put("Private", privateDict);
        Obj pieceInfo = doc.newDict();
        pieceInfo.put("Kestrova", entry);
        Obj page = doc.newDict();
        page.put("PieceInfo", pieceInfo);
        return page;
    }

    // Two pages, so that the save test can mark the first and use the second as the unmarked
    // control.
    tk::Document doc;
};

namespace {

struct LayerMark {
    const char* name;
    uint32_t flags;
    const char* key; // null: nothing is written
};

// Bits 1, 2 and 4 select the key, and one key is written even when several are set. The order is
// not numeric: 2 wins over 4, and 4 over 1, so 6 gives the rectangle key and 5 the KSTV-TOT-LAYER
// key. Other bits are ignored: 0x104 acts as 4, while 8 and 0xF8 write nothing.
const LayerMark kLayerMarks[] = {
    {"OcrOverlay", 1, "KSTV-OCR-OVERLAY"},
    {"RectOverlay", 2, "KSTV-RECT-OVERLAY"},
    {"RectOverOcr", 3, "KSTV-RECT-OVERLAY"},
    {"TextLayer", 4, "KSTV-TOT-LAYER"},
    {"TextLayerOverOcr", 5, "KSTV-TOT-LAYER"},
    {"RectOverTextLayer", 6, "KSTV-RECT-OVERLAY"},
    {"RectOverAll", 7, "KSTV-RECT-OVERLAY"},
    {"TextLayerWithAnUnknownBit", 0x104, "KSTV-TOT-LAYER"},
    {"NoFlags", 0, nullptr},
    {"AnUnknownFlag", 8, nullptr},
    {"UnknownFlagsOnly", 0xF8, nullptr},
};

class PrivateLayerMark : public PrivateLayer, public ::testing::WithParamInterface<LayerMark> {};

} // namespace

TEST_P(PrivateLayerMark, WritesExactlyOneLayerKey)
{
    const LayerMark& c = GetParam();
    Obj page = doc.newDict();
    page.put("Type", Obj::name("Page"));
    core::PdfSetPrivateLayerMark(page, c.flags, 1234);
    // With no known bit the page must stay as it was, without a LastModified stamp or an empty
    // PieceInfo left behind.
    if (!c.key) {
        EXPECT_EQ(keysOf(page), std::set<std::string>{"Type"});
        return;
    }
    Obj privateDict = privateOf(page);
    EXPECT_EQ(keysOf(privateDict), std::set<std::string>{c.key});
    Obj value = privateDict.get(c.key);
    // Only the rectangle key stores the number passed in. The other two ignore 1234 and store
    // their own key as text.
    if (std::string(c.key) == "KSTV-RECT-OVERLAY") {
        EXPECT_TRUE(value.isInt());
        EXPECT_EQ(value.asInt64(), 1234);
    } else {
        EXPECT_TRUE(value.isString());
        EXPECT_EQ(value.asText(), c.key);
    }
    std::string stamp = page.get("LastModified").asText();
    // Fourteen digits, then Z or an offset such as +01'30'. regex_match has to cover the whole
    // text, so trailing characters fail too.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(D:\d{14}(Z|[+-]\d\d'\d\d'))"))) << stamp;
    // Both stamps must be equal, which two separate readings of the clock could not guarantee.
    EXPECT_EQ(page.get("PieceInfo").get("Kestrova").get("LastModified").asText(), stamp);
}

INSTANTIATE_TEST_SUITE_P(Flags, PrivateLayerMark, ::testing::ValuesIn(kLayerMarks), kestrova::test::RowName());

TEST_F(PrivateLayer, RectangleValueIsUnsignedThirtyTwoBit)
{
    // The values lie on both sides of the signed limit: 0x80000000 must read as 2147483648, not as
    // a negative number. Zero matters as well, because a stored 0 still counts as a mark.
    for (uint32_t value : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        Obj page = doc.newDict();
        core::PdfSetPrivateLayerMark(page, core::kLayerRectOverlay, value);
        EXPECT_EQ(privateOf(page).get("KSTV-RECT-OVERLAY").asInt64(), static_cast<int64_t>(value));
        uint32_t layers = 0;
        EXPECT_TRUE(core::PdfIsPrivateLayer(page, &layers, nullptr));
        EXPECT_EQ(layers, core::kLayerRectOverlay);
    }
}

TEST_F(PrivateLayer, RewritingReplacesTheLayerAndKeepsForeignEntries)
{
    // Foreign entries sit at three levels: beside the mark in Private, beside Kestrova in
    // PieceInfo, and inside the Kestrova entry. Replacing any of these dictionaries whole would
    // lose one of them.
    Obj page = markedBy(
        {{"KSTV-OCR-OVERLAY", Obj::textString(std::string_view("KSTV-OCR-OVERLAY"))}, {"Other", Obj::integer(1)}});
    page.get("PieceInfo").put("OtherApp", doc.newDict());
    page.get("PieceInfo").get("Kestrova").put("Note", Obj::integer(5));

    core::PdfSetPrivateLayerMark(page, core::kLayerRectOverlay, 9);

    EXPECT_EQ(keysOf(privateOf(page)), (std::set<std::string>{"KSTV-RECT-OVERLAY", "Other"}));
    EXPECT_TRUE(page.get("PieceInfo").get("OtherApp").isDict());
    EXPECT_EQ(page.get("PieceInfo").get("Kestrova").get("Note").asInt(), 5);
}

TEST_F(PrivateLayer, EntriesOfTheWrongTypeAreReplaced)
{
    // Here PieceInfo itself is a number; in the second half PieceInfo is sound and the Kestrova
    // entry is a name.
    Obj page = doc.newDict();
    page.put("PieceInfo", Obj::integer(3));
    core::PdfSetPrivateLayerMark(page, core::kLayerTextLayer, 0);
    EXPECT_EQ(privateOf(page).get("KSTV-TOT-LAYER").asText(), "KSTV-TOT-LAYER");

    Obj other = doc.newDict();
    Obj pieceInfo = doc.newDict();
    pieceInfo.put("Kestrova", Obj::name("Kestrova"));
    other.put("PieceInfo", pieceInfo);
    core::PdfSetPrivateLayerMark(other, core::kLayerOcrOverlay, 0);
    EXPECT_EQ(privateOf(other).get("KSTV-OCR-OVERLAY").asText(), "KSTV-OCR-OVERLAY");

    core::PdfSetPrivateLayerMark(Obj(), core::kLayerOcrOverlay, 0); // nothing to mark
}

TEST_F(PrivateLayer, RecognisesLayersByType)
{
    auto text = [](const char* s) { return Obj::textString(std::string_view(s)); };
    // The two text keys need a non-empty string, whose content is not compared, so "x" passes. The
    // rectangle key needs a number, whole or real. Unlike the writer, the reader accepts several
    // keys at once and adds their bits: 1 + 2 + 4 = 7.
    const struct {
        const char* label;
        Obj page;
        bool result;
        uint32_t layers;
    } cases[] = {
        {"ocr text", markedBy({{"KSTV-OCR-OVERLAY", text("x")}}), true, 1},
        {"ocr empty", markedBy({{"KSTV-OCR-OVERLAY", text("")}}), false, 0},
        {"ocr number", markedBy({{"KSTV-OCR-OVERLAY", Obj::integer(1)}}), false, 0},
        {"rect zero", markedBy({{"KSTV-RECT-OVERLAY", Obj::integer(0)}}), true, 2},
        {"rect real", markedBy({{"KSTV-RECT-OVERLAY", Obj::real(2.5)}}), true, 2},
        {"rect string", markedBy({{"KSTV-RECT-OVERLAY", text("12")}}), false, 0},
        {"tot text", markedBy({{"KSTV-TOT-LAYER", text("KSTV-TOT-LAYER")}}), true, 4},
        {"tot name", markedBy({{"KSTV-TOT-LAYER", Obj::name("KSTV-TOT-LAYER")}}), false, 0},
        {"all three",
         markedBy(
             {{"KSTV-OCR-OVERLAY", text("a")}, {"KSTV-RECT-OVERLAY", Obj::integer(4)}, {"KSTV-TOT-LAYER", text("b")}}),
         true, 7},
        {"empty private", markedBy({}), false, 0},
    };
    for (const auto& c : cases) {
        uint32_t layers = 0;
        // 9 is neither of the possible answers, so a 1 afterwards proves that the call stored it.
        uint8_t hasPieceInfo = 9;
        EXPECT_EQ(core::PdfIsPrivateLayer(c.page, &layers, &hasPieceInfo), c.result) << c.label;
        EXPECT_EQ(layers, c.layers) << c.label;
        EXPECT_EQ(hasPieceInfo, 1) << c.label;
    }
}

TEST_F(PrivateLayer, PieceInfoWithoutTheEngineEntry)
{
    uint8_t hasPieceInfo = 9;
    uint32_t layers = 0;
    Obj page = doc.newDict();
    EXPECT_FALSE(core::PdfIsPrivateLayer(page, &layers, &hasPieceInfo));
    EXPECT_EQ(hasPieceInfo, 0);

    // A PieceInfo that is not a dictionary is reported as absent.
    page.put("PieceInfo", Obj::integer(1));
    EXPECT_FALSE(core::PdfIsPrivateLayer(page, &layers, &hasPieceInfo));
    EXPECT_EQ(hasPieceInfo, 0);

    // Another application's entry is enough to report PieceInfo as present, though there is no
    // mark.
    Obj pieceInfo = doc.newDict();
    pieceInfo.put("OtherApp", doc.newDict());
    page.put("PieceInfo", pieceInfo);
    EXPECT_FALSE(core::PdfIsPrivateLayer(page, &layers, &hasPieceInfo));
    EXPECT_EQ(hasPieceInfo, 1);

    Obj entry = doc.newDict();
    entry.put("Private", Obj::integer(0));
    pieceInfo.put("Kestrova", entry);
    EXPECT_FALSE(core::PdfIsPrivateLayer(page, &layers, &hasPieceInfo));
    EXPECT_EQ(hasPieceInfo, 1);

    EXPECT_FALSE(core::PdfIsPrivateLayer(Obj(), &layers, &hasPieceInfo));
    EXPECT_EQ(layers, 0u);
}

TEST_F(PrivateLayer, FlagWordKeepsTheCallersOtherBits)
{
    Obj page = markedBy({{"KSTV-OCR-OVERLAY", Obj::textString(std::string_view("x"))}});
    // 0x107 is 0x100 with all three layer bits. The page has the OCR key alone, and bit 2 is
    // cleared while 4 and 0x100 stay, giving 0x105. A caller who wants just the layers found must
    // therefore pass in zero.
    uint32_t layers = 0x107;
    EXPECT_TRUE(core::PdfIsPrivateLayer(page, &layers, nullptr));
    EXPECT_EQ(layers, 0x105u);
}

// The mark is written into the file: a saved and reopened document still
// carries it under the exact keys, on the marked page and form only.
TEST_F(PrivateLayer, MarkSurvivesSaveAndReopen)
{
    Obj formRef = doc.addStream("q Q");
    formRef.put("Subtype", Obj::name("Form"));
    // The number is kept because it is the way to find the form again in the reopened file.
    const int formNum = formRef.num();

    core::PdfSetPrivateLayerMark(doc.pageObject(1), core::kLayerOcrOverlay, 0);
    // Above 2^31 on purpose: as a signed 32-bit number it is 4000000000 - 4294967296 = -294967296.
    core::PdfSetPrivateLayerMark(formRef, core::kLayerRectOverlay, 4000000000u);

    // Declared before the reopened document, so it is destroyed after it.
    kestrova::test::TempFolder dir;
    const std::string path = dir.file("marked.pdf");
    tk::saveDocument(doc, path, 0);
    tk::Document reopened = tk::Document::openFile(path);

    Obj page1 = reopened.pageObject(1);
    uint32_t layers = 0;
    uint8_t hasPieceInfo = 0;
    EXPECT_TRUE(core::PdfIsPrivateLayer(page1, &layers, &hasPieceInfo));
    EXPECT_EQ(layers, core::kLayerOcrOverlay);
    EXPECT_EQ(page1.get("PieceInfo").get("Kestrova").get("Private").get("KSTV-OCR-OVERLAY").asText(),
              "KSTV-OCR-OVERLAY");
    EXPECT_FALSE(page1.get("LastModified").asText().empty());

    // Cleared because the word still holds page 1's bit, and the reader can leave bits standing.
    layers = 0;
    EXPECT_FALSE(core::PdfIsPrivateLayer(reopened.pageObject(2), &layers, &hasPieceInfo));
    EXPECT_EQ(hasPieceInfo, 0);

    Obj form = reopened.reference(formNum);
    EXPECT_TRUE(form.isStream());
    EXPECT_TRUE(core::PdfIsPrivateLayer(form, &layers, nullptr));
    EXPECT_EQ(layers, core::kLayerRectOverlay);
    // The toolkit writes integers as signed 32-bit numbers, so a value from
    // 2^31 on comes back negative: read as unsigned 32-bit it is exact.
    EXPECT_EQ(
        static_cast<uint32_t>(form.get("PieceInfo").get("Kestrova").get("Private").get("KSTV-RECT-OVERLAY").asInt64()),
        4000000000u);
}

TEST(PdfDate, LocalTimeWithOffset)
{
    // tm counts years from 1900 and months from 0, so month 2 prints as 03. The offset is in
    // seconds: 5400 is +01'30' and -18000 is -05'00'. It is only appended; the clock digits 070809
    // are the same in all three results.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(core::pdfDate(t, 0), "D:20240305070809Z");
    EXPECT_EQ(core::pdfDate(t, 5400), "D:20240305070809+01'30'");
    EXPECT_EQ(core::pdfDate(t, -18000), "D:20240305070809-05'00'");
    EXPECT_TRUE(std::regex_match(core::pdfDateNow(), std::regex(R"(D:\d{14}(Z|[+-]\d\d'\d\d'))")));
}

} // namespace
