// Radio groups through the button setter on real and made forms: a button
// turned on leaves its group with one choice, in the engine's records and in
// the saved file, which qpdf finds sound and which reads back the same.
#include "support/corpus.h"
#include "support/form_fixture.h"
#include "support/qpdf_check.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::TempFolder;

namespace {

class RadioGroups : public kestrova::test::ToolkitTest {};

// The radio buttons whose full name is `name`, in list order.
std::vector<PdfFieldNode*> groupOf(PdfDocHandle& h, const std::u16string& name)
{
    std::vector<PdfFieldNode*> group;
    for (PdfFieldNode* node = PdfGetFirstField(&h); node; node = node->next)
        if (node->fieldType == PdfFieldTypeRadio && node->fullName && name == node->fullName)
            group.push_back(node);
    return group;
}

const PdfButtonFieldInfo& button(const PdfFieldNode* node)
{
    return *static_cast<const PdfButtonFieldInfo*>(node->typeInfo);
}

// The dictionaries that hold the group's value: its parent field, or each
// field of a group of same-named fields.
std::vector<tk::Obj> valueHolders(tk::Document& doc, const std::vector<PdfFieldNode*>& group)
{
    std::vector<tk::Obj> holders;
    for (const PdfFieldNode* node : group)
        holders.push_back(doc.fetch(button(node).parentObjNum ? button(node).parentObjNum : node->objNum));
    return holders;
}

struct GroupCase {
    const char* name;
    std::string (*bytes)(); // empty: the file is not there
    std::u16string group;
    size_t chosen; // the button to turn on, off at open
};

std::string corpusBytes(const char* file)
{
    const std::string path = kestrova::test::corpusFile("qpdf", file);
    return std::filesystem::exists(path) ? kestrova::test::readFile(path) : std::string();
}

const GroupCase kGroupCases[] = {
    {"qpdf field types", [] { return corpusBytes("qpdf__qtest__qpdf__field-types.pdf"); }, u"r1", 2},
    {"LibreOffice form", [] { return corpusBytes("qpdf__qtest__storage__form.pdf"); }, u"r2", 0},
    {"hyperref fields of one name", kestrova::test::hyperrefRadioGroupPdf, u"choice", 2},
};

} // namespace

TEST_F(RadioGroups, AButtonTurnedOnLeavesItsGroupOneChoiceThroughSaveAndReopen)
{
    if (!kestrova::test::qpdfAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    TempFolder dir;
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        if (bytes.empty()) {
            ADD_FAILURE() << "not in the corpus";
            continue;
        }
        const std::string in = dir.file(std::string(c.name) + ".pdf");
        const std::string out = dir.file(std::string(c.name) + " saved.pdf");
        kestrova::test::writeFile(in, bytes);

        std::string state;
        {
            PdfDocHandle h{};
            ASSERT_EQ(PdfDocInit(&h, kestrova::test::u16Path(in).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
            const std::vector<PdfFieldNode*> group = groupOf(h, c.group);
            ASSERT_EQ(group.size(), 3u);
            PdfFieldNode* chosen = group[c.chosen];
            ASSERT_EQ(button(chosen).isOn, 0);
            ASSERT_NE(button(chosen).radioOnName, nullptr);
            state = button(chosen).radioOnName;
            EXPECT_EQ(PdfSetButtonField(&h, chosen, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
            for (const PdfFieldNode* node : group)
                EXPECT_EQ(button(node).isOn, node == chosen ? 1 : 0);
            ASSERT_EQ(PdfDocSaveToFile(&h, kestrova::test::u16Path(out).c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
            EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
        }
        const kestrova::test::QpdfCheck check = kestrova::test::qpdfCheck(out);
        EXPECT_TRUE(check.clean()) << check.output;

        PdfDocHandle h{};
        ASSERT_EQ(PdfDocInit(&h, kestrova::test::u16Path(out).c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
        const std::vector<PdfFieldNode*> group = groupOf(h, c.group);
        ASSERT_EQ(group.size(), 3u);
        for (size_t i = 0; i < group.size(); ++i)
            EXPECT_EQ(button(group[i]).isOn, i == c.chosen ? 1 : 0) << "button " << i;
        // The group's value names the chosen state wherever the group keeps it.
        tk::Document saved = tk::Document::openFile(out);
        for (const tk::Obj& holder : valueHolders(saved, group))
            EXPECT_TRUE(holder.get("V").isName(state.c_str()));
        EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    }
}
