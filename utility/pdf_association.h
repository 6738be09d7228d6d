#pragma once
// Ownership of the PDF file type: the classes root's ".pdf" and "brevane.Document.3"
// keys as the shell reads them, and on this desktop the machine's default
// application for "application/pdf" (mimeapps.list) with the viewer's desktop entry.
// The previous owner's program identifier and the previous browser handler's class
// are kept in the product key so that they can be given back.

#include <string>

namespace foundation {
class TTranslateStr;
}

namespace utility {

inline constexpr const char* ProductPdfProgId = "brevane.Document.3";
inline constexpr const char* BrowserAddinClass = "{4BDC3D26-D255-4FB6-B438-F1F765E5DEB7}";
inline constexpr const char* PdfMimeKey = "\\MIME\\Database\\Content Type\\application/pdf";
inline constexpr const char* PdfMimeType = "application/pdf";
// The viewer's desktop entry in the machine's applications folder.
inline constexpr const char* ViewerDesktopEntry = "brevane.Document.3.desktop";

// Owner codes (also the exit codes of the verb FAC).
inline constexpr int PdfOwnerNone = 6;
inline constexpr int PdfOwnerProduct = 7;
inline constexpr int PdfOwnerKnownReader = 8;
inline constexpr int PdfOwnerOther = 9;

int GetPdfAssociationOwner();
bool IsPDFFileAssociation();

bool GetOptionFA();
bool SetOptionFA(bool On);

// Makes the product the owner; Translator may be null (the verb's caption is then
// English).
void SetPdfAssociation(foundation::TTranslateStr* Translator);
bool RestorePdfAssociation();
void RemovePdfAssociation();

bool RegisterBrowserAddin(const std::string& Folder);
bool UnregisterBrowserAddin(const std::string& Folder);
bool RestorePdfMimeHandler();

// The verb FAI: 0 when the browser add-in in WorkFolder was registered, else 1.
int AssociatePdfFiles(foundation::TTranslateStr* Translator, const std::string& WorkFolder);

} // namespace utility
