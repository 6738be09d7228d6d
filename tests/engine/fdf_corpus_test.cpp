// The forms of the shared corpus go out as FDF and back into a fresh open
// of the same file: every export and import succeeds and the field values
// come back as they were.
#include "quorvel/assembly.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "core/base/engine_document.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tk = qv::toolkit;

namespace {

class FdfCorpus : public kestrova::test::EngineTest {
protected:
    kestrova::test::TempFolder dir;
};

// The value of every listed text and choice field, by full name.
std::map<std::u16string, std::string> valuesOf(PdfDocHandle& h)
{
    std::map<std::u16string, std::string> values;
    const tk::Document& doc = qv::core::documentOf(&h)->document;
    for (PdfFieldNode* node = h.fieldList; node; node = node->next) {
        if (!node->fromFieldTree || !node->fullName ||
            (node->fieldType != PdfFieldTypeText && node->fieldType != PdfFieldTypeChoice))
            continue;
        tk::Obj v = doc.fetch(node->objNum).get("V");
        // The leading letter keeps a string and a name of the same bytes apart: /V (On) gives
        // "sOn" and /V /On gives "nOn". A field without a value gives an empty text, so a value
        // that vanishes shows up in the comparison as well as one that changes.
        std::string text = v.isString() ? "s" + v.asBytes() : v.isName() ? "n" + v.asName() : "";
        // An array is joined in its own order with a bar before each entry, so [(a) (b)] gives
        // "|a|b".
        if (v.isArray())
            for (int i = 0; i < v.size(); ++i)
                text += "|" + v.at(i).asBytes();
        values[node->fullName] = text;
    }
    return values;
}

} // namespace

TEST_F(FdfCorpus, FormsGoOutAndComeBack)
{
    std::vector<std::string> files = kestrova::test::corpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << kestrova::test::corpusFolder();
    std::u16string fdf = kestrova::test::u16Path(dir.file("out.fdf"));
    int forms = 0;
    for (const std::string& file : files) {
        std::u16string path = kestrova::test::u16Path(file);
        PdfDocHandle source{};
        // A file that does not open, or that lists no fields, is passed over; its handle is freed
        // in either case.
        if (PdfDocInit(&source, path.c_str(), 0, nullptr, 1) != 1 || !source.fieldList) {
            PdfDocFree(&source);
            continue;
        }
        ++forms;
        // The map holds copies of the texts, so it outlasts the handle that is freed before the
        // file is opened again.
        std::map<std::u16string, std::string> before = valuesOf(source);
        EXPECT_EQ(
            PdfDocExportFDF(&source, fdf.c_str(), "form.pdf", nullptr, nullptr, 1, 1, 0, nullptr, 0, 0, 0, 0, 0, 0),
            PDF_FDF_DONE)
            << file;
        PdfDocFree(&source);

        PdfDocHandle target{};
        // The target already holds the same values, so the comparison below shows that the import
        // altered none of them, not that it filled blanks.
        ASSERT_EQ(PdfDocInit(&target, path.c_str(), 0, nullptr, 1), PDF_OPEN_DONE) << file;
        EXPECT_EQ(PdfDocImportFDF(&target, fdf.c_str(), 1, 1, 1), PDF_FDF_DONE) << file;
        EXPECT_EQ(valuesOf(target), before) << file;
        PdfDocFree(&target);
    }
    // Without this the test would also pass when every file had been passed over.
    EXPECT_GT(forms, 0);
}
