// PdfEditPageBegin on generated pages: the records the content walker makes,
// their links and counts, text lines, forms and their guard, images, fonts,
// and the failures that make the whole begin fail.
#include "content_fixtures.h"
#include "form_handle.h"

#include "core/base/font_description.h"
#include "quorvel/edit.h"
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using kestrova::test::FixturePage;
using kestrova::test::FormHandle;
using kestrova::test::RawPdf;

namespace {

// A page edit of page `n` of a document held in memory; ends with the test.
class PageEdit {
public:
    // The constructor doesn't assert, so a test checks `result` before it uses the records: after
    // a failed begin `page` is null, and all() and kinds() read through it.
    explicit PageEdit(const std::string& pdf, int n = 1) : handle_(pdf, false) { result = begin(n); }
    ~PageEdit()
    {
        // This runs before handle_ is destroyed, so the page edit ends while its document is still
        // open.
        if (page)
            PdfEditPageEnd(handle_.get(), &page);
    }
    // Ends the current page edit first, which makes earlier record pointers stale. A later call
    // hands its result back to the caller; `result` keeps the one from the constructor.
    int32_t begin(int n)
    {
        if (page)
            PdfEditPageEnd(handle_.get(), &page);
        return PdfEditPageBegin(handle_.get(), n, &page);
    }

    // Reads the context's list for one kind. The cast is unchecked, so Record has to be the struct
    // that belongs to `kind`. The vector holds borrowed pointers that live as long as the page
    // edit.
    template <class Record>
    std::vector<Record*> all(uint16_t kind) const
    {
        std::vector<Record*> out;
        const PdfEditPtrArray& a = page->kinds[kind];
        for (uint32_t i = 0; i < a.length; ++i)
            out.push_back(reinterpret_cast<Record*>(a.buffer[i]));
        return out;
    }
    // The kinds of the records in the order of the context's element list, for comparing a whole
    // walk at once.
    std::vector<uint16_t> kinds() const
    {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < page->elements.length; ++i)
            out.push_back(page->elements.buffer[i]->kind);
        return out;
    }
    // The page itself is recorded as a form, and as the first one, so the forms it draws start at
    // index 1.
    PdfEditForm* pageForm() const { return all<PdfEditForm>(PDF_EDIT_KIND_FORM).at(0); }
    PdfDocHandle* handle() { return handle_.get(); }
    qv::toolkit::Document& doc() { return handle_.doc(); }

    int32_t result = 0;
    PdfEditPage* page = nullptr;

private:
    FormHandle handle_;
};

// Makes one page per string, with everything but the content left as FixturePage has it by
// default.
std::string pages(const std::vector<std::string>& contents)
{
    std::vector<FixturePage> list;
    for (const std::string& c : contents) {
        FixturePage p;
        p.content = c;
        list.push_back(p);
    }
    return kestrova::test::buildFixture(list);
}

// A one-page file: the page's own entries (its content goes in as a stream),
// and further objects made by `more` (which may name them in the entries).
std::string pagePdf(const std::string& pageEntries, const std::string& content)
{
    // The page names its parent and the tree names the page, so neither can be written first with
    // plain numbers. Catalog and tree therefore get their numbers reserved here and their contents
    // set at the end.
    RawPdf pdf;
    int catalog = pdf.reserve();
    int tree = pdf.reserve();
    int contents = pdf.addStream("<< >>", content);
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(tree) + " /Contents " + RawPdf::ref(contents) + " " +
                       pageEntries + " >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(tree) + " >>");
    return pdf.bytes(catalog);
}

// Deflate data stored without compression (zlib's stored blocks), so that a
// test can wrap bytes in a Flate filter without a compressor.
std::string storedDeflate(const std::string& data)
{
    // For the bytes FF D8 FF D9 the result is 15 bytes: the 2-byte header, the block byte 01, the
    // length 04 00, its complement FB FF, the 4 data bytes and the checksum 09 5F 03 B0.
    std::string out = "\x78\x01";
    // The running sums of Adler-32: `a` starts at 1 and adds each byte, `b` adds up the values of
    // `a`. The four bytes above give a = 944 and b = 2399.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : data) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length and just one block is written, so the data may be at most
    // 65535 bytes long.
    const uint16_t len = static_cast<uint16_t>(data.size());
    // Marks the block as the last one and as stored. The length follows with its low byte first,
    // then its complement, which a reader compares with it.
    out += '\x01';
    out += static_cast<char>(len & 0xFF);
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(~len & 0xFF);
    out += static_cast<char>((~len >> 8) & 0xFF);
    out += data;
    // Unlike the block length, the checksum is written with its high byte first.
    const uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

class EditWalkerTest : public kestrova::test::ToolkitTest {};

TEST_F(EditWalkerTest, BeginChecksItsArgumentsAndLeavesThePointerNull)
{
    FormHandle handle(pages({"", ""}), false);
    // The document has two pages and they count from 1, so 0 and 3 lie just outside at either end.
    const int32_t numbers[] = {0, 3, -1, INT_MIN};
    for (int32_t n : numbers) {
        // Starts as a non-null pointer that must never be followed, so the check below shows that
        // the failing call itself wrote the null.
        PdfEditPage* page = reinterpret_cast<PdfEditPage*>(&handle);
        EXPECT_EQ(PdfEditPageBegin(handle.get(), n, &page), PDF_EDIT_NO_PAGE) << n;
        EXPECT_EQ(page, nullptr) << n;
    }
    PdfEditPage* page = nullptr;
    EXPECT_EQ(PdfEditPageBegin(nullptr, 1, &page), PDF_EDIT_NULL_HANDLE);
    // A handle that holds no document gives the same result as no handle at all.
    PdfDocHandle empty{};
    EXPECT_EQ(PdfEditPageBegin(&empty, 1, &page), PDF_EDIT_NULL_HANDLE);
    EXPECT_EQ(PdfEditPageBegin(handle.get(), 1, nullptr), PDF_EDIT_NULL_CONTEXT);
}

// Edits page 2 of two, so that a mix-up between page numbers and indexes would show in pageNumber
// or in the form's object number.
TEST_F(EditWalkerTest, AnEmptyPageIsOneFormRecordAndItsEnd)
{
    PageEdit edit(pages({"", ""}), 2);
    ASSERT_EQ(edit.result, 1);
    // Even without content there are two records, at index 0 and 1, which is why lastIndex is 1
    // below. elementCount counts the elements of the content instead and stays 0.
    EXPECT_EQ(edit.kinds(), (std::vector<uint16_t>{PDF_EDIT_KIND_FORM, PDF_EDIT_KIND_FORM_END}));
    EXPECT_EQ(edit.page->pageCount, 2u);
    EXPECT_EQ(edit.page->pageNumber, 2u);
    EXPECT_EQ(edit.page->elementCount, 0u);
    PdfEditForm* form = edit.pageForm();
    // The page's record is its own owning form but has no parent, so a climb through `parent` ends
    // here.
    EXPECT_EQ(form->header.form, form);
    EXPECT_EQ(form->formNumber, 1u);
    EXPECT_EQ(form->depth, 1u);
    EXPECT_EQ(form->parent, nullptr);
    EXPECT_EQ(form->lastIndex, 1u);
    EXPECT_EQ(form->objNum, static_cast<uint32_t>(edit.doc().pageObject(2).num()));
    EXPECT_EQ(form->bbox.x2, 200) << "the crop box, kept because it is not zero";
    EXPECT_EQ(form->bbox.y2, 200);
    EXPECT_EQ(form->matrix.a, 1);
    EXPECT_EQ(form->lineCount, 0u);
    // With no text lines the list is not allocated at all, so code that reads it has to go by its
    // length.
    EXPECT_EQ(edit.page->linesByTop.buffer, nullptr);
    EXPECT_EQ(edit.page->contentBox.x2, 0);
}

TEST_F(EditWalkerTest, GeometryHasEveryBoxAndItsDefaultMatrix)
{
    // The crop box has its corners swapped on purpose. The context keeps the numbers as given,
    // while the form record and the matrices use the sorted box, 10 20 290 390. The rotation of
    // -90 comes out as 270.
    PageEdit edit(pagePdf("/MediaBox [0 0 300 400] /CropBox [290 390 10 20] /TrimBox [30 40 50 60] /Rotate -90", ""));
    ASSERT_EQ(edit.result, 1);
    const PdfEditPage& p = *edit.page;
    EXPECT_EQ(p.rotation, 270);
    EXPECT_EQ(p.mediaBox.x2, 300);
    EXPECT_EQ(p.cropBox.x1, 290) << "as the page gives it";
    EXPECT_EQ(p.bleedBox.x1, 290) << "a missing bleed box is the crop box";
    EXPECT_EQ(p.artBox.y2, 20);
    EXPECT_EQ(p.trimBox.x1, 30);
    // Holds references into the context, so the cases must not outlive `edit`.
    struct Case {
        const PdfMatrix& m;
        double h, v;
    };
    // Each matrix moves the lower left corner of its box to the origin without scaling. For the
    // crop box that is (-10, -20), taken from the sorted corners although x1 is stored as 290.
    const Case cases[] = {{p.mediaMatrix, 0, 0},
                          {p.cropMatrix, -10, -20},
                          {p.bleedMatrix, -10, -20},
                          {p.artMatrix, -10, -20},
                          {p.trimMatrix, -30, -40}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.a, 1);
        EXPECT_EQ(c.m.d, 1);
        EXPECT_EQ(c.m.b, 0);
        EXPECT_EQ(c.m.h, c.h);
        EXPECT_EQ(c.m.v, c.v);
    }
    PdfEditForm* form = edit.pageForm();
    EXPECT_EQ(form->ctm.h, -10) << "the page is drawn at its crop box's default matrix";
    EXPECT_EQ(form->bbox.x1, 10) << "normalised";
    EXPECT_EQ(form->bbox.y2, 390);
}

// Helvetica "J" is 500 units wide: at size 10 each one is 5 points.
TEST_F(EditWalkerTest, TextsOnOneBaselineFormOneLineWithGapsMarkedBetweenThem)
{
    // The first J covers 10 to 15 and the second starts at 15.125, a gap of 0.125. The second ends
    // at 20.125 and the third starts at 20.1875, a gap of just 0.0625. In the last text object JJ
    // ends at 20, which is where the Td puts the next J.
    PageEdit edit(pages({"BT /F1 10 Tf 10 100 Td (J) Tj ET "
                         "BT /F1 10 Tf 15.125 100 Td (J) Tj ET "
                         "BT /F1 10 Tf 20.1875 100.0625 Td (J) Tj ET "
                         "BT /F1 10 Tf 10 50 Td (JJ) Tj 10 0.0625 Td (J) Tj ET"}));
    ASSERT_EQ(edit.result, 1);
    auto texts = edit.all<PdfEditText>(PDF_EDIT_KIND_TEXT);
    auto lines = edit.all<PdfEditTextLine>(PDF_EDIT_KIND_TEXT_LINE);
    ASSERT_EQ(texts.size(), 5u);
    ASSERT_EQ(lines.size(), 2u);
    PdfEditTextLine* upper = lines[0];
    PdfEditTextLine* lower = lines[1];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(texts[i]->lineMember->line, upper) << i;
    for (int i = 3; i < 5; ++i)
        EXPECT_EQ(texts[i]->lineMember->line, lower) << "same text object, 0.0625 higher: " << i;
    EXPECT_EQ(upper->members.length, 3u);
    // A difference of 0.0625 in height doesn't split the line; the line's range of baselines grows
    // to take it in.
    EXPECT_EQ(upper->baselineMin, 100);
    EXPECT_EQ(upper->baselineMax, 100.0625);
    EXPECT_EQ(upper->lineFlags, 1u);

    PdfEditForm* form = edit.pageForm();
    EXPECT_EQ(form->lineCount, 2u);
    EXPECT_EQ(form->firstLine, upper);
    EXPECT_EQ(form->lastLine, lower);
    ASSERT_NE(form->lines, nullptr);
    EXPECT_EQ(form->lines[1], lower);
    // The list for the whole page holds the line records of both lines, with the higher one first.
    ASSERT_EQ(edit.page->linesByTop.length, 2u);
    EXPECT_EQ(edit.page->linesByTop.buffer[0], &upper->header);

    ASSERT_EQ(upper->chars.length, 3u);
    // The gap of 0.125 is marked on both of its sides, after the first character and before the
    // second. The gap of 0.0625 is too small to be marked, so the third character has no flag and
    // the second has no "after".
    const uint32_t gaps[3] = {PDF_EDIT_CHAR_GAP_AFTER, PDF_EDIT_CHAR_GAP_BEFORE, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        auto* ch = reinterpret_cast<PdfEditCharacter*>(upper->chars.buffer[i]);
        // lineIndex counts from 0 through the whole line and doesn't start again with each text.
        EXPECT_EQ(ch->lineIndex, i);
        EXPECT_EQ(ch->charFlags & (PDF_EDIT_CHAR_GAP_BEFORE | PDF_EDIT_CHAR_GAP_AFTER), gaps[i]) << i;
    }
    // Within a text the boxes touch.
    ASSERT_EQ(lower->chars.length, 3u);
    auto* first = reinterpret_cast<PdfEditCharacter*>(lower->chars.buffer[0]);
    auto* second = reinterpret_cast<PdfEditCharacter*>(lower->chars.buffer[1]);
    EXPECT_EQ(first->box.x1, 10);
    EXPECT_EQ(first->box.x2, 15);
    EXPECT_EQ(second->box.x1, 15);
    EXPECT_EQ(second->userX, 15);
    EXPECT_EQ(first->charFlags & PDF_EDIT_CHAR_GAP_AFTER, 0u);

    // The lower line's text would join the upper line only with the tolerance
    // that moves the upper line's box down onto it.
    const double none[2] = {0, 0};
    // The second number is the distance from the middle of the upper line's box to y = 50, the
    // lower line's baseline, so it is negative.
    const double down[2] = {0, 50 - (upper->bbox.y1 + upper->bbox.y2) / 2};
    EXPECT_EQ(PdfEditWillTextLineCombine(edit.handle(), edit.page, lower, none), PDF_EDIT_LINE_APART);
    EXPECT_EQ(PdfEditWillTextLineCombine(edit.handle(), edit.page, lower, down), PDF_EDIT_LINE_COMBINES);
}

// The texts are drawn from right to left, at x = 100, 50 and 10, so the order of drawing and the
// order on the page are exact opposites and can't be confused.
TEST_F(EditWalkerTest, MembersAreOrderedLeftToRight)
{
    PageEdit edit(pages({"BT /F1 10 Tf 100 100 Td (J) Tj ET BT /F1 10 Tf 50 100 Td (J) Tj ET "
                         "BT /F1 10 Tf 10 100 Td (JJ) Tj ET"}));
    ASSERT_EQ(edit.result, 1);
    auto texts = edit.all<PdfEditText>(PDF_EDIT_KIND_TEXT);
    auto* line = edit.all<PdfEditTextLine>(PDF_EDIT_KIND_TEXT_LINE).at(0);
    ASSERT_EQ(line->sortedMembers.length, 3u);
    const PdfEditText* order[3] = {texts[2], texts[1], texts[0]};
    // sortedMembers follows x, while members keeps the order in which the texts joined. Code that
    // changes a line has to pick the right one of the two.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<PdfEditLineMember*>(line->sortedMembers.buffer[i])->text, order[i]);
    EXPECT_EQ(reinterpret_cast<PdfEditLineMember*>(line->members.buffer[0])->text, texts[0]) << "joining order kept";
    // Characters follow the sorted order: the JJ at x = 10 takes indexes 0 and 1, the text at 50
    // index 2 and the text at 100 index 3.
    ASSERT_EQ(line->chars.length, 4u);
    EXPECT_EQ(reinterpret_cast<PdfEditCharacter*>(line->chars.buffer[3])->text, texts[0]);
    EXPECT_EQ(texts[1]->firstChar->lineIndex, 2u);
}

TEST_F(EditWalkerTest, RotatedAndSkewedTextsJoinNoLine)
{
    // The first matrix is a quarter turn. The second keeps the letters upright but lets the
    // baseline climb as fast as it advances. The third only scales, so it is the one text that can
    // join a line.
    PageEdit edit(pages({"BT /F1 10 Tf 0 1 -1 0 100 100 Tm (JJ) Tj ET "
                         "BT /F1 10 Tf 1 1 0 1 10 100 Tm (JJJ) Tj ET "
                         "BT /F1 1 Tf 10 0 0 10 5 5 Tm (J) Tj ET"}));
    ASSERT_EQ(edit.result, 1);
    auto texts = edit.all<PdfEditText>(PDF_EDIT_KIND_TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->textFlags & PDF_EDIT_TEXT_ROTATED, uint32_t{PDF_EDIT_TEXT_ROTATED});
    // The null lineMember is what shows that a text is in no line; its characters have lineIndex
    // 0, just like the first character of a real line.
    EXPECT_EQ(texts[0]->lineMember, nullptr);
    EXPECT_EQ(texts[0]->firstChar->lineIndex, 0u);

    // Skewed: the characters rise 5 units each; the third does not widen the baselines.
    PdfEditText* skewed = texts[1];
    // The three baselines are 100, 105 and 110, since each J advances by 5. The flags are compared
    // as a whole, so a skewed text counts as rotated and has no one-baseline flag.
    EXPECT_EQ(skewed->textFlags, uint32_t{PDF_EDIT_TEXT_ROTATED});
    EXPECT_EQ(skewed->baselineMin, 100);
    EXPECT_EQ(skewed->baselineMax, 105);
    EXPECT_EQ(skewed->textObject->textObjectFlags & PDF_EDIT_TEXT_ONE_BASELINE, 0u);
    EXPECT_EQ(skewed->lineMember, nullptr);

    // Size 1 scaled by its matrix to a height of 10: upright, one baseline, unit size.
    EXPECT_EQ(texts[2]->textFlags, uint32_t{PDF_EDIT_TEXT_ONE_BASELINE | PDF_EDIT_TEXT_UNIT_SIZE});
    // The height is the font size times the scale of the matrix, 1 * 10, so it says more about the
    // visible size than the font size does.
    EXPECT_EQ(texts[2]->firstChar->fontHeight, 10);
    ASSERT_NE(texts[2]->lineMember, nullptr);
    EXPECT_EQ(edit.pageForm()->lineCount, 1u);
}

TEST_F(EditWalkerTest, TextRecordsLinkAndCarryPositionsInBothSpaces)
{
    // The page is shifted by (20, 30) and the text matrix doubles everything from (10, 100), so
    // the text starts at (30, 130) in user space. The rise of 3 is set between the two show
    // operators and affects the last J only.
    PageEdit edit(pages({"1 0 0 1 20 30 cm BT /F1 10 Tf 2 0 0 2 10 100 Tm [(J) -100 (J)] TJ 3 Ts (J) Tj ET"}));
    ASSERT_EQ(edit.result, 1);
    auto objects = edit.all<PdfEditTextObject>(PDF_EDIT_KIND_TEXT_OBJECT);
    auto texts = edit.all<PdfEditText>(PDF_EDIT_KIND_TEXT);
    auto chars = edit.all<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(chars.size(), 3u);
    PdfEditTextObject* o = objects[0];
    EXPECT_EQ(o->textCount, 2u);
    EXPECT_EQ(o->charCount, 3u);
    EXPECT_EQ(o->firstText, texts[0]);
    ASSERT_NE(o->textEnd, nullptr);
    EXPECT_EQ(o->textEnd->textObject, o);
    EXPECT_EQ(o->ctm.h, 20);
    EXPECT_EQ(o->ctmInverse.h, -20);
    EXPECT_EQ(texts[0]->posAdjustment, 0);
    // Each J is 5 wide at size 10, and -100 thousandths of the size move right by 1: 5 + 1 + 5 =
    // 11. The doubling of the text matrix is not in this number.
    EXPECT_EQ(texts[0]->textLength, 11) << "two J and the -100 adjustment, text space";
    EXPECT_EQ(texts[0]->textMatrix.a, 2);
    EXPECT_EQ(texts[0]->textToUser.h, 30);
    EXPECT_EQ(texts[0]->textToUser.v, 130);
    EXPECT_EQ(texts[1]->ordinal, 2u);

    // Text space and user space; the rise is part of the origin.
    EXPECT_EQ(chars[0]->x, 0);
    EXPECT_EQ(chars[0]->userX, 30);
    // The second J starts at 5 + 1 = 6 in text space, which is 30 + 2 * 6 = 42 in user space.
    EXPECT_EQ(chars[1]->x, 6);
    EXPECT_EQ(chars[1]->userX, 42);
    EXPECT_EQ(chars[2]->y, 3);
    // The rise goes through the matrices as well: 130 + 2 * 3 = 136.
    EXPECT_EQ(chars[2]->userY, 136);
    // Ordinals of characters start again at 1 in each text, so the third character of the object
    // is number 1 of its text.
    EXPECT_EQ(chars[2]->ordinal, 1u);
    EXPECT_EQ(chars[1]->ordinal, 2u);
    EXPECT_EQ(chars[0]->fontSize, 10);
    EXPECT_EQ(chars[0]->fontHeight, 20);
    EXPECT_EQ(chars[0]->charCode, 'J');
    EXPECT_EQ(chars[0]->text, texts[0]);
    // The first character's box starts where the text's box starts and the second one's ends where
    // it ends, so the adjustment between them leaves no part of the text's box uncovered at its
    // ends.
    EXPECT_EQ(chars[0]->box.x1, texts[0]->bbox.x1);
    EXPECT_EQ(chars[1]->box.x2, texts[0]->bbox.x2);
}

TEST_F(EditWalkerTest, RenderModesGiveTheCharactersTheirPaint)
{
    // Fill, stroke, width, cap, join and miter limit are set once, before any text, so differences
    // between the characters can come only from the render mode.
    std::string content = "0 0 1 rg 1 0 0 RG 2 w 1 J 2 j 4 M ";
    for (int mode = 0; mode < 8; ++mode)
        content +=
            "BT /F1 10 Tf " + std::to_string(mode) + " Tr 10 " + std::to_string(10 + 20 * mode) + " Td (J) Tj ET ";
    // Filled text drawn after a new miter limit of 7, to show that setting the limit alone doesn't
    // change what the records carry.
    content += "0 Tr 7 M BT /F1 10 Tf 10 190 Td (J) Tj ET";
    PageEdit edit(pages({content}));
    ASSERT_EQ(edit.result, 1);
    auto chars = edit.all<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER);
    ASSERT_EQ(chars.size(), 9u);
    // Cap and join are flags of the stroke: a character that isn't stroked has neither, even
    // though both are set in the graphics state.
    const uint32_t stroke = PDF_EDIT_CHAR_STROKED | PDF_EDIT_CHAR_ROUND_CAP | PDF_EDIT_CHAR_BEVEL_JOIN;
    // Indexed by render mode. Modes 4 to 7 repeat 0 to 3 with clipping added, except that mode 7
    // is marked as clipping only and not as invisible.
    const uint32_t expected[8] = {PDF_EDIT_CHAR_FILLED,
                                  stroke,
                                  PDF_EDIT_CHAR_FILLED | stroke,
                                  PDF_EDIT_CHAR_INVISIBLE,
                                  PDF_EDIT_CHAR_FILLED | PDF_EDIT_CHAR_CLIPS,
                                  stroke | PDF_EDIT_CHAR_CLIPS,
                                  PDF_EDIT_CHAR_FILLED | stroke | PDF_EDIT_CHAR_CLIPS,
                                  PDF_EDIT_CHAR_CLIPS};
    for (int mode = 0; mode < 8; ++mode) {
        const PdfEditCharacter* c = chars[mode];
        // A colour or width that the mode doesn't use stays 0 in the record, so a reader has to
        // look at the flags before taking 0 for black.
        const bool fills = expected[mode] & PDF_EDIT_CHAR_FILLED;
        const bool strokes = expected[mode] & PDF_EDIT_CHAR_STROKED;
        EXPECT_EQ(c->charFlags, expected[mode]) << "mode " << mode;
        EXPECT_EQ(c->fillColor.blue, fills ? 255 : 0) << "mode " << mode;
        EXPECT_EQ(c->strokeColor.red, strokes ? 255 : 0) << "mode " << mode;
        EXPECT_EQ(c->lineWidth, strokes ? 2 : 0) << "mode " << mode;
        // The limit of 4 is in force from the start, but the mode 0 text still shows 1, because
        // the walker takes the value over only when text is stroked. Mode 1 strokes, and from then
        // on the 4 stays.
        EXPECT_EQ(c->miterLimit, mode == 0 ? 1 : 4) << "the miter limit of the last stroked text: " << mode;
    }
    EXPECT_EQ(chars[8]->miterLimit, 4) << "it stays until text is stroked again";
}

TEST_F(EditWalkerTest, IdentityHTextKeepsTwoByteCodes)
{
    const auto& fonts = kestrova::test::fixtureFonts();
    PageEdit edit(pages({"BT /F3 12 Tf 10 100 Td " + kestrova::test::cidCodes(fonts, U"Hi") + " Tj ET"}));
    ASSERT_EQ(edit.result, 1);
    auto chars = edit.all<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER);
    ASSERT_EQ(chars.size(), 2u);
    // With Identity-H the two bytes of a code are the glyph's number in this fixture's font, so
    // charCode is compared with glyph ids and not with the letters.
    EXPECT_EQ(chars[0]->charCode, fonts.serifGids.at(U'H'));
    EXPECT_EQ(chars[1]->charCode, fonts.serifGids.at(U'i'));
    ASSERT_NE(chars[0]->fontRef, nullptr);
    const PdfFontListEntry* entry = chars[0]->fontRef->fontEntry;
    EXPECT_EQ(entry->fontFlags & qv::core::kFontSimple, 0u);
    EXPECT_NE(entry->fontFlags & (qv::core::kFontTypeFirst << 4), 0u) << "Type0";
    EXPECT_GT(chars[1]->userX, chars[0]->userX);
    // Four bytes of text make two characters in the line, one for each two-byte code.
    EXPECT_EQ(edit.all<PdfEditTextLine>(PDF_EDIT_KIND_TEXT_LINE).at(0)->chars.length, 2u);
}

TEST_F(EditWalkerTest, FontsAreSharedByObjectAndDirectFontsAreImported)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int tree = pdf.reserve();
    // The same dictionary is used three times: as objects h1 and h2 and written directly into the
    // page's resources. Only the object number can tell them apart.
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    int h1 = pdf.add(helvetica);
    int h2 = pdf.add(helvetica);
    // The form calls the font /G where the page calls it /A, so a match has to go by the object
    // and not by the resource name.
    int form = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font << /G " +
                                 RawPdf::ref(h1) + " >> >> >>",
                             "BT /G 10 Tf (b) Tj ET");
    int contents = pdf.addStream("<< >>", "BT /A 10 Tf (a) Tj /B 10 Tf (b) Tj ET BT /A 10 Tf (a) Tj (a) Tj ET "
                                          "/Fm Do BT /D 10 Tf (d) Tj ET");
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(tree) + " /MediaBox [0 0 100 100] /Contents " +
                       RawPdf::ref(contents) + " /Resources << /Font << /A " + RawPdf::ref(h1) + " /B " +
                       RawPdf::ref(h2) + " /D " + helvetica + " >> /XObject << /Fm " + RawPdf::ref(form) + " >> >> >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(tree) + " >>");
    PageEdit edit(pdf.bytes(catalog));
    ASSERT_EQ(edit.result, 1);

    // Beginning the edit changes the document: the direct font is moved into an object and the
    // resources then refer to it. That gives it the object number by which font records are told
    // apart.
    const qv::toolkit::Obj fonts = edit.doc().pageObject(1).get("Resources").get("Font");
    const qv::toolkit::Obj imported = fonts.get("D");
    ASSERT_TRUE(imported.isIndirect()) << "the direct font now has an object of its own";
    EXPECT_EQ(fonts.get("A").num(), h1) << "fonts given by reference stay";

    auto refs = edit.all<PdfEditFontRef>(PDF_EDIT_KIND_FONT_REF);
    // One record per font object, in the order of first use: /A, /B, then /D.
    ASSERT_EQ(refs.size(), 3u) << "two objects that describe alike stay apart";
    EXPECT_EQ(refs[0]->fontEntry->fontObjNum, h1);
    EXPECT_EQ(refs[1]->fontEntry->fontObjNum, h2);
    EXPECT_EQ(refs[2]->fontEntry->fontObjNum, imported.num());
    auto chars = edit.all<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER);
    // In drawing order these are a, b, a, a, then the form's b, then d. So index 2 is the first
    // character of the second text object, 4 the form's and 5 the one in the imported font.
    ASSERT_EQ(chars.size(), 6u);
    EXPECT_EQ(chars[2]->fontRef, refs[0]);
    EXPECT_EQ(chars[4]->fontRef, refs[0]) << "the form's font is the page's font object";
    EXPECT_EQ(chars[5]->fontRef, refs[2]);

    auto objects = edit.all<PdfEditTextObject>(PDF_EDIT_KIND_TEXT_OBJECT);
    EXPECT_EQ(objects[0]->textObjectFlags & PDF_EDIT_TEXT_OBJECT_ONE_FONT, 0u) << "two fonts";
    EXPECT_NE(objects[1]->textObjectFlags & PDF_EDIT_TEXT_OBJECT_ONE_FONT, 0u) << "one font";
}

TEST_F(EditWalkerTest, FormsDrawnTwiceAndNestedGetARecordPerDrawing)
{
    // Fm1 once, then Fm2, which draws Fm1 twice.
    PageEdit edit(pages({"/Fm1 Do /Fm2 Do 0 0 1 1 re f"}));
    ASSERT_EQ(edit.result, 1);
    auto forms = edit.all<PdfEditForm>(PDF_EDIT_KIND_FORM);
    // The page, Fm1, Fm2 and the two Fm1 drawings inside Fm2, in the order in which they are
    // entered.
    ASSERT_EQ(forms.size(), 5u);
    PdfEditForm* page = forms[0];
    struct Expected {
        PdfEditForm* parent;
        uint32_t depth, sibling, children, descendants;
    };
    // Children are direct ones and descendants include those below them: the page has 2 children,
    // Fm1 and Fm2, and 4 descendants with the two drawings inside Fm2. Siblings count from 1, and
    // the page, which has none, gets 0.
    const Expected expected[5] = {
        {nullptr, 1, 0, 2, 4}, {page, 2, 1, 0, 0}, {page, 2, 2, 2, 2}, {forms[2], 3, 1, 0, 0}, {forms[2], 3, 2, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        PdfEditForm* f = forms[i];
        EXPECT_EQ(f->formNumber, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(f->parent, expected[i].parent);
        EXPECT_EQ(f->depth, expected[i].depth);
        EXPECT_EQ(f->siblingOrdinal, expected[i].sibling);
        EXPECT_EQ(f->childCount, expected[i].children);
        EXPECT_EQ(f->descendantCount, expected[i].descendants);
        // Its records fill elements from its own record to its form end (the
        // page's: to the last record, its text lines included).
        ASSERT_LT(f->lastIndex, edit.page->elements.length);
        if (f != page) {
            EXPECT_EQ(edit.page->elements.buffer[f->lastIndex]->kind, PDF_EDIT_KIND_FORM_END);
        }
        // Climbs from each record's owning form towards the page until it meets `f`. The ranges
        // are therefore nested: a form's range also takes in the records of the forms it draws,
        // and nothing from outside.
        for (uint32_t k = f->header.index; k <= f->lastIndex; ++k) {
            const PdfEditForm* owner = edit.page->elements.buffer[k]->form;
            bool inside = false;
            for (const PdfEditForm* up = owner; up && !inside; up = up->parent)
                inside = up == f;
            EXPECT_TRUE(inside) << "record " << k;
        }
    }
    EXPECT_EQ(page->lastIndex, edit.page->elements.length - 1);
    // Three records share Fm1's object number, so the number says which form was drawn but not
    // which drawing; formNumber does that.
    EXPECT_EQ(forms[1]->objNum, forms[3]->objNum);
    EXPECT_EQ(forms[1]->objNum, forms[4]->objNum);
    EXPECT_NE(forms[1]->objNum, forms[2]->objNum);
    EXPECT_EQ(page->firstChild, forms[1]);
    EXPECT_EQ(page->lastChild, forms[2]);
    EXPECT_EQ(forms[1]->nextSibling, forms[2]);
    EXPECT_EQ(forms[2]->prevSibling, forms[1]);
    EXPECT_EQ(forms[1]->matrix.a, 0.5) << "Fm1's Matrix";
    EXPECT_EQ(forms[1]->matrix.h, 10);
    // 0.8 has no exact binary form, so the exact comparison needs the float literal: the value has
    // gone through single precision.
    EXPECT_EQ(forms[4]->ctm.a, 0.8f) << "drawn scaled by Fm2's content";
    EXPECT_EQ(forms[4]->ctm.h, 50);
    EXPECT_EQ(forms[1]->bbox.x2, 100);
    // Each form's own paths and texts, numbered from 1.
    EXPECT_EQ(forms[1]->pathCount, 1u);
    // Path ordinals start again in each form, although Fm1's content is the same object for every
    // drawing.
    EXPECT_EQ(forms[3]->firstPath->ordinal, 1u);
    EXPECT_EQ(forms[3]->firstPath->header.form, forms[3]);
    EXPECT_EQ(forms[3]->lineCount, 1u);
    EXPECT_EQ(page->pathCount, 1u);
    EXPECT_EQ(page->firstPath->header.form, page);
    EXPECT_GT(edit.page->elementCount, 10u) << "the elements of every stream";
}

TEST_F(EditWalkerTest, FormsThatDrawThemselvesAreEnteredOnceAndNestingIsCapped)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int tree = pdf.reserve();
    int self = pdf.reserve();
    int a = pdf.reserve();
    int b = pdf.reserve();
    // Longer than the limit on nesting, so the walk has to stop inside the chain. The numbers are
    // reserved first because these forms refer to one another.
    std::vector<int> chain(50);
    for (int& n : chain)
        n = pdf.reserve();
    // Builds a form's dictionary from the entries of its XObject resources; an empty string gives
    // a form that draws no other.
    auto form = [](const std::string& resources) {
        return "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << " + resources +
               " >> >> >>";
    };
    // The self-drawing form also paints a rectangle, so it has content of its own besides the
    // refused drawing. The pair /A and /B leads back to its start only after two steps, which a
    // check against the direct parent alone would miss.
    pdf.setStream(self, form("/S " + RawPdf::ref(self)), "0 0 1 1 re f /S Do");
    pdf.setStream(a, form("/B " + RawPdf::ref(b)), "/B Do");
    pdf.setStream(b, form("/A " + RawPdf::ref(a)), "/A Do");
    // Each link of the chain draws the next one, and the last one only paints.
    for (size_t i = 0; i < chain.size(); ++i)
        pdf.setStream(chain[i], form(i + 1 < chain.size() ? "/N " + RawPdf::ref(chain[i + 1]) : ""),
                      i + 1 < chain.size() ? "/N Do" : "0 0 1 1 re f");
    int contents = pdf.addStream("<< >>", "/S Do /A Do /C Do");
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(tree) + " /MediaBox [0 0 10 10] /Contents " +
                       RawPdf::ref(contents) + " /Resources << /XObject << /S " + RawPdf::ref(self) + " /A " +
                       RawPdf::ref(a) + " /C " + RawPdf::ref(chain[0]) + " >> >> >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(tree) + " >>");
    PageEdit edit(pdf.bytes(catalog));
    ASSERT_EQ(edit.result, 1);

    auto forms = edit.all<PdfEditForm>(PDF_EDIT_KIND_FORM);
    int selfDrawings = 0, pairDrawings = 0;
    uint32_t deepest = 0;
    for (PdfEditForm* f : forms) {
        selfDrawings += f->objNum == static_cast<uint32_t>(self);
        pairDrawings += f->objNum == static_cast<uint32_t>(a) || f->objNum == static_cast<uint32_t>(b);
        deepest = std::max(deepest, f->depth);
        // Forms whose inner drawing was refused must still be closed properly, so each of them has
        // to end with its form end record.
        if (f->parent) {
            EXPECT_EQ(edit.page->elements.buffer[f->lastIndex]->kind, PDF_EDIT_KIND_FORM_END);
        }
    }
    EXPECT_EQ(selfDrawings, 1);
    // /A is entered, then /B inside it; the /A inside /B is refused because it is already open
    // further up.
    EXPECT_EQ(pairDrawings, 2);
    EXPECT_EQ(deepest, 32u) << "the page and 31 forms below it";
    // The page, the self-drawing form, the pair, and the 31 links of the chain that fit below the
    // page at depth 1. The other 19 links get no record.
    EXPECT_EQ(forms.size(), 1u + 1 + 2 + 31);
}

TEST_F(EditWalkerTest, ImagesCarryTheirMasksCodecsAndPlacement)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int tree = pdf.reserve();
    // The default data is 2 by 2 gray pixels at 8 bits, 4 bytes. At one bit per pixel a row is
    // padded to a full byte, which is why the stencil below passes 2 bytes.
    auto image = [&](const std::string& entries, const std::string& data = std::string(4, '\0')) {
        return pdf.addStream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 " + entries + " >>", data);
    };
    int stencil = image("/ImageMask true /BitsPerComponent 1 /Decode [1 0]", std::string(2, '\0'));
    int soft = image("/ColorSpace /DeviceGray /BitsPerComponent 8");
    struct Case {
        const char* name;
        int object;
        uint32_t flags;
    };
    // The flags are compared as a whole, so a flag too many fails as well. The JPEG data holds
    // just its start and end markers, so its flags can't rest on decoded pixels. In the stencil
    // case the inverted flag comes from the mask's Decode, as the image itself has none.
    const std::vector<Case> cases = {
        {"plain gray", image("/ColorSpace /DeviceGray /BitsPerComponent 8"), 0},
        {"Flate then DCT",
         image("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
               storedDeflate("\xff\xd8\xff\xd9")),
         PDF_EDIT_IMAGE_DCT | PDF_EDIT_IMAGE_LOSSY_CODEC},
        {"colour key", image("/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [1 2]"),
         PDF_EDIT_IMAGE_MASKED | PDF_EDIT_IMAGE_COLOR_KEY},
        {"stencil mask with Decode [1 0]",
         image("/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask " + RawPdf::ref(stencil)),
         PDF_EDIT_IMAGE_MASKED | PDF_EDIT_IMAGE_DECODE_INVERTED},
        {"soft mask", image("/ColorSpace /DeviceGray /BitsPerComponent 8 /SMask " + RawPdf::ref(soft)),
         PDF_EDIT_IMAGE_MASKED | PDF_EDIT_IMAGE_SOFT_MASK},
        {"image mask", stencil, PDF_EDIT_IMAGE_IMAGE_MASK | PDF_EDIT_IMAGE_DECODE_INVERTED | PDF_EDIT_IMAGE_ONE_BIT},
        {"one-bit JBIG2", image("/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"),
         PDF_EDIT_IMAGE_ONE_BIT | PDF_EDIT_IMAGE_JBIG2},
        {"CCITT, the name's case ignored", image("/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /ccittfaxdecode"),
         PDF_EDIT_IMAGE_ONE_BIT | PDF_EDIT_IMAGE_CCITT},
    };
    std::string content, xobjects;
    // Image i is drawn 10 wide and 20 high at (10 * i, 5), so its box starts at x = 10 * i and
    // ends at y = 25. The q and Q keep one placement from adding to the next.
    for (size_t i = 0; i < cases.size(); ++i) {
        xobjects += "/I" + std::to_string(i) + " " + RawPdf::ref(cases[i].object) + " ";
        content += "q 10 0 0 20 " + std::to_string(10 * i) + " 5 cm /I" + std::to_string(i) + " Do Q ";
    }
    // The graphics state with ca 0.5 is set after the other images, so they stay opaque. The
    // inline image is two gray pixels in hex, drawn 4 wide from x = 1.
    content += "/GS gs q 4 0 0 4 1 1 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00FF> EI Q";
    int contents = pdf.addStream("<< >>", content);
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(tree) + " /MediaBox [0 0 100 100] /Contents " +
                       RawPdf::ref(contents) + " /Resources << /XObject << " + xobjects +
                       ">> /ExtGState << /GS << /ca 0.5 >> >> >> >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(tree) + " >>");
    PageEdit edit(pdf.bytes(catalog));
    ASSERT_EQ(edit.result, 1);

    auto images = edit.all<PdfEditImage>(PDF_EDIT_KIND_IMAGE);
    ASSERT_EQ(images.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(images[i]->imageFlags, cases[i].flags) << cases[i].name;
        EXPECT_EQ(images[i]->ordinal, i + 1);
        EXPECT_EQ(images[i]->width, 2u);
        EXPECT_EQ(images[i]->bbox.x1, 10.0 * i);
        EXPECT_EQ(images[i]->bbox.y2, 25);
        EXPECT_EQ(images[i]->ctm.d, 20);
        EXPECT_EQ(images[i]->gstateCtm.h, 10.0 * i) << "the page's own transformation";
        // Images are linked in drawing order across different objects, and the first one has no
        // predecessor.
        EXPECT_EQ(images[i]->prevImage, i ? images[i - 1] : nullptr);
    }
    PdfEditImage* inlined = images.back();
    // The top byte carries the opacity setting: 0x80 for ca 0.5, and 0 for the images drawn before
    // it was set.
    EXPECT_EQ(inlined->imageFlags, PDF_EDIT_IMAGE_INLINE | 0x80000000u) << "inline, drawn at opacity 0.5";
    EXPECT_EQ(inlined->height, 1u);
    EXPECT_EQ(inlined->bbox.x2, 5);
    PdfEditForm* form = edit.pageForm();
    EXPECT_EQ(form->imageCount, cases.size() + 1);
    EXPECT_EQ(form->firstImage, images[0]);
    EXPECT_EQ(form->lastImage, inlined);
    EXPECT_EQ(images[0]->nextImage, images[1]);
    // The eighth image ends at 70 + 10 = 80; the inline image ends at 5 and doesn't widen the box.
    EXPECT_EQ(form->contentBox.x2, 80);
}

TEST_F(EditWalkerTest, PathsKeepTheirPaintAndTheirRectangleSegment)
{
    // Four cases in a row: a path that only clips, a filled and stroked one with a line before its
    // rectangle, a plain stroke, and a pattern fill by the even-odd rule. The Q drops the second
    // path's colours, width, cap and join, while /GS1 stays in force for the last two.
    PageEdit edit(pages({"0 0 200 200 re W n "
                         "q 1 0 0 RG 0 0 1 rg 2 w 1 J 2 j 10 10 m 20 20 l 5 6 7 8 re B Q "
                         "/GS1 gs 0 1 0 RG 3 M 1 1 m 2 2 l S "
                         "/Pattern cs /P1 scn 0 0 50 50 re f*"}));
    ASSERT_EQ(edit.result, 1);
    auto paths = edit.all<PdfEditPath>(PDF_EDIT_KIND_PATH);
    ASSERT_EQ(paths.size(), 4u);
    // The path is ended by n, so it has no fill or stroke flag, yet it still gets a record because
    // it clips.
    EXPECT_EQ(paths[0]->pathFlags, uint32_t{PDF_EDIT_PATH_CLIPS | PDF_EDIT_PATH_CLIP_NONZERO | PDF_EDIT_PATH_HAS_RECT});
    EXPECT_NE(edit.pageForm()->formFlags & PDF_EDIT_FORM_FRAMED, 0u) << "its first path is its crop box";

    PdfEditPath* painted = paths[1];
    EXPECT_EQ(painted->pathFlags,
              uint32_t{PDF_EDIT_PATH_FILLED | PDF_EDIT_PATH_FILL_NONZERO | PDF_EDIT_PATH_STROKED |
                       PDF_EDIT_PATH_ROUND_CAP | PDF_EDIT_PATH_BEVEL_JOIN | PDF_EDIT_PATH_HAS_RECT});
    // The rectangle is the re segment's own numbers, not the first points of the path.
    EXPECT_EQ(painted->rect.x1, 5);
    EXPECT_EQ(painted->rect.y1, 6);
    EXPECT_EQ(painted->rect.x2, 12);
    EXPECT_EQ(painted->rect.y2, 14);
    EXPECT_EQ(painted->fillColor.blue, 255);
    EXPECT_EQ(painted->fillColor.red, 0);
    EXPECT_EQ(painted->strokeColor.red, 255);
    EXPECT_EQ(painted->lineWidth, 2);
    EXPECT_EQ(painted->miterLimit, 0) << "bevel joins have no miter limit";
    // The bounding box takes in the line as well: x1 comes from the rectangle and y2 = 20 from the
    // line's end.
    EXPECT_EQ(painted->bbox.x1, 5);
    EXPECT_EQ(painted->bbox.y2, 20);
    EXPECT_EQ(painted->ordinal, 2u);

    PdfEditPath* line = paths[2];
    EXPECT_EQ(line->pathFlags, uint32_t{PDF_EDIT_PATH_STROKED});
    EXPECT_EQ(line->strokeColor.green, 255);
    // An opacity of 0.3 is 76.5 of 255, cut to 76, and the record holds what is left to 255, which
    // is 179. Opacity 0.5 below works the same way: 127.5 is cut to 127 and leaves 128.
    EXPECT_EQ(line->strokeColor.transparency, 255 - 76) << "CA 0.3";
    EXPECT_EQ(line->miterLimit, 3);
    EXPECT_EQ(line->lineWidth, 1);

    PdfEditPath* patterned = paths[3];
    // f* fills by the even-odd rule, so the nonzero flag is missing here although the path is
    // filled.
    EXPECT_EQ(patterned->pathFlags,
              uint32_t{PDF_EDIT_PATH_FILLED | PDF_EDIT_PATH_FILL_PATTERN | PDF_EDIT_PATH_HAS_RECT});
    // A pattern has no single colour, so the colour parts stay 0; the transparency is still filled
    // in and applies to the pattern.
    EXPECT_EQ(patterned->fillColor.blue, 0);
    EXPECT_EQ(patterned->fillColor.transparency, 128) << "ca 0.5";
    EXPECT_EQ(edit.pageForm()->pathCount, 4u);
    EXPECT_EQ(edit.pageForm()->firstPath, paths[0]);
}

TEST_F(EditWalkerTest, PrivateLayerMarksAreReadPerDrawing)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int tree = pdf.reserve();
    // Drawn twice by the page, so both of its records have to carry the mark and the text.
    int ocr = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /PieceInfo << /Kestrova << "
                            "/Private << /KSTV-OCR-OVERLAY (Hi) >> >> >> >>",
                            "0 0 5 5 re f");
    // Carries both marks and has no BBox, so it also serves for the box check at the end.
    int layer = pdf.addStream("<< /Type /XObject /Subtype /Form /PieceInfo << /Kestrova << /Private << "
                              "/KSTV-OCR-OVERLAY (Old) /KSTV-TOT-LAYER <FEFF00540078> >> >> >> >>",
                              "2 3 4 5 re f");
    int contents = pdf.addStream("<< >>", "/O Do /O Do /L Do");
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(tree) + " /MediaBox [0 0 10 10] /Contents " +
                       RawPdf::ref(contents) + " /Resources << /XObject << /O " + RawPdf::ref(ocr) + " /L " +
                       RawPdf::ref(layer) +
                       " >> >> /PieceInfo << /Kestrova << /Private << /KSTV-RECT-OVERLAY 7.9 >> >> >> >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(tree) + " >>");
    PageEdit edit(pdf.bytes(catalog));
    ASSERT_EQ(edit.result, 1);
    auto forms = edit.all<PdfEditForm>(PDF_EDIT_KIND_FORM);
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[0]->formFlags, uint32_t{PDF_EDIT_FORM_RECT_OVERLAY});
    // The mark's number is 7.9 and is cut to 7, not rounded. A mark that is a number leaves
    // layerText null, so the text may be read only after a null check.
    EXPECT_EQ(forms[0]->layerValue, 7u);
    EXPECT_EQ(forms[0]->layerText, nullptr);
    for (int i : {1, 2}) {
        EXPECT_EQ(forms[i]->formFlags, uint32_t{PDF_EDIT_FORM_OCR_LAYER});
        ASSERT_NE(forms[i]->layerText, nullptr);
        EXPECT_EQ(std::u16string(forms[i]->layerText), u"Hi");
        EXPECT_EQ(forms[i]->layerValue, 6u);
    }
    EXPECT_EQ(forms[3]->formFlags, uint32_t{PDF_EDIT_FORM_OCR_LAYER | PDF_EDIT_FORM_TEXT_LAYER});
    EXPECT_EQ(std::u16string(forms[3]->layerText), u"Tx") << "the text layer's text replaces the overlay's";
    // A form without a BBox takes the union of its content.
    EXPECT_EQ(forms[3]->bbox.x1, 2);
    EXPECT_EQ(forms[3]->bbox.y2, 8);
}

TEST_F(EditWalkerTest, TextOutsideATextObjectOpensOne)
{
    // Starts with an ET that closes nothing, then has an empty text object, then shows text after
    // its ET. That text opens the second object by itself, and no ET follows it.
    PageEdit edit(pages({"ET BT /F1 10 Tf ET /F1 10 Tf 10 10 Td (J) Tj (J) Tj"}));
    ASSERT_EQ(edit.result, 1);
    auto objects = edit.all<PdfEditTextObject>(PDF_EDIT_KIND_TEXT_OBJECT);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(edit.all<PdfEditTextEnd>(PDF_EDIT_KIND_TEXT_END).size(), 1u) << "the stray ET makes no record";
    // The content ends while the implied object is still open, so code that follows textEnd has to
    // allow for null.
    EXPECT_EQ(objects[1]->textEnd, nullptr);
    // The second Tj joins the object that the first one opened instead of opening another.
    EXPECT_EQ(objects[1]->textCount, 2u);
    // The Td stands outside a text object and before the first Tj, and is still counted for the
    // object that the text opens.
    EXPECT_EQ(objects[1]->newLineCount, 1u);
    EXPECT_EQ(objects[1]->ordinal, 2u);
}

TEST_F(EditWalkerTest, AStreamThatCannotBeReadMakesBeginFail)
{
    // An image of width 0 stops MuPDF, on the page and inside a form.
    const std::string broken = "<< /Type /XObject /Subtype /Image /Width 0 /Height 4 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 >>";
    for (bool inForm : {false, true}) {
        RawPdf pdf;
        int catalog = pdf.reserve();
        int tree = pdf.reserve();
        int image = pdf.addStream(broken, "");
        int form = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Im " +
                                     RawPdf::ref(image) + " >> >> >>",
                                 "0 0 1 1 re f /Im Do");
        // A good rectangle comes before the broken image, so the walk has already met usable
        // content when it fails.
        int contents = pdf.addStream("<< >>", inForm ? "0 0 1 1 re f /Fm Do" : "0 0 1 1 re f /Im Do");
        int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(tree) + " /MediaBox [0 0 10 10] /Contents " +
                           RawPdf::ref(contents) + " /Resources << /XObject << /Im " + RawPdf::ref(image) + " /Fm " +
                           RawPdf::ref(form) + " >> >> >>");
        pdf.set(tree, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
        pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(tree) + " >>");
        PageEdit edit(pdf.bytes(catalog));
        // A failure inside a form counts for the whole page: the caller gets no context with the
        // part read so far, just the result and a null pointer.
        EXPECT_EQ(edit.result, -4) << (inForm ? "in a form" : "on the page");
        EXPECT_EQ(edit.page, nullptr);
    }
}

TEST_F(EditWalkerTest, ARecordAddedAfterTheWalkJoinsTheContext)
{
    PageEdit edit(pages({"0 0 1 1 re f"}));
    ASSERT_EQ(edit.result, 1);
    // Taken before the call, because the new record makes the list longer.
    const uint32_t count = edit.page->elements.length;
    PdfEditElement* added = PdfEditAppAddElement(nullptr, edit.page, PDF_EDIT_KIND_PATH);
    ASSERT_NE(added, nullptr);
    // The record is put at the end of the element list and of the list for its kind. The page's
    // own rectangle is path 0, so the new one gets kindIndex 1.
    EXPECT_EQ(added->index, count);
    EXPECT_EQ(added->kindIndex, 1u);
    EXPECT_EQ(added->form, nullptr) << "made with no form";
}

} // namespace
