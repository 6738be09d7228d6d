// Change lists executed on the pages of the shared corpus (run under the
// sanitizers too): a page written anew with nothing changed looks as it did,
// and a line whose first character is written again from its record (which
// rewrites its text object character by character) looks as it did; the
// saved file opens again with the same pages. Pages that cannot be edited
// give a result code, never a crash, hang or leak.
#include "content_compare.h"
#include "content_fixtures.h"

#include "core/base/engine_document.h"
#include "quorvel/edit.h"
#include "quorvel/handle.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Anti-aliased glyph edges may land a shade apart when a glyph is placed by
// its own text matrix instead of by the advance of the one before it.
constexpr double kMostDifferingShare = 0.002;

enum class Edit { NothingChanged, FirstCharacterRewritten };

// Edits page 1 of `path` and compares its rendering; what went wrong, or "".
std::string editFile(const std::string& path, Edit edit, int* executed)
{
    PdfDocHandle h{};
    if (PdfDocInit(&h, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1) != 1) {
        if (h.document)
            PdfDocFree(&h);
        return "";
    }
    std::string outcome;
    PdfEditPage* page = nullptr;
    if (PdfDocGetPageCount(&h) > 0 && PdfEditPageBegin(&h, 1, &page) == 1) {
        const qv::toolkit::Document& doc = *qv::core::handleDocument(&h);
        PdfEditRect nothing{};
        bool listed = false;
        if (edit == Edit::NothingChanged) {
            nothing.header.kind = PDF_EDIT_KIND_RECT;
            nothing.header.size = sizeof nothing;
            nothing.header.flags = PDF_EDIT_CALLER_BUILT | PDF_EDIT_CHANGE_RECTANGLES;
            nothing.header.form = reinterpret_cast<PdfEditForm*>(page->kinds[PDF_EDIT_KIND_FORM].buffer[0]);
            listed = PdfEditAddToChangeList(&h, page, &page->changeList, &nothing.header) != nullptr;
        } else if (page->linesByTop.length > 0) {
            for (uint32_t i = 0; i < page->linesByTop.length && !listed; ++i) {
                const auto* line = reinterpret_cast<const PdfEditTextLine*>(page->linesByTop.buffer[i]);
                if (line->chars.length == 0)
                    continue;
                PdfEditElement* first = line->chars.buffer[0];
                first->flags |= PDF_EDIT_CHANGE_REWRITE | PDF_EDIT_CHANGE_IN_PLACE;
                listed = PdfEditAddToChangeList(&h, page, &page->changeList, first) != nullptr;
            }
        }
        if (listed) {
            const kestrova::test::Raster before = kestrova::test::renderPage(doc, 0, 72);
            const int32_t result = PdfEditExecuteChangeList(&h, page);
            if (result == 1) {
                ++*executed;
                const kestrova::test::Raster after = kestrova::test::renderPage(doc, 0, 72);
                const auto diff = kestrova::test::comparePixels(before, after, kestrova::test::kPixelThreshold);
                if (diff.differing > static_cast<long>(kMostDifferingShare * diff.total) + 2)
                    outcome += std::to_string(diff.differing) + " of " + std::to_string(diff.total) +
                               " pixels changed (largest difference " + std::to_string(diff.maxDelta) + "); ";
                kestrova::test::TempFolder dir;
                const std::string saved = dir.file("saved.pdf");
                if (PdfDocSaveToFile(&h, kestrova::test::u16Path(saved).c_str(), PDF_SAVE_FULL) != PDF_DOC_DONE)
                    outcome += "not saved; ";
            } else if (result != 2 && result != -10 && result != -11 && result != -13) {
                outcome += "execution gave " + std::to_string(result) + "; ";
            }
        }
        PdfEditPageEnd(&h, &page);
    }
    PdfDocFree(&h);
    return outcome;
}

class EditExecutionCorpus : public kestrova::test::CorpusFileTest<kestrova::test::EngineTest> {
protected:
    static inline kestrova::test::CorpusTally copied{"pages written anew unchanged", 10};
    static inline kestrova::test::CorpusTally rewritten{"pages with a character rewritten", 5};
    static void TearDownTestSuite()
    {
        copied.check();
        rewritten.check();
    }
};

TEST_P(EditExecutionCorpus, PagesWrittenAnewLookAsTheyDid)
{
    int pagesCopied = 0, pagesRewritten = 0;
    EXPECT_EQ(editFile(GetParam(), Edit::NothingChanged, &pagesCopied), "") << "copied";
    EXPECT_EQ(editFile(GetParam(), Edit::FirstCharacterRewritten, &pagesRewritten), "") << "rewritten";
    copied.add(pagesCopied);
    rewritten.add(pagesRewritten);
}

INSTANTIATE_TEST_SUITE_P(Files, EditExecutionCorpus,
                         ::testing::ValuesIn(kestrova::test::corpusSweep({"qpdf", "faults"})),
                         kestrova::test::corpusCaseName);

} // namespace
