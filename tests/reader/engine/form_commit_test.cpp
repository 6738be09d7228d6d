// The reader's form fields against the real engine: values edited in the
// model, committed through the binding's setter wrappers (bound to the
// engine's own exports), saved, and read back from the reopened file.
#include "reader/document/document_file.h"
#include "reader/document/engine_binding.h"

#include "quorvel/fields.h"
#include "quorvel/handle.h"

#include "support/form_fixture.h"
#include "support/temp_folder.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

// Drives one form through two sessions: open, edit and commit it, save to a second file, then open
// that file and compare. Setup starts the engine before binding the three field setters, and
// teardown drops those pointers before the engine stops. Edits stay in the model until each
// field's Commit passes them to the engine handle, so the save has to come after the commits. In
// both sessions the model's fields are detached before the handle is freed.
class ReaderFormCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
        SetEngineEntryPoint("PdfSetTextField", reinterpret_cast<void*>(&PdfSetTextField));
        SetEngineEntryPoint("PdfSetButtonField", reinterpret_cast<void*>(&PdfSetButtonField));
        SetEngineEntryPoint("PdfSetChoiceField", reinterpret_cast<void*>(&PdfSetChoiceField));
    }
    void TearDown() override
    {
        ClearEnginePointers();
        PdfTerminate();
    }

    // Opens Path into Handle and builds the model's fields from it.
    void Open(const std::string& Path, PdfDocHandle& Handle, TDocumentFile& Doc)
    {
        ASSERT_EQ(PdfDocInit(&Handle, u16Path(Path).c_str(), 0, nullptr, 0), 1);
        // Sets all 32 permission bits before the fields are built, so the edits don't depend on
        // what the file grants.
        Doc.UpdateProperties([&](TDocProperties& P) { P.Permissions = 0xFFFFFFFF; });
        Doc.SetFormFields(Handle.fieldList);
        ASSERT_TRUE(Doc.IsAcroForm());
    }
    // The fields named Name, in the engine's list order.
    static std::vector<TFieldRef> Named(TDocumentFile& Doc, const std::u16string& Name)
    {
        std::vector<TFieldRef> Found;
        for (std::int32_t K = 0; K < Doc.FormFieldCount(); ++K) {
            TFieldRef F = Doc.FormFieldAt(K);
            if (F.FullName() == Name)
                Found.push_back(F);
        }
        return Found;
    }
    static TFieldRef One(TDocumentFile& Doc, const std::u16string& Name)
    {
        const std::vector<TFieldRef> Found = Named(Doc, Name);
        // No match and several matches both give an empty reference, which the caller's truth
        // check catches. Fields that share a name have to be fetched with Named.
        return Found.size() == 1 ? Found[0] : TFieldRef();
    }

    TestRoot Root_;
    TempFolder Folder_;
};

TEST_F(ReaderFormCommitTest, EditedValuesAreSavedAndReadBack)
{
    const std::string Source = Folder_.file("form.pdf");
    const std::string Saved = Folder_.file("saved.pdf");
    writeFile(Source, everyFieldTypePdf());
    {
        PdfDocHandle Handle{};
        TDocumentFile Doc;
        Open(Source, Handle, Doc);
        TFieldRef Name = One(Doc, u"name");
        TFieldRef Notes = One(Doc, u"notes");
        TFieldRef Greeting = One(Doc, u"greeting");
        TFieldRef Agree = One(Doc, u"agree");
        TFieldRef Colour = One(Doc, u"colour");
        TFieldRef Fruits = One(Doc, u"fruits");
        const std::vector<TFieldRef> Size = Named(Doc, u"size");
        ASSERT_TRUE(Name && Notes && Greeting && Agree && Colour && Fruits);
        // Three fields share this name; the count is asserted because indexes 1 and 2 are used
        // below.
        ASSERT_EQ(Size.size(), 3u);
        EXPECT_EQ(Name.GetText(), "Alice");
        EXPECT_EQ(Notes.GetText(), "first\r\nsecond");
        EXPECT_EQ(Greeting.GetText(), "Привет");
        EXPECT_EQ(Size[1].GetState(), true);
        // One character per option, S for selected and a blank for not: options 0 and 2 start out
        // selected. Clearing 0 and setting 1 below turns "S S" into " SS".
        EXPECT_EQ(Fruits.Current().Text, "S S");
        EXPECT_EQ(Colour.GetSelectedIndex(), 1);

        Name.SetText("Zoë Ñandú");
        Notes.SetText("one\r\ntwo\r\nthree");
        // Cyrillic lies outside Latin-1, unlike the accented letters in the name field, so the two
        // edits cover different ranges of characters.
        Greeting.SetText("Добрый день");
        Agree.ToggleState();
        Size[2].ToggleState();
        Fruits.SetOptionSelected(0, false);
        Fruits.SetOptionSelected(1, true);
        // Index -1 goes with text that is typed rather than picked from the list; after reopening,
        // the text is "Teal" and the index is still -1.
        Colour.SetComboValue(-1, "Teal");
        // Only Size[2] was toggled, yet Size[1], which was on, counts as changed because the group
        // keeps one button on.
        EXPECT_TRUE(Size[1].Changed());
        // Commit runs on every field, edited or not, and must leave none marked as changed.
        for (std::int32_t K = 0; K < Doc.FormFieldCount(); ++K)
            Doc.FormFieldAt(K).Commit(&Handle, false);
        for (std::int32_t K = 0; K < Doc.FormFieldCount(); ++K)
            EXPECT_FALSE(Doc.FormFieldAt(K).Changed()) << K;
        EXPECT_EQ(Name.CommitCount(), 1);
        ASSERT_EQ(PdfDocSaveToFile(&Handle, u16Path(Saved).c_str(), 0), PDF_DOC_DONE);
        // The model is freed before the engine's field list it points into.
        Doc.SetFormFields(nullptr);
        EXPECT_EQ(PdfDocFree(&Handle), PDF_DOC_DONE);
    }
    // A fresh handle and model, so the values compared below can only come from the saved file.
    PdfDocHandle Handle{};
    TDocumentFile Doc;
    Open(Saved, Handle, Doc);
    EXPECT_EQ(One(Doc, u"name").GetText(), "Zoë Ñandú");
    EXPECT_EQ(One(Doc, u"notes").GetText(), "one\r\ntwo\r\nthree");
    EXPECT_EQ(One(Doc, u"greeting").GetText(), "Добрый день");
    EXPECT_TRUE(One(Doc, u"agree").GetState());
    const std::vector<TFieldRef> Size = Named(Doc, u"size");
    ASSERT_EQ(Size.size(), 3u);
    EXPECT_FALSE(Size[0].GetState());
    EXPECT_FALSE(Size[1].GetState());
    EXPECT_TRUE(Size[2].GetState());
    EXPECT_EQ(One(Doc, u"fruits").Current().Text, " SS");
    EXPECT_EQ(One(Doc, u"colour").GetText(), "Teal");
    EXPECT_EQ(One(Doc, u"colour").GetSelectedIndex(), -1);
    Doc.SetFormFields(nullptr);
    PdfDocFree(&Handle);
}

} // namespace
