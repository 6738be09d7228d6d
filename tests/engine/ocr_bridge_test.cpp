// The OCR bridge: the XML of a scripted page, the settings passed, the failure
// paths and their codes, the checks of the bitmap block, the one lock; and a
// real recognition of a drawn page through the engine library.
#include "assembly/ocr_bridge.h"
#include "assembly/ocr_xml_build.h"
#include "core/base/export_guard.h"
#include "fake_puma/fake_puma_script.h"
#include "platform/global_memory.h"
#include "quorvel.h"
#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/toolkit_test.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using fake_puma::Failure;
using qv::assembly::recognizeBitmapToXml;

// A small valid bitmap: 8 x 2 pixels, 24 bits.
platform::HGLOBAL smallDib(size_t extra = 0, uint32_t headerSize = 40, int32_t width = 8, int32_t height = 2)
{
    // The block has room for two rows of 24 bytes whatever `width` and `height` say: 8 pixels of 3
    // bytes need no padding, so its size is 40 + 48 = 88 bytes plus `extra`. The parameters change
    // the header alone, which is how a test gets a header that claims more than the block holds.
    const size_t stride = 24, size = 40 + stride * 2 + extra;
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, size);
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(block));
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); };
    put32(0, headerSize);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    // One plane and 24 bits per pixel are 16-bit fields. Writing the low byte is enough because
    // GHND asks for zero-filled memory, which also leaves the remaining header fields and the
    // pixels at zero.
    p[12] = 1;
    p[14] = 24;
    platform::GlobalUnlock(block);
    return block;
}

// Owns one global block for the length of a scope, so a failed ASSERT, which returns from the test
// at once, still frees it. It must not be copied, as both copies would free the same handle.
struct DibBlock {
    platform::HGLOBAL handle;
    explicit DibBlock(platform::HGLOBAL h) : handle(h) {}
    ~DibBlock() { platform::GlobalFree(handle); }
};

// Owns the document a call stores through `&doc`. The pointer must start null or hold a real
// document, because the bridge frees what it finds there before storing a new one.
struct XmlOut {
    xmlDocPtr doc = nullptr;
    ~XmlOut()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
    // Needs a document, so a test asserts the result first. libxml2 allocates the buffer, which
    // therefore goes back through xmlFree, and format 1 asks for the indentation that the expected
    // text contains.
    std::string text() const
    {
        xmlChar* mem = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc, &mem, &size, "UTF-8", 1);
        std::string s(reinterpret_cast<char*>(mem), static_cast<size_t>(size));
        xmlFree(mem);
        return s;
    }
};

// Builds a recognized letter with one alternative. The r_row and r_col fields are set 1 and 2 away
// from row and col so that a mix-up shows in the XML: column 10 and row 20 give r_col 12 and r_row
// 21. The default size of 12 comes out as fontHeight 240, twenty units to the point.
fake_puma::Cell cell(int col, int row, int w, int h, std::string code, uint8_t prob = 255, uint8_t charset = 0)
{
    fake_puma::Cell c;
    c.attr.row = static_cast<int16_t>(row);
    c.attr.col = static_cast<int16_t>(col);
    c.attr.w = static_cast<int16_t>(w);
    c.attr.h = static_cast<int16_t>(h);
    c.attr.r_row = static_cast<int16_t>(row + 1);
    c.attr.r_col = static_cast<int16_t>(col + 2);
    c.attr.left = static_cast<int16_t>(col);
    c.attr.right = static_cast<int16_t>(col + w);
    c.attr.kind = PUMA_CELL_LETTER;
    c.attr.fontSize = 12;
    c.attr.fontAttribs = PUMA_FONT_SANS;
    c.alternatives.push_back({std::move(code), prob, charset});
    return c;
}

class OcrBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake module is loaded here first, and the bridge is later given the same path, so
        // both work on one loaded instance and the script set here steers the bridge's calls.
        // RTLD_NODELETE keeps the module and its state in memory after dlclose.
        module_ = dlopen(FAKE_PUMA_PATH, RTLD_NOW | RTLD_NODELETE);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto setScript = reinterpret_cast<fake_puma::SetScriptFn>(dlsym(module_, "FakePuma_SetScript"));
        ASSERT_NE(setScript, nullptr);
        // The module gets the script's address, not a snapshot: tests go on changing the script
        // after this call and read its counters back afterwards. As the module stays loaded
        // between tests, each SetUp has to install its own script.
        setScript(&script);
        script.page.dpiX = script.page.dpiY = 300;
        script.page.width = 1000;
        script.page.height = 500;
        script.page.incline2048 = 12;
        script.page.skewLocVerLin2048 = -3;
        options.unknownChar = u'?';
    }
    void TearDown() override { dlclose(module_); }

    // One line of one word, "ab", in block 0.
    void oneWordPage()
    {
        script.blocks = {0};
        fake_puma::Line line;
        line.cells = {cell(10, 20, 10, 30, "a"), cell(22, 20, 10, 30, "b")};
        script.lines = {line};
    }

    // The document goes to the fixture's `xml`, so a second call in the same test replaces the
    // document of the first.
    int32_t recognize(platform::HGLOBAL dib) { return recognizeBitmapToXml(FAKE_PUMA_PATH, dib, &options, &xml.doc); }

    void* module_ = nullptr;
    fake_puma::Script script;
    PdfOcrOptions options{};
    XmlOut xml;
};

TEST_F(OcrBridgeTest, PageBecomesParagraphsLinesWordsAndCharactersInTheirOrder)
{
    // Block 5 is listed before block 0, yet the expected XML has the paragraph of block 0 first.
    // The ids follow the order of the lines instead, so the first paragraph in the text carries id
    // 9 and the second id 0.
    script.blocks = {5, 0};
    fake_puma::Line first;
    first.fragment = 5;
    first.incline = 4;
    fake_puma::Cell cyrillic = cell(60, 20, 12, 30, "\xC0", 255, 204);
    cyrillic.attr.fontAttribs = PUMA_FONT_SERIF;
    cyrillic.attr.fontSize = 10;
    cyrillic.attr.language = 204;
    // A cell without alternatives stays in its word as "~" with conf 0, and its box still counts:
    // it stretches the word to top 18 and bottom 52.
    fake_puma::Cell unknown = cell(75, 18, 8, 34, "");
    unknown.alternatives.clear();
    // Dust leaves no trace: no character, no id, and the line's right edge stays at 83 although
    // this cell reaches to 92.
    fake_puma::Cell dust = cell(90, 20, 2, 2, "x");
    dust.attr.kind = PUMA_CELL_DUST;
    // The two spaces end the word "ab" and start no character of their own. The expected ids skip
    // 5 at this place, going from character 4 to word 6.
    first.cells = {cell(10, 20, 10, 30, "a", 179),
                   cell(22, 20, 10, 30, "b", 207),
                   cell(32, 20, 4, 30, " "),
                   cell(36, 20, 4, 30, " "),
                   cyrillic,
                   unknown,
                   dust};
    fake_puma::Line orphan; // its block does not exist
    orphan.fragment = 9;
    orphan.cells = {cell(0, 0, 5, 5, "z")};
    fake_puma::Line third;
    fake_puma::Cell unreadable = cell(5, 100, 9, 20, "q");
    // An unreadable cell gives "~" with conf 0 although it has the alternative "q". As the first
    // cell of its word it also leaves the word's fontHeight, fontAttribs and fontLang at 0, even
    // though the cell after it has a size of 12.
    unreadable.unreadable = true;
    third.cells = {unreadable, cell(16, 100, 9, 20, "\xC3\xA9", 128, PUMA_CHARSET_UTF8)};
    fake_puma::Line empty;
    empty.noCells = true;
    script.lines = {first, orphan, third, empty};

    DibBlock dib(smallDib());
    ASSERT_EQ(recognize(dib.handle), 1);
    // A character's conf is its probability as a percentage of 255: 179 gives 70, 207 gives 81 and
    // 128 gives 50. A word's conf is the mean of its characters, cut to a whole number, so 70 and
    // 81 give 75. The unread cells show "~", while the "?" from the options appears in the root's
    // UnknownChar attribute.
    EXPECT_EQ(xml.text(), R"(<?xml version="1.0" encoding="UTF-8"?>
<ocr DPI_X="300" DPI_Y="300" X="0" Y="0" Width="1000" Height="500" Incline2048="12" Angle="0" SkewLocVerLin2048="-3" UnknownChar="?">
  <fonts>
    <font name="Arial" pitch="32" charset="0" number="0"/>
    <font name="Times New Roman" pitch="16" charset="0" number="1"/>
    <font name="Courier New" pitch="48" charset="0" number="2"/>
    <font name="Arial Narrow" pitch="32" charset="0" number="3"/>
  </fonts>
  <paragraph id="9" left="5" top="100" right="25" bottom="120">
    <line id="10" incline="0" left="5" top="100" right="25" bottom="120">
      <word id="11" fontHeight="0" fontAttribs="0" fontLang="0" fontNum="0" left="5" top="100" right="25" bottom="120" conf="25" value="~é">
        <char id="12" left="5" top="100" right="14" bottom="120" row="100" col="5" r_row="101" r_col="7" w="9" h="20" value="~" conf="0"/>
        <char id="13" left="16" top="100" right="25" bottom="120" row="100" col="16" r_row="101" r_col="18" w="9" h="20" value="é" conf="50"/>
      </word>
    </line>
  </paragraph>
  <paragraph id="0" left="10" top="18" right="83" bottom="52">
    <line id="1" incline="4" left="10" top="18" right="83" bottom="52">
      <word id="2" fontHeight="240" fontAttribs="2" fontLang="0" fontNum="0" left="10" top="20" right="32" bottom="50" conf="75" value="ab">
        <char id="3" left="10" top="20" right="20" bottom="50" row="20" col="10" r_row="21" r_col="12" w="10" h="30" value="a" conf="70"/>
        <char id="4" left="22" top="20" right="32" bottom="50" row="20" col="22" r_row="21" r_col="24" w="10" h="30" value="b" conf="81"/>
      </word>
      <word id="6" fontHeight="200" fontAttribs="1" fontLang="204" fontNum="1" left="60" top="18" right="83" bottom="52" conf="50" value="А~">
        <char id="7" left="60" top="20" right="72" bottom="50" row="20" col="60" r_row="21" r_col="62" w="12" h="30" value="А" conf="100"/>
        <char id="8" left="75" top="18" right="83" bottom="52" row="18" col="75" r_row="19" r_col="77" w="8" h="34" value="~" conf="0"/>
      </word>
    </line>
  </paragraph>
</ocr>
)");
}

// Shows which of the four entries in the XML's font list a word gets. Serif wins over sans when
// both bits are set (0x01 | 0x02 gives 1), and kind 1 gives 2 even with the serif bit. Kind 7 with
// that same bit falls back to 0.
TEST_F(OcrBridgeTest, FontNumberFollowsTheFontKindAndAttributes)
{
    struct Case {
        uint8_t kind;
        uint8_t attribs;
        const char* fontNum;
    };
    for (const Case& c : {Case{0, 0x80 | 0x01, "3"}, Case{0, 0x01 | 0x02, "1"}, Case{0, 0x02, "0"}, Case{0, 0x04, "2"},
                          Case{1, 0x01, "2"}, Case{7, 0x01, "0"}}) {
        // The page is built anew in each round, which undoes the font changes of the round before.
        // Changing the first cell is enough, since a word takes its font from there.
        oneWordPage();
        script.lines[0].cells[0].attr.fontKind = c.kind;
        script.lines[0].cells[0].attr.fontAttribs = c.attribs;
        DibBlock dib(smallDib());
        ASSERT_EQ(recognize(dib.handle), 1);
        // The fonts element is the root's first child and the paragraph its last, so the path goes
        // from paragraph to line to word. It relies on the tree having no whitespace nodes between
        // the elements.
        xmlNodePtr word = xmlDocGetRootElement(xml.doc)->last->children->children;
        xmlChar* value = xmlGetProp(word, reinterpret_cast<const xmlChar*>("fontNum"));
        EXPECT_STREQ(reinterpret_cast<char*>(value), c.fontNum) << int(c.kind) << " " << int(c.attribs);
        xmlFree(value);
    }
}

// The character set decides what a byte means: 0xC0 is a Cyrillic letter under 204 and an A with
// ogonek under 186.
TEST_F(OcrBridgeTest, CodePagesOfTheCharacterSets)
{
    EXPECT_EQ(qv::assembly::ocrCharsetCharacter(204, 0xC0), U'\u0410'); // Cyrillic A
    EXPECT_EQ(qv::assembly::ocrCharsetCharacter(238, 0xA5), U'\u0104'); // A ogonek
    EXPECT_EQ(qv::assembly::ocrCharsetCharacter(162, 0xD0), U'\u011E'); // G breve
    EXPECT_EQ(qv::assembly::ocrCharsetCharacter(186, 0xC0), U'\u0104');
    EXPECT_EQ(qv::assembly::ocrCharsetCharacter(0, 0x80), U'\u20AC'); // euro
    // Character set 77 gives the letter that the Western page of character set 0 has at this byte.
    EXPECT_EQ(qv::assembly::ocrCharsetCharacter(77, 0xE9), U'\u00E9');
    EXPECT_EQ(qv::assembly::ocrCharsetCharacter(0, 0x81), U'\u0081'); // undefined: the byte's value
}

// Pins the whole list, its order included: 9 to 13, then 25, 22, 23 and 15 to 17. Flags 0x0A
// switch on 11 and 13, and 0x10 with 0x100 switches on 22 and 17. Setting 9 is passed as given
// whatever the flags, whereas setting 25 needs flag 0x20000 and is otherwise passed as 0, although
// the options hold -42 throughout.
TEST_F(OcrBridgeTest, SettingsArePassedInOrderFromTheFlags)
{
    oneWordPage();
    struct Case {
        uint32_t flags;
        std::vector<std::pair<uint32_t, int32_t>> passed;
    };
    const Case cases[] = {
        {0, {{9, 7}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {25, 0}, {22, 0}, {23, 0}, {15, 0}, {16, 0}, {17, 0}}},
        {0x1FF, {{9, 7}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {25, 0}, {22, 1}, {23, 1}, {15, 1}, {16, 1}, {17, 1}}},
        {0x20000 | 0x10 | 0x100,
         {{9, 7}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {25, -42}, {22, 1}, {23, 0}, {15, 0}, {16, 0}, {17, 1}}},
        {0x0A, {{9, 7}, {10, 0}, {11, 1}, {12, 0}, {13, 1}, {25, 0}, {22, 0}, {23, 0}, {15, 0}, {16, 0}, {17, 0}}},
    };
    options.setting9 = 7;
    options.setting25 = -42;
    for (const Case& c : cases) {
        // The comparison below takes the complete list, so what an earlier case passed has to go
        // first.
        script.settings.clear();
        options.flags = c.flags;
        DibBlock dib(smallDib());
        EXPECT_EQ(recognize(dib.handle), 1);
        EXPECT_EQ(script.settings, c.passed) << std::hex << c.flags;
    }
}

// The code tells which setting was refused, counting down from -2 in the order of passing: 9 gives
// -2, 25 gives -7 and 17 gives -12. A setting inserted in the middle would shift the codes after
// it.
TEST_F(OcrBridgeTest, RefusedSettingStopsWithItsCodeBeforeTheBitmapIsOpened)
{
    oneWordPage();
    const std::pair<uint32_t, int32_t> refusals[] = {{9, -2},  {10, -3}, {11, -4},  {12, -5},  {13, -6}, {25, -7},
                                                     {22, -8}, {23, -9}, {15, -10}, {16, -11}, {17, -12}};
    for (const auto& [id, code] : refusals) {
        script.refusedSetting = id;
        script.opens = script.dones = 0;
        DibBlock dib(smallDib());
        EXPECT_EQ(recognize(dib.handle), code) << id;
        // The refused setting is the last one passed, so the bridge stops there. The engine is
        // still shut down once, while the bitmap was not opened and no document is stored.
        EXPECT_EQ(script.settings.back().first, id);
        EXPECT_EQ(script.opens, 0);
        EXPECT_EQ(script.dones, 1);
        EXPECT_EQ(xml.doc, nullptr);
    }
}

namespace {

// One row of the failure table. `step` is a pointer to a member, so a row names the script field
// that is to fail and one test body serves them all.
struct BridgeFailure {
    const char* name;
    Failure fake_puma::Script::*step;
    Failure failure;
    int32_t result;
    int closes;    // PUMA_XClose calls
    bool document; // *xmlOut holds a document
};

// A step that reports failure and one that throws have different codes, except at the start of the
// engine, where both give 0. Two rows keep a document in spite of their failure: the walk over the
// lines and the closing, which come once there is a tree to hand out.
const BridgeFailure kBridgeFailures[] = {
    {"open fails", &fake_puma::Script::open, Failure::Fails, -22, 0, false},
    {"open throws", &fake_puma::Script::open, Failure::Throws, -23, 0, false},
    {"recognition fails", &fake_puma::Script::recognition, Failure::Fails, -24, 1, false},
    {"recognition throws", &fake_puma::Script::recognition, Failure::Throws, -27, 1, false},
    {"walk throws", &fake_puma::Script::lineCount, Failure::Throws, -25, 1, true},
    {"build throws", &fake_puma::Script::pageData, Failure::Throws, -26, 1, false},
    {"close fails", &fake_puma::Script::close, Failure::Fails, -28, 1, true},
    {"init fails", &fake_puma::Script::init, Failure::Fails, 0, 0, false},
    {"init throws", &fake_puma::Script::init, Failure::Throws, 0, 0, false},
};

// Joins the scripted module and options of the fixture with one row of the table.
class OcrBridgeFailure : public OcrBridgeTest, public ::testing::WithParamInterface<BridgeFailure> {};

} // namespace

TEST_P(OcrBridgeFailure, PathsCloseWhatWasOpenedAndKeepTheirDocument)
{
    const BridgeFailure& c = GetParam();
    oneWordPage();
    script.*c.step = c.failure;
    script.closes = 0;
    DibBlock dib(smallDib());
    // A document of its own, starting at null, so that a non-null pointer afterwards can only have
    // come from this call.
    XmlOut out;
    EXPECT_EQ(recognizeBitmapToXml(FAKE_PUMA_PATH, dib.handle, &options, &out.doc), c.result);
    // The bitmap is closed once if it was opened and not at all otherwise: opening that fails
    // gives 0, recognition that throws gives 1. The row where closing itself fails also expects a
    // single call.
    EXPECT_EQ(script.closes, c.closes);
    EXPECT_EQ(out.doc != nullptr, c.document);
    // What the module raised is described, not swallowed.
    if (c.failure == Failure::Throws) {
        EXPECT_STREQ(qv::core::lastFailure(), "scripted failure");
    }
    script.*c.step = Failure::None;
}

INSTANTIATE_TEST_SUITE_P(Failures, OcrBridgeFailure, ::testing::ValuesIn(kBridgeFailures), kestrova::test::RowName());

// An empty page shares the code -25 with a walk that throws, and like that case it leaves a
// document, here one with the fonts and no paragraph. A caller must therefore free the document
// even when the result is negative.
TEST_F(OcrBridgeTest, PageWithoutLinesLeavesTheRootAndFonts)
{
    script.lines.clear();
    DibBlock dib(smallDib());
    ASSERT_EQ(recognize(dib.handle), -25);
    ASSERT_NE(xml.doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(xml.doc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xmlChildElementCount(root), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->children->name), "fonts");
    EXPECT_EQ(script.closes, 1);
}

TEST_F(OcrBridgeTest, EarlierDocumentIsFreedWhenTheNewOneIsStored)
{
    oneWordPage();
    xml.doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")); // freed by the call (the leak check sees it)
    DibBlock dib(smallDib());
    ASSERT_EQ(recognize(dib.handle), 1);
    // The document put in beforehand has no root element, so finding one shows that the pointer
    // was replaced.
    EXPECT_NE(xmlDocGetRootElement(xml.doc), nullptr);
}

// Separates the codes for a null handle (-20), a handle the global memory does not know (-21) and
// a block whose contents do not describe a usable bitmap (-22). The script's open counter shows
// that a refused block does not get as far as the engine.
TEST_F(OcrBridgeTest, BitmapBlockIsCheckedBeforeTheEngineSeesIt)
{
    oneWordPage();
    struct Case {
        const char* what;
        platform::HGLOBAL dib;
        int32_t result;
    };
    // Memory that did not come from GlobalAlloc but is readable and well aligned, so the refusal
    // has to come from the handle check and not from a crash.
    alignas(std::max_align_t) unsigned char foreign[64] = {};
    DibBlock ok(smallDib(7)), shortBlock(smallDib()), core(smallDib(0, 12)), tooWide(smallDib(0, 40, 40000)),
        tooHigh(smallDib(0, 40, 8, 3)), empty(platform::GlobalAlloc(platform::GHND, 0));
    // The header of `shortBlock` claims a third row the block does not hold.
    {
        auto* p = static_cast<uint8_t*>(platform::GlobalLock(shortBlock.handle));
        // The low byte of the height. Three rows of 24 bytes and the header need 112 bytes, and
        // the block has 88.
        p[8] = 3;
        platform::GlobalUnlock(shortBlock.handle);
    }
    const Case cases[] = {
        {"null", nullptr, -20},
        {"foreign handle", foreign, -21},
        {"empty block", empty.handle, -22},
        {"rows missing", shortBlock.handle, -22},
        {"core header", core.handle, -22},
        {"too wide", tooWide.handle, -22},
        {"block larger than the bitmap", ok.handle, 1},
    };
    for (const Case& c : cases) {
        script.opens = 0;
        EXPECT_EQ(recognize(c.dib), c.result) << c.what;
        EXPECT_EQ(script.opens, c.result == 1 ? 1 : 0) << c.what;
    }
    // Missing options or a missing output pointer give -1 even though this bitmap was accepted
    // above.
    EXPECT_EQ(recognizeBitmapToXml(FAKE_PUMA_PATH, ok.handle, nullptr, &xml.doc), -1);
    EXPECT_EQ(recognizeBitmapToXml(FAKE_PUMA_PATH, ok.handle, &options, nullptr), -1);
    (void)tooHigh;
}

TEST_F(OcrBridgeTest, MissingModuleOrEntryPointGivesNoDocument)
{
    oneWordPage();
    DibBlock dib(smallDib());
    // A module that cannot be loaded and one that lacks an entry point both give 0, the result of
    // a failed engine start as well. The init counter stays at 0, so the entry points are looked
    // up before the engine is started.
    EXPECT_EQ(recognizeBitmapToXml("/nonexistent/libpuma.so", dib.handle, &options, &xml.doc), 0);
    EXPECT_EQ(recognizeBitmapToXml(FAKE_PUMA_INCOMPLETE_PATH, dib.handle, &options, &xml.doc), 0);
    EXPECT_EQ(xml.doc, nullptr);
    EXPECT_EQ(script.inits, 0);
}

// Four threads make 25 calls each against one script. The script's `overlapping` counter must stay
// at 0, and 100 starts show that a call starts the engine afresh instead of sharing a running one.
TEST_F(OcrBridgeTest, ConcurrentCallsRunOneAtATime)
{
    oneWordPage();
    std::vector<std::thread> threads;
    std::vector<int32_t> results(4, 0);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            // Bitmap and output belong to the thread. The options are shared but only read, and
            // `results` has one element per thread, so the test itself needs no lock.
            DibBlock dib(smallDib());
            XmlOut out;
            for (int n = 0; n < 25; ++n)
                results[i] += recognizeBitmapToXml(FAKE_PUMA_PATH, dib.handle, &options, &out.doc);
        });
    for (std::thread& t : threads)
        t.join();
    // A successful call adds 1, so 25 per thread means that no call failed.
    EXPECT_EQ(results, std::vector<int32_t>(4, 25));
    EXPECT_EQ(script.overlapping, 0);
    EXPECT_EQ(script.inits, 100);
}

// A real recognition: a page with a few words in a large font, drawn at 150
// dots per inch into a 24-bit bitmap, read by the engine library's module.
class OcrRecognitionTest : public kestrova::test::ToolkitTest {};

platform::HGLOBAL dibFromImage(const kestrova::test::RgbImage& image, int dpi)
{
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and gets 32.
    // The padding stays zero from the allocation.
    const size_t stride = (size_t(image.width) * 3 + 3) / 4 * 4;
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, 40 + stride * size_t(image.height));
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(block));
    // The fourth value packs two 16-bit fields, one plane below and 24 bits per pixel above. The
    // resolution is stored in pixels per metre: 150 dpi divided by 0.0254 and rounded is 5906.
    const uint32_t header[10] = {40,
                                 uint32_t(image.width),
                                 uint32_t(image.height),
                                 1 | (24 << 16),
                                 0,
                                 0,
                                 uint32_t(dpi / 0.0254 + 0.5),
                                 uint32_t(dpi / 0.0254 + 0.5),
                                 0,
                                 0};
    std::memcpy(p, header, sizeof header);
    for (int y = 0; y < image.height; ++y) // bottom-up rows of blue, green, red
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                p[40 + stride * size_t(image.height - 1 - y) + 3 * size_t(x) + size_t(c)] =
                    image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3 + size_t(2 - c)];
    platform::GlobalUnlock(block);
    return block;
}

// Whether Tesseract's English data is installed where the module looks for
// it: $TESSDATA_PREFIX, else the data folders of Debian's packages.
bool englishDataInstalled()
{
    // A variable that is set decides alone, without a look at the package folders. An empty value
    // counts as not set.
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return std::filesystem::exists(std::filesystem::path(prefix) / "eng.traineddata");
    // With the error code passed, a missing folder gives an empty loop instead of an exception,
    // and the test is skipped.
    std::error_code error;
    for (const auto& version : std::filesystem::directory_iterator("/usr/share/tesseract-ocr", error))
        if (std::filesystem::exists(version.path() / "tessdata" / "eng.traineddata"))
            return true;
    return false;
}

TEST_F(OcrRecognitionTest, TesseractFindsTheWordsOfADrawnPage)
{
    if (!englishDataInstalled())
        GTEST_SKIP() << "Tesseract's English data (tesseract-ocr-eng) is not installed";
    const std::string content = "BT /F1 36 Tf 30 60 Td (Quick brown foxes) Tj ET";
    qv::toolkit::Document doc = qv::toolkit::Document::create();
    qv::toolkit::Obj font = doc.newDict();
    font.put("Type", qv::toolkit::Obj::name("Font"));
    font.put("Subtype", qv::toolkit::Obj::name("Type1"));
    font.put("BaseFont", qv::toolkit::Obj::name("Helvetica"));
    qv::toolkit::Obj fonts = doc.newDict();
    fonts.put("F1", doc.addObject(font));
    qv::toolkit::Obj resources = doc.newDict();
    resources.put("Font", fonts);
    qv::toolkit::Obj page = doc.newDict();
    page.put("Type", qv::toolkit::Obj::name("Page"));
    qv::toolkit::Obj box = doc.newArray();
    for (int v : {0, 0, 400, 150})
        box.push(qv::toolkit::Obj::integer(v));
    page.put("MediaBox", box);
    page.put("Resources", resources);
    page.put("Contents", doc.addStream(content));
    // The new document already has a page tree. The page must name it as Parent, and Kids and
    // Count have to be changed together, or the page would not be found as page 0.
    qv::toolkit::Obj pages = doc.catalog().get("Pages");
    page.put("Parent", pages);
    qv::toolkit::Obj kids = pages.get("Kids");
    kids.push(doc.addObject(page));
    pages.put("Count", qv::toolkit::Obj::integer(1));

    DibBlock dib(dibFromImage(kestrova::test::renderPageRgb(doc, 0, 150), 150));
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the test exercises the
    // exported entry point and does not mix with the bridge code it calls directly elsewhere.
    void* engine = dlopen(QUORVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << dlerror();
    auto ocr = reinterpret_cast<decltype(&PdfOcrBmpToPumaXml)>(dlsym(engine, "PdfOcrBmpToPumaXml"));
    ASSERT_NE(ocr, nullptr);
    PdfOcrOptions options{};
    XmlOut xml;
    ASSERT_EQ(ocr(dib.handle, &options, &xml.doc), 1);
    dlclose(engine);

    std::vector<std::string> words;
    std::vector<std::vector<int>> boxes;
    // The fonts element is visited too, but its font entries have no children, so the innermost
    // loop finds nothing there.
    for (xmlNodePtr paragraph = xmlDocGetRootElement(xml.doc)->children; paragraph; paragraph = paragraph->next)
        for (xmlNodePtr line = paragraph->children; line; line = line->next)
            for (xmlNodePtr word = line->children; word; word = word->next) {
                if (std::strcmp(reinterpret_cast<const char*>(word->name), "word") != 0)
                    continue;
                std::vector<int> b;
                // The order of the names fixes the box: after the value come left, top, right and
                // bottom as b[0] to b[3], which the checks at the end rely on.
                for (const char* name : {"value", "left", "top", "right", "bottom"}) {
                    xmlChar* v = xmlGetProp(word, reinterpret_cast<const xmlChar*>(name));
                    if (std::strcmp(name, "value") == 0)
                        words.push_back(reinterpret_cast<char*>(v));
                    else
                        b.push_back(std::atoi(reinterpret_cast<char*>(v)));
                    xmlFree(v);
                }
                boxes.push_back(b);
            }
    EXPECT_EQ(words, (std::vector<std::string>{"Quick", "brown", "foxes"}));
    // The text's baseline is 60 points above the bottom of a 150-point page:
    // at 150 dpi the words sit between about y 90 and 190 pixels, from x 62 on.
    for (const std::vector<int>& b : boxes) {
        EXPECT_GE(b[0], 55);
        EXPECT_GT(b[1], 80);
        EXPECT_LT(b[3], 200);
    }
}

} // namespace
