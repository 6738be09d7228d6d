// Merging files: page order for tables of entries, the run rule, source
// reuse, failures that leave no output, and annotations that keep their links.
#include "quorvel/assembly.h"
#include "support/fixture_pdf.h"
#include "support/qpdf_check.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/page_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::RawPdf;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

namespace {

// A page of a merged file: which fixture file it comes from (its width: 100
// for "A", 200 for "B" ...) and which of its pages it was.
struct Marker {
    char file;
    // Taken from the page's text; 0 when the content has no "(Page " in it.
    int page;
    friend bool operator==(const Marker&, const Marker&) = default;
};

// Lets a failed comparison print a page list in the same letters and digits as the tables below.
std::ostream& operator<<(std::ostream& out, const Marker& m) { return out << m.file << m.page; }

// Identifies pages by what is in the file and not by what the merge reported. The letter comes
// from the media box and the page number from the text, so both have to survive the copy.
std::vector<Marker> markersOf(const tk::Document& doc)
{
    std::vector<Marker> out;
    for (int n = 1; n <= doc.pageCount(); ++n) {
        tk::Obj page = doc.pageObject(n);
        tk::Obj contents = page.get("Contents");
        // When the contents are an array, its first stream alone is searched.
        std::string text = contents.isArray() ? contents.at(0).streamBytes() : contents.streamBytes();
        auto at = text.find("(Page ");
        double width = tk::readPageBoxes(page).media.normalized().width();
        // A width of 200 gives 'A' + 2 - 1 = 'B', the reverse of the widths set in the fixture.
        // "(Page " has six characters, so the number starts at + 6, and atoi stops at the closing
        // parenthesis.
        out.push_back({static_cast<char>('A' + static_cast<int>(width / 100) - 1),
                       at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6)});
    }
    return out;
}

std::vector<Marker> markersOfFile(const std::string& path) { return markersOf(tk::Document::openFile(path)); }

// "A1 A2 B1" -> markers.
std::vector<Marker> expected(const std::string& text)
{
    std::vector<Marker> out;
    // Each marker takes three characters: letter, digit and space. Page numbers must therefore
    // have one digit. The last marker has no space behind it, which is why the condition looks at
    // i + 1.
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back({text[i], text[i + 1] - '0'});
    return out;
}

// A last page of -1 means up to the end of the source. The cleared structure supplies the zero
// behind the path, so the path has to be shorter than its field.
PdfMergeEntry entry(const std::string& path, int32_t insertAt, int32_t firstPage, int32_t lastPage, int32_t mode = 0)
{
    PdfMergeEntry e;
    std::memset(&e, 0, sizeof e);
    std::u16string wide = u16Path(path);
    wide.copy(e.path, wide.size());
    e.insertAt = insertAt;
    e.firstPage = firstPage;
    e.lastPage = lastPage;
    e.mode = mode;
    return e;
}

class Merge : public kestrova::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A has 2 pages, B 3, C 4, D 1; each its own width.
        const int pages[] = {2, 3, 4, 1};
        for (int i = 0; i < 4; ++i) {
            kestrova::test::FixtureOptions o;
            o.pages = pages[i];
            // The width is what tells the files apart afterwards: 100 for A up to 400 for D. The
            // height is the same for all four.
            o.width = 100.0 * (i + 1);
            o.height = 300;
            kestrova::test::writeFile(file(static_cast<char>('A' + i)), kestrova::test::buildFixturePdf(o));
        }
        A = file('A');
        B = file('B');
        C = file('C');
        D = file('D');
    }
    std::string file(char name) const { return dir.file(std::string(1, name) + ".pdf"); }
    std::string out() const { return dir.file("out.pdf"); }
    int32_t merge(const std::vector<PdfMergeEntry>& entries, const std::string& target)
    {
        return PdfMergeFiles(u16Path(target).c_str(), static_cast<uint32_t>(entries.size()), entries.data(),
                             PDF_SAVE_FULL);
    }
    TempFolder dir;
    std::string A, B, C, D;
};

} // namespace

TEST_F(Merge, PagesLandWhereTheEntriesSay)
{
    struct Case {
        const char* what;
        std::vector<PdfMergeEntry> entries;
        std::string pages;
    };
    // A first entry with position 1 and pages 1 to -1 is the base; without one the pages go into a
    // new document. Positions refer to the document as it stands when the entry's turn comes. For
    // "one source in consecutive entries", C4 is placed first, C1 goes in front of it, and C2 at
    // position 9 lands at the end: C1 C4 C2.
    const Case cases[] = {
        {"base, a file inserted inside it", {entry(A, 1, 1, -1), entry(B, 2, 1, -1)}, "A1 B1 B2 B3 A2"},
        {"base, inserted after its first page", {entry(B, 1, 1, -1), entry(A, 2, 1, -1)}, "B1 A1 A2 B2 B3"},
        {"no base: a new document", {entry(A, 5, 1, -1), entry(B, 1, 1, 2)}, "B1 B2 A1 A2"},
        {"position beyond the end appends", {entry(A, 1, 1, -1), entry(D, 0x7FFFFFFF, 1, -1)}, "A1 A2 D1"},
        {"negative position appends", {entry(A, 1, 1, -1), entry(D, -5, 1, -1)}, "A1 A2 D1"},
        {"position 0 is the front", {entry(A, 1, 1, -1), entry(D, 0, 1, -1)}, "D1 A1 A2"},
        {"position 0 goes first", {entry(A, 1, 1, -1), entry(D, 0, 1, -1)}, "D1 A1 A2"},
        {"a run inside the source", {entry(C, 1, 2, 3)}, "C2 C3"},
        {"from a later page to the end", {entry(C, 1, 3, -1)}, "C3 C4"},
        {"last page beyond the source", {entry(C, 1, 2, 99)}, "C2 C3 C4"},
        {"last page 0 copies nothing", {entry(A, 1, 1, -1), entry(C, 1, 1, 0)}, "A1 A2"},
        {"last below first copies nothing", {entry(A, 1, 1, -1), entry(C, 1, 3, 2)}, "A1 A2"},
        // Only -1 runs to the last page: other negative ends are below the first page.
        {"last page -2 copies nothing", {entry(A, 1, 1, -1), entry(C, 1, 1, -2)}, "A1 A2"},
        {"last page INT_MIN copies nothing", {entry(A, 1, 1, -1), entry(C, 1, 2, INT32_MIN)}, "A1 A2"},
        {"first page 0, last page -3 copies nothing", {entry(A, 1, 1, -1), entry(C, 1, 0, -3)}, "A1 A2"},
        {"one source in consecutive entries", {entry(C, 1, 4, 4), entry(C, 1, 1, 1), entry(C, 9, 2, 2)}, "C1 C4 C2"},
        {"a source used again later", {entry(A, 1, 1, 1), entry(B, 9, 1, 1), entry(A, 9, 2, 2)}, "A1 B1 A2"},
        {"the same page twice", {entry(D, 1, 1, -1), entry(D, 9, 1, 1), entry(D, 1, 1, 1)}, "D1 D1 D1"},
        {"page by page", {entry(A, 1, 1, -1), entry(C, 2, 2, 4, 1)}, "A1 C2 C3 C4 A2"},
        {"the base alone", {entry(B, 1, 1, -1)}, "B1 B2 B3"},
    };
    for (const Case& c : cases) {
        // Removed before each case, so that none can pass on the file of the one before.
        std::remove(out().c_str());
        // The result counts entries and not pages: the base and entries that copy nothing are
        // included.
        ASSERT_EQ(merge(c.entries, out()), static_cast<int32_t>(c.entries.size())) << c.what;
        EXPECT_EQ(markersOfFile(out()), expected(c.pages)) << c.what;
    }
}

TEST_F(Merge, ConsecutiveEntriesShareTheirSourceAndLaterOnesOpenItAgain)
{
    // Within one file, equal numbers mean that both pages use the same font object. Numbers from
    // different files must not be compared.
    auto fontOf = [](const tk::Document& doc, int page) {
        return doc.pageObject(page).get("Resources").get("Font").get("F1").num();
    };
    ASSERT_EQ(merge({entry(C, 1, 1, 1), entry(C, 9, 2, 2)}, out()), 2);
    tk::Document shared = tk::Document::openFile(out());
    EXPECT_EQ(fontOf(shared, 1), fontOf(shared, 2)) << "one source open: its font copied once";

    // The entry for D between the two for C ends the sharing, so the pages to compare are now the
    // first and the third.
    ASSERT_EQ(merge({entry(C, 1, 1, 1), entry(D, 9, 1, 1), entry(C, 9, 2, 2)}, out()), 3);
    tk::Document reopened = tk::Document::openFile(out());
    EXPECT_NE(fontOf(reopened, 1), fontOf(reopened, 3)) << "opened again: copied again";
}

TEST_F(Merge, AFailureEndsTheMergeAndWritesNothing)
{
    std::string locked = dir.file("locked.pdf");
    kestrova::test::writeFile(locked, kestrova::test::encryptedPdf(kestrova::test::FixtureEncryption::Aes128));
    std::string broken = dir.file("broken.pdf");
    // A header with no objects, cross-reference table or trailer behind it, so there is no
    // document to open.
    kestrova::test::writeFile(broken, "%PDF-1.4\nnothing else");
    struct Case {
        const char* what;
        std::vector<PdfMergeEntry> entries;
        // The expected code is -2 less the entries finished before the failure, and a base is not
        // counted among them. With A as the base, then B and C, a broken fourth file gives -2 - 2
        // = -4. When all runs are empty the failure comes after the last entry, so three such
        // entries give -2 - 3 = -5.
        int32_t result;
    };
    const Case cases[] = {
        {"the base cannot be opened", {entry(dir.file("none.pdf"), 1, 1, -1), entry(A, 1, 1, -1)}, -2},
        {"the first entry", {entry(dir.file("none.pdf"), 1, 1, 2)}, -2},
        {"after two entries", {entry(A, 1, 1, -1), entry(B, 1, 1, 1), entry(C, 1, 1, 1), entry(broken, 1, 1, 1)}, -4},
        {"a source that needs a password", {entry(A, 1, 1, 1), entry(locked, 1, 1, 1)}, -3},
        {"a run beginning past the source", {entry(A, 1, 1, 1), entry(B, 1, 4, -1)}, -3},
        {"a run beginning at page 0", {entry(A, 1, 0, 1)}, -2},
        {"a run beginning at page 0 to the end", {entry(A, 1, 0, -1)}, -2},
        // A file without pages would not open again: nothing is written.
        {"the only run is empty", {entry(C, 1, 3, 2)}, -3},
        {"every run is empty", {entry(C, 1, 1, 0), entry(D, 1, 1, -5), entry(B, 9, 2, 1)}, -5},
        {"a path without its terminating zero",
         {entry(A, 1, 1, 1),
          [&] {
              PdfMergeEntry e = entry(B, 1, 1, 1);
              // Fills the path to its last unit, so no zero is left anywhere in the field.
              std::fill(std::begin(e.path), std::end(e.path), u'x');
              return e;
          }()},
         -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge(c.entries, out()), c.result) << c.what;
        // The output is not removed between the cases, so this also holds for all the cases
        // before.
        EXPECT_FALSE(kestrova::test::fileExists(out())) << c.what;
    }
    // A file already at the output stays as it was.
    kestrova::test::writeFile(out(), "earlier");
    // A is the base here and does not count, so the failure of the second entry still gives -2.
    EXPECT_EQ(merge({entry(A, 1, 1, -1), entry(dir.file("none.pdf"), 1, 1, 1)}, out()), -2);
    EXPECT_EQ(kestrova::test::readFile(out()), "earlier");

    // A valid entry, so that each of the three calls below has just one thing wrong with it.
    std::vector<PdfMergeEntry> one = {entry(A, 1, 1, 1)};
    EXPECT_EQ(PdfMergeFiles(nullptr, 1, one.data(), PDF_SAVE_FULL), PDF_MERGE_REFUSED);
    EXPECT_EQ(PdfMergeFiles(u16Path(out()).c_str(), 0, one.data(), PDF_SAVE_FULL), PDF_MERGE_REFUSED);
    EXPECT_EQ(PdfMergeFiles(u16Path(out()).c_str(), 1, nullptr, PDF_SAVE_FULL), PDF_MERGE_REFUSED);
}

// Appending to the first file in place: the output is one of the sources.
TEST_F(Merge, TheOutputMayBeOneOfTheSources)
{
    // The third entry takes a page from A after B has been read, and A is also the target. The
    // sources must therefore be read before the output replaces the file, or the final A1 would
    // come from something else.
    ASSERT_EQ(merge({entry(A, 1, 1, -1), entry(B, 9, 1, -1), entry(A, 9, 1, 1)}, A), 3);
    EXPECT_EQ(markersOfFile(A), expected("A1 A2 B1 B2 B3 A1"));
}

TEST_F(Merge, SimpleMergesBuildTheirEntries)
{
    // The paths stand one after another, each with its own terminating zero. The number of files
    // is passed separately, since the zeros inside the list do not mark its end.
    auto pathList = [](const std::vector<std::string>& paths) {
        std::u16string list;
        for (const std::string& p : paths)
            list += u16Path(p) + u'\0';
        return list;
    };
    std::u16string target = u16Path(out());
    std::u16string three = pathList({A, B, C});
    // First and last page 0 together take the files whole. The first file is the base and the
    // position moves on by the pages inserted: B goes to 2, and its 3 pages send C to 2 + 3 = 5,
    // still in front of A2.
    ASSERT_EQ(PdfMergeFilesSimple(target.c_str(), three.c_str(), 3, 2, 0, 0), 3);
    EXPECT_EQ(markersOfFile(out()), expected("A1 B1 B2 B3 C1 C2 C3 C4 A2"));
    // 0 is the front, as 1 is; a position past the first file, or a negative one, appends the files in turn.
    for (int32_t front : {0, 1}) {
        ASSERT_EQ(PdfMergeFilesSimple(target.c_str(), three.c_str(), 3, front, 0, 0), 3);
        EXPECT_EQ(markersOfFile(out()), expected("B1 B2 B3 C1 C2 C3 C4 A1 A2")) << front;
    }
    // A has two pages, so 3 is the first position behind it.
    for (int32_t end : {-5, 3}) {
        ASSERT_EQ(PdfMergeFilesSimple(target.c_str(), three.c_str(), 3, end, 0, 0), 3);
        EXPECT_EQ(markersOfFile(out()), expected("A1 A2 B1 B2 B3 C1 C2 C3 C4")) << end;
    }

    std::u16string two = pathList({C, B});
    // The run of pages applies to the inserted file and not to the first one: C stays whole, and
    // B2 and B3 go in front of its fourth page.
    ASSERT_EQ(PdfMergeFilesSimple(target.c_str(), two.c_str(), 2, 4, 2, 3), 2);
    EXPECT_EQ(markersOfFile(out()), expected("C1 C2 C3 B2 B3 C4"));

    // Removes the result of the successful merges, so that the check at the end of the test speaks
    // for the refused and failed calls.
    std::remove(out().c_str());
    struct Refused {
        int count;
        int first;
        int last;
    };
    // At least two files are needed. A zero on one side of the run is refused although 0 and 0
    // together are accepted, and -1 does not stand for the last page here as it does in an entry.
    for (const Refused r : {Refused{1, 1, 1}, Refused{2, 0, 1}, Refused{2, 1, 0}, Refused{2, 1, -1}})
        EXPECT_EQ(PdfMergeFilesSimple(target.c_str(), two.c_str(), r.count, 1, r.first, r.last), PDF_MERGE_REFUSED)
            << r.count;
    EXPECT_EQ(PdfMergeFilesSimple(nullptr, two.c_str(), 2, 1, 1, 1), PDF_MERGE_REFUSED);
    EXPECT_EQ(PdfMergeFilesSimple(target.c_str(), nullptr, 2, 1, 1, 1), PDF_MERGE_REFUSED);

    // The page count of a middle file cannot be read: two entries were built.
    std::u16string unreadable = pathList({A, dir.file("none.pdf"), B});
    EXPECT_EQ(PdfMergeFilesSimple(target.c_str(), unreadable.c_str(), 3, 1, 0, 0), PDF_MERGE_BUILD_FAILED - 2);
    // A path too long for an entry.
    std::u16string longPath = pathList({A, B, "/" + std::string(300, 'x')});
    // The path has 301 characters. The entries for A and B were built before it, so the code is
    // the same as for the unreadable file.
    EXPECT_EQ(PdfMergeFilesSimple(target.c_str(), longPath.c_str(), 3, 1, 0, 0), PDF_MERGE_BUILD_FAILED - 2);
    // The last file is not counted: it fails in the merge itself.
    std::u16string lastMissing = pathList({A, B, dir.file("none.pdf")});
    EXPECT_EQ(PdfMergeFilesSimple(target.c_str(), lastMissing.c_str(), 3, 1, 0, 0), PDF_MERGE_BUILD_FAILED);
    EXPECT_FALSE(kestrova::test::fileExists(out()));
}

// A page keeps its annotations; their links lead to the copied pages, and a
// link to a page that was not copied drags nothing of it along.
TEST_F(Merge, AnnotationsComeAlongWithoutThePagesTheyLinkTo)
{
    // Numbers are reserved first because the objects refer to each other in circles: a page names
    // its parent and annotations, and these name pages. The contents are set once all the numbers
    // are known.
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int page[3];
    for (int& p : page)
        p = pdf.reserve();
    // Both arguments are indexes into page and so count from 0: link(1, 2) sits on the second page
    // and leads to the third.
    auto link = [&](int from, int to) {
        return pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P " + RawPdf::ref(page[from]) + " /Dest [" +
                       RawPdf::ref(page[to]) + " /Fit] >>");
    };
    int note = pdf.add("<< /Type /Annot /Subtype /Text /Rect [20 20 40 40] /Contents (kept) /P " +
                       RawPdf::ref(page[1]) + " >>");
    int toNext = link(1, 2);
    int toFirst = link(1, 0);
    for (int i = 0; i < 3; ++i) {
        int content = pdf.addStream("<< >>", "BT /F1 12 Tf 10 10 Td (Page " + std::to_string(i + 1) + ") Tj ET");
        // The middle page alone has annotations. Their order, note, next, first, is the one the
        // checks below rely on for indexes 0 to 2.
        std::string annots =
            i == 1 ? " /Annots [" + RawPdf::ref(note) + " " + RawPdf::ref(toNext) + " " + RawPdf::ref(toFirst) + "]"
                   : "";
        pdf.set(page[i],
                "<< /Type /Page /Parent " + RawPdf::ref(pages) + " /Contents " + RawPdf::ref(content) + annots + " >>");
    }
    // The media box stands on the page tree node and not on the pages, so a copied page has to be
    // given it or inherit it again in the new file.
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page[0]) + " " + RawPdf::ref(page[1]) + " " +
                       RawPdf::ref(page[2]) + "] /Count 3 /MediaBox [0 0 100 300] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    std::string linked = dir.file("linked.pdf");
    kestrova::test::writeFile(linked, pdf.bytes(catalog));

    // Copies the second and third page, which become pages 1 and 2 of the output. The target of
    // toFirst is left behind.
    ASSERT_EQ(merge({entry(linked, 1, 2, 3)}, out()), 1);
    tk::Document doc = tk::Document::openFile(out());
    ASSERT_EQ(doc.pageCount(), 2);
    tk::Obj first = doc.pageObject(1), second = doc.pageObject(2);
    tk::Obj annots = first.get("Annots");
    ASSERT_EQ(annots.size(), 3);
    EXPECT_EQ(annots.at(0).get("Contents").asBytes(), "kept");
    // The annotation's own way back to its page has to lead to the copy too, not just the links.
    EXPECT_TRUE(annots.at(0).get("P").sameObject(first));
    EXPECT_TRUE(annots.at(1).get("Dest").at(0).sameObject(second)) << "a link between copied pages";
    // The link keeps its destination array, with null in the place of the page.
    EXPECT_TRUE(annots.at(2).get("Dest").at(0).isNull()) << "a link to a page left behind";
    // Goes through all objects of the file and not just those the pages reach, since a page
    // dragged along would not show in the page count. Object 0 is the head of the free list in a
    // PDF, so the numbers start at 1.
    for (int n = 1; n < doc.objectCount(); ++n) {
        const tk::Obj object = doc.reference(n);
        if (object.isStream()) {
            EXPECT_EQ(object.streamBytes().find("Page 1)"), std::string::npos) << "page 1 came along";
        }
    }
    EXPECT_EQ(doc.pageObject(1).get("MediaBox").at(2).asReal(), 100) << "inherited box";
}

// The merged file holds what its pages need, compactly: streams that a source
// left without a filter are compressed, objects nothing refers to stay behind,
// and qpdf finds nothing to say about the file.
TEST_F(Merge, TheMergedFileIsCompactAndClean)
{
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    // Twenty similar lines, so that compression has something to gain. The ' operator moves down
    // by the leading of 12 before it shows its text, so no separate moves are needed.
    std::string text = "BT /F1 10 Tf 12 TL 20 280 Td\n";
    for (int line = 0; line < 20; ++line)
        text += "(Page 1, line " + std::to_string(line) + " of text that compresses well) '\n";
    text += "ET\n";
    const int content = pdf.addStream("<< >>", text);
    // No object refers to this stream, and its key and size make it easy to notice if it is
    // copied.
    pdf.addStream("<< /Marker (left behind) >>", std::string(4000, 'x'));
    const int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) +
                             " /MediaBox [0 0 100 300] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                             "/BaseFont /Helvetica >> >> >> /Contents " +
                             RawPdf::ref(content) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    const std::string plain = dir.file("plain.pdf");
    kestrova::test::writeFile(plain, pdf.bytes(catalog));

    // The last page is given as 1 and not -1, so the plain file is no base and its page is copied
    // into a new document. With the three pages of B that makes four.
    ASSERT_EQ(merge({entry(plain, 1, 1, 1), entry(B, 9, 1, -1)}, out()), 2);
    tk::Document doc = tk::Document::openFile(out());
    ASSERT_EQ(doc.pageCount(), 4);
    // The bytes are compared after decoding, so the compression checked below must not change the
    // content.
    EXPECT_EQ(doc.pageObject(1).get("Contents").streamBytes(), text);
    int streams = 0;
    for (int n = 1; n < doc.objectCount(); ++n) {
        // Adds the object number to any failure reported in this pass of the loop.
        SCOPED_TRACE(n);
        const tk::Obj object = doc.reference(n);
        EXPECT_FALSE(object.isDict() && object.has("Marker")) << "an object nothing refers to came along";
        if (!object.isStream())
            continue;
        ++streams;
        EXPECT_EQ(object.get("Filter").asName(), "FlateDecode");
    }
    // Makes sure that the filter check above was reached: a file in which no streams were found
    // would pass the loop without it.
    EXPECT_GT(streams, 1);
    // The qpdf check is an extra where the tool is installed; the checks above do not depend on
    // it.
    if (kestrova::test::qpdfAvailable()) {
        const kestrova::test::QpdfCheck check = kestrova::test::qpdfCheck(out());
        EXPECT_TRUE(check.clean()) << check.output;
    }
}
