// The reader's model of one open document (TDocumentFile): the page list
// with the build thread's bookkeeping, the caches of rendered tiles and
// thumbnails with their byte budgets, the changed state, the document's
// properties, permission word and bookmark tree, the text index with search
// and selection, and the annotations and form fields of its pages.
//
// Threads: the user-interface thread, the build thread (which adds converted
// pages) and the render thread (which stores rendered tiles) share the model.
// The model's lock is its own: every public operation takes it for its whole
// run, including the calls it makes into pages. A page's lock can be held
// across calls only by the model, and only through a guard that proves the
// model's lock is held (TDocumentPage::LockUnder), so the order model, then
// page, follows from the types; a page never calls the model. The render
// thread's engine lock comes before both. Form fields are reached by their
// object number through value handles (TFieldRef) whose every operation
// looks the field up under the model's lock. Pages are handed out as shared
// references, so a page a thread works on outlives its removal from the list:
// to the model's threads as they are (GetPageObject), to views read-only
// (GetPage). Views get annotations as snapshots copied under the page's lock;
// only the model and its threads write the pages' own.
//
// Views subscribe (AddObserver) and are told what changed: tiles ready, a
// page changed, the page layout changed, the text index grew. Notifications
// leave after the model's lock is let go.
//
// Changes of the page layout (RotatePages, MovePage, DeletePage) are the
// model's: each is written on the engine documents the pages come from
// (TPageEngine, attached by the threads that own them) in the same step as
// the model changes, and told to the views as one layout notification.
#pragma once

#include "reader/document/document_observer.h"
#include "reader/document/document_page.h"
#include "reader/document/form_field.h"
#include "reader/document/page_engine.h"
#include "reader/document/permissions.h"
#include "reader/document/rotate_info.h"
#include "reader/document/search_result.h"
#include "reader/document/text_index.h"

#include "quorvel/annots.h"
#include "quorvel/fields.h"
#include "quorvel/powerdoc.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
class TTranslateStr;
}

namespace kstv {

class TAnnotation;
class TDocumentFile;

struct TDocProperties {
    std::u16string Author;
    std::u16string Creator;
    std::u16string Producer;
    std::u16string Title;
    std::u16string Subject;
    std::u16string Keywords;
    std::int32_t PdfVersion = 0;
    std::u16string FileName;
    std::u16string Location;
    std::int32_t FileSize = 0;
    std::u16string PageSizeText;
    std::int32_t PageCount = 0;
    bool Linearized = false;
    bool Tagged = false;
    PowerDocDate CreationDate{};
    PowerDocDate ModDate{};
    std::int32_t IsAES = 0;
    std::int32_t KeyBits = 0;
    std::int32_t Revision = 0;
    bool OwnerPasswordRequired = false;
    bool UserPasswordRequired = false;
    std::uint32_t Permissions = 0;
    std::int32_t PageMode = 0;
};

// True when every bit of Bit is set in Permissions; bits 8 (print) and 16
// (print in high quality) stand for each other. Bit 0 is always allowed.
bool IsPermission(std::uint32_t Bit, std::uint32_t Permissions);
// Text := empty; the result is IsPermission. When it is false and a
// translator is given, Text is the translated refusal of the bit (empty for
// a bit without one).
bool GetPermissionMessage(std::uint32_t Bit, std::uint32_t Permissions, foundation::TTranslateStr* Translator,
                          std::u16string& Text);
// The key of the refusal text of a permission bit; empty for other bits.
std::u16string PermissionMessageKey(std::uint32_t Bit);
// "/ " and the count: the label beside the page-number box.
std::u16string FormatPageCountText(std::int32_t Count);

// Bounded waits: what remains of Total milliseconds since Start, both read
// from the monotonic millisecond clock (platform::GetTickCount); Total when no
// time has passed, 0 once it is used up.
std::uint32_t RemainingMs(std::uint32_t Start, std::uint32_t Total, std::uint32_t Now);
std::uint32_t RemainingMs(std::uint32_t Start, std::uint32_t Total);

// The most-recently-used lists of pages that hold tiles or a thumbnail.
constexpr std::size_t CacheListSlots = 50;
// The budgets before the view's size is known, and those of a thumbnail list.
constexpr std::int64_t InitialDocCacheBudget = 40000000;
constexpr std::int64_t ShownThumbCacheBudget = 5000000;
constexpr std::int64_t HiddenThumbCacheBudget = 1000000;
// Pages with more than this in tiles (a thumbnail) lose them after
// StaleCacheMs without use, whatever the budget.
constexpr std::int64_t LargeDocCacheBytes = 150000000;
constexpr std::int64_t LargeThumbCacheBytes = 400000;
constexpr std::uint32_t StaleCacheMs = 15000;

// A form field of the model named by its object number: a cheap value, like
// an object number itself. Every operation takes the model's lock and looks
// the field up; on a field that is gone (the list was built again without
// it) reads give empty values and writes do nothing.
class TFieldRef {
public:
    TFieldRef() = default;
    TFieldRef(TDocumentFile& Model, std::int32_t ObjNum) : Model_(&Model), ObjNum_(ObjNum) {}

    std::int32_t ObjNum() const { return ObjNum_; }
    // True while the model has the field.
    explicit operator bool() const;
    // How the field is shown (alignment, font size, options).
    TFieldLayout Layout() const;

    // The field's full name as the engine read it.
    std::u16string FullName() const;
    std::int32_t EditorKind() const;
    bool ReadOnly() const;
    bool Changed() const;
    std::int32_t CommitCount() const;
    TFormFieldValue Initial() const;
    TFormFieldValue Current() const;
    TFormFieldValue Committed() const;
    std::vector<std::int32_t> Related() const;
    std::vector<std::int32_t> Widgets() const;

    std::int32_t GetSelectedIndex() const;
    std::string GetText() const;
    std::int32_t GetCount() const;
    std::int32_t GetTopIndex() const;
    bool IsOptionSelected(std::int32_t Option) const;
    bool GetState() const;

    // The setters of TFormField; the pages that show the field's widgets are
    // told they changed when the value did.
    void SetState(bool State, bool Propagate) const;
    void SetStateRaw(bool State) const;
    void ToggleState() const;
    void SetSelectedIndex(std::int32_t Index) const;
    void SetText(const std::string& Text) const;
    void SetTopIndex(std::int32_t Index) const;
    void SetOptionSelected(std::int32_t Option, bool Selected) const;
    void SetComboValue(std::int32_t Index, const std::string& Text) const;
    void RevertToCommitted() const;
    void Commit(PdfDocHandle* Handle, bool Force) const;

    // The same field of the same model.
    friend bool operator==(const TFieldRef& A, const TFieldRef& B);

private:
    template <typename Result, typename Call>
    Result Read(Call&& Fn, Result Default) const;
    // Fn(Field, Group): Group finds the other fields of the model.
    template <typename Call>
    void Write(Call&& Fn) const;

    TDocumentFile* Model_ = nullptr;
    std::int32_t ObjNum_ = 0;
};

class TDocumentFile {
public:
    TDocumentFile();
    ~TDocumentFile();
    TDocumentFile(const TDocumentFile&) = delete;
    TDocumentFile& operator=(const TDocumentFile&) = delete;

    // Folder of the index files (a private one of the user's); set before Open.
    void SetTempFolder(const std::filesystem::path& Folder) { TempFolder_ = Folder; }
    // Show whole media boxes instead of crop boxes; set before Open.
    void SetUseMediaBox(bool Use) { UseMediaBox_ = Use; }
    bool UseMediaBox() const { return UseMediaBox_; }

    // The document's properties, copied under the model's lock (the build
    // thread fills them while the user-interface thread may read them).
    TDocProperties GetProperties() const;
    std::uint32_t Permissions() const;
    // Changes the properties under the model's lock.
    void UpdateProperties(const std::function<void(TDocProperties&)>& Change);

    // ---- Views told what changed (see TDocumentObserver). An observer is
    // not owned and stays subscribed until RemoveObserver.
    void AddObserver(TDocumentObserver* Observer);
    void RemoveObserver(TDocumentObserver* Observer);
    // The render thread is done with a request for Page in a view kind.
    void TilesServed(std::int32_t Page, TViewKind Kind);
    // The engine documents that take the changes of the page layout, in the
    // order they are held (the render thread's, then the build thread's). An
    // engine is not owned and stays attached until RemovePageEngine; the
    // caller holds neither the model's lock nor an engine's.
    void AddPageEngine(TPageEngine* Engine);
    void RemovePageEngine(TPageEngine* Engine);

    // Creates the page objects 1..PageCount; false when PageCount is 0, no
    // temporary folder is set or the model is open already.
    bool Open(std::int32_t PageCount);
    bool IsOpened() const;
    std::int32_t GetPageCount() const;

    // ---- Pages and the build thread's bookkeeping (nothing for a page
    // outside 1..PageCount)
    void SetPageInfo(std::int32_t Page, std::int32_t Width, std::int32_t Height, const PowerDocPageInfo& Info,
                     std::int32_t Rotation, std::int32_t CropWidth, std::int32_t CropHeight, const TCropBox& Crop);
    // The page's size as shown (after crop and rotation); false and 0 x 0 outside the document.
    bool GetAdjustedPageSize(std::int32_t Page, std::int32_t& Width, std::int32_t& Height) const;
    // Takes a freshly converted page: its annotations (widgets only where the
    // document may be filled), its form-field links and its text. False for a
    // page outside the document or already built. A page whose records could
    // not be taken (an exception while adding them) is marked failed, counted
    // as built and never offered again; the exception is not passed on.
    bool AddPDPage(std::int32_t Page, const PowerDocTextRun* Runs, const PowerDocAnnot* Annotations);
    // A page that failed to convert: built, status 1, counted; nothing when built already.
    void AddPageError(std::int32_t Page);
    // The page when it is built without error, to read (every read takes
    // the page's lock); null otherwise.
    std::shared_ptr<const TDocumentPage> GetPage(std::int32_t Page) const;
    // The page object whatever its state, for the model's threads, which
    // render, store and index it; null outside the document.
    std::shared_ptr<TDocumentPage> GetPageObject(std::int32_t Page) const;
    // The next page for the build thread: onwards from the page the user
    // looks at in the direction the user moves (urgent within 10 pages),
    // else the first unbuilt page. False, with Page 0, when every page is built.
    bool GetNextBuildPage(std::int32_t& Page, bool& Urgent);
    std::int32_t BuiltCount() const;

    // ---- The page layout (document_layout.cpp). Each change is written on
    // the attached engine documents and the model in one step, and told as a
    // layout notification.
    // Turns the pages FirstPage..LastPage of Request (only the even or odd
    // ones when a parity is set; Direction and Orientation as
    // TDocumentPage::SetRotate) and marks the document changed, also when no
    // page turns. The answer is the number of pages turned; pages outside
    // the document are skipped.
    std::int32_t RotatePages(const TRotateInfo& Request);
    // Removes a page and renumbers the pages after it; its cached images go
    // with it and the cache lists are emptied. False outside the document or
    // when an engine document refused it (nothing changed then).
    bool DeletePage(std::int32_t Page);
    // Moves the page at OldPosition to NewPosition and renumbers the pages
    // between; false as for DeletePage, or when the two are the same.
    bool MovePage(std::int32_t NewPosition, std::int32_t OldPosition);
    // A view's layout (of the view Kind) into its pages; clears
    // each page's page-changed flag.
    void UpdateCoords(std::vector<TDocPageInfo>& Pages, TViewKind Kind);
    // The page's point conversions in the view Kind.
    void PageToDevicePoint(std::int32_t Page, std::int64_t& X, std::int64_t& Y, TViewKind Kind) const;
    void TopDownToDevicePoint(std::int32_t Page, std::int64_t& X, std::int64_t& Y, TViewKind Kind) const;

    // ---- Changed state
    // True marks the document changed; false marks it and every page unchanged.
    void SetChanged(bool Changed);
    // Count := the pages marked changed; true when any is or the document is.
    bool GetChanged(std::int32_t& Count) const;
    bool IsChanged() const;

    // ---- The engine's bookmark tree (owned from SetPDFBookmarks until it is
    // freed; a tree handed over again replaces and frees the first)
    PowerDocBookmark* GetPDFBookmarks() const;
    void SetPDFBookmarks(PowerDocBookmark* Bookmarks);
    // Frees the tree through the engine; the field is emptied first, under the
    // lock, so that no reader sees a tree being freed.
    void FreePDFBookmarks();

    // ---- The caches of rendered images
    // Document kind: the page's tiles at Zoom cover Visible and no annotation
    // there waits to be drawn. Thumbnail kind: the page holds a thumbnail at
    // Zoom. Any other kind: the page is built.
    bool RenderedPageAvailable(std::int32_t Page, const ViewRect& Visible, TViewKind Kind, double Zoom) const;
    // Fills a view's draw request from the cache (tiles and overlays, and the
    // geometry); the page becomes the current page of that view and moves to
    // the front of its list. False when pixels are missing.
    bool GetRenderedPage(TDrawPage& Request, TViewKind Kind);
    // After the render thread stored images for a page: the page goes into
    // its list (after the current page), and the cache is trimmed when the
    // page is new there. False for a page outside the document, not built or failed.
    bool UpdateCachedImages(std::int32_t Page, TViewKind Kind);
    // Keeps one page's own tiles within the document budget, dropping those
    // farthest from Visible first: the trims above never evict the page in
    // view, whose tiles would otherwise grow with every screen scrolled over
    // at a high zoom.
    void TrimPageTiles(std::int32_t Page, const ViewRect& Visible);
    // A shown tab keeps ten screens of tiles and 5,000,000 bytes of
    // thumbnails, a hidden one five screens and 1,000,000 bytes; lowering a
    // budget trims at once.
    void SetCacheSizedForShowing(bool Shown);
    std::int64_t DocCacheBudget() const;
    std::int64_t ThumbCacheBudget() const;
    // The bytes the pages of a list hold now.
    std::int64_t CachedBytes(TViewKind Kind) const;
    std::array<std::int32_t, CacheListSlots> CacheList(TViewKind Kind) const;
    std::int32_t CurrentPage(TViewKind Kind) const;
    // The clock of the cache's last-use stamps (platform::GetTickCount unless a test sets one).
    void SetClock(std::function<std::uint32_t()> Clock);

    // ---- Text index, search and selection
    // Indexes a built page's text runs (after dropping its old text with
    // ClearFirst). A page is indexed once; false when writing the index
    // failed, which leaves the page unindexed and the files as they were.
    bool AddSearchText(std::int32_t Page, bool ClearFirst, const PowerDocTextRun* Runs);
    // Searches the text of every built page; Partial tells that some page was
    // not built yet. True when Results holds a hit. A failed read of the text
    // file ends the search with no results.
    bool SearchText(const std::u16string& Pattern, TSearchResultList* Results, bool& Partial,
                    std::int32_t ContextLength, bool Exact, bool CaseSensitive);
    void AddHighlights(std::int32_t Page, const TSearchResult* First, bool Replace);
    void ClearHighlights();
    bool SelectLoad(TDrawPage* Request);
    bool SelectChars(TDrawPage* Request);
    void ClearSelection();
    // The selected text of every page with a selection, in page order (a
    // selection dragged upward reads as the pages do), one line per selection
    // line.
    std::u16string SelectedText();

    // The index files and the search's chunk size, for tests.
    TIndexFile& TextFile() { return TextFile_; }
    TIndexFile& BoxFile() { return BoxFile_; }
    void SetSearchChunkBytes(std::int64_t Bytes) { SearchChunkBytes_ = Bytes; }

    // ---- Annotations and form fields. Annotations are handed out as
    // snapshots (TAnnotationSnapshot): the page's own are written only by the
    // model and its threads.
    // The annotation at Index of a page, the one of an id (null when there is
    // none) and every one of a page.
    TAnnotationSnapshot GetAnnotation(std::int32_t Page, std::int32_t Index) const;
    TAnnotationSnapshot FindAnnotation(std::int32_t Page, std::int32_t Id) const;
    std::vector<TAnnotationSnapshot> GetPageAnnotations(std::int32_t Page) const;
    // Document order over the built pages, from the annotation of
    // Annotation's page and id; null starts at the first (last).
    TAnnotationSnapshot GetNextAnnotation(const TAnnotation* Annotation) const;
    TAnnotationSnapshot GetPrevAnnotation(const TAnnotation* Annotation) const;
    void ClearPageAnnotations(std::int32_t Page);
    // The render thread's reload of a page's annotations (a null list is a
    // page without annotations); the page's widgets are linked again.
    void SetPageAnnotations(std::int32_t Page, bool ClearFirst, const PowerDocAnnot* First);
    // Builds the form-field list from the engine's (replacing one built
    // before); null frees it. Only a document that may be filled has fields.
    void SetFormFields(PdfFieldNode* First);
    bool IsAcroForm() const;
    std::int32_t FormFieldCount() const;
    // The field at Index of the list (an empty handle outside it), the field
    // of an object number (empty when the model has none) and the field of a
    // widget annotation (the page's own widget of that id is linked to it).
    TFieldRef FormFieldAt(std::int32_t Index);
    TFieldRef FormField(std::int32_t ObjNum);
    TFieldRef GetFormField(const TAnnotation* Annotation);
    // The next (previous) widget in document order whose field may be edited
    // (or any, with IncludeReadOnly); Annotation moves to it.
    TFieldRef GetFormFieldNext(TAnnotationSnapshot& Annotation, bool IncludeReadOnly);
    TFieldRef GetFormFieldPrev(TAnnotationSnapshot& Annotation, bool IncludeReadOnly);
    void LinkFormFieldWidgets();
    // True when a field holds a value not written into the engine document.
    bool HasChangedFields() const;
    // Writes every changed field into the engine document (before a save).
    void CommitChangedFields(PdfDocHandle* Handle);
    // Before the render thread draws a page's widgets: their changed fields'
    // values into the engine document, and each widget remembers the commit
    // it is drawn with.
    void CommitWidgets(std::int32_t Page, const TAnnotationList& Widgets, PdfDocHandle* Handle);

private:
    friend class TFieldRef;
    // The model's lock, held for a scope. Notifications queued while it is
    // held leave when the outermost guard lets the lock go.
    struct TNotification {
        enum { TilesReady, PageChanged, PageLayoutChanged, TextIndexGrew } What;
        std::int32_t Page = 0; // of a layout change: 0 when the pages were renumbered
        TViewKind Kind = DocumentViewKind;
    };
    // What leaves when the lock is let go: the layout's sizes are read under it.
    struct TNotices {
        std::vector<TNotification> Items;
        TPageLayoutChange Layout;
    };
    class TModelLock {
    public:
        // With Kept, the notifications are left there for the caller to send
        // once it has let go of the engine documents too.
        explicit TModelLock(const TDocumentFile& Model, TNotices* Kept = nullptr);
        ~TModelLock();
        TModelLock(const TModelLock&) = delete;
        TModelLock& operator=(const TModelLock&) = delete;
        const TModelGuard& Proof() const { return Proof_; }

    private:
        TDocumentFile& Model_;
        std::unique_lock<std::recursive_mutex> Lock_;
        TModelGuard Proof_;
        TNotices* Kept_;
    };

    void NotifyLocked(TNotification Notification) const;
    // The pending notifications, the layout's sizes read now.
    TNotices TakeNoticesLocked() const;
    void Dispatch(const TNotices& Notices) const;
    // The attached engine documents, held while a layout change runs.
    struct THeldEngines {
        std::vector<TPageEngine*> Engines;
        const TPageEngine::THeld* Held = nullptr;
        // Writes on each engine in order, stopping at the first that refuses;
        // true when every one took it.
        bool Write(const std::function<bool(TPageEngine&, const TPageEngine::THeld&)>& Step) const;
    };
    // Runs Change with every attached engine document held and the model
    // locked, then sends what it queued; the answer is Change's.
    bool ChangeLayout(const std::function<bool(const THeldEngines&)>& Change);
    // Pages First..Last take the numbers of their places.
    void RenumberLocked(std::size_t First, std::size_t Last);
    void DropCachedImagesLocked();
    TFormField* FieldLocked(std::int32_t ObjNum) const;
    TFieldLookup FieldLookupLocked() const;
    void NotifyWidgetPagesLocked(const TFormField& Field) const;
    TDocumentPage* PageLocked(std::int32_t Number) const;
    std::uint32_t NowLocked() const;
    void MoveToFrontLocked(std::array<std::int32_t, CacheListSlots>& List, std::int32_t Page);
    bool CleanCachedImagesLocked(std::int32_t Keep, TViewKind Kind);
    void SetChangedLocked(bool Changed);
    bool CreateIndexFilesLocked();
    TFormField* FormFieldOfLocked(const TAnnotation* Annotation) const;
    void FreeFormFieldsLocked();

    std::filesystem::path TempFolder_;
    bool UseMediaBox_ = false;
    std::int64_t SearchChunkBytes_ = 5000000;
    mutable std::recursive_mutex Lock_;
    mutable int LockDepth_ = 0;
    mutable std::vector<TNotification> Pending_;
    // Held while notifications go out, so that RemoveObserver waits for them.
    mutable std::mutex ObserversLock_;
    std::vector<TDocumentObserver*> Observers_;
    std::vector<TPageEngine*> Engines_;
    TDocProperties Properties_;
    TIndexFile TextFile_;
    TIndexFile BoxFile_;
    bool Opened_ = false;
    // Before the pages: pages unlink their widgets from the fields when freed.
    TFormFieldList FormFields_;
    // Item 0 is a placeholder that is never built; item n is page n.
    std::vector<std::shared_ptr<TDocumentPage>> Pages_;
    std::vector<std::int32_t> HighlightPages_;
    std::vector<std::int32_t> SelectionPages_;
    bool FieldLinkPending_ = true;

    std::int32_t BuiltCount_ = 0;
    std::int32_t LastBuiltPage_ = 0;
    std::int32_t CurrentDocPage_ = 0;
    std::int32_t PreviousDocPage_ = 0;
    std::int32_t CurrentThumbPage_ = 0;
    PowerDocBookmark* Bookmarks_ = nullptr;
    std::array<std::int32_t, CacheListSlots> DocCacheList_{};
    std::array<std::int32_t, CacheListSlots> ThumbCacheList_{};
    std::int32_t TileWidth_ = 1280;
    std::int32_t TileHeight_ = 1024;
    bool LargeCache_ = true;
    std::int64_t DocCacheBudget_ = InitialDocCacheBudget;
    std::int64_t ThumbCacheBudget_ = ShownThumbCacheBudget;
    bool Changed_ = false;
    std::function<std::uint32_t()> Clock_;
};

} // namespace kstv
