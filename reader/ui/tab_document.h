// What the reader form asks of the document of one tab: the viewed document's
// operations that the form, its commands and its COM face call, and the four
// handlers through which the document calls back. The form sees a tab's
// document only through this face, so that it can be driven without an engine.
#pragma once

#include "reader/document/permissions.h"
#include "reader/ui/page_layout.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QWidget;

namespace foundation {
class TTranslateObjElPack;
}

namespace kstv {

struct TDocProperties;
struct TRotateInfo;

// The left panels by kind.
enum LeftPanelKind : int {
    PanelBookmarks = 0,
    PanelPages = 1,
    PanelSearch = 2,
    PanelComments = 3,
    PanelSignatures = 4,
    PanelAttachments = 5,
};

// Everything a new tab's document is given by the form.
struct TabDocumentParts {
    QWidget* Owner = nullptr;
    QWidget* DocumentSheet = nullptr; // the new tab's page
    QWidget* LeftContainer = nullptr; // pnlLeftContainer
    QWidget* BookmarksSheet = nullptr;
    QWidget* PagesSheet = nullptr;
    QWidget* SearchSheet = nullptr;
    std::int32_t TabIndex = 0;
    foundation::TTranslateObjElPack* Translator = nullptr;
    std::u16string TempFolder;
    std::u16string DataFolder;
    QStatusBar* StatusBar = nullptr;
    QLineEdit* PageNumberEdit = nullptr;
    QLabel* PageCountLabel = nullptr;
    QMenu* PageMenu = nullptr;
    QMenu* ThumbMenu = nullptr;
};

class TabDocument {
public:
    virtual ~TabDocument() = default;

    // Opens the file (password prompts through OnPasswordRequest); false
    // leaves the document cleared.
    virtual bool Open(const QString& FileName) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsShown() const = 0;
    virtual void ReapplyFitMode() = 0;

    virtual QString FilePath() const = 0;
    virtual std::int32_t GetPageCount() const = 0;
    virtual std::int32_t CurrentPage() const = 0;
    virtual double ZoomPercent() const = 0;
    virtual std::uint8_t ZoomMode() const = 0; // ViewZoomMode
    // 1 text select, 2 hand, 3 zoom.
    virtual std::int32_t MouseTool() const = 0;
    virtual bool HasFormFields() const = 0;
    virtual bool HasPermission(std::uint32_t Bit) const = 0;
    // True when the bit is granted; otherwise Text holds the translated refusal.
    virtual bool GetPermissionText(std::uint32_t Bit, QString& Text) const = 0;

    // A copy of the document's properties; null without a document.
    virtual std::shared_ptr<const TDocProperties> GetProperties() const = 0;

    virtual bool HasPanelContent(int Kind) const = 0;
    // Shows the panel of Kind (-1: none) in the left container.
    virtual void ShowLeftPanel(int Kind) = 0;
    virtual bool IsLeftPanelShown(int Kind) const = 0;
    virtual std::int32_t GetLeftPanelWidth(int Kind) const = 0;

    virtual void GotoPage(std::int32_t Page) = 0;
    virtual void GotoFirstPage() = 0;
    virtual void GotoLastPage() = 0;
    virtual void GotoNextPage() = 0;
    virtual void GotoPreviousPage() = 0;

    virtual void SetZoomDoc(double Percent) = 0;
    virtual void ZoomDocFitToPage() = 0;
    virtual void ZoomDocFitToWidth() = 0;
    virtual void ZoomDocFitToHeight() = 0;
    // -1 one step in, -2 one step out along the zoom table.
    virtual void ZoomStep(double Value) = 0;
    // -1 the next larger thumbnail size, -2 the next smaller.
    virtual void SetThumbSize(std::int32_t Size) = 0;
    // 1 text select, 2 hand, 3 zoom; a tool the document refuses leaves the
    // one it has.
    virtual void SetMouseTool(std::int32_t Tool) = 0;

    // Carries out a rotate request; a refusal for want of the right leaves
    // its translated text in Refusal.
    virtual bool RotatePage(const TRotateInfo& Info, QString& Refusal) = 0;
    // Saves the document to Path (its own file when Path is empty or names
    // it). With Wait the answer is the save's own result, and only a saved
    // document takes the new path.
    virtual bool SaveAs(const QString& Path, bool Wait) = 0;

    // Set by the form before Open.
    std::function<void(TabDocument& Sender, const QString& FileName, std::uint32_t Page)> OnOpenLink;
    std::function<void(TabDocument& Sender, const QString& FileName, QString& Password, std::int32_t Attempt,
                       bool& Cancel)>
        OnPasswordRequest;
    std::function<void(TabDocument& Sender, double Zoom)> OnZoomChanged;
    std::function<void(TabDocument& Sender, std::int32_t Count)> OnSelectionChanged;

    // ---- Printing (a document that cannot be copied cannot be printed)
    // A private copy of the document as it is now, complete when the call
    // answers; Path names it. False, leaving no file, when it cannot be made.
    virtual bool MakeTempCopy(QString& Path)
    {
        Path.clear();
        return false;
    }
    // The password that opened the document; empty when none was needed.
    virtual QString Password() const { return {}; }
};

// Makes the document of a new tab; null when documents cannot be made.
using TabDocumentFactory = std::function<std::unique_ptr<TabDocument>(const TabDocumentParts& Parts)>;

// The viewed document of the reader (what every form uses unless a test
// gives it another factory).
std::unique_ptr<TabDocument> MakeViewedDocument(const TabDocumentParts& Parts);

} // namespace kstv
