// The document life cycle through the handle: open results, the page-tree
// repair, saving, counting, and changes of the page sequence.
#include "content_fixtures.h"
#include "core/base/engine_document.h"
#include "quorvel/handle.h"
#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/loaded_page.h"
#include "toolkit/rasterizer.h"
#include "render_fixtures.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::encryptedPdf;
using kestrova::test::FixtureEncryption;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

namespace {

// googletest builds a new fixture object for each test, so each one gets its own folder and the
// file names used below cannot collide between tests.
class DocumentLifecycle : public kestrova::test::EngineTest {
protected:
    TempFolder dir;
};

// A file in the folder holding `bytes`; the UTF-16 path.
std::u16string fileWith(const TempFolder& dir, const std::string& name, const std::string& bytes)
{
    kestrova::test::writeFile(dir.file(name), bytes);
    return u16Path(dir.file(name));
}

// Compares raw bytes, so each field of the handle must be zero, with no need to list them here. A
// field added to the handle is covered without a change.
bool handleIsEmpty(const PdfDocHandle& h)
{
    // Cleared with memset because an initializer need not zero the padding bytes, which memcmp
    // compares too.
    PdfDocHandle zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&h, &zero, sizeof h) == 0;
}

// The label number ("Page N") each page draws, in page order.
std::vector<int> labels(const tk::Document& doc)
{
    // Only the first label of a page is read, and a page without one gives 0, so the result has
    // one entry per page. The offset 6 is the length of "(Page "; atoi then stops at the bracket,
    // so "(Page 12) Tj" gives 12.
    std::vector<int> out;
    for (int n = 1; n <= doc.pageCount(); ++n) {
        tk::Obj contents = doc.pageObject(n).get("Contents");
        std::string text;
        // Contents may be one stream or an array of them. The parts are joined before the search,
        // so it does not matter which stream holds the label.
        if (contents.isArray()) {
            for (int i = 0; i < contents.size(); ++i)
                text += contents.at(i).streamBytes();
        } else {
            text = contents.streamBytes();
        }
        auto at = text.find("(Page ");
        out.push_back(at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6));
    }
    return out;
}

// Reads the document held by the handle, so changes that are not saved yet show up. The overload
// for files below reads what actually reached the disk.
std::vector<int> labels(PdfDocHandle& h) { return labels(qv::core::documentOf(&h)->document); }

std::vector<int> labelsOfFile(const std::string& path) { return labels(tk::Document::openFile(path)); }

std::string noPagesPdf()
{
    // The catalog's number is reserved first and its body set last, because the body needs the
    // number of the page tree node.
    kestrova::test::RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    return pdf.bytes(catalog);
}

// An encrypted file whose page tree sits in an object stream: the stream is
// encrypted like every stream, so without the password the pages cannot be
// read. Its user password is unknown (the /U entry matches no password), so
// no open without the password succeeds.
std::string pagesBehindPasswordPdf()
{
    // Written by hand because the byte offsets must go into the cross-reference stream. `object`
    // returns the offset at which its object starts, taken before anything is appended.
    std::string out = "%PDF-1.5\n";
    auto object = [&](int num, const std::string& body) {
        size_t at = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
        return at;
    };
    // Filler in place of encrypted content. Its 60 bytes must agree with the /Length of object 4
    // below.
    const std::string streamBytes(60, '\x8f');
    // The catalog names object 2 as the page tree, but no object 2 is written out: the
    // cross-reference rows place it inside object stream 4. Reading the pages therefore depends on
    // reading that stream.
    size_t catalog = object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    size_t encrypt = object(3, "<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '1') + "> /U <" +
                                   std::string(64, '2') + "> /P -4 >>");
    size_t objectStream =
        object(4, "<< /Type /ObjStm /N 1 /First 4 /Length 60 >>\nstream\n" + streamBytes + "\nendstream");
    // Cross-reference stream rows: type, two offset bytes, one more byte.
    auto row = [](int type, size_t field2, int field3) {
        // Four bytes per row, matching /W [1 2 1], with the offset's high byte first. The header
        // takes 9 bytes, so the catalog starts at 9 and its row is 01 00 09 00. Two bytes hold
        // offsets up to 65535, far more than this small file needs.
        return std::string{char(type), char((field2 >> 8) & 0xFF), char(field2 & 0xFF), char(field3)};
    };
    // Taken before the rows are built, because the last row describes the cross-reference stream
    // itself and startxref needs the same offset.
    size_t xref = out.size();
    // Rows stand in object order from 0 to 5 and must match /Size 6: the free entry, the catalog,
    // the page tree as index 0 of stream 4, the encryption dictionary, the object stream and this
    // stream.
    std::string rows = row(0, 0, -1) + row(1, catalog, 0) + row(2, 4, 0) + row(1, encrypt, 0) +
                       row(1, objectStream, 0) + row(1, xref, 0);
    object(5, "<< /Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R /Encrypt 3 0 R /ID [<00112233445566778899aabbccddeeff> "
              "<00112233445566778899aabbccddeeff>] /Length " +
                  std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream");
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Open descriptors of this process that name `path`.
int openDescriptorsOf(const std::string& path)
{
    // On Linux each entry of /proc/self/fd is a symbolic link to the open file. The comparison is
    // textual, so `path` must be spelled as the kernel reports it. An entry whose link cannot be
    // read, such as a descriptor closed meanwhile, is skipped instead of throwing.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == path)
            ++n;
    }
    return n;
}

} // namespace

namespace {

struct OpenedEncryption {
    const char* name;
    FixtureEncryption encryption;
    int withoutPassword;
};

// Without a password only the 40-bit file answers PDF_OPEN_PASSWORD_NEEDED; the three stronger
// encryptions have a result code of their own.
const OpenedEncryption kOpenedEncryptions[] = {
    {"RC4 40-bit", FixtureEncryption::Rc4_40, PDF_OPEN_PASSWORD_NEEDED},
    {"RC4 128-bit", FixtureEncryption::Rc4_128, PDF_OPEN_STRONG_PASSWORD_NEEDED},
    {"AES 128-bit", FixtureEncryption::Aes128, PDF_OPEN_STRONG_PASSWORD_NEEDED},
    {"AES 256-bit", FixtureEncryption::Aes256, PDF_OPEN_STRONG_PASSWORD_NEEDED},
};

// DocumentLifecycle already derives from the googletest base, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class DocumentLifecycleEncryption : public DocumentLifecycle, public ::testing::WithParamInterface<OpenedEncryption> {};

} // namespace

TEST_P(DocumentLifecycleEncryption, OpenResults)
{
    const OpenedEncryption& c = GetParam();
    std::u16string path = fileWith(dir, "enc.pdf", encryptedPdf(c.encryption));
    // A null password means that none was given and reports what the file needs. Any string, even
    // an empty one, counts as an attempt and is either accepted or refused.
    struct Try {
        const char16_t* password;
        int result;
    } tries[] = {
        {nullptr, c.withoutPassword}, {u"wrong", PDF_OPEN_PASSWORD_REFUSED}, {u"user", PDF_OPEN_DONE},
        {u"owner", PDF_OPEN_DONE},    {u"", PDF_OPEN_PASSWORD_REFUSED}, // tried as the empty password, which this file refuses
    };
    for (const Try& t : tries) {
        PdfDocHandle h;
        std::memset(&h, 0xAB, sizeof h); // whatever the caller left there is cleared
        EXPECT_EQ(PdfDocInit(&h, path.c_str(), 0, t.password, 1), t.result);
        // Refused or not, the document stays in the handle for PdfDocFree.
        ASSERT_NE(h.document, nullptr);
        if (t.result == 1) {
            EXPECT_EQ(PdfDocGetPageCount(&h), 2);
            // The added fonts exist only after a complete open. A refused one leaves this field
            // null although the document itself stays in the handle.
            EXPECT_NE(h.addedFonts, nullptr);
            const qv::core::EngineDocument* d = qv::core::documentOf(&h);
            // This tells something about the file, not about the password used: it holds for the
            // owner password as well as for the user password.
            EXPECT_TRUE(d->userPasswordRequired);
            // The string can be built from t.password because the null row expects a result other
            // than PDF_OPEN_DONE and so does not come here.
            EXPECT_EQ(d->ownerAuthenticated, std::u16string(t.password) == u"owner");
        } else {
            EXPECT_EQ(h.addedFonts, nullptr);
        }
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        EXPECT_TRUE(handleIsEmpty(h));
        // A second free finds the cleared handle and reports that there is no document, so freeing
        // twice does no harm.
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_NO_DOCUMENT);
    }
}

INSTANTIATE_TEST_SUITE_P(Encryptions, DocumentLifecycleEncryption, ::testing::ValuesIn(kOpenedEncryptions),
                         kestrova::test::RowName());

// Passwords that cannot be converted must not let an encrypted document open
// unread; a document without encryption opens whatever is given.
TEST_F(DocumentLifecycle, UnusablePasswordsNeverOpenAnEncryptedDocument)
{
    std::u16string encrypted = fileWith(dir, "enc.pdf", encryptedPdf(FixtureEncryption::Aes128));
    std::u16string plain = fileWith(dir, "plain.pdf", kestrova::test::numberedPagesPdf(2));
    std::u16string tooLong(300, u'x');
    std::u16string longest(255, u'x');
    // Both lengths must behave alike: refused by the encrypted file, ignored by the plain one. The
    // refused document is still in the handle, so it has to be freed before the handle is used for
    // the next open.
    for (const std::u16string* pw : {&tooLong, &longest}) {
        PdfDocHandle h{};
        EXPECT_EQ(PdfDocInit(&h, encrypted.c_str(), 0, pw->c_str(), 1), PDF_OPEN_PASSWORD_REFUSED);
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        EXPECT_EQ(PdfDocInit(&h, plain.c_str(), 0, pw->c_str(), 1), PDF_OPEN_DONE);
        EXPECT_EQ(PdfDocGetPageCount(&h), 2);
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    }
    PdfDocHandle h{};
    EXPECT_EQ(PdfDocInit(&h, plain.c_str(), 0, u"", 1), PDF_OPEN_DONE);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

// Passwords beyond ASCII reach the file as its security revision encodes them:
// PDFDocEncoding up to revision 4, UTF-8 for revision 6 (made by an outside tool).
namespace {

struct PasswordRevision {
    const char* args;
    const char* name;
};

const PasswordRevision kPasswordRevisions[] = {
    {"128 --use-aes=n", "rc4.pdf"}, {"128 --use-aes=y", "aes128.pdf"}, {"256", "aes256.pdf"}};

class DocumentLifecycleNonAsciiPassword : public DocumentLifecycle,
                                          public ::testing::WithParamInterface<PasswordRevision> {};

} // namespace

TEST_P(DocumentLifecycleNonAsciiPassword, OpensTheFileOfItsRevision)
{
    std::string plain = dir.file("plain.pdf");
    kestrova::test::writeFile(plain, kestrova::test::numberedPagesPdf(1));
    const PasswordRevision& c = GetParam();
    std::string out = dir.file(c.name);
    // The user password is given to the shell as UTF-8 bytes. The literal is split after \x9F
    // because a hex escape takes in every hex digit that follows, and "e" is one. The key length
    // and cipher from the row follow the two passwords, and "--" ends the encryption options.
    std::string command = "qpdf --allow-weak-crypto --encrypt 'Gr\xC3\xBC\xC3\x9F"
                          "e' 'own' " +
                          std::string(c.args) + " -- '" + plain + "' '" + out + "' 2>/dev/null";
    // qpdf must be on the path: without it this fails the test instead of skipping it. Its
    // messages are discarded, so the exit status is all there is to go by.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::u16string path = u16Path(out);
    PdfDocHandle h{};
    EXPECT_EQ(PdfDocInit(&h, path.c_str(), 0, u"Gr\u00FC\u00DFe", 1), PDF_OPEN_DONE);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    // The same word without its special letters must be refused, which shows that they are encoded
    // and not replaced by similar plain ones.
    EXPECT_EQ(PdfDocInit(&h, path.c_str(), 0, u"Grusse", 1), PDF_OPEN_PASSWORD_REFUSED);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

INSTANTIATE_TEST_SUITE_P(Revisions, DocumentLifecycleNonAsciiPassword, ::testing::ValuesIn(kPasswordRevisions),
                         kestrova::test::RowName());

TEST_F(DocumentLifecycle, OpenFailuresAndEmptyDocuments)
{
    EXPECT_EQ(PdfDocInit(nullptr, u"/x.pdf", 0, nullptr, 1), PDF_OPEN_NULL_HANDLE);

    PdfDocHandle h{};
    std::u16string missing = u16Path(dir.file("missing.pdf"));
    EXPECT_EQ(PdfDocInit(&h, missing.c_str(), 0, nullptr, 1), PDF_OPEN_UNREADABLE);
    // Unlike a refused password, a file that cannot be read or has no pages leaves nothing in the
    // handle, so the free that follows reports PDF_DOC_NO_DOCUMENT.
    EXPECT_TRUE(handleIsEmpty(h));
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_NO_DOCUMENT);

    std::u16string none = fileWith(dir, "none.pdf", noPagesPdf());
    EXPECT_EQ(PdfDocInit(&h, none.c_str(), 0, nullptr, 1), PDF_OPEN_NO_PAGES);
    EXPECT_TRUE(handleIsEmpty(h));
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_NO_DOCUMENT);

    // No path: a new empty document.
    EXPECT_EQ(PdfDocInit(&h, nullptr, 0, nullptr, 1), PDF_OPEN_DONE);
    // Zero pages are fine for a document made from nothing; only a file that is opened without
    // pages is turned down.
    EXPECT_EQ(PdfDocGetPageCount(&h), 0);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    EXPECT_TRUE(handleIsEmpty(h));

    // A null handle and an empty one are told apart by different codes. At this point `h` has been
    // freed, so it serves as the empty one.
    EXPECT_EQ(PdfDocFree(nullptr), PDF_DOC_NULL_HANDLE);
    EXPECT_EQ(PdfDocGetPageCount(nullptr), PDF_DOC_NULL_HANDLE);
    EXPECT_EQ(PdfDocGetPageCount(&h), PDF_DOC_NO_DOCUMENT);
    EXPECT_EQ(PdfDocSaveToFile(nullptr, u"/tmp/x.pdf", 0), PDF_DOC_NULL_HANDLE);
    EXPECT_EQ(PdfDocSaveToFile(&h, u"/tmp/x.pdf", 0), PDF_DOC_NO_DOCUMENT);
}

TEST_F(DocumentLifecycle, PageCountFromFileLeavesTheFileClosed)
{
    std::string path = dir.file("ten.pdf");
    kestrova::test::writeFile(path, kestrova::test::numberedPagesPdf(10));
    EXPECT_EQ(PdfGetPageCountFromFile(u16Path(path).c_str()), 10);
    // Checked by descriptor because the count alone would not show a file left open.
    EXPECT_EQ(openDescriptorsOf(path), 0);
    EXPECT_EQ(PdfGetPageCountFromFile(nullptr), PDF_DOC_NULL_HANDLE);
    EXPECT_EQ(PdfGetPageCountFromFile(u16Path(dir.file("missing.pdf")).c_str()), PDF_DOC_NO_DOCUMENT);
    std::string encrypted = dir.file("enc.pdf");
    kestrova::test::writeFile(encrypted, encryptedPdf(FixtureEncryption::Aes256));
    // The count needs no password here: encryption covers strings and streams, while the
    // dictionaries of this file's page tree stay readable.
    EXPECT_EQ(PdfGetPageCountFromFile(u16Path(encrypted).c_str()), 2);
    // Pages that only the password can read cannot be counted.
    std::string locked = dir.file("locked.pdf");
    kestrova::test::writeFile(locked, pagesBehindPasswordPdf());
    EXPECT_EQ(PdfGetPageCountFromFile(u16Path(locked).c_str()), PDF_DOC_NO_DOCUMENT);
    // The failing path must close the file as well.
    EXPECT_EQ(openDescriptorsOf(locked), 0);
    // A file without pages counts 0.
    std::string empty = dir.file("empty.pdf");
    kestrova::test::writeFile(empty, noPagesPdf());
    // PdfDocInit refuses the same file with PDF_OPEN_NO_PAGES, while counting treats it as an
    // ordinary result.
    EXPECT_EQ(PdfGetPageCountFromFile(u16Path(empty).c_str()), 0);
}

TEST_F(DocumentLifecycle, SavingOntoTheOpenFileKeepsBothIntact)
{
    std::string path = dir.file("doc.pdf");
    kestrova::test::writeFile(path, kestrova::test::numberedPagesPdf(3));
    std::u16string p = u16Path(path);
    // Each pass opens what the pass before it saved, so the page count falls from 3 to 2, 1 and 0.
    // `before` is therefore read from the document and not fixed, and the order of the passes
    // matters.
    for (int flags : {0, 1, 2 | 0x100}) {
        SCOPED_TRACE(flags);
        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, p.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        int before = PdfDocGetPageCount(&h);
        ASSERT_EQ(PdfDocDeletePages(&h, 1, 1), PDF_PAGES_DONE);
        EXPECT_EQ(PdfDocSaveToFile(&h, p.c_str(), flags), PDF_DOC_DONE);
        // The open document still reads its pages after the file was replaced.
        EXPECT_EQ(labels(h).size(), static_cast<size_t>(before - 1));
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        // Read again after the free, so this checks the file on disk independently of the handle
        // that wrote it.
        EXPECT_EQ(labelsOfFile(path).size(), static_cast<size_t>(before - 1));
    }
    // Three passes removed one page each, so none is left. Such a file can still be read here
    // because labelsOfFile goes through the toolkit; PdfDocInit would refuse it.
    EXPECT_EQ(labelsOfFile(path), (std::vector<int>{}));
    // A failed save reports -3 and leaves the target as it was.
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, nullptr, 0, nullptr, 1), PDF_OPEN_DONE);
    EXPECT_EQ(PdfDocSaveToFile(&h, u16Path(dir.file("no/such/folder.pdf")).c_str(), PDF_SAVE_FULL), PDF_DOC_FAILED);
    EXPECT_EQ(PdfDocSaveToFile(&h, nullptr, PDF_SAVE_FULL), PDF_DOC_FAILED);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

TEST_F(DocumentLifecycle, DeleteAndMoveFollowThePageNumbers)
{
    std::u16string ten = fileWith(dir, "ten.pdf", kestrova::test::numberedPagesPdf(10));
    std::u16string five = fileWith(dir, "five.pdf", kestrova::test::numberedPagesPdf(5));
    std::u16string one = fileWith(dir, "one.pdf", kestrova::test::numberedPagesPdf(1));

    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, ten.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    // A range that is reversed, starts at 0 or runs past the end is refused as a whole. Pages 9
    // and 10 are still in the list checked below, so 9 to 11 was not cut down to the pages that
    // exist.
    EXPECT_EQ(PdfDocDeletePages(&h, 4, 2), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocDeletePages(&h, 0, 2), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocDeletePages(&h, 9, 11), PDF_PAGES_REFUSED);
    // Both ends belong to the range: 2 to 4 removes three pages of the ten.
    EXPECT_EQ(PdfDocDeletePages(&h, 2, 4), PDF_PAGES_DONE);
    EXPECT_EQ(labels(h), (std::vector<int>{1, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);

    // `to` is the position the page has afterwards, counted without its old place: moving 2 to 4
    // leaves 1, 3, 4, 5 and puts page 2 fourth, giving 1, 3, 4, 2, 5. A target past the end means
    // the last place, so 2 to 9 gives 1, 3, 4, 5, 2. A source past the end is refused, and so is 0
    // on either side.
    struct Move {
        int from, to, result;
        std::vector<int> order;
    } moves[] = {
        {2, 4, 1, {1, 3, 4, 2, 5}},  {2, 9, 1, {1, 3, 4, 5, 2}},  {5, 9, 1, {1, 2, 3, 4, 5}},
        {4, 1, 1, {4, 1, 2, 3, 5}},  {3, 3, 1, {1, 2, 3, 4, 5}},  {5, 4, 1, {1, 2, 3, 5, 4}},
        {0, 2, -1, {1, 2, 3, 4, 5}}, {6, 2, -1, {1, 2, 3, 4, 5}}, {2, 0, -1, {1, 2, 3, 4, 5}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.from) + " -> " + std::to_string(m.to));
        ASSERT_EQ(PdfDocInit(&h, five.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        EXPECT_EQ(PdfDocMovePage(&h, m.from, m.to), m.result);
        // Checked for the refused moves too, which must leave the order alone.
        EXPECT_EQ(labels(h), m.order);
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    }
    ASSERT_EQ(PdfDocInit(&h, one.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    EXPECT_EQ(PdfDocMovePage(&h, 1, 3), PDF_PAGES_DONE);
    EXPECT_EQ(labels(h), (std::vector<int>{1}));
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);

    EXPECT_EQ(PdfDocMovePage(nullptr, 1, 2), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocDeletePages(nullptr, 1, 1), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocMovePage(&h, 1, 2), PDF_PAGES_REFUSED);
}

// A page that inherited its resources and box from the page tree keeps them
// when it moves under another parent.
TEST_F(DocumentLifecycle, AMovedPageKeepsWhatItInherited)
{
    // The root holds the node `left` with pages 1 and 2, and page 3 directly. Numbers are reserved
    // for the nodes because parents and kids refer to each other.
    kestrova::test::RawPdf pdf;
    int catalog = pdf.reserve();
    int root = pdf.reserve();
    int left = pdf.reserve();
    int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    int c1 = pdf.addStream("<< >>", "BT /F1 24 Tf 72 100 Td (Page 1) Tj ET");
    int c2 = pdf.addStream("<< >>", "BT /F1 24 Tf 72 100 Td (Page 2) Tj ET");
    int c3 = pdf.addStream("<< >>", "BT /F1 24 Tf 72 100 Td (Page 3) Tj ET");
    int p1 =
        pdf.add("<< /Type /Page /Parent " + std::to_string(left) + " 0 R /Contents " + std::to_string(c1) + " 0 R >>");
    int p2 =
        pdf.add("<< /Type /Page /Parent " + std::to_string(left) + " 0 R /Contents " + std::to_string(c2) + " 0 R >>");
    int p3 = pdf.add("<< /Type /Page /Parent " + std::to_string(root) +
                     " 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents " + std::to_string(c3) + " 0 R >>");
    // Only this node carries the box of height 400 and the font F1. The root has neither, so a
    // page taken out of this node loses both unless they are copied into it.
    pdf.set(left, "<< /Type /Pages /Parent " + std::to_string(root) + " 0 R /Kids [" + std::to_string(p1) + " 0 R " +
                      std::to_string(p2) + " 0 R] /Count 2 /MediaBox [0 0 200 400] /Resources << /Font << /F1 " +
                      std::to_string(font) + " 0 R >> >> >>");
    pdf.set(root,
            "<< /Type /Pages /Kids [" + std::to_string(left) + " 0 R " + std::to_string(p3) + " 0 R] /Count 3 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(root) + " 0 R >>");
    std::u16string path = fileWith(dir, "tree.pdf", pdf.bytes(catalog));
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    // Position 3 lies behind page 3, a direct kid of the root, so the move takes the page out of
    // `left`.
    ASSERT_EQ(PdfDocMovePage(&h, 1, 3), PDF_PAGES_DONE);
    tk::Obj moved = qv::core::documentOf(&h)->document.pageObject(3);
    EXPECT_EQ(labels(h), (std::vector<int>{2, 3, 1}));
    // Index 3 is the top edge of the box. 400 can only come from `left`, since page 3 has a box of
    // height 300.
    EXPECT_EQ(moved.get("MediaBox").at(3).asInt(), 400);
    EXPECT_TRUE(moved.get("Resources").get("Font").has("F1"));
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

TEST_F(DocumentLifecycle, ExtractPagesIntoNewAndExistingFiles)
{
    std::u16string ten = fileWith(dir, "ten.pdf", kestrova::test::numberedPagesPdf(10));
    std::string targetAB = kestrova::test::numberedPagesPdf(2); // labels 1, 2 stand for A, B
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, ten.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);

    // A negative mode puts the pages in front of the target's own and a positive one behind them,
    // even when it is larger than the page count, as 7 is for two pages. Mode 0 keeps nothing of
    // the target: pages 3 and 4 alone remain.
    struct Case {
        int insertMode;
        std::vector<int> order;
    } cases[] = {{-1, {3, 4, 1, 2}}, {7, {1, 2, 3, 4}}, {0, {3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insertMode);
        std::string target = dir.file("target.pdf");
        // Written anew for each case, because the case before it changed the file.
        kestrova::test::writeFile(target, targetAB);
        EXPECT_EQ(PdfDocExtractPages(&h, u16Path(target).c_str(), 3, 4, c.insertMode, PDF_SAVE_FULL), PDF_PAGES_DONE);
        EXPECT_EQ(labelsOfFile(target), c.order);
    }
    // Bad ranges give -1 and write nothing.
    std::string untouched = dir.file("untouched.pdf");
    kestrova::test::writeFile(untouched, targetAB);
    // Mode 0 is the one that would replace the target, so the byte comparison below shows that the
    // range is checked before anything is written.
    for (auto range : {std::pair{0, 2}, std::pair{4, 3}, std::pair{9, 11}})
        EXPECT_EQ(PdfDocExtractPages(&h, u16Path(untouched).c_str(), range.first, range.second, 0, PDF_SAVE_FULL),
                  PDF_PAGES_REFUSED);
    EXPECT_EQ(kestrova::test::readFile(untouched), targetAB);
    // A missing target to insert into is a failure.
    EXPECT_EQ(PdfDocExtractPages(&h, u16Path(dir.file("missing.pdf")).c_str(), 1, 1, 1, 0), PDF_PAGES_FAILED);
    // The failed call must not leave a new file behind either.
    EXPECT_FALSE(kestrova::test::fileExists(dir.file("missing.pdf")));
    EXPECT_EQ(PdfDocExtractPages(&h, nullptr, 1, 1, 0, 0), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocExtractPages(nullptr, u"/tmp/x.pdf", 1, 1, 0, 0), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

// A target that needs a password cannot be read: adding pages to it would
// save a damaged file. It is left byte for byte as it was.
TEST_F(DocumentLifecycle, ExtractIntoALockedTargetChangesNothing)
{
    std::u16string ten = fileWith(dir, "ten.pdf", kestrova::test::numberedPagesPdf(10));
    std::string target = dir.file("locked.pdf");
    std::string locked = encryptedPdf(FixtureEncryption::Aes128);
    kestrova::test::writeFile(target, locked);
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, ten.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    // One mode for each side of the target's pages. Both have to read the target first, and that
    // is where they fail.
    for (int mode : {-1, 5})
        EXPECT_EQ(PdfDocExtractPages(&h, u16Path(target).c_str(), 1, 2, mode, PDF_SAVE_FULL), PDF_PAGES_FAILED);
    EXPECT_EQ(kestrova::test::readFile(target), locked);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

// Inserting pages of the open document into its own file goes through a
// temporary file too: the open document keeps reading its pages.
TEST_F(DocumentLifecycle, ExtractIntoTheOpenFileItself)
{
    std::string path = dir.file("self.pdf");
    kestrova::test::writeFile(path, kestrova::test::numberedPagesPdf(3));
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    // Mode 1 does not mean position 1: the two pages land behind all three, giving 1, 2, 3, 1, 2.
    EXPECT_EQ(PdfDocExtractPages(&h, u16Path(path).c_str(), 1, 2, 1, PDF_SAVE_FULL), PDF_PAGES_DONE);
    EXPECT_EQ(labelsOfFile(path), (std::vector<int>{1, 2, 3, 1, 2}));
    // The pages were added to the file only; the document in the handle still has its three.
    EXPECT_EQ(labels(h), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

TEST_F(DocumentLifecycle, RotationReplacesThePagesRotation)
{
    std::u16string path = fileWith(dir, "three.pdf", kestrova::test::numberedPagesPdf(3));
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    // A reference into the handle's document, valid only until PdfDocFree.
    tk::Document& doc = qv::core::documentOf(&h)->document;
    // The angle is absolute: 180 after 90 gives 180, not 270. Only 90, 180 and 270 are taken as
    // they are; 45, 360 and -90 all give 0. The last row shows that a page can be turned again
    // after that.
    struct Case {
        int angle, rotate;
    } cases[] = {{90, 90}, {180, 180}, {270, 270}, {45, 0}, {360, 0}, {-90, 0}, {90, 90}};
    for (const Case& c : cases) {
        PdfRotatePage(&h, 2, c.angle);
        EXPECT_EQ(doc.pageObject(2).get("Rotate").asInt(), c.rotate) << c.angle;
        // A rotation of 0 is written as an integer entry too, not expressed by removing the entry.
        EXPECT_TRUE(doc.pageObject(2).get("Rotate").isInt());
    }
    int before = doc.pageObject(1).get("Rotate").asInt();
    // Page numbers outside 1 to 3 and a null handle change nothing, so the neighbours of page 2
    // must keep the rotation they had.
    PdfRotatePage(&h, 4, 90);
    PdfRotatePage(&h, 0, 90);
    PdfRotatePage(nullptr, 1, 90);
    EXPECT_EQ(doc.pageObject(1).get("Rotate").asInt(), before);
    EXPECT_EQ(doc.pageObject(3).get("Rotate").asInt(), before);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

TEST_F(DocumentLifecycle, AddImagePlacesTheImageScaledOverTheContent)
{
    // A 200 x 100 pixel green PNG.
    std::string png = dir.file("green.png");
    // Three bytes per pixel, all zero at first; the loop sets the middle one of each pixel, the
    // green channel.
    kestrova::test::RgbImage green{200, 100, std::vector<uint8_t>(200 * 100 * 3, 0)};
    for (int i = 0; i < 200 * 100; ++i)
        green.rgb[3 * i + 1] = 200;
    kestrova::test::writePng(png, green);
    std::u16string path = fileWith(dir, "page.pdf", kestrova::test::numberedPagesPdf(2));
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    // At scale 1 a pixel takes one point, so 0.5 turns 200 x 100 pixels into 100 x 50 points with
    // the lower left corner at (10,20).
    EXPECT_EQ(PdfDocAddImage(&h, u16Path(png).c_str(), 1, 10, 20, 0.5), PDF_PAGES_DONE);
    // A page that does not exist or a missing argument is refused, while an image file that cannot
    // be read counts as a failure.
    EXPECT_EQ(PdfDocAddImage(&h, u16Path(png).c_str(), 3, 10, 20, 0.5), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocAddImage(&h, u16Path(png).c_str(), 0, 10, 20, 0.5), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocAddImage(&h, nullptr, 1, 10, 20, 0.5), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocAddImage(nullptr, u16Path(png).c_str(), 1, 10, 20, 0.5), PDF_PAGES_REFUSED);
    EXPECT_EQ(PdfDocAddImage(&h, u16Path(dir.file("missing.png")).c_str(), 1, 10, 20, 0.5), PDF_PAGES_FAILED);

    // Saved and read back: the image covers (10,20)-(110,70), the label is still drawn.
    std::string saved = dir.file("saved.pdf");
    ASSERT_EQ(PdfDocSaveToFile(&h, u16Path(saved).c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    tk::Document doc = tk::Document::openFile(saved);
    EXPECT_EQ(labels(doc), (std::vector<int>{1, 2}));
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    // With the identity matrix one pixel stands for one point, so the positions checked below are
    // page coordinates.
    kestrova::test::Bitmap b(612, 792);
    tk::Rasterizer().rasterizeToMemory(page, tk::PixelBuffer{b.top(), 612, 792, b.stride()}, tk::Matrix(),
                                       page.mediaBox());
    // Bitmap rows run downwards and page coordinates upwards, so y is flipped: y 22 lies in row
    // 769 of 0 to 791.
    auto atUser = [&](int x, int y) { return b.at(x, 791 - y); };
    // Two points just inside opposite corners must be green, and points 2 beyond the right, top
    // and left edges must be white. A wrong scale, origin or direction misses at least one of
    // them. The distance of 2 keeps clear of blended edge pixels.
    EXPECT_TRUE(kestrova::test::near(atUser(12, 22), kestrova::test::Bgra{0, 200, 0, 255}));
    EXPECT_TRUE(kestrova::test::near(atUser(108, 68), kestrova::test::Bgra{0, 200, 0, 255}));
    EXPECT_TRUE(kestrova::test::near(atUser(112, 45), kestrova::test::white()));
    EXPECT_TRUE(kestrova::test::near(atUser(60, 72), kestrova::test::white()));
    EXPECT_TRUE(kestrova::test::near(atUser(8, 45), kestrova::test::white()));
}

// An interactive form gets its defaults prepared at open; PdfDocFree gives
// them back with everything else.
TEST_F(DocumentLifecycle, AFormIsPreparedAtOpenAndReleasedAtFree)
{
    kestrova::test::MarkerPage markerPage;
    markerPage.widgetWithoutAppearance = true;
    std::u16string path = fileWith(dir, "form.pdf", kestrova::test::markerPdf(markerPage));
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    EXPECT_NE(h.acroForm, nullptr);
    EXPECT_NE(h.defaultResources, nullptr);
    // An assertion that stops the test, because the string comparison after it needs a real
    // string.
    ASSERT_NE(h.daText, nullptr);
    EXPECT_STREQ(h.daText, "/Helv 0 Tf 0 g");
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    // Being all zero includes the three form fields checked above, so no pointer to released
    // memory stays in the handle.
    EXPECT_TRUE(handleIsEmpty(h));
}
