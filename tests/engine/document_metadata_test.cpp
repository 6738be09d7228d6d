// Document metadata through the exports: the outline tree, the information
// dictionary and page mode in the PowerDoc record, writing and erasing
// information entries, and the permission word of encrypted files.
#include "core/base/engine_document.h"
#include "quorvel/handle.h"
#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"
#include "support/fixture_pdf.h"
#include "support/packed_field.h"
#include "support/raw_pdf.h"
#include "support/row_name.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kestrova::test::fieldValue;
using kestrova::test::FixtureEncryption;
using kestrova::test::RawPdf;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

namespace {

// Fixture of the tests in this file. The folder member gives a test its own place for files, and
// the counter keeps the names apart, so a test can open several documents without one file
// overwriting another that is still open.
class DocumentMetadata : public kestrova::test::EngineTest {
protected:
    TempFolder dir;
    // Number of the last file written. It is raised before use, so the first document is
    // "doc1.pdf"; the owner password test also builds the name of its saved copy from it.
    int files = 0;

    // Opens `bytes` (written to a file) into `h`; the open's result.
    int open(PdfDocHandle& h, const std::string& bytes, const char16_t* password = nullptr)
    {
        std::string path = dir.file("doc" + std::to_string(++files) + ".pdf");
        kestrova::test::writeFile(path, bytes);
        // The result is handed back unchecked, so that a test can assert it next to the input that
        // caused it. A null password means that none is given.
        return PdfDocInit(&h, u16Path(path).c_str(), 0, password, 1);
    }
};

// An open document, freed at the end of its scope.
struct OpenDoc {
    // Zeroed, because the destructor decides by `h.document` whether there is anything to free. An
    // object whose open never ran or left no document is then skipped.
    PdfDocHandle h{};
    ~OpenDoc()
    {
        if (h.document)
            PdfDocFree(&h);
    }
};

// A PowerDoc record after PowerDocCreate, freed at the end of its scope.
struct Record {
    // Zeroing alone is not enough: the readers refuse a record that has not been through
    // PowerDocCreate with -3, as RecordReadersCheckTheirArguments shows. Tests that need such a
    // raw record declare a bare PowerDoc instead.
    PowerDoc doc{};
    Record() { PowerDocCreate(&doc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0); }
    ~Record() { PowerDocFree(&doc); }
};

// A tree, freed at the end of its scope.
struct Tree {
    // Starts as null and may be null again at the end: freeing a null head is allowed and only
    // reports that there was nothing to free. A test may therefore free the tree itself before
    // this destructor runs.
    PowerDocBookmark* head = nullptr;
    ~Tree() { Pdf2PowerDocFreeBookmarks(&head); }
};

// Makes a null pointer comparable and printable. Null becomes the text "(null)" and not an empty
// string, so an absent value and an empty one stay different in the comparisons.
std::u16string text(const char16_t* s) { return s ? std::u16string(s) : u"(null)"; }

// Three pages (objects 3, 4, 5) and whatever objects the caller adds; the
// catalogue gets `catalogExtra`.
struct OutlineFile {
    // Must stay the first member: the numbers below are initialised from it in the order of
    // declaration, which gives the catalogue object 1, the page tree 2 and the pages 3 to 5.
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int page[3] = {pdf.reserve(), pdf.reserve(), pdf.reserve()};

    // Writes the bodies of the reserved objects and then the whole file, so callers add or set
    // their own objects first and call this last. Both extra arguments are raw PDF text put into a
    // dictionary as it stands; an empty one adds no key.
    std::string bytes(const std::string& catalogExtra, const std::string& trailerExtra = "")
    {
        for (int p : page)
            pdf.set(p, "<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 200 200] >>");
        pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page[0]) + " " + RawPdf::ref(page[1]) + " " +
                           RawPdf::ref(page[2]) + "] /Count 3 >>");
        pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " " + catalogExtra + " >>");
        return pdf.bytes(catalog, trailerExtra);
    }
};

// The outline of the tests: three levels, every kind of action, colours and
// flags, destinations explicit, by name (in the catalogue's "Dests" and in
// the "Dests" name tree) and as an item's own "Dest".
std::string outlinePdf()
{
    OutlineFile f;
    RawPdf& pdf = f.pdf;
    auto r = RawPdf::ref;
    // All items get their numbers before a body is written, because the bodies point forwards
    // (/First, /Next) as well as back (/Parent, /Prev).
    int root = pdf.reserve();
    int chapter = pdf.reserve(), section = pdf.reserve(), deep = pdf.reserve(), named = pdf.reserve();
    int remote = pdf.reserve(), web = pdf.reserve(), emptyUri = pdf.reserve(), launch = pdf.reserve();
    int untitled = pdf.reserve();
    // The destination is wrapped in a dictionary under /D instead of being a bare array. It is the
    // one case here whose left and top are expected to arrive, as 100 and 700.
    int introDest = pdf.add("<< /D [" + r(f.page[0]) + " /XYZ 100 700 0] >>");
    // A name tree of two levels: the root holds only /Kids, and the leaf holds the names with
    // their /Limits. A lookup of "intro" has to go down through the kid to find it.
    int tree =
        pdf.add("<< /Kids [" +
                std::to_string(pdf.add("<< /Limits [(a) (z)] /Names [(intro) " + r(introDest) + "] >>")) + " 0 R] >>");
    pdf.set(root, "<< /Type /Outlines /First " + r(chapter) + " /Last " + r(untitled) + " >>");
    // The page reference is to the second page, which is read back as destPage 2, since pages
    // count from 1. The colour 1 0.5 0 becomes 255, 127, 0.
    pdf.set(chapter, "<< /Title (Chapter 1) /Parent " + r(root) + " /A << /S /GoTo /D [" + r(f.page[1]) +
                         " /Fit] >> /C [1 0.5 0] /F 2 /First " + r(section) + " /Last " + r(named) + " /Next " +
                         r(remote) + " >>");
    // Uses the item's own /Dest instead of an action, and is read as the same kind, 1, as the
    // /GoTo items.
    pdf.set(section, "<< /Title (Section 1.1) /Parent " + r(chapter) + " /Dest [" + r(f.page[2]) +
                         " /XYZ 10 20 0] /First " + r(deep) + " /Last " + r(deep) + " /Next " + r(named) + " >>");
    // The destination is a name object, looked up in the catalogue's /Dests dictionary. The named
    // item below uses a string instead, which is looked up in the name tree.
    pdf.set(deep, "<< /Title (Deep) /Parent " + r(section) + " /Dest /Chap /C [0 0 0.2] /F 1 >>");
    pdf.set(named,
            "<< /Title (Named) /Parent " + r(chapter) + " /A << /S /GoTo /D (intro) >> /Prev " + r(section) + " >>");
    // A page in another file cannot be referenced as an object, so the destination holds the plain
    // number 4, which comes out as destPage 4 unchanged.
    pdf.set(remote, "<< /Title (Remote) /Parent " + r(root) +
                        " /A << /S /GoToR /F << /Type /Filespec /F (other.pdf) >> /D [4 /Fit] >> /Next " + r(web) +
                        " >>");
    pdf.set(web, "<< /Title (Web) /Parent " + r(root) + " /A << /S /URI /URI (https://example.com/) >> /Next " +
                     r(emptyUri) + " >>");
    // An action that is present but leads nowhere: the empty address makes the item read as kind 0
    // with a null target, not as kind 6 with an empty one.
    pdf.set(emptyUri,
            "<< /Title (Empty URI) /Parent " + r(root) + " /A << /S /URI /URI () >> /Next " + r(launch) + " >>");
    // The title is UTF-16 with a byte order mark (FEFF), so 00DC is "Ü" and 00EF is "ï". The
    // launch action is read as kind 0 and its file name is not passed on.
    pdf.set(launch, "<< /Title <FEFF00DC006E00EF0063006F00640065> /Parent " + r(root) +
                        " /A << /S /Launch /F (x.exe) >> /Next " + r(untitled) + " >>");
    // Has neither a title nor a destination that can be resolved. It must still appear in the
    // tree, with a null title and kind 0.
    pdf.set(untitled, "<< /Parent " + r(root) + " /Dest /Missing >>");
    return f.bytes("/Outlines " + r(root) + " /Dests << /Chap [" + r(f.page[1]) + " /FitH 500] >> /Names << /Dests " +
                   r(tree) + " >>");
}

// Items given by their bodies (without "<<" and ">>"); "@n" in a body stands
// for the reference to item n.
std::string outlineOf(const std::vector<std::string>& items)
{
    OutlineFile f;
    int root = f.pdf.reserve();
    std::vector<int> nums;
    // A first pass reserves the numbers, so that a body can refer to itself, to an earlier item or
    // to a later one. The loops in the tests depend on that.
    for (size_t i = 0; i < items.size(); ++i)
        nums.push_back(f.pdf.reserve());
    for (size_t i = 0; i < items.size(); ++i) {
        std::string body = items[i];
        for (size_t n = 0; n < nums.size(); ++n) {
            std::string tag = "@" + std::to_string(n);
            // The tag is searched with the space behind it, so "@1" does not match the start of
            // "@12". A reference in a body must therefore be followed by a space. Only the tag is
            // replaced, the space stays, and the search starts over until no tag is left.
            for (size_t at; (at = body.find(tag + " ")) != std::string::npos;)
                body.replace(at, tag.size(), RawPdf::ref(nums[n]));
        }
        f.pdf.set(nums[i], "<< " + body + " >>");
    }
    // The outline starts at item 0, so the list must not be empty. The other items are reached
    // only through the links in the bodies.
    f.pdf.set(root, "<< /Type /Outlines /First " + RawPdf::ref(nums[0]) + " >>");
    return f.bytes("/Outlines " + RawPdf::ref(root));
}

// The titles of the tree, depth first, each behind its level.
std::string walk(const PowerDocBookmark* b)
{
    // Goes along the siblings in the loop and down to the children by recursion, so the tree must
    // be finite. The number printed is the level stored in the node, not the depth of the
    // recursion, which puts the reader's own numbering to the test.
    std::string out;
    for (; b; b = b->next) {
        out += std::to_string(b->level) + ":";
        for (const char16_t* c = b->title; c && *c; ++c) // UTF-8, for the characters of the tests
            if (*c < 0x80) {
                out += static_cast<char>(*c);
            } else {
                // Two bytes cover characters up to U+07FF. For "Ü", U+00DC, the first is 0xC0 | 3
                // = 0xC3 and the second is 0x80 | 0x1C = 0x9C.
                out += static_cast<char>(0xC0 | (*c >> 6));
                out += static_cast<char>(0x80 | (*c & 0x3F));
            }
        out += " ";
        out += walk(b->firstChild);
    }
    return out;
}

} // namespace

TEST_F(DocumentMetadata, OutlineItemsOfEveryKind)
{
    OpenDoc d;
    ASSERT_EQ(open(d.h, outlinePdf()), 1);
    Tree t;
    ASSERT_EQ(Pdf2PowerDocExtractBookmarks(&d.h, &t.head), PDF_BOOKMARKS_DONE);
    // The last entry is the item without a title: its level and colon are followed directly by the
    // separating space.
    EXPECT_EQ(walk(t.head), "0:Chapter 1 1:Section 1.1 2:Deep 1:Named 0:Remote 0:Web 0:Empty URI 0:Ünïcode 0: ");

    const PowerDocBookmark* chapter = t.head;
    EXPECT_EQ(chapter->kind, 1);
    EXPECT_EQ(chapter->destPage, 2);
    EXPECT_EQ(chapter->destFit, 1); // Fit
    EXPECT_EQ(chapter->red, 255);
    // 0.5 * 255 is 127.5, and the fraction is dropped, not rounded up to 128.
    EXPECT_EQ(chapter->green, 127);
    EXPECT_EQ(chapter->blue, 0);
    EXPECT_EQ(chapter->flags, 2);
    EXPECT_EQ(chapter->target, nullptr);

    // One row for each remaining node. The target is a string and not a pointer, so that null can
    // be expected as "(null)" through text().
    struct Expect {
        const PowerDocBookmark* node;
        int kind, page, fit, left, top, zoom;
        std::u16string target;
    };
    const PowerDocBookmark* section = chapter->firstChild;
    const PowerDocBookmark* remote = chapter->next;
    const PowerDocBookmark* web = remote->next;
    // Two steps on from the web item, past the one with the empty address, which the table reaches
    // as `web->next`.
    const PowerDocBookmark* launch = web->next->next;
    // The fit codes seen here are 0 for /XYZ, 1 for /Fit and 2 for /FitH. The section asks for
    // /XYZ 10 20 and still reads 0 for both, and the 500 of the /FitH destination is not reported
    // either. The remote item has /Fit in the file, but its destFit stays 0.
    Expect cases[] = {
        // An explicit destination array leaves left, top and zoom at 0.
        {section, 1, 3, 0, 0, 0, 0, u"(null)"},
        // A name in the catalogue's "Dests".
        {section->firstChild, 1, 2, 2, 0, 0, 0, u"(null)"},
        // A string of the name tree standing for a destination dictionary.
        {section->next, 1, 1, 0, 100, 700, 0, u"(null)"},
        {remote, 2, 4, 0, 0, 0, 0, u"other.pdf"},
        {web, 6, 0, 0, 0, 0, 0, u"https://example.com/"},
        {web->next, 0, 0, 0, 0, 0, 0, u"(null)"},
        {launch, 0, 0, 0, 0, 0, 0, u"(null)"},
        // A name that resolves to nothing.
        {launch->next, 0, 0, 0, 0, 0, 0, u"(null)"},
    };
    for (const Expect& e : cases) {
        // Label for a failure. walk() carries on into the following siblings, so the text is cut
        // to 20 characters, enough to recognise the node.
        std::string what = std::to_string(e.node->level) + " " + walk(e.node).substr(0, 20);
        EXPECT_EQ(e.node->kind, e.kind) << what;
        EXPECT_EQ(e.node->destPage, e.page) << what;
        EXPECT_EQ(e.node->destFit, e.fit) << what;
        EXPECT_EQ(e.node->destLeft, e.left) << what;
        EXPECT_EQ(e.node->destTop, e.top) << what;
        EXPECT_EQ(e.node->destZoom, e.zoom) << what;
        EXPECT_EQ(text(e.node->target), e.target) << what;
    }
    // 0.2 * 255 = 51.
    EXPECT_EQ(section->firstChild->blue, 51);
    EXPECT_EQ(section->firstChild->flags, 1);
    EXPECT_EQ(launch->next->title, nullptr);

    // Freeing clears the caller's pointer, which makes a second call harmless: it finds null and
    // reports that there was nothing to free. The destructor of `t` later makes a third such call.
    EXPECT_EQ(Pdf2PowerDocFreeBookmarks(&t.head), PDF_BOOKMARKS_DONE);
    EXPECT_EQ(t.head, nullptr);
    EXPECT_EQ(Pdf2PowerDocFreeBookmarks(&t.head), PDF_BOOKMARKS_NONE);
}

// In each case the reader has to end by itself, report that it stopped, and leave the items read
// so far in a tree that can be walked and freed.
TEST_F(DocumentMetadata, OutlinesThatLoopOrNestTooDeepStopWithWhatWasRead)
{
    std::string tooDeep;
    {
        std::vector<std::string> items;
        // A single chain of 70 items, each the first child of the one before. The last gets no
        // /First, so the chain has an end and only its depth can stop the reader.
        for (int i = 0; i < 70; ++i)
            items.push_back("/Title (x) " + (i + 1 < 70 ? "/First @" + std::to_string(i + 1) + " " : std::string()));
        tooDeep = outlineOf(items);
    }
    struct Case {
        const char* what;
        std::string file;
        std::string read;
    } cases[] = {
        {"siblings loop", outlineOf({"/Title (a) /Next @1 ", "/Title (b) /Next @0 "}), "0:a 0:b "},
        {"a child is its parent", outlineOf({"/Title (a) /First @0 "}), "0:a "},
        {"a grandchild leads back up",
         outlineOf({"/Title (a) /First @1 ", "/Title (b) /First @2 ", "/Title (c) /Next @0 "}), "0:a 1:b 2:c "},
    };
    for (const Case& c : cases) {
        OpenDoc d;
        ASSERT_EQ(open(d.h, c.file), 1) << c.what;
        Tree t;
        // Only an expectation, so that the partial tree is still compared when the result code is
        // wrong.
        EXPECT_EQ(Pdf2PowerDocExtractBookmarks(&d.h, &t.head), PDF_BOOKMARKS_STOPPED) << c.what;
        EXPECT_EQ(walk(t.head), c.read) << c.what;
    }
    OpenDoc d;
    ASSERT_EQ(open(d.h, tooDeep), 1);
    Tree t;
    EXPECT_EQ(Pdf2PowerDocExtractBookmarks(&d.h, &t.head), PDF_BOOKMARKS_STOPPED);
    int levels = 0;
    for (const PowerDocBookmark* b = t.head; b; b = b->firstChild)
        ++levels;
    // Of the 70 levels the first 64 are kept, that is levels 0 to 63. Every item has at most one
    // child, so counting along firstChild measures the whole depth.
    EXPECT_EQ(levels, 64);
}

TEST_F(DocumentMetadata, BookmarkArgumentsAndDocumentsWithoutOutline)
{
    OpenDoc d;
    ASSERT_EQ(open(d.h, kestrova::test::numberedPagesPdf(1)), 1);
    // A value the function could not have produced, to tell "left alone" from "set to null". It
    // lives on the stack, so the pointer must be null again before it is passed to the free
    // function.
    PowerDocBookmark sentinel{};
    PowerDocBookmark* head = &sentinel;
    EXPECT_EQ(Pdf2PowerDocExtractBookmarks(nullptr, &head), PDF_BOOKMARKS_STOPPED);
    // With a null handle the output is not touched, while the calls below that get a handle and an
    // output pointer clear it.
    EXPECT_EQ(head, &sentinel);
    EXPECT_EQ(Pdf2PowerDocExtractBookmarks(&d.h, nullptr), PDF_BOOKMARKS_STOPPED);
    // A document without an outline counts as success with an empty tree. Only a handle with no
    // document in it, further down, gives PDF_BOOKMARKS_NONE.
    EXPECT_EQ(Pdf2PowerDocExtractBookmarks(&d.h, &head), PDF_BOOKMARKS_DONE);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(Pdf2PowerDocFreeBookmarks(&head), PDF_BOOKMARKS_NONE);
    EXPECT_EQ(Pdf2PowerDocFreeBookmarks(nullptr), PDF_BOOKMARKS_STOPPED);
    PdfDocHandle empty{};
    head = &sentinel;
    EXPECT_EQ(Pdf2PowerDocExtractBookmarks(&empty, &head), PDF_BOOKMARKS_NONE);
    EXPECT_EQ(head, nullptr);
}

namespace {

// The information dictionary hangs on the trailer and not on the catalogue, so its reference goes
// into the second argument of bytes().
std::string infoPdf(const std::string& info)
{
    OutlineFile f;
    int infoNum = f.pdf.add(info);
    return f.bytes("", "/Info " + RawPdf::ref(infoNum));
}

} // namespace

TEST_F(DocumentMetadata, InformationDictionaryIntoTheRecord)
{
    OpenDoc d;
    // The entries cover the forms a value can take: a UTF-16 title, an empty author, plain
    // strings, a full date with an offset from UTC, and a date that consists of a year only.
    ASSERT_EQ(open(d.h, infoPdf("<< /Title <FEFF0054007200EB0066> /Author () /Creator (Writer) /Producer (Press) "
                                "/Subject (Things) /Keywords (a, b) /CreationDate (D:20200102030405+05'30') "
                                "/ModDate (D:2020) >>")),
              1);
    Record r;
    ASSERT_EQ(Pdf2PowerDocExtractDocProperties(&d.h, &r.doc), PDF_METADATA_DONE);
    EXPECT_EQ(text(r.doc.title), u"Trëf");
    // An empty string in the file is read as null, just like a missing entry.
    EXPECT_EQ(r.doc.author, nullptr);
    EXPECT_EQ(text(r.doc.creator), u"Writer");
    EXPECT_EQ(text(r.doc.producer), u"Press");
    EXPECT_EQ(text(r.doc.subject), u"Things");
    EXPECT_EQ(text(r.doc.keywords), u"a, b");
    const PowerDocDate& c = r.doc.creationDate;
    EXPECT_EQ(fieldValue(c.valid), 1);
    EXPECT_EQ(fieldValue(c.year), 2020);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 2);
    EXPECT_EQ(c.hour, 3);
    EXPECT_EQ(c.minute, 4);
    EXPECT_EQ(c.second, 5);
    EXPECT_EQ(fieldValue(c.utSign), '+');
    EXPECT_EQ(c.utHours, 5);
    EXPECT_EQ(c.utMinutes, 30);
    const PowerDocDate& m = r.doc.modDate;
    EXPECT_EQ(fieldValue(m.valid), 1);
    EXPECT_EQ(fieldValue(m.year), 2020);
    // A date without a time zone has the sign 0, which differs from 'Z', '+' and '-'. The year
    // alone is enough for the date to be valid.
    EXPECT_EQ(fieldValue(m.utSign), 0);
    EXPECT_EQ(r.doc.isLinearized, 0);

    // Again: the strings are replaced and the old ones freed (the sanitizer
    // build finds a leak).
    ASSERT_EQ(Pdf2PowerDocExtractDocProperties(&d.h, &r.doc), PDF_METADATA_DONE);
    EXPECT_EQ(text(r.doc.title), u"Trëf");
}

// An encrypted file opened with its user password gives its information as
// written, not the still-encrypted bytes of its strings.
TEST_F(DocumentMetadata, TheInformationOfAnEncryptedFileIsReadDecrypted)
{
    for (FixtureEncryption encryption : {FixtureEncryption::Rc4_40, FixtureEncryption::Rc4_128,
                                         FixtureEncryption::Aes128, FixtureEncryption::Aes256}) {
        // The four encryptions run in one test, so the trace adds the number of the current one to
        // a failure message.
        SCOPED_TRACE(static_cast<int>(encryption));
        kestrova::test::FixtureOptions o;
        o.encryption = encryption;
        o.userPassword = "user";
        o.ownerPassword = "owner";
        o.info = {{"Creator", "Writer"}, {"Producer", "LibreOffice 6.4"}, {"CreationDate", "D:20200102030405Z"}};
        OpenDoc d;
        ASSERT_EQ(open(d.h, kestrova::test::buildFixturePdf(o), u"user"), 1);
        Record r;
        ASSERT_EQ(Pdf2PowerDocExtractDocProperties(&d.h, &r.doc), PDF_METADATA_DONE);
        EXPECT_EQ(text(r.doc.creator), u"Writer");
        EXPECT_EQ(text(r.doc.producer), u"LibreOffice 6.4");
        EXPECT_EQ(fieldValue(r.doc.creationDate.valid), 1);
        EXPECT_EQ(fieldValue(r.doc.creationDate.year), 2020);
        EXPECT_EQ(r.doc.creationDate.second, 5);
    }
}

TEST_F(DocumentMetadata, DatesThatAreNoDatesOnlyClearValid)
{
    OpenDoc d;
    ASSERT_EQ(open(d.h, infoPdf("<< /CreationDate (yesterday) >>")), 1);
    Record r;
    // The fields are filled beforehand to see what the reader leaves alone. The creation date
    // cannot be parsed and the modification date is missing; both only lose `valid`, and 1999 and
    // 9 stay. Callers must therefore check `valid` before they use any other field.
    r.doc.creationDate.valid = 1;
    r.doc.creationDate.year = 1999;
    r.doc.modDate.valid = 1;
    r.doc.modDate.day = 9;
    ASSERT_EQ(Pdf2PowerDocExtractDocProperties(&d.h, &r.doc), PDF_METADATA_DONE);
    EXPECT_EQ(fieldValue(r.doc.creationDate.valid), 0);
    EXPECT_EQ(fieldValue(r.doc.creationDate.year), 1999);
    EXPECT_EQ(fieldValue(r.doc.modDate.valid), 0);
    EXPECT_EQ(r.doc.modDate.day, 9);
}

TEST_F(DocumentMetadata, RecordReadersCheckTheirArguments)
{
    OpenDoc d;
    ASSERT_EQ(open(d.h, kestrova::test::numberedPagesPdf(1)), 1);
    Record r;
    PowerDoc raw{};
    PdfDocHandle empty{};
    // Both readers share one signature and one set of codes: -1 for a null handle, -2 for a null
    // record, -3 for a record that was not created, -7 for a handle without a document, and 1 for
    // success.
    for (auto read : {Pdf2PowerDocExtractDocProperties, Pdf2PowerDocExtractDocPref}) {
        EXPECT_EQ(read(nullptr, &r.doc), -1);
        EXPECT_EQ(read(&d.h, nullptr), -2);
        EXPECT_EQ(read(&d.h, &raw), -3);
        EXPECT_EQ(read(&empty, &r.doc), -7);
        EXPECT_EQ(read(&d.h, &r.doc), 1);
    }
}

namespace {

// `mode` is the raw PDF value written behind the key, slash or brackets included; an empty one
// leaves the key out. `code` is the number expected in the record.
struct PageMode {
    const char* name;
    const char* mode;
    int32_t code;
};

// 0 stands for /UseNone but also for an unknown name, a value of the wrong type and a missing key,
// so the record cannot tell these apart. "(UseThumbs)" is a string and not a name, and is not
// accepted although the letters match.
const PageMode kPageModes[] = {
    {"UseOutlines", "/UseOutlines", 1},
    {"UseThumbs", "/UseThumbs", 2},
    {"FullScreen", "/FullScreen", 3},
    {"UseOC", "/UseOC", 4},
    {"UseAttachments", "/UseAttachments", 5},
    {"UseNone", "/UseNone", 0},
    {"AnUnknownName", "/Foo", 0},
    {"AString", "(UseThumbs)", 0},
    {"None", "", 0},
};

class DocumentMetadataPageMode : public DocumentMetadata, public ::testing::WithParamInterface<PageMode> {};

} // namespace

TEST_P(DocumentMetadataPageMode, IsRead)
{
    const PageMode& c = GetParam();
    OpenDoc d;
    OutlineFile f;
    ASSERT_EQ(open(d.h, f.bytes(*c.mode ? std::string("/PageMode ") + c.mode : "")), 1);
    Record r;
    ASSERT_EQ(Pdf2PowerDocExtractDocPref(&d.h, &r.doc), PDF_METADATA_DONE);
    EXPECT_EQ(r.doc.pageMode, c.code);
}

// GoogleTest needs unique test names made of letters, digits and underscores, a form that the
// `name` strings of the rows keep.
INSTANTIATE_TEST_SUITE_P(Modes, DocumentMetadataPageMode, ::testing::ValuesIn(kPageModes), kestrova::test::RowName());

TEST_F(DocumentMetadata, SetEraseSaveAndReopen)
{
    // Declared outside the block, because the path is needed again after the first document has
    // been closed at the block's end. What is read afterwards can then only come from the file.
    std::string saved = dir.file("saved.pdf");
    {
        OpenDoc d;
        ASSERT_EQ(open(d.h, kestrova::test::numberedPagesPdf(1)), 1);
        EXPECT_EQ(Pdf2PowerDocSetDocProperties(nullptr, 4, u"x"), PDF_METADATA_NULL_HANDLE);
        // Selectors run from 1 to 8; these values lie just outside both ends, plus a negative one.
        for (int32_t selector : {0, 9, -1})
            EXPECT_EQ(Pdf2PowerDocSetDocProperties(&d.h, selector, u"x"), PDF_METADATA_BAD_SELECTOR) << selector;
        PdfDocHandle empty{};
        EXPECT_EQ(Pdf2PowerDocSetDocProperties(&empty, 4, u"x"), PDF_METADATA_NOT_WRITTEN);
        // Erasing from a document without information changes nothing.
        EXPECT_EQ(Pdf2PowerDocSetDocProperties(&d.h, 4, nullptr), PDF_METADATA_DONE);

        // In selector order: author, creator, producer, title, subject, keywords, creation date,
        // modification date. Selector 4, for example, takes values[3], the title, whose characters
        // beyond Latin-1 have to survive the saving.
        const char16_t* values[] = {u"Ann",
                                    u"Writer",
                                    u"Press",
                                    u"Grüße 東京",
                                    u"Things",
                                    u"k1, k2",
                                    u"D:20211231235959Z",
                                    u"D:20220101000000-02'00'"};
        for (int32_t selector = 1; selector <= 8; ++selector)
            EXPECT_EQ(Pdf2PowerDocSetDocProperties(&d.h, selector, values[selector - 1]), PDF_METADATA_DONE)
                << selector;
        // A null value erases the entry, here the keywords just written. After reopening they must
        // be null, while their neighbours are kept.
        EXPECT_EQ(Pdf2PowerDocSetDocProperties(&d.h, 6, nullptr), PDF_METADATA_DONE);
        Record now;
        // Entries that have been set can be read from the open document at once, before any save.
        ASSERT_EQ(Pdf2PowerDocExtractDocProperties(&d.h, &now.doc), PDF_METADATA_DONE);
        EXPECT_EQ(text(now.doc.author), u"Ann");
        ASSERT_EQ(PdfDocSaveToFile(&d.h, u16Path(saved).c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
    }
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, u16Path(saved).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    Record r;
    ASSERT_EQ(Pdf2PowerDocExtractDocProperties(&h, &r.doc), PDF_METADATA_DONE);
    EXPECT_EQ(text(r.doc.author), u"Ann");
    EXPECT_EQ(text(r.doc.creator), u"Writer");
    EXPECT_EQ(text(r.doc.producer), u"Press");
    EXPECT_EQ(text(r.doc.title), u"Grüße 東京");
    EXPECT_EQ(text(r.doc.subject), u"Things");
    EXPECT_EQ(r.doc.keywords, nullptr);
    EXPECT_EQ(fieldValue(r.doc.creationDate.valid), 1);
    EXPECT_EQ(fieldValue(r.doc.creationDate.utSign), 'Z');
    EXPECT_EQ(fieldValue(r.doc.modDate.year), 2022);
    // The offset is split into a sign and a positive number: -02'00' gives '-' and 2.
    EXPECT_EQ(fieldValue(r.doc.modDate.utSign), '-');
    EXPECT_EQ(r.doc.modDate.utHours, 2);
    PdfDocFree(&h);
}

namespace {

// "P" bits of the format.
constexpr int kPrint = 1 << 2, kModify = 1 << 3, kCopy = 1 << 4, kAnnotate = 1 << 5, kForms = 1 << 8,
              kAccessibility = 1 << 9, kAssemble = 1 << 10, kPrintHigh = 1 << 11;
// The eight bits together are 0xF3C. grantOnly() clears just these and leaves the remaining bits
// of the word set, so grantOnly(kPrint) is 0xFFFFF0C3 | 4 = 0xFFFFF0C7.
constexpr int kAllRights = kPrint | kModify | kCopy | kAnnotate | kForms | kAccessibility | kAssemble | kPrintHigh;
// A permission word granting just `rights` of the eight.
int grantOnly(int rights) { return ~kAllRights | rights; }

} // namespace

namespace {

// As the rows below show, the first flag is set when the file has a user password, whichever
// password opened it. The second is set when the file was opened without the owner's rights, and
// disappears with the owner password.
constexpr uint32_t kUser = POWERDOC_USER_PASSWORD_REQUIRED, kMaster = POWERDOC_MASTER_PASSWORD_REQUIRED;

// `encryption`, `p` and `password` describe the file and how it is opened; the fields after them
// are what the export must report. `p` uses the bits of the file format, `permissions` those of
// the export, and the two layouts differ: printing is 0x4 in one and 0x8 in the other.
struct Permissions {
    const char* name;
    FixtureEncryption encryption;
    int p;
    const char16_t* password;
    uint32_t permissions;
    int32_t keyBits, isAES, revision;
};

// Bits of the result: 0x4 modify, 0x8 print, 0x10 print in high quality, 0x20 copy, 0x40 annotate,
// 0x80 fill forms, 0x100 accessibility, 0x200 assemble; together 0x3FC. Some rights bring others
// along: in revision 2 copying includes accessibility. From revision 3 on, plain printing no
// longer includes high quality, so the same kPrint gives 0x8 | 0x10 with 40 bits but 0x8 with 128.
const Permissions kPermissions[] = {
    {"Plain", FixtureEncryption::None, -1, nullptr, 0x3FC, 0, 0, 0},
    // Revision 2 grants printing in both qualities, and assembly with
    // the right to change the document.
    {"Rc4With40BitsPrint", FixtureEncryption::Rc4_40, grantOnly(kPrint), u"user", kUser | kMaster | 0x8 | 0x10, 40, 0,
     2},
    {"Rc4With40BitsCopy", FixtureEncryption::Rc4_40, grantOnly(kCopy | kAnnotate), u"user",
     kUser | kMaster | 0x20 | 0x100 | 0x40 | 0x80, 40, 0, 2},
    {"Rc4With40BitsModify", FixtureEncryption::Rc4_40, grantOnly(kModify), u"user", kUser | kMaster | 0x4 | 0x200, 40,
     0, 2},
    {"Rc4With40BitsOwner", FixtureEncryption::Rc4_40, grantOnly(kPrint), u"owner", kUser | 0x3FC, 40, 0, 2},
    {"Rc4With128BitsPrint", FixtureEncryption::Rc4_128, grantOnly(kPrint), u"user", kUser | kMaster | 0x8, 128, 0, 3},
    {"Rc4With128BitsAll", FixtureEncryption::Rc4_128, -1, u"user", kUser | kMaster | 0x3FC, 128, 0, 3},
    {"Aes128HighQualityPrint", FixtureEncryption::Aes128, grantOnly(kPrint | kPrintHigh), u"user",
     kUser | kMaster | 0x8 | 0x10, 128, 1, 4},
    // Annotating allows filling forms; changing the document allows assembling.
    {"Aes128AnnotateModify", FixtureEncryption::Aes128, grantOnly(kAnnotate | kModify), u"user",
     kUser | kMaster | 0x40 | 0x80 | 0x4 | 0x200, 128, 1, 4},
    {"Aes128Owner", FixtureEncryption::Aes128, grantOnly(0), u"owner", kUser | 0x3FC, 128, 1, 4},
    {"Aes256FormsAccessibilityAssemble", FixtureEncryption::Aes256, grantOnly(kForms | kAccessibility | kAssemble),
     u"user", kUser | kMaster | 0x80 | 0x100 | 0x200, 256, 1, 6},
    {"Aes256Owner", FixtureEncryption::Aes256, grantOnly(0), u"owner", kUser | 0x3FC, 256, 1, 6},
};

class DocumentMetadataPermissions : public DocumentMetadata, public ::testing::WithParamInterface<Permissions> {};

} // namespace

TEST_P(DocumentMetadataPermissions, AreRead)
{
    const Permissions& c = GetParam();
    kestrova::test::FixtureOptions o;
    o.encryption = c.encryption;
    o.userPassword = "user";
    o.ownerPassword = "owner";
    o.permissions = c.p;
    OpenDoc d;
    ASSERT_EQ(open(d.h, kestrova::test::buildFixturePdf(o), c.password), 1);
    // None of the four starting values is an expected result, so an output that the call forgets
    // to set fails the test. The plain row needs this most, as it expects 0 three times.
    uint32_t permissions = 7;
    int32_t keyBits = -1, isAES = -1, revision = -1;
    ASSERT_EQ(Pdf2PowerDocGetPermissions(&d.h, &permissions, &keyBits, &isAES, &revision), PDF_METADATA_DONE);
    EXPECT_EQ(permissions, c.permissions) << std::hex << " got 0x" << permissions;
    EXPECT_EQ(keyBits, c.keyBits);
    EXPECT_EQ(isAES, c.isAES);
    EXPECT_EQ(revision, c.revision);
}

INSTANTIATE_TEST_SUITE_P(Files, DocumentMetadataPermissions, ::testing::ValuesIn(kPermissions),
                         kestrova::test::RowName());

TEST_F(DocumentMetadata, PermissionsWithoutUserPassword)
{
    // Only an owner password: the document opens without one, and the
    // owner's rights are not granted.
    kestrova::test::FixtureOptions o;
    o.encryption = FixtureEncryption::Aes128;
    o.ownerPassword = "owner";
    o.permissions = grantOnly(kPrint);
    OpenDoc d;
    ASSERT_EQ(open(d.h, kestrova::test::buildFixturePdf(o)), 1);
    uint32_t permissions = 0;
    int32_t keyBits = 0, isAES = 0, revision = 0;
    ASSERT_EQ(Pdf2PowerDocGetPermissions(&d.h, &permissions, &keyBits, &isAES, &revision), PDF_METADATA_DONE);
    // No user password is set, so only the flag for the missing owner's rights appears next to the
    // printing right.
    EXPECT_EQ(permissions, static_cast<uint32_t>(POWERDOC_MASTER_PASSWORD_REQUIRED | 0x8));
}

namespace {

// What a file granting kPrint reports when it was not opened as owner. High-quality printing is
// absent because the rows that use this have revisions above 2, where it is a right of its own.
constexpr uint32_t kRestricted = POWERDOC_MASTER_PASSWORD_REQUIRED | 0x8;

struct OwnerPassword {
    const char* name;
    FixtureEncryption encryption;
    const char16_t* password;
    uint32_t permissions;
};

// Every row must open, even those with a password that fits nothing: since the file needs none, a
// wrong one is no error and only leaves the rights restricted.
const OwnerPassword kOwnerPasswords[] = {
    {"Rc4With128BitsOwner", FixtureEncryption::Rc4_128, u"owner", POWERDOC_PERMIT_ALL},
    {"Aes128Owner", FixtureEncryption::Aes128, u"owner", POWERDOC_PERMIT_ALL},
    {"Aes256Owner", FixtureEncryption::Aes256, u"owner", POWERDOC_PERMIT_ALL},
    {"Aes256AnotherPassword", FixtureEncryption::Aes256, u"someone", kRestricted},
    {"Aes128AnotherPassword", FixtureEncryption::Aes128, u"someone", kRestricted},
    {"Aes256NoPassword", FixtureEncryption::Aes256, nullptr, kRestricted},
};

class DocumentMetadataOwnerPassword : public DocumentMetadata, public ::testing::WithParamInterface<OwnerPassword> {};

} // namespace

// The document opens without a password; the owner's password given
// anyway grants every right, any other password changes nothing, and
// the document reads and saves as before either way.
TEST_P(DocumentMetadataOwnerPassword, GrantsEverythingWithoutAUserPassword)
{
    const OwnerPassword& c = GetParam();
    kestrova::test::FixtureOptions o;
    o.pages = 2;
    o.encryption = c.encryption;
    o.ownerPassword = "owner";
    o.permissions = grantOnly(kPrint);
    OpenDoc d;
    ASSERT_EQ(open(d.h, kestrova::test::buildFixturePdf(o), c.password), 1);
    uint32_t permissions = 0;
    int32_t keyBits = 0, isAES = 0, revision = 0;
    ASSERT_EQ(Pdf2PowerDocGetPermissions(&d.h, &permissions, &keyBits, &isAES, &revision), PDF_METADATA_DONE);
    EXPECT_EQ(permissions, c.permissions) << std::hex << " got 0x" << permissions;
    // The document's key is still the one that decrypts it.
    const qv::toolkit::Document& doc = qv::core::documentOf(&d.h)->document;
    // Pages count from 1 here. The text can only be found if the content stream was decrypted with
    // the right key, so a given password that displaced the working key would show up.
    EXPECT_NE(doc.pageObject(2).get("Contents").streamBytes().find("Page 2"), std::string::npos);
    // Only one document has been opened through open(), so the name is "saved-1.pdf". It differs
    // from "doc1.pdf", which is still open while the copy is written.
    std::string saved = dir.file(std::string("saved-") + std::to_string(files) + ".pdf");
    ASSERT_EQ(PdfDocSaveToFile(&d.h, u16Path(saved).c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
    OpenDoc again;
    // Opened without a password, whichever one was given for the original: the copy must not have
    // taken that password over as a requirement.
    ASSERT_EQ(PdfDocInit(&again.h, u16Path(saved).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    EXPECT_EQ(PdfDocGetPageCount(&again.h), 2);
}

INSTANTIATE_TEST_SUITE_P(Passwords, DocumentMetadataOwnerPassword, ::testing::ValuesIn(kOwnerPasswords),
                         kestrova::test::RowName());

// Neither password is set, so opening without one satisfies the owner's as well and no restriction
// applies, although the file grants only printing. With an owner password set, as in
// PermissionsWithoutUserPassword, the same open stays restricted.
TEST_F(DocumentMetadata, AnEmptyOwnerPasswordGrantsEverything)
{
    kestrova::test::FixtureOptions o;
    o.encryption = FixtureEncryption::Rc4_128;
    o.permissions = grantOnly(kPrint);
    OpenDoc d;
    ASSERT_EQ(open(d.h, kestrova::test::buildFixturePdf(o)), 1);
    uint32_t permissions = 0;
    int32_t keyBits = 0, isAES = 0, revision = 0;
    ASSERT_EQ(Pdf2PowerDocGetPermissions(&d.h, &permissions, &keyBits, &isAES, &revision), PDF_METADATA_DONE);
    EXPECT_EQ(permissions, static_cast<uint32_t>(POWERDOC_PERMIT_ALL));
    // Shows that the file really was read as encrypted; full rights alone would also fit a plain
    // document.
    EXPECT_EQ(revision, 3);
}

TEST_F(DocumentMetadata, PermissionArguments)
{
    OpenDoc d;
    ASSERT_EQ(open(d.h, kestrova::test::numberedPagesPdf(1)), 1);
    // Filled with 7 to show that a null handle still clears all four outputs.
    uint32_t a = 7;
    int32_t b = 7, c = 7, e = 7;
    EXPECT_EQ(Pdf2PowerDocGetPermissions(nullptr, &a, &b, &c, &e), PDF_METADATA_NULL_HANDLE);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b + c + e, 0);
    // A null output pointer is reported with the same code as a null handle. Each of the four is
    // tried on its own, with the others valid.
    EXPECT_EQ(Pdf2PowerDocGetPermissions(&d.h, nullptr, &b, &c, &e), PDF_METADATA_NULL_HANDLE);
    EXPECT_EQ(Pdf2PowerDocGetPermissions(&d.h, &a, nullptr, &c, &e), PDF_METADATA_NULL_HANDLE);
    EXPECT_EQ(Pdf2PowerDocGetPermissions(&d.h, &a, &b, nullptr, &e), PDF_METADATA_NULL_HANDLE);
    EXPECT_EQ(Pdf2PowerDocGetPermissions(&d.h, &a, &b, &c, nullptr), PDF_METADATA_NULL_HANDLE);
    PdfDocHandle empty{};
    // A handle that exists but holds no document has its own code, different from the one for a
    // null handle.
    EXPECT_EQ(Pdf2PowerDocGetPermissions(&empty, &a, &b, &c, &e), PDF_METADATA_NO_DOCUMENT);
}
