// The content walker over the shared corpus: every page of every file that
// opens goes through PdfEditPageBegin and PdfEditPageEnd, and must give a
// result code, never a crash, hang or leak (run under the sanitizers too). A
// page that begins holds records whose links agree.
#include "quorvel/edit.h"
#include "quorvel/handle.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What is wrong with the records of a page that began; "" when nothing.
std::string checkRecords(const PdfEditPage& page)
{
    // Returns at the first fault, because later checks rely on earlier ones. The length is tested
    // before entry 0 is read.
    const PdfEditPtrArray& forms = page.kinds[PDF_EDIT_KIND_FORM];
    if (forms.length == 0 || page.elements.buffer[0] != forms.buffer[0])
        return "the page's form record is not the first record; ";
    for (uint32_t i = 0; i < page.elements.length; ++i) {
        const PdfEditElement* e = page.elements.buffer[i];
        if (e->index != i || !e->form || e->form->header.kind != PDF_EDIT_KIND_FORM)
            return "record " + std::to_string(i) + " is out of place; ";
    }
    for (uint32_t k = 0; k < forms.length; ++k) {
        const auto* f = reinterpret_cast<const PdfEditForm*>(forms.buffer[k]);
        // Only forms with a parent are checked for a form end; the page's own form has no parent.
        // The range test must come first, as `lastIndex` is then used to read the record array.
        if (f->parent && (f->lastIndex >= page.elements.length ||
                          page.elements.buffer[f->lastIndex]->kind != PDF_EDIT_KIND_FORM_END ||
                          page.elements.buffer[f->lastIndex]->form != f))
            return "form " + std::to_string(k + 1) + " does not end with its form end; ";
    }
    const PdfEditPtrArray& lines = page.kinds[PDF_EDIT_KIND_TEXT_LINE];
    for (uint32_t k = 0; k < lines.length; ++k) {
        const auto* line = reinterpret_cast<const PdfEditTextLine*>(lines.buffer[k]);
        for (uint32_t i = 0; i < line->chars.length; ++i) {
            const auto* ch = reinterpret_cast<const PdfEditCharacter*>(line->chars.buffer[i]);
            // Follows the links from character to text, line member and line, which must lead back
            // to the line being checked. The null tests stand before each use of a pointer.
            if (ch->lineIndex != i || !ch->text || !ch->text->lineMember || ch->text->lineMember->line != line)
                return "a character of line " + std::to_string(k) + " is out of place; ";
        }
    }
    return "";
}

std::string walkFile(const std::string& path, int* begun)
{
    PdfDocHandle h{};
    // A file that does not open is no failure here and adds no pages. A failed open can still
    // leave a document in the handle, which then has to be freed.
    if (PdfDocInit(&h, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1) != 1) {
        if (h.document)
            PdfDocFree(&h);
        return "";
    }
    std::string outcome;
    const int pages = PdfDocGetPageCount(&h);
    for (int n = 1; n <= pages; ++n) {
        PdfEditPage* page = nullptr;
        const int32_t result = PdfEditPageBegin(&h, n, &page);
        if (result == 1) {
            ++*begun;
            const std::string problem = checkRecords(*page);
            if (!problem.empty())
                outcome += "page " + std::to_string(n) + ": " + problem;
            // A page with faulty records is ended all the same, so the walk goes on and the
            // problems of all pages are collected.
            if (PdfEditPageEnd(&h, &page) != 1 || page)
                outcome += "page " + std::to_string(n) + " did not end; ";
        } else if ((result != -4 && result != -5) || page) {
            outcome += "page " + std::to_string(n) + " gave " + std::to_string(result) + "; ";
        }
    }
    PdfDocFree(&h);
    return outcome;
}

class EditCorpus : public kestrova::test::CorpusFileTest<kestrova::test::EngineTest> {
protected:
    // Shared by all cases of the suite and checked once after the last, because a single file may
    // begin no page at all.
    static inline kestrova::test::CorpusTally begun{"pages begun", 100};
    static void TearDownTestSuite() { begun.check(); }
};

} // namespace

TEST_P(EditCorpus, EveryPageBeginsAndEndsOrFailsWithItsCode)
{
    int pages = 0;
    // Comparing with the empty string makes a failure print the collected problems.
    EXPECT_EQ(walkFile(GetParam(), &pages), "");
    begun.add(pages);
}

INSTANTIATE_TEST_SUITE_P(Files, EditCorpus, ::testing::ValuesIn(kestrova::test::corpusSweep({"qpdf", "faults"})),
                         kestrova::test::corpusCaseName);
