// The change list's preparation and the writers of content a caller builds:
// how character edits are extended over their line, text blocks, form layers
// and new images, forms given a new matrix or rebuilt, and the extraction of
// the images that requests name.
#include "content_compare.h"
#include "content_fixtures.h"
#include "edit_session.h"
#include "image_fixtures.h"

#include "core/document/private_layer.h"
#include "edit/change_preparation.h"
#include "quorvel/edit.h"
#include "support/pdftotext.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace kestrova::test;
namespace tk = qv::toolkit;

namespace {

// The pair asked for when an element is written again where it stands: the insertion test expects
// both flags on the moved characters, and the matrix test sets both on a form.
constexpr uint32_t kRewriteInPlace = PDF_EDIT_CHANGE_REWRITE | PDF_EDIT_CHANGE_KEEP_PLACE;
constexpr uint32_t kStandardHelvetica = 0x400u << 4;

// Saves the bytes to a temporary folder and extracts them with pdftotext. A failed run gives a
// marker string instead of an empty one, so that a comparison fails with a readable reason.
std::string pdfText(const std::string& bytes)
{
    TempFolder dir;
    const std::string path = dir.file("text.pdf");
    writeFile(path, bytes);
    std::string text;
    if (!pdftotext(path, text))
        return "<pdftotext failed>";
    // pdftotext ends a page with a form feed. It has to go before the trimming below, which would
    // otherwise stop at it and keep the newlines in front of it.
    text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Holds the session that a test edits. The element pointers handed out by the helpers belong to
// that session, so they must be fetched again after each call of open.
class EditWritersTest : public EngineTest {
protected:
    // Builds the fixture and opens one page, counted from 1. Tests that loop call this once per
    // round: the new session is made first, then the assignment destroys the old one. The return
    // type is void because ASSERT_EQ needs it.
    void open(const std::vector<FixturePage>& pages, int pageNumber = 1)
    {
        session = std::make_unique<EditSession>(buildFixture(pages), pageNumber);
        ASSERT_EQ(session->result, 1);
    }
    void TearDown() override
    {
        // The session goes before the base class tears down, so that it is released while what the
        // base set up still exists.
        session.reset();
        EngineTest::TearDown();
    }
    PdfEditPage* page() { return session->page; }
    // The cast from void* is valid because the records begin with their PdfEditElement header. Use
    // the returned element for the entry in the list: a caller-built record may be a local that is
    // gone before the list is run.
    PdfEditElement* add(void* record)
    {
        return PdfEditAddToChangeList(session->handle(), page(), &page()->changeList,
                                      static_cast<PdfEditElement*>(record));
    }
    int32_t execute() { return PdfEditExecuteChangeList(session->handle(), page()); }
    std::vector<PdfEditCharacter*> chars() { return session->all<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER); }
    // The first form stands for the page's own content; forms drawn by the page come after it, so
    // the first of those has index 1.
    PdfEditForm* pageForm() { return session->all<PdfEditForm>(PDF_EDIT_KIND_FORM)[0]; }
    // A caller-built 2 x 2 image placed on the page form over 100..140.
    PdfEditImageChange newTwoByTwoImage()
    {
        PdfEditImageChange image{};
        image.image.header.kind = PDF_EDIT_KIND_NEW_IMAGE;
        // The size is that of the whole change record, not of the image nested in it.
        image.image.header.size = sizeof image;
        image.image.header.flags = PDF_EDIT_CALLER_BUILT;
        image.image.header.form = pageForm();
        image.image.width = 2;
        image.image.height = 2;
        // PdfMatrix takes the two scales first, then the two skews, then the offsets. The unit
        // square therefore runs from 0 * 40 + 100 = 100 to 1 * 40 + 100 = 140 on both axes.
        image.image.ctm = PdfMatrix{40, 40, 0, 0, 100, 100};
        return image;
    }
    // Asks for a font by its flag bit alone and returns the entry of the page's font list. The
    // font entry and the request are locals, so their addresses hold good just for the duration of
    // the call.
    PdfEditFontRef* standardFont(uint32_t bit)
    {
        PdfFontListEntry entry{};
        entry.fontFlags = bit;
        PdfEditFontRef request{};
        request.header.kind = PDF_EDIT_KIND_FONT_REF;
        request.header.size = sizeof request;
        request.header.flags = PDF_EDIT_CALLER_BUILT;
        request.fontEntry = &entry;
        return PdfEditAddToFontList(session->handle(), page(), &request, 0);
    }
    // A caller-built character of a text block or form layer.
    PdfEditCharacter blockChar(uint16_t code, PdfEditFontRef* font, double size, double x, double y)
    {
        // Zero-initialised, so a field not set below is 0. A null font and a size of 0 are both
        // accepted inputs, and tests below pass each of them.
        PdfEditCharacter c{};
        c.header.kind = PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER;
        c.header.size = sizeof c;
        c.header.flags = PDF_EDIT_CALLER_BUILT;
        c.header.form = pageForm();
        c.charCode = code;
        c.fontRef = font;
        c.fontHeight = size;
        c.charFlags = PDF_EDIT_CHAR_FILLED;
        c.userX = x;
        c.userY = y;
        return c;
    }
    // Looked up afresh on each call, because running the change list can alter the page's
    // resources. The result need not be a dictionary when the page has no XObjects.
    tk::Obj pageXObjects() { return session->doc().pageObject(1).get("Resources").get("XObject"); }

    std::unique_ptr<EditSession> session;
};

FixturePage fiveChars()
{
    FixturePage p;
    p.content = "BT /F1 12 Tf 20 100 Td (Hello) Tj ET";
    return p;
}

TEST_F(EditWritersTest, AnInsertionBecomesAGroupOfTheInsertedCharactersAndTheRestOfTheLine)
{
    open({fiveChars()});
    std::vector<PdfEditCharacter*> c = chars();
    // Copying a character of the page gives the new one its form, font and position. The flags are
    // then assigned, not or-ed, so that none of the original's flags survive.
    PdfEditCharacter x = *c[2];
    x.header.flags = PDF_EDIT_CALLER_BUILT | PDF_EDIT_CHANGE_INSERT;
    x.header.size = sizeof x;
    PdfEditCharacter y = x;
    ASSERT_TRUE(add(&x));
    ASSERT_TRUE(add(&y));
    // Runs the preparation by itself, without writing anything, so that the extended list can be
    // examined.
    ASSERT_TRUE(qv::edit::PdfEditPrepareChangeList(session->handle(), page(), &page()->changeList));
    const PdfEditChangeList& list = page()->changeList;
    // One head, two inserted characters and the three that follow the insertion point: "llo" of
    // "Hello". The character c[2] is listed twice, at 0 as the head and at 3 as the first of the
    // rest.
    ASSERT_EQ(list.length, 6u);
    // The head (the first of the rest of the line in reading order), the two inserted, the rest.
    EXPECT_EQ(list.buffer[0], &c[2]->header);
    // The head carries the sizes of the two runs behind it: 2 inserted, then 3 moved.
    EXPECT_EQ(list.buffer[0]->changeWord1, 2u);
    EXPECT_EQ(list.buffer[0]->changeWord2, 3u);
    EXPECT_TRUE(list.buffer[0]->flags & PDF_EDIT_CHANGE_GROUP_HEAD);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.buffer[3 + i], &c[2 + i]->header);
        EXPECT_EQ(c[2 + i]->header.flags & kRewriteInPlace, kRewriteInPlace);
    }
    EXPECT_TRUE(c[2]->header.flags & PDF_EDIT_CHANGE_ANCHOR);
    EXPECT_EQ(c[2]->header.touched, 3u) << "the anchor's mark is its place in the list";
    EXPECT_NEAR(page()->changeRect.x1, c[2]->box.x1, 1e-9);
}

TEST_F(EditWritersTest, ARemovalAfterTheLastCharacterOfALineRemovesNothing)
{
    open({fiveChars()});
    PdfEditCharacter* last = chars()[4];
    // With the AFTER flag the removal is aimed at what follows the character, not at the
    // character. This is the "o" that ends the line, so there is nothing to take away.
    last->header.flags |= PDF_EDIT_CHANGE_REMOVE | PDF_EDIT_CHANGE_AFTER;
    ASSERT_TRUE(add(last));
    ASSERT_TRUE(qv::edit::PdfEditPrepareChangeList(session->handle(), page(), &page()->changeList));
    EXPECT_EQ(page()->changeList.length, 1u) << "nothing follows to be moved";
    // The entry stays in the list but is turned from a removal into a plain rewrite of the same
    // character.
    EXPECT_FALSE(last->header.flags & PDF_EDIT_CHANGE_REMOVE);
    EXPECT_TRUE(last->header.flags & PDF_EDIT_CHANGE_REWRITE);
}

TEST_F(EditWritersTest, AWiderReplacementMovesTheRestOfTheLineRight)
{
    FixturePage p;
    p.content = "BT /F1 12 Tf 20 100 Td (Hi there) Tj ET";
    open({p});
    std::vector<PdfEditCharacter*> c = chars();
    // Both positions are read before the edit, because running the list updates the page's
    // elements in place and c[2] is read again afterwards.
    const double spaceAt = c[2]->userX;
    const double lineRight = c[0]->text->lineMember->line->bbox.x2;
    c[1]->charCode = 'W';
    c[1]->header.flags |= PDF_EDIT_CHANGE_REPLACE;
    ASSERT_TRUE(add(c[1]));
    EXPECT_EQ(execute(), 1);
    // Glyph widths are in thousandths of the font size. With Helvetica's 944 for "W" and 222 for
    // "i", the shift is 722 * 12 / 1000 = 8.664 units.
    const double shift = (helveticaWidth('W') - helveticaWidth('i')) * 12.0 / 1000;
    EXPECT_NEAR(c[2]->userX, spaceAt + shift, 1e-9);
    EXPECT_NEAR(page()->changeRect.x2, lineRight + shift, 1e-9);
    if (pdftotextAvailable()) {
        EXPECT_EQ(pdfText(session->save()), "HW there");
    }
}

TEST_F(EditWritersTest, ATextBlockIsOneRunInItsFontAfterThePageContent)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    for (double size : {20.0, 0.0}) {
        SCOPED_TRACE(size);
        open({fiveChars()});
        PdfEditFontRef* helvetica = standardFont(kStandardHelvetica);
        ASSERT_TRUE(helvetica);
        std::vector<PdfEditCharacter> block;
        // The three characters share one origin. Finding "Abc" in the extracted text shows that
        // the writer advances from glyph to glyph and doesn't rely on the positions given.
        for (char ch : std::string("Abc"))
            block.push_back(blockChar(static_cast<uint16_t>(ch), helvetica, size, 30, 150));
        // Placement is set on the first character alone and holds for the whole block.
        block[0].header.changeWord1 = 1; // after the page's content
        for (PdfEditCharacter& ch : block)
            ASSERT_TRUE(add(&ch));
        EXPECT_EQ(execute(), 1);
        const std::string text = pdfText(session->save());
        EXPECT_NE(text.find("Abc"), std::string::npos) << text;
        // The block's box: from its origin, the run's height at its size (1 for size 0).
        EXPECT_NEAR(page()->changeRect.x1, 30, 1e-6);
        // Size 0 is drawn at size 1. The top edge must then lie between 150.7 and 151.2, and
        // between 164 and 174 for size 20.
        const double drawn = size ? size : 1;
        EXPECT_GT(page()->changeRect.y2, 150 + 0.7 * drawn);
        EXPECT_LT(page()->changeRect.y2, 150 + 1.2 * drawn);
    }
}

TEST_F(EditWritersTest, AFormLayerIsANewMarkedFormWithItsFrameAndText)
{
    if (!pdftotextAvailable())
        GTEST_SKIP() << "pdftotext is not installed";
    for (uint32_t count : {2u, 0u}) {
        SCOPED_TRACE(count);
        open({fiveChars()});
        PdfEditForm layer{};
        layer.header.kind = PDF_EDIT_KIND_FORM;
        layer.header.size = sizeof layer;
        layer.header.flags = PDF_EDIT_CALLER_BUILT;
        layer.header.form = pageForm();
        layer.header.changeWord1 = 3; // at the end of the page's content
        layer.formFlags = PDF_EDIT_FORM_RECT_OVERLAY;
        layer.layerValue = 7;
        layer.matrix = PdfMatrix{1, 1, 0, 0, 0, 0};
        layer.bbox = PdfRect{20, 20, 120, 60};
        // States how many of the entries that follow are the layer's text, so the layer has to be
        // added before its characters. With 0 the layer is a frame without text.
        layer.layerCharCount = count; // the font is 0: Times-Roman
        PdfEditCharacter o = blockChar('O', nullptr, 14, 30, 30);
        PdfEditCharacter k = blockChar('K', nullptr, 14, 30, 30);
        ASSERT_TRUE(add(&layer));
        if (count) {
            ASSERT_TRUE(add(&o));
            ASSERT_TRUE(add(&k));
        }
        EXPECT_EQ(execute(), 1);
        EXPECT_NEAR(page()->changeRect.x2, 120, 1e-9);
        if (count) {
            EXPECT_GT(page()->changeRectCopy.x2, 35) << "the box of the layer's text";
        } else {
            // Without text the second rectangle stays at zero, while the first still covers the
            // frame.
            EXPECT_TRUE(page()->changeRectCopy.x1 == 0 && page()->changeRectCopy.x2 == 0);
        }
        const tk::Obj xobjects = pageXObjects();
        ASSERT_EQ(xobjects.dictSize(), 1);
        const tk::Obj form = xobjects.valueAt(0);
        const tk::Obj box = form.resolve().get("BBox");
        // BBox is stored as left, bottom, right, top, so index 0 is the 20 and index 3 the 60 of
        // the rectangle above.
        EXPECT_EQ(box.at(0).asReal(), 20);
        EXPECT_EQ(box.at(3).asReal(), 60);
        EXPECT_EQ(form.resolve().get("Matrix").at(0).asReal(), 1);
        uint32_t layers = 0;
        EXPECT_TRUE(qv::core::PdfIsPrivateLayer(form, &layers, nullptr));
        EXPECT_EQ(layers & PDF_EDIT_FORM_RECT_OVERLAY, PDF_EDIT_FORM_RECT_OVERLAY);
        const std::string saved = session->save();
        const std::string text = pdfText(saved);
        // Checks both directions: "OK" must be found with two characters and must be absent with
        // none.
        EXPECT_EQ(text.find("OK") != std::string::npos, count == 2) << text;
        // The walker reads the layer back as the engine's own.
        EditSession again(saved);
        ASSERT_EQ(again.result, 1);
        const auto forms = again.all<PdfEditForm>(PDF_EDIT_KIND_FORM);
        ASSERT_EQ(forms.size(), 2u);
        EXPECT_TRUE(forms[1]->formFlags & PDF_EDIT_FORM_RECT_OVERLAY);
        EXPECT_EQ(forms[1]->layerValue, 7u);
    }
}

namespace {

// One row of the colour key test: the pixels of a 2 x 2 image at the given depth, and the Mask
// array expected for it.
struct KeyedImage {
    const char* name;
    uint32_t depth;
    std::vector<uint8_t> pixels;
    std::vector<int> mask;
};

// The mask lists a low and a high bound per colour component, so grey has one pair and RGB three.
// The pixels take 4 bytes at depth 8 and 12 at depth 24.
const KeyedImage kKeyedImages[] = {
    {"Grey8Bits", 8, {10, 200, 30, 40}, {10, 20}},
    {"Rgb24Bits", 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, {1, 4, 2, 5, 3, 6}},
};

class EditWritersKeyMask : public EditWritersTest, public ::testing::WithParamInterface<KeyedImage> {};

} // namespace

TEST_P(EditWritersKeyMask, NewImagesCarryTheirColourKeyMasks)
{
    const KeyedImage& c = GetParam();
    SCOPED_TRACE(c.depth);
    open({fiveChars()});
    PdfEditImageChange image = newTwoByTwoImage();
    image.imagePlacement = 1;
    image.encodeDepth = c.depth;
    image.encodeOptions.colorMethod = 7; // Flate
    image.encodeOptions.grayMethod = 4;
    image.newPixels = c.pixels.data();
    image.newPixelsSize = static_cast<uint32_t>(c.pixels.size());
    image.hasKeyBytes = 1;
    // All three key bytes are filled at either depth. RGB gets the ranges 1..4, 2..5 and 3..6,
    // which the writer interleaves into 1 4 2 5 3 6; grey gets 10..20 three times, and a single
    // pair is expected in the file.
    for (int i = 0; i < 3; ++i) {
        image.keyLow[i] = static_cast<uint8_t>(c.depth == 8 ? 10 : 1 + i);
        image.keyHigh[i] = static_cast<uint8_t>(c.depth == 8 ? 20 : 4 + i);
    }
    ASSERT_TRUE(add(&image));
    EXPECT_EQ(execute(), 1);
    const tk::Obj xobjects = pageXObjects();
    ASSERT_EQ(xobjects.dictSize(), 1);
    const tk::Obj mask = xobjects.valueAt(0).resolve().get("Mask");
    // Mask may also be a stream in PDF, so the type is asserted before the entries are read.
    ASSERT_TRUE(mask.isArray());
    std::vector<int> values;
    for (int i = 0; i < mask.size(); ++i)
        values.push_back(mask.at(i).asInt());
    EXPECT_EQ(values, c.mask);
    // The image covers 100..140.
    EXPECT_NEAR(page()->changeRect.x1, 100, 1e-9);
    EXPECT_NEAR(page()->changeRect.x2, 140, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Depths, EditWritersKeyMask, ::testing::ValuesIn(kKeyedImages), kestrova::test::RowName());

TEST_F(EditWritersTest, ANewImageWhosePixelsFallShortLeavesAnEmptyGroup)
{
    open({fiveChars()});
    // Two rows of two pixels at 3 bytes each take 12 bytes, so this buffer is one short. The
    // parentheses matter: braces would make a vector of the two values 11 and 128.
    const std::vector<uint8_t> pixels(11, 128); // 2 x 2 RGB needs 12
    PdfEditImageChange image = newTwoByTwoImage();
    image.encodeDepth = 24;
    image.encodeOptions.colorMethod = 7;
    image.newPixels = pixels.data();
    image.newPixelsSize = static_cast<uint32_t>(pixels.size());
    // Counted before the entry is added, so the later comparison covers everything that the change
    // creates.
    const int objects = session->doc().objectCount();
    ASSERT_TRUE(add(&image));
    EXPECT_EQ(execute(), 1) << "the entry is consumed";
    // The check for a dictionary comes first because the page may have no XObject entry at all,
    // which is just as good a result.
    EXPECT_FALSE(pageXObjects().isDict() && pageXObjects().dictSize() > 0);
    EXPECT_LE(session->doc().objectCount(), objects + 2) << "no image object was made";
}

// The form is added ahead of the path, so in the failing round its new matrix has already been
// asked for when the later entry goes wrong. The matrix in the document must still be the old one.
TEST_F(EditWritersTest, AFormGivenANewMatrixMovesOnlyOnceThePageIsWritten)
{
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a later entry fails" : "every entry is written");
        FixturePage p;
        p.content = "/Fm1 Do 0 0 1 rg 150 150 20 20 re f";
        open({p});
        // The object number is kept, not the object, so that the form can be resolved afresh after
        // the run and shows what the document then holds.
        const int fm1 = session->doc().pageObject(1).get("Resources").get("XObject").get("Fm1").num();
        PdfEditForm* form = session->all<PdfEditForm>(PDF_EDIT_KIND_FORM)[1];
        form->matrix = PdfMatrix{1, 1, 0, 0, 50, 60};
        form->header.flags |= kRewriteInPlace;
        ASSERT_TRUE(add(form));
        auto* path = session->all<PdfEditPath>(PDF_EDIT_KIND_PATH).back();
        if (fails)
            path->ordinal = 9;
        path->header.flags |= PDF_EDIT_CHANGE_IN_PLACE;
        path->pathFlags = PDF_EDIT_PATH_FILLED | PDF_EDIT_PATH_FILL_NONZERO;
        ASSERT_TRUE(add(path));
        EXPECT_EQ(execute(), fails ? -11 : 1);
        const tk::Obj matrix = session->doc().reference(fm1).resolve().get("Matrix");
        // A failed run leaves the fixture's scale of 0.5 and offset of 10; a complete one shows
        // the new 1 and 50.
        EXPECT_EQ(matrix.at(4).asReal(), fails ? 10 : 50);
        EXPECT_EQ(matrix.at(0).asReal(), fails ? 0.5 : 1);
    }
}

TEST_F(EditWritersTest, ARebuiltFormKeepsItsGroupAndMarks)
{
    FixturePage p;
    p.content = "q 0.5 0 0 0.5 100 0 cm /Fm3 Do Q";
    open({p});
    // Fm3 is a transparency group; mark it as the engine's own before editing inside it.
    const tk::Obj fm3 = session->doc().pageObject(1).get("Resources").get("XObject").get("Fm3");
    qv::core::PdfSetPrivateLayerMark(fm3, PDF_EDIT_FORM_RECT_OVERLAY, 3);
    // Rendered after the mark is set and before the edit, so a difference can come from the
    // rebuilding alone. Pages count from 0 here but from 1 in pageObject.
    const Raster before = renderPage(session->doc(), 0, 72);
    auto* path = session->all<PdfEditPath>(PDF_EDIT_KIND_PATH)[0];
    path->header.flags |= PDF_EDIT_CHANGE_IN_PLACE; // the same paint: nothing should change
    ASSERT_TRUE(add(path));
    EXPECT_EQ(execute(), 1);
    const tk::Obj xobjects = pageXObjects();
    ASSERT_EQ(xobjects.dictSize(), 1);
    const tk::Obj rebuilt = xobjects.valueAt(0);
    // The rebuilt form is a new object that takes the old one's place in the page's resources,
    // which is why the dictionary still has one entry. Group and private mark must have been
    // carried over to it.
    EXPECT_NE(rebuilt.num(), fm3.num());
    EXPECT_TRUE(rebuilt.resolve().get("Group").isDict());
    EXPECT_TRUE(qv::core::PdfIsPrivateLayer(rebuilt, nullptr, nullptr));
    EXPECT_TRUE(rebuilt.resolve().has("LastModified"));
    EXPECT_EQ(comparePixels(before, renderPage(session->doc(), 0, 72), kPixelThreshold).differing, 0);
}

TEST_F(EditWritersTest, ExtractionHandsOutTheImagesItsRequestsName)
{
    FixturePage p;
    p.content =
        drawImage(1, 20, 20, 10, 10) + " " + drawImage(2, 30, 30, 50, 50) + " " + drawImage(4, 40, 40, 100, 100);
    open({p});
    EXPECT_EQ(PdfEditExtractChangeList(session->handle(), page()), PDF_EDIT_NOTHING_TO_DO) << "an empty list";
    auto* image = session->all<PdfEditImage>(PDF_EDIT_KIND_IMAGE)[1];
    image->header.flags |= PDF_EDIT_CHANGE_REMOVE;
    ASSERT_TRUE(add(image));
    // A list holding an ordinary change is refused and left as it is, so it has to be ended below
    // before requests can be added.
    EXPECT_EQ(PdfEditExtractChangeList(session->handle(), page()), PDF_EDIT_NOT_PREPARED)
        << "not an extraction request";
    ASSERT_EQ(PdfEditExtractChangeListEnd(session->handle(), page()), PDF_EDIT_DONE);

    std::vector<PdfEditImageExtraction*> stored;
    // The order differs from that on the page, and 9 is past the last of the three images. This
    // shows that a request is matched by its ordinal, not by its place in the list.
    for (uint32_t ordinal : {3u, 2u, 9u}) {
        PdfEditImageExtraction request{};
        request.image.header.kind = PDF_EDIT_KIND_IMAGE_EXTRACTION;
        request.image.header.size = sizeof request;
        request.image.header.flags = PDF_EDIT_CALLER_BUILT | 0x100; // extraction asked for
        request.image.header.form = pageForm();
        request.image.header.index = ordinal;
        request.image.ordinal = ordinal;
        request.image.ctm = PdfMatrix{10, 10, 0, 0, 0, 0};
        // The request is gone at the end of each round, so the results are read through the stored
        // entry. The header is at the start of the record, which lets the element pointer be
        // turned back into the full type.
        stored.push_back(reinterpret_cast<PdfEditImageExtraction*>(add(&request)));
        ASSERT_TRUE(stored.back());
    }
    EXPECT_EQ(PdfEditExtractChangeList(session->handle(), page()), PDF_EDIT_DONE);
    EXPECT_EQ(page()->changeList.length, 3u) << "the lists are the caller's to end";
    EXPECT_EQ(stored[1]->data.valid, 1);
    EXPECT_EQ(stored[1]->data.width, 8) << "the second image is Im2";
    EXPECT_EQ(stored[0]->data.valid, 1);
    EXPECT_EQ(stored[0]->data.width, 4) << "the third is Im4";
    EXPECT_EQ(stored[2]->data.valid, 0) << "there is no ninth image";
    // The pixel blocks belong to the caller once extracted. They are freed while the entries are
    // still listed, since ending the extraction empties the list that leads to them.
    for (PdfEditImageExtraction* r : stored)
        freeBlocks(r->data);
    EXPECT_EQ(PdfEditExtractChangeListEnd(session->handle(), page()), PDF_EDIT_DONE);
    EXPECT_EQ(page()->changeList.length, 0u);
}

} // namespace
