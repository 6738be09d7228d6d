/*
 * Runs the product's PDF association code against registry hives and a MIME default list that the
 * fixture keeps apart for the test, then reads both stores back. Taking the type first saves the
 * previous owner in the product key (RestoreFA for the file type, RestoreMIME for the browser
 * handler). Giving it back uses that saved name up, so what a test expects depends on the order of
 * its calls. The registry entries, the MIME list and the desktop entry have to change together,
 * which is why the tests look at all three.
 */
#include "foundation/product_settings.h"
#include "foundation/translate_str.h"
#include "platform/mime_defaults.h"
#include "platform/registry.h"
#include "utility/pdf_association.h"
#include "utility/product_file_names.h"
#include "utility_fixture.h"
#include "test_paths.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using kestrova::test::UtilityTest;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

constexpr const char* OtherHandlerClass = "{0A1B2C3D-0000-4000-8000-000000000001}";

class PdfAssociationTest : public UtilityTest {
protected:
    PdfAssociationTest()
    {
        // Kept with its trailing separator, because the tests append file names straight to it, as
        // in Install + ViewerProgram.
        Install = Slashed(Root.Root() / "programfiles" / "Kestrova");
        fs::create_directories(Install);
        SetInstallFolder(Install);
    }
    // An empty Name writes the key's default value, which for ".pdf" is the owning class. A failed
    // ASSERT leaves only this helper, so the test itself goes on.
    static void SetClass(const std::string& Key, const std::string& Name, const std::string& Value)
    {
        RegKey Opened;
        ASSERT_EQ(Opened.Create(RegRoot::ClassesRoot, Key, RegAccess::AllAccess), ERROR_SUCCESS);
        ASSERT_EQ(Opened.SetString(Name, Value), ERROR_SUCCESS);
    }
    // Gives back a marker instead of failing, so a test can expect absence and tell a missing key
    // from a key without the value.
    static std::string ClassValue(const std::string& Key, const std::string& Name = "")
    {
        RegKey Opened;
        std::string Value;
        if (Opened.Open(RegRoot::ClassesRoot, Key, RegAccess::Read) != ERROR_SUCCESS)
            return "<no key>";
        if (Opened.QueryString(Name, Value) != ERROR_SUCCESS)
            return "<no value>";
        return Value;
    }
    // Here a missing key and a missing value read the same, since the tests only ask whether a
    // saved name is left.
    static std::string ProductValue(const std::string& Name)
    {
        RegKey Product;
        std::string Value;
        if (Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::Read) != ERROR_SUCCESS ||
            Product.QueryString(Name, Value) != ERROR_SUCCESS)
            return "<none>";
        return Value;
    }
    // Works on the hive file itself: 0444 leaves it readable but refuses writing, and 0644 gives
    // writing back.
    void MachineHiveMode(mode_t Mode)
    {
        ASSERT_EQ(::chmod((Root.Root() / "registry" / "machine.db").c_str(), Mode), 0);
    }
    std::string Install;
};

TEST_F(PdfAssociationTest, OwnerCodes)
{
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerNone);
    // The product's name must match letter for letter, so a capital B turns it into another owner.
    // Known readers are found more loosely: "xaCRoy" counts although the letters it shares with
    // "AcroExch" stand in the middle and in mixed case.
    const std::pair<std::string, int> Cases[] = {
        {"", utility::PdfOwnerNone},
        {"brevane.Document.3", utility::PdfOwnerProduct},
        {"Brevane.Document.3", utility::PdfOwnerOther}, // the product's own identifier is exact
        {"AcroExch.Document.7", utility::PdfOwnerKnownReader},
        {"xaCRoy", utility::PdfOwnerKnownReader},
        {"somereader.pdf.document.2", utility::PdfOwnerKnownReader},
        {"Evince.PDF", utility::PdfOwnerOther},
    };
    // Each round overwrites the same default value, so no case depends on the one before it.
    for (const auto& [Owner, Code] : Cases) {
        SetClass(".pdf", "", Owner);
        EXPECT_EQ(utility::GetPdfAssociationOwner(), Code) << Owner;
        EXPECT_EQ(utility::IsPDFFileAssociation(), Code == utility::PdfOwnerProduct) << Owner;
    }
}

TEST_F(PdfAssociationTest, TakingTheTypeWritesTheFileTypeAndKeepsTheFirstOwner)
{
    SetClass(".pdf", "", "Other.Reader.1");
    SetClass("Other.Reader.1", "", "Other Reader Document");
    // Gives the MIME list a previous default as well, so the order after the takeover can be
    // checked.
    platform::PreferMimeDefault("application/pdf", "other-reader.desktop");

    utility::SetPdfAssociation(nullptr);
    // On the second call the product already owns the type. RestoreFA must still name the first
    // owner afterwards, or a later removal would hand the type back to the product itself.
    utility::SetPdfAssociation(nullptr);
    EXPECT_EQ(ProductValue("RestoreFA"), "Other.Reader.1");
    EXPECT_EQ(ClassValue(".pdf"), "brevane.Document.3");
    EXPECT_EQ(ClassValue(".pdf", "Content Type"), "application/pdf");
    // The program path is quoted and carries no "%1": the document's name travels in the ddeexec
    // text instead.
    const std::string Viewer = "\"" + Install + utility::ViewerProgram + "\"";
    EXPECT_EQ(ClassValue("brevane.Document.3"), "Kestrova Document");
    EXPECT_EQ(ClassValue("brevane.Document.3\\DefaultIcon"), "\"" + Install + utility::UtilityProgram + "\",0");
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Open\\command"), Viewer);
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Read\\command"), Viewer);
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Read"), "Open with Kestrova");
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Open\\ddeexec"), "[Open(\"%1\")]");
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Read\\ddeexec"), "[Read(\"%1\")]");
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Read\\ddeexec\\Application"), "brevane");
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Open\\ddeexec\\Topic"), "ddeFileAssoc");
    // The viewer goes in front and the earlier default stays behind it, so taking the viewer out
    // again is enough to bring the old one back.
    EXPECT_EQ(platform::MimeDefaults("application/pdf"),
              (std::vector<std::string>{utility::ViewerDesktopEntry, "other-reader.desktop"}));
    const std::string Entry = ReadFile(platform::MachineApplicationsFolder() / utility::ViewerDesktopEntry);
    // Unlike the registry command, the desktop entry hands the file over directly, as %f.
    EXPECT_NE(Entry.find("Exec=" + Install + "brevane.exe %f\n"), std::string::npos) << Entry;
    EXPECT_NE(Entry.find("MimeType=application/pdf;\n"), std::string::npos) << Entry;
}

TEST_F(PdfAssociationTest, TheReadVerbIsCaptionedInTheRunsLanguage)
{
    foundation::TTranslateStr Translator;
    ASSERT_TRUE(Translator.LoadTranslations());
    Translator.SetLanguage(2);
    // With a translator the caption follows its current language; the null pointer in the other
    // tests gives the English text.
    utility::SetPdfAssociation(&Translator);
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Read"), "Öffnen mit Kestrova");
    Translator.SetLanguage(12); // Portuguese (Brazil): one blank before the name
    // The product owns the type by now, yet the caption is written again in the new language.
    utility::SetPdfAssociation(&Translator);
    EXPECT_EQ(ClassValue("brevane.Document.3\\shell\\Read"), "Abrir com Kestrova");
}

TEST_F(PdfAssociationTest, RemovingGivesTheTypeBackToTheSavedOwner)
{
    SetClass(".pdf", "", "Other.Reader.1");
    // The previous owner needs a description under its own key, because a saved owner without one
    // is not restored.
    SetClass("Other.Reader.1", "", "Other Reader Document");
    platform::PreferMimeDefault("application/pdf", "other-reader.desktop");
    utility::SetPdfAssociation(nullptr);
    // Undoes each part of the takeover: the owner of .pdf, the product's class, the saved name,
    // the MIME entry and the desktop file.
    utility::RemovePdfAssociation();
    EXPECT_EQ(ClassValue(".pdf"), "Other.Reader.1");
    EXPECT_EQ(ClassValue("brevane.Document.3"), "<no key>");
    EXPECT_EQ(ProductValue("RestoreFA"), "<none>");
    EXPECT_EQ(platform::MimeDefaults("application/pdf"), std::vector<std::string>{"other-reader.desktop"});
    EXPECT_FALSE(fs::exists(platform::MachineApplicationsFolder() / utility::ViewerDesktopEntry));
}

TEST_F(PdfAssociationTest, ASavedOwnerWithoutDescriptionIsDropped)
{
    // Only .pdf names this owner; it gets no key of its own, as after an uninstalled reader.
    SetClass(".pdf", "", "Gone.Reader");
    utility::SetPdfAssociation(nullptr);
    // The restore fails but still uses up the saved name, and .pdf stays with the product. The
    // removal below then has nobody to give the type to and deletes the whole .pdf key.
    EXPECT_FALSE(utility::RestorePdfAssociation());
    EXPECT_EQ(ProductValue("RestoreFA"), "<none>");
    EXPECT_EQ(ClassValue(".pdf"), "brevane.Document.3");
    utility::RemovePdfAssociation();
    EXPECT_EQ(ClassValue(".pdf"), "<no key>");
}

TEST_F(PdfAssociationTest, BrowserHandlerIsSavedAndRestored)
{
    // Already the product's class: nothing to save.
    SetClass(utility::PdfMimeKey, "CLSID", utility::BrowserAddinClass);
    EXPECT_FALSE(utility::RegisterBrowserAddin("")); // no add-in in the install folder
    EXPECT_EQ(ProductValue("RestoreMIME"), "<none>");

    // Now a different class holds the type and the module exists, so registering succeeds and has
    // something to save.
    SetClass(utility::PdfMimeKey, "CLSID", OtherHandlerClass);
    fs::copy_file(MODULE_SUCCEEDING, Install + utility::BrowserAddinModule);
    EXPECT_TRUE(utility::RegisterBrowserAddin(""));
    EXPECT_EQ(ProductValue("RestoreMIME"), OtherHandlerClass);

    // Puts the product's class back in place, so that the return of the other handler is a visible
    // change.
    SetClass(utility::PdfMimeKey, "CLSID", utility::BrowserAddinClass);
    // The saved class must still be registered to be given the type back.
    SetClass(std::string("\\CLSID\\") + OtherHandlerClass, "", "Other handler");
    EXPECT_TRUE(utility::UnregisterBrowserAddin(""));
    EXPECT_EQ(ClassValue(utility::PdfMimeKey, "CLSID"), OtherHandlerClass);
    EXPECT_EQ(ClassValue(utility::PdfMimeKey, "Extension"), ".pdf");
    EXPECT_EQ(ProductValue("RestoreMIME"), "<none>");
    // Unregistering has already used the saved class, so a second restore finds nothing to do.
    EXPECT_FALSE(utility::RestorePdfMimeHandler());
}

TEST_F(PdfAssociationTest, AssociatingSetsTheOptionAndRegistersTheAddin)
{
    fs::copy_file(MODULE_SUCCEEDING, Install + utility::BrowserAddinModule);
    EXPECT_FALSE(utility::GetOptionFA());
    // The result is an exit code, 0 for success and 1 for a refusal, while the option functions
    // around it return bool.
    EXPECT_EQ(utility::AssociatePdfFiles(nullptr, Install), 0);
    EXPECT_TRUE(utility::GetOptionFA());
    EXPECT_TRUE(utility::IsPDFFileAssociation());
    // The true here says that the value was written, not that the option is on.
    EXPECT_TRUE(utility::SetOptionFA(false));
    EXPECT_FALSE(utility::GetOptionFA());
}

TEST_F(PdfAssociationTest, WithoutMachineWriteAccessNothingChanges)
{
    fs::copy_file(MODULE_SUCCEEDING, Install + utility::BrowserAddinModule);
    // Comes after the copy, so the add-in is in place and the lack of write access is what makes
    // the call fail.
    MachineHiveMode(0444);
    EXPECT_EQ(utility::AssociatePdfFiles(nullptr, Install), 1);
    EXPECT_FALSE(utility::SetOptionFA(true));
    EXPECT_FALSE(utility::RestorePdfAssociation());
    MachineHiveMode(0644);
    // These checks cover the option, the file type and the MIME list, so an association that
    // stopped halfway would show.
    EXPECT_FALSE(utility::GetOptionFA());
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerNone);
    EXPECT_TRUE(platform::MimeDefaults("application/pdf").empty());
}

} // namespace
