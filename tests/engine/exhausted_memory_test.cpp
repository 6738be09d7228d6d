// Exports while memory runs out: MuPDF's allocations fail after a number of
// them (ExhaustedMemory), swept from the first allocation to beyond the
// export's last. Every run ends with one of the export's failure results, or
// succeeds with the whole result, the same as with memory to spare: never a
// success that left something out, and never a result that blames the file.
//
// MuPDF 1.21 has faults of its own on the way out of memory, which the
// engine cannot mend: a change to a document that runs out of memory at some
// points leaves an object in two cross-reference sections, dropped twice when
// the document closes (the form step of an open, at about 1 in 130 of the
// counts: the sweep's counts miss them today; a field setter at its second
// allocation), and an incremental save that runs out of memory while it
// checks the written file closes that file twice. The field setters and
// incremental saves are therefore not in the table, and a crash of the open
// rows after the allocation counts moved is most likely one of these.
#include "core/base/engine_document.h"
#include "quorvel/annots.h"
#include "quorvel/assembly.h"
#include "quorvel/conversion.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "support/fixture_pdf.h"
#include "support/form_fixture.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using kestrova::test::FormPdf;
using kestrova::test::RawPdf;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;
using kestrova::test::writeFile;

namespace {

// What one run of an export gave.
struct MemoryRun {
    int32_t result = 0;
    // What a successful run made, described; compared with the run that had memory to spare.
    std::string made;
    // What no run may leave behind, whatever its result (a failed save's file).
    std::string leftBehind;
    bool exhausted = false; // an allocation was refused
};

// Runs `exportCall` with MuPDF's allocations failing after `budget` of them,
// or with memory to spare when there is no budget.
template <class F>
bool runWithin(std::optional<long> budget, F&& exportCall)
{
    if (!budget) {
        exportCall();
        return false;
    }
    qv::toolkit::ExhaustedMemory exhausted(*budget);
    exportCall();
    return exhausted.reached();
}

std::string asciiOf(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Every node of a field list: its object, kind, flags and names.
std::string describeFields(const PdfFieldNode* node)
{
    std::string out;
    for (; node; node = node->next)
        out += std::to_string(node->objNum) + ' ' + std::to_string(node->fieldType) + ' ' +
               std::to_string(node->fieldFlags) + ' ' + asciiOf(node->fullName) + '/' + asciiOf(node->partialName) +
               '/' + asciiOf(node->alternateName) + (node->typeInfo ? " info" : "") + '\n';
    return out;
}

// A converted page: its result word, text runs and annotation records.
std::string describePage(const PowerDocPage& page, int32_t resultWord)
{
    std::string out = "flags " + std::to_string(resultWord) + '\n';
    for (const PowerDocTextRun* run = page.textRunHead; run; run = run->next)
        out += "run " + asciiOf(run->text) + '\n';
    for (const PowerDocAnnot* a = page.annotHead; a; a = a->next)
        out += "annot " + std::to_string(a->objNum) + ' ' + std::to_string(a->kind) + ' ' + std::to_string(a->flags) +
               ' ' + std::to_string(a->action) + ' ' + asciiOf(a->text) + ' ' + std::to_string(a->fieldObjNum) + '\n';
    return out;
}

// One page of Helvetica text with a note, a highlight and a link, a text
// field and a check box on it, and a widget that the form's fields do not list.
std::string annotatedPagePdf()
{
    FormPdf form;
    const int helv = form.helvetica();
    const int content = form.addStream("<< >>", "BT /Helv 12 Tf 20 300 Td (Alpha beta gamma) Tj ET");
    form.pageEntries =
        "/Contents " + RawPdf::ref(content) + " /Resources << /Font << /Helv " + RawPdf::ref(helv) + " >> >>";
    const int note = form.add("<< /Type /Annot /Subtype /Text /Rect [20 350 40 370] /Contents (A note) /T (Ann) >>");
    const int highlight = form.add("<< /Type /Annot /Subtype /Highlight /Rect [18 296 140 314] "
                                   "/QuadPoints [18 314 140 314 18 296 140 296] /C [1 1 0] /Contents (Marked) >>");
    const int link = form.add(
        "<< /Type /Annot /Subtype /Link /Rect [20 200 100 220] /A << /S /URI /URI (https://example.org) >> >>");
    form.pageAnnots = RawPdf::ref(note) + ' ' + RawPdf::ref(highlight) + ' ' + RawPdf::ref(link);
    form.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";
    form.addField("/FT /Tx /T (name) /V (Alice) /DA (/Helv 10 Tf 0 g) " + form.widget(10, 10, 110, 30));
    form.addField("/FT /Btn /T (agree) /V /Yes /AS /Yes " + form.widget(120, 10, 140, 30));
    form.addPageWidget("/FT /Tx /T (loose) /V (Bob) " + form.widget(150, 10, 250, 30));
    return form.bytes();
}

// An export run on a fresh document for each budget; `failures` are the
// results it gives for a step that ran out of memory.
struct ExportCase {
    const char* name;
    int32_t done;
    std::vector<int32_t> failures;
    std::function<MemoryRun(std::optional<long>)> run;
};

class OutOfMemory : public kestrova::test::EngineTest {
protected:
    TempFolder dir;
    int files = 0;

    std::string file(const std::string& bytes)
    {
        const std::string path = dir.file("source" + std::to_string(++files) + ".pdf");
        writeFile(path, bytes);
        return path;
    }
    std::string target() { return dir.file("target" + std::to_string(++files) + ".pdf"); }

    // The export with memory to spare, then with its allocations failing
    // after 0, 1, 2, ... of them, further apart as the count grows, until a
    // run makes all its allocations.
    void sweep(const ExportCase& c)
    {
        SCOPED_TRACE(c.name);
        const MemoryRun plenty = c.run(std::nullopt);
        ASSERT_EQ(plenty.result, c.done);
        ASSERT_NE(plenty.made, "");
        EXPECT_EQ(plenty.leftBehind, "");
        for (long budget = 0;; budget += std::max(1L, budget / 8)) {
            SCOPED_TRACE("allocations allowed: " + std::to_string(budget));
            const MemoryRun r = c.run(budget);
            if (r.result == c.done)
                EXPECT_EQ(r.made, plenty.made);
            else
                EXPECT_NE(std::find(c.failures.begin(), c.failures.end(), r.result), c.failures.end())
                    << "result " << r.result;
            EXPECT_EQ(r.leftBehind, "");
            EXPECT_TRUE(r.exhausted || r.result == c.done) << "a failure with memory to spare: " << r.result;
            if (!r.exhausted || HasFailure())
                break;
        }
    }
};

TEST_F(OutOfMemory, ExportsEndWithTheirFailureOrTheirWholeResult)
{
    const std::string form = file(kestrova::test::everyFieldTypePdf());
    const std::string annotated = file(annotatedPagePdf());
    const std::string threePages = file(kestrova::test::numberedPagesPdf(3));
    kestrova::test::FixtureOptions textOptions;
    textOptions.embeddedFont = true;
    textOptions.image = true;
    const std::string text = file(kestrova::test::buildFixturePdf(textOptions));

    // Opens `path` with memory to spare; false (a failed expectation) when it does not open.
    const auto openOrFail = [](PdfDocHandle& h, const std::string& path) {
        const int32_t opened = PdfDocInit(&h, u16Path(path).c_str(), 0, nullptr, 0);
        EXPECT_EQ(opened, PDF_OPEN_DONE);
        return opened == PDF_OPEN_DONE;
    };

    const auto open = [&](const std::string& path) {
        return [&, path](std::optional<long> budget) {
            MemoryRun r;
            PdfDocHandle h{};
            r.exhausted = runWithin(budget, [&] { r.result = PdfDocInit(&h, u16Path(path).c_str(), 0, nullptr, 0); });
            if (r.result == PDF_OPEN_DONE)
                r.made = std::to_string(PdfDocGetPageCount(&h)) + " pages\n" + describeFields(h.fieldList);
            PdfDocFree(&h);
            return r;
        };
    };

    const auto convert = [&](const std::string& path) {
        return [&, path](std::optional<long> budget) {
            MemoryRun r;
            PdfDocHandle h{};
            if (!openOrFail(h, path))
                return r;
            PowerDoc model{};
            PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0);
            int32_t word = -1;
            r.exhausted = runWithin(budget, [&] {
                r.result = Pdf2PowerDocPageRange(&h, &model, 1, 1, 1, 1, nullptr, &word, nullptr, 0, -1, 1, 1);
            });
            if (r.result == PDF_CONVERT_DONE)
                r.made = describePage(model.pages[0], word) + describeFields(h.fieldList);
            PowerDocFree(&model);
            PdfDocFree(&h);
            return r;
        };
    };

    const auto save = [&](int32_t flags) {
        return [&, flags](std::optional<long> budget) {
            MemoryRun r;
            PdfDocHandle h{};
            if (!openOrFail(h, form))
                return r;
            const std::string saved = target();
            r.exhausted = runWithin(budget, [&] { r.result = PdfDocSaveToFile(&h, u16Path(saved).c_str(), flags); });
            PdfDocFree(&h);
            if (r.result == PDF_DOC_DONE) {
                PdfDocHandle again{};
                if (openOrFail(again, saved))
                    r.made = std::to_string(PdfDocGetPageCount(&again)) + " pages\n" + describeFields(again.fieldList);
                PdfDocFree(&again);
            } else if (kestrova::test::fileExists(saved)) {
                r.leftBehind = "a failed save wrote " + saved;
            }
            return r;
        };
    };

    const auto merge = [&](std::optional<long> budget) {
        MemoryRun r;
        PdfMergeEntry entries[2]{};
        u16Path(threePages).copy(entries[0].path, 260);
        entries[0].insertAt = 1; // the base
        entries[0].firstPage = 1;
        entries[0].lastPage = -1;
        u16Path(text).copy(entries[1].path, 260);
        entries[1].insertAt = 2;
        entries[1].firstPage = 1;
        entries[1].lastPage = -1;
        const std::string merged = target();
        r.exhausted = runWithin(budget, [&] { r.result = PdfMergeFiles(u16Path(merged).c_str(), 2, entries, 0); });
        if (r.result == 2)
            r.made = std::to_string(PdfGetPageCountFromFile(u16Path(merged).c_str())) + " pages";
        else if (kestrova::test::fileExists(merged))
            r.leftBehind = "a failed merge wrote " + merged;
        return r;
    };

    const ExportCase cases[] = {
        {"open a form",
         PDF_OPEN_DONE,
         {PDF_OPEN_UNREADABLE, PDF_OPEN_SECURITY_FAILED, PDF_OPEN_FORM_SETUP_FAILED},
         open(form)},
        {"open a page of annotations and widgets",
         PDF_OPEN_DONE,
         {PDF_OPEN_UNREADABLE, PDF_OPEN_SECURITY_FAILED, PDF_OPEN_FORM_SETUP_FAILED},
         open(annotated)},
        {"convert a page of annotations and widgets", PDF_CONVERT_DONE, {PDF_CONVERT_FAILED}, convert(annotated)},
        {"convert a page of embedded-font text and an image", PDF_CONVERT_DONE, {PDF_CONVERT_FAILED}, convert(text)},
        {"save whole", PDF_DOC_DONE, {PDF_DOC_FAILED}, save(PDF_SAVE_FULL)},
        {"save without unused objects", PDF_DOC_DONE, {PDF_DOC_FAILED}, save(PDF_SAVE_REMOVE_UNUSED)},
        {"merge two files", 2, {PDF_MERGE_FAILED, PDF_MERGE_FAILED - 1, PDF_MERGE_FAILED - 2}, merge},
    };
    for (const ExportCase& c : cases)
        sweep(c);
}

} // namespace
