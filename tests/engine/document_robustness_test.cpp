// Damaged and crafted files that once made the document exports hang, lose
// pages or edits, or write files that could not be read again: every export
// returns, a failed change leaves the document exactly as it was, and what a
// save writes opens again with the same pages, values and password.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "quorvel/annots.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/render.h"
#include "support/corpus.h"
#include "support/fixture_pdf.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

namespace {

class DocumentRobustness : public kestrova::test::EngineTest {
protected:
    TempFolder dir;
};

std::string faultFile(const std::string& name) { return kestrova::test::corpusFile("faults", name); }

bool haveFaults() { return kestrova::test::fileExists(faultFile("hang-delete-fuzzed.pdf")); }

tk::Document& documentOf(PdfDocHandle& h) { return qv::core::documentOf(&h)->document; }

// The page objects in page order, by object number.
std::vector<int> pageObjects(const tk::Document& doc)
{
    std::vector<int> out;
    for (int n = 1; n <= doc.pageCount(); ++n) {
        try {
            out.push_back(doc.pageObject(n).num());
        } catch (...) {
            out.push_back(0); // counted, but not found in the tree
        }
    }
    return out;
}

// The whole document as a save would write it: equal before and after a call
// when the call changed nothing.
std::string wholeDocument(const tk::Document& doc) { return tk::saveToMemory(doc, 0); }

// A page tree of three levels, with fixed object numbers: catalogue 1, root 2
// = [A, p5, B], A 3 = [p1, p2, C], B 4 = [p6, p7], C 5 = [p3, p4], the
// pages p1..p7 objects 7..13 (6 is their content). `bodies` replaces the
// body of any of them, keyed by object number.
std::string nestedTreePdf(const std::map<int, std::string>& bodies = {})
{
    std::map<int, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 11 0 R 4 0 R] /Count 7 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 5 0 R] /Count 4 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R] /Count 2 >>"},
        {5, "<< /Type /Pages /Parent 3 0 R /Kids [9 0 R 10 0 R] /Count 2 >>"},
    };
    const int parents[] = {3, 3, 5, 5, 2, 4, 4};
    for (int i = 0; i < 7; ++i)
        objects[7 + i] =
            "<< /Type /Page /Parent " + std::to_string(parents[i]) + " 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>";
    for (const auto& [num, body] : bodies)
        objects[num] = body;
    kestrova::test::RawPdf pdf;
    for (int num = 1; num <= 13; ++num) {
        if (num == 6)
            pdf.addStream("<< >>", "0 0 1 rg 10 10 50 50 re f");
        else
            pdf.add(objects[num]);
    }
    return pdf.bytes(1);
}

// Whether the tree is as readers expect it: every "Parent" names the node
// that lists the entry, the root has none, every count is the number of pages
// below, and the pages it lists are the pages the document numbers.
std::string treeFault(const tk::Document& doc)
{
    tk::Obj root = doc.catalog().get("Pages");
    if (root.has("Parent"))
        return "the root has a parent";
    std::vector<int> listed;
    std::set<int> met;
    std::function<int(const tk::Obj&, int)> walk = [&](const tk::Obj& node, int depth) -> int {
        if (depth > 32 || !met.insert(node.num()).second)
            return -1000;
        int count = 0;
        tk::Obj kids = node.get("Kids");
        for (int i = 0; i < kids.size(); ++i) {
            tk::Obj kid = kids.at(i);
            if (kid.get("Parent").num() != node.num())
                return -1000;
            if (kid.get("Type").isName("Pages")) {
                count += walk(kid, depth + 1);
            } else {
                listed.push_back(kid.num());
                ++count;
            }
        }
        return node.get("Count").asInt() == count ? count : -1000;
    };
    if (walk(root, 0) < 0)
        return "a parent or a count is wrong";
    if (listed != pageObjects(doc))
        return "the numbered pages are not the listed ones";
    return "";
}

// Draws every page as the reader's render thread does: one small tile each.
void drawEveryPage(PdfDocHandle& h)
{
    for (int page = 1; page <= PdfDocGetPageCount(&h); ++page) {
        PdfBmpBuffer* context = nullptr;
        PdfToBmpBufferInit(h.document, page, &context, 1, 1, 1, 1, 0, 0.0);
        if (!context)
            continue;
        std::vector<uint8_t> tile(96 * 128 * 4, 0xFF);
        PdfToBmpBufferOldStyle(context, tile.data() + 95 * 128 * 4, 92, 119, 128, 96, -128 * 4, 0, 0, 0, 0.15, 1,
                               nullptr);
        PdfToBmpBufferFree(&context);
    }
}

PdfFieldNode* fieldNamed(PdfDocHandle& h, const std::u16string& name)
{
    for (PdfFieldNode* node = PdfGetFirstField(&h); node; node = node->next)
        if (node->partialName && name == node->partialName)
            return node;
    return nullptr;
}

// Adds a note with `text` on `page`; its object number, 0 on failure.
int addNote(PdfDocHandle& h, int page, std::u16string text)
{
    std::string subtype = "Text";
    std::u16string nm = u"robust-1", author = u"Ann", subject = u"Note", date = u"D:20240102030405Z";
    PowerDocAnnotDetail d{};
    d.page = page;
    d.kind = POWERDOC_ANNOT_TEXT;
    d.defaultFlags = static_cast<uint32_t>(PdfGetAnnotMarkupDefaultFlags(POWERDOC_ANNOT_TEXT));
    d.flags = 4;
    d.rect = PdfRect{100, 200, 124, 230};
    d.subtype = subtype.data();
    d.nm = nm.data();
    d.t = author.data();
    d.subj = subject.data();
    d.contents = text.data();
    d.creationDateText = date.data();
    d.modDateText = date.data();
    d.popupRect = PdfRect{130, 200, 300, 300};
    d.popupFlags = 28;
    PowerDocAnnot* markup = nullptr;
    PowerDocAnnot* popup = nullptr;
    if (PdfAddMarkupAnnot(&h, nullptr, &d, 1, &markup, &popup) != PDF_MARKUP_DONE || !markup)
        return 0;
    int num = markup->objNum;
    PdfFreeMarkupAnnotPointers(&markup, &popup);
    return num;
}

enum class PageChange { Delete, Move };

struct PageChangeCase {
    const char* file;
    PageChange change;
    int a, b; // first and last page, or from and to
    int result;
    // The page objects afterwards, as positions of the pages before (1-based).
    std::vector<int> order;
};

} // namespace

TEST_F(DocumentRobustness, PageChangesOnDamagedTreesReturnAndAreAllOrNothing)
{
    if (!haveFaults())
        GTEST_SKIP() << "no fault files at " << kestrova::test::corpusFolder();
    const PageChangeCase cases[] = {
        // The root's "Parent" names itself, or the root and its kid name each
        // other: mended, and the change goes through.
        {"hang-delete-root-parent-self.pdf", PageChange::Delete, 1, 1, 1, {2}},
        {"hang-delete-parent-cycle-2.pdf", PageChange::Delete, 1, 1, 1, {2}},
        {"hang-move-root-parent-self.pdf", PageChange::Move, 1, 3, 1, {2, 1}},
        {"hang-delete-fuzzed.pdf", PageChange::Delete, 1, 1, 1, {2, 3}},
        // The root lists an object that is missing from the file.
        {"hang-move-fuzzed.pdf", PageChange::Move, 1, 3, 0, {1, 2, 3}},
        // The counts promise more pages than the tree lists: refused.
        {"move-failure-drops-page-count-too-big.pdf", PageChange::Move, 1, 3, 0, {1, 2, 3}},
        {"move-failure-drops-page-count-too-big.pdf", PageChange::Move, 2, 1, 0, {1, 2, 3}},
        {"move-failure-inner-count-wrong.pdf", PageChange::Move, 1, 3, 0, {1, 2, 3}},
        {"move-failure-inner-count-wrong.pdf", PageChange::Delete, 1, 1, 0, {1, 2, 3}},
    };
    for (const PageChangeCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::u16string path = u16Path(faultFile(c.file));
        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        std::vector<int> before = pageObjects(documentOf(h));
        std::string whole = wholeDocument(documentOf(h));
        int result = c.change == PageChange::Delete ? PdfDocDeletePages(&h, c.a, c.b) : PdfDocMovePage(&h, c.a, c.b);
        EXPECT_EQ(result, c.result) << qv::core::lastFailure();
        std::vector<int> expected;
        for (int position : c.order)
            expected.push_back(before[static_cast<size_t>(position - 1)]);
        EXPECT_EQ(pageObjects(documentOf(h)), expected);
        if (result != 1) {
            EXPECT_EQ(wholeDocument(documentOf(h)), whole) << "a failed change altered the document";
        }

        // What a save writes opens with the same pages.
        std::u16string saved = u16Path(dir.file("saved.pdf"));
        ASSERT_EQ(PdfDocSaveToFile(&h, saved.c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        ASSERT_EQ(PdfDocInit(&h, saved.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        EXPECT_EQ(PdfDocGetPageCount(&h), static_cast<int>(expected.size()));
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    }
}

TEST_F(DocumentRobustness, PageChangesAcrossANestedTreeKeepItConsistent)
{
    const PageChangeCase cases[] = {
        {"", PageChange::Delete, 2, 5, 1, {1, 6, 7}},
        {"", PageChange::Delete, 3, 4, 1, {1, 2, 5, 6, 7}},
        {"", PageChange::Delete, 1, 7, 1, {}},
        {"", PageChange::Move, 1, 7, 1, {2, 3, 4, 5, 6, 7, 1}},
        {"", PageChange::Move, 7, 1, 1, {7, 1, 2, 3, 4, 5, 6}},
        {"", PageChange::Move, 4, 2, 1, {1, 4, 2, 3, 5, 6, 7}},
        {"", PageChange::Move, 2, 6, 1, {1, 3, 4, 5, 6, 2, 7}},
        {"", PageChange::Move, 3, 40, 1, {1, 2, 4, 5, 6, 7, 3}},
    };
    std::string path = dir.file("tree.pdf");
    kestrova::test::writeFile(path, nestedTreePdf());
    std::u16string saved = u16Path(dir.file("saved.pdf"));
    for (const PageChangeCase& c : cases) {
        SCOPED_TRACE((c.change == PageChange::Delete ? "delete " : "move ") + std::to_string(c.a) + " " +
                     std::to_string(c.b));
        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        std::vector<int> before = pageObjects(documentOf(h));
        int result = c.change == PageChange::Delete ? PdfDocDeletePages(&h, c.a, c.b) : PdfDocMovePage(&h, c.a, c.b);
        ASSERT_EQ(result, c.result) << qv::core::lastFailure();
        std::vector<int> expected;
        for (int position : c.order)
            expected.push_back(before[static_cast<size_t>(position - 1)]);
        EXPECT_EQ(pageObjects(documentOf(h)), expected);
        EXPECT_EQ(treeFault(documentOf(h)), "");
        ASSERT_EQ(PdfDocSaveToFile(&h, saved.c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        tk::Document reopened = tk::Document::openFile(dir.file("saved.pdf"));
        EXPECT_EQ(pageObjects(reopened), expected);
        EXPECT_EQ(treeFault(reopened), "");
    }
}

// Trees a change cannot be made to soundly: the change fails and leaves the
// document as it was. "Parent" entries that loop or name the wrong node are
// mended as part of a change, which then goes through.
TEST_F(DocumentRobustness, UnsoundPageTreesAreRefusedAndWrongParentsMended)
{
    struct Damage {
        const char* what;
        std::map<int, std::string> bodies;
        int result; // of deleting page 6
    } damages[] = {
        {"C lists A, its own parent", {{5, "<< /Type /Pages /Parent 3 0 R /Kids [9 0 R 10 0 R 3 0 R] /Count 2 >>"}}, 0},
        {"B lists page 1 as well",
         {{4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R 7 0 R] /Count 3 >>"},
          {2, "<< /Type /Pages /Kids [3 0 R 11 0 R 4 0 R] /Count 8 >>"}},
         0},
        {"B lists a page directly",
         {{4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R << /Type /Page >>] /Count 3 >>"},
          {2, "<< /Type /Pages /Kids [3 0 R 11 0 R 4 0 R] /Count 8 >>"}},
         0},
        {"B counts a page too many", {{4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R] /Count 3 >>"}}, 0},
        {"the root has no Kids", {{2, "<< /Type /Pages /Count 7 >>"}}, 0},
        {"the root's parent is C, C's is A, A's the root",
         {{2, "<< /Type /Pages /Parent 5 0 R /Kids [3 0 R 11 0 R 4 0 R] /Count 7 >>"}},
         1},
        {"B names itself as its parent", {{4, "<< /Type /Pages /Parent 4 0 R /Kids [12 0 R 13 0 R] /Count 2 >>"}}, 1},
        {"page 6 names A as its parent",
         {{12, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>"}},
         1},
    };
    std::u16string saved = u16Path(dir.file("saved.pdf"));
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string path = dir.file("damaged.pdf");
        kestrova::test::writeFile(path, nestedTreePdf(damage.bodies));
        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        std::vector<int> before = pageObjects(documentOf(h));
        std::string whole = wholeDocument(documentOf(h));
        EXPECT_EQ(PdfDocDeletePages(&h, 6, 6), damage.result);
        EXPECT_EQ(PdfDocMovePage(&h, 1, 3), damage.result);
        if (damage.result != 1) {
            EXPECT_EQ(pageObjects(documentOf(h)), before);
            EXPECT_EQ(wholeDocument(documentOf(h)), whole) << "a failed change altered the document";
        } else {
            std::vector<int> expected = {8, 9, 7, 10, 11, 13};
            EXPECT_EQ(pageObjects(documentOf(h)), expected);
            EXPECT_EQ(treeFault(documentOf(h)), "");
            ASSERT_EQ(PdfDocSaveToFile(&h, saved.c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
            EXPECT_EQ(treeFault(tk::Document::openFile(dir.file("saved.pdf"))), "");
        }
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    }
}

// Pages copied into an existing file whose page tree loops go in once the
// loop is mended; a target whose tree cannot take them is left untouched.
TEST_F(DocumentRobustness, ExtractingIntoADamagedTargetReturns)
{
    if (!haveFaults())
        GTEST_SKIP() << "no fault files at " << kestrova::test::corpusFolder();
    struct Target {
        const char* file;
        int result;
        int pages; // of the target afterwards
    } targets[] = {
        {"hang-delete-root-parent-self.pdf", 1, 4},
        {"hang-delete-parent-cycle-2.pdf", 1, 4},
        {"move-failure-inner-count-wrong.pdf", 0, 3},
    };
    std::string source = dir.file("source.pdf");
    kestrova::test::writeFile(source, nestedTreePdf());
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, u16Path(source).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    for (const Target& t : targets) {
        SCOPED_TRACE(t.file);
        std::string target = dir.file(t.file);
        std::string original = kestrova::test::readFile(faultFile(t.file));
        kestrova::test::writeFile(target, original);
        for (int mode : {-1, 1}) {
            EXPECT_EQ(PdfDocExtractPages(&h, u16Path(target).c_str(), 2, 3, mode, PDF_SAVE_FULL), t.result)
                << qv::core::lastFailure();
            if (t.result != 1) {
                EXPECT_EQ(kestrova::test::readFile(target), original);
            }
            kestrova::test::writeFile(target, original);
        }
        EXPECT_EQ(PdfDocExtractPages(&h, u16Path(target).c_str(), 2, 3, 1, PDF_SAVE_FULL), t.result);
        EXPECT_EQ(PdfGetPageCountFromFile(u16Path(target).c_str()), t.pages);
    }
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

// MuPDF rebuilds this file from its bytes the first time it meets its broken
// object, which drawing a page does: the edits made before must survive.
TEST_F(DocumentRobustness, EditsSurviveDrawingADamagedFile)
{
    if (!haveFaults())
        GTEST_SKIP() << "no fault files at " << kestrova::test::corpusFolder();
    std::u16string path = u16Path(faultFile("field-edit-lost-after-render-repair.pdf"));
    std::u16string saved = u16Path(dir.file("saved.pdf"));
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    ASSERT_EQ(PdfDocGetPageCount(&h), 3);
    PdfFieldNode* text = fieldNamed(h, u"Text Box 1");
    PdfFieldNode* check = fieldNamed(h, u"Check Box 1");
    ASSERT_TRUE(text && check);
    const int textNum = text->objNum, checkNum = check->objNum;
    EXPECT_EQ(PdfSetTextField(&h, text, "kept after drawing", 0), PDF_FIELD_SET);
    EXPECT_EQ(PdfSetButtonField(&h, check, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
    std::vector<int> pages = pageObjects(documentOf(h));
    EXPECT_EQ(PdfDocMovePage(&h, 1, 3), PDF_PAGES_DONE);
    int note = addNote(h, 1, u"kept note");
    EXPECT_NE(note, 0);
    drawEveryPage(h);
    ASSERT_EQ(PdfDocSaveToFile(&h, saved.c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);

    tk::Document reopened = tk::Document::openFile(dir.file("saved.pdf"));
    EXPECT_EQ(reopened.fetch(textNum).get("V").asText(), "kept after drawing");
    EXPECT_FALSE(reopened.fetch(checkNum).get("V").isName("Off"));
    EXPECT_EQ(pageObjects(reopened), (std::vector<int>{pages[1], pages[2], pages[0]}));
    tk::Obj annots = reopened.pageObject(1).get("Annots");
    bool found = false;
    for (int i = 0; i < annots.size(); ++i)
        found = found || (annots.at(i).num() == note && annots.at(i).get("Contents").asText() == "kept note");
    EXPECT_TRUE(found) << "the note is not on the page";
}

// Streams whose "Length" refers to no number (the stream itself, or two
// streams each other's) are saved with the length of their data: removing
// unused objects put the referred stream into the stream, whose marking never
// ended.
TEST_F(DocumentRobustness, StreamsWhoseLengthIsAStreamAreSaved)
{
    const std::string content = "0 0 1 rg 10 10 50 50 re f";
    kestrova::test::RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int self = pdf.reserve();
    int first = pdf.reserve();
    int second = pdf.reserve();
    pdf.set(self, "<< /Length " + kestrova::test::RawPdf::ref(self) + " >>\nstream\n" + content + "\nendstream");
    pdf.set(first, "<< /Length " + kestrova::test::RawPdf::ref(second) + " >>\nstream\nfirst\nendstream");
    pdf.set(second, "<< /Length " + kestrova::test::RawPdf::ref(first) + " >>\nstream\nsecond\nendstream");
    int page = pdf.add("<< /Type /Page /Parent " + kestrova::test::RawPdf::ref(pages) +
                       " /MediaBox [0 0 200 200] /Contents " + kestrova::test::RawPdf::ref(self) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + kestrova::test::RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + kestrova::test::RawPdf::ref(pages) + " /Extra [" +
                         kestrova::test::RawPdf::ref(first) + " " + kestrova::test::RawPdf::ref(second) + "] >>");
    const std::string path = dir.file("lengths.pdf"), saved = dir.file("saved.pdf");
    kestrova::test::writeFile(path, pdf.bytes(catalog));

    for (int flags : {2, 3, 0, 1}) {
        SCOPED_TRACE(flags);
        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        ASSERT_EQ(PdfDocSaveToFile(&h, u16Path(saved).c_str(), flags), PDF_DOC_DONE) << qv::core::lastFailure();
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        tk::Document reopened = tk::Document::openFile(saved);
        EXPECT_EQ(reopened.pageCount(), 1);
        EXPECT_EQ(reopened.reference(self).streamBytes(), content);
        EXPECT_EQ(reopened.reference(first).streamBytes(), "first");
        EXPECT_EQ(reopened.reference(second).streamBytes(), "second");
    }
}

// A save whose written file does not open again with the document's pages
// fails and leaves its target byte for byte as it was, also when the target is
// the open file itself, and leaves no file behind; the document keeps its
// changes, and the next save that works writes them.
TEST_F(DocumentRobustness, ASaveThatDoesNotOpenAgainLeavesTheTargetAsItWas)
{
    struct Unspoil {
        ~Unspoil() { tk::testing::spoilWrittenFiles(false); }
    } unspoil;
    const std::string original = dir.file("original.pdf"), other = dir.file("other.pdf");
    kestrova::test::writeFile(original, kestrova::test::numberedPagesPdf(3));
    kestrova::test::writeFile(other, "the previous file");
    const std::map<std::string, std::string> before{{original, kestrova::test::readFile(original)},
                                                    {other, "the previous file"}};
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, u16Path(original).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    std::vector<int> pages = pageObjects(documentOf(h));
    ASSERT_EQ(PdfDocMovePage(&h, 1, 3), PDF_PAGES_DONE);
    const std::vector<int> moved{pages[1], pages[2], pages[0]};

    tk::testing::spoilWrittenFiles(true);
    for (int flags : {1, 0, 2, 16}) {
        for (const auto& [target, bytes] : before) {
            SCOPED_TRACE(target + " with flags " + std::to_string(flags));
            EXPECT_EQ(PdfDocSaveToFile(&h, u16Path(target).c_str(), flags), PDF_DOC_FAILED);
            EXPECT_EQ(kestrova::test::readFile(target), bytes);
        }
    }
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.insert(entry.path().string());
    EXPECT_EQ(left, (std::set<std::string>{original, other}));
    EXPECT_EQ(pageObjects(documentOf(h)), moved);

    tk::testing::spoilWrittenFiles(false);
    for (int flags : {1, 1, 0}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(PdfDocSaveToFile(&h, u16Path(original).c_str(), flags), PDF_DOC_DONE) << qv::core::lastFailure();
        EXPECT_EQ(pageObjects(tk::Document::openFile(original)), moved);
        PdfDocHandle again{};
        ASSERT_EQ(PdfDocInit(&again, u16Path(original).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        EXPECT_EQ(PdfDocGetPageCount(&again), 3);
        EXPECT_EQ(PdfDocFree(&again), PDF_DOC_DONE);
    }
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

// Damaged files open with the pages that other readers see, and every save
// writes a file that opens again with those pages and the same password.
TEST_F(DocumentRobustness, DamagedFilesOpenWithTheirPagesAndSaveWhatOpensAgain)
{
    if (!haveFaults())
        GTEST_SKIP() << "no fault files at " << kestrova::test::corpusFolder();
    struct Case {
        const char* file;
        int pages;
        bool encrypted;
    } cases[] = {
        // MuPDF's rebuild of this file finds no pages at all.
        {"open-zero-pages-of-three.pdf", 3, false},
        {"field-edit-lost-after-render-repair.pdf", 3, false},
        // A rebuilt encrypted file: its password entries must be written as read.
        {"resave-breaks-password-leading-junk.pdf", 30, true},
        {"linearize-encrypted-enc1.pdf", 1, true},
        {"leak-linearize-no-resources.pdf", 1, false},
        {"hang-delete-fuzzed.pdf", 3, false},
        {"hang-move-fuzzed.pdf", 3, false},
    };
    std::u16string saved = u16Path(dir.file("saved.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::u16string path = u16Path(faultFile(c.file));
        EXPECT_EQ(PdfGetPageCountFromFile(path.c_str()), c.pages);
        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        EXPECT_EQ(PdfDocGetPageCount(&h), c.pages);
        drawEveryPage(h);
        EXPECT_EQ(PdfDocGetPageCount(&h), c.pages);
        for (int flags : {0, 1, 2, 3, 16, 31}) {
            SCOPED_TRACE(flags);
            ASSERT_EQ(PdfDocSaveToFile(&h, saved.c_str(), flags), PDF_DOC_DONE) << qv::core::lastFailure();
            PdfDocHandle again{};
            EXPECT_EQ(PdfDocInit(&again, saved.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
            EXPECT_EQ(PdfDocGetPageCount(&again), c.pages);
            EXPECT_EQ(documentOf(again).encryption().encrypted, c.encrypted);
            EXPECT_EQ(PdfDocFree(&again), PDF_DOC_DONE);
        }
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    }
}
