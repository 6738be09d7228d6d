/*
 * Makes the product the handler of PDF files, in the registry's classes and in the desktop's
 * defaults, and gives the type back. Whoever takes over first saves the earlier owner under the
 * product key ("RestoreFA" for the extension, "RestoreMIME" for the browser handler), and the
 * restore functions take that value out again. AssociatePdfFiles runs the whole takeover;
 * RemovePdfAssociation and UnregisterBrowserAddin undo their halves, restoring before they delete
 * or unregister.
 */
#include "utility/pdf_association.h"

#include "foundation/product_settings.h"
#include "foundation/translate_str.h"
#include "platform/desktop_entry.h"
#include "platform/mime_defaults.h"
#include "platform/registry.h"
#include "utility/com_server_registration.h"
#include "utility/product_file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace utility {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

namespace {

bool Exists(const std::string& Path)
{
    // stat follows links, so a link counts as existing only when its target does.
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0;
}

std::string Upper(std::string Text)
{
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 may be.
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::toupper(C); });
    return Text;
}

// The default value of a classes-root key; empty when the key or the value is missing.
std::string ClassDefault(std::string_view Key)
{
    RegKey Opened;
    std::string Value;
    if (Opened.Open(RegRoot::ClassesRoot, Key, RegAccess::Read) != ERROR_SUCCESS ||
        Opened.QueryString("", Value) != ERROR_SUCCESS)
        return {};
    return Value;
}

bool ClassKeyExists(std::string_view Key)
{
    RegKey Opened;
    return Opened.Open(RegRoot::ClassesRoot, Key, RegAccess::Read) == ERROR_SUCCESS;
}

void DeleteClassTree(std::string_view Key)
{
    // Opens the classes root itself, since the tree is deleted by its name below an opened key.
    RegKey Root;
    if (Root.Open(RegRoot::ClassesRoot, "", RegAccess::AllAccess) == ERROR_SUCCESS)
        Root.DeleteTree(Key);
}

void WriteClassDefault(std::string_view Key, std::string_view Value)
{
    RegKey Opened;
    if (Opened.Create(RegRoot::ClassesRoot, Key, RegAccess::AllAccess) == ERROR_SUCCESS)
        Opened.SetString("", Value);
}

// Reads and deletes a saved value of the product key (not created).
std::string TakeSavedValue(std::string_view Name)
{
    // A saved value serves once: it is deleted on reading, whether or not the caller can use it,
    // so a later restore finds nothing and changes nothing.
    RegKey Product;
    std::string Saved;
    if (Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) != ERROR_SUCCESS ||
        !Product.ValueExists(Name))
        return {};
    Product.QueryString(Name, Saved);
    Product.DeleteValue(Name);
    return Saved;
}

void SaveProductValue(std::string_view Name, std::string_view Value)
{
    // Creates the product key when it is missing, unlike TakeSavedValue, which has nothing to take
    // in that case.
    RegKey Product;
    if (Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS)
        Product.SetString(Name, Value);
}

std::filesystem::path ViewerEntryFile()
{
    // An empty path means that there is no applications folder; callers must test for it before
    // using the file.
    const std::filesystem::path Folder = platform::MachineApplicationsFolder();
    return Folder.empty() ? Folder : Folder / ViewerDesktopEntry;
}

// The desktop's side of taking the type: the viewer's entry, first for the type.
void PreferViewer(const std::string& InstallFolder, const std::string& Caption)
{
    const std::filesystem::path File = ViewerEntryFile();
    if (File.empty())
        return;
    std::error_code Error;
    std::filesystem::create_directories(File.parent_path(), Error);
    platform::DesktopEntry Entry;
    Entry.Name = Caption;
    Entry.Target = InstallFolder + ViewerProgram;
    // The desktop entry code for a single file name, which the launcher replaces with the file
    // being opened.
    Entry.FieldCode = "%f";
    Entry.Icon = InstallFolder + UtilityProgram;
    Entry.MimeTypes = std::string(PdfMimeType) + ";";
    Entry.Hidden = true;
    // The default is set only once the entry is written, so that it does not name an entry that
    // failed to appear.
    if (platform::WriteDesktopEntry(File, Entry))
        platform::PreferMimeDefault(PdfMimeType, ViewerDesktopEntry);
}

void ReleaseViewer(bool RemoveEntry)
{
    // The default goes before the file, so at no point does it name an entry this function has
    // already deleted. With RemoveEntry false the entry stays and merely stops being preferred.
    platform::RemoveMimeDefault(PdfMimeType, ViewerDesktopEntry);
    if (const std::filesystem::path File = ViewerEntryFile(); RemoveEntry && !File.empty())
        ::unlink(File.c_str());
}

} // namespace

int GetPdfAssociationOwner()
{
    const std::string Owner = ClassDefault(".pdf");
    if (Owner.empty())
        return PdfOwnerNone;
    // The exact test for the product comes before the search for known names, so the product's own
    // class is not taken for another reader.
    if (Owner == ProductPdfProgId)
        return PdfOwnerProduct;
    // Known readers are found by a part of the name in any case: "Pdf.Document.2" becomes
    // "PDF.DOCUMENT.2" and matches the first text.
    const std::string Folded = Upper(Owner);
    for (const char* Known : {"PDF.DOCUMENT", "ACROEXCH.DOCUMENT", "ACRO"})
        if (Folded.find(Known) != std::string::npos)
            return PdfOwnerKnownReader;
    return PdfOwnerOther;
}

bool IsPDFFileAssociation() { return ClassDefault(".pdf") == ProductPdfProgId; }

bool GetOptionFA()
{
    RegKey Product;
    std::uint32_t Value = 0;
    // The value is read as signed, so 0x80000000 and above are negative and count as off, as do 0
    // and a missing value.
    return Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::Read) == ERROR_SUCCESS &&
           Product.QueryDword("OptionFA", Value) == ERROR_SUCCESS && static_cast<std::int32_t>(Value) > 0;
}

bool SetOptionFA(bool On)
{
    if (!foundation::RegistryHKLMAccessRW())
        return false;
    RegKey Product;
    return Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS &&
           Product.SetDword("OptionFA", On ? 1 : 0) == ERROR_SUCCESS;
}

// Without write access or an installation path nothing is changed. The steps in between do not
// report failures, so a caller that needs to know must ask IsPDFFileAssociation afterwards.
void SetPdfAssociation(foundation::TTranslateStr* Translator)
{
    if (!foundation::RegistryHKLMAccessRW())
        return;
    const std::string Folder = foundation::GetInstallationPath();
    if (Folder.empty())
        return;
    // Folder and program name are joined without a separator, so one of them has to bring it. The
    // quotes keep a path with spaces together as one argument.
    const std::string OpenCommand = "\"" + Folder + ViewerProgram + "\"";
    const std::string IconSource = "\"" + Folder + UtilityProgram + "\"";
    std::string ReadCaption = "Open with";
    if (Translator != nullptr)
        ReadCaption = Translator->TranslateKey(QStringLiteral("UTIL.FA_VERB_READ")).toStdString();
    ReadCaption += " Kestrova";

    std::string Previous;
    {
        RegKey Extension;
        if (Extension.Create(RegRoot::ClassesRoot, ".pdf", RegAccess::AllAccess) == ERROR_SUCCESS) {
            // The earlier owner has to be read before the default value is deleted and replaced
            // below.
            Extension.QueryString("", Previous);
            if (Extension.ValueExists(""))
                Extension.DeleteValue("");
            Extension.SetString("", ProductPdfProgId);
            Extension.SetString("Content Type", PdfMimeType);
        }
    }
    const std::string Type = ProductPdfProgId;
    WriteClassDefault(Type, "Kestrova Document");
    WriteClassDefault(Type + "\\DefaultIcon", IconSource + ",0");
    WriteClassDefault(Type + "\\shell\\Open\\command", OpenCommand);
    WriteClassDefault(Type + "\\shell\\Read\\command", OpenCommand);
    WriteClassDefault(Type + "\\shell\\Read", ReadCaption);
    // The shell puts the file's path in place of %1, so the program receives a command such as
    // [Open("/a/b.pdf")].
    WriteClassDefault(Type + "\\shell\\Open\\ddeexec", "[Open(\"%1\")]");
    WriteClassDefault(Type + "\\shell\\Read\\ddeexec", "[Read(\"%1\")]");
    for (const char* Verb : {"Open", "Read"}) {
        WriteClassDefault(Type + "\\shell\\" + Verb + "\\ddeexec\\Application", "brevane");
        WriteClassDefault(Type + "\\shell\\" + Verb + "\\ddeexec\\Topic", "ddeFileAssoc");
    }
    // When the type is taken a second time, Previous is the product itself and is not saved, so
    // the owner recorded the first time is kept.
    if (!Previous.empty() && Previous != ProductPdfProgId)
        SaveProductValue("RestoreFA", Previous);
    PreferViewer(Folder, ReadCaption);
}

// True only when an earlier owner was found and the extension key could be opened. The saved name
// is used up even when a later check answers false.
bool RestorePdfAssociation()
{
    if (!foundation::RegistryHKLMAccessRW())
        return false;
    const std::string Saved = TakeSavedValue("RestoreFA");
    if (Saved.empty() || Saved == ProductPdfProgId)
        return false;
    // A class without a default value is treated as gone, so the extension is not pointed at a
    // reader that has since been removed.
    if (ClassDefault(Saved).empty())
        return false;
    RegKey Extension;
    if (Extension.Create(RegRoot::ClassesRoot, ".pdf", RegAccess::AllAccess) != ERROR_SUCCESS)
        return false;
    std::string Current;
    const bool HasDefault = Extension.QueryString("", Current) == ERROR_SUCCESS;
    if (!HasDefault || Current != Saved) {
        if (HasDefault)
            Extension.DeleteValue("");
        Extension.SetString("", Saved);
    }
    // The viewer's entry file stays; only its place as the default is given up.
    ReleaseViewer(false);
    return true;
}

void RemovePdfAssociation()
{
    if (!foundation::RegistryHKLMAccessRW())
        return;
    // Has to run first: after a successful restore ".pdf" belongs to the earlier owner, and the
    // test below then leaves that key alone. It is deleted only when it still names the product.
    RestorePdfAssociation();
    if (IsPDFFileAssociation() && ClassKeyExists(".pdf"))
        DeleteClassTree(".pdf");
    if (ClassKeyExists(ProductPdfProgId))
        DeleteClassTree(ProductPdfProgId);
    // The restore may have ended early without touching the desktop, and otherwise it left the
    // entry file, so both are cleared here.
    ReleaseViewer(true);
}

bool RegisterBrowserAddin(const std::string& Folder)
{
    if (!foundation::RegistryHKLMAccessRW())
        return false;
    const std::string Dir = Folder.empty() ? foundation::GetInstallationPath() : Folder;
    RegKey Mime;
    std::string Handler;
    // The current handler is read and saved before the module is registered, while it can still be
    // found under the type's key. The product's own class is not saved, so registering again does
    // not overwrite the handler recorded earlier.
    if (Mime.Open(RegRoot::ClassesRoot, PdfMimeKey, RegAccess::Read) == ERROR_SUCCESS)
        Mime.QueryString("CLSID", Handler);
    if (!Handler.empty() && Handler != BrowserAddinClass)
        SaveProductValue("RestoreMIME", Handler);
    const std::string Module = Dir + BrowserAddinModule;
    // The order matters: with no folder, or no module in it, the registration is not attempted.
    return !Dir.empty() && Exists(Module) && RegisterCOMServer(Module, true);
}

bool RestorePdfMimeHandler()
{
    if (!foundation::RegistryHKLMAccessRW())
        return false;
    const std::string Saved = TakeSavedValue("RestoreMIME");
    if (Saved.empty() || Saved == BrowserAddinClass)
        return false;
    // The saved handler is put back only while its class is still registered; otherwise the type's
    // key is left as it is.
    if (!ClassKeyExists("\\CLSID\\" + Saved))
        return false;
    RegKey Mime;
    if (Mime.Create(RegRoot::ClassesRoot, PdfMimeKey, RegAccess::AllAccess) != ERROR_SUCCESS)
        return false;
    Mime.SetString("CLSID", Saved);
    Mime.SetString("Extension", ".pdf");
    return true;
}

bool UnregisterBrowserAddin(const std::string& Folder)
{
    const std::string Dir = Folder.empty() ? foundation::GetInstallationPath() : Folder;
    // Its answer is ignored, because having no earlier handler to restore is no reason to leave
    // the module registered.
    RestorePdfMimeHandler();
    const std::string Module = Dir + BrowserAddinModule;
    return !Dir.empty() && Exists(Module) && RegisterCOMServer(Module, false);
}

// Gives an exit code that follows the browser module alone: 0 when it was registered, 1 otherwise.
// A failure to store the option or to take the extension does not show in it.
int AssociatePdfFiles(foundation::TTranslateStr* Translator, const std::string& WorkFolder)
{
    SetOptionFA(true);
    SetPdfAssociation(Translator);
    return RegisterBrowserAddin(WorkFolder) ? 0 : 1;
}

} // namespace utility
