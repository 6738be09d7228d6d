// The OCR overlay: the page it goes on, text that pdftotext finds where it
// was drawn (invisible text leaving the picture as it was), runs that follow
// one another, the place, replace and remove cycle with its mark, drawing
// streams that are cut short or name missing fonts, fonts from files and
// objects, pictures of every kind and encoding, drawing into the page's
// content, and the file mode.
#include "engine_matrix.h"
#include "form_handle.h"
#include "quorvel/ocr_overlay.h"
#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/flate_codec.h"
#include "toolkit/jpeg_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::FormHandle;
using kestrova::test::RawPdf;
using kestrova::test::RgbImage;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

using kestrova::test::engineMatrix;
using kestrova::test::pagesPdf;
using kestrova::test::pixel;
using kestrova::test::PlainPage;
using kestrova::test::Rgb;

namespace {

// A text matrix: characters `size` points high with their origin textAt (x, y).
PdfMatrix textAt(double x, double y, double size = 20) { return engineMatrix(size, 0, 0, size, x, y); }

// A nonzero top byte marks text that is present but not painted. The other colours have 0 there,
// followed by red, green and blue, so 0x00FF0000 is pure red.
constexpr uint32_t kInvisible = 0xFF000000;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kRedColour = 0x00FF0000;

// A drawing stream, record by record; the texts of runs are kept alive with it.
class DrawingStream {
public:
    // A stream begins with its mark. Another value can be passed to build a stream whose records
    // the engine does not draw.
    explicit DrawingStream(uint16_t mark = PdfOverlayStreamMark)
    {
        PdfOverlayStreamHeader h{mark, 0};
        append(h);
    }
    // Writes a record of just an opcode and a zero field. It takes any number, so a test can also
    // write an opcode that does not exist.
    DrawingStream& simple(uint16_t opcode)
    {
        PdfOverlaySimple r{opcode, 0};
        return append(r);
    }
    DrawingStream& textBegin(uint16_t font)
    {
        PdfOverlayTextBegin r{PdfOverlayOpTextBegin, font};
        return append(r);
    }
    DrawingStream& textEnd() { return simple(PdfOverlayOpTextEnd); }
    DrawingStream& char8(uint8_t code, const PdfMatrix& tm)
    {
        PdfOverlayChar r{};
        r.opcode = PdfOverlayOpChar8;
        r.code.byte.code8 = code;
        r.textMatrix = tm;
        return append(r);
    }
    DrawingStream& char16(char16_t code, const PdfMatrix& tm)
    {
        PdfOverlayChar r{};
        r.opcode = PdfOverlayOpChar16;
        r.code.code16 = code;
        r.textMatrix = tm;
        return append(r);
    }
    // The record carries a pointer to the text and its length, not the text itself. The copy kept
    // in `texts8_` must therefore live until the engine has read the stream, and so must this
    // object.
    DrawingStream& run8(const std::string& text, const PdfMatrix& tm, bool continued = false)
    {
        const std::string& kept = texts8_.emplace_back(text);
        PdfOverlayRun r{};
        r.opcode = PdfOverlayOpRun8;
        r.codes = kept.data();
        r.count = static_cast<uint32_t>(kept.size());
        r.textMatrix = tm;
        r.flags = continued ? PdfOverlayRunContinue : 0;
        return append(r);
    }
    // `count` is in UTF-16 units and not in bytes: "Łódź" has a count of 4 and takes 8 bytes.
    DrawingStream& run16(const std::u16string& text, const PdfMatrix& tm, bool continued = false)
    {
        const std::u16string& kept = texts16_.emplace_back(text);
        PdfOverlayRun r{};
        r.opcode = PdfOverlayOpRun16;
        r.codes = kept.data();
        r.count = static_cast<uint32_t>(kept.size());
        r.textMatrix = tm;
        r.flags = continued ? PdfOverlayRunContinue : 0;
        return append(r);
    }
    DrawingStream& color(uint32_t colour)
    {
        PdfOverlaySetColor r{PdfOverlayOpSetColor, 0, colour};
        return append(r);
    }
    DrawingStream& group(const PdfMatrix& m)
    {
        PdfOverlayGroup r{PdfOverlayOpGroupBegin, 0, m};
        return append(r);
    }
    // The end uses the same record type as the beginning, with its matrix left at zero.
    DrawingStream& groupEnd()
    {
        PdfOverlayGroup r{};
        r.opcode = PdfOverlayOpGroupEnd;
        return append(r);
    }
    DrawingStream& formBegin(uint32_t colour, const PdfMatrix& m)
    {
        PdfOverlayFormBegin r{};
        r.opcode = PdfOverlayOpFormBegin;
        r.color = colour;
        r.matrix = m;
        return append(r);
    }
    // The box and a second matrix come with the end of the form, since the record that begins it
    // holds just a colour and a matrix.
    DrawingStream& formEnd(double x1, double y1, double x2, double y2, const PdfMatrix& m)
    {
        PdfOverlayFormEnd r{PdfOverlayOpFormEnd, 0, x1, y1, x2, y2, m};
        return append(r);
    }
    DrawingStream& rect(uint8_t flags, uint32_t fill, double x1, double y1, double x2, double y2, uint32_t stroke = 0,
                        double width = 1)
    {
        PdfOverlayRect r{PdfOverlayOpRect, flags, 0, fill, stroke, width, x1, y1, x2, y2};
        return append(r);
    }
    // The end mark is a bare 16-bit opcode, shorter than the record `simple` writes.
    DrawingStream& end()
    {
        uint16_t opcode = PdfOverlayOpEnd;
        return append(opcode);
    }
    // Adds bytes that need not form a record, for streams that are broken on purpose.
    DrawingStream& raw(const std::string& bytes)
    {
        bytes_ += bytes;
        return *this;
    }

    const std::string& bytes() const { return bytes_; }
    // The stream cut to its first `size` bytes.
    void truncate(size_t size) { bytes_.resize(size); }

    // Hands out a pointer into this object, so it has to be called after the last record is added
    // or cut off; a later append may move the bytes. One stream can be given to several options in
    // turn, as nothing is consumed.
    void into(PdfOverlayOptions& o) const
    {
        o.commands = bytes_.data();
        o.commandsSize = static_cast<uint32_t>(bytes_.size());
    }

private:
    // Copies the record's memory as it stands, padding included, so the stream has the layout of
    // the engine's own structs. The records follow one another without alignment.
    template <class T>
    DrawingStream& append(const T& record)
    {
        bytes_.append(reinterpret_cast<const char*>(&record), sizeof record);
        return *this;
    }
    std::string bytes_;
    // Deques, because adding at the end leaves the existing elements where they are. In a vector,
    // growth would move the strings, and the pointers already written into the stream would dangle
    // for short texts, which are stored inside the string object.
    std::deque<std::string> texts8_;
    std::deque<std::u16string> texts16_;
};

// Options for a page of `width` x `height` with font 0 Helvetica (standard
// kind 16) and font 1 Times-Bold (22).
PdfOverlayOptions overlayOptions(double width = 600, double height = 800)
{
    // Everything else starts at zero: no flags, no picture, no commands and an overlayObjNum of 0,
    // which means a first placement. The 0x1 in the font entries marks them as in use.
    PdfOverlayOptions o{};
    o.pageWidth = width;
    o.pageHeight = height;
    o.fonts[0] = PdfOverlayFont{16, 0x1, nullptr, 0};
    o.fonts[1] = PdfOverlayFont{22, 0x1, nullptr, 0};
    return o;
}

// Light grey over a page of 600 x 800 and a blue square from (100, 100) to (300, 300). A rendering
// at 72 dpi shows the square between 500 and 700 pixels from the top.
constexpr const char* kGreyPicture = "0.8 g 0 0 600 800 re f 0 0 1 rg 100 100 200 200 re f";

// The words pdftotext finds on each page, with their boxes (points from the
// top left of the page as shown).
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};
// Runs the program once and takes exit status 0 as installed. Tests that depend on it are skipped
// otherwise.
bool havePdftotext() { return std::system("pdftotext -v >/dev/null 2>&1") == 0; }

// Writes the PDF to a temporary folder, lets pdftotext print its word boxes as HTML and picks the
// words out of that text. If the program cannot be run, the result has no pages, which is why
// callers check the page count or the words.
std::vector<std::vector<Word>> pdftotextWords(const std::string& pdf)
{
    TempFolder dir;
    const std::string file = dir.file("words.pdf");
    kestrova::test::writeFile(file, pdf);
    const std::string command = "pdftotext -q -bbox '" + file + "' - 2>/dev/null";
    std::string html;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            html.append(buffer, n);
        pclose(p);
    }
    std::vector<std::vector<Word>> pages;
    static const std::regex page("<page "),
        word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    size_t from = 0;
    // Cuts the output at the page tags, so words stay with their page. A page without text still
    // adds an empty list, which keeps index and page in step.
    while ((from = html.find("<page ", from)) != std::string::npos) {
        size_t next = html.find("<page ", from + 1);
        std::string body = html.substr(from, next == std::string::npos ? std::string::npos : next - from);
        std::vector<Word>& words = pages.emplace_back();
        // Groups 1 to 4 of the pattern are the box and group 5 is the text. The text is taken as
        // printed, so HTML entities would stay encoded.
        for (std::sregex_iterator it(body.begin(), body.end(), word), end; it != end; ++it)
            words.push_back(
                {(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
        from = next == std::string::npos ? html.size() : next;
    }
    return pages;
}

std::string joined(const std::vector<Word>& words)
{
    std::string all;
    for (const Word& w : words)
        all += (all.empty() ? "" : " ") + w.text;
    return all;
}

// Occurrences of the operator `op` in a content stream.
int countOperator(const std::string& content, const std::string& op)
{
    // Splits at whitespace and PDF delimiters and compares whole tokens, so "q" does not match "Q"
    // or a part of a name. Words inside text strings are tokens as well: a drawn text must not
    // contain the operator being counted.
    static const std::regex token(R"([^\s\[\]()<>/]+)");
    int n = 0;
    for (std::sregex_iterator it(content.begin(), content.end(), token), end; it != end; ++it)
        n += it->str() == op;
    return n;
}

// Every content stream the layer form draws with: its own and its nested forms'.
std::string formContent(const tk::Obj& form)
{
    // Goes down into nested forms, so text and operators are found at whatever depth the engine
    // drew them. The line break keeps the last token of one stream apart from the first of the
    // next.
    std::string all = form.streamBytes();
    tk::Obj xobjects = form.get("Resources").get("XObject");
    for (int i = 0; xobjects.isDict() && i < xobjects.dictSize(); ++i) {
        tk::Obj x = xobjects.valueAt(i);
        if (x.get("Subtype").isName("Form"))
            all += "\n" + formContent(x);
    }
    return all;
}

// The image XObjects of a form's resources.
std::vector<tk::Obj> imagesOf(const tk::Obj& holder)
{
    std::vector<tk::Obj> images;
    // Looks at the form's own resources and not into nested forms.
    tk::Obj xobjects = holder.get("Resources").get("XObject");
    for (int i = 0; xobjects.isDict() && i < xobjects.dictSize(); ++i)
        if (xobjects.valueAt(i).get("Subtype").isName("Image"))
            images.push_back(xobjects.valueAt(i));
    return images;
}

class OcrOverlay : public kestrova::test::EngineTest {};

} // namespace

// The widths identify the pages: the old ones have 100 to 500, a new one has 77, so one look at
// the MediaBox tells whether the layer's page is new or moved. With flag 0x1 and page 3 the new
// page becomes page 3, and with an existing page and no flag the count stays at 5.
TEST_F(OcrOverlay, TheLayerGoesOntoTheChosenPageOrANewOne)
{
    struct Case {
        const char* what;
        int32_t page;
        uint32_t flags;
        int layerPage; // 1-based page that carries the layer afterwards
        bool newPage;
    };
    const Case cases[] = {
        {"page 0 makes a new first page", 0, 0, 1, true},
        {"a page beyond the last appends one", 9, 0, 6, true},
        {"a negative page appends one", -3, 0, 6, true},
        {"flag 0x1 inserts a new page 3", 3, PdfOverlayNewPageAt, 3, true},
        {"flag 0x2 appends whatever the page", 2, PdfOverlayNewPageAtEnd, 6, true},
        {"an existing page", 3, 0, 3, false},
        {"the last page", 5, 0, 5, false},
    };
    // Pages marked by their widths 100 .. 500.
    std::vector<PlainPage> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back({100.0 * i, 800, 0, "", ""});
    for (const Case& c : cases) {
        FormHandle h(pagesPdf(five), false);
        PdfOverlayOptions o = overlayOptions(77, 88);
        o.flags = c.flags;
        DrawingStream s;
        s.textBegin(0).run8("Marked", textAt(10, 10)).textEnd().end();
        s.into(o);
        ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), c.page, &o), PDF_OVERLAY_DONE) << c.what;
        // The checks use a saved and reopened copy, so they show what reaches the file. They also
        // rely on object numbers surviving the save, since overlayObjNum is compared with them.
        tk::Document saved = tk::Document::openMemory(h.saved());
        ASSERT_EQ(saved.pageCount(), c.newPage ? 6 : 5) << c.what;
        tk::Obj page = saved.pageObject(c.layerPage);
        EXPECT_EQ(page.get("MediaBox").at(2).asInt(), c.newPage ? 77 : 100 * c.layerPage) << c.what;
        if (c.newPage) {
            EXPECT_EQ(page.get("MediaBox").at(3).asInt(), 88) << c.what;
        }
        ASSERT_NE(o.overlayObjNum, 0) << c.what;
        // Searches the resources of the whole document, because the layer must hang on the
        // expected page and on no other.
        std::vector<int> drawnOn;
        for (int n = 1; n <= saved.pageCount(); ++n) {
            tk::Obj xobjects = saved.pageObject(n).get("Resources").get("XObject");
            for (int i = 0; xobjects.isDict() && i < xobjects.dictSize(); ++i)
                if (xobjects.valueAt(i).num() == o.overlayObjNum)
                    drawnOn.push_back(n);
        }
        EXPECT_EQ(drawnOn, std::vector<int>{c.layerPage}) << c.what;
    }

    // A new page needs a size, finite and at most 14,400 units a side.
    struct Size {
        double width, height;
        int32_t result;
    };
    // The limit includes 14400 itself and refuses 14400.5. Infinity and NaN need a test of their
    // own, as NaN compares false with any bound.
    const Size sizes[] = {
        {0, 800, 0},
        {600, 1e30, 0},
        {1e12, 800, 0},
        {600, 14400.5, 0},
        {std::numeric_limits<double>::infinity(), 800, 0},
        {600, std::numeric_limits<double>::quiet_NaN(), 0},
        {14400, 14400, 1},
    };
    for (const Size& size : sizes) {
        FormHandle h(pagesPdf(five), false);
        PdfOverlayOptions o = overlayOptions(size.width, size.height);
        DrawingStream s;
        s.textBegin(0).run8("x", textAt(0, 0)).end();
        s.into(o);
        EXPECT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 0, &o), size.result) << size.width << " x " << size.height;
        // A refused size must leave the document alone: the page count stays at 5 and does not
        // grow by an empty page.
        EXPECT_EQ(h.doc().pageCount(), size.result == 1 ? 6 : 5) << size.width << " x " << size.height;
    }
    // A new file of such a page is not written.
    TempFolder dir;
    const std::string made = dir.file("made.pdf");
    PdfOverlayOptions huge = overlayOptions(600, 1e30);
    DrawingStream s;
    s.textBegin(0).run8("x", textAt(0, 0)).end();
    s.into(huge);
    EXPECT_EQ(PdfOverlayOcrPage(u16Path(made).c_str(), nullptr, 1, &huge), PDF_OVERLAY_NOT_DRAWN);
    EXPECT_FALSE(kestrova::test::fileExists(made));
}

TEST_F(OcrOverlay, InvisibleTextIsFoundWhereItIsDrawnAndChangesNoPixel)
{
    if (!havePdftotext())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    FormHandle h(pagesPdf({{600, 800, 0, "", kGreyPicture}}), false);
    // At 72 dpi one pixel is one point, so places in the picture can be read as page coordinates
    // from the top left.
    const RgbImage before = kestrova::test::renderPageRgb(h.doc(), 0, 72);
    PdfOverlayOptions o = overlayOptions();
    DrawingStream s;
    // Two runs share one text object and one font. The second text object changes the font but
    // sets no colour, which shows that the invisible state carries over.
    s.color(kInvisible).textBegin(0).run8("Scanned", textAt(100, 700)).run8("words", textAt(100, 600)).textEnd();
    s.textBegin(1).run16(u"Gr\u00FC\u00DFe", textAt(300, 400, 30)).textEnd().end();
    s.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);

    const RgbImage after = kestrova::test::renderPageRgb(h.doc(), 0, 72);
    EXPECT_EQ(before.rgb, after.rgb) << "invisible text leaves every pixel as it was";
    const std::string content = formContent(h.doc().reference(o.overlayObjNum));
    // Both text objects draw in rendering mode 3, set once: the state lasts.
    EXPECT_NE(content.find("3 Tr"), std::string::npos) << content;
    EXPECT_EQ(content.find("0 Tr"), std::string::npos) << content;

    std::vector<std::vector<Word>> pages = pdftotextWords(h.saved());
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 3u) << joined(pages[0]);
    EXPECT_EQ(joined(pages[0]), "Scanned words Grüße");
    // Baselines 700, 600 and 400 points up a page of 800: 100, 200 and 400
    // from the top.
    const Word& scanned = pages[0][0];
    // The left edge is the x of the text matrix. The lower edge lies somewhat below the baseline,
    // by an amount that grows with the size, so the 30-point word gets a wider tolerance than the
    // 20-point ones.
    EXPECT_NEAR(scanned.xMin, 100, 1);
    EXPECT_GT(scanned.yMax, 95);
    EXPECT_LT(scanned.yMax, 106);
    EXPECT_NEAR(pages[0][1].xMin, 100, 1);
    EXPECT_NEAR(pages[0][1].yMax, 205, 6);
    EXPECT_NEAR(pages[0][2].xMin, 300, 1);
    EXPECT_NEAR(pages[0][2].yMax, 405, 9);
}

TEST_F(OcrOverlay, TheColourRegisterGivesFilledOrInvisibleText)
{
    struct Case {
        uint32_t colour;
        bool invisible; // rendering mode 3, else the initial mode 0 (fill)
        bool changesPixels;
    };
    // The inner colour is invisible in every case, so black and red text being painted shows that
    // the colour in force at the start of the text object counts.
    for (const Case& c : {Case{kInvisible, true, false}, Case{kBlack, false, true}, Case{kRedColour, false, true}}) {
        FormHandle h(pagesPdf({{}}), false);
        const RgbImage before = kestrova::test::renderPageRgb(h.doc(), 0, 72);
        PdfOverlayOptions o = overlayOptions();
        DrawingStream s;
        // The colour set inside the text object waits for the next one.
        s.color(c.colour).textBegin(0).color(kInvisible).run8("HHHH", textAt(100, 400, 60)).textEnd().end();
        s.into(o);
        ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
        const std::string content = formContent(h.doc().reference(o.overlayObjNum));
        EXPECT_EQ(content.find("3 Tr") != std::string::npos, c.invisible) << std::hex << c.colour << content;
        const RgbImage after = kestrova::test::renderPageRgb(h.doc(), 0, 72);
        EXPECT_EQ(before.rgb != after.rgb, c.changesPixels) << std::hex << c.colour;
        if (c.colour == kRedColour) {
            // On a page 800 points high, 380 pixels from the top is 420 points up, 20 above the
            // baseline and 7 to the right of the text's origin.
            EXPECT_EQ(pixel(after, 107, 380), (Rgb{255, 0, 0})) << "inside the first H's left stem";
        }
    }
}

TEST_F(OcrOverlay, ContinuedRunsFollowOneAnotherFromTheLeftEdge)
{
    if (!havePdftotext())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    FormHandle h(pagesPdf({{}}), false);
    PdfOverlayOptions o = overlayOptions();
    DrawingStream s;
    s.color(kInvisible).textBegin(0);
    // Their own h (500, 300, 100) is not used.
    s.run8("First ", textAt(500, 400), true)
        .run8("Second ", textAt(300, 400), true)
        .run8("Third", textAt(100, 400), true);
    // Without the continue flag a run goes back to its own matrix, so this one starts at 250 and
    // not after "Third".
    s.run8("Alone", textAt(250, 200)).textEnd().end();
    s.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    std::vector<std::vector<Word>> pages = pdftotextWords(h.saved());
    ASSERT_EQ(pages.size(), 1u);
    // Looked up by text, so the order pdftotext prints them in does not matter. A repeated word
    // would collapse into one entry, which the check for 4 would catch.
    std::map<std::string, Word> words;
    for (const Word& w : pages[0])
        words[w.text] = w;
    ASSERT_EQ(words.size(), 4u) << joined(pages[0]);
    EXPECT_NEAR(words["First"].xMin, 0, 0.5);
    // Each run begins where the one before ended, its trailing space included.
    const double space = 20 * 0.278;
    EXPECT_NEAR(words["Second"].xMin, words["First"].xMax + space, 0.5);
    EXPECT_NEAR(words["Third"].xMin, words["Second"].xMax + space, 0.5);
    EXPECT_NEAR(words["Alone"].xMin, 250, 0.5);
}

TEST_F(OcrOverlay, ALayerIsPlacedReplacedInPlaceAndRemoved)
{
    if (!havePdftotext())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    FormHandle h(pagesPdf({{600, 800, 0, "", kGreyPicture}, {}}), false);
    PdfOverlayOptions o = overlayOptions();
    o.flags = PdfOverlayMarkRectLayer | PdfOverlayMarkOcrLayer;
    // Reads the mark by object number at each call, so it shows the object's state at that moment,
    // also after a replacement.
    auto markOf = [&](int num) {
        return h.doc().reference(num).get("PieceInfo").get("Kestrova").get("Private").get("KSTV-RECT-OVERLAY");
    };

    DrawingStream first;
    first.color(kInvisible).textBegin(0).run8("Earlier", textAt(100, 700)).textEnd().end();
    first.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    // The call writes the new form's number into the options. Leaving it there makes the next call
    // on the same options a replacement.
    const int32_t layer = o.overlayObjNum;
    ASSERT_GT(layer, 0);
    EXPECT_EQ(markOf(layer).asInt(), layer);
    const tk::Obj page = h.doc().pageObject(1);
    const tk::Obj contentsBefore = page.get("Contents");
    // Keeps copies of the bytes, since the handles refer to objects of the live document and would
    // show later changes.
    std::vector<std::string> streamsBefore;
    for (int i = 0; i < contentsBefore.size(); ++i)
        streamsBefore.push_back(contentsBefore.at(i).streamBytes());
    EXPECT_EQ(joined(pdftotextWords(h.saved())[0]), "Earlier");

    DrawingStream second;
    second.color(kInvisible).textBegin(0).run8("Later", textAt(100, 500)).textEnd().end();
    second.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    EXPECT_EQ(o.overlayObjNum, layer) << "replaced under the same number";
    EXPECT_EQ(markOf(layer).asInt(), layer) << "the mark names the number the form ends up under";
    const tk::Obj contentsAfter = page.get("Contents");
    // A replacement changes the form object alone. The page goes on drawing the same number, so
    // its content streams have to be equal in count and in bytes.
    ASSERT_EQ(contentsAfter.size(), contentsBefore.size()) << "the page's content is not touched";
    for (int i = 0; i < contentsAfter.size(); ++i)
        EXPECT_EQ(contentsAfter.at(i).streamBytes(), streamsBefore[size_t(i)]);
    EXPECT_EQ(joined(pdftotextWords(h.saved())[0]), "Later");

    // A size of 0 together with the number of an existing layer asks for removal. The commands
    // pointer is still set, so it is the size that counts.
    o.commandsSize = 0;
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    EXPECT_EQ(o.overlayObjNum, 0);
    std::string content;
    const tk::Obj removed = page.get("Contents");
    // After the removal Contents may be an array or a single stream, so both shapes are read.
    content = removed.isArray() ? std::string() : removed.streamBytes();
    for (int i = 0; removed.isArray() && i < removed.size(); ++i)
        content += removed.at(i).streamBytes();
    // It is not enough that the form is gone: the operator that drew it must be gone from the page
    // as well.
    EXPECT_EQ(countOperator(content, "Do"), 0) << content;
    EXPECT_EQ(joined(pdftotextWords(h.saved())[0]), "");
    // 600 pixels from the top is 200 points up, inside the blue square of the original content.
    EXPECT_EQ(pixel(kestrova::test::renderPageRgb(h.doc(), 0, 72), 150, 600), (Rgb{0, 0, 255}))
        << "the page's own content stays";

    // A number that names no form XObject: a first placement, and nothing
    // else of the document is touched.
    o.overlayObjNum = page.num();
    // Puts the commands and their size back after the removal, so the call has something to place.
    // The number now names a page object, which must not be overwritten as if it were an old
    // layer.
    first.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 2, &o), PDF_OVERLAY_DONE);
    EXPECT_NE(o.overlayObjNum, page.num());
    EXPECT_TRUE(h.doc().reference(page.num()).get("Type").isName("Page"));
    o.commandsSize = 0;
    // Removal with the same wrong number counts as done and clears the number, while the page it
    // names stays in the document.
    o.overlayObjNum = page.num();
    EXPECT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    EXPECT_EQ(o.overlayObjNum, 0);
    EXPECT_EQ(tk::Document::openMemory(h.saved()).pageCount(), 2);
}

// Three ways of ending count as whole: the end mark, the stream's last byte and an unknown opcode.
// The result is 0 when a record is cut off or a run cannot be drawn. In every case the layer is
// placed, holds the runs that could be drawn and has its operators in pairs.
TEST_F(OcrOverlay, DrawingStreamsThatAreCutShortOrNameNoFontStillCloseWhatTheyOpen)
{
    struct Case {
        const char* what;
        std::function<void(DrawingStream&)> build;
        int32_t result;
        const char* drawn; // what the layer's content shows
    };
    const Case cases[] = {
        {"an end mark", [](DrawingStream& s) { s.textBegin(0).run8("Kept", textAt(10, 10)).textEnd().end(); }, 1,
         "(Kept)"},
        {"the stream's last byte", [](DrawingStream& s) { s.textBegin(0).run8("Kept", textAt(10, 10)).textEnd(); }, 1,
         "(Kept)"},
        {"an opcode that is none ends the walk",
         [](DrawingStream& s) {
             // Opcode 14 stops the walk without an error, so the result is 1 although a run
             // follows it that is not drawn.
             s.textBegin(0).run8("Kept", textAt(10, 10)).simple(14).run8("Dropped", textAt(10, 40)).end();
         },
         1, "(Kept)"},
        {"a record cut short",
         [](DrawingStream& s) {
             s.group(textAt(0, 0, 1)).textBegin(0).run8("Kept", textAt(10, 10)).run8("Cut", textAt(10, 40));
             // Takes 20 bytes off the last record and leaves its beginning, with a group and a
             // text object still open at that point.
             s.truncate(s.bytes().size() - 20);
         },
         0, "(Kept)"},
        {"half an opcode", [](DrawingStream& s) { s.textBegin(0).run8("Kept", textAt(10, 10)).raw("\x05"); }, 0,
         "(Kept)"},
        {"a font index beyond the table",
         [](DrawingStream& s) {
             // Index 40 lies beyond the font table, and the run that uses it is left out. The text
             // object after it is drawn normally, so one bad font does not stop the walk.
             s.textBegin(40).run8("Dropped", textAt(10, 40)).textEnd().textBegin(0).run8("Kept", textAt(10, 10)).end();
         },
         0, "(Kept)"},
        {"an entry that made no font",
         [](DrawingStream& s) {
             // Entry 5 is inside the table but was left at zero by `overlayOptions`, so it has no
             // font to draw with.
             s.textBegin(5).run8("Dropped", textAt(10, 40)).textEnd().textBegin(0).run8("Kept", textAt(10, 10)).end();
         },
         0, "(Kept)"},
        {"text outside a text object",
         [](DrawingStream& s) { s.run8("Dropped", textAt(10, 40)).textBegin(0).run8("Kept", textAt(10, 10)).end(); }, 0,
         "(Kept)"},
        {"groups, forms and text left open",
         [](DrawingStream& s) {
             // Opens a group, a form, another group and a text object and closes none of them. The
             // result is still 1, so the engine closes them itself.
             s.group(textAt(0, 0, 1)).formBegin(kBlack, textAt(0, 0, 1)).group(textAt(5, 5, 1)).textBegin(0);
             s.run8("Kept", textAt(10, 10)).end();
         },
         1, "(Kept)"},
        {"a rectangle inside a text object",
         [](DrawingStream& s) {
             // The rectangle must not end the drawing of text: the run after it is looked for, and
             // BT and ET still have to match.
             s.textBegin(0).run8("Kept", textAt(10, 10)).rect(PdfOverlayRectFill, kBlack, 0, 0, 5, 5);
             s.run8("Also", textAt(10, 40)).textEnd().end();
         },
         1, "(Also)"},
        {"no mark", [](DrawingStream& s) { s.raw("\x01\x02"); }, 1, ""},
    };
    for (const Case& c : cases) {
        FormHandle h(pagesPdf({{}}), false);
        PdfOverlayOptions o = overlayOptions();
        // One row needs another mark in the header, which is written by the constructor, before
        // `build` gets to see the stream. The row is recognized by its description, so the two
        // texts have to agree.
        DrawingStream s(std::string(c.what) == "no mark" ? 0x1234 : PdfOverlayStreamMark);
        c.build(s);
        s.into(o);
        EXPECT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), c.result) << c.what;
        ASSERT_NE(o.overlayObjNum, 0) << c.what << ": the layer is placed all the same";
        const std::string content = formContent(h.doc().reference(o.overlayObjNum));
        // An empty `drawn` is found in every text, so for the row without a mark the result and
        // the other checks carry the case.
        EXPECT_NE(content.find(c.drawn), std::string::npos) << c.what << "\n" << content;
        EXPECT_EQ(content.find("Dropped"), std::string::npos) << c.what;
        EXPECT_EQ(countOperator(content, "q"), countOperator(content, "Q")) << c.what << "\n" << content;
        EXPECT_EQ(countOperator(content, "BT"), countOperator(content, "ET")) << c.what << "\n" << content;
        // The page still opens and draws.
        EXPECT_NO_THROW(kestrova::test::renderPageRgb(tk::Document::openMemory(h.saved()), 0, 36)) << c.what;
    }
}

TEST_F(OcrOverlay, FontsComeFromTheStandardTableFilesAndObjects)
{
    FormHandle h(pagesPdf({{}, {}}), false);
    // The options keep a plain pointer to the path, so this string has to outlive each call that
    // uses them or a copy of them.
    const std::string liberation = kestrova::test::liberationFontPath();
    PdfOverlayOptions o = overlayOptions();
    // Flag 0x4 goes with a font taken from a file. The path is set, and the object number is 0
    // until the first call fills it in.
    o.fonts[2] = PdfOverlayFont{0, 0x1 | 0x4, liberation.c_str(), 0};
    o.fonts[3] = PdfOverlayFont{27, 0x0, nullptr, 0}; // not in use
    // Kind -1 is marked as in use, but no text selects entry 4, and the call still reports
    // success.
    o.fonts[4] = PdfOverlayFont{-1, 0x1, nullptr, 0};
    DrawingStream s;
    s.color(kBlack).textBegin(1).run8("Bold", textAt(10, 700)).textEnd();
    // 16-bit and 8-bit codes in one font: the byte 0xE9 has to arrive as "é" next to the Polish
    // letters, as the words read back further down confirm.
    s.textBegin(2).run16(u"\u0141\u00F3d\u017A", textAt(10, 600)).char8(0xE9, textAt(200, 600)).textEnd().end();
    s.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    const int32_t fileFont = o.fonts[2].objNum;
    ASSERT_GT(fileFont, 0) << "the file font's object is written back";
    EXPECT_EQ(o.fonts[0].objNum, 0) << "standard fonts are not written back";
    const tk::Obj font = h.doc().reference(fileFont);
    // A composite font with two-byte codes and the TrueType program embedded, which is what allows
    // letters outside a single 8-bit encoding.
    EXPECT_TRUE(font.get("Subtype").isName("Type0"));
    EXPECT_TRUE(font.get("Encoding").isName("Identity-H"));
    EXPECT_TRUE(font.get("DescendantFonts").at(0).get("FontDescriptor").has("FontFile2"));
    tk::Obj fonts = h.doc().reference(o.overlayObjNum).get("Resources").get("Font");
    // The names under which the layer lists its fonts are the engine's business, so the check goes
    // by BaseFont.
    std::vector<std::string> baseFonts;
    for (int i = 0; i < fonts.dictSize(); ++i)
        baseFonts.push_back(fonts.valueAt(i).get("BaseFont").asName());
    EXPECT_NE(std::find(baseFonts.begin(), baseFonts.end(), "Times-Bold"), baseFonts.end());

    // A later call on the document takes the file font from its object.
    const int objectsBefore = h.doc().objectCount();
    // The copy still has the object number written back by the first call, which is what leads to
    // reuse. The layer's number is cleared, or the call would replace the first layer instead of
    // drawing a second one on page 2.
    PdfOverlayOptions again = o;
    again.overlayObjNum = 0;
    DrawingStream t;
    t.textBegin(2).run8("Again", textAt(10, 10)).textEnd().end();
    t.into(again);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 2, &again), PDF_OVERLAY_DONE);
    EXPECT_EQ(again.fonts[2].objNum, fileFont);
    const tk::Obj againFonts = h.doc().reference(again.overlayObjNum).get("Resources").get("Font");
    bool usesFileFont = false;
    for (int i = 0; i < againFonts.dictSize(); ++i)
        usesFileFont = usesFileFont || againFonts.valueAt(i).num() == fileFont;
    EXPECT_TRUE(usesFileFont) << "the second layer draws with the first call's font object";
    // The bound leaves room for the objects of a new layer, whose exact number is not part of the
    // rule.
    EXPECT_LT(h.doc().objectCount() - objectsBefore, 12) << "no second copy of the font program";

    if (havePdftotext()) {
        std::vector<std::vector<Word>> pages = pdftotextWords(h.saved());
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(joined(pages[0]), "Bold Łódź é");
        EXPECT_EQ(joined(pages[1]), "Again");
    }

    // An object that is no font: that entry makes none, the rest is drawn.
    PdfOverlayOptions wrong = overlayOptions();
    // The entry is in use and names an object, but that object is a page. It is treated like an
    // entry without a font: its run is dropped and the result says so, while the layer is placed
    // with the other run.
    wrong.fonts[2] = PdfOverlayFont{0, 0x1, nullptr, h.doc().pageObject(1).num()};
    DrawingStream u;
    u.textBegin(2).run8("Dropped", textAt(10, 10)).textEnd().textBegin(0).run8("Kept", textAt(10, 30)).textEnd().end();
    u.into(wrong);
    EXPECT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &wrong), PDF_OVERLAY_NOT_DRAWN);
    const std::string content = formContent(h.doc().reference(wrong.overlayObjNum));
    EXPECT_NE(content.find("(Kept)"), std::string::npos);
    EXPECT_EQ(content.find("Dropped"), std::string::npos);
}

TEST_F(OcrOverlay, PicturesOfEveryDepthAndEncoding)
{
    const int width = 40, height = 20;
    // Red, grey and black pictures, rows without padding.
    std::string rgb, grey, bilevel(size_t((width + 7) / 8 * height), '\0');
    // The one-bit picture needs no filling here: its rows take 5 bytes for 40 pixels, 100 bytes in
    // all, and zero bits come out black.
    for (int i = 0; i < width * height; ++i) {
        // The length is given because the bytes contain zeros, at the first of which a plain
        // literal would end.
        rgb += std::string("\xFF\x00\x00", 3);
        grey += '\x40';
    }
    std::string smooth; // a photo-like picture that JPEG shrinks
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                smooth += static_cast<char>(static_cast<uint8_t>(128 + 100 * std::sin(x * 0.2 + y * 0.1 + c)));
    // Finished JPEG streams for the rows of kind 1, in which the engine gets an encoded picture
    // instead of pixels.
    const std::string jpegRgb = tk::encodeJpeg(reinterpret_cast<const uint8_t*>(rgb.data()), width, height, 3, 90);
    const std::string jpegGrey = tk::encodeJpeg(reinterpret_cast<const uint8_t*>(grey.data()), width, height, 1, 90);

    // `cut` and `imageWidth` break an otherwise good picture: the first shortens the data, the
    // second makes the stated size differ from the data's.
    struct Case {
        const char* what;
        int32_t kind;
        int32_t bits;
        PdfOverlayImageEncoding encoding;
        const std::string* data;
        const char* filter; // null: no picture
        Rgb colour;
        size_t cut = 0; // bytes taken off the data
        int32_t imageWidth = width;
    };
    const Rgb red{255, 0, 0}, darkGrey{64, 64, 64}, black{0, 0, 0};
    // Methods 1 to 3 belong to 1 bit, 4 to 6 to 8 bits and 7 to 9 to 24 bits; the last of each
    // three picks between two encodings. The numbers after the method are the JPEG quality and the
    // threshold in percent. With threshold 0, as in the 8-bit row, no JPEG is short enough and
    // Flate is kept. A quality of 200 is accepted too.
    const std::vector<Case> cases = {
        {"24-bit Flate", 0, 24, {7, 0, 0, 0}, &rgb, "FlateDecode", red},
        {"24-bit JPEG", 0, 24, {8, 90, 0, 0}, &rgb, "DCTDecode", red},
        {"24-bit JPEG or Flate: a flat picture keeps Flate", 0, 24, {9, 75, 80, 0}, &rgb, "FlateDecode", red},
        {"8-bit Flate", 0, 8, {4, 0, 0, 0}, &grey, "FlateDecode", darkGrey},
        {"8-bit JPEG", 0, 8, {5, 200, 0, 0}, &grey, "DCTDecode", darkGrey},
        {"8-bit JPEG or Flate", 0, 8, {6, 75, 0, 0}, &grey, "FlateDecode", darkGrey},
        {"1-bit Flate", 0, 1, {1, 0, 0, 0}, &bilevel, "FlateDecode", black},
        {"1-bit JBIG2", 0, 1, {2, 0, 0, 0}, &bilevel, "JBIG2Decode", black},
        // On so small a picture JBIG2's segment headers outweigh Flate.
        {"1-bit JBIG2 or Flate", 0, 1, {3, 0, 100, 0}, &bilevel, "FlateDecode", black},
        {"a JPEG stream", 1, 0, {0, 0, 0, 0}, &jpegRgb, "DCTDecode", red},
        {"a grey JPEG stream", 1, 0, {0, 0, 0, 0}, &jpegGrey, "DCTDecode", darkGrey},
        {"a JPEG stream of another size", 1, 0, {0, 0, 0, 0}, &jpegRgb, nullptr, red, 0, width + 1},
        {"a JPEG stream without its frame header", 1, 0, {0, 0, 0, 0}, &jpegRgb, nullptr, red, jpegRgb.size() - 10},
        {"16 bits per pixel", 0, 16, {7, 0, 0, 0}, &rgb, nullptr, red},
        {"a method of another depth", 0, 24, {4, 0, 0, 0}, &rgb, nullptr, red},
        {"data shorter than the picture", 0, 24, {7, 0, 0, 0}, &rgb, nullptr, red, 1},
        {"an unknown kind", 2, 24, {7, 0, 0, 0}, &rgb, nullptr, red},
    };
    for (const Case& c : cases) {
        FormHandle h(pagesPdf({{}}), false);
        PdfOverlayOptions o = overlayOptions();
        o.imageWidth = c.imageWidth;
        o.imageHeight = height;
        // The picture covers x 50 to 250 and y 50 to 150, so the pixel read below, 150 across and
        // 700 down, is its centre.
        o.imageMatrix = engineMatrix(200, 0, 0, 100, 50, 50);
        o.imageDataKind = c.kind;
        o.imageBitsPerPixel = c.bits;
        // There is one encoding slot per depth: 0 for 1 bit, 1 for 8 bits and 2 for 24. Depths
        // without a slot of their own also land in 2, so the 16-bit row is refused for its depth
        // and not for lack of an encoding.
        o.imageEncoding[c.bits == 1 ? 0 : c.bits == 8 ? 1 : 2] = c.encoding;
        o.imageData = c.data->data();
        o.imageDataSize = static_cast<uint32_t>(c.data->size() - c.cut);
        DrawingStream s;
        s.color(kInvisible).textBegin(0).run8("Text", textAt(10, 10)).textEnd().end();
        s.into(o);
        // A picture that cannot be used does not make the call fail. The result is the same as
        // with a good one, and the missing image shows in the resources alone.
        ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE) << c.what;
        const tk::Obj form = h.doc().reference(o.overlayObjNum);
        const std::vector<tk::Obj> images = imagesOf(form);
        const std::string content = formContent(form);
        EXPECT_NE(content.find("(Text)"), std::string::npos) << c.what << ": the text is drawn all the same";
        EXPECT_EQ(countOperator(content, "q"), countOperator(content, "Q")) << c.what;
        const Rgb inside = pixel(kestrova::test::renderPageRgb(h.doc(), 0, 72), 150, 700);
        if (!c.filter) {
            EXPECT_TRUE(images.empty()) << c.what;
            EXPECT_EQ(inside, (Rgb{255, 255, 255})) << c.what;
            continue;
        }
        ASSERT_EQ(images.size(), 1u) << c.what << ": the image not chosen is not kept";
        EXPECT_TRUE(images[0].get("Filter").isName(c.filter)) << c.what;
        EXPECT_TRUE(images[0].get("ColorSpace").isName()) << c.what;
        // The tolerance covers the small colour shifts of JPEG.
        EXPECT_NEAR(inside.r, c.colour.r, 3) << c.what;
        EXPECT_NEAR(inside.g, c.colour.g, 3) << c.what;
        EXPECT_NEAR(inside.b, c.colour.b, 3) << c.what;
    }

    // Methods 6 and 9 keep the JPEG stream while it is at most the threshold's
    // percentage of the Flate stream's length.
    std::set<std::string> chosen;
    // The flat picture and the smooth one compress very differently, so the thresholds fall on
    // both sides of the two lengths.
    for (const std::string* picture : {&rgb, &smooth})
        for (uint8_t threshold : {0, 50, 80, 100, 255}) {
            const uint8_t quality = 50;
            const size_t jpegLength =
                tk::encodeJpeg(reinterpret_cast<const uint8_t*>(picture->data()), width, height, 3, quality).size();
            const size_t flateLength =
                tk::deflateImageRows(reinterpret_cast<const uint8_t*>(picture->data()), 3 * width, height, 3).size();
            // Repeats the rule in whole numbers: with a Flate stream of 1000 bytes and a threshold
            // of 80, a JPEG of up to 800 bytes is kept. Above 100 the JPEG may even be the longer
            // one. The lengths come from the same codecs and must use the same quality, or the
            // comparison would differ from the engine's.
            const char* expected = jpegLength <= flateLength * threshold / 100 ? "DCTDecode" : "FlateDecode";
            FormHandle h(pagesPdf({{}}), false);
            PdfOverlayOptions o = overlayOptions();
            o.imageWidth = width;
            o.imageHeight = height;
            o.imageMatrix = engineMatrix(200, 0, 0, 100, 50, 50);
            o.imageBitsPerPixel = 24;
            o.imageEncoding[2] = {9, quality, threshold, 0};
            o.imageData = picture->data();
            o.imageDataSize = static_cast<uint32_t>(picture->size());
            ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
            const std::vector<tk::Obj> images = imagesOf(h.doc().reference(o.overlayObjNum));
            ASSERT_EQ(images.size(), 1u);
            EXPECT_TRUE(images[0].get("Filter").isName(expected))
                << int(threshold) << " % of " << flateLength << " against " << jpegLength;
            chosen.insert(expected);
        }
    // Without this check the loop could pass with one outcome throughout and say nothing about the
    // threshold.
    EXPECT_EQ(chosen.size(), 2u) << "both kinds were chosen somewhere";

    // Transparency: half-transparent red over white.
    FormHandle h(pagesPdf({{}}), false);
    PdfOverlayOptions o = overlayOptions();
    o.imageWidth = width;
    o.imageHeight = height;
    o.imageMatrix = engineMatrix(200, 0, 0, 100, 50, 50);
    o.imageBitsPerPixel = 24;
    o.imageEncoding[2] = {7, 0, 0, 0};
    // 128 of 255 is about half: red over white keeps red at 255 and lets green and blue through at
    // about 128. The options have no commands here, so a picture alone is enough to make a layer.
    o.imageTransparency = 128;
    o.imageData = rgb.data();
    o.imageDataSize = static_cast<uint32_t>(rgb.size());
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE) << "a picture without text";
    const Rgb half = pixel(kestrova::test::renderPageRgb(h.doc(), 0, 72), 150, 700);
    EXPECT_EQ(half.r, 255);
    EXPECT_NEAR(half.g, 128, 3);
}

TEST_F(OcrOverlay, IntoThePageContentWithoutAFormAndOnTurnedPages)
{
    FormHandle h(pagesPdf({{600, 800, 90, "", ""}}), false);
    // The size is that of the page as shown: turned by 90 degrees, 600 x 800 becomes 800 x 600,
    // and the drawing uses those coordinates.
    PdfOverlayOptions o = overlayOptions(800, 600);
    o.flags = PdfOverlayIntoPageContent | PdfOverlayMarkOcrLayer;
    o.overlayObjNum = 0;
    DrawingStream s;
    // A red square at the bottom left of the page as shown.
    s.rect(PdfOverlayRectFill, kRedColour, 10, 10, 60, 60).end();
    s.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    EXPECT_EQ(o.overlayObjNum, 0) << "no form XObject";
    const tk::Obj page = h.doc().pageObject(1);
    // Without a form to carry it, the mark sits on the page itself, and it is a string, unlike the
    // rectangle mark, which holds a number.
    EXPECT_TRUE(page.get("PieceInfo").get("Kestrova").get("Private").get("KSTV-OCR-OVERLAY").isString());
    const tk::Obj xobjects = page.get("Resources").get("XObject");
    EXPECT_TRUE(!xobjects.isDict() || xobjects.dictSize() == 0);
    // Shown turned, the page is 800 wide and 600 high.
    const RgbImage shown = kestrova::test::renderPageRgb(h.doc(), 0, 72);
    ASSERT_EQ(shown.width, 800);
    // 30 pixels in and 30 up from the bottom edge as shown, within the square from 10 to 60. The
    // opposite corner is checked as well, since a layer turned the wrong way would appear
    // elsewhere.
    EXPECT_EQ(pixel(shown, 30, 600 - 30), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(shown, 770, 30), (Rgb{255, 255, 255}));
    // The rectangle mark on the page holds the page's own number.
    o.flags = PdfOverlayIntoPageContent | PdfOverlayMarkRectLayer;
    // Draws the square a second time into the same content, now with the other mark.
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    const int pageNumber = h.doc().catalog().get("Pages").get("Kids").at(0).num();
    ASSERT_GT(pageNumber, 0);
    EXPECT_EQ(page.get("PieceInfo").get("Kestrova").get("Private").get("KSTV-RECT-OVERLAY").asInt(), pageNumber);

    // The same as a form on the turned page.
    FormHandle formed(pagesPdf({{600, 800, 90, "", ""}}), false);
    PdfOverlayOptions f = overlayOptions(800, 600);
    // The same stream serves again, because the options merely point to its bytes.
    s.into(f);
    ASSERT_EQ(PdfOverlayOcrPage(nullptr, formed.get(), 1, &f), PDF_OVERLAY_DONE);
    EXPECT_NE(f.overlayObjNum, 0);
    EXPECT_EQ(pixel(kestrova::test::renderPageRgb(formed.doc(), 0, 72), 30, 600 - 30), (Rgb{255, 0, 0}));
}

TEST_F(OcrOverlay, FileModeSavesOnlyAWholeLayer)
{
    TempFolder dir;
    const std::string file = dir.file("scan.pdf");
    const std::u16string path = u16Path(file);
    DrawingStream s;
    s.color(kInvisible).textBegin(0).run8("Filed", textAt(10, 10)).textEnd().end();

    // Without flag 0x4 a new document is made and written.
    PdfOverlayOptions o = overlayOptions(300, 400);
    s.into(o);
    ASSERT_EQ(PdfOverlayOcrPage(path.c_str(), nullptr, 0, &o), PDF_OVERLAY_DONE);
    {
        // The extra scope closes the document before the file is written again below.
        tk::Document made = tk::Document::openFile(file);
        ASSERT_EQ(made.pageCount(), 1);
        EXPECT_EQ(made.pageObject(1).get("MediaBox").at(2).asInt(), 300);
    }

    // Flag 0x4 opens it, draws on page 1 and saves it back over itself.
    kestrova::test::writeFile(file, pagesPdf({{}, {}}));
    PdfOverlayOptions open = overlayOptions();
    open.flags = PdfOverlayOpenFile;
    s.into(open);
    ASSERT_EQ(PdfOverlayOcrPage(path.c_str(), nullptr, 1, &open), PDF_OVERLAY_DONE);
    {
        tk::Document saved = tk::Document::openFile(file);
        ASSERT_EQ(saved.pageCount(), 2);
        const tk::Obj xobjects = saved.pageObject(1).get("Resources").get("XObject");
        ASSERT_TRUE(xobjects.isDict());
        // The number reported for the open document has to be valid in the saved file too.
        EXPECT_EQ(xobjects.valueAt(0).num(), open.overlayObjNum);
    }

    // A layer drawn only in part leaves the file as it was.
    const std::string before = kestrova::test::readFile(file);
    DrawingStream cut;
    // The last record lacks 3 bytes, so the stream counts as cut short. In a document passed by
    // handle such a layer would stay; with a path the file is compared byte for byte and must not
    // be written at all.
    cut.textBegin(0).run8("Cut", textAt(10, 10));
    cut.truncate(cut.bytes().size() - 3);
    PdfOverlayOptions partial = overlayOptions();
    partial.flags = PdfOverlayOpenFile;
    cut.into(partial);
    EXPECT_EQ(PdfOverlayOcrPage(path.c_str(), nullptr, 2, &partial), PDF_OVERLAY_NOT_DRAWN);
    EXPECT_EQ(kestrova::test::readFile(file), before);

    // Files that cannot be opened, and missing arguments.
    const std::u16string missing = u16Path(dir.file("missing.pdf"));
    // The flag asks for an existing file, so a missing one is an error, and none is created in its
    // place.
    EXPECT_EQ(PdfOverlayOcrPage(missing.c_str(), nullptr, 1, &open), PDF_OVERLAY_NOT_DRAWN);
    EXPECT_FALSE(kestrova::test::fileExists(dir.file("missing.pdf")));
    EXPECT_EQ(PdfOverlayOcrPage(nullptr, nullptr, 1, &open), PDF_OVERLAY_NOT_DRAWN);
    EXPECT_EQ(PdfOverlayOcrPage(u"", nullptr, 1, &open), PDF_OVERLAY_NOT_DRAWN);
    EXPECT_EQ(PdfOverlayOcrPage(path.c_str(), nullptr, 1, nullptr), PDF_OVERLAY_NOT_DRAWN);
    // A handle that holds no document is refused like a null one, although the options themselves
    // are valid.
    PdfDocHandle empty{};
    EXPECT_EQ(PdfOverlayOcrPage(nullptr, &empty, 1, &open), PDF_OVERLAY_NOT_DRAWN);
}

// With neither commands nor a picture, and no earlier layer to remove, the call succeeds without
// effect. Comparing the saved bytes is stricter than looking for a layer: new objects or a changed
// page would show as well.
TEST_F(OcrOverlay, NothingToDrawLeavesThePageAsItIs)
{
    FormHandle h(pagesPdf({{600, 800, 0, "", kGreyPicture}}), false);
    const std::string before = h.saved();
    PdfOverlayOptions o = overlayOptions();
    EXPECT_EQ(PdfOverlayOcrPage(nullptr, h.get(), 1, &o), PDF_OVERLAY_DONE);
    EXPECT_EQ(o.overlayObjNum, 0);
    EXPECT_EQ(h.saved(), before);
}
