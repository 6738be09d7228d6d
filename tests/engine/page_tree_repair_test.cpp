// The repair of the one known damaged page-tree layout, on raw files written
// with a correct cross-reference table so that MuPDF opens them unrepaired.
#include "content_fixtures.h"
#include "core/base/engine_document.h"
#include "core/document/page_tree_repair.h"
#include "quorvel/handle.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

namespace {

class PageTreeRepair : public kestrova::test::EngineTest {
protected:
    TempFolder dir;
};

std::string ref(int num, int gen = 0) { return std::to_string(num) + " " + std::to_string(gen) + " R"; }

struct Damaged {
    std::string bytes;
    int oldCatalog = 0;
    int pagesNode = 0;
    std::vector<int> pages;  // P0, then the chain from Root
    std::vector<int> images; // each page's scanned image
};

enum class Fault { None, PlainGeneration, LoopingChain, RootIsPagesNode };

// P0 (under Info's "Pages") and a chain of `chain` pages starting at Root;
// the pages node at the chain's end holds the content streams, which draw
// the labels 1..n in the order the repair must give.
Damaged damagedFile(int chain, Fault fault = Fault::None)
{
    kestrova::test::RawPdf pdf;
    Damaged d;
    d.oldCatalog = pdf.reserve();
    int n = 1 + chain;
    for (int i = 0; i < n; ++i)
        d.pages.push_back(pdf.reserve());
    d.pagesNode = pdf.reserve();
    for (int i = 0; i < n; ++i)
        d.images.push_back(pdf.addStream("<< /Type /XObject /Subtype /Image /Name /Im" + std::to_string(i + 1) +
                                             " /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                                         "\x80"));
    // Kids: element 0 for P0, then element k for the page the repair puts at k.
    std::vector<int> kids;
    for (int k = 0; k < n; ++k)
        kids.push_back(pdf.addStream("<< >>", "q 100 0 0 100 0 0 cm /Im Do Q % (Page " + std::to_string(k + 1) + ")"));
    std::string kidList;
    for (int k : kids)
        kidList += ref(k) + " ";
    pdf.set(d.pagesNode, "<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kidList + "] >>");
    int p0 = d.pages[0];
    pdf.set(p0, "<< /Type /Page /Parent " + ref(p0) + " /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 " +
                    ref(d.images[0], fault == Fault::PlainGeneration ? 0 : 65535) + " >> >> /Contents [" +
                    ref(d.images[0]) + "] >>");
    for (int i = 1; i < n; ++i) {
        int next = i + 1 < n ? d.pages[i + 1] : d.pagesNode;
        if (fault == Fault::LoopingChain && i + 1 == n)
            next = d.pages[1];
        pdf.set(d.pages[i], "<< /Type /Page /Parent " + ref(p0) + " /Resources << /XObject << /Im" +
                                std::to_string(i + 1) + " " + ref(next) + " >> >> /Contents [" + ref(d.images[i]) +
                                "] >>");
    }
    pdf.set(d.oldCatalog, "<< /Type /Catalog /Pages " + ref(p0) + " >>");
    int root = fault == Fault::RootIsPagesNode || n == 1 ? d.pagesNode : d.pages[1];
    d.bytes = pdf.bytes(root, "/Info " + ref(d.oldCatalog));
    return d;
}

} // namespace

TEST_F(PageTreeRepair, RebuildsTheKnownLayout)
{
    for (int chain : {2, 0, 5}) {
        SCOPED_TRACE(chain);
        Damaged d = damagedFile(chain);
        std::string path = dir.file("damaged.pdf");
        kestrova::test::writeFile(path, d.bytes);
        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        const tk::Document& doc = qv::core::documentOf(&h)->document;
        int n = chain + 1;
        ASSERT_EQ(PdfDocGetPageCount(&h), n);
        // P0 first, then the chain from its last page back to Root.
        std::vector<int> expectedPages{d.pages[0]};
        for (int i = n - 1; i >= 1; --i)
            expectedPages.push_back(d.pages[static_cast<size_t>(i)]);
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            tk::Obj page = doc.pageObject(k + 1);
            int index = 0;
            while (d.pages[static_cast<size_t>(index)] != expectedPages[static_cast<size_t>(k)])
                ++index;
            EXPECT_EQ(page.num(), expectedPages[static_cast<size_t>(k)]);
            // Page k draws Kids element k, and its image resource is its image again.
            tk::Obj contents = page.get("Contents");
            ASSERT_TRUE(contents.isStream());
            EXPECT_EQ(page.get("Resources").get("XObject").get("Im" + std::to_string(index + 1)).num(),
                      d.images[static_cast<size_t>(index)]);
            EXPECT_EQ(page.get("Parent").num(), doc.pageObject(1).get("Parent").num());
        }
        tk::Obj catalog = doc.catalog();
        EXPECT_TRUE(catalog.get("Type").isName("Catalog"));
        tk::Obj info = doc.trailer().get("Info");
        EXPECT_TRUE(info.isIndirect());
        EXPECT_EQ(info.dictSize(), 0);
        tk::Obj old = doc.fetch(d.oldCatalog);
        EXPECT_FALSE(old.has("Pages"));
        EXPECT_FALSE(old.has("Type"));
        tk::Obj node = doc.fetch(d.pagesNode);
        EXPECT_FALSE(node.has("Kids"));
        EXPECT_FALSE(node.has("Type"));
        EXPECT_FALSE(node.has("Count"));
        // Saved and opened again, the pages draw their labels in order.
        std::string saved = dir.file("saved.pdf");
        ASSERT_EQ(PdfDocSaveToFile(&h, u16Path(saved).c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        tk::Document again = tk::Document::openFile(saved);
        ASSERT_EQ(again.pageCount(), n);
        for (int k = 1; k <= n; ++k) {
            const std::string text = again.pageObject(k).get("Contents").streamBytes();
            EXPECT_NE(text.find("(Page " + std::to_string(k) + ")"), std::string::npos) << text;
        }
    }
}

// Near misses are not this layout: nothing is changed, and the file opens (or
// fails to) as it is.
TEST_F(PageTreeRepair, LeavesEveryOtherFileAlone)
{
    for (Fault fault : {Fault::PlainGeneration, Fault::LoopingChain}) {
        Damaged d = damagedFile(3, fault);
        tk::Document doc = tk::Document::openMemory(d.bytes);
        EXPECT_EQ(qv::core::PdfRepairPageTree(doc), 0);
        EXPECT_EQ(doc.trailer().get("Info").num(), d.oldCatalog);
        EXPECT_TRUE(doc.fetch(d.oldCatalog).has("Pages"));
        EXPECT_TRUE(doc.fetch(d.pagesNode).has("Kids"));
    }
    // A chain expected but Root is the pages node: only P0 is found, while the
    // pages node holds four content streams.
    tk::Document doc = tk::Document::openMemory(damagedFile(3, Fault::RootIsPagesNode).bytes);
    EXPECT_EQ(qv::core::PdfRepairPageTree(doc), 0);
    tk::Document plain = tk::Document::create();
    EXPECT_EQ(qv::core::PdfRepairPageTree(plain), 0);
}
