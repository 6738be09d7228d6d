// The page conversion on the shared corpus: every page of every file
// measured and converted the reader's way must give a result code, never a
// crash, hang or leak (run under the sanitizers too); and on files of plain
// text the runs hold what pdftotext extracts.
#include "quorvel/conversion.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "support/corpus.h"
#include "support/pdftotext.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// An open document and its page model, released at the end of the scope.
struct Converted {
    PdfDocHandle handle{};
    PowerDoc model{};
    int opened = 0;

    explicit Converted(const std::string& path)
    {
        opened = PdfDocInit(&handle, kestrova::test::u16Path(path).c_str(), 0, nullptr, 1);
        PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0);
    }
    ~Converted()
    {
        PowerDocFree(&model);
        if (handle.document)
            PdfDocFree(&handle);
    }
};

// What went wrong with one file, for the failure message; "" when nothing.
std::string convertFile(const std::string& path)
{
    Converted c(path);
    if (c.opened != 1)
        return "";
    const int pages = PdfDocGetPageCount(&c.handle);
    if (pages < 1)
        return "";
    // A page that cannot be found ends the measuring with its step code.
    std::vector<PowerDocPageInfo> infos(static_cast<size_t>(pages));
    const int measured = Pdf2PowerDocPageRangeInfo(&c.handle, 1, pages, 1, 1, infos.data());
    if (measured != pages && (measured > -8 || measured < -8 - (pages - 1)))
        return "measuring gave " + std::to_string(measured);
    for (int p = 1; p <= pages; ++p) {
        int32_t result = -1;
        int32_t time = -1;
        const int converted =
            Pdf2PowerDocPageRange(&c.handle, &c.model, static_cast<uint32_t>(p), static_cast<uint32_t>(p), 1, 1,
                                  nullptr, &result, &time, 0, -1, 1, 1);
        if (converted != 1 && converted != -8)
            return "page " + std::to_string(p) + " gave " + std::to_string(converted);
        if (converted == 1 && c.model.pages[c.model.pageCount - 1].pageNumber != p)
            return "page " + std::to_string(p) + " has the wrong number";
        if (PowerDocClearPages(&c.model) != POWERDOC_DONE)
            return "clearing failed";
    }
    return "";
}

class ConversionCorpus : public kestrova::test::CorpusFileTest<kestrova::test::EngineTest> {};

TEST_P(ConversionCorpus, EveryPageConvertsToAResult) { EXPECT_EQ(convertFile(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Files, ConversionCorpus, ::testing::ValuesIn(kestrova::test::corpusSweep({"qpdf", "faults"})),
                         kestrova::test::corpusCaseName);

// The text without whitespace (what two extractions may lay out differently).
std::u16string squeezed(const std::u16string& text)
{
    std::u16string out;
    for (char16_t ch : text)
        if (ch > 32 && ch != 0xA0)
            out += ch;
    return out;
}

class ConversionText : public kestrova::test::EngineTest {};

TEST_F(ConversionText, RunsHoldWhatPdftotextExtracts)
{
    if (kestrova::test::corpusFiles().empty())
        GTEST_SKIP() << "no corpus at " << kestrova::test::corpusFolder();
    if (!kestrova::test::pdftotextAvailable())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Files whose text lies in the page content (not in annotation
    // appearances, which the runs do not hold): a typeset manual of many
    // pages, text in several fonts and sizes, text around images.
    const char* files[] = {
        "qpdf__qtest__qpdf__deterministic-id-in.pdf",       "qpdf__qtest__qpdf__boxes.pdf",
        "qpdf__qtest__qpdf__minimal-signed-restricted.pdf", "qpdf__qtest__qpdf__image-streams.pdf",
        "qpdf__qtest__qpdf__merge-implicit-ranges.pdf",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string path = kestrova::test::corpusFile("qpdf", name);
        std::string expected;
        ASSERT_TRUE(kestrova::test::pdftotext(path, expected));
        Converted c(path);
        ASSERT_EQ(c.opened, 1);
        const int pages = PdfDocGetPageCount(&c.handle);
        ASSERT_EQ(Pdf2PowerDocPageRange(&c.handle, &c.model, 1, static_cast<uint32_t>(pages), 1, 1, nullptr, nullptr,
                                        nullptr, 0, -1, 1, 1),
                  PDF_CONVERT_DONE);
        std::u16string text;
        for (int p = 0; p < c.model.pageCount; ++p)
            for (const PowerDocTextRun* r = c.model.pages[p].textRunHead; r; r = r->next)
                text += r->text;
        EXPECT_FALSE(squeezed(text).empty());
        EXPECT_EQ(squeezed(text), squeezed(qv::toolkit::utf16FromUtf8(expected)));
    }
}

} // namespace
