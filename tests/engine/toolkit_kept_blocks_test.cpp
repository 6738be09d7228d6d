// The toolkit allocator's kept blocks: large blocks MuPDF frees are handed
// out again for requests of about their size, within the bounds, and a page
// drawn twice takes the first drawing's scratch blocks again.
#include "render_fixtures.h"
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/kept_blocks.h"
#include "toolkit/loaded_page.h"
#include "toolkit/rasterizer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using namespace kestrova::test;

namespace {

class ToolkitKeptBlocks : public kestrova::test::ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        tk::freeKeptBlocks();
    }
    void TearDown() override { tk::freeKeptBlocks(); }
};

constexpr std::size_t kLarge = std::size_t{1} << 20;

} // namespace

TEST_F(ToolkitKeptBlocks, AFreedLargeBlockServesTheNextRequestItFits)
{
    struct Case {
        const char* what;
        std::size_t size;
        bool takesTheKeptBlock;
    };
    const Case cases[] = {
        {"the same size", kLarge, true},
        {"a little smaller", kLarge - 4096, true},
        {"just over half of it", kLarge / 2 + 4096, true},
        {"less than half of it: too much wasted", kLarge / 2 - 4096, false},
        {"larger than it", kLarge + 4096, false},
        {"a small block", 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::freeKeptBlocks();
        void* block = tk::takeBlock(kLarge);
        ASSERT_NE(block, nullptr);
        tk::giveBlock(block);
        EXPECT_GE(tk::keptBlockBytes(), kLarge);
        void* taken = tk::takeBlock(c.size);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken == block, c.takesTheKeptBlock);
        EXPECT_EQ(tk::keptBlockBytes() == 0, c.takesTheKeptBlock);
        tk::giveBlock(taken);
    }
}

TEST_F(ToolkitKeptBlocks, SmallBlocksAreFreedAndTheKeptOnesStayWithinBounds)
{
    tk::giveBlock(tk::takeBlock(tk::kKeptBlockMinimum / 2));
    EXPECT_EQ(tk::keptBlockBytes(), 0u);
    tk::giveBlock(nullptr);

    // More blocks than are kept, then more bytes than are kept.
    std::vector<void*> blocks;
    for (int i = 0; i < 2 * tk::kKeptBlockCount; ++i)
        blocks.push_back(tk::takeBlock(tk::kKeptBlockMinimum));
    for (void* b : blocks)
        tk::giveBlock(b);
    EXPECT_GT(tk::keptBlockBytes(), 0u);
    EXPECT_LE(tk::keptBlockBytes(), std::size_t{tk::kKeptBlockCount} * 2 * tk::kKeptBlockMinimum);
    tk::freeKeptBlocks();
    blocks.clear();
    for (int i = 0; i < 3; ++i)
        blocks.push_back(tk::takeBlock(tk::kKeptBlockBytes / 2));
    for (void* b : blocks)
        tk::giveBlock(b);
    EXPECT_LE(tk::keptBlockBytes(), tk::kKeptBlockBytes);
    tk::freeKeptBlocks();
    EXPECT_EQ(tk::keptBlockBytes(), 0u);
}

// An image drawn smaller than its pixels is converted and scaled in scratch
// pixmaps of some hundred kilobytes; the second drawing of the page takes the
// first one's again instead of new memory, and draws the same pixels.
TEST_F(ToolkitKeptBlocks, APageDrawnAgainTakesTheKeptScratchBlocks)
{
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    std::string pixels;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            pixels += {static_cast<char>(x), static_cast<char>(y), static_cast<char>(x ^ y)};
    const int image = pdf.addStream(
        "<< /Type /XObject /Subtype /Image /Width 800 /Height 600 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
        pixels);
    const int content = pdf.addStream("<< >>", "q 200 0 0 150 50 50 cm /Im1 Do Q");
    const int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) +
                             " /MediaBox [0 0 300 250] /Resources << /XObject << /Im1 " + RawPdf::ref(image) +
                             " >> >> /Contents " + RawPdf::ref(content) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    tk::Document doc = tk::Document::openMemory(pdf.bytes(catalog));
    tk::LoadedPage loaded = tk::LoadedPage::load(doc, 1);
    tk::Rasterizer r;
    r.setCaching(false);
    const auto draw = [&] {
        Bitmap b(600, 500);
        r.rasterizeToMemory(loaded, tk::PixelBuffer{b.top(), b.width(), b.height(), b.stride()},
                            tk::Matrix::scaling(2, 2), loaded.mediaBox());
        return b.memory();
    };
    const std::vector<uint8_t> first = draw();
    const std::size_t kept = tk::keptBlockBytes();
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(draw(), first);
    EXPECT_EQ(tk::keptBlockBytes(), kept);
}
