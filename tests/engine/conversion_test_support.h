// Converting fixture documents through the page conversion exports, as the
// reader does, and reading back what the page model got.
#pragma once

#include "quorvel/conversion.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::test {

class ConversionTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_EQ(PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0), POWERDOC_DONE);
    }
    void TearDown() override
    {
        PowerDocFree(&model);
        if (handle.document)
            PdfDocFree(&handle);
        EngineTest::TearDown();
    }

    // Opens `bytes` (written to a file); the open must succeed.
    void open(const std::string& bytes)
    {
        if (handle.document)
            PdfDocFree(&handle);
        path = dir.file("doc" + std::to_string(++files) + ".pdf");
        writeFile(path, bytes);
        ASSERT_EQ(PdfDocInit(&handle, u16Path(path).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    }

    // Converts pages first..last as the reader does (annotations and fields
    // on); the export's result. Each page's word goes to `results`.
    int32_t convert(uint32_t first, uint32_t last, int32_t scale = 1)
    {
        results.assign(last >= first ? last - first + 1 : 1, -1);
        return Pdf2PowerDocPageRange(&handle, &model, first, last, scale, scale, nullptr, results.data(), nullptr, 0,
                                     -1, 1, 1);
    }

    PowerDocPage& page(int index) { return model.pages[index]; }

    static std::vector<PowerDocTextRun*> runs(const PowerDocPage& p)
    {
        std::vector<PowerDocTextRun*> out;
        for (PowerDocTextRun* r = p.textRunHead; r; r = r->next)
            out.push_back(r);
        return out;
    }
    static std::u16string text(const PowerDocTextRun* r) { return r->text ? std::u16string(r->text) : u""; }
    static std::vector<std::u16string> texts(const PowerDocPage& p)
    {
        std::vector<std::u16string> out;
        for (PowerDocTextRun* r : runs(p))
            out.push_back(text(r));
        return out;
    }
    // The run whose text is `t`; fails the test when there is none.
    static const PowerDocTextRun& run(const PowerDocPage& p, const std::u16string& t)
    {
        for (PowerDocTextRun* r : runs(p))
            if (text(r) == t)
                return *r;
        ADD_FAILURE() << "no run with the text";
        static const PowerDocTextRun none{};
        return none;
    }

    TempFolder dir;
    std::string path;
    int files = 0;
    PdfDocHandle handle{};
    PowerDoc model{};
    std::vector<int32_t> results;
};

} // namespace kestrova::test
