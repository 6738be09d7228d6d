// Documents drawn in one MuPDF context share its store of loaded resources,
// whose keys MuPDF compares across documents. Drawing one document must never
// write into memory of another one.
#include "support/raw_pdf.h"
#include "toolkit/private/mupdf_call.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kestrova::test::RawPdf;

// MuPDF's allocations with a guard band after every block, checked whenever
// the block is resized or freed: a write past the end of a block is counted.
struct GuardedHeap {
    int overruns = 0;
};

constexpr size_t kHeader = 16; // keeps the blocks 16-byte aligned; holds the size
constexpr size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;

void* guardedMalloc(void*, size_t size)
{
    auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + size + kGuard));
    if (!raw)
        return nullptr;
    std::memcpy(raw, &size, sizeof size);
    std::memset(raw + kHeader + size, kGuardByte, kGuard);
    return raw + kHeader;
}

unsigned char* checkedStart(void* user, void* block)
{
    auto* data = static_cast<unsigned char*>(block);
    size_t size = 0;
    std::memcpy(&size, data - kHeader, sizeof size);
    for (size_t i = 0; i < kGuard; ++i) {
        if (data[size + i] != kGuardByte) {
            ++static_cast<GuardedHeap*>(user)->overruns;
            break;
        }
    }
    return data - kHeader;
}

void* guardedRealloc(void* user, void* block, size_t size)
{
    if (!block)
        return guardedMalloc(user, size);
    auto* raw = static_cast<unsigned char*>(std::realloc(checkedStart(user, block), kHeader + size + kGuard));
    if (!raw)
        return nullptr;
    std::memcpy(raw, &size, sizeof size);
    std::memset(raw + kHeader + size, kGuardByte, kGuard);
    return raw + kHeader;
}

void guardedFree(void* user, void* block)
{
    if (block)
        std::free(checkedStart(user, block));
}

// One page filled by an axial shading whose /Function is written inline: a
// direct dictionary, under which MuPDF stores the loaded function. `fillers`
// unused objects come before the shading and push its number up.
std::string shadedPage(int fillers)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int page = pdf.reserve();
    int content = pdf.addStream("<< >>", "/Sh sh");
    for (int i = 0; i < fillers; ++i)
        pdf.add("null");
    int shading = pdf.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
                          "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    pdf.set(page, "<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 100 100] /Contents " +
                      RawPdf::ref(content) + " /Resources << /Shading << /Sh " + RawPdf::ref(shading) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    return pdf.bytes(catalog);
}

pdf_document* openBytes(fz_context* c, const std::string& bytes)
{
    fz_buffer* buf =
        fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    fz_var(stm);
    fz_try(c)
    {
        stm = fz_open_buffer(c, buf);
        doc = pdf_open_document_with_stream(c, stm);
    }
    fz_always(c)
    {
        fz_drop_stream(c, stm);
        fz_drop_buffer(c, buf);
    }
    fz_catch(c) fz_rethrow(c);
    return doc;
}

// The red channel at the left and right edges of the first page's middle row.
struct Edges {
    int left = -1;
    int right = -1;
};

Edges drawFirstPage(fz_context* c, pdf_document* doc)
{
    Edges edges;
    fz_page* page = fz_load_page(c, &doc->super, 0);
    fz_pixmap* pix = nullptr;
    fz_var(pix);
    fz_try(c)
    {
        pix = fz_new_pixmap_from_page(c, page, fz_identity, fz_device_rgb(c), 0);
        const unsigned char* row =
            fz_pixmap_samples(c, pix) + fz_pixmap_stride(c, pix) * (fz_pixmap_height(c, pix) / 2);
        edges.left = row[0];
        edges.right = row[(fz_pixmap_width(c, pix) - 1) * 3];
    }
    fz_always(c)
    {
        fz_drop_pixmap(c, pix);
        fz_drop_page(c, page);
    }
    fz_catch(c) fz_rethrow(c);
    return edges;
}

struct TwoDrawings {
    bool done = false;
    Edges first;
    Edges second;
};

// Draws `first`, then - while it stays open - a copy of it whose shading has
// the object number just past the end of the first document's objects, in one
// context on the guarded heap.
TwoDrawings drawBoth(GuardedHeap& heap, const std::string& first)
{
    TwoDrawings result;
    fz_alloc_context alloc{&heap, guardedMalloc, guardedRealloc, guardedFree};
    fz_context* c = fz_new_context(&alloc, nullptr, FZ_STORE_DEFAULT);
    if (!c)
        return result;
    pdf_document* a = nullptr;
    pdf_document* b = nullptr;
    fz_var(a);
    fz_var(b);
    fz_try(c)
    {
        a = openBytes(c, first);
        result.first = drawFirstPage(c, a);
    }
    fz_catch(c) {}
    if (result.first.left >= 0) {
        // The first document has objects 0..4 and the shading; a second one
        // whose shading is number max_xref_len makes MuPDF look that number
        // up in the first document when it compares the two inline functions.
        const std::string second = shadedPage(a->max_xref_len - 5);
        fz_try(c)
        {
            b = openBytes(c, second);
            result.second = drawFirstPage(c, b);
            result.done = true;
        }
        fz_catch(c) {}
    }
    pdf_drop_document(c, b);
    pdf_drop_document(c, a);
    fz_drop_context(c);
    return result;
}

TEST(ToolkitStoreSharing, EqualInlineFunctionsOfTwoDocumentsWriteNothingOutsideTheirMemory)
{
    GuardedHeap heap;
    TwoDrawings drawn = drawBoth(heap, shadedPage(0));
    ASSERT_TRUE(drawn.done);
    EXPECT_EQ(heap.overruns, 0);
    // Both draw their shading: red on the left, blue on the right.
    for (const Edges& e : {drawn.first, drawn.second}) {
        EXPECT_GT(e.left, 200);
        EXPECT_LT(e.right, 50);
    }
}

} // namespace
