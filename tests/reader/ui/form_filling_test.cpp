/*
 * Checks which editor each kind of form field gets, then runs TFormFilling on a document with
 * made-up fields. Records_ supplies the fields to Doc_, Widget() makes the annotation that
 * SetupEditor() takes along with its field, and the resulting control is read back through
 * View_.FieldEditor(). Attach() comes before the first SetupEditor(); the text test then goes on
 * to Commit() and Cancel().
 */
#include "reader/document/annotation.h"
#include "reader/document/document_file.h"
#include "reader/document/form_field.h"
#include "reader/ui/field_editor.h"
#include "reader/ui/form_filling.h"
#include "reader/ui/page_view.h"
#include "reader/ui/sizeable_combo_box.h"

#include "reader/document/field_fixtures.h"

#include "qt_application.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

TEST(FormFillingTest, EachFieldKindGetsItsEditor)
{
    // The two rich-text kinds give the same {0, 0} as EditorNone, and so does 10, a kind without a
    // name here. Check box, radio button and push button share editor 3 and differ in the second
    // number.
    const std::pair<std::int32_t, std::pair<std::uint8_t, std::uint8_t>> Table[] = {
        {EditorNone, {0, 0}},
        {EditorText, {1, 0}},
        {EditorRichText, {0, 0}},
        {EditorMultiLineText, {2, 0}},
        {EditorRichMultiLineText, {0, 0}},
        {EditorCheckBox, {3, 2}},
        {EditorRadioButton, {3, 3}},
        {EditorPushButton, {3, 1}},
        {EditorListBox, {4, 0}},
        {EditorComboBox, {5, 0}},
        {10, {0, 0}},
    };
    for (const auto& [Kind, Editor] : Table) {
        EXPECT_EQ(FieldEditorFor(Kind), Editor) << Kind;
    }
}

class FormFillingFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Doc_.UpdateProperties([&](TDocProperties& P) { P.Permissions = 0xFFFFFFFF; });
    }
    TFieldRef Field(std::int32_t ObjNum) { return Doc_.FormField(ObjNum); }
    TAnnotation& Widget(std::int32_t Id, std::int32_t FieldObjNum)
    {
        // Held by pointer, so that a widget handed to SetupEditor() keeps its address when a later
        // call grows the vector.
        auto& W = Widgets_.emplace_back(std::make_unique<TAnnotation>());
        W->Kind = POWERDOC_ANNOT_WIDGET;
        W->Page = 1;
        W->Id = Id;
        W->FieldObjNum = FieldObjNum;
        return *W;
    }

    // Members are constructed in declaration order: Application() has to run before View_ and the
    // Qt controls, which need an application object.
    struct ApplicationFirst {
        ApplicationFirst() { Application(); }
    } App_;
    TDocumentFile Doc_;
    FieldRecords Records_;
    TDocMView View_;
    std::vector<std::unique_ptr<TAnnotation>> Widgets_;
};

TEST_F(FormFillingFieldsTest, TextIsFilledCommittedAndRestoredByEsc)
{
    Records_.Text(11, "Alice", 5);
    Doc_.SetFormFields(Records_.First());
    TFormFilling Filling(View_, [this] { return &Doc_; });
    Filling.Attach();
    TFieldRef Name = Field(11);
    ASSERT_TRUE(Name);
    ASSERT_TRUE(Filling.SetupEditor(&Widget(1000001, 11), Name));
    TMViewFieldEditor& Editor = View_.FieldEditor();
    ASSERT_NE(Editor.TextEdit(), nullptr);
    EXPECT_EQ(Editor.TextEdit()->text(), "Alice");
    EXPECT_FALSE(Editor.Flags.Opening);

    Editor.TextEdit()->setText(QStringLiteral("Bob"));
    Editor.Flags.Refreshing = true;
    // Changed starts as the opposite of the expected answer before both commits, so the checks
    // fail unless Commit() writes it.
    bool Changed = true;
    Filling.Commit(Changed);
    EXPECT_FALSE(Changed) << "no commit while the control is refreshed";
    Editor.Flags.Refreshing = false;
    Filling.Commit(Changed);
    EXPECT_TRUE(Changed);
    EXPECT_EQ(Name.GetText(), "Bob");

    // Bob is already committed, yet Cancel() brings back Alice, the text the field had when its
    // editor was set up.
    Filling.Cancel();
    EXPECT_EQ(Name.GetText(), "Alice");
    EXPECT_EQ(Editor.Control(), nullptr);
}

TEST_F(FormFillingFieldsTest, ChoiceFieldsShowTheirOptionsAndSelection)
{
    // Options 1 and 3 are both marked selected in a single-selection field; the list keeps the
    // first, "two".
    Records_.Choice(21, {"one", "two", "three", "four"}, {false, true, false, true}, false);
    Records_.Choice(22, {"red", "green"}, {false, true}, true, false);
    Doc_.SetFormFields(Records_.First());
    TFormFilling Filling(View_, [this] { return &Doc_; });
    Filling.Attach();

    ASSERT_TRUE(Filling.SetupEditor(&Widget(1000001, 21), Field(21)));
    QListWidget* List = View_.FieldEditor().ListBox();
    ASSERT_NE(List, nullptr);
    ASSERT_EQ(List->count(), 4);
    EXPECT_EQ(List->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(List->item(1)->isSelected());
    EXPECT_FALSE(List->item(3)->isSelected()) << "one selection without multi-selection";

    // No Cancel() in between: the same view's editor goes straight from the list to the combo box.
    ASSERT_TRUE(Filling.SetupEditor(&Widget(1000002, 22), Field(22)));
    TSizeableComboBox* Combo = View_.FieldEditor().ComboBox();
    ASSERT_NE(Combo, nullptr);
    EXPECT_EQ(Combo->Style(), 2) << "a drop-down list";
    EXPECT_EQ(Combo->Items(), QStringList({"red", "green"}));
    EXPECT_EQ(Combo->ItemIndex(), 1);
}

} // namespace
