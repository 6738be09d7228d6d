// Attached files: embedding files into the open document, and counting,
// naming and extracting them, also in name trees the engine did not write.
#include "core/base/engine_document.h"
#include "form_handle.h"
#include "quorvel/assembly.h"
#include "support/fixture_pdf.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/file_specs.h"
#include "toolkit/name_tree.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::FormHandle;
using kestrova::test::RawPdf;
using kestrova::test::readFile;
using kestrova::test::TempFolder;
using kestrova::test::writeFile;

namespace {

class Attachments : public kestrova::test::EngineTest {
protected:
    TempFolder dir;
};

std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The name of attachment `index`: its key, or its file name.
std::u16string nameOf(PdfDocHandle* h, int index, bool filePath = false)
{
    char16_t name[300] = {};
    EXPECT_EQ(PdfDocGetAttachedFile(h, index, name, 300, filePath ? 1 : 0, nullptr), index);
    return name;
}

// A document whose "EmbeddedFiles" tree has two kids with limits: the first
// holds "a.txt" and an entry with an empty key, the second "m.txt" (without
// embedded data), "n.txt" (a specification without a file name) and "z.txt".
std::string treeWithKidsPdf()
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int page = pdf.reserve();
    int pages = pdf.add("<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(page, "<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 200 200] >>");
    auto spec = [&](const std::string& name, const std::string& data) {
        int stream = pdf.addStream("<< /Type /EmbeddedFile >>", data);
        return pdf.add("<< /Type /Filespec /F (" + name + ") /EF << /F " + RawPdf::ref(stream) + " >> >>");
    };
    int a = spec("a.txt", "first");
    int empty = spec("empty-key.txt", "never counted");
    int m = pdf.add("<< /Type /Filespec /F (m.txt) >>");
    int n = pdf.add("<< /Type /Filespec /EF << /F " + RawPdf::ref(pdf.addStream("<< >>", "x")) + " >> >>");
    int z = spec("z.txt", "last");
    int kid1 =
        pdf.add("<< /Limits [() (a.txt)] /Names [() " + RawPdf::ref(empty) + " (a.txt) " + RawPdf::ref(a) + "] >>");
    int kid2 = pdf.add("<< /Limits [(m.txt) (z.txt)] /Names [(m.txt) " + RawPdf::ref(m) + " (n.txt) " + RawPdf::ref(n) +
                       " (z.txt) " + RawPdf::ref(z) + "] >>");
    int tree = pdf.add("<< /Kids [" + RawPdf::ref(kid1) + " " + RawPdf::ref(kid2) + "] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " /Names << /EmbeddedFiles " +
                         RawPdf::ref(tree) + " >> >>");
    return pdf.bytes(catalog);
}

} // namespace

// Files of every kind of content go in and come out byte for byte, also after
// the document was saved and opened again.
TEST_F(Attachments, AttachedFilesComeBackByteForByte)
{
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    const std::vector<Case> cases = {
        {"plain.txt", "hello attachments"}, {"zeros.bin", std::string("\0\0\0a\0b\0", 7)},
        {"all-bytes.bin", binary + binary}, {"empty.dat", ""},
        {"grüße.txt", "UTF-8 path"},
    };
    FormHandle h(kestrova::test::numberedPagesPdf(1), false);
    EXPECT_EQ(PdfDocGetAttachedFile(h.get(), 0, nullptr, 0, 0, nullptr), PDF_ATTACHMENT_NO_TREE) << "no tree yet";
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(dir.file(c.name));
        writeFile(paths.back(), c.bytes);
        ASSERT_EQ(PdfDocAttachFile(h.get(), 0, paths.back().c_str()), PDF_ATTACH_DONE) << c.name;
    }

    auto check = [&](PdfDocHandle* handle) {
        ASSERT_EQ(PdfDocGetAttachedFile(handle, -1, nullptr, 0, 0, nullptr), static_cast<int>(cases.size()));
        // The tree keeps its keys in byte order.
        std::vector<std::string> sorted = paths;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i) {
            int index = static_cast<int>(i);
            std::u16string expected = tk::utf16FromUtf8(sorted[i]);
            EXPECT_EQ(nameOf(handle, index), expected);
            EXPECT_EQ(nameOf(handle, index, true), expected);
            std::string out = dir.file("out-" + std::to_string(i));
            ASSERT_EQ(PdfDocGetAttachedFile(handle, index, nullptr, 0, 0, out.c_str()), index);
            EXPECT_EQ(readFile(out), readFile(sorted[i])) << sorted[i];
        }
    };
    check(h.get());

    FormHandle reopened(h.saved(), false);
    check(reopened.get());
}

TEST_F(Attachments, ServesWhatACallAsksForAndCountsOtherwise)
{
    FormHandle h(treeWithKidsPdf(), false);
    // "a.txt", "z.txt" and "m.txt" count; the empty key and the nameless
    // specification do not.
    struct Case {
        int index;
        bool name;
        bool save;
        int result;
    };
    const Case cases[] =
        {
            {0, false, false, 3}, {-1, false, false, 3}, {0, true, true, 3},
            {3, true, false, 3},  {-1, true, false, 3},  {7, false, true, 3},
            {0, true, false, 0},  {2, true, false, 2},   {1, false, true, -2}, // "m.txt" embeds nothing
        };
    std::string out = dir.file("out.bin");
    for (const Case& c : cases) {
        char16_t name[64] = {};
        EXPECT_EQ(
            PdfDocGetAttachedFile(h.get(), c.index, c.name ? name : nullptr, 64, 0, c.save ? out.c_str() : nullptr),
            c.result)
            << c.index << " " << c.name << " " << c.save;
    }
    EXPECT_FALSE(kestrova::test::fileExists(out)) << "nothing embedded, nothing written";
    EXPECT_EQ(nameOf(h.get(), 0), u"a.txt");
    EXPECT_EQ(nameOf(h.get(), 1), u"m.txt");
    EXPECT_EQ(nameOf(h.get(), 2), u"z.txt");
    ASSERT_EQ(PdfDocGetAttachedFile(h.get(), 2, nullptr, 0, 0, out.c_str()), 2);
    EXPECT_EQ(readFile(out), "last");
}

// An attachment added to a tree with kids goes into the kid that covers its
// key, whose limits grow, and the walk order stays the key order.
TEST_F(Attachments, AttachingIntoATreeWithKidsKeepsItsOrder)
{
    FormHandle h(treeWithKidsPdf(), false);
    std::string path = dir.file("b.txt"); // between "a.txt" and "m.txt" only for the tree's keys
    writeFile(path, "between");
    ASSERT_EQ(PdfDocAttachFile(h.get(), 0, path.c_str()), PDF_ATTACH_DONE);
    // The temporary folder's path starts with "/", below every key of the tree.
    EXPECT_EQ(PdfDocGetAttachedFile(h.get(), -1, nullptr, 0, 0, nullptr), 4);
    EXPECT_EQ(nameOf(h.get(), 0), u16(path));
    EXPECT_EQ(nameOf(h.get(), 1), u"a.txt");

    tk::Obj tree = tk::embeddedFilesTree(h.doc());
    tk::Obj firstKid = tree.get("Kids").at(0);
    EXPECT_EQ(firstKid.get("Limits").at(0).asBytes(), "");
    EXPECT_EQ(firstKid.get("Names").size(), 6);
    std::vector<std::string> keys;
    for (const tk::NameTreeEntry& e : tk::nameTreeEntries(tree))
        keys.push_back(e.key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(Attachments, AttachingTheSamePathAgainReplacesTheAttachment)
{
    FormHandle h(kestrova::test::numberedPagesPdf(1), false);
    std::string path = dir.file("again.txt");
    writeFile(path, "old");
    ASSERT_EQ(PdfDocAttachFile(h.get(), 0, path.c_str()), PDF_ATTACH_DONE);
    writeFile(path, "new");
    ASSERT_EQ(PdfDocAttachFile(h.get(), 0, path.c_str()), PDF_ATTACH_DONE);
    EXPECT_EQ(PdfDocGetAttachedFile(h.get(), -1, nullptr, 0, 0, nullptr), 1);
    std::string out = dir.file("out.txt");
    ASSERT_EQ(PdfDocGetAttachedFile(h.get(), 0, nullptr, 0, 0, out.c_str()), 0);
    EXPECT_EQ(readFile(out), "new");
}

// The name buffer's capacity is honoured: a name that does not fit is refused.
TEST_F(Attachments, NamesMustFitTheCallersBuffer)
{
    FormHandle h(treeWithKidsPdf(), false);
    const int kExact = 6; // "a.txt" and its terminating zero
    struct Case {
        int capacity;
        int result;
    };
    for (const Case c : {Case{kExact, 0}, Case{kExact - 1, -1}, Case{1, -1}, Case{0, -1}, Case{-4, -1}}) {
        char16_t name[8] = {u'?', u'?', u'?', u'?', u'?', u'?', u'?', u'?'};
        EXPECT_EQ(PdfDocGetAttachedFile(h.get(), 0, name, c.capacity, 0, nullptr), c.result) << c.capacity;
        if (c.result == 0) {
            EXPECT_EQ(std::u16string(name), u"a.txt");
        } else if (c.capacity >= 1) {
            EXPECT_EQ(name[0], 0) << "a refused name leaves an empty text";
        } else {
            EXPECT_EQ(name[0], u'?') << "no room: nothing written";
        }
    }
}

TEST_F(Attachments, FailuresAreReportedNotThrown)
{
    FormHandle h(kestrova::test::numberedPagesPdf(1), false);
    EXPECT_EQ(PdfDocAttachFile(nullptr, 0, "x"), PDF_ATTACH_FAILED);
    EXPECT_EQ(PdfDocAttachFile(h.get(), 0, nullptr), PDF_ATTACH_FAILED);
    EXPECT_EQ(PdfDocAttachFile(h.get(), 0, ""), PDF_ATTACH_FAILED);
    EXPECT_EQ(PdfDocAttachFile(h.get(), 0, dir.file("missing.txt").c_str()), PDF_ATTACH_FAILED);
    EXPECT_EQ(PdfDocAttachFile(h.get(), 0, dir.path().c_str()), PDF_ATTACH_FAILED) << "a folder is no file";
    EXPECT_EQ(PdfDocGetAttachedFile(h.get(), 0, nullptr, 0, 0, nullptr), PDF_ATTACHMENT_NO_TREE)
        << "failures attached nothing";
    PdfDocHandle empty{};
    EXPECT_EQ(PdfDocAttachFile(&empty, 0, "x"), PDF_ATTACH_FAILED);
    EXPECT_EQ(PdfDocGetAttachedFile(&empty, 0, nullptr, 0, 0, nullptr), PDF_ATTACHMENT_FAILED);
    EXPECT_EQ(PdfDocGetAttachedFile(nullptr, 0, nullptr, 0, 0, nullptr), PDF_ATTACHMENT_FAILED);

    std::string path = dir.file("a.txt");
    writeFile(path, "data");
    ASSERT_EQ(PdfDocAttachFile(h.get(), 0, path.c_str()), PDF_ATTACH_DONE);
    EXPECT_EQ(PdfDocGetAttachedFile(h.get(), 0, nullptr, 0, 0, dir.file("no-folder/out.txt").c_str()),
              PDF_ATTACHMENT_FAILED);
    EXPECT_EQ(PdfDocGetAttachedFile(h.get(), 0, nullptr, 0, 0, ""), PDF_ATTACHMENT_FAILED);
}
