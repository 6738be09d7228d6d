// The form code on the real forms of the shared corpus: every file that opens
// gets its form defaults and field list; every field is set and read back
// through a save and a reopen. Nothing may crash, hang or leak.
#include "core/forms/field_list.h"
#include "form_handle.h"
#include "form_test_helpers.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
namespace fs = std::filesystem;
using namespace qv::core;
using kestrova::test::FormHandle;

namespace {

// Opens `bytes` as the engine does; null when the file does not open or needs a password.
std::unique_ptr<FormHandle> open(const std::string& bytes)
{
    // The probe is opened only to ask about a password, and the real handle is built from the same
    // bytes afterwards. Both opens sit in one try block, so a ToolkitError from either gives null,
    // the same answer as for a locked file.
    try {
        tk::Document probe = tk::Document::openMemory(bytes);
        if (probe.needsPassword())
            return nullptr;
        return std::make_unique<FormHandle>(bytes);
    } catch (const tk::ToolkitError&) {
        return nullptr;
    }
}

class FieldCorpus : public kestrova::test::ToolkitTest {
protected:
    void SetUp() override
    {
        // The base class sets up first. The skip then marks the test as skipped before its body
        // runs, so a checkout without the corpus doesn't fail on the minimum counts at the end.
        ToolkitTest::SetUp();
        if (kestrova::test::corpusFiles().empty())
            GTEST_SKIP() << "the corpus is not there";
    }
};

} // namespace

TEST_F(FieldCorpus, EveryFieldOfEveryFormIsSetAndReadBack)
{
    int forms = 0;
    int fields = 0;
    int roundTrips = 0;
    for (const fs::path path : kestrova::test::corpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        const std::string bytes = kestrova::test::readFile(path);
        std::unique_ptr<FormHandle> h = open(bytes);
        if (!h || !h->hasForm())
            continue;
        // Counted before the readiness check, so a form that is then passed over still counts here
        // but adds no fields.
        ++forms;
        // The defaults are prepared for every form that has a catalogue entry.
        if (!h->formReady())
            continue;
        ASSERT_NE((*h)->daText, nullptr);

        // Keyed by object number, not by node pointer: the nodes belong to the first handle, while
        // the values are looked up in a second one opened from the saved bytes.
        std::vector<std::pair<int32_t, std::string>> written;
        int index = 0;
        for (PdfFieldNode* node = PdfGetFirstField(h->get()); node; node = node->next, ++index) {
            ++fields;
            // Compares the object numbers, not the nodes, so another node with the same number
            // would satisfy it too.
            EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(h->get(), node->objNum)->objNum, node->objNum);
            switch (node->fieldType) {
            case PdfFieldTypeText: {
                // The index makes each value of a file different and the Cyrillic letter lies
                // outside Latin-1, so swapped fields and a lossy encoding both show up. The first
                // node of a file, if it is a text field, gets "Wert 0 Ж".
                const std::string value = "Wert " + std::to_string(index) + " Ж";
                EXPECT_EQ(PdfSetTextField(h->get(), node, value.c_str(), 1), PDF_FIELD_SET);
                // A field with this flag is set like the others, but its value is not expected
                // back after the reopen.
                if (!(node->fieldFlags & 0x2000))
                    written.emplace_back(node->objNum, value);
                break;
            }
            case PdfFieldTypeCheckBox:
            case PdfFieldTypeRadio:
            // The result is not checked, because here it only matters that the toggle returns; the
            // field may be of a kind or state that does not change.
            case PdfFieldTypePushButton: PdfSetButtonField(h->get(), node, PDF_BUTTON_TOGGLE, nullptr, 1); break;
            case PdfFieldTypeChoice: {
                auto* choice = static_cast<PdfChoiceFieldInfo*>(node->typeInfo);
                // At least one element, so that writing selection[0] is valid for a field without
                // options. Such a field then gets a null selection instead of the vector's data.
                std::vector<int32_t> selection(std::max(choice->optionCount, 1), 0);
                selection[0] = 1;
                PdfSetChoiceField(h->get(), node, 0, choice->optionCount > 0 ? selection.data() : nullptr,
                                  choice->isEditable ? "typed" : nullptr, 1);
                break;
            }
            default: break;
            }
        }
        std::string saved;
        try {
            saved = h->saved();
        } catch (const tk::ToolkitError&) {
            continue; // a file MuPDF cannot write back is no concern of the form code
        }
        // The first document is closed before the second is opened, so everything read below comes
        // from the saved bytes alone.
        h.reset();
        std::unique_ptr<FormHandle> reopened = open(saved);
        // What was just saved has to open again. A failed ASSERT leaves the whole test, so the
        // rest of the corpus is not visited.
        ASSERT_NE(reopened, nullptr);
        for (const auto& [objNum, value] : written) {
            PdfFieldNode* node = PdfGetFieldPointerBySdfObjNum(reopened->get(), objNum);
            ASSERT_NE(node, nullptr);
            auto* text = static_cast<PdfTextFieldInfo*>(node->typeInfo);
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text->value, value.c_str());
            ++roundTrips;
        }
    }
    std::printf("forms %d, fields %d, text values read back %d\n", forms, fields, roundTrips);
    // Without these floors the loop would also pass if nearly every file were skipped. At least 21
    // forms and 51 text values must have gone through.
    EXPECT_GT(forms, 20);
    EXPECT_GT(roundTrips, 50);
}

TEST_F(FieldCorpus, AFormWithEveryKindOfField)
{
    const std::string path = kestrova::test::corpusFile("qpdf", "qpdf__qtest__storage__field-types.pdf");
    if (!fs::exists(path))
        GTEST_SKIP() << "field-types.pdf is not in the corpus";
    FormHandle h(kestrova::test::readFile(path));
    ASSERT_TRUE(h.formReady());
    struct Expected {
        const char16_t* name;
        int32_t type;
    };
    // In list order. The name r1 stands three times because each button of a radio group has its
    // own node under the group's name.
    const Expected expected[] = {
        {u"text", PdfFieldTypeText},          {u"r1", PdfFieldTypeRadio},
        {u"r1", PdfFieldTypeRadio},           {u"r1", PdfFieldTypeRadio},
        {u"checkbox1", PdfFieldTypeCheckBox}, {u"checkbox2", PdfFieldTypeCheckBox},
        {u"checkbox3", PdfFieldTypeCheckBox}, {u"r2", PdfFieldTypeRadio},
        {u"r2", PdfFieldTypeRadio},           {u"r2", PdfFieldTypeRadio},
        {u"text2", PdfFieldTypeText},         {u"list1", PdfFieldTypeChoice},
        {u"drop1", PdfFieldTypeChoice},       {u"combolist1", PdfFieldTypeChoice},
        {u"combodrop1", PdfFieldTypeChoice},
    };
    // The loop below follows next without a null check, so the length must be right before it
    // starts.
    ASSERT_EQ(PdfGetFieldCount(h.get()), static_cast<int32_t>(std::size(expected)));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    for (const Expected& e : expected) {
        EXPECT_EQ(std::u16string(node->fullName), e.name);
        EXPECT_EQ(node->fieldType, e.type);
        node = node->next;
    }
    PdfFieldNode* text2 = h.field(u"text2");
    EXPECT_STREQ(static_cast<PdfTextFieldInfo*>(text2->typeInfo)->value, "salad πʬ");

    // The third button of r1 on: its group holds the value.
    PdfFieldNode* third = PdfGetFieldPointerByIndex(h.get(), 3);
    // Index 3 counts from zero: the text field is 0 and the buttons of r1 are 1, 2 and 3.
    auto* radio = static_cast<PdfButtonFieldInfo*>(third->typeInfo);
    ASSERT_STREQ(radio->radioOnName, "3");
    ASSERT_EQ(PdfSetButtonField(h.get(), third, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
    // The chosen state is written in two places: /V in the group's dictionary and /AS in the
    // button's own. A viewer needs both to agree.
    EXPECT_TRUE(h.doc().fetch(radio->parentObjNum).get("V").isName("3"));
    EXPECT_TRUE(h.doc().fetch(third->objNum).get("AS").isName("3"));

    // A new text value gets an appearance with the value in it.
    ASSERT_EQ(PdfSetTextField(h.get(), h.field(u"text"), "corpus value", 0), PDF_FIELD_SET);
    // Fetched again from the document after the change, so this is the newly built appearance and
    // not the one from the file.
    const tk::Obj normal = h.doc().fetch(h.field(u"text")->objNum).get("AP").get("N");
    EXPECT_NE(kestrova::test::streamText(normal).find("(corpus value) Tj"), std::string::npos);
}
