/*
 * Builds small PDFs in memory, opens them through FormHandle and checks the resulting list of
 * field nodes: its order and links, the names and types, and the record behind typeInfo. Tests
 * reach a node by walking next, by name, by index or by object number, then read its record with
 * fieldInfo. The object numbers returned while a PDF is put together serve as the expected values
 * later. A parent with kids is added first, then its kids, and is written again at the end,
 * because its /Kids array needs numbers that exist only by then. A table of strings covers the
 * parsing of a choice field's default appearance separately.
 */
#include "core/forms/default_appearance.h"
#include "core/forms/field_list.h"
#include "core/forms/field_records.h"
#include "form_handle.h"
#include "support/form_fixture.h"
#include "support/row_name.h"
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
using kestrova::test::RawPdf;
using tk::Obj;

namespace {

class FieldList : public kestrova::test::ToolkitTest {};

// A null name becomes an empty string, because building a std::u16string from null is undefined.
// The two cases look alike afterwards, so tests that care about null compare the pointer itself.
std::u16string wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Splits a list of names in which each name ends with a zero and one more zero ends the list. For
// "Yes\0Off\0\0" the pointer moves by 4 to "Off", then by 4 to the closing zero, and stops. Null
// gives an empty vector.
std::vector<std::string> packed(const char* names)
{
    std::vector<std::string> out;
    for (const char* p = names; p && *p; p += std::strlen(p) + 1)
        out.emplace_back(p);
    return out;
}

} // namespace

TEST_F(FieldList, EveryFieldTypeIsListedInTreeOrder)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    ASSERT_TRUE(h.formReady());
    struct Expected {
        const char16_t* name;
        int32_t type;
    };
    // Parents with kids do not appear themselves: size is listed once for each of its three
    // buttons, and address only as the prefix of its two kids.
    const Expected expected[] = {
        {u"name", PdfFieldTypeText},      {u"notes", PdfFieldTypeText},          {u"code", PdfFieldTypeText},
        {u"secret", PdfFieldTypeText},    {u"greeting", PdfFieldTypeText},       {u"agree", PdfFieldTypeCheckBox},
        {u"size", PdfFieldTypeRadio},     {u"size", PdfFieldTypeRadio},          {u"size", PdfFieldTypeRadio},
        {u"colour", PdfFieldTypeChoice},  {u"fruits", PdfFieldTypeChoice},       {u"reset", PdfFieldTypePushButton},
        {u"sign", PdfFieldTypeSignature}, {u"address.street", PdfFieldTypeText}, {u"address.city", PdfFieldTypeText},
    };
    ASSERT_EQ(PdfGetFieldCount(h.get()), static_cast<int32_t>(std::size(expected)));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    // Starts as null, so the first pass also checks that the head of the list has no prev.
    PdfFieldNode* previous = nullptr;
    for (const Expected& e : expected) {
        ASSERT_NE(node, nullptr);
        // A failure inside the loop is reported with the field's name; otherwise all fifteen rows
        // would look the same.
        SCOPED_TRACE(tk::utf8FromUtf16(e.name));
        EXPECT_EQ(wide(node->fullName), e.name);
        EXPECT_EQ(node->fieldType, e.type);
        EXPECT_EQ(node->isWidget, 1);
        EXPECT_EQ(node->fromFieldTree, 1);
        EXPECT_NE(node->objNum, 0);
        EXPECT_NE(node->typeInfo, nullptr);
        EXPECT_EQ(node->prev, previous);
        for (void* r : node->reserved)
            EXPECT_EQ(r, nullptr);
        previous = node;
        node = node->next;
    }
    // Together with the count this shows that the list ends exactly after the last expected field.
    EXPECT_EQ(node, nullptr);
}

TEST_F(FieldList, LookupsAtTheEdges)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    const int32_t count = PdfGetFieldCount(h.get());
    ASSERT_GT(count, 0);
    EXPECT_EQ(PdfGetFieldPointerByIndex(h.get(), 0), PdfGetFirstField(h.get()));
    PdfFieldNode* last = PdfGetFieldPointerByIndex(h.get(), count - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->next, nullptr);
    // Valid indexes run from 0 to count - 1. One past the end and a negative index both give null
    // and do not fall back to the nearest node.
    EXPECT_EQ(PdfGetFieldPointerByIndex(h.get(), count), nullptr);
    EXPECT_EQ(PdfGetFieldPointerByIndex(h.get(), -1), nullptr);
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(h.get(), last->objNum), last);
    // Object number 0 never names a usable object in a PDF, so it must not match any node.
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(h.get(), 0), nullptr);
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(h.get(), 99999), nullptr);

    EXPECT_EQ(PdfGetFirstField(nullptr), nullptr);
    EXPECT_EQ(PdfGetFieldCount(nullptr), 0);
    EXPECT_EQ(PdfGetFieldPointerByIndex(nullptr, 0), nullptr);
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(nullptr, 1), nullptr);
    // A handle that exists but holds no document and no list answers like a null handle: no
    // fields, no first node.
    PdfDocHandle empty{};
    EXPECT_EQ(PdfGetFieldCount(&empty), 0);
    EXPECT_EQ(PdfGetFirstField(&empty), nullptr);
}

TEST_F(FieldList, RecordsMirrorTheDictionaries)
{
    FormHandle h(kestrova::test::everyFieldTypePdf());
    {
        // The record keeps the current value, the one at opening and the previous one. All three
        // agree as long as nothing has been edited.
        auto& text = fieldInfo<PdfTextFieldInfo>(h.field(u"name"));
        EXPECT_STREQ(text.value, "Alice");
        EXPECT_STREQ(text.valueAtOpen, "Alice");
        EXPECT_STREQ(text.previousValue, "Alice");
        EXPECT_STREQ(text.daString, "/Helv 12 Tf 0 g");
        EXPECT_EQ(text.noAppearance, 0);
        EXPECT_EQ(text.quadding, 1);
        EXPECT_EQ(text.maxLen, 0);
        // The box starts at the origin and is stored as left, top, right, bottom: 100 wide and 20
        // high gives {0, 20, 100, 0}. Index 1 is therefore the height and index 2 the width, as
        // the later checks of box[1] and box[2] use them.
        const double box[4] = {0, 20, 100, 0};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(text.box[i], box[i]);
        // Entries 0 and 3 are the horizontal and vertical scale; both are 1 for an unscaled,
        // unrotated widget.
        EXPECT_EQ(text.matrix[0], 1.0);
        EXPECT_EQ(text.matrix[3], 1.0);
        ASSERT_NE(text.daFont, nullptr);
        EXPECT_NE(text.daFont->fontObjNum, 0);
        EXPECT_EQ(text.daFont->fontSize, 12.0);
        EXPECT_STREQ(text.daFont->resourceName, "Helv");
    }
    {
        // No DA of its own: the form's; no appearance: one was built at open.
        PdfFieldNode* notes = h.field(u"notes");
        auto& text = fieldInfo<PdfTextFieldInfo>(notes);
        EXPECT_STREQ(text.daString, "/Helv 0 Tf 0 g");
        EXPECT_STREQ(text.value, "first\rsecond");
        // Tells how the field came in the file. It stays 1 although the document now has an
        // appearance stream, which is checked below.
        EXPECT_EQ(text.noAppearance, 1);
        EXPECT_EQ(text.box[2], 200.0);
        EXPECT_EQ(text.box[1], 50.0);
        EXPECT_TRUE(h.doc().fetch(notes->objNum).get("AP").get("N").isStream());
        EXPECT_EQ(notes->fieldFlags, 4096u);
    }
    EXPECT_EQ(fieldInfo<PdfTextFieldInfo>(h.field(u"code")).maxLen, 5);
    EXPECT_EQ(fieldInfo<PdfTextFieldInfo>(h.field(u"secret")).value, nullptr);
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(h.field(u"greeting")).value, "Привет");
    {
        auto& check = fieldInfo<PdfButtonFieldInfo>(h.field(u"agree"));
        // The kind is 1 for a push button, 2 for a check box and 3 for a radio button; the other
        // two are checked further down.
        EXPECT_EQ(check.buttonKind, 2);
        EXPECT_STREQ(check.normalOnName, "Yes");
        EXPECT_STREQ(check.normalOffName, "Off");
        EXPECT_STREQ(check.downOnName, "Yes");
        // Compares addresses, not text. onName and offName share the memory of the normal
        // appearance names, so the code that frees the record must release each block through one
        // of the two pointers only.
        EXPECT_EQ(check.onName, check.normalOnName);
        EXPECT_EQ(check.offName, check.normalOffName);
        EXPECT_EQ(check.hasOnAndOffNames, 1);
        EXPECT_EQ(check.isOn, 0);
        EXPECT_STREQ(check.value, "Off");
        EXPECT_STREQ(check.appearanceState, "Off");
        EXPECT_EQ(packed(check.normalStateNames), (std::vector<std::string>{"Yes", "Off"}));
        // A missing rollover appearance gives a null pointer, not a list without names.
        EXPECT_EQ(check.rolloverStateNames, nullptr);
        EXPECT_EQ(check.siblingCount, 0);
    }
    {
        // The radio kids take their type and flags from the group.
        std::vector<PdfFieldNode*> kids;
        // The whole list is walked because three nodes share this name, and a lookup by name gives
        // just one node.
        for (PdfFieldNode* n = PdfGetFirstField(h.get()); n; n = n->next)
            if (n->fullName && std::u16string(n->fullName) == u"size")
                kids.push_back(n);
        ASSERT_EQ(kids.size(), 3u);
        const char* names[] = {"S", "T", "U"};
        for (size_t i = 0; i < 3; ++i) {
            auto& radio = fieldInfo<PdfButtonFieldInfo>(kids[i]);
            // 49152 is 32768 + 16384: the radio bit, and the bit that noToggleToOff reports below.
            // The kids carry the group's number unchanged.
            EXPECT_EQ(kids[i]->fieldFlags, 49152u);
            EXPECT_EQ(radio.buttonKind, 3);
            EXPECT_STREQ(radio.radioOnName, names[i]);
            // The second button, T, is the one that is on. onAtOpen repeats the state because
            // nothing has been changed yet.
            EXPECT_EQ(radio.isOn, i == 1 ? 1 : 0);
            EXPECT_EQ(radio.onAtOpen, radio.isOn);
            EXPECT_EQ(radio.noToggleToOff, 1);
            EXPECT_EQ(radio.radiosInUnison, 0);
            // The group's own number isn't known here, so the buttons are compared with the first
            // one: all three must point to the same parent.
            EXPECT_EQ(radio.parentObjNum, fieldInfo<PdfButtonFieldInfo>(kids[0]).parentObjNum);
            // The button itself is not counted, so three kids give two siblings.
            EXPECT_EQ(radio.siblingCount, 2);
            EXPECT_EQ(radio.linkFlags & 1u, 0u); // different on-state names
            std::vector<int32_t> siblings(radio.siblingObjNums, radio.siblingObjNums + 2);
            std::vector<int32_t> expected;
            // The siblings are expected in list order with the button itself left out: for the
            // middle one these are the first and the third.
            for (size_t j = 0; j < 3; ++j)
                if (j != i)
                    expected.push_back(kids[j]->objNum);
            EXPECT_EQ(siblings, expected);
            // The kids have no /T of their own. Their full name comes entirely from the group,
            // while the partial name stays null.
            EXPECT_EQ(kids[i]->partialName, nullptr);
        }
    }
    {
        auto& combo = fieldInfo<PdfChoiceFieldInfo>(h.field(u"colour"));
        EXPECT_EQ(combo.isCombo, 1);
        EXPECT_EQ(combo.isEditable, 1);
        EXPECT_EQ(combo.isMultiSelect, 0);
        ASSERT_EQ(combo.optionCount, 3);
        EXPECT_EQ(combo.options[1].selected, 1);
        // A plain option is a single string that is both shown and exported. The list box below
        // also has options written as a pair of export value and text, for which isPlain is 0.
        EXPECT_EQ(combo.options[1].isPlain, 1);
        EXPECT_STREQ(combo.options[1].text, "Green");
        EXPECT_EQ(std::u16string(combo.options[1].textW), u"Green");
        EXPECT_EQ(combo.value, nullptr); // the value is an option
        EXPECT_STREQ(combo.daFontName, "Helv");
        EXPECT_EQ(combo.fontSize, 10.0);
        ASSERT_NE(combo.openSnapshot, nullptr);
        EXPECT_EQ(combo.openSnapshot->selected[1], 1);
        // 16 bytes of fixed part and 4 for each of the three options. There is no typed value, so
        // it adds nothing.
        EXPECT_EQ(combo.openSnapshot->size, 16 + 12);
    }
    {
        auto& list = fieldInfo<PdfChoiceFieldInfo>(h.field(u"fruits"));
        EXPECT_EQ(list.isCombo, 0);
        EXPECT_EQ(list.isMultiSelect, 1);
        ASSERT_EQ(list.optionCount, 3);
        EXPECT_EQ(list.options[0].isPlain, 0);
        // The first option is a pair, exported as "a" and shown as "Apple". The third is a plain
        // string and therefore has no export value.
        EXPECT_STREQ(list.options[0].exportValue, "a");
        EXPECT_STREQ(list.options[0].text, "Apple");
        // Options 0 and 2 are selected with a gap between them, so the selection is kept per
        // option and not as a range.
        EXPECT_EQ(list.options[0].selected, 1);
        EXPECT_EQ(list.options[1].selected, 0);
        EXPECT_EQ(list.options[2].selected, 1);
        EXPECT_EQ(list.options[2].exportValue, nullptr);
        EXPECT_NE(list.daFontObjNum, 0);
        EXPECT_NEAR(list.lineHeight, 11.8, 1e-9);
        EXPECT_GT(list.descentHeight, 1.0);
        EXPECT_LT(list.descentHeight, 3.0);
        EXPECT_EQ(list.box[2], 100.0);
        EXPECT_EQ(list.box[1], 70.0);
    }
    EXPECT_STREQ(fieldInfo<PdfButtonFieldInfo>(h.field(u"reset")).uniqueName, "button-1");
    EXPECT_EQ(fieldInfo<PdfButtonFieldInfo>(h.field(u"reset")).buttonKind, 1);
    {
        auto& sig = fieldInfo<PdfSignatureFieldInfo>(h.field(u"sign"));
        // As with text fields, the name is kept three times, and all copies are equal right after
        // opening.
        EXPECT_EQ(std::u16string(sig.name), u"Signer");
        EXPECT_EQ(std::u16string(sig.nameAtOpen), u"Signer");
        EXPECT_EQ(std::u16string(sig.previousName), u"Signer");
    }
    // The partial name is only the node's own part; the full name joins the parts with dots, here
    // address.street.
    EXPECT_EQ(wide(h.field(u"address.street")->partialName), u"street");
    EXPECT_STREQ(fieldInfo<PdfTextFieldInfo>(h.field(u"address.street")).value, "Main St");
}

TEST_F(FieldList, ADirectFieldDictionaryGetsNoNode)
{
    FormPdf form;
    form.helvetica();
    const int kept = form.addField("/FT /Tx /T (kept) " + form.widget(10, 10, 60, 30));
    std::string bytes = form.bytes();
    // Put a direct field before the indirect one.
    const std::string fields = "/Fields [" + RawPdf::ref(kept);
    // Depends on the fixture writing exactly "/Fields [" followed by the reference. If that text
    // were not found, replace would throw std::out_of_range and the test would stop here instead
    // of checking an unchanged file.
    bytes.replace(bytes.find(fields), fields.size(), "/Fields [<< /FT /Tx /T (direct) >> " + RawPdf::ref(kept));
    // The cross-reference offsets moved: let MuPDF repair them.
    FormHandle h(bytes);
    // Nodes are identified by object number and a direct dictionary has none, so only the indirect
    // field is listed.
    ASSERT_EQ(PdfGetFieldCount(h.get()), 1);
    EXPECT_EQ(PdfGetFirstField(h.get())->objNum, kept);
}

TEST_F(FieldList, InheritanceReachesOneLevel)
{
    FormPdf form;
    form.helvetica();
    const int top = form.addField("/FT /Tx /Ff 4096 /T (top)");
    const int middle = form.addKid(top, "/T (middle)");
    const int leaf = form.addKid(middle, "/T (leaf) " + form.widget(10, 10, 60, 30));
    const int direct = form.addKid(top, "/T (direct) " + form.widget(10, 40, 60, 60));
    // Both parents are written again only after all kids exist, as kidsOf cannot list a kid that
    // is added later. The new text replaces the whole dictionary, so /Parent, /T and the flags
    // have to be repeated.
    form.set(top, "<< /FT /Tx /Ff 4096 /T (top) " + form.kidsOf(top) + " >>");
    form.set(middle, "<< /Parent " + RawPdf::ref(top) + " /T (middle) " + form.kidsOf(middle) + " >>");
    FormHandle h(form.bytes());
    // top and middle only group other fields; the two widgets at the ends are the only nodes.
    ASSERT_EQ(PdfGetFieldCount(h.get()), 2);
    PdfFieldNode* leafNode = PdfGetFieldPointerBySdfObjNum(h.get(), leaf);
    PdfFieldNode* directNode = PdfGetFieldPointerBySdfObjNum(h.get(), direct);
    ASSERT_NE(leafNode, nullptr);
    ASSERT_NE(directNode, nullptr);
    // Two levels down nothing is inherited; one level down type and flags are.
    EXPECT_EQ(leafNode->fieldType, PdfFieldTypeOther);
    EXPECT_EQ(leafNode->fieldFlags, 0u);
    EXPECT_EQ(leafNode->typeInfo, nullptr);
    // Names behave differently from types: they are collected all the way up to the root.
    EXPECT_EQ(wide(leafNode->fullName), u"top.middle.leaf");
    EXPECT_EQ(directNode->fieldType, PdfFieldTypeText);
    EXPECT_EQ(directNode->fieldFlags, 4096u);
    EXPECT_EQ(wide(directNode->fullName), u"top.direct");
}

TEST_F(FieldList, RadioKidsWithOneOnStateNameStayLinked)
{
    FormPdf form;
    const int on = form.addAppearance(10, 10, "0 g 2 2 6 6 re f");
    const int group = form.addField("/FT /Btn");
    for (int i = 0; i < 3; ++i)
        form.addKid(group, "/AS /Off /AP << /N << /On " + RawPdf::ref(on) + " >> /D << /On " + RawPdf::ref(on) +
                               " /Off " + RawPdf::ref(on) + " >> >> " + form.widget(10 + 20 * i, 10, 20 + 20 * i, 20));
    // 33587200 is 33554432 + 32768. Unlike 49152 in the other radio test it lacks 16384, which is
    // why noToggleToOff is expected to be 0 below.
    form.set(group, "<< /FT /Btn /T (g) /Ff 33587200 " + form.kidsOf(group) + " >>"); // radio, in unison
    FormHandle h(form.bytes());
    ASSERT_EQ(PdfGetFieldCount(h.get()), 3);
    for (PdfFieldNode* n = PdfGetFirstField(h.get()); n; n = n->next) {
        auto& radio = fieldInfo<PdfButtonFieldInfo>(n);
        // Bit 0 is set when the buttons of a group share one on-state name. The group with S, T
        // and U has it cleared.
        EXPECT_EQ(radio.linkFlags & 1u, 1u);
        EXPECT_EQ(radio.radiosInUnison, 1);
        EXPECT_EQ(radio.noToggleToOff, 0);
        EXPECT_EQ(radio.siblingCount, 2);
        EXPECT_NE(radio.siblingObjNums[0], 0);
        EXPECT_NE(radio.siblingObjNums[1], 0);
        // The buttons look alike apart from their position, so only the object number shows that a
        // button is not listed as its own sibling.
        EXPECT_NE(radio.siblingObjNums[0], n->objNum);
    }
}

TEST_F(FieldList, WidgetsOfThePagesOutsideTheTreeAreFieldsAndRadioFieldsOfOneNameOneGroup)
{
    FormHandle h(kestrova::test::hyperrefRadioGroupPdf());
    ASSERT_EQ(PdfGetFieldCount(h.get()), 3);
    std::vector<PdfFieldNode*> nodes;
    for (PdfFieldNode* n = PdfGetFirstField(h.get()); n; n = n->next)
        nodes.push_back(n);
    const char* states[] = {"a", "b", "c"};
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        PdfFieldNode* n = nodes[i];
        EXPECT_EQ(wide(n->fullName), u"choice");
        // Set although the widgets were found through the pages: fields picked up this way when
        // the document opens count like those of the tree.
        EXPECT_EQ(n->fromFieldTree, 1);
        EXPECT_EQ(n->fieldType, PdfFieldTypeRadio);
        auto& radio = fieldInfo<PdfButtonFieldInfo>(n);
        EXPECT_STREQ(radio.radioOnName, states[i]);
        EXPECT_EQ(radio.isOn, i == 1 ? 1 : 0);
        // Each widget is a field of its own without a parent. What joins the three is their equal
        // full name, so the siblings must be found without a group dictionary.
        EXPECT_EQ(radio.parentObjNum, 0);
        EXPECT_EQ(radio.noToggleToOff, 1); // the field's own flags
        ASSERT_EQ(radio.siblingCount, 2);
        std::vector<int32_t> linked(radio.siblingObjNums, radio.siblingObjNums + 2);
        std::vector<int32_t> others;
        for (PdfFieldNode* o : nodes)
            if (o != n)
                others.push_back(o->objNum);
        // Both lists follow the order of the nodes, so the order of the links is checked as well
        // as their content.
        EXPECT_EQ(linked, others);
        EXPECT_EQ(radio.linkFlags & 1u, 0u); // three different on states
    }
}

TEST_F(FieldList, APagesWidgetIsListedOnceAndOnlyWhenItBelongsToAField)
{
    FormPdf form;
    const int listed = form.addField("/FT /Tx /T (listed) " + form.widget(10, 10, 50, 30));
    // Has no name, but a field type is enough to make a page's widget a field.
    const int unnamed = form.addPageWidget("/FT /Tx " + form.widget(10, 40, 50, 60));
    form.addPageWidget(form.widget(10, 70, 50, 90));                             // no field type, name or parent
    form.addPageWidget("/Type /Annot /Subtype /Text /T (note) /Rect [0 0 9 9]"); // not a widget
    // The listed field's widget once more, and a widget written into the list directly.
    form.pageAnnots = RawPdf::ref(listed) + " << /Subtype /Widget /FT /Tx /T (direct) /Rect [0 0 9 9] >>";
    const std::string bytes = form.bytes();
    FormHandle h(bytes);
    std::vector<int32_t> numbers;
    for (PdfFieldNode* n = PdfGetFirstField(h.get()); n; n = n->next)
        numbers.push_back(n->objNum);
    // The field from the tree comes first, then the one found on the page. The bare widget, the
    // note, the repeated reference and the direct widget leave no trace.
    EXPECT_EQ(numbers, (std::vector<int32_t>{listed, unnamed}));
}

TEST_F(FieldList, WidgetsAddedLaterAreNeitherNamedNorLinked)
{
    FormPdf form;
    const int on = form.addAppearance(10, 10, "");
    const int group = form.addField("/FT /Btn");
    const int first =
        form.addKid(group, "/AS /Off /AP << /D << /On " + RawPdf::ref(on) + " >> >> " + form.widget(10, 10, 20, 20));
    const int second =
        form.addKid(group, "/AS /On /AP << /D << /On " + RawPdf::ref(on) + " >> >> " + form.widget(30, 10, 40, 20));
    form.set(group, "<< /FT /Btn /T (g) /Ff 32768 " + form.kidsOf(group) + " >>");
    const std::string bytes = form.bytes();
    // With false the list is not filled at opening. The two nodes counted below come from the
    // explicit calls alone.
    FormHandle h(bytes, false);
    // Gives back the object number of the node it added, or 0 when it added none.
    ASSERT_EQ(PdfBuildFieldList(*h.get(), h.doc(), first, &h->fieldList), first);
    ASSERT_EQ(PdfBuildFieldList(*h.get(), h.doc(), second, &h->fieldList), second);
    ASSERT_EQ(PdfGetFieldCount(h.get()), 2);
    PdfFieldNode* a = PdfGetFirstField(h.get());
    // The second widget goes behind the first, so new nodes are appended and the head stays the
    // same.
    PdfFieldNode* b = a->next;
    EXPECT_EQ(b->prev, a);
    for (PdfFieldNode* n : {a, b}) {
        EXPECT_EQ(n->fromFieldTree, 0);
        EXPECT_EQ(n->isWidget, 1);
        // The group does have the name g, but a widget added this way does not look it up.
        EXPECT_EQ(n->fullName, nullptr);
        auto& radio = fieldInfo<PdfButtonFieldInfo>(n);
        // The count still comes from the group's two kids and leaves out the button itself. Only
        // the sibling's object number stays 0, so code that follows these numbers must be ready
        // for a zero.
        EXPECT_EQ(radio.siblingCount, 1);
        EXPECT_EQ(radio.siblingObjNums[0], 0);
        EXPECT_EQ(radio.linkFlags & 1u, 1u);
    }
    // Taken from the widget's own /AS, which is /On for the second and /Off for the first.
    EXPECT_EQ(fieldInfo<PdfButtonFieldInfo>(b).isOn, 1);
    // Nothing for an object that is not there.
    EXPECT_EQ(PdfBuildFieldList(*h.get(), h.doc(), 99999, &h->fieldList), 0);
    EXPECT_EQ(PdfBuildFieldList(*h.get(), h.doc(), -3, &h->fieldList), 0);
    EXPECT_EQ(PdfGetFieldCount(h.get()), 2);
}

TEST_F(FieldList, AFieldTreeThatRefersToItselfEnds)
{
    RawPdf pdf;
    // The objects refer to one another in a circle, so their numbers are reserved before any of
    // the texts is written.
    const int catalog = pdf.reserve();
    const int pages = pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const int loop = pdf.reserve();
    const int kids = pdf.reserve();
    const int leaf = pdf.add("<< /FT /Tx /T (leaf) /Parent " + RawPdf::ref(loop) + " >>");
    // The kid array holds its own parent and the leaf; the leaf's parent chain loops as well.
    pdf.set(kids, "[" + RawPdf::ref(loop) + " " + RawPdf::ref(leaf) + "]");
    pdf.set(loop, "<< /T (loop) /Parent " + RawPdf::ref(loop) + " /Kids " + RawPdf::ref(kids) + " >>");
    // The loop is also listed twice as a root. A walk that guarded only its current path would
    // still list the leaf a second time.
    const int acroForm = pdf.add("<< /Fields [" + RawPdf::ref(loop) + " " + RawPdf::ref(loop) + "] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " /AcroForm " + RawPdf::ref(acroForm) + " >>");
    FormHandle h(pdf.bytes(catalog));
    ASSERT_EQ(PdfGetFieldCount(h.get()), 1);
    EXPECT_EQ(PdfGetFirstField(h.get())->objNum, leaf);
    // The loop names itself as its parent, yet its name appears once, so the climb for the full
    // name has to stop at a node it has already seen.
    EXPECT_EQ(wide(PdfGetFirstField(h.get())->fullName), u"loop.leaf");
}

TEST_F(FieldList, ADeepFieldTreeStopsAtTheDepthLimit)
{
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const int depth = 5000;
    std::vector<int> nodes;
    for (int i = 0; i < depth; ++i)
        nodes.push_back(pdf.reserve());
    // A single chain from n0 to n4999. Each node but the last has one kid, and only the last has a
    // field type.
    for (int i = 0; i < depth; ++i) {
        std::string body = "<< /T (n" + std::to_string(i) + ")";
        if (i > 0)
            body += " /Parent " + RawPdf::ref(nodes[i - 1]);
        if (i + 1 < depth)
            body += " /Kids [" + RawPdf::ref(nodes[i + 1]) + "]";
        else
            body += " /FT /Tx";
        pdf.set(nodes[i], body + " >>");
    }
    const int acroForm = pdf.add("<< /Fields [" + RawPdf::ref(nodes[0]) + "] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " /AcroForm " + RawPdf::ref(acroForm) + " >>");
    FormHandle h(pdf.bytes(catalog));
    // The only real field sits at the very bottom, so a count of 0 shows that the walk gave up
    // before reaching it. A recursive walk without a limit could run out of stack here.
    EXPECT_EQ(PdfGetFieldCount(h.get()), 0);
}

namespace {

// One string for parseChoiceDA and what should come out. font and size are compared only when
// parsed is true, so the failing rows hold fillers.
struct ChoiceDA {
    const char* name;
    const char* da;
    bool parsed;
    const char* font;
    double size;
};

// A match needs a slash, a name of at least one letter, a blank, a size and Tf. Operators before
// it are skipped, as with "0 g /Cour 7.5 Tf". "/Helv12 Tf" fails because the digits belong to the
// name and no size is left. A size of 0 is a valid result here; it is replaced only when the
// record is filled.
const ChoiceDA kChoiceDAs[] = {
    {"SizeZero", "/Helv 0 Tf 0 g", true, "Helv", 0},
    {"ASize", "/Helv 12 Tf", true, "Helv", 12},
    {"AOneLetterName", "/F 9 Tf", true, "F", 9},
    {"AfterAColour", "0 g /Cour 7.5 Tf", true, "Cour", 7.5},
    {"NoBlankAfterTheName", "/Helv12 Tf", false, "", 0},
    {"NoName", " Tf", false, "", 0},
    {"NoSlash", "Helv 12 Tf", false, "", 0},
    {"AnEmptyName", "/ 12 Tf", false, "", 0},
    {"Empty", "", false, "", 0},
};

// Takes the toolkit setup from FieldList and adds the table row as parameter.
class FieldListChoiceDA : public FieldList, public ::testing::WithParamInterface<ChoiceDA> {};

} // namespace

TEST_P(FieldListChoiceDA, FontAndSize)
{
    const ChoiceDA& c = GetParam();
    std::string name;
    // No row expects -1, so a size that was never written can't pass as a match.
    double size = -1;
    EXPECT_EQ(parseChoiceDA(c.da, &name, &size), c.parsed);
    if (c.parsed) {
        EXPECT_EQ(name, c.font);
        EXPECT_EQ(size, c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Strings, FieldListChoiceDA, ::testing::ValuesIn(kChoiceDAs), kestrova::test::RowName());

TEST_F(FieldList, ChoiceRecordFontAndSize)
{
    // In the record, a size of 0 (or none) becomes 10.
    FormPdf form;
    form.helvetica();
    form.addField("/FT /Ch /T (a) /Opt [(x)] /DA (/Helv 0 Tf 0 g) " + form.widget(10, 10, 60, 30));
    // The form has no font called Nope. The size from the string is still used, but there is no
    // font object to point to.
    form.addField("/FT /Ch /T (b) /Opt [(x)] /DA (/Nope 12 Tf 0 g) " + form.widget(10, 40, 60, 60));
    form.addField("/FT /Ch /T (c) /Opt [(x)] " + form.widget(10, 70, 60, 90));
    FormHandle h(form.bytes());
    auto& a = fieldInfo<PdfChoiceFieldInfo>(h.field(u"a"));
    EXPECT_EQ(a.fontSize, 10.0);
    EXPECT_NE(a.daFontObjNum, 0);
    auto& b = fieldInfo<PdfChoiceFieldInfo>(h.field(u"b"));
    EXPECT_EQ(b.fontSize, 12.0);
    EXPECT_EQ(b.daFontObjNum, 0);
    // Without a font to measure, both heights are fixed shares of the size: 12 * 1.2 = 14.4 for
    // the line and 12 * 0.25 = 3 for the part below the baseline.
    EXPECT_NEAR(b.lineHeight, 14.4, 1e-9);
    EXPECT_NEAR(b.descentHeight, 3.0, 1e-9);
    auto& c = fieldInfo<PdfChoiceFieldInfo>(h.field(u"c"));
    // With no /DA in the field the string stays null, and the size takes the same default of 10 as
    // a size of 0.
    EXPECT_EQ(c.daString, nullptr);
    EXPECT_EQ(c.fontSize, 10.0);
}
