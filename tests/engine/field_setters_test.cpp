/*
 * Drives the text, button and choice setters against small PDFs and compares what they leave in
 * two places: the field record that callers read and the PDF dictionary that gets saved. A test
 * opens a FormHandle on PDF bytes, picks a node, calls a setter and checks the returned status
 * before it looks at the results. The record comes from the node through fieldInfo, the dictionary
 * from the document through dictOf and the node's object number. Tests of persistence save the
 * document and open the bytes in a second handle. The last tests cover refused nodes and the
 * functions that reread a value changed without a setter.
 */
#include "core/forms/field_list.h"
#include "form_handle.h"
#include "form_test_helpers.h"
#include "support/form_fixture.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using namespace qv::core;
using kestrova::test::fieldInfo;
using kestrova::test::FormHandle;
using kestrova::test::FormPdf;
using kestrova::test::oneFieldPdf;
using kestrova::test::RawPdf;
using kestrova::test::streamText;
using tk::Obj;

namespace {

class FieldSetters : public kestrova::test::ToolkitTest {};

// Looks the dictionary up by the node's object number. Several tests keep the result across setter
// calls and still read the new entries from it, so it refers to the document's live object and is
// not a snapshot.
Obj dictOf(FormHandle& h, const PdfFieldNode* node) { return h.doc().fetch(node->objNum); }

// Copies the selection flags into a vector, one number for each option, so that a single
// comparison checks the flags and the option count together. A field without options gives an
// empty vector.
std::vector<int32_t> selection(const PdfChoiceFieldInfo& choice)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < choice.optionCount; ++i)
        out.push_back(choice.options[i].selected);
    return out;
}

// Keeps the array's order, so comparing "I" with {1, 2} also checks that the indices were written
// in ascending order.
std::vector<int> intArray(const Obj& array)
{
    std::vector<int> out;
    for (int i = 0; i < array.size(); ++i)
        out.push_back(array.at(i).asInt());
    return out;
}

} // namespace

// Sends each value through the setter, the save and a new open. The handles start from the same
// original bytes, so no value can profit from what an earlier one left behind.
TEST_F(FieldSetters, TextValuesSurviveSaveAndReopenInAnyScript)
{
    const char* values[] = {"Grüße aus Köln", "Привет, мир", "Γειά σου κόσμε", "漢字とかな", "plain ASCII", "emoji 😀"};
    std::string bytes = kestrova::test::everyFieldTypePdf();
    for (const char* value : values) {
        SCOPED_TRACE(value);
        std::string saved;
        {
            FormHandle h(bytes);
            ASSERT_EQ(PdfSetTextField(h.get(), h.field(u"name"), value, 0), PDF_FIELD_SET);
            EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(h.field(u"name")).value, value);
            // The record and the dictionary are checked separately: a setter that updated one of
            // them alone would pass the check above and fail here, or the reverse.
            EXPECT_EQ(dictOf(h, h.field(u"name")).get("V").asText(), value);
            // The saved bytes are copied out before the block ends and the first handle goes, so
            // the reopened form can depend on nothing but the file contents.
            saved = h.saved();
        }
        FormHandle reopened(saved);
        EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(reopened.field(u"name")).value, value);
        // After opening, the value just read is also the baseline for change tracking, which is
        // why both members hold the same text.
        EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(reopened.field(u"name")).valueAtOpen, value);
    }
    // Latin text fits PDFDocEncoding; other text is UTF-16BE with its mark.
    FormHandle h(bytes);
    PdfSetTextField(h.get(), h.field(u"name"), "Grüße", 0);
    // The literal is split because a hex escape takes in as many hex digits as follow it: written
    // in one piece, the final "e" would become part of the escape for the byte DF.
    EXPECT_EQ(dictOf(h, h.field(u"name")).get("V").asBytes(), "Gr\xFC\xDF"
                                                              "e");
    PdfSetTextField(h.get(), h.field(u"name"), "Ж", 0);
    // Four bytes are expected: the mark FE FF and then 04 16, the single UTF-16 unit of U+0416
    // with its high byte first.
    EXPECT_EQ(dictOf(h, h.field(u"name")).get("V").asBytes(), std::string("\xFE\xFF\x04\x16", 4));
}

TEST_F(FieldSetters, TextInTheInterfaceThatIsNotUtf8IsRepaired)
{
    FormHandle h(oneFieldPdf("/FT /Tx"));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    // In UTF-8 the byte E9 opens a three-byte sequence, but the string ends there. The call still
    // succeeds; the broken byte turns into U+FFFD, which is EF BF BD in UTF-8, in the record as
    // well as in the file.
    ASSERT_EQ(PdfSetTextField(h.get(), node, "caf\xE9", 0), PDF_FIELD_SET);
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(node).value, "caf\xEF\xBF\xBD");
    EXPECT_EQ(dictOf(h, node).get("V").asText(), "caf\xEF\xBF\xBD");
}

TEST_F(FieldSetters, APasswordNeverReachesTheFile)
{
    // Flag 8192 is the password bit of a PDF text field. The file starts with a stored value, so
    // the test can show that setting a password also drops what was there before.
    FormHandle h(oneFieldPdf("/FT /Tx /Ff 8192 /V (old-secret)"));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    // Read as the file has it.
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(node).value, "old-secret");
    ASSERT_EQ(PdfSetTextField(h.get(), node, "hunter2", 1), PDF_FIELD_SET);
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(node).value, "hunter2");
    EXPECT_EQ(node->changedSinceOpen, 1);
    // The new password lives in the record alone. The setter removes "V" from the dictionary,
    // where it would replace the entry for an ordinary text field.
    EXPECT_FALSE(dictOf(h, node).has("V"));
    const std::string saved = h.saved();
    EXPECT_EQ(saved.find("hunter2"), std::string::npos);
    // The search covers the complete saved file, so an older copy of the field object left among
    // the bytes would be found too.
    EXPECT_EQ(saved.find("old-secret"), std::string::npos);
    // The appearance shows one asterisk for each character: "hunter2" has seven, so seven stars
    // are drawn.
    EXPECT_NE(streamText(dictOf(h, node).get("AP").get("N")).find("(*******) Tj"), std::string::npos);
}

// Follows two flags with different baselines. changedSinceOpen compares with the value the file
// had at open, changedByLastCall with the value just before the call, and the last argument of the
// setter turns the tracking on.
TEST_F(FieldSetters, TextChangeTracking)
{
    FormHandle h(oneFieldPdf("/FT /Tx /V (start)"));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    // The reference stays in use through all the calls below, so a setter must update the record
    // in place and not swap it for a new one.
    auto& text = fieldInfo<PdfTextFieldInfo>(node);

    EXPECT_EQ(PdfSetTextField(h.get(), node, "start", 1), PDF_FIELD_UNCHANGED); // the same value: nothing
    EXPECT_EQ(node->changedSinceOpen, 0);

    ASSERT_EQ(PdfSetTextField(h.get(), node, "next", 1), PDF_FIELD_SET);
    EXPECT_EQ(node->changedSinceOpen, 1);
    EXPECT_EQ(node->changedByLastCall, 1);
    // previousValue keeps what the field held before the successful call, here "start", while
    // value already holds "next".
    EXPECT_STREQ(text.previousValue, "start");
    EXPECT_STREQ(text.value, "next");

    EXPECT_EQ(PdfSetTextField(h.get(), node, "next", 1), PDF_FIELD_UNCHANGED);
    EXPECT_EQ(node->changedByLastCall, 1); // untouched by a call that did nothing

    // Going back to the opening text separates the two flags: against the file nothing differs any
    // more, so changedSinceOpen falls to 0, yet this call did replace "next", so changedByLastCall
    // is 1.
    ASSERT_EQ(PdfSetTextField(h.get(), node, "start", 1), PDF_FIELD_SET);
    EXPECT_EQ(node->changedSinceOpen, 0);
    EXPECT_EQ(node->changedByLastCall, 1);

    // Without tracking the flags stay as they are.
    ASSERT_EQ(PdfSetTextField(h.get(), node, "other", 0), PDF_FIELD_SET);
    // "other" differs from the opening "start", but the flag keeps the 0 it got from the tracked
    // call before.
    EXPECT_EQ(node->changedSinceOpen, 0);

    ASSERT_EQ(PdfSetTextField(h.get(), node, "", 1), PDF_FIELD_SET);
    // Empty text is stored as no value at all: a null pointer in the record and no "V" in the
    // dictionary. Compared with "start" at open this counts as a change.
    EXPECT_EQ(text.value, nullptr);
    EXPECT_FALSE(dictOf(h, node).has("V"));
    EXPECT_EQ(node->changedSinceOpen, 1);
    EXPECT_EQ(PdfSetTextField(h.get(), node, nullptr, 1), PDF_FIELD_UNCHANGED); // empty and null are the same
}

// Takes one check box through the button actions in sequence. The steps depend on each other,
// because each starts from the state that the one before it left.
TEST_F(FieldSetters, CheckBoxActions)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    PdfFieldNode* node = h.field(u"agree");
    auto& check = fieldInfo<PdfButtonFieldInfo>(node);
    Obj dict = dictOf(h, node);

    EXPECT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_OFF, nullptr, 1), PDF_FIELD_UNCHANGED); // already off
    // No name is passed for the on action; the setter takes the field's own on state, "Yes", and
    // writes it to "AS" and "V" alike, so what is drawn and what is stored agree.
    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_ON, nullptr, 1), PDF_FIELD_SET);
    EXPECT_TRUE(dict.get("AS").isName("Yes"));
    EXPECT_TRUE(dict.get("V").isName("Yes"));
    EXPECT_STREQ(check.appearanceState, "Yes");
    EXPECT_STREQ(check.value, "Yes");
    EXPECT_EQ(check.isOn, 1);
    // onBeforeCall keeps the state from before the call, so a caller can tell a switch from off to
    // on even after isOn has been overwritten.
    EXPECT_EQ(check.onBeforeCall, 0);
    EXPECT_EQ(node->changedSinceOpen, 1);
    EXPECT_EQ(node->changedByLastCall, 1);

    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_TOGGLE, nullptr, 1), PDF_FIELD_SET); // toggle: off
    EXPECT_TRUE(dict.get("AS").isName("Off"));
    EXPECT_TRUE(dict.get("V").isName("Off"));
    EXPECT_STREQ(check.value, "Off");
    EXPECT_STREQ(check.appearanceState, "Off");
    EXPECT_EQ(check.isOn, 0);
    // The box was off at open and is off again, so after two changes it no longer counts as
    // changed.
    EXPECT_EQ(node->changedSinceOpen, 0);

    // A named state is written as given, even though the on action of this box uses "Yes". The
    // record treats "Maybe" as on and "Off" as off.
    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_SET_NAMED_STATE, "Maybe", 0), PDF_FIELD_SET);
    EXPECT_TRUE(dict.get("AS").isName("Maybe"));
    EXPECT_TRUE(dict.get("V").isName("Maybe"));
    EXPECT_EQ(check.isOn, 1);
    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_SET_NAMED_STATE, "Off", 0), PDF_FIELD_SET);
    EXPECT_EQ(check.isOn, 0);
    // A null name takes both entries out of the dictionary, which differs from writing the name
    // "Off" as the call before did.
    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_SET_NAMED_STATE, nullptr, 0), PDF_FIELD_SET);
    EXPECT_FALSE(dict.has("AS"));
    EXPECT_FALSE(dict.has("V"));
    EXPECT_EQ(check.appearanceState, nullptr);

    EXPECT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_KEEP, nullptr, 1), PDF_FIELD_UNCHANGED);
    // An action number outside the known ones is answered like the keep action: nothing is changed
    // and the call is no error.
    EXPECT_EQ(PdfSetButtonField(h.get(), node, 9, nullptr, 1), PDF_FIELD_UNCHANGED);
}

TEST_F(FieldSetters, ACheckBoxWithoutOnStateCanOnlyBeSwitchedOff)
{
    // Only the key names under "N" matter to this test. With "Off" as the sole key there is no
    // name that could serve as the on state.
    const std::string off = "/AP << /N << /Off 99 0 R >> >>";
    FormHandle h(oneFieldPdf("/FT /Btn /V /On /AS /On " + off));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    auto& check = fieldInfo<PdfButtonFieldInfo>(node);
    EXPECT_EQ(check.onName, nullptr);
    EXPECT_EQ(check.hasOnAndOffNames, 0);
    // The box still counts as on, because its "AS" is a name other than "Off". The missing on name
    // limits what can be written, not what is read.
    EXPECT_EQ(check.isOn, 1);
    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_OFF, nullptr, 0), PDF_FIELD_SET);
    EXPECT_TRUE(dictOf(h, node).get("AS").isName("Off"));
    // With no on name to write, the action does nothing, and the following lines make sure that
    // "AS" and "V" both stay "Off".
    EXPECT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_UNCHANGED);
    EXPECT_TRUE(dictOf(h, node).get("AS").isName("Off"));
    EXPECT_TRUE(dictOf(h, node).get("V").isName("Off"));
    EXPECT_EQ(check.isOn, 0);
}

// In a group made of a parent and its kids, "AS" belongs to each button and "V" to the parent. The
// test turns on one button and checks the siblings and the parent along with it.
TEST_F(FieldSetters, RadioButtonsWriteTheirGroupValue)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    std::vector<PdfFieldNode*> kids;
    // Collects the buttons by walking the node list and filtering by type, in list order; the
    // indices used below rely on that order.
    for (PdfFieldNode* n = PdfGetFirstField(h.get()); n; n = n->next)
        if (n->fieldType == PdfFieldTypeRadio)
            kids.push_back(n);
    ASSERT_EQ(kids.size(), 3u);
    const int parent = fieldInfo<PdfButtonFieldInfo>(kids[0]).parentObjNum;
    ASSERT_NE(parent, 0);

    ASSERT_EQ(PdfSetButtonField(h.get(), kids[2], PDF_BUTTON_ON, nullptr, 1), PDF_FIELD_SET);
    EXPECT_TRUE(dictOf(h, kids[2]).get("AS").isName("U"));
    EXPECT_TRUE(h.doc().fetch(parent).get("V").isName("U"));
    // The choice must not be repeated on the widget; the parent's "V" is the single place where
    // this group stores it.
    EXPECT_FALSE(dictOf(h, kids[2]).has("V"));
    EXPECT_EQ(kids[2]->changedSinceOpen, 1);
    // The group keeps one choice: the button that was on went off, in the
    // file and in its record; switching it off again changes nothing.
    EXPECT_TRUE(dictOf(h, kids[1]).get("AS").isName("Off"));
    EXPECT_EQ(fieldInfo<PdfButtonFieldInfo>(kids[1]).isOn, 0);
    EXPECT_EQ(kids[1]->changedSinceOpen, 1);
    EXPECT_TRUE(dictOf(h, kids[0]).get("AS").isName("Off"));
    // This button is already off, so the call must also leave the parent alone. Clearing "V" here
    // would lose the choice that belongs to kids[2].
    EXPECT_EQ(PdfSetButtonField(h.get(), kids[1], PDF_BUTTON_OFF, nullptr, 1), PDF_FIELD_UNCHANGED);
    EXPECT_TRUE(h.doc().fetch(parent).get("V").isName("U"));
    // The chosen button going off empties the group.
    ASSERT_EQ(PdfSetButtonField(h.get(), kids[2], PDF_BUTTON_OFF, nullptr, 1), PDF_FIELD_SET);
    EXPECT_TRUE(h.doc().fetch(parent).get("V").isName("Off"));
    EXPECT_EQ(PdfSetButtonField(h.get(), kids[1], PDF_BUTTON_SET_NAMED_STATE, "T", 1),
              PDF_FIELD_UNCHANGED); // by name is for check boxes
}

// Three buttons, two of them sharing the state "A". At the start the second and the third are on
// and the parent's value is "B"; turning on the first must move the group to "A".
TEST_F(FieldSetters, ARadioButtonTurnedOnTurnsOffOnlyTheButtonsOfOtherStates)
{
    FormPdf form;
    const int on = form.addAppearance(10, 10, "0 g 2 2 6 6 re f");
    const int group = form.addField("/FT /Btn");
    const char* kids[][2] = {{"A", "/Off"}, {"A", "/A"}, {"B", "/B"}};
    std::vector<int> numbers;
    for (size_t i = 0; i < std::size(kids); ++i)
        numbers.push_back(form.addKid(group, "/AS " + std::string(kids[i][1]) + " /AP << /N << /" + kids[i][0] + " " +
                                                 RawPdf::ref(on) + " /Off " + RawPdf::ref(on) + " >> >> " +
                                                 form.widget(10 + 20.0 * i, 10, 20 + 20.0 * i, 20)));
    // The group dictionary is written last because its list of kids needs the object numbers that
    // addKid handed out.
    form.set(group, "<< /FT /Btn /T (g) /Ff 49152 /V /B " + form.kidsOf(group) + " >>");
    FormHandle h(form.bytes());
    // The buttons are looked up by object number because they have no names of their own; the name
    // "g" sits on their parent.
    PdfFieldNode* first = PdfGetFieldPointerBySdfObjNum(h.get(), numbers[0]);
    ASSERT_EQ(PdfSetButtonField(h.get(), first, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
    // The button of the same state (in unison) stays as it was; the other state goes off.
    const char* expected[] = {"A", "A", "Off"};
    for (size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_TRUE(h.doc().fetch(numbers[i]).get("AS").isName(expected[i])) << i;
        EXPECT_EQ(fieldInfo<PdfButtonFieldInfo>(PdfGetFieldPointerBySdfObjNum(h.get(), numbers[i])).isOn,
                  i < 2 ? 1 : 0);
    }
    EXPECT_TRUE(h.doc().fetch(group).get("V").isName("A"));
}

// Here the buttons are separate fields with one shared name and no common value holder. A change
// therefore has to be written to the "V" of every one of them, while "AS" differs from button to
// button.
TEST_F(FieldSetters, RadioFieldsOfOneNameEachHoldTheGroupsValue)
{
    FormHandle h(kestrova::test::hyperrefRadioGroupPdf());
    std::vector<PdfFieldNode*> group;
    for (PdfFieldNode* n = PdfGetFirstField(h.get()); n; n = n->next)
        group.push_back(n);
    ASSERT_EQ(group.size(), 3u);
    ASSERT_EQ(PdfSetButtonField(h.get(), group[2], PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
    for (PdfFieldNode* n : group) {
        EXPECT_TRUE(dictOf(h, n).get("V").isName("c"));
        // After the third button goes on, all three fields hold "c" as their value, but just that
        // button shows it; the others are drawn as "Off".
        EXPECT_TRUE(dictOf(h, n).get("AS").isName(n == group[2] ? "c" : "Off"));
    }
    ASSERT_EQ(PdfSetButtonField(h.get(), group[2], PDF_BUTTON_OFF, nullptr, 0), PDF_FIELD_SET);
    for (PdfFieldNode* n : group)
        EXPECT_TRUE(dictOf(h, n).get("V").isName("Off"));
}

// Covers the three ways to find the on name: a down appearance comes first, then a normal one,
// then none. An "Off" key under "D" does not count as an on state, so the search goes on to "N".
TEST_F(FieldSetters, ARadioButtonsOnStateComesFromItsDownAppearancesElseItsNormalOnes)
{
    {
        FormHandle h(oneFieldPdf("/FT /Btn /Ff 32768 /AS /Off /AP << /N << /On 99 0 R >> /D << /Down 99 0 R >> >>"));
        EXPECT_STREQ(fieldInfo<PdfButtonFieldInfo>(PdfGetFirstField(h.get())).radioOnName, "Down");
    }
    {
        // Without a down on state the normal one names it: the button can be switched on.
        FormHandle h(oneFieldPdf("/FT /Btn /Ff 32768 /AS /Off /AP << /N << /On 99 0 R >> /D << /Off 99 0 R >> >>"));
        PdfFieldNode* node = PdfGetFirstField(h.get());
        EXPECT_STREQ(fieldInfo<PdfButtonFieldInfo>(node).radioOnName, "On");
        ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
        EXPECT_TRUE(dictOf(h, node).get("AS").isName("On"));
        EXPECT_TRUE(dictOf(h, node).get("V").isName("On")); // no siblings: the widget holds the value
    }
    {
        // No on state anywhere: switching on writes neither "AS" nor "V"; off still writes both.
        FormHandle h(oneFieldPdf("/FT /Btn /Ff 32768 /AS /Off /AP << /N << /Off 99 0 R >> >>"));
        PdfFieldNode* node = PdfGetFirstField(h.get());
        EXPECT_EQ(fieldInfo<PdfButtonFieldInfo>(node).radioOnName, nullptr);
        // The call reports success although the dictionary stays as it was. A check box without an
        // on name answers the same action with PDF_FIELD_UNCHANGED instead.
        ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_SET);
        EXPECT_TRUE(dictOf(h, node).get("AS").isName("Off"));
        EXPECT_FALSE(dictOf(h, node).has("V"));
        ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_OFF, nullptr, 0), PDF_FIELD_SET);
        EXPECT_TRUE(dictOf(h, node).get("V").isName("Off"));
    }
}

TEST_F(FieldSetters, PushButtonsOnlyKeepTheirState)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    PdfFieldNode* node = h.field(u"reset");
    // Bytes saved before and after the call are compared whole. This also relies on two saves of
    // an unmodified document giving identical output.
    const std::string before = h.saved();
    ASSERT_EQ(PdfSetButtonField(h.get(), node, PDF_BUTTON_TOGGLE, nullptr, 1), PDF_FIELD_SET);
    EXPECT_EQ(fieldInfo<PdfButtonFieldInfo>(node).isOn, 1);
    EXPECT_EQ(node->changedByLastCall, 1);
    EXPECT_EQ(h.saved(), before);
}

// An editable combo box takes either a selection or typed text. Typed text decides when it is
// given, and the selection array must have one number for each option.
TEST_F(FieldSetters, EditableComboBoxes)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    PdfFieldNode* node = h.field(u"colour");
    auto& combo = fieldInfo<PdfChoiceFieldInfo>(node);
    Obj dict = dictOf(h, node);

    // Typed text that is no option: "V" is the text, there is no "I".
    const int32_t none[] = {0, 0, 0};
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, none, "Purple", 0), PDF_FIELD_SET);
    EXPECT_EQ(dict.get("V").asText(), "Purple");
    EXPECT_FALSE(dict.has("I"));
    EXPECT_EQ(dict.get("TI").asInt(), 0);
    EXPECT_STREQ(combo.value, "Purple");
    // The appearance stream is rebuilt in the same call, so the typed word is what a viewer will
    // draw.
    EXPECT_NE(streamText(dict.get("AP").get("N")).find("(Purple) Tj"), std::string::npos);

    // Typed text equal to an option's text keeps only that option selected.
    const int32_t two[] = {1, 0, 1};
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, two, "Red", 0), PDF_FIELD_SET);
    // The array asked for options 0 and 2, but the text "Red" belongs to option 0, so option 2 is
    // dropped and "I" holds the one index 0.
    EXPECT_EQ(selection(combo), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(dict.get("V").asText(), "Red");
    EXPECT_EQ(intArray(dict.get("I")), std::vector<int>{0});
    // Text that matches an option is stored as a selection, so the record has no typed value left,
    // although "V" in the file still reads "Red".
    EXPECT_EQ(combo.value, nullptr);

    // No selection and no text: no value.
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, none, nullptr, 0), PDF_FIELD_SET);
    EXPECT_FALSE(dict.has("V"));
    EXPECT_EQ(combo.value, nullptr);
}

TEST_F(FieldSetters, MultiSelectListBoxes)
{
    // Flag 2097152 is the multi-select bit of a PDF choice field. The first two options are pairs
    // of export value and shown text; the third is plain text that serves as both.
    FormHandle h(oneFieldPdf("/FT /Ch /Ff 2097152 /Opt [[(a) (Apple)] [(b) (Banana)] (Cherry)] /DV (Cherry)"));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    auto& list = fieldInfo<PdfChoiceFieldInfo>(node);
    Obj dict = dictOf(h, node);
    const int32_t picked[] = {0, 5, 1};
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 1, picked, nullptr, 0), PDF_FIELD_SET);
    // Any nonzero number selects: the 5 passed for the second option is stored as 1, so later
    // comparisons of selections see equal flags as equal.
    EXPECT_EQ(selection(list), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(list.topIndex, 1);
    EXPECT_EQ(dict.get("TI").asInt(), 1);
    EXPECT_EQ(intArray(dict.get("I")), (std::vector<int>{1, 2}));
    ASSERT_TRUE(dict.get("V").isArray());
    ASSERT_EQ(dict.get("V").size(), 2);
    EXPECT_EQ(dict.get("V").at(0).asText(), "b");      // the export value of a pair
    EXPECT_EQ(dict.get("V").at(1).asText(), "Cherry"); // the text of a plain option
    // The default value is a separate entry and must survive a change of the current one.
    EXPECT_EQ(dict.get("DV").asText(), "Cherry");

    const int32_t one[] = {1, 0, 0};
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, one, nullptr, 0), PDF_FIELD_SET);
    // A single selection is written as a plain string; the array form above is used for two picks.
    EXPECT_EQ(dict.get("V").asText(), "a");
    EXPECT_EQ(intArray(dict.get("I")), std::vector<int>{0});

    // Round trip: the selection is read back from "V".
    const std::string saved = h.saved();
    FormHandle reopened(saved);
    EXPECT_EQ(selection(fieldInfo<PdfChoiceFieldInfo>(PdfGetFirstField(reopened.get()))),
              (std::vector<int32_t>{1, 0, 0}));
}

// The same two flags as for text, with the set of selected options as the value. Returning to the
// selection at open clears changedSinceOpen, just as retyping the opening text does.
TEST_F(FieldSetters, ChoiceChangeTracking)
{
    FormHandle h(oneFieldPdf("/FT /Ch /Opt [(a) (b) (c)] /V (a)"));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    const int32_t atOpen[] = {1, 0, 0};
    const int32_t other[] = {0, 1, 0};
    EXPECT_EQ(PdfSetChoiceField(h.get(), node, 0, atOpen, nullptr, 1), PDF_FIELD_UNCHANGED);
    EXPECT_EQ(node->changedSinceOpen, 0);
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, other, nullptr, 1), PDF_FIELD_SET);
    EXPECT_EQ(node->changedSinceOpen, 1);
    EXPECT_EQ(node->changedByLastCall, 1);
    EXPECT_EQ(PdfSetChoiceField(h.get(), node, 0, other, nullptr, 1), PDF_FIELD_UNCHANGED);
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, atOpen, nullptr, 1), PDF_FIELD_SET);
    EXPECT_EQ(node->changedSinceOpen, 0);
    // A different top index of a list box is a change as well.
    ASSERT_EQ(PdfSetChoiceField(h.get(), node, 2, atOpen, nullptr, 1), PDF_FIELD_SET);
    // The selection is the one from open, so the flag can come from the new top index alone.
    EXPECT_EQ(node->changedSinceOpen, 1);
}

TEST_F(FieldSetters, AChoiceFieldWithoutOptionsCannotBeSet)
{
    FormHandle h(oneFieldPdf("/FT /Ch /Ff 131072"));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    // With no options there is nothing to read from the selection array, so null is accepted. The
    // typed "x" is not stored either, even though the field is a combo box.
    EXPECT_EQ(PdfSetChoiceField(h.get(), node, 0, nullptr, "x", 1), PDF_FIELD_UNCHANGED);
    EXPECT_FALSE(dictOf(h, node).has("V"));
}

// Two kinds of refusal are told apart: PDF_FIELD_NULL_ARGUMENT when a handle or node is missing,
// and PDF_FIELD_UNUSABLE when the node is there but does not fit the setter.
TEST_F(FieldSetters, SettersRefuseWhatTheyCannotSet)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    PdfFieldNode* text = h.field(u"name");
    PdfFieldNode* check = h.field(u"agree");
    PdfFieldNode* choice = h.field(u"colour");
    EXPECT_EQ(PdfSetTextField(nullptr, text, "x", 0), PDF_FIELD_NULL_ARGUMENT);
    EXPECT_EQ(PdfSetTextField(h.get(), nullptr, "x", 0), PDF_FIELD_NULL_ARGUMENT);
    EXPECT_EQ(PdfSetButtonField(nullptr, check, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_NULL_ARGUMENT);
    EXPECT_EQ(PdfSetChoiceField(h.get(), nullptr, 0, nullptr, nullptr, 0), PDF_FIELD_NULL_ARGUMENT);
    // A handle that exists but was filled with zeros has no document behind it and is answered
    // like a null handle.
    PdfDocHandle empty{};
    EXPECT_EQ(PdfSetTextField(&empty, text, "x", 0), PDF_FIELD_NULL_ARGUMENT);

    EXPECT_EQ(PdfSetTextField(h.get(), check, "x", 0), PDF_FIELD_UNUSABLE);
    EXPECT_EQ(PdfSetButtonField(h.get(), text, PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_UNUSABLE);
    EXPECT_EQ(PdfSetButtonField(h.get(), h.field(u"sign"), PDF_BUTTON_ON, nullptr, 0), PDF_FIELD_UNUSABLE);
    EXPECT_EQ(PdfSetChoiceField(h.get(), text, 0, nullptr, nullptr, 0), PDF_FIELD_UNUSABLE);
    // A listed node without its record or its object.
    void* const record = text->typeInfo;
    // The record pointer is taken away for one call and then put back, so the node is whole again
    // when the handle is released.
    text->typeInfo = nullptr;
    EXPECT_EQ(PdfSetTextField(h.get(), text, "x", 0), PDF_FIELD_UNUSABLE);
    text->typeInfo = record;
    const int32_t objNum = choice->objNum;
    // Two ways to have no object: 0, which names no usable object in a PDF, and a number far
    // beyond those of this small form.
    for (int32_t missing : {0, 99999}) {
        choice->objNum = missing;
        EXPECT_EQ(PdfSetChoiceField(h.get(), choice, 0, nullptr, nullptr, 0), PDF_FIELD_UNUSABLE);
    }
    choice->objNum = objNum;
}

TEST_F(FieldSetters, ANodeThatIsNotOneOfTheDocumentsFieldsIsRefusedUnread)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    FormHandle other(kestrova::test::everyFieldTypePdf());
    const std::string before = h.saved();
    // The copy has the same contents as a listed node but a different address. It is refused, so
    // belonging to the document depends on the node itself and not on the values in it.
    PdfFieldNode copy = *h.field(u"name");
    EXPECT_EQ(PdfSetTextField(h.get(), &copy, "x", 0), PDF_FIELD_NULL_ARGUMENT);
    // Another document's nodes name objects of the same numbers here.
    EXPECT_EQ(PdfSetTextField(h.get(), other.field(u"name"), "x", 0), PDF_FIELD_NULL_ARGUMENT);
    EXPECT_EQ(PdfSetButtonField(h.get(), other.field(u"agree"), 1, nullptr, 0), PDF_FIELD_NULL_ARGUMENT);
    const std::vector<int32_t> none(3, 0);
    EXPECT_EQ(PdfSetChoiceField(h.get(), other.field(u"colour"), 0, none.data(), nullptr, 0), PDF_FIELD_NULL_ARGUMENT);
    // The whole saved document must be unchanged. Because the other form has matching object
    // numbers, a setter that trusted the number would have altered this one.
    EXPECT_EQ(h.saved(), before);
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(other.field(u"name")).value, "Alice");
}

TEST_F(FieldSetters, RereadingAfterAnOutsideChange)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    PdfFieldNode* text = h.field(u"name");
    Obj dict = dictOf(h, text);
    // Writes "V" straight into the dictionary, so the record still holds the old text until the
    // read function below brings it up to date.
    dict.put("V", Obj::textString(std::string("Outside")));
    PdfReadTextFieldValue(*h.get(), h.doc(), dict, text, 1, 1);
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(text).value, "Outside");
    EXPECT_EQ(text->changedSinceOpen, 1);
    EXPECT_EQ(text->changedByLastCall, 1);
    // Rereading also moves the previous value up to the new one, unlike a setter call, which
    // leaves the old text there.
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(text).previousValue, "Outside");
    EXPECT_NE(streamText(dict.get("AP").get("N")).find("(Outside) Tj"), std::string::npos);
    PdfReadTextFieldValue(*h.get(), h.doc(), dict, text, 1, 0);
    // Nothing was altered between the two reads, so this one reports no change.
    EXPECT_EQ(text->changedByLastCall, 0);

    PdfFieldNode* list = h.field(u"fruits");
    Obj listDict = dictOf(h, list);
    listDict.put("V", Obj::textString(std::string("b")));
    PdfReadChoiceFieldInfo(h.doc(), listDict, list, 1, 1, 1);
    auto& choice = fieldInfo<PdfChoiceFieldInfo>(list);
    // The string "b" is matched against the options and selects the second one; the record gets
    // flags, not the text.
    EXPECT_EQ(selection(choice), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(choice.topIndex, 1);
    EXPECT_EQ(list->changedSinceOpen, 1);
    EXPECT_EQ(list->changedByLastCall, 1);
    PdfReadChoiceFieldInfo(h.doc(), listDict, list, 1, 1, 0);
    EXPECT_EQ(list->changedByLastCall, 0);

    // More options than before: the snapshots of fewer options never compare equal.
    listDict.put("Opt", Obj::textString(std::string("ignored")));
    PdfReadChoiceFieldInfo(h.doc(), listDict, list, 0, 1, 1);
    // An "Opt" that is a string and no array gives no options. Against the three options the list
    // had before, that counts as a change.
    EXPECT_EQ(choice.optionCount, 0);
    EXPECT_EQ(list->changedByLastCall, 1);
}
