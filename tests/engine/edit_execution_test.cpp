// Executing change lists: characters replaced, inserted and removed in a
// simple font and in an Identity-H font, paths changed in place, forms
// removed and rebuilt, rectangles appended. Every edit is checked by what
// another reader extracts (pdftotext on the saved file), by rendering (no
// pixel changes outside the changed area) and by saving and reopening.
#include "content_compare.h"
#include "content_fixtures.h"
#include "edit_session.h"

#include "core/base/geometry.h"
#include "quorvel/edit.h"
#include "support/pdftotext.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/element_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kestrova::test;
namespace tk = qv::toolkit;

namespace {

// The tests open a small built page in an edit session, change the records that describe its
// content or build new ones, put them on the page's change list and execute it. They then compare
// result codes, the context's widths and changed area, the page object and renderings with what
// was read beforehand. Values needed for comparison are taken before execute(), and an executed
// context refuses a second change list, so a test with several cases opens a new session for each.
// Rendering at 72 dpi makes one pixel one page point, which the pixel arithmetic below relies on.
constexpr double kDpi = 72;

// Goes through a real file because pdftotext is given a path. A failed run yields a marker text
// instead of an empty string, so a comparison fails with a readable reason.
std::string pageText(const std::string& bytes, int page)
{
    TempFolder dir;
    const std::string path = dir.file("text.pdf");
    writeFile(path, bytes);
    std::string text;
    if (!pdftotext(path, text, page))
        return "<pdftotext failed>";
    // One line per text line, without the page break.
    text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
    // Runs after the form feed is erased, since a page break at the very end would stop this loop
    // at once: "World\n\f" becomes "World\n" and then "World". Line breaks between lines stay, so
    // two lines read as "Hello\nWorld".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Pixels that differ between two renderings at 72 dpi outside `area` (page
// points, grown by `margin` for anti-aliasing) of a page `height` points high.
long differingOutside(const Raster& a, const Raster& b, const PdfRect& area, double height, double margin = 2)
{
    // Different sizes cannot be compared pixel by pixel; -1 is never a count, so a test that
    // expects 0 fails.
    if (a.width != b.width || a.height != b.height)
        return -1;
    long differing = 0;
    for (int py = 0; py < a.height; ++py) {
        // Raster rows run down from the top while page points run up from the bottom. On a page
        // 200 points high, row 0 covers y from 199 to 200 and row 199 covers y from 0 to 1.
        const double y1 = height - py - 1, y2 = height - py;
        for (int px = 0; px < a.width; ++px) {
            // A pixel counts as inside as soon as its square overlaps the grown area. With x1 at
            // 10 and a margin of 2, column 8 (8 to 9) is inside, while column 7 ends exactly at 8
            // and is still compared.
            const bool inside =
                px + 1 > area.x1 - margin && px < area.x2 + margin && y2 > area.y1 - margin && y1 < area.y2 + margin;
            if (inside)
                continue;
            // Three bytes per pixel, rows packed without padding.
            const size_t k = (static_cast<size_t>(py) * a.width + px) * 3;
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(a.rgb[k + ch] - b.rgb[k + ch]) > kPixelThreshold) {
                    // Counted once per pixel, however many of its channels differ.
                    ++differing;
                    break;
                }
        }
    }
    return differing;
}

// Uses the same threshold as differingOutside, so a whole-page count and a count outside an area
// can be set against each other.
long differingPixels(const Raster& a, const Raster& b) { return comparePixels(a, b, kPixelThreshold).differing; }

// Holds one session at a time and wraps the calls the tests repeat. Page numbers start at 1 in
// open() and text() but at 0 in render(), which passes an index to the renderer.
class EditExecutionTest : public EngineTest {
protected:
    // Can be called again within a test: the new session is built first and the assignment then
    // destroys the old one, so records taken from the earlier session must not be used afterwards.
    // It returns void because the ASSERT macros need that.
    void open(const std::vector<FixturePage>& pages, int pageNumber = 1)
    {
        session = std::make_unique<EditSession>(buildFixture(pages), pageNumber);
        ASSERT_EQ(session->opened, 1);
        ASSERT_EQ(session->result, 1);
    }
    void TearDown() override
    {
        // The session goes first, so its document and page context end while what the base fixture
        // set up still stands.
        session.reset();
        EngineTest::TearDown();
    }
    PdfEditPage* page() { return session->page; }
    // Takes any record type through void*, which works only because a record begins with its
    // element header. Without a list given, the entry goes on the page's own change list. The
    // result is null when the entry was refused.
    PdfEditElement* add(void* record, PdfEditChangeList* list = nullptr)
    {
        return PdfEditAddToChangeList(session->handle(), page(), list ? list : &page()->changeList,
                                      static_cast<PdfEditElement*>(record));
    }
    int32_t execute() { return PdfEditExecuteChangeList(session->handle(), page()); }
    // Collects the records anew on each call. On helloPage() indexes 0 to 4 are the letters of
    // "Hello" and 5 to 9 those of "World".
    std::vector<PdfEditCharacter*> chars() { return session->all<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER); }
    Raster render(int index = 0) { return renderPage(session->doc(), index, kDpi); }
    // The text of page `n` of the document as saved.
    std::string text(int n = 1) { return pageText(session->save(), n); }
    // The saved document reopened renders as the edited one does.
    void expectSavedRendersAlike(int pages = 1)
    {
        // Saves once and compares each page with the document still open in the session. No
        // differing pixel is allowed, so an edit that shows only in memory, or a file that loses
        // part of it, is noticed.
        const std::string saved = session->save();
        tk::Document reopened = tk::Document::openMemory(saved);
        ASSERT_EQ(reopened.pageCount(), pages);
        for (int i = 0; i < pages; ++i)
            EXPECT_EQ(differingPixels(render(i), renderPage(reopened, i, kDpi)), 0) << "page " << i + 1;
    }
    // A character to insert before `at`, built as a caller builds it: a copy
    // of the character's record with another code.
    static PdfEditCharacter inserted(const PdfEditCharacter& at, uint16_t code)
    {
        // The copy keeps the font, line and line index of the neighbour, which is what places the
        // new character before it. Flags are assigned rather than added, so no change flag already
        // set on the neighbour carries over.
        PdfEditCharacter c = at;
        c.header.flags = PDF_EDIT_CALLER_BUILT | PDF_EDIT_CHANGE_INSERT;
        c.header.size = sizeof c;
        c.charCode = code;
        c.userX = at.box.x1;
        return c;
    }
    // Glyph widths are in thousandths of the font size: a width of 667 at 12 points gives 8.004
    // points.
    double helveticaWidthAt(unsigned char code, double size) { return helveticaWidth(code) * size / 1000; }

    // Owns the document handle and the page context that the records belong to.
    std::unique_ptr<EditSession> session;
};

// The two words are separate text objects on separate lines, so an edit of "Hello" gives no reason
// to touch "World", and tests can check that the second line stays put.
FixturePage helloPage()
{
    FixturePage p;
    p.content = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET BT /F1 12 Tf 20 60 Td (World) Tj ET";
    return p;
}

// Covers the calls that end before any work. A missing handle and a missing context have their own
// codes, and a zero-filled handle without a document counts as a missing handle.
TEST_F(EditExecutionTest, AnEmptyListHasNothingToDo)
{
    open({helloPage()});
    EXPECT_EQ(execute(), PDF_EDIT_NOTHING_TO_DO);
    EXPECT_EQ(page()->writtenCount, 0u);
    EXPECT_EQ(PdfEditExecuteChangeList(nullptr, page()), PDF_EDIT_NULL_HANDLE);
    EXPECT_EQ(PdfEditExecuteChangeList(session->handle(), nullptr), PDF_EDIT_NULL_CONTEXT);
    PdfDocHandle empty{};
    EXPECT_EQ(PdfEditExecuteChangeList(&empty, page()), PDF_EDIT_NULL_HANDLE);
}

// In Helvetica "e" and "a" are both 556 wide, so the letters after the replaced one have no
// distance to move.
TEST_F(EditExecutionTest, AReplacedCharacterChangesOnlyItsLine)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    open({helloPage()});
    const Raster before = render();
    // Index 1 is the "e" of "Hello". The new code goes into the page's own record, and the flag
    // says how the record is to be carried out.
    PdfEditCharacter* e = chars()[1];
    e->charCode = 'a';
    e->header.flags |= PDF_EDIT_CHANGE_REPLACE;
    ASSERT_TRUE(add(e));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    EXPECT_GT(page()->writtenCount, 5u);
    EXPECT_EQ(page()->changeList.length, 0u) << "the lists are emptied";
    EXPECT_EQ(text(), "Hallo\nWorld");
    // The changed area starts at the left edge of the first changed character.
    const PdfRect area = page()->changeRect;
    EXPECT_NEAR(area.x1, chars()[1]->box.x1, 1e-9);
    // Shows that the edit is visible at all; without it the next check would also pass for a page
    // that was never changed.
    EXPECT_GT(differingPixels(before, render()), 0);
    EXPECT_EQ(differingOutside(before, render(), area, 200), 0);
    expectSavedRendersAlike();
}

TEST_F(EditExecutionTest, EveryCharacterOfAReplacementIsWritten)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    struct Case {
        const char* what;
        // The positions serve as indexes into chars() too, because "Hello" comes first on the
        // page.
        std::vector<std::pair<int, char>> replaced; // line positions and their new characters
        const char* expected;
    };
    // The cases cover replacements at the start, inside and at the end of a line. The second one
    // also replaces "e" by itself, and the last gives the same edits as the first in reverse, so
    // the result must not depend on the order of the list. "W" is 944 wide against 222 for "l", so
    // there the rest of the line has to move by 8.664 points.
    const Case cases[] = {
        {"two inside the line", {{1, 'a'}, {2, 'W'}}, "HaWlo"},
        {"three from the start", {{0, 'J'}, {1, 'e'}, {2, 'L'}}, "JeLlo"},
        {"the last two", {{3, 'p'}, {4, '!'}}, "Help!"},
        {"listed out of order", {{2, 'W'}, {1, 'a'}}, "HaWlo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh document for each case, as a context that has been executed takes no further
        // edits.
        open({helloPage()});
        const Raster before = render();
        for (const auto& [at, ch] : c.replaced) {
            PdfEditCharacter* e = chars()[at];
            e->charCode = static_cast<uint16_t>(ch);
            e->header.flags |= PDF_EDIT_CHANGE_REPLACE;
            ASSERT_TRUE(add(e));
        }
        EXPECT_EQ(execute(), PDF_EDIT_DONE);
        EXPECT_EQ(text(), std::string(c.expected) + "\nWorld");
        EXPECT_EQ(differingOutside(before, render(), page()->changeRect, 200), 0);
        expectSavedRendersAlike();
    }
}

TEST_F(EditExecutionTest, InsertedCharactersPushTheRestOfTheLineRight)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    open({helloPage()});
    const Raster before = render();
    // Both records are built from the first "l" and so ask for the same place; they come out in
    // the order in which they were added, X before Y.
    PdfEditCharacter x = inserted(*chars()[2], 'X');
    PdfEditCharacter y = inserted(*chars()[2], 'Y');
    ASSERT_TRUE(add(&x));
    ASSERT_TRUE(add(&y));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    EXPECT_EQ(text(), "HeXYllo\nWorld");
    // By the standard Helvetica widths X and Y are 667 each, so the sum is 16.008 points. Nothing
    // is replaced, which is why the shift of the rest of the line equals the inserted width in
    // full.
    const double widths = helveticaWidthAt('X', 12) + helveticaWidthAt('Y', 12);
    EXPECT_NEAR(page()->insertedWidth, widths, 1e-9);
    EXPECT_EQ(page()->replacedWidth, 0);
    EXPECT_NEAR(page()->insertShift, widths, 1e-9);
    EXPECT_EQ(differingOutside(before, render(), page()->changeRect, 200), 0);
    expectSavedRendersAlike();
}

TEST_F(EditExecutionTest, CharactersInsertedPastTheLineEndFollowItsLastCharacter)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    open({helloPage()});
    PdfEditCharacter last = *chars()[4];
    PdfEditCharacter x = inserted(last, 'X');
    PdfEditCharacter y = inserted(last, 'Y');
    // The letters of "Hello" have line indexes 0 to 4. The copied record still holds the left edge
    // of the "o" as its position, so it is this index that puts X and Y behind it.
    x.lineIndex = y.lineIndex = 5; // past the end: after the last character
    ASSERT_TRUE(add(&x));
    ASSERT_TRUE(add(&y));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    EXPECT_EQ(text(), "HelloXY\nWorld");
    EXPECT_NEAR(page()->insertedWidth, helveticaWidthAt('X', 12) + helveticaWidthAt('Y', 12), 1e-9);
    expectSavedRendersAlike();
}

TEST_F(EditExecutionTest, RemovingTheLastTwoCharactersMovesNothingElse)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    open({helloPage()});
    const Raster before = render();
    // Read before the edit, because the removed character is the one that fixes the left edge of
    // the changed area.
    const double x1 = chars()[3]->box.x1;
    for (int i : {3, 4}) {
        chars()[i]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
        ASSERT_TRUE(add(chars()[i]));
    }
    // The old right end of the line, also read before the edit. The area must reach this far
    // although the line is now shorter, since the removed glyphs were drawn there.
    const double lineRight = chars()[0]->text->lineMember->line->bbox.x2;
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    EXPECT_EQ(text(), "Hel\nWorld");
    EXPECT_NEAR(page()->changeRect.x1, x1, 1e-9);
    EXPECT_NEAR(page()->changeRect.x2, lineRight, 1e-9);
    EXPECT_EQ(differingOutside(before, render(), page()->changeRect, 200), 0);
    expectSavedRendersAlike();
}

TEST_F(EditExecutionTest, RemovingCharactersInsideALineClosesItUp)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    open({helloPage()});
    for (int i : {1, 2}) {
        chars()[i]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
        ASSERT_TRUE(add(chars()[i]));
    }
    // By the standard widths the second "l" starts at 38.0 and the "e" at 28.664: "H" takes 8.664
    // points, "e" and the first "l" together 9.336. After the removal the second "l" must start
    // where the "e" did.
    const double lFrom = chars()[3]->userX;
    const double eAt = chars()[1]->box.x1;
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    EXPECT_EQ(text(), "Hlo\nWorld");
    // The records are brought up to date by the execution as well as the content, so the position
    // can be read from the context without opening the page again.
    EXPECT_NEAR(chars()[3]->userX, eAt, 1e-9) << "the rest of the line moved left by the removed width";
    EXPECT_LT(chars()[3]->userX, lFrom);
    expectSavedRendersAlike();
}

TEST_F(EditExecutionTest, ATextObjectWithEveryCharacterRemovedLeavesNoTextObject)
{
    open({helloPage()});
    // The five letters are the whole first text object; "World" in the second one remains.
    for (int i = 0; i < 5; ++i) {
        chars()[i]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
        ASSERT_TRUE(add(chars()[i]));
    }
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    // The content is read as bytes because an empty BT ET pair draws nothing and would not show in
    // a rendering or in extracted text.
    const std::string content = session->doc().pageObject(1).get("Contents").streamBytes();
    size_t objects = 0;
    // Counts the text objects left. The remaining string holds no "BT", so each match is an
    // operator, and the search goes on behind the two letters just found.
    for (size_t at = content.find("BT"); at != std::string::npos; at = content.find("BT", at + 2))
        ++objects;
    EXPECT_EQ(objects, 1u) << content;
    expectSavedRendersAlike();
}

// In this font a code is a two-byte glyph id, so new characters are looked up in the fixture's
// glyph table instead of being given as letters. Writing a single byte for one would shift the
// reading of the codes after it.
TEST_F(EditExecutionTest, IdentityHTextKeepsTwoByteCodesThroughEveryEdit)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    const FixtureFonts& fonts = fixtureFonts();
    FixturePage p;
    p.content = "BT /F3 14 Tf 20 100 Td " + cidCodes(fonts, U"Hello") + " Tj ET";
    struct Case {
        const char* edit;
        const char* expected;
    };
    for (const Case& c : {Case{"replace", "Hallo"}, Case{"insert", "HeXYllo"}, Case{"remove", "Hlo"}}) {
        SCOPED_TRACE(c.edit);
        open({p});
        const Raster before = render();
        std::vector<PdfEditCharacter*> all = chars();
        // Ten bytes in the string give five records, one for each two-byte code.
        ASSERT_EQ(all.size(), 5u);
        // Declared outside the branches so that the records still exist when execute() runs. Only
        // the insert case puts them on the list.
        PdfEditCharacter x = inserted(*all[2], static_cast<uint16_t>(fonts.serifGids.at(U'X')));
        PdfEditCharacter y = inserted(*all[2], static_cast<uint16_t>(fonts.serifGids.at(U'Y')));
        if (std::string(c.edit) == "replace") {
            all[1]->charCode = static_cast<uint16_t>(fonts.serifGids.at(U'a'));
            all[1]->header.flags |= PDF_EDIT_CHANGE_REPLACE;
            ASSERT_TRUE(add(all[1]));
        } else if (std::string(c.edit) == "insert") {
            ASSERT_TRUE(add(&x));
            ASSERT_TRUE(add(&y));
        } else {
            for (int i : {1, 2}) {
                all[i]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
                ASSERT_TRUE(add(all[i]));
            }
        }
        EXPECT_EQ(execute(), PDF_EDIT_DONE);
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(differingOutside(before, render(), page()->changeRect, 200), 0);
        expectSavedRendersAlike();
    }
}

TEST_F(EditExecutionTest, TextInsertedInAnEmbeddedFontFromTheFontListReadsBack)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    open({helloPage()});
    // DejaVu Sans as a CID TrueType font (Identity-H: its codes are glyph ids).
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    PdfFontListEntry request{};
    // The TrueType, CID and embed bits, the same values that the font list tests name.
    request.fontFlags = 0x2000000 | 0x40000000 | 0x200;
    // The entry keeps a plain char pointer into the path string, so the string has to outlive the
    // request.
    request.filePath = const_cast<char*>(dejaVu.c_str());
    PdfEditFontRef requestRef{};
    requestRef.header.kind = PDF_EDIT_KIND_FONT_REF;
    requestRef.header.size = sizeof requestRef;
    requestRef.header.flags = PDF_EDIT_CALLER_BUILT;
    requestRef.fontEntry = &request;
    // The font goes on the page's font list first, since the characters below need the returned
    // reference and the number of the font object made for it.
    PdfEditFontRef* font = PdfEditAddToFontList(session->handle(), page(), &requestRef, 0);
    ASSERT_TRUE(font);
    // Loads the same font object through the toolkit to turn characters into the codes this font
    // uses.
    const tk::Font loaded =
        tk::ElementBuilder::fontFromObject(session->doc(), session->doc().reference(font->fontEntry->fontObjNum));
    std::vector<PdfEditCharacter> added;
    for (char16_t ch : std::u16string(u"Ωж")) {
        // The record starts as a copy of the "W" to get onto the second line; its font, position
        // and index are then replaced so that it lands behind the "d" and its code is read in the
        // new font.
        PdfEditCharacter c = inserted(*chars()[5], static_cast<uint16_t>(*loaded->codeForUnicode(ch)));
        c.fontRef = font;
        c.userX = chars()[9]->box.x1;
        c.lineIndex = 5;
        added.push_back(c);
    }
    // Entries are added only once the vector is complete, because a later push_back could move
    // records whose addresses had already been handed over.
    for (PdfEditCharacter& c : added)
        ASSERT_TRUE(add(&c));
    const Raster before = render();
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    EXPECT_EQ(text(), "Hello\nWorldΩж");
    const Raster after = render();
    // Extracted text alone would not prove this, as a reader can find the codes even where no
    // glyph is painted.
    EXPECT_GT(differingPixels(before, after), 20) << "the new glyphs are drawn";
    EXPECT_EQ(differingOutside(before, after, page()->changeRect, 200), 0);
    EXPECT_GT(page()->insertedWidth, 10);
    expectSavedRendersAlike();
}

// A failed execution must leave the page alone: it keeps the same content stream with the same
// bytes, not an equal copy, and the change list is emptied all the same.
TEST_F(EditExecutionTest, AnEntryThatMatchesNothingLeavesThePageAsItWas)
{
    FixturePage p = helloPage();
    p.content += " 0 0 1 rg 10 10 50 20 re f";
    open({p});
    const tk::Obj contents = session->doc().pageObject(1).get("Contents");
    const std::string bytesBefore = contents.streamBytes();
    const Raster before = render();
    // The path's record says it is the fifth path of the page: there is one.
    auto* path = session->all<PdfEditPath>(PDF_EDIT_KIND_PATH)[0];
    path->ordinal = 5;
    path->header.flags |= PDF_EDIT_CHANGE_IN_PLACE;
    // The components run blue, green, red, so this would turn the blue rectangle red if the entry
    // were carried out.
    path->fillColor = PdfEditColor{0, 0, 255, 0};
    ASSERT_TRUE(add(path));
    EXPECT_EQ(execute(), -11);
    EXPECT_EQ(page()->changeList.length, 0u);
    const tk::Obj after = session->doc().pageObject(1).get("Contents");
    EXPECT_TRUE(after.sameObject(contents));
    EXPECT_EQ(after.streamBytes(), bytesBefore);
    EXPECT_EQ(differingPixels(before, render()), 0);
}

// Adding to the list still works after an execution; the refusal comes from executing or
// extracting it. Ending an extraction reports success even when none was prepared.
TEST_F(EditExecutionTest, AContextExecutesOnce)
{
    open({helloPage()});
    chars()[0]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
    ASSERT_TRUE(add(chars()[0]));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    chars()[1]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
    ASSERT_TRUE(add(chars()[1]));
    EXPECT_EQ(execute(), -10) << "the records no longer describe the content";
    EXPECT_EQ(PdfEditExtractChangeList(session->handle(), page()), PDF_EDIT_NOT_PREPARED);
    EXPECT_EQ(PdfEditExtractChangeListEnd(session->handle(), page()), PDF_EDIT_DONE);
}

// The matrix turns the text a quarter turn. Its characters still have records and can be listed,
// but preparing the change needs the line of a character.
TEST_F(EditExecutionTest, ACharacterOnNoLineCannotBePrepared)
{
    FixturePage p;
    p.content = "BT /F1 12 Tf 0 1 -1 0 100 20 Tm (Up) Tj ET"; // rotated: on no text line
    open({p});
    chars()[0]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
    ASSERT_TRUE(add(chars()[0]));
    EXPECT_EQ(execute(), -10);
}

TEST_F(EditExecutionTest, ThePageKeepsItsInheritedBoxesAndGetsItsOwnResources)
{
    FixturePage p = helloPage();
    p.width = 300;
    p.height = 420;
    p.inheritMediaBox = true;
    p.inheritResources = true;
    // Two entries that have no part in the edit, set to see that they survive it.
    p.extra = "/Thumb 1 0 R /Annots []";
    open({p});
    chars()[0]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
    ASSERT_TRUE(add(chars()[0]));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    const tk::Obj pageObject = session->doc().pageObject(1);
    // Asks the page dictionary itself; getInheritable below also looks further up the page tree,
    // where the box must still be found as 300 by 420.
    EXPECT_FALSE(pageObject.has("MediaBox")) << "the box stays inherited";
    const tk::Obj box = pageObject.getInheritable("MediaBox");
    ASSERT_TRUE(box.isArray());
    EXPECT_EQ(box.at(2).asReal(), 300);
    EXPECT_EQ(box.at(3).asReal(), 420);
    EXPECT_TRUE(pageObject.has("Resources"));
    EXPECT_TRUE(pageObject.has("Thumb")) << "entries the new content does not replace stay";
    EXPECT_TRUE(pageObject.has("Annots"));
    const tk::Document reopened = tk::Document::openMemory(session->save());
    const tk::Obj reopenedBox = reopened.pageObject(1).getInheritable("MediaBox");
    EXPECT_EQ(reopenedBox.at(3).asReal(), 420);
}

// Both pages draw the same form object, so changing it in place would alter page 2 as well. The
// edited page must get a new object under its own resources instead.
TEST_F(EditExecutionTest, AFormSharedByTwoPagesIsRebuiltForTheEditedPageOnly)
{
    FixturePage p;
    p.content = "/Fm1 Do";
    open({p, p});
    const Raster page2 = render(1);
    const Raster page1 = render(0);
    // Looked up through inheritance because the page may have no resources of its own yet; after
    // the edit they are read from the page directly.
    const int fm1 = session->doc().pageObject(1).getInheritable("Resources").get("XObject").get("Fm1").num();
    const std::string fm1Bytes = session->doc().reference(fm1).streamBytes();
    // "Fm" in the form: remove the "m".
    std::vector<PdfEditCharacter*> all = chars();
    ASSERT_EQ(all.size(), 2u);
    all[1]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
    ASSERT_TRUE(add(all[1]));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    EXPECT_GT(differingPixels(page1, render(0)), 0);
    EXPECT_EQ(differingPixels(page2, render(1)), 0);
    EXPECT_EQ(session->doc().reference(fm1).streamBytes(), fm1Bytes) << "the shared form object is unchanged";
    const tk::Obj drawn = session->doc().pageObject(1).get("Resources").get("XObject");
    ASSERT_EQ(drawn.dictSize(), 1);
    // Taken unresolved to compare object numbers; only then is it resolved to read the dictionary.
    const tk::Obj rebuilt = drawn.valueAt(0);
    EXPECT_NE(rebuilt.num(), fm1);
    const tk::Obj matrix = rebuilt.resolve().get("Matrix");
    ASSERT_TRUE(matrix.isArray());
    EXPECT_EQ(matrix.at(0).asReal(), 0.5) << "the rebuilt form keeps the old one's Matrix";
    EXPECT_EQ(matrix.at(4).asReal(), 10);
    expectSavedRendersAlike(2);
}

TEST_F(EditExecutionTest, APathChangedInPlaceBecomesOneRectangleWithItsNewPaint)
{
    FixturePage p;
    // The first path has two parts, a triangle and a rectangle, painted by a single fill. The
    // second is a stroked line well away from both.
    p.content = "0 0 1 rg 10 10 m 40 10 l 40 40 l h 60 60 30 30 re f 1 0 0 RG 150 150 m 190 190 l S";
    open({p});
    const Raster before = render();
    auto* path = session->all<PdfEditPath>(PDF_EDIT_KIND_PATH)[0];
    // The record of the mixed path carries the rectangle from 60 to 90, not the bounds of both
    // parts.
    EXPECT_EQ(path->rect.x1, 60);
    path->rect = PdfRect{100, 20, 140, 50};
    path->fillColor = PdfEditColor{0, 255, 0, 0}; // green
    path->header.flags |= PDF_EDIT_CHANGE_KEEP_PLACE | PDF_EDIT_CHANGE_IN_PLACE;
    ASSERT_TRUE(add(path));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    const Raster after = render();
    // The pixel at a page point: y 35 lies in row 165 of a page 200 points high.
    auto at = [](const Raster& r, int x, int y) {
        const size_t k = (static_cast<size_t>(200 - y) * r.width + x) * 3;
        return std::vector<int>{r.rgb[k], r.rgb[k + 1], r.rgb[k + 2]};
    };
    EXPECT_EQ(at(after, 120, 35), (std::vector<int>{0, 255, 0}));
    // This point was inside the triangle and the next one inside the old rectangle, so both were
    // blue before.
    EXPECT_EQ(at(after, 25, 15), (std::vector<int>{255, 255, 255})) << "the old segments are gone";
    EXPECT_EQ(at(after, 75, 75), (std::vector<int>{255, 255, 255}));
    // The area spans the old and the new place of the first path, which leaves the stroked line
    // from 150 to 190 in the compared part.
    EXPECT_EQ(differingOutside(before, after, PdfRect{10, 10, 140, 90}, 200), 0) << "the other path stays";
    expectSavedRendersAlike();
}

TEST_F(EditExecutionTest, FormsAreRemovedWithTheirUse)
{
    FixturePage p;
    p.content = "/Fm1 Do q 1 0 0 1 100 100 cm /Fm1 Do Q";
    open({p});
    const Raster before = render();
    auto forms = session->all<PdfEditForm>(PDF_EDIT_KIND_FORM);
    // The page's own content counts as the first form, followed by one record for each of the two
    // drawings of Fm1, so index 2 is the moved one.
    ASSERT_EQ(forms.size(), 3u);
    forms[2]->header.flags |= PDF_EDIT_CHANGE_REMOVE | PDF_EDIT_CHANGE_RECTANGLES;
    ASSERT_TRUE(add(forms[2]));
    EXPECT_EQ(execute(), PDF_EDIT_DONE);
    // The second drawing covered 110..160 on both axes (BBox 0..100, Matrix 0.5 and 10, moved by 100).
    EXPECT_NEAR(page()->changeRect.x1, 110, 1e-9);
    EXPECT_NEAR(page()->changeRect.y2, 160, 1e-9);
    const Raster after = render();
    EXPECT_GT(differingPixels(before, after), 100);
    // The first drawing covers 10 to 60 and lies outside the area, so this also shows that it was
    // kept although both use the same form object.
    EXPECT_EQ(differingOutside(before, after, page()->changeRect, 200), 0);
    expectSavedRendersAlike();
}

TEST_F(EditExecutionTest, RectanglesAreAppendedAndTransparencyGivesThePageAGroup)
{
    for (bool hadGroup : {false, true}) {
        SCOPED_TRACE(hadGroup ? "the page has a group" : "the page has none");
        FixturePage p = helloPage();
        if (hadGroup)
            p.extra = "/Group << /S /Transparency /CS /DeviceGray >>";
        open({p});
        PdfEditRect filled{};
        filled.header.kind = PDF_EDIT_KIND_RECT;
        filled.header.size = sizeof filled;
        filled.header.flags = PDF_EDIT_CALLER_BUILT | PDF_EDIT_CHANGE_RECTANGLES;
        // The first form record stands for the page's own content, so the rectangles are appended
        // there.
        filled.header.form = session->all<PdfEditForm>(PDF_EDIT_KIND_FORM)[0];
        filled.style = PDF_EDIT_RECT_FILL;
        filled.fillColor = PdfEditColor{0, 0, 255, 128}; // half transparent red
        filled.rect = PdfRect{10, 10, 60, 40};
        // A second entry with neither the rectangle flag nor a style: it must be accepted and must
        // not disturb the first.
        PdfEditRect none = filled;
        none.header.flags = PDF_EDIT_CALLER_BUILT;
        none.style = 0;
        ASSERT_TRUE(add(&filled));
        ASSERT_TRUE(add(&none));
        EXPECT_EQ(execute(), PDF_EDIT_DONE);
        EXPECT_TRUE(qv::core::PdfRectIsEmpty(&page()->changeRect)) << "rectangles leave no changed area";
        const tk::Obj group = session->doc().pageObject(1).get("Group");
        ASSERT_TRUE(group.isDict());
        // A group the page already has keeps its colour space; one added for the transparency is
        // in RGB.
        EXPECT_EQ(group.get("CS").asName(), hadGroup ? "DeviceGray" : "DeviceRGB");
        const Raster after = render();
        // The pixel at x 30, y 25, inside the rectangle. Half transparent red over white leaves
        // red at 255 and brings green to about 127, hence the bounds of 100 and 160.
        const size_t k = (static_cast<size_t>(200 - 25) * after.width + 30) * 3;
        if (!hadGroup) { // a gray page group blends in gray
            EXPECT_GT(after.rgb[k], 200);
            EXPECT_LT(after.rgb[k + 1], 160);
            EXPECT_GT(after.rgb[k + 1], 100);
        }
        expectSavedRendersAlike();
    }
}

} // namespace
