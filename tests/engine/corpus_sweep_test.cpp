// The robustness sweep: every file of the shared corpus goes the reader's way
// through the engine (open, count, draw page 1 as a tile, save, free) and must
// give a result code, never a crash, hang or leak; every file that opens saves,
// fully and as an update, into a file that opens again with its page count.
// Run under the sanitizers too.
#include "core/base/export_guard.h"
#include "quorvel/handle.h"
#include "quorvel/render.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CorpusSweep : public kestrova::test::CorpusFileTest<kestrova::test::EngineTest> {};

// Saves the open document with `flags` to `saved` and opens that again: what
// went wrong, or "".
std::string saveAndReopen(PdfDocHandle& h, int pages, const std::string& saved, int flags)
{
    std::string how = flags ? "the update" : "the full save";
    int result = PdfDocSaveToFile(&h, kestrova::test::u16Path(saved).c_str(), flags);
    if (result != 1)
        return how + " gave " + std::to_string(result) + ": " + qv::core::lastFailure();
    PdfDocHandle again{};
    int opened = PdfDocInit(&again, kestrova::test::u16Path(saved).c_str(), 0, nullptr, 1);
    int count = opened == 1 ? PdfDocGetPageCount(&again) : 0;
    if (again.document)
        PdfDocFree(&again);
    if (opened != 1)
        return how + " opens with " + std::to_string(opened);
    if (count != pages)
        return how + " has " + std::to_string(count) + " pages of " + std::to_string(pages);
    return "";
}

// What happened to one file, for the failure message.
std::string sweepFile(const std::string& path, const std::string& saved)
{
    std::u16string p = kestrova::test::u16Path(path);
    PdfDocHandle h{};
    int opened = PdfDocInit(&h, p.c_str(), 0, nullptr, 1);
    static const std::set<int> openResults{1, -2, -3, -4, -5, -6, -7, -10};
    if (!openResults.count(opened))
        return "open gave " + std::to_string(opened);
    if (opened == 1) {
        int pages = PdfDocGetPageCount(&h);
        if (pages < 1)
            return "page count " + std::to_string(pages);
        // Page 1 as the render thread draws it: one small bottom-up tile.
        PdfBmpBuffer* context = nullptr;
        PdfToBmpBufferInit(h.document, 1, &context, 1, 1, 1, 1, 0, 0.0);
        if (context) {
            std::vector<uint8_t> tile(96 * 128 * 4, 0xFF);
            int drawn = PdfToBmpBufferOldStyle(context, tile.data() + 95 * 128 * 4, 92, 119, 128, 96, -128 * 4, 0, 0, 0,
                                               0.15, 1, nullptr);
            PdfToBmpBufferFree(&context);
            if (drawn != 1)
                return "tile gave " + std::to_string(drawn);
        }
        for (int flags : {0, 1}) {
            std::string failure = saveAndReopen(h, pages, saved, flags);
            if (!failure.empty()) {
                PdfDocFree(&h);
                return failure;
            }
        }
    }
    int freed = PdfDocFree(&h);
    int expected = h.document == nullptr && opened == -7 ? -2 : 1;
    if (opened == -2 && freed == -2)
        return "";
    if (freed != 1 && freed != expected)
        return "free gave " + std::to_string(freed);
    return "";
}

} // namespace

TEST_P(CorpusSweep, OpenCountDrawSaveAndFree)
{
    kestrova::test::TempFolder dir;
    EXPECT_EQ(sweepFile(GetParam(), dir.file("saved.pdf")), "");
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusSweep, ::testing::ValuesIn(kestrova::test::corpusSweep()),
                         kestrova::test::corpusCaseName);
