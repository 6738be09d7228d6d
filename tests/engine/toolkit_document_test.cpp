/*
 * Exercises PDF documents from opening through object edits to saving under numeric flags. Most
 * tests build a small PDF in memory, change it through object handles, save it and open the output
 * as a second document, so values are judged by what was written and not by what the first
 * document still holds. Failure tests look at the target and its folder instead, since a failed
 * save must leave both as they were. One test lowers a process-wide file size limit and has to
 * restore it before going on.
 */
#include "support/fixture_pdf.h"
#include "support/row_name.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/private/write_options.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace tk = qv::toolkit;
using kestrova::test::TempFolder;

namespace {

class ToolkitDocument : public kestrova::test::ToolkitTest {};

// The text drawn by a page's content stream, to tell pages apart.
std::string pageContents(const tk::Document& doc, int pageNumber)
{
    return doc.pageObject(pageNumber).get("Contents").streamBytes();
}

std::vector<std::string> filesIn(const std::string& folder)
{
    // Directory iteration has no fixed order, so the names are sorted to let callers compare whole
    // lists; a leftover temporary file then shows up as an extra name.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(ToolkitDocument, OpensFromUtf16PathAndMemory)
{
    TempFolder dir;
    std::string pdf = kestrova::test::numberedPagesPdf(3);
    // The non-ASCII name makes the path conversion matter: the file is created under its UTF-8
    // name and must be found again from the UTF-16 one.
    std::string path = dir.file("Grüße 日本.pdf");
    kestrova::test::writeFile(path, pdf);

    tk::Document fromPath = tk::Document::openFile(tk::utf16FromUtf8(path));
    tk::Document fromMemory = tk::Document::openMemory(pdf);
    for (const tk::Document* doc : {&fromPath, &fromMemory}) {
        EXPECT_EQ(doc->pageCount(), 3);
        for (int n = 1; n <= 3; ++n)
            EXPECT_NE(pageContents(*doc, n).find(std::string("(").append(kestrova::test::pageLabel(n)).append(")")),
                      std::string::npos);
        EXPECT_TRUE(doc->pageObject(2).get("Type").isName("Page"));
        EXPECT_FALSE(doc->needsPassword());
        EXPECT_FALSE(doc->encryption().encrypted);
    }
    // Page numbers start at 1, so in a document of three pages both 0 and 4 are out of range.
    EXPECT_THROW(fromPath.pageObject(0), tk::ToolkitError);
    EXPECT_THROW(fromPath.pageObject(4), tk::ToolkitError);
}

TEST_F(ToolkitDocument, DamagedInputBecomesToolkitError)
{
    TempFolder dir;
    std::string pdf = kestrova::test::numberedPagesPdf(2);
    std::string garbage = "%PDF-1.7\nthis is not a PDF body at all\n";
    std::string empty;
    EXPECT_THROW(tk::Document::openMemory(empty), tk::ToolkitError);
    EXPECT_THROW(tk::Document::openFile(dir.file("missing.pdf")), tk::ToolkitError);
    std::u16string badPath = u"/tmp/x";
    // A low surrogate with no high surrogate before it is not valid UTF-16, so the path has no
    // UTF-8 form.
    badPath += static_cast<char16_t>(0xDC00);
    EXPECT_THROW(tk::Document::openFile(badPath), tk::ToolkitError);

    // Opening and counting stand in one expression, because the error may come from either step.
    for (const std::string& bytes : {garbage, pdf.substr(0, 20)})
        EXPECT_THROW(tk::Document::openMemory(bytes).pageCount(), tk::ToolkitError);

    // MuPDF repairs what it can; whatever it cannot read must surface as
    // ToolkitError on open or on first use, never as a crash or a hang.
    for (size_t cut = 0; cut < pdf.size(); cut += 37) {
        // Cuts fall at 0, 37, 74 and so on. Both a readable document and a ToolkitError are
        // accepted; an exception of another type would escape the catch and fail the test.
        try {
            tk::Document doc = tk::Document::openMemory(pdf.substr(0, cut));
            int n = doc.pageCount();
            for (int i = 1; i <= n; ++i)
                doc.pageObject(i).get("Contents").resolve();
        } catch (const tk::ToolkitError&) {
        }
    }
}

TEST_F(ToolkitDocument, ObjectsDictionariesArraysAndIdentity)
{
    tk::Document doc = tk::Document::create();
    EXPECT_EQ(doc.pageCount(), 0);

    tk::Obj dict = doc.newDict();
    dict.put("Type", tk::Obj::name("Font"));
    dict.put("Size", tk::Obj::real(10.5));
    dict.put("Count", tk::Obj::integer(7));
    dict.put("Flag", tk::Obj::boolean(true));
    dict.put("Title", tk::Obj::textString(u"Grüße Ω"));
    tk::Obj arr = doc.newArray();
    arr.push(tk::Obj::integer(1));
    arr.push(tk::Obj::integer(3));
    // Inserting at index 1 turns 1, 3 into 1, 2, 3, which is why the loop below expects i + 1 at
    // index i.
    arr.insert(1, tk::Obj::integer(2));
    dict.put("Kids", arr);

    tk::Obj ref = doc.addObject(dict);
    ASSERT_TRUE(ref.isIndirect());
    int num = ref.num();
    EXPECT_GT(num, 0);

    tk::Obj fetched = doc.fetch(num);
    EXPECT_FALSE(fetched.isIndirect());
    EXPECT_TRUE(fetched.isDict());
    // Fetching by number and resolving the reference must reach the very same object, not an equal
    // copy.
    EXPECT_TRUE(fetched.sameObject(ref.resolve()));
    EXPECT_TRUE(ref.get("Type").isName("Font"));
    EXPECT_DOUBLE_EQ(ref.get("Size").asReal(), 10.5);
    EXPECT_EQ(ref.get("Count").asInt(), 7);
    EXPECT_TRUE(ref.get("Flag").asBool());
    EXPECT_EQ(ref.get("Title").asTextUtf16(), u"Grüße Ω");
    // The omega is outside PDFDocEncoding, so the string has to be stored as UTF-16 and begins
    // with the big-endian byte order mark FE FF.
    EXPECT_EQ(ref.get("Title").asBytes().substr(0, 2), "\xFE\xFF");
    tk::Obj kids = ref.get("Kids");
    ASSERT_EQ(kids.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kids.at(i).asInt(), i + 1);
    kids.erase(0);
    EXPECT_EQ(kids.size(), 2);

    // Type, Size, Count, Flag, Title and Kids make six; erasing an element of the array does not
    // touch the dictionary's own entries.
    EXPECT_EQ(ref.dictSize(), 6);
    std::vector<std::string> keys;
    for (int i = 0; i < ref.dictSize(); ++i)
        keys.push_back(ref.keyAt(i));
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Kids"), keys.end());
    ref.remove("Kids");
    EXPECT_FALSE(ref.has("Kids"));
    EXPECT_TRUE(ref.get("Kids").isNull());

    // A missing entry answers like null, without throwing.
    EXPECT_EQ(ref.get("Nope").get("Deeper").asInt(), 0);
    // Numbers that name no object, too large or negative, give an empty handle and do not throw.
    EXPECT_TRUE(doc.fetch(999999).empty());
    EXPECT_TRUE(doc.fetch(-1).empty());
    EXPECT_EQ(doc.reference(num).resolve().get("Count").asInt(), 7);
    // Reading a wrong type is lenient, writing is not: putting an entry into an integer must
    // throw, or the change would be lost silently.
    EXPECT_THROW(tk::Obj::integer(3).put("X", tk::Obj::null()), tk::ToolkitError);
}

namespace {

struct SaveFlags {
    const char* name;
    int flags;
    int incremental, garbage, linear;
};

// Bit 1 selects an incremental write and bit 2 garbage collection, and bit 1 wins when both are
// set: 3 and 31 give incremental 1 and garbage 0. The bits 4, 8, 16 and 32 change none of the
// three options, so 34 behaves like 2.
const SaveFlags kSaveFlags[] = {
    {"Full", 0, 0, 0, 0},
    {"Update", 1, 1, 0, 0},
    {"DropUnused", 2, 0, 1, 0},
    {"UpdateBeforeDropUnused", 3, 1, 0, 0},
    {"Flag4Alone", 4, 0, 0, 0},
    {"Flag8Alone", 8, 0, 0, 0},
    {"Flag16Alone", 16, 0, 0, 0},
    {"UpdateWithFlag16", 17, 1, 0, 0},
    {"DropUnusedWithFlag16", 18, 0, 1, 0},
    {"AllOfTheLowFive", 31, 1, 0, 0},
    {"DropUnusedWithFlag32", 32 | 2, 0, 1, 0},
};

// Takes only the parameter interface, because TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class ToolkitDocumentSaveFlags : public ToolkitDocument, public ::testing::WithParamInterface<SaveFlags> {};

} // namespace

TEST_P(ToolkitDocumentSaveFlags, MapToWriteOptions)
{
    const SaveFlags& c = GetParam();
    pdf_write_options o = tk::writeOptionsForFlags(c.flags);
    EXPECT_EQ(o.do_incremental, c.incremental);
    EXPECT_EQ(o.do_garbage, c.garbage);
    EXPECT_EQ(o.do_linear, c.linear);
    EXPECT_EQ(o.do_encrypt, PDF_ENCRYPT_KEEP);
}

INSTANTIATE_TEST_SUITE_P(Flags, ToolkitDocumentSaveFlags, ::testing::ValuesIn(kSaveFlags), kestrova::test::RowName());

// Flag 2 drops unreferenced objects but every kept object keeps its number.
TEST_F(ToolkitDocument, RemovingUnusedObjectsKeepsObjectNumbers)
{
    TempFolder dir;
    tk::Document doc = tk::Document::openMemory(kestrova::test::numberedPagesPdf(3));
    // Nothing refers to this object, whereas the next one is reachable from the catalog; that
    // difference alone decides which of them flag 2 drops.
    tk::Obj orphan = doc.addObject(tk::Obj::textString("nobody points here"));
    tk::Obj kept = doc.newDict();
    kept.put("Marker", tk::Obj::integer(4242));
    tk::Obj keptRef = doc.addObject(kept);
    doc.catalog().put("KeptMarker", keptRef);
    int pageNums[3];
    for (int n = 1; n <= 3; ++n)
        pageNums[n - 1] = doc.pageObject(n).num();

    std::string out = dir.file("out.pdf");
    tk::saveDocument(doc, out, 2);
    tk::Document saved = tk::Document::openFile(out);
    EXPECT_EQ(saved.catalog().get("KeptMarker").num(), keptRef.num());
    EXPECT_EQ(saved.fetch(keptRef.num()).get("Marker").asInt(), 4242);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(saved.pageObject(n).num(), pageNums[n - 1]);
    // Asks only that the string is gone, whatever now answers for its number.
    EXPECT_FALSE(saved.fetch(orphan.num()).isString());

    // Without the flag the orphan stays.
    tk::saveDocument(doc, out, 0);
    // Saves the same document again, so this also shows that the earlier save did not remove the
    // orphan from the document in memory.
    EXPECT_EQ(tk::Document::openFile(out).fetch(orphan.num()).asText(), "nobody points here");
}

TEST_F(ToolkitDocument, IncrementalSaveAppendsToTheOriginalBytes)
{
    TempFolder dir;
    std::string original = kestrova::test::numberedPagesPdf(2);
    std::string src = dir.file("src.pdf");
    kestrova::test::writeFile(src, original);
    tk::Document doc = tk::Document::openFile(src);
    // Gives the incremental save a change to append after the original bytes.
    doc.pageObject(1).put("Rotate", tk::Obj::integer(90));

    std::string out = dir.file("out.pdf");
    tk::saveDocument(doc, out, 1);
    std::string saved = kestrova::test::readFile(out);
    ASSERT_GT(saved.size(), original.size());
    EXPECT_EQ(saved.substr(0, original.size()), original);
    EXPECT_EQ(tk::Document::openFile(out).pageObject(1).get("Rotate").asInt(), 90);

    // A created document has no original bytes: flag 1 writes it in full.
    tk::Document fresh = tk::Document::create();
    fresh.catalog().put("Marker", tk::Obj::integer(1));
    tk::saveDocument(fresh, dir.file("fresh.pdf"), 1);
    EXPECT_EQ(tk::Document::openFile(dir.file("fresh.pdf")).catalog().get("Marker").asInt(), 1);
}

// Saving onto the file that is open must neither corrupt the file nor the
// document, which keeps reading its original bytes.
TEST_F(ToolkitDocument, SaveOntoTheOpenFile)
{
    TempFolder dir;
    std::string path = dir.file("same.pdf");
    kestrova::test::writeFile(path, kestrova::test::numberedPagesPdf(4));
    tk::Document doc = tk::Document::openFile(path);
    // One document goes through all three saves, so each round also tests that the save before it
    // left the document usable.
    for (int flags : {0, 1, 2}) {
        doc.pageObject(2).put("Rotate", tk::Obj::integer(180));
        tk::saveDocument(doc, path, flags);
        for (int n = 1; n <= 4; ++n)
            EXPECT_NE(pageContents(doc, n).find(kestrova::test::pageLabel(n)), std::string::npos);
        tk::Document again = tk::Document::openFile(path);
        EXPECT_EQ(again.pageCount(), 4);
        EXPECT_EQ(again.pageObject(2).get("Rotate").asInt(), 180);
        EXPECT_NE(pageContents(again, 4).find(kestrova::test::pageLabel(4)), std::string::npos);
    }
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"same.pdf"});
}

TEST_F(ToolkitDocument, FailedSaveLeavesTheTargetAndNoTemporaryFile)
{
    TempFolder dir;
    tk::Document doc = tk::Document::openMemory(kestrova::test::numberedPagesPdf(2));

    // The final step fails: the target is a folder that cannot be replaced.
    std::string folderTarget = dir.file("target");
    std::filesystem::create_directory(folderTarget);
    // The file inside keeps the folder from being empty, so neither a rename nor a plain directory
    // removal can clear it away.
    kestrova::test::writeFile(folderTarget + "/inside", "x");
    EXPECT_THROW(tk::saveDocument(doc, folderTarget, 0), tk::ToolkitError);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));

    std::string target = dir.file("keep.pdf");
    std::string before = "existing bytes that must survive";
    kestrova::test::writeFile(target, before);

    // The write itself fails part-way: the file size limit stops it.
    {
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // The default action of SIGXFSZ ends the process; with the signal ignored, the write
        // returns an error that the save can report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit drops to 300 bytes. The hard limit stays, so the process may raise
        // the soft one again.
        small.rlim_cur = 300;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_THROW(tk::saveDocument(doc, target, 0), tk::ToolkitError);
        // The limit goes back before the signal handler, so no write can meet the small limit with
        // the default action in force.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(kestrova::test::readFile(target), before);

    // A document still locked by its password is refused: MuPDF would write
    // its undecryptable objects as empty ones.
    kestrova::test::FixtureOptions o;
    o.encryption = kestrova::test::FixtureEncryption::Aes128;
    o.userPassword = "user";
    o.ownerPassword = "owner";
    tk::Document locked = tk::Document::openMemory(kestrova::test::buildFixturePdf(o));
    ASSERT_TRUE(locked.needsPassword());
    EXPECT_THROW(tk::saveDocument(locked, target, 0), tk::ToolkitError);
    EXPECT_EQ(kestrova::test::readFile(target), before);

    // A folder that does not exist.
    EXPECT_THROW(tk::saveDocument(doc, dir.file("no/such/folder.pdf"), 0), tk::ToolkitError);

    // Four saves have failed by now, and only the two targets made by the test itself may remain.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"keep.pdf", "target"}));
}

TEST_F(ToolkitDocument, SavedFileKeepsTheTargetsPermissions)
{
    TempFolder dir;
    std::string target = dir.file("mode.pdf");
    kestrova::test::writeFile(target, "old");
    // Set explicitly, so that the expected mode does not depend on the umask under which the file
    // was created.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    tk::saveDocument(tk::Document::openMemory(kestrova::test::numberedPagesPdf(1)), target, 0);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

// MuPDF 1.21 writes and reads integers as 32-bit numbers: a flag word above
// 2^31 that the engine writes comes back with the same 32 bits.
TEST_F(ToolkitDocument, FlagWordsBeyond31BitsKeepTheirBits)
{
    tk::Document doc = tk::Document::openMemory(kestrova::test::numberedPagesPdf(1));
    // The first value is the largest that fits a signed 32-bit integer; the other three have the
    // top bit set.
    const uint32_t values[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x80000004u};
    tk::Obj array = doc.newArray(4);
    for (uint32_t v : values)
        array.push(tk::Obj::integer(static_cast<int64_t>(v)));
    doc.catalog().put("Numbers", array);
    tk::Document saved = tk::Document::openMemory(tk::saveToMemory(doc, 0));
    const tk::Obj read = saved.catalog().get("Numbers");
    ASSERT_EQ(read.size(), 4);
    // Compares the low 32 bits only: 0xFFFFFFFF may come back as -1 or as 4294967295, and the cast
    // makes both equal to the value written.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<uint32_t>(read.at(i).asInt64()), values[i]) << i;
}
