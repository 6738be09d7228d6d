// The controller of one open document, one per tab of the reader control
// (TViewedDocument). It owns the tab's page view and thumbnail view, the
// bookmark tree, the search panel's widgets, the document model and the
// document's build and render threads. It opens the file (asking for a
// password up to three times), lays the pages out in both views, answers the
// views' requests for page images from the model's cache or by asking the
// render thread and waiting (at most 5000 ms), keeps the current page, the
// zoom and the thumbnail size, rotates pages, saves the document and makes
// temporary copies for printing, and tells the control what happened
// through its four handlers.
//
// Everything here runs on the user-interface thread. The views subscribe to
// the model: what the threads change reaches this thread as a queued batch
// (TViewChanges) and repaints what changed. The threads are stopped render
// thread first, then build thread, before the model goes.
//
// Use (the control, for a new tab):
//   auto Doc = std::make_unique<TViewedDocument>(Form, Sheet, LeftContainer, BookmarksSheet, PagesSheet,
//                                                SearchSheet, TabIndex, &Translator);
//   Doc->TempFolder = ...; Doc->DataFolder = ...;            // both required by Open
//   Doc->OnPasswordRequest = ...; Doc->OnZoomChanged = ...;   // before Open
//   if (!Doc->Open(FileName)) { /* "The selected document can not be opened." */ }
#pragma once

#include "reader/document/document_file.h"
#include "reader/document/rotate_info.h"
#include "reader/ui/page_view.h"
#include "reader/ui/view_changes.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

class QWidget;

namespace foundation {
class TTranslateObjElPack;
}

namespace kstv {

class TAnnotation;
class TBuildDocumentThread;
class TFormFilling;
class TRenderDocumentThread;
struct TLinkAction;

// The data of one node of the bookmark tree, from one engine bookmark.
struct TBookmarkData {
    std::int32_t ActionKind = 0; // 1 a page, 2 a page of another file, 6 a URI, 0 none
    std::u16string Title;
    std::u16string Target;              // the other file or the URI
    std::int32_t Flags = 0;             // 1 italic, 2 bold
    std::uint8_t Colour[3] = {0, 0, 0}; // blue, green, red
    std::int32_t Indent = 0;
    std::int32_t DestPage = 0;
    std::int32_t FitType = 0;
    std::int32_t DestValues[3] = {0, 0, 100};
    std::int32_t TreeValues[2] = {0, 1};

    void SetTitle(const char16_t* Text) { Title = Text ? Text : u""; }
    void SetTarget(const char16_t* Text) { Target = Text ? Text : u""; }
};

// Left panels by kind.
enum TLeftPanel : int {
    LeftPanelBookmarks = 0,
    LeftPanelPages = 1,
    LeftPanelSearch = 2,
    LeftPanelComments = 3,
    LeftPanelSignatures = 4,
    LeftPanelAttachments = 5,
};

// Mouse tools.
enum TMouseTool : std::int32_t { MouseToolSelect = 1, MouseToolHand = 2, MouseToolZoom = 3 };

// The bounded wait for a render request.
constexpr std::uint32_t RenderWaitMs = 5000;

class TViewedDocument : public QObject {
    Q_OBJECT

public:
    // Builds both views, the bookmark tree and the search panel's widgets
    // into the given sheets (each filled by its widget), then Clear. The
    // sheets and the container belong to the control, and so does this
    // object (it has no Qt parent); Owner parents its dialogs.
    TViewedDocument(QWidget* Owner, QWidget* DocumentSheet, QWidget* LeftContainer, QWidget* BookmarksSheet,
                    QWidget* PagesSheet, QWidget* SearchSheet, std::int32_t TabIndex,
                    foundation::TTranslateObjElPack* Translator);
    ~TViewedDocument() override;

    // ---- Set by the control before Open
    std::filesystem::path TempFolder; // the control's private (0700) temporary folder
    std::filesystem::path DataFolder; // the user's data folder
    QPointer<QLineEdit> PageNumberEdit;
    QPointer<QLabel> PageCountLabel;
    QPointer<QMenu> PagePopupMenu;
    QPointer<QMenu> ThumbPopupMenu;
    std::function<void(TViewedDocument& Sender, const std::u16string& FileName, std::int32_t Page)> OnOpenLink;
    // Attempt counts from 1; an empty answer or Cancel ends the attempts.
    std::function<void(TViewedDocument& Sender, const std::u16string& FileName, std::u16string& Password,
                       std::int32_t Attempt, bool& Cancel)>
        OnPasswordRequest;
    std::function<void(TViewedDocument& Sender, bool HasSelection)> OnSelectionChanged;
    std::function<void(TViewedDocument& Sender, double ZoomPercent)> OnZoomChanged;

    // ---- Life cycle
    // Opens the file: false (everything made undone) when the folders are not
    // set, FileName names no file, the password attempts end without success,
    // the engine refuses the file or it has no pages.
    bool Open(const std::u16string& FileName);
    // Stops the threads and frees the model; the views are emptied.
    void Clear();
    // The tab became active (the caches grow back) or inactive (they shrink).
    void Show();
    void Hide();
    bool IsShown() const { return Shown_; }
    void ReapplyFitMode();

    // ---- The trees' images: image 0 beside an item, image 1 beside the
    // selected one (fewer images: the items go without).
    void SetViewBookmarkImages(const QList<QPixmap>& Images);
    void SetViewSearchImages(const QList<QPixmap>& Images);

    // ---- Queries
    std::int32_t GetPageCount() const;
    // A copy of the document's properties; null without a document.
    std::shared_ptr<const TDocProperties> GetProperties() const;
    bool HasFormFields() const;
    bool HasPermission(std::uint32_t Bit) const;
    // Text := the translated refusal when the bit is missing.
    bool GetPermissionText(std::uint32_t Bit, std::u16string& Text) const;
    const std::u16string& FilePath() const { return Path_; }
    const std::u16string& Password() const { return Password_; }
    std::int32_t TabIndex() const { return TabIndex_; }

    // ---- Left panels
    bool HasPanelContent(int Kind) const;
    void ShowLeftPanel(int Kind);
    bool IsLeftPanelShown(int Kind) const;
    std::int32_t GetLeftPanelWidth(int Kind) const;

    // ---- Pages
    void GotoPage(std::int32_t Page);
    void GotoFirstPage();
    void GotoLastPage();
    void GotoPreviousPage();
    void GotoNextPage();
    void SetCurrentPage(std::int32_t Page);
    std::int32_t CurrentPage() const { return CurrentPage_; }

    // ---- Zoom, thumbnails and tools
    // -1 zooms in, -2 out along the zoom table; any other value is a percent.
    void ZoomStep(double Value);
    void ZoomDocFitToWidth();
    void ZoomDocFitToHeight();
    void ZoomDocFitToPage();
    void SetZoomDoc(double Percent);
    static double ValidateZoomDoc(double Percent);
    double ZoomPercent() const { return ZoomPercent_; }
    double DeviceZoom() const { return DeviceZoom_; }
    std::uint8_t ZoomMode() const { return ZoomMode_; }
    // -1 the next size of the table, -2 the previous; any other value is a size.
    void SetThumbSize(std::int32_t Size);
    static std::int32_t ValidateThumbSize(std::int32_t Size);
    std::int32_t ThumbSize() const { return ThumbSize_; }
    void SetMouseTool(std::int32_t Tool);
    std::int32_t MouseTool() const { return MouseTool_; }
    bool HasSelection() const { return HasSelection_; }

    // ---- Rendering
    // Queues a render request and waits (at most RenderWaitMs) until the
    // render thread has served it. True when it was served in time.
    bool RenderWaitForPage(std::int32_t Page, const ViewRect& Rect, double Zoom, std::int32_t TileWidth,
                           std::int32_t TileHeight, std::int64_t PageWidth, std::int64_t PageHeight, TViewKind Kind);
    void viewDocImageIDRequest(TDocMView& Sender, TDrawPage& Request);
    void viewThumbImageIDRequest(TDocMView& Sender, TDrawPage& Request);

    // ---- Changes
    // Carries out a validated rotate request; a document that may not be
    // assembled is refused (false) with the permission's text in Refusal.
    bool RotatePage(const TRotateInfo& Info, std::u16string* Refusal = nullptr);
    // Saves over the open file (Path empty) or to Path. With Wait the answer
    // is the engine's: the model is marked unchanged and the document takes
    // the new path only when the save succeeded. Without Wait the answer is
    // that the save was queued; its success later does the same.
    bool SaveAs(const std::u16string& Path, std::int32_t Flags, bool Wait);
    // A private copy of the document for a print job: a new file in the
    // temporary folder (Path), a save of the changed document or a copy of
    // the unchanged file. With Wait, true only when the copy is complete.
    bool MakeTempCopy(std::u16string& Path, bool Wait);
    // The document differs from its file: a page changed, or a form field
    // filled in that no save has written yet.
    bool HasUnsavedChanges() const;

    // ---- Clicks on a page (links, widgets, markup annotations) and bookmarks
    // Runs a bookmark's or link's action: a page of this document, another
    // PDF file (OnOpenLink, found beside this one when relative), or a web or
    // mail address handed to the desktop.
    void RunAction(const TLinkAction& Action);
    void viewDocHotSpotSelect(std::int32_t PageNumber, bool& Repaint, std::int32_t LinkIndex);
    // The thread of a markup annotation in the annotations dialog, for
    // reading; true when it closed with OK. Nothing without the right to
    // fill forms.
    bool EditAnnotation(const TAnnotation& Annotation, std::int32_t Page);
    void DocViewContextMenu(QPoint ScreenPoint, std::int32_t PageNumber);
    // Ctrl+C in the document view: the selected text to the clipboard (with
    // the right to copy), then the selection ends. Clearing the selection
    // ends it too; both report it ended.
    void DocViewCopySelection();
    void DocViewClearSelection();
    void ThumbViewContextMenu(QPoint ScreenPoint);

    // ---- Parts, for the control and the tests
    TDocMView* DocView() const { return DocView_; }
    TDocMView* ThumbView() const { return ThumbView_; }
    QTreeWidget* BookmarkTree() const { return BookmarkTree_; }
    QWidget* SearchPanel() const { return SearchPanel_; }
    QTreeWidget* SearchTree() const { return SearchTree_; }
    TDocumentFile* Model() const { return Model_.get(); }
    TBuildDocumentThread* BuildThread() const { return BuildThread_.get(); }
    foundation::TTranslateObjElPack* Translator() const { return Translator_; }
    // The bookmark data of a tree node.
    static TBookmarkData* BookmarkOf(const QTreeWidgetItem* Item);
    // The widget of a left panel (bookmark tree, thumbnail view, search
    // panel); null for the others.
    QWidget* PanelWidget(int Kind) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void StopThreads();
    // Stops the threads and lets the model go, with its subscription.
    void CloseModel();
    // What the model told since the last batch, on this thread: changed
    // pages repaint, served tiles repaint the pages whose wait ran out, a
    // change of the page layout lays the views out again, and a search still
    // going runs again as pages are indexed.
    void ApplyChanges(const TViewChanges::TBatch& Changes);
    // Both views take the layout the model told: turned pages their new
    // sizes; pages numbered anew (the document opened, pages deleted or
    // moved) the model's list, laid out again when it differs from the
    // views', repainted otherwise. The current page stays current and in view
    // when it is still there; the first layout starts on page 1.
    void FollowLayout(const TPageLayoutChange& Change);
    // The reader's left container takes Width: through the splitter it
    // shares with the document tabs when it is in one.
    void SetLeftContainerWidth(std::int32_t Width);
    static void ResizeUnlessLaidOut(QWidget* Widget, int Width, int Height);
    // A search shown as still going runs again (a page was indexed).
    void RepeatSearch();
    // Both views lay out again (after a change of the page layout); the
    // current page stays current and where it was in the document view, and
    // a fitted zoom is taken from the view.
    void RelayoutKeepingCurrentPage();
    void ApplyZoom();
    void RaiseZoomChanged();
    // Adds Node with its subtree under Parent (null: at the top), down to the
    // engine's outline depth.
    void AddBookmark(QTreeWidgetItem* Parent, const PowerDocBookmark* Node);
    QTreeWidgetItem* AddBookmarkItem(QTreeWidgetItem* Parent, const PowerDocBookmark& Node);
    void ClearBookmarks();
    void UpdatePageFields();
    // The document view scrolls page Page's point (X, Y) (view pixels from
    // its corner; -1 for its edge) into its corner, the thumbnails follow, and
    // Page becomes the current page: every jump goes through here.
    void ShowPage(std::int32_t Page, std::int64_t X, std::int64_t Y);
    static bool SamePath(const std::u16string& A, const std::u16string& B);
    void TakePath(const std::u16string& NewPath);
    void DocViewGetInitialZoom(std::int32_t& Page, std::uint8_t& Mode, double& Zoom);
    void DocViewZoomChanged(std::int32_t Page, std::uint8_t Mode, double Zoom);
    void DocViewResized(std::uint8_t Mode, double Zoom);
    void viewDocImageSelect(std::int32_t Page);
    void viewThumbImageSelect(std::int32_t Page);
    void viewDocZoomToPoint(bool ZoomIn, std::uint8_t& Mode, double& Zoom);
    void ThumbViewGetThumbnailSize(std::int32_t& Page, std::int32_t& Size);
    void ImageRequest(TDocMView& Sender, TDrawPage& Request, TViewKind Kind);

    QWidget* Owner_;
    QPointer<QWidget> DocumentSheet_;
    QPointer<QWidget> LeftContainer_;
    QPointer<QWidget> BookmarksSheet_;
    QPointer<QWidget> PagesSheet_;
    QPointer<QWidget> SearchSheet_;
    std::int32_t TabIndex_;
    foundation::TTranslateObjElPack* Translator_;

    // Made here and freed here; guarded, as a sheet freed first takes them along.
    QPointer<TDocMView> DocView_;
    QPointer<TDocMView> ThumbView_;
    QPointer<QTreeWidget> BookmarkTree_;
    QPointer<QWidget> SearchPanel_;
    QPointer<QTreeWidget> SearchTree_;

    std::unique_ptr<TDocumentFile> Model_;
    std::unique_ptr<TBuildDocumentThread> BuildThread_;
    std::unique_ptr<TRenderDocumentThread> RenderThread_;
    // Subscribed to the model while it is open.
    std::unique_ptr<TViewChanges> Changes_;
    // Pages of each view (document, thumbnails) painted after their render
    // wait ran out: repainted when the render thread serves them.
    std::set<std::int32_t> TilesAwaited_[2];

    std::unique_ptr<TFormFilling> FormFilling_;
    std::vector<std::unique_ptr<TBookmarkData>> Bookmarks_;
    QIcon BookmarkIcon_;
    bool PanelShown_[6] = {};
    std::u16string Path_;
    std::u16string DisplayPath_;
    std::u16string Password_;
    std::int32_t CurrentPage_ = 0;
    double DeviceZoom_ = 0;
    double ZoomPercent_ = 100;
    std::uint8_t ZoomMode_ = 0;
    std::int32_t ThumbSize_ = 125;
    bool Shown_ = false;
    std::int32_t PanelWidth_[6] = {};
    std::int32_t PanelParentWidth_[6] = {};
    std::int32_t PanelParentHeight_[6] = {};
    std::int32_t DocParentWidth_ = 0;
    std::int32_t DocParentHeight_ = 0;
    double PixelsPerPoint_ = 96.0 / 72.0;
    std::int32_t MouseTool_ = MouseToolHand;
    bool HasSelection_ = false;
    QTimer SearchRepeat_;
};

// The control's image list of both trees: a page, and a page pointed at.
QList<QPixmap> BookmarkImageList();

// The icon of a tree's items from its image list: image 0 shown normally,
// image 1 when selected; none with fewer than two images.
QIcon TreeImageIcon(const QList<QPixmap>& Images);

// The action of a bookmark and of a link annotation.
TLinkAction BookmarkAction(const TBookmarkData& Data);
TLinkAction LinkAction(const TAnnotation& Link);

// The zoom steps (percent) and thumbnail sizes (pixels) of the tables.
std::span<const double> ZoomTable();
std::span<const std::int32_t> ThumbSizeTable();

} // namespace kstv
