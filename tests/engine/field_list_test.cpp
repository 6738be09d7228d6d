#include "core/field_list.h"
#include "core/field_records.h"
#include "form_handle.h"
#include "support/form_fixture.h"
#include "toolkit/context.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using namespace qv::core;
using kestrova::test::FormHandle;
using kestrova::test::FormPdf;
using kestrova::test::RawPdf;
using tk::Obj;

namespace {

class FieldList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tk::initialise()); }
    void TearDown() override { tk::terminate(); }
};

std::u16string wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

template <class T>
T& info(PdfFieldNode* node)
{
    return *static_cast<T*>(node->typeInfo);
}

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
    const Expected expected[] = {
        {u"name", PdfFieldTypeText},      {u"notes", PdfFieldTypeText},     {u"code", PdfFieldTypeText},
        {u"secret", PdfFieldTypeText},    {u"greeting", PdfFieldTypeText},  {u"agree", PdfFieldTypeCheckBox},
        {u"size", PdfFieldTypeRadio},     {u"size", PdfFieldTypeRadio},     {u"size", PdfFieldTypeRadio},
        {u"colour", PdfFieldTypeChoice},  {u"fruits", PdfFieldTypeChoice},  {u"reset", PdfFieldTypePushButton},
        {u"sign", PdfFieldTypeSignature}, {u"address.street", PdfFieldTypeText}, {u"address.city", PdfFieldTypeText},
    };
    ASSERT_EQ(PdfGetFieldCount(h.get()), static_cast<int32_t>(std::size(expected)));
    PdfFieldNode* node = PdfGetFirstField(h.get());
    PdfFieldNode* previous = nullptr;
    for (const Expected& e : expected) {
        ASSERT_NE(node, nullptr);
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
    EXPECT_EQ(PdfGetFieldPointerByIndex(h.get(), count), nullptr);
    EXPECT_EQ(PdfGetFieldPointerByIndex(h.get(), -1), nullptr);
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(h.get(), last->objNum), last);
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(h.get(), 0), nullptr);
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(h.get(), 99999), nullptr);

    EXPECT_EQ(PdfGetFirstField(nullptr), nullptr);
    EXPECT_EQ(PdfGetFieldCount(nullptr), 0);
    EXPECT_EQ(PdfGetFieldPointerByIndex(nullptr, 0), nullptr);
    EXPECT_EQ(PdfGetFieldPointerBySdfObjNum(nullptr, 1), nullptr);
    PdfDocHandle empty{};
    EXPECT_EQ(PdfGetFieldCount(&empty), 0);
    EXPECT_EQ(PdfGetFirstField(&empty), nullptr);
}
