#include "reader/document/form_field.h"

#include "reader/document/engine_binding.h"

#include "field_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kstv;
using namespace kestrova::test;

// A group's lookup over fields a test made, by object number.
TFieldLookup Among(std::vector<TFormField*> Fields)
{
    return [Fields](std::int32_t ObjNum) -> TFormField* {
        for (TFormField* Field : Fields)
            if (Field->ObjNum == ObjNum)
                return Field;
        return nullptr;
    };
}

TEST(FormFieldAssignTest, EditorKindsValuesAndReadOnlyFromTheEngineRecords)
{
    FieldRecords R;
    struct Case {
        PdfFieldNode* Node;
        std::int32_t Kind;
        TFormFieldValue Value;
        bool ReadOnly;
    };
    const Case Cases[] = {
        // MaxLen cuts a single-line value, by characters.
        {R.Text(11, "abcdefgh", 5), EditorText, {false, -1, "abcde", 5, 0}, false},
        {R.Text(12, "Grüße!", 3), EditorText, {false, -1, "Grü", 3, 0}, false},
        {R.Text(13, "abcdefgh"), EditorText, {false, -1, "abcdefgh", 0, 0}, false},
        // Multi-line: bare carriage returns get their line feeds; no cut.
        {R.Text(14, "one\rtwo\r\nthree\r", 2, 0x1000),
         EditorMultiLineText,
         {false, -1, "one\r\ntwo\r\nthree\r\n", 2, 0},
         false},
        {R.Text(15, "", 0, 0, "fallback"), EditorText, {false, -1, "fallback", 0, 0}, false},
        // Rich text is not edited in place.
        {R.Text(16, "rich", 0, 0x2000000), EditorRichText, {false, -1, "", 0, 0}, false},
        {R.Text(17, "rich", 0, 0x2001000), EditorRichMultiLineText, {false, -1, "", 0, 0}, false},
        {R.Text(18, "locked", 0, 0x1), EditorText, {false, -1, "locked", 0, 0}, true},
        // A list box's selection mask and first visible option.
        {R.Choice(19, {"A", "B", "C"}, {true, false, true}, false, false, "", 1),
         EditorListBox,
         {false, -1, "S S", 3, 1},
         false},
        // An editable combo box whose value names an option, blind to case and blanks ...
        {R.Choice(20, {"Red", "Green"}, {}, true, true, "  green "), EditorComboBox, {false, 1, "", 2, 0}, false},
        // ... or keeps its typed value.
        {R.Choice(21, {"Red"}, {true}, true, true, "Teal"), EditorComboBox, {false, -1, "Teal", 1, 0}, false},
        {R.Choice(22, {"Red", "Green"}, {false, true}, true), EditorComboBox, {false, 1, "", 2, 0}, false},
        {R.Choice(23, {}, {}, true), EditorNone, {false, -1, "", 0, 0}, true},
        {R.Choice(24, {}, {}, false), EditorNone, {false, -1, "", 0, 0}, true},
        {R.Button(25, PdfFieldTypeCheckBox, true), EditorCheckBox, {true, -1, "", 0, 0}, false},
        {R.Button(26, PdfFieldTypeRadio, false), EditorRadioButton, {false, -1, "", 0, 0}, false},
        {R.Button(27, PdfFieldTypePushButton, false), EditorPushButton, {false, -1, "", 0, 0}, false},
        {R.Other(28, PdfFieldTypeSignature), EditorNone, {false, -1, "", 0, 0}, true},
        {R.Other(29, PdfFieldTypeOther), EditorNone, {false, -1, "", 0, 0}, true},
    };
    for (const Case& C : Cases) {
        TFormField Field;
        Field.Assign(C.Node);
        EXPECT_EQ(Field.ObjNum, C.Node->objNum);
        EXPECT_EQ(Field.EditorKind, C.Kind) << Field.ObjNum;
        EXPECT_EQ(Field.Current, C.Value) << Field.ObjNum << " text [" << Field.Current.Text << "]";
        EXPECT_EQ(Field.Initial, C.Value) << Field.ObjNum;
        EXPECT_EQ(Field.Committed, C.Value) << Field.ObjNum;
        EXPECT_EQ(Field.ReadOnly, C.ReadOnly) << Field.ObjNum;
        EXPECT_FALSE(Field.Changed);
    }
    // A field dictionary that is not itself its widget is not edited in place.
    PdfFieldNode* Parent = R.Text(30, "x");
    Parent->isWidget = 0;
    TFormField Field;
    Field.Assign(Parent);
    EXPECT_TRUE(Field.ReadOnly);
}

TEST(FormFieldTest, SetStateForButtonsAndTheirGroup)
{
    struct Case {
        std::int32_t Type;
        bool Current, Requested, Unison, NoOff, OtherBefore;
        bool After, OtherAfter;
        std::string OtherState = "On"; // the other radio button's on state (this one's is "On")
        bool UnisonFlag = false;
    };
    constexpr std::int32_t Check = PdfFieldTypeCheckBox;
    constexpr std::int32_t Radio = PdfFieldTypeRadio;
    const Case Cases[] = {
        {Check, false, true, false, false, false, true, true},
        {Check, true, false, false, false, true, false, false},
        {Check, true, true, false, false, true, true, false}, // no change: the group gets "off"
        // Turning a radio button on: the others off, or on with it in unison.
        {Radio, false, true, false, false, true, true, false},
        {Radio, false, true, true, false, false, true, true},
        // In a group flagged for unison, those that share its on state.
        {Radio, false, true, false, false, false, true, true, "On", true},
        {Radio, false, true, false, false, true, true, false, "Other", true},
        // Sharing the on state without unison is no reason to turn on.
        {Radio, false, true, false, false, true, true, false, "On", false},
        // Turning it off: the others stay off (never several on at once).
        {Radio, true, false, false, false, false, false, false},
        {Radio, true, false, true, false, false, false, false},
        // A group that may not be all off keeps its button on, and its
        // partners in unison with it.
        {Radio, true, false, false, true, false, true, false},
        {Radio, true, false, true, true, true, true, true},
        // Choosing the button that is on again changes nothing in the group.
        {Radio, true, true, false, false, false, true, false},
        {Radio, true, true, true, false, true, true, true},
    };
    for (const Case& C : Cases) {
        FieldRecords R;
        TFormField Field, Other;
        Field.Assign(R.Button(1, C.Type, C.Current, {}, C.Unison, C.NoOff, "On", C.UnisonFlag));
        Other.Assign(R.Button(2, C.Type, C.OtherBefore, {}, C.Unison, C.NoOff, C.OtherState, C.UnisonFlag));
        Field.AddRelated(Other.ObjNum);
        Field.AddRelated(0);
        Field.SetState(C.Requested, true, Among({&Field, &Other}));
        const std::string Row = std::to_string(C.Type) + " " + std::to_string(C.Current) + "->" +
                                std::to_string(C.Requested) + " unison " + std::to_string(C.Unison) + " no-off " +
                                std::to_string(C.NoOff) + " other " + C.OtherState + " flag " +
                                std::to_string(C.UnisonFlag);
        EXPECT_EQ(Field.GetState(), C.After) << Row;
        EXPECT_EQ(Field.Changed.load(), C.After != C.Current) << Row;
        EXPECT_EQ(Other.GetState(), C.OtherAfter) << Row;
        EXPECT_EQ(Other.Changed.load(), C.OtherAfter != C.OtherBefore) << Row;
    }
    // ToggleState is SetState of the other state, with the group.
    FieldRecords R;
    TFormField Box, Twin;
    Box.Assign(R.Button(1, Check, false));
    Twin.Assign(R.Button(2, Check, false));
    Box.AddRelated(Twin.ObjNum);
    Box.ToggleState(Among({&Box, &Twin}));
    EXPECT_TRUE(Box.GetState());
    EXPECT_TRUE(Twin.GetState());
}

TEST(FormFieldTest, EditingTextChoicesAndRevertingToTheCommittedValue)
{
    FieldRecords R;
    TFormField Code;
    Code.Assign(R.Text(1, "12", 5));
    Code.SetText("ÄÖÜäöüß");
    EXPECT_EQ(Code.GetText(), "ÄÖÜäö");
    EXPECT_TRUE(Code.Changed);
    Code.RevertToCommitted();
    EXPECT_EQ(Code.GetText(), "12");
    EXPECT_FALSE(Code.Changed);
    Code.SetText("12");
    EXPECT_FALSE(Code.Changed);
    EXPECT_EQ(CutToCharacters("a€b", 2), "a€");
    EXPECT_EQ(CutToCharacters("abc", 0), "abc");

    TFormField List;
    List.Assign(R.Choice(2, {"A", "B", "C"}, {false, true, false}, false));
    List.SetOptionSelected(0, true);
    List.SetOptionSelected(1, false);
    List.SetOptionSelected(3, true);  // past the options: nothing
    List.SetOptionSelected(-1, true); // nothing
    EXPECT_TRUE(List.IsOptionSelected(0));
    EXPECT_FALSE(List.IsOptionSelected(1));
    EXPECT_FALSE(List.IsOptionSelected(3));
    EXPECT_EQ(List.Current.Text, "S  ");
    List.SetTopIndex(3);
    EXPECT_EQ(List.GetTopIndex(), 0);
    List.SetTopIndex(2);
    EXPECT_EQ(List.GetTopIndex(), 2);
    EXPECT_EQ(List.GetSelectedIndex(), -1); // list boxes have a mask, not an index
    EXPECT_EQ(List.GetText(), "");

    // A combo box that may be typed in: typed text naming an option selects it;
    // other text is kept, not cut to the number of options.
    TFormField Combo;
    Combo.Assign(R.Choice(3, {"Red", "Green"}, {true, false}, true, true));
    Combo.SetComboValue(-1, " GREEN");
    EXPECT_EQ(Combo.GetSelectedIndex(), 1);
    EXPECT_EQ(Combo.GetText(), "");
    Combo.SetComboValue(-1, "Turquoise");
    EXPECT_EQ(Combo.GetSelectedIndex(), -1);
    EXPECT_EQ(Combo.GetText(), "Turquoise");
    Combo.SetComboValue(0, "");
    EXPECT_EQ(Combo.GetSelectedIndex(), 0);
    EXPECT_EQ(Combo.GetText(), "");
    Combo.SetSelectedIndex(2); // no such option
    EXPECT_EQ(Combo.GetSelectedIndex(), 0);

    TFormField Fixed;
    Fixed.Assign(R.Choice(4, {"Red", "Green"}, {true, false}, true));
    Fixed.SetComboValue(1, "ignored");
    EXPECT_EQ(Fixed.GetSelectedIndex(), 1);
    EXPECT_EQ(Fixed.GetText(), "");

    // Operations on a field without a node answer "none".
    TFormField Empty;
    Empty.SetText("x");
    Empty.SetState(true, true);
    EXPECT_EQ(Empty.GetText(), "");
    EXPECT_EQ(Empty.GetTopIndex(), -1);
    EXPECT_FALSE(Empty.Changed);
}

class FormFieldCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEngineEntryPoint("PdfSetTextField", reinterpret_cast<void*>(&StandInTextSetter));
        SetEngineEntryPoint("PdfSetButtonField", reinterpret_cast<void*>(&StandInButtonSetter));
        SetEngineEntryPoint("PdfSetChoiceField", reinterpret_cast<void*>(&StandInChoiceSetter));
        SetterLog::Calls().clear();
        SetterLog::Result() = 1;
    }
    void TearDown() override { ClearEnginePointers(); }

    PdfDocHandle Handle_{};
    FieldRecords Records_;
};

TEST_F(FormFieldCommitTest, EachKindIsWrittenThroughItsSetter)
{
    TFormField Notes, Box, List, Combo, Typed;
    Notes.Assign(Records_.Text(1, "old", 0, 0x1000));
    Box.Assign(Records_.Button(2, PdfFieldTypeCheckBox, false));
    PdfFieldNode* ListNode = Records_.Choice(3, {"A", "B", "C"}, {true, false, false}, false, false, "", 1);
    List.Assign(ListNode);
    Combo.Assign(Records_.Choice(4, {"Red", "Green"}, {true, false}, true, true));
    Typed.Assign(Records_.Choice(5, {}, {}, true, true));

    Notes.SetText("one\r\ntwo");
    Box.ToggleState();
    List.SetOptionSelected(2, true);
    Combo.SetComboValue(1, "");
    Typed.SetComboValue(-1, "Teal");
    for (TFormField* F : {&Notes, &Box, &List, &Combo, &Typed})
        F->Commit(&Handle_, false);
    EXPECT_EQ(SetterLog::Calls(),
              (std::vector<std::string>{"text 1 one\rtwo", "button 2 1", "choice 3 top=1 sel=1,0,1 value=-",
                                        "choice 4 top=0 sel=0,1 value=-", "choice 5 top=0 sel= value=Teal"}));
    for (TFormField* F : {&Notes, &Box, &List, &Combo, &Typed}) {
        EXPECT_FALSE(F->Changed);
        EXPECT_EQ(F->CommitCount, 1);
        EXPECT_EQ(F->Committed, F->Current);
    }

    // Unchanged: nothing is written, unless forced.
    SetterLog::Calls().clear();
    Notes.Commit(&Handle_, false);
    Notes.Commit(nullptr, true);
    EXPECT_TRUE(SetterLog::Calls().empty());
    Notes.Commit(&Handle_, true);
    EXPECT_EQ(SetterLog::Calls().size(), 1u);

    // The engine's record now holds fewer options than the value was read
    // with: the selection written has one flag per option it holds.
    SetterLog::Calls().clear();
    static_cast<PdfChoiceFieldInfo*>(ListNode->typeInfo)->optionCount = 2;
    List.SetOptionSelected(1, true);
    List.Commit(&Handle_, false);
    EXPECT_EQ(SetterLog::Calls(), (std::vector<std::string>{"choice 3 top=1 sel=1,1 value=-"}));
}

TEST_F(FormFieldCommitTest, AGroupIsCommittedOnceWithoutPingPong)
{
    TFormField A, B, C;
    A.Assign(Records_.Button(1, PdfFieldTypeRadio, false));
    B.Assign(Records_.Button(2, PdfFieldTypeRadio, true));
    C.Assign(Records_.Button(3, PdfFieldTypeRadio, false));
    for (TFormField* F : {&A, &B, &C})
        for (TFormField* G : {&A, &B, &C})
            if (F != G)
                F->AddRelated(G->ObjNum);
    const TFieldLookup Group = Among({&A, &B, &C});
    A.ToggleState(Group); // on; B goes off, C stays off
    EXPECT_TRUE(A.Changed);
    EXPECT_TRUE(B.Changed);
    EXPECT_FALSE(C.Changed);
    A.Commit(&Handle_, false, Group);
    EXPECT_EQ(SetterLog::Calls(), (std::vector<std::string>{"button 1 1", "button 2 0"}));
    EXPECT_FALSE(B.Changed);
    EXPECT_EQ(B.CommitCount, 1);
    EXPECT_EQ(C.CommitCount, 0);
}

TEST_F(FormFieldCommitTest, AValueTheEngineRefusesIsNotTakenForCommitted)
{
    TFormField Name;
    Name.Assign(Records_.Text(1, "Alice"));
    Name.SetText("Bob");
    SetterLog::Result() = -2;
    Name.Commit(&Handle_, false);
    EXPECT_EQ(SetterLog::Calls().size(), 1u);
    EXPECT_EQ(Name.CommitCount, 0);
    EXPECT_FALSE(Name.Changed);
    // What is shown is what the document holds.
    EXPECT_EQ(Name.GetText(), "Alice");
    EXPECT_EQ(Name.Committed.Text, "Alice");
}

} // namespace
