// Documents encrypted with AES-256 saved by every path that writes them: a
// plain save (whole and incremental), a merge, a watermark, an overlay in
// file mode and a page edit. The written file passes qpdf's check without a
// warning (its "Perms" entry matches its permissions) and opens again with
// each of its passwords, the owner's giving every right.
#include "edit_session.h"

#include "quorvel/assembly.h"
#include "quorvel/edit.h"
#include "quorvel/handle.h"
#include "quorvel/metadata.h"
#include "quorvel/ocr_overlay.h"
#include "quorvel/powerdoc.h"
#include "support/corpus.h"
#include "support/fixture_pdf.h"
#include "support/qpdf_check.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kestrova::test;

namespace {

// "P" bits: printing only.
constexpr int kPrintOnly = ~(0xF3C) | (1 << 2);

// One password setup under test. An empty userPassword stands for a document that opens without a
// password, and openWith and the tests then pass a null pointer instead of an empty string.
struct Encrypted {
    const char* what;
    std::string userPassword;
    std::string ownerPassword;
};

class EncryptedSaves : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The base SetUp runs first. A skip in SetUp also keeps the test body from running, so no
        // test here can pass without qpdf having judged its files.
        if (!qpdfAvailable())
            GTEST_SKIP() << "qpdf is not installed";
    }

    // Builds the source in memory. The default of two pages is what the callers' page counts rest
    // on: 2 after a save, 3 after a merge with a one-page file.
    static std::string r6(const Encrypted& e, int pages = 2)
    {
        FixtureOptions o;
        o.pages = pages;
        o.encryption = FixtureEncryption::Aes256;
        o.userPassword = e.userPassword;
        o.ownerPassword = e.ownerPassword;
        o.permissions = kPrintOnly;
        return buildFixturePdf(o);
    }

    // Opens `path` with `password`; the open's result and, when open, its permission word.
    static int32_t openWith(const std::string& path, const std::string& password, uint32_t& permissions, int32_t& pages)
    {
        PdfDocHandle h{};
        // Each byte becomes one UTF-16 unit, which is right for ASCII passwords such as the ones
        // used here.
        const std::u16string pw(password.begin(), password.end());
        const int32_t opened = PdfDocInit(&h, u16Path(path).c_str(), 0, password.empty() ? nullptr : pw.c_str(), 1);
        // Cleared before the result is looked at, so a refused open reports 0 rights and 0 pages
        // instead of the values of the caller's previous call.
        permissions = 0;
        pages = 0;
        if (opened == 1) {
            int32_t keyBits = 0, isAES = 0, revision = 0;
            Pdf2PowerDocGetPermissions(&h, &permissions, &keyBits, &isAES, &revision);
            pages = PdfDocGetPageCount(&h);
        }
        // The handle is released after every result but -1, so also after a refused password
        // (-10).
        if (opened != -1)
            PdfDocFree(&h);
        return opened;
    }

    // The written file: qpdf finds nothing to warn about, and it opens with
    // its passwords, the owner's giving every right.
    static void expectSound(const std::string& path, const Encrypted& e, int pages)
    {
        const QpdfCheck check = qpdfCheck(path, e.ownerPassword);
        EXPECT_TRUE(check.clean()) << check.output;
        uint32_t permissions = 0;
        int32_t count = 0;
        // These are EXPECTs, so one run shows all that is wrong with a file. If this open fails,
        // the rights and the page count stay 0 and the checks on them fail as well.
        EXPECT_EQ(openWith(path, e.ownerPassword, permissions, count), 1);
        EXPECT_EQ(permissions & POWERDOC_PERMIT_ALL, static_cast<uint32_t>(POWERDOC_PERMIT_ALL));
        EXPECT_EQ(permissions & POWERDOC_MASTER_PASSWORD_REQUIRED, 0u);
        EXPECT_EQ(count, pages);
        // With an empty user password this opens without one, and still has to give the restricted
        // rights. The word is not the raw "P" value: kPrintOnly sets 1 << 2, which is 4, while the
        // expected bit here is 0x8.
        EXPECT_EQ(openWith(path, e.userPassword, permissions, count), 1);
        EXPECT_EQ(permissions & POWERDOC_PERMIT_ALL, 0x8u) << "printing only";
        EXPECT_EQ(count, pages);
        // Without a user password, an open with "" is the very one that has just succeeded, so a
        // refusal can be expected only when there is one.
        if (!e.userPassword.empty()) {
            EXPECT_EQ(openWith(path, "", permissions, count), -10) << "the user's password is needed";
        }
    }

    // GoogleTest builds a new fixture object for each test, so file names need to differ only
    // within a test.
    TempFolder dir;
};

const Encrypted kWithoutUserPassword{"no user password", "", "owner"};
const Encrypted kWithUserPassword{"user password", "user", "owner"};

// The baseline: no engine save is involved, so a failure here points at the fixture builder or at
// expectSound rather than at a path that writes.
TEST_F(EncryptedSaves, TheSourceFilesAreSound)
{
    for (const Encrypted& e : {kWithoutUserPassword, kWithUserPassword}) {
        SCOPED_TRACE(e.what);
        const std::string path = dir.file(std::string("source-") + e.userPassword + ".pdf");
        writeFile(path, r6(e));
        expectSound(path, e, 2);
    }
}

TEST_F(EncryptedSaves, APlainSaveKeepsAValidPermsEntry)
{
    for (const Encrypted& e : {kWithoutUserPassword, kWithUserPassword}) {
        // Two password setups times three flags give six saves, each from a newly written source.
        for (int32_t flags : {PDF_SAVE_FULL, PDF_SAVE_INCREMENTAL, PDF_SAVE_REMOVE_UNUSED}) {
            SCOPED_TRACE(std::string(e.what) + ", flags " + std::to_string(flags));
            const std::string source = dir.file("plain-source.pdf");
            writeFile(source, r6(e));
            PdfDocHandle h{};
            const std::u16string pw(e.userPassword.begin(), e.userPassword.end());
            // The session is opened with the user's password, so with printing rights only, yet
            // the saved file must still accept the owner's password. ASSERT ends the test, since
            // nothing below works without an open document.
            ASSERT_EQ(PdfDocInit(&h, u16Path(source).c_str(), 0, pw.empty() ? nullptr : pw.c_str(), 1), PDF_OPEN_DONE);
            const std::string saved = dir.file("plain-" + std::to_string(flags) + ".pdf");
            EXPECT_EQ(PdfDocSaveToFile(&h, u16Path(saved).c_str(), flags), PDF_DOC_DONE);
            // Closed before the check, so expectSound reads the file with no session open on it.
            PdfDocFree(&h);
            expectSound(saved, e, 2);
        }
    }
}

TEST_F(EncryptedSaves, TheCorpusSamplesSaveSound)
{
    struct Sample {
        const char* file;
        Encrypted passwords;
    };
    const Sample samples[] = {
        {"qpdf__qtest__qpdf__enc-XI-R6,V5,O=master.pdf", {"owner only", "", "master"}},
        {"qpdf__qtest__qpdf__enc-XI-R6,V5,U=view,O=master.pdf", {"user and owner", "view", "master"}},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const std::string source = corpusFile("qpdf", s.file);
        // The skip returns from the whole test, so the first absent sample also leaves out those
        // after it.
        if (source.empty() || !fileExists(source))
            GTEST_SKIP() << "the corpus is not here";
        PdfDocHandle h{};
        const std::u16string pw(s.passwords.userPassword.begin(), s.passwords.userPassword.end());
        ASSERT_EQ(PdfDocInit(&h, u16Path(source).c_str(), 0, pw.empty() ? nullptr : pw.c_str(), 1), PDF_OPEN_DONE);
        // The expected count comes from the source itself. expectSound is not used because it
        // demands print-only rights for the user, which are known only for files built by r6.
        const int32_t pages = PdfDocGetPageCount(&h);
        const std::string saved = dir.file("corpus.pdf");
        EXPECT_EQ(PdfDocSaveToFile(&h, u16Path(saved).c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
        PdfDocFree(&h);
        const QpdfCheck check = qpdfCheck(saved, s.passwords.ownerPassword);
        EXPECT_TRUE(check.clean()) << check.output;
        uint32_t permissions = 0;
        int32_t count = 0;
        EXPECT_EQ(openWith(saved, s.passwords.ownerPassword, permissions, count), 1);
        EXPECT_EQ(count, pages);
    }
}

// Each path writes a file from an encrypted document without a user
// password (the merge and the overlay open their files without one).
TEST_F(EncryptedSaves, EveryPathThatWritesKeepsAValidPermsEntry)
{
    const Encrypted& e = kWithoutUserPassword;
    struct Path {
        const char* what;
        int pages; // of the written file
        // Returns whether each step gave its success result. The lambdas capture by reference, so
        // stamp, extra and openSource have to outlive the loop over paths.
        std::function<bool(const std::string& source, const std::string& out)> write;
    };
    auto openSource = [](const std::string& source, PdfDocHandle& h) {
        return PdfDocInit(&h, u16Path(source).c_str(), 0, nullptr, 1) == 1;
    };
    const std::string stamp = dir.file("stamp.pdf");
    writeFile(stamp, numberedPagesPdf(1));
    const std::string extra = dir.file("extra.pdf");
    writeFile(extra, numberedPagesPdf(1));

    const Path paths[] = {
        {"merge with the encrypted file as base", 3,
         [&](const std::string& source, const std::string& out) {
             std::vector<PdfMergeEntry> entries(2);
             // The zeroes also end the paths: u16string::copy writes no terminating null, so each
             // path must be shorter than its field.
             std::memset(entries.data(), 0, entries.size() * sizeof(PdfMergeEntry));
             const std::u16string a = u16Path(source), b = u16Path(extra);
             a.copy(entries[0].path, a.size());
             entries[0].insertAt = 1;
             entries[0].firstPage = 1;
             entries[0].lastPage = -1;
             b.copy(entries[1].path, b.size());
             // Beyond the base's two pages. Only the total is checked, 2 + 1 = 3, not where the
             // page lands.
             entries[1].insertAt = 9;
             entries[1].firstPage = 1;
             entries[1].lastPage = -1;
             return PdfMergeFiles(u16Path(out).c_str(), 2, entries.data(), PDF_SAVE_FULL) == 2;
         }},
        {"watermark", 2,
         [&](const std::string& source, const std::string& out) {
             PdfDocHandle h{};
             if (!openSource(source, h))
                 return false;
             // Kept in a variable instead of returned at once, so that PdfDocFree is reached
             // whichever step fails.
             const bool stamped =
                 PdfWatermarkPage(&h, u16Path(stamp).c_str(), 1, 1, 2, 1, 1, 1, 1, 50, nullptr, 0, nullptr, 0) == 2;
             const bool saved = PdfDocSaveToFile(&h, u16Path(out).c_str(), PDF_SAVE_FULL) == PDF_DOC_DONE;
             PdfDocFree(&h);
             return stamped && saved;
         }},
        {"overlay in file mode", 2,
         [&](const std::string& source, const std::string& out) {
             // File mode changes the file at the given path, so the source is first copied to out
             // and no separate save follows.
             writeFile(out, readFile(source));
             // Only a mark, a nop and an end, so the test is about the rewriting of the file. The
             // size passed below is in bytes: five 16-bit units, 10.
             const uint16_t stream[] = {PdfOverlayStreamMark, 0, PdfOverlayOpNop, 0, PdfOverlayOpEnd};
             PdfOverlayOptions o{};
             o.flags = PdfOverlayOpenFile;
             o.pageWidth = 612;
             o.pageHeight = 792;
             o.commands = stream;
             o.commandsSize = sizeof stream;
             return PdfOverlayOcrPage(u16Path(out).c_str(), nullptr, 1, &o) == PDF_OVERLAY_DONE;
         }},
        {"page edit", 2,
         [&](const std::string& source, const std::string& out) {
             EditSession s(readFile(source), 1);
             if (s.opened != 1 || s.result != 1)
                 return false;
             auto chars = s.all<PdfEditCharacter>(PDF_EDIT_KIND_CHARACTER);
             if (chars.size() < 2)
                 return false;
             // The order matters: the character is flagged, its header joins the page's change
             // list, the list is executed, and only then is the document saved.
             chars[1]->header.flags |= PDF_EDIT_CHANGE_REMOVE;
             if (!PdfEditAddToChangeList(s.handle(), s.page, &s.page->changeList, &chars[1]->header))
                 return false;
             if (PdfEditExecuteChangeList(s.handle(), s.page) != 1)
                 return false;
             return PdfDocSaveToFile(s.handle(), u16Path(out).c_str(), PDF_SAVE_FULL) == PDF_DOC_DONE;
         }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.what);
        const std::string source = dir.file("source.pdf");
        writeFile(source, r6(e));
        const std::string out = dir.file("out.pdf");
        // Every path writes to the same out.pdf, so the test has to stop here on a failure;
        // otherwise expectSound could judge the file an earlier path left.
        ASSERT_TRUE(p.write(source, out));
        expectSound(out, e, p.pages);
    }
}

} // namespace
