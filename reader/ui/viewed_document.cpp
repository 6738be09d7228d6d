/*
 * Binds one opened document model to a page view, a thumbnail view, a bookmark tree and a search
 * panel, and keeps page number, zoom, mouse tool and panel sizes in step between them. Open clears
 * the old state, opens the file on a build thread and then on a render thread, and lets the
 * model's first batch of changes lay out both views. Afterwards the views report user actions
 * through callbacks set in the constructor, while changes in the model come back through
 * ApplyChanges. Images are drawn by the render thread, and a view waits for them only for a
 * limited time. The threads and the change gatherer are tied to one model, so closing ends the
 * threads before the model they point to.
 */
#include "reader/ui/viewed_document.h"

#include "reader/document/build_thread.h"
#include "reader/document/form_field.h"
#include "reader/document/password_attempts.h"
#include "reader/document/permissions.h"
#include "reader/document/render_thread.h"
#include "reader/ui/form_filling.h"
#include "reader/ui/link_actions.h"
#include "reader/ui/search_panel.h"
#include "reader/ui/selection_clipboard.h"
#include "reader/ui/page_view.h"

#include "foundation/ui/translate_obj.h"
#include "platform/start_marks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace kstv {

namespace {

// ZoomStep searches this table by bisection, so the entries must stay in ascending order. The
// first and last are also the limits MinZoomPercent and MaxZoomPercent.
constexpr std::array<double, 17> ZoomSteps = {25,  50,  75,  100,  125,  150,  175,  200, 300,
                                              400, 600, 800, 1200, 1600, 2400, 3200, 6400};
// Ascending, as SetThumbSize bisects it. The table ends at 300 although ValidateThumbSize lets a
// size asked for outright go up to 600.
constexpr std::array<std::int32_t, 7> ThumbSizes = {100, 125, 150, 175, 200, 250, 300};
constexpr double MinZoomPercent = 25;
constexpr double MaxZoomPercent = 6400;
// A page whose size the model cannot give is laid out at this size.
constexpr std::int32_t FallbackWidth = 612;
constexpr std::int32_t FallbackHeight = 796;
// The item data under this role is a plain pointer to a TBookmarkData that Bookmarks_ owns.
constexpr int BookmarkDataRole = Qt::UserRole + 1;
// A search still going runs again this long after a page was indexed.
constexpr int SearchRepeatMs = 200;

QString Text(const std::u16string& S) { return QString::fromStdU16String(S); }

std::filesystem::path FsPath(const std::u16string& S) { return std::filesystem::path(Text(S).toStdString()); }

// Puts Widget into Sheet, filling it.
void Fill(QWidget* Sheet, QWidget* Widget)
{
    if (!Sheet)
        return;
    // A box layout already on the sheet is used as it is, and a sheet without a layout gets one
    // with no margins. Under a layout of another kind Widget stays a plain child of its parent and
    // is not placed.
    auto* Layout = qobject_cast<QBoxLayout*>(Sheet->layout());
    if (!Layout && !Sheet->layout()) {
        Layout = new QVBoxLayout(Sheet);
        Layout->setContentsMargins(0, 0, 0, 0);
        Layout->setSpacing(0);
    }
    if (Layout)
        Layout->addWidget(Widget);
}

double ScreenPixelsPerPoint()
{
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const double Dpi = Screen ? Screen->logicalDotsPerInch() : 96.0;
    // At 96 dots per inch this is 96 / 72 = 1.333 pixels for a point. A missing screen, or one
    // that reports no positive resolution, counts as 96.
    return (Dpi > 0 ? Dpi : 96.0) / 72.0;
}

// The file name part of a path.
std::u16string FileNamePart(const std::u16string& Path)
{
    // "/docs/a.pdf" gives "a.pdf", a path without a slash comes back whole, and one that ends in a
    // slash gives an empty name.
    const std::size_t Slash = Path.find_last_of(u'/');
    return Slash == std::u16string::npos ? Path : Path.substr(Slash + 1);
}

} // namespace

std::span<const double> ZoomTable() { return ZoomSteps; }

QList<QPixmap> BookmarkImageList()
{
    QStyle* Style = QApplication::style();
    if (!Style)
        return {};
    const int Size = Style->pixelMetric(QStyle::PM_SmallIconSize);
    return {Style->standardIcon(QStyle::SP_FileIcon).pixmap(Size, Size),
            Style->standardIcon(QStyle::SP_ArrowRight).pixmap(Size, Size)};
}

QIcon TreeImageIcon(const QList<QPixmap>& Images)
{
    QIcon Icon;
    // The first image is the normal one and the second stands for a selected item. With fewer than
    // two images the icon stays null, which AddBookmarkItem takes as no icon.
    if (Images.size() < 2)
        return Icon;
    Icon.addPixmap(Images[0], QIcon::Normal);
    Icon.addPixmap(Images[1], QIcon::Selected);
    return Icon;
}
std::span<const std::int32_t> ThumbSizeTable() { return ThumbSizes; }

TViewedDocument::TViewedDocument(QWidget* Owner, QWidget* DocumentSheet, QWidget* LeftContainer,
                                 QWidget* BookmarksSheet, QWidget* PagesSheet, QWidget* SearchSheet,
                                 std::int32_t TabIndex, foundation::TTranslateObjElPack* Translator)
    : Owner_(Owner), DocumentSheet_(DocumentSheet), LeftContainer_(LeftContainer), BookmarksSheet_(BookmarksSheet),
      PagesSheet_(PagesSheet), SearchSheet_(SearchSheet), TabIndex_(TabIndex), Translator_(Translator)
{
    const QString Number = QString::number(TabIndex);

    // The callbacks set on the views below capture this object, and they fire also while no
    // document is open. Each one that needs the model therefore tests Model_ first, or calls a
    // method that does.
    DocView_ = new TDocMView(DocumentSheet);
    DocView_->setObjectName(QStringLiteral("viewDoc") + Number);
    DocView_->setFocusPolicy(Qt::ClickFocus);
    DocView_->SetScrollBars(3);
    DocView_->SetHorzGap(10);
    DocView_->SetVertGap(10);
    DocView_->SetRepaintOnPageClick(false);
    DocView_->SetColumns(1);
    DocView_->SetKeyNavigation(true);
    DocView_->SetBackgroundColor(0x686868);
    DocView_->SetPageShadow(false);
    DocView_->SetPageShadowColor(0xA4A0A0);
    DocView_->SetPageFrame(true);
    DocView_->SetPageFrameWidth(1);
    DocView_->SetPageFrameColor(0x808080);
    DocView_->SetCurrentPageFrame(true);
    DocView_->SetCurrentPageFrameWidth(1);
    DocView_->SetCurrentPageFrameColor(0x0000FF);
    DocView_->VertParams.LineScroll = 25;
    DocView_->HorzParams.LineScroll = 25;
    DocView_->AllowTextSelect = true;
    DocView_->AllowHand = true;
    DocView_->AllowZoom = true;
    DocView_->AllowLinks = true;
    DocView_->AllowOwnerTool = false;
    DocView_->WantedTool = MouseToolHand;
    DocView_->SetTabContainer(DocumentSheet);
    Fill(DocumentSheet, DocView_);
    DocView_->OnGetInitialZoom = [this](std::int32_t& Page, std::uint8_t& Mode, double& Zoom) {
        DocViewGetInitialZoom(Page, Mode, Zoom);
    };
    DocView_->OnZoomChanged = [this](std::int32_t Page, std::uint8_t Mode, double Zoom) {
        DocViewZoomChanged(Page, Mode, Zoom);
    };
    DocView_->OnResized = [this](std::uint8_t Mode, double Zoom) { DocViewResized(Mode, Zoom); };
    DocView_->OnImageIDRequest = [this](TDocMView& Sender, TDrawPage& Request) {
        viewDocImageIDRequest(Sender, Request);
    };
    DocView_->OnImageSelect = [this](std::int32_t Page, ViewPoint) { viewDocImageSelect(Page); };
    DocView_->OnHotSpotSelect = [this](std::int32_t Page, bool& Repaint, std::int32_t LinkIndex) {
        viewDocHotSpotSelect(Page, Repaint, LinkIndex);
    };
    DocView_->OnContextMenu = [this](QPoint Screen, ViewPoint, std::int32_t Page) { DocViewContextMenu(Screen, Page); };
    // The form filling gets a function that looks up the model, not the model itself: Clear and
    // Open replace Model_ while this object and the view live on.
    FormFilling_ = std::make_unique<TFormFilling>(*DocView_, [this] { return Model_.get(); });
    FormFilling_->Attach();
    DocView_->OnLayoutDone = [this](const std::vector<TDocPageInfo>&) {
        if (Model_)
            Model_->UpdateCoords(DocView_->Pages(), DocumentViewKind);
    };
    DocView_->OnZoomToPoint = [this](bool ZoomIn, std::uint8_t& Mode, double& Zoom) {
        viewDocZoomToPoint(ZoomIn, Mode, Zoom);
    };
    DocView_->OnSelectLoad = [this](TDocMView&, TDrawPage& Request) {
        if (Model_)
            Model_->SelectLoad(&Request);
    };
    DocView_->OnSelectChars = [this](TDocMView&, TDrawPage& Request) {
        if (Model_)
            Model_->SelectChars(&Request);
    };
    // HasSelection_ is brought up to date before the handler runs, so a handler that asks this
    // object about its selection gets the new answer.
    DocView_->OnSelectionEnd = [this](bool Has) {
        HasSelection_ = Has;
        if (OnSelectionChanged)
            OnSelectionChanged(*this, Has);
    };
    DocView_->OnClearSelection = [this] { DocViewClearSelection(); };
    DocView_->OnCopySelection = [this] { DocViewCopySelection(); };

    ThumbView_ = new TDocMView(PagesSheet);
    ThumbView_->setObjectName(QStringLiteral("viewThumb") + Number);
    ThumbView_->SetScrollBars(3);
    ThumbView_->SetHorzGap(4);
    ThumbView_->SetVertGap(4);
    ThumbView_->SetRepaintOnPageClick(true);
    ThumbView_->SetColumns(1);
    ThumbView_->SetKeyNavigation(true);
    ThumbView_->SetDocumentMode(0);
    ThumbView_->SetBackgroundColor(0xBDC8CC);
    ThumbView_->SetThumbShadow(false);
    ThumbView_->SetThumbShadowColor(0xA4A0A0);
    ThumbView_->SetThumbFrame(true);
    ThumbView_->SetThumbFrameWidth(1);
    ThumbView_->SetThumbFrameColor(0x808080);
    ThumbView_->SetCurrentThumbFrame(true);
    ThumbView_->SetCurrentThumbFrameWidth(1);
    ThumbView_->SetCurrentThumbFrameColor(0x0000FF);
    ThumbView_->AllowHand = true;
    ThumbView_->AllowTextSelect = false;
    ThumbView_->AllowZoom = false;
    ThumbView_->AllowOwnerTool = false;
    ThumbView_->AllowLinks = false;
    ThumbView_->WantedTool = 0;
    ThumbView_->resize(125 + 40, 600);
    Fill(PagesSheet, ThumbView_);
    ThumbView_->OnGetThumbnailSize = [this](std::int32_t& Page, std::int32_t& Size) {
        ThumbViewGetThumbnailSize(Page, Size);
    };
    ThumbView_->OnImageIDRequest = [this](TDocMView& Sender, TDrawPage& Request) {
        viewThumbImageIDRequest(Sender, Request);
    };
    ThumbView_->OnImageSelect = [this](std::int32_t Page, ViewPoint) { viewThumbImageSelect(Page); };
    ThumbView_->OnContextMenu = [this](QPoint Screen, ViewPoint, std::int32_t) { ThumbViewContextMenu(Screen); };
    ThumbView_->OnLayoutDone = [this](const std::vector<TDocPageInfo>&) {
        if (Model_)
            Model_->UpdateCoords(ThumbView_->Pages(), ThumbnailViewKind);
    };

    BookmarkTree_ = new QTreeWidget(BookmarksSheet);
    BookmarkTree_->setObjectName(QStringLiteral("viewBookmarks") + Number);
    BookmarkTree_->setHeaderHidden(true);
    Fill(BookmarksSheet, BookmarkTree_);
    // A page of this document follows the selection; another file or a web
    // address opens only on a click or Enter.
    connect(BookmarkTree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item) {
        // Moving through the tree with the arrow keys lands here too, so only actions that stay in
        // this document may run from it. An item without data, or no item at all once the tree is
        // emptied, does nothing.
        if (const TBookmarkData* Data = BookmarkOf(Item); Data && Data->ActionKind == LinkActionGoTo)
            RunAction(BookmarkAction(*Data));
    });
    // A click runs the bookmark's action once; so does Enter (watched here:
    // Qt's activation also comes with a double click, or with the click
    // itself in some styles, and would open an address twice).
    connect(BookmarkTree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
        if (const TBookmarkData* Data = BookmarkOf(Item))
            RunAction(BookmarkAction(*Data));
    });
    BookmarkTree_->installEventFilter(this);

    auto* Search = new TSearchPanel(SearchSheet, TabIndex, Translator);
    SearchPanel_ = Search;
    SearchTree_ = Search->ResultTree();
    // The highlights of the earlier search go before the new one starts. Without a model the
    // search reports failure and Partial is false, so the panel is not told to expect more
    // results.
    Search->OnSearch = [this](const std::u16string& Phrase, bool Exact, bool CaseSensitive, TSearchResultList& Results,
                              bool& Partial) {
        Partial = false;
        if (!Model_)
            return false;
        Model_->ClearHighlights();
        return Model_->SearchText(Phrase, &Results, Partial, 80, Exact, CaseSensitive);
    };
    Search->OnResultFocused = [this](const TSearchResult& Result) {
        if (!Model_)
            return;
        Model_->AddHighlights(Result.Page, &Result, true);
        // The result's left and top are turned in place into a position of the document view, so
        // that ShowPage can scroll to the match and not just to the start of its page.
        std::int64_t X = Result.Left, Y = Result.Top;
        Model_->TopDownToDevicePoint(Result.Page, X, Y, DocumentViewKind);
        ShowPage(Result.Page, X, Y);
    };
    Search->OnNewSearch = [this] {
        if (Model_)
            Model_->ClearHighlights();
        DocView_->RefreshPageImages();
    };
    Fill(SearchSheet, SearchPanel_);
    // Single shot: each run of the timer stands for one repeated search, and ApplyChanges has to
    // start it again for the next.
    SearchRepeat_.setSingleShot(true);
    SearchRepeat_.setInterval(SearchRepeatMs);
    connect(&SearchRepeat_, &QTimer::timeout, this, &TViewedDocument::RepeatSearch);

    // Clear hides and empties every widget made above, so it can run only after all four exist. It
    // also gives the state fields their starting values.
    Clear();
}

TViewedDocument::~TViewedDocument()
{
    // The threads end and the model goes while the views still exist, so nothing that closing sets
    // off meets a deleted view.
    CloseModel();
    // The views go before the sheets they live in (unless a sheet went first).
    delete DocView_.data();
    delete ThumbView_.data();
    delete BookmarkTree_.data();
    delete SearchPanel_.data();
}

// ---- Life cycle

void TViewedDocument::StopThreads()
{
    // The engines are taken out of the model before their threads are destroyed, or the model
    // would keep pointers to dead objects. This also runs after a failed Open, when the engines
    // may not have been added yet.
    if (Model_) {
        Model_->RemovePageEngine(RenderThread_.get());
        Model_->RemovePageEngine(BuildThread_.get());
    }
    // The render thread first: it may wait for nothing the build thread holds.
    RenderThread_.reset();
    BuildThread_.reset();
}

void TViewedDocument::CloseModel()
{
    // Both threads were given a plain pointer to the model, so they have to be gone before it is.
    // The gatherer is taken off the model next and destroyed after it, since the model holds a
    // plain pointer to it as well.
    StopThreads();
    if (Model_ && Changes_)
        Model_->RemoveObserver(Changes_.get());
    Model_.reset();
    // A batch already queued finds its gatherer gone and does nothing.
    Changes_.reset();
    // The awaited page numbers belong to the closed model; kept, they would cause needless
    // repaints in the next one.
    for (std::set<std::int32_t>& Pages : TilesAwaited_)
        Pages.clear();
}

void TViewedDocument::Clear()
{
    DocView_->hide();
    ThumbView_->hide();
    BookmarkTree_->hide();
    SearchPanel_->hide();
    Shown_ = false;
    // The view is switched back to the hand through SetMouseTool, which also tells the view; the
    // plain assignment near the end of this method would change the field alone.
    if (MouseTool_ != MouseToolHand)
        SetMouseTool(MouseToolHand);
    CloseModel();
    DocView_->ClearPages();
    ThumbView_->ClearPages();
    ClearBookmarks();
    if (auto* Search = qobject_cast<TSearchPanel*>(SearchPanel_.data()))
        Search->ResetSearchPanel();
    std::fill(std::begin(PanelShown_), std::end(PanelShown_), false);
    Path_.clear();
    DisplayPath_.clear();
    Password_.clear();
    CurrentPage_ = 0;
    PixelsPerPoint_ = ScreenPixelsPerPoint();
    ZoomPercent_ = 100;
    // DeviceZoom_ is the percentage times the pixels for a point: 100 percent at 96 dots per inch
    // gives 133.3. The view itself is given a hundredth of that, 1.333.
    DeviceZoom_ = PixelsPerPoint_ * 100;
    ZoomMode_ = ZoomFixed;
    ThumbSize_ = 125;
    // Zero means that no size is remembered. GetLeftPanelWidth then answers with a default, and
    // Show and ShowLeftPanel leave the sheets' sizes alone.
    std::fill(std::begin(PanelWidth_), std::end(PanelWidth_), 0);
    std::fill(std::begin(PanelParentWidth_), std::end(PanelParentWidth_), 0);
    std::fill(std::begin(PanelParentHeight_), std::end(PanelParentHeight_), 0);
    DocParentWidth_ = DocParentHeight_ = 0;
    MouseTool_ = MouseToolHand;
    HasSelection_ = false;
}

bool TViewedDocument::Open(const std::u16string& FileName)
{
    // TempFolder and DataFolder must be set before the call; Clear leaves them as they are. Every
    // failure after this point runs Clear again, so a document that did not open holds no model,
    // threads, path or password.
    Clear();
    if (TempFolder.empty() || DataFolder.empty() || !IsExistingFile(FileName))
        return false;
    Path_ = DisplayPath_ = FileName;
    Model_ = std::make_unique<TDocumentFile>();
    Model_->SetTempFolder(TempFolder);
    Changes_ =
        std::make_unique<TViewChanges>(*this, [this](const TViewChanges::TBatch& Changes) { ApplyChanges(Changes); });
    Model_->AddObserver(Changes_.get());
    BuildThread_ = std::make_unique<TBuildDocumentThread>(Model_.get());
    RenderThread_ = std::make_unique<TRenderDocumentThread>(Model_.get());
    BuildThread_->SetPriority(1);
    RenderThread_->SetPriority(3);
    BuildThread_->Path = RenderThread_->Path = Path_;

    // At most MaxPasswordPrompts prompts and one open more; an empty answer
    // ends them (the next open asks for a password again).
    bool Opened = false;
    bool Cancel = false;
    // The first try uses the empty password that Clear left. When it fails and AsksForPassword
    // agrees, the handler writes its answer into Password_ and the next round tries that. For a
    // document with a password answered rightly at once, attempt 1 fails and prompts, and attempt
    // 2 opens. Any other failure, a missing handler or Cancel ends the loop unopened.
    for (std::int32_t Attempt = 1;; ++Attempt) {
        BuildThread_->Password = Password_;
        if (BuildThread_->Open()) {
            Opened = true;
            break;
        }
        if (!OnPasswordRequest || !AsksForPassword(BuildThread_->LastResult(), Attempt))
            break;
        OnPasswordRequest(*this, FileNamePart(DisplayPath_), Password_, Attempt, Cancel);
        if (Cancel)
            break;
    }
    if (!Opened) {
        Clear();
        return false;
    }
    platform::MarkStart("document opened");
    // The render thread opens the file for itself, with the password that has just worked on the
    // build thread, so the user is not asked twice. A document without a single page counts as not
    // opened.
    RenderThread_->Password = Password_;
    if (!RenderThread_->Open() || Model_->GetPageCount() < 1) {
        Clear();
        return false;
    }
    platform::MarkStart("render thread's document opened");
    // Page layout changes are written on both threads' documents; the render
    // thread's first, as only it may refuse one.
    Model_->AddPageEngine(RenderThread_.get());
    Model_->AddPageEngine(BuildThread_.get());

    CurrentPage_ = 1;
    // The first layout of the document view asks for its zoom: fit width.
    ZoomMode_ = ZoomFixed;
    // A fixed zoom of 0 percent stands for no zoom chosen yet. DocViewGetInitialZoom finds no
    // percentage above 0 and switches to fit width; with the 100 that Clear sets, the document
    // would start at 100 percent instead.
    ZoomPercent_ = 0;
    DeviceZoom_ = 0;
    // Both views lay out from the model's notice of the opened pages.
    Changes_->DeliverPending();

    // Each top-level bookmark is added with its whole subtree. The nodes are the model's and are
    // released right after the items are built, so nothing may hold on to them.
    if (const PowerDocBookmark* Tree = Model_->GetPDFBookmarks()) {
        for (const PowerDocBookmark* Node = Tree; Node; Node = Node->next)
            AddBookmark(nullptr, Node);
        Model_->FreePDFBookmarks();
        if (QTreeWidgetItem* Top = BookmarkTree_->topLevelItem(0))
            Top->setExpanded(true);
    }
    // Only the flag is raised here. PanelWidth_ is still 0 after Clear, so Show does not change
    // the container's width for this panel. A document with this mode but no bookmarks opens no
    // panel.
    if (Model_->GetProperties().PageMode == 1 && BookmarkTree_->topLevelItemCount() > 0) {
        std::fill(std::begin(PanelShown_), std::end(PanelShown_), false);
        PanelShown_[LeftPanelBookmarks] = true;
    }
    // The model's rights are known only now. Without the right to copy, the view lets no text be
    // selected.
    DocView_->AllowTextSelect = HasPermission(PermissionCopy);
    DocView_->AllowOwnerTool = false;
    UpdatePageFields();
    platform::MarkStart("pages laid out");

    // The threads are resumed last, when both views are laid out and the bookmark tree is filled,
    // and only for a document that opened.
    BuildThread_->Resume();
    RenderThread_->Resume();
    return true;
}

void TViewedDocument::Show()
{
    if (Model_)
        Model_->SetCacheSizedForShowing(true);
    if (DocView_->isHidden()) {
        if (QWidget* Parent = DocView_->parentWidget()) {
            // A view hidden while its sheet was 800 wide and shown again at 1000 has to be laid
            // out anew. A remembered width of 0 means it has not been hidden or shown before with
            // this document, so there is nothing to compare with.
            if (DocParentWidth_ > 0 && (Parent->width() != DocParentWidth_ || Parent->height() != DocParentHeight_))
                DocView_->Relayout(true);
            DocParentWidth_ = Parent->width();
            DocParentHeight_ = Parent->height();
        }
        DocView_->show();
    }
    // The container and the sheet get their remembered sizes before the widget appears in them.
    // The size comes from the panel that is switched on; the other widgets are merely shown, so
    // that each is there when its sheet becomes current.
    for (int Kind : {LeftPanelPages, LeftPanelSearch, LeftPanelBookmarks}) {
        QWidget* Widget = PanelWidget(Kind);
        if (!Widget || !Widget->isHidden())
            continue;
        if (PanelShown_[Kind] && PanelWidth_[Kind] > 0) {
            SetLeftContainerWidth(PanelWidth_[Kind]);
            if (QWidget* Parent = Widget->parentWidget(); Parent && PanelParentWidth_[Kind] > 0)
                ResizeUnlessLaidOut(Parent, PanelParentWidth_[Kind], PanelParentHeight_[Kind]);
        }
        Widget->show();
    }
    Shown_ = true;
}

void TViewedDocument::Hide()
{
    if (Model_)
        Model_->SetCacheSizedForShowing(false);
    // A widget's own flag, not whether it shows now: the panels of a side bar
    // page that is not current, and the view of a tab that is not, are not
    // visible, yet each would show again with its page beside the next tab's.
    if (!DocView_->isHidden()) {
        if (QWidget* Parent = DocView_->parentWidget()) {
            DocParentWidth_ = Parent->width();
            DocParentHeight_ = Parent->height();
        }
        DocView_->hide();
    }
    for (int Kind : {LeftPanelPages, LeftPanelBookmarks, LeftPanelSearch}) {
        QWidget* Widget = PanelWidget(Kind);
        if (!Widget || Widget->isHidden())
            continue;
        if (PanelShown_[Kind]) {
            // Sizes are taken only from a visible sheet. A sheet that is not current may hold an
            // outdated size, which would replace the good one remembered earlier.
            if (QWidget* Parent = Widget->parentWidget(); Parent && Parent->isVisible()) {
                PanelParentWidth_[Kind] = Parent->width();
                PanelParentHeight_[Kind] = Parent->height();
            }
        }
        Widget->hide();
    }
    Shown_ = false;
}

namespace {

// A page without a size of its own is laid out at the fallback size.
TPageSize LaidOut(TPageSize Size)
{
    // One side below 1 replaces both: 0 by 700 becomes 612 by 796. The page number in Size is
    // kept.
    if (Size.Width < 1 || Size.Height < 1) {
        Size.Width = FallbackWidth;
        Size.Height = FallbackHeight;
    }
    return Size;
}

} // namespace

void TViewedDocument::ApplyChanges(const TViewChanges::TBatch& Changes)
{
    if (!Model_)
        return;
    // The layout is followed first, so that the repaints below fall on pages that already have
    // their new sizes and places.
    if (!Changes.Layout.Empty())
        FollowLayout(Changes.Layout);
    // A changed page looks different in both views, while the tiles below concern one view each.
    for (const std::int32_t Page : Changes.ChangedPages) {
        DocView_->RepaintPage(Page);
        ThumbView_->RepaintPage(Page);
    }
    // Tiles served for a wait that was still running were drawn by it.
    for (const std::int32_t Page : Changes.DocumentTiles)
        if (TilesAwaited_[0].erase(Page) > 0)
            DocView_->RepaintPage(Page);
    // The erase both tests and ends the wait, so one timeout leads to one repaint. Set 0 belongs
    // to the document view and set 1 to the thumbnails, as in ImageRequest.
    for (const std::int32_t Page : Changes.ThumbnailTiles)
        if (TilesAwaited_[1].erase(Page) > 0)
            ThumbView_->RepaintPage(Page);
    if (Changes.TextIndexGrew) {
        // Pages indexed in a row are searched together, not one by one.
        auto* Search = qobject_cast<TSearchPanel*>(SearchPanel_.data());
        // A timer already running is left alone; restarting it at every indexed page could put the
        // search off until the indexing ends. Growth at 0, 50 and 150 ms leads to one search at
        // 200 ms.
        if (Search && Search->SearchStillGoing() && !SearchRepeat_.isActive())
            SearchRepeat_.start();
    }
}

void TViewedDocument::FollowLayout(const TPageLayoutChange& Change)
{
    // With the numbering unchanged, the pages listed are resized where they stand and a single
    // relayout follows them all. With a new numbering the list describes the whole document, and
    // the views are compared with it and rebuilt if they differ.
    if (!Change.Renumbered) {
        for (const TPageSize& Turned : Change.Pages) {
            const TPageSize Size = LaidOut(Turned);
            DocView_->SetPageSize(Size.Page, Size.Width, Size.Height);
            ThumbView_->SetPageSize(Size.Page, Size.Width, Size.Height);
        }
        RelayoutKeepingCurrentPage();
        return;
    }
    const auto Count = static_cast<std::int32_t>(Change.Pages.size());
    const auto Matches = [&](const TDocMView& View) {
        if (View.Pages().size() != Change.Pages.size())
            return false;
        return std::all_of(View.Pages().begin(), View.Pages().end(), [&](const TDocPageInfo& Info) {
            if (Info.PageNumber < 1 || Info.PageNumber > Count)
                return false;
            // Page N is looked up at index N - 1, so a renumbered list has to hold its pages in
            // order. The fallback size is applied here too, or a page without a size would seem
            // different every time and force a rebuild.
            const TPageSize Size = LaidOut(Change.Pages[static_cast<std::size_t>(Info.PageNumber - 1)]);
            return Info.BaseWidth == Size.Width && Info.BaseHeight == Size.Height;
        });
    };
    if (Matches(*DocView_) && Matches(*ThumbView_)) {
        // The same sizes in the same places: pages that moved show their own tiles.
        DocView_->viewport()->update();
        ThumbView_->viewport()->update();
        return;
    }
    // The document's first layout starts on page 1 at the zoom the view asks for.
    const bool First = DocView_->Pages().empty();
    // Both views are refilled from the same list, and EndUpdate is called once after the last page
    // of each, not after every page.
    for (TDocMView* View : {DocView_.data(), ThumbView_.data()}) {
        View->ClearPages();
        for (const TPageSize& Page : Change.Pages) {
            const TPageSize Size = LaidOut(Page);
            View->AddPage(Size.Page, Size.Width, Size.Height);
        }
        View->EndUpdate();
    }
    // On the first layout there is no scroll position to keep, and Open has already set the
    // current page to 1.
    if (First)
        return;
    // The awaited numbers referred to the old numbering and could now name other pages.
    for (std::set<std::int32_t>& Pages : TilesAwaited_)
        Pages.clear();
    // If the current page was 10 and 7 pages are left, it becomes 7; with no pages at all it
    // becomes 0, which RelayoutKeepingCurrentPage takes as no page.
    CurrentPage_ = std::clamp(CurrentPage_, Count > 0 ? 1 : 0, Count);
    RelayoutKeepingCurrentPage();
}

void TViewedDocument::RepeatSearch()
{
    auto* Search = qobject_cast<TSearchPanel*>(SearchPanel_.data());
    // The timer may fire after the document was closed or the search has finished, so everything
    // is tested again here.
    if (!Model_ || !Search || !Search->SearchStillGoing())
        return;
    // The highlight of the result in focus goes with the search's own
    // clearing; it comes back on the page it was on.
    const QTreeWidgetItem* Focused = SearchTree_ ? SearchTree_->currentItem() : nullptr;
    Search->RepeatSearch();
    if (const TSearchResult* Result = TSearchPanel::ResultOf(Focused); Result && Result->Page > 0) {
        Model_->AddHighlights(Result->Page, Result, true);
        DocView_->RefreshPageImages();
    }
}

void TViewedDocument::ReapplyFitMode()
{
    // A hidden view has no dependable size to fit a page to. A fixed zoom does not depend on the
    // window, so the switch leaves it as it is.
    if (!Shown_ || !DocView_->isVisible() || !DocView_->parentWidget())
        return;
    switch (ZoomMode_) {
    case ZoomFitWidth: ZoomDocFitToWidth(); break;
    case ZoomFitHeight: ZoomDocFitToHeight(); break;
    case ZoomFitPage: ZoomDocFitToPage(); break;
    default: break;
    }
}

// ---- Queries

std::int32_t TViewedDocument::GetPageCount() const { return Model_ ? Model_->GetPageCount() : 0; }

std::shared_ptr<const TDocProperties> TViewedDocument::GetProperties() const
{
    // The caller gets a copy of its own, which stays usable after this document closes and does
    // not follow later changes.
    return Model_ ? std::make_shared<const TDocProperties>(Model_->GetProperties()) : nullptr;
}

bool TViewedDocument::HasFormFields() const { return Model_ && Model_->FormFieldCount() > 0; }

bool TViewedDocument::HasPermission(std::uint32_t Bit) const
{
    return Model_ && IsPermission(Bit, Model_->Permissions());
}

bool TViewedDocument::GetPermissionText(std::uint32_t Bit, std::u16string& Out) const
{
    // Without a model no right counts as granted: the permissions are passed as 0.
    return GetPermissionMessage(Bit, Model_ ? Model_->Permissions() : 0, Translator_, Out);
}

// ---- Left panels

QWidget* TViewedDocument::PanelWidget(int Kind) const
{
    // Only three kinds have a widget here. The others give null, which callers looping over all
    // kinds must allow for.
    switch (Kind) {
    case LeftPanelBookmarks: return BookmarkTree_;
    case LeftPanelPages: return ThumbView_;
    case LeftPanelSearch: return SearchPanel_;
    default: return nullptr;
    }
}

bool TViewedDocument::HasPanelContent(int Kind) const
{
    if (Kind == LeftPanelBookmarks)
        return BookmarkTree_->topLevelItemCount() > 0;
    return Kind == LeftPanelPages || Kind == LeftPanelSearch;
}

void TViewedDocument::ShowLeftPanel(int Kind)
{
    // Each panel that is on is switched off, after its present sizes are stored for the next time
    // it is chosen. Together with the single flag set at the end, this leaves at most one panel
    // on.
    for (int Shown = 0; Shown < 6; ++Shown) {
        if (!PanelShown_[Shown])
            continue;
        if (QWidget* Widget = PanelWidget(Shown)) {
            if (QWidget* Parent = Widget->parentWidget(); Parent && Parent->isVisible()) {
                PanelWidth_[Shown] = LeftContainer_ ? LeftContainer_->width() : Parent->width();
                PanelParentWidth_[Shown] = Parent->width();
                PanelParentHeight_[Shown] = Parent->height();
            }
        }
        PanelShown_[Shown] = false;
    }
    // A kind of -1, or one without a widget in this class, ends here with all panels off.
    if (Kind < LeftPanelBookmarks || Kind > LeftPanelSearch)
        return;
    SetLeftContainerWidth(GetLeftPanelWidth(Kind));
    if (QWidget* Parent = PanelWidget(Kind)->parentWidget(); Parent && PanelParentWidth_[Kind] > 0)
        ResizeUnlessLaidOut(Parent, PanelParentWidth_[Kind], PanelParentHeight_[Kind]);
    // Only sizes and the flag change in this method; it neither shows nor hides a widget.
    PanelShown_[Kind] = true;
}

void TViewedDocument::SetLeftContainerWidth(std::int32_t Width)
{
    if (!LeftContainer_)
        return;
    // In a splitter the neighbour gives up what the container takes: resized
    // by itself the container would lie over it.
    if (auto* Splitter = qobject_cast<QSplitter*>(LeftContainer_->parentWidget());
        Splitter && !LeftContainer_->isHidden()) {
        const int Index = Splitter->indexOf(LeftContainer_);
        QList<int> Sizes = Splitter->sizes();
        if (Index >= 0 && Index + 1 < Sizes.size()) {
            // The sum of the two neighbours stays the same, so the other parts of the splitter do
            // not move. With sizes 200 and 800, a width of 300 gives 300 and 700, and a width of
            // 1200 is cut to 1000 and leaves the neighbour 0.
            const int Both = Sizes[Index] + Sizes[Index + 1];
            Sizes[Index] = std::min(Width, Both);
            Sizes[Index + 1] = Both - Sizes[Index];
            Splitter->setSizes(Sizes);
            return;
        }
    }
    // Reached when the container is not in a splitter, is hidden, or has no neighbour after it to
    // take the space from.
    LeftContainer_->resize(Width, LeftContainer_->height());
}

void TViewedDocument::ResizeUnlessLaidOut(QWidget* Widget, int Width, int Height)
{
    // A sheet that a layout places follows its container.
    const QWidget* Parent = Widget->parentWidget();
    if (!Parent || !Parent->layout())
        Widget->resize(Width, Height);
}

bool TViewedDocument::IsLeftPanelShown(int Kind) const
{
    return Kind >= LeftPanelBookmarks && Kind <= LeftPanelSearch && PanelShown_[Kind];
}

std::int32_t TViewedDocument::GetLeftPanelWidth(int Kind) const
{
    // A width stored by ShowLeftPanel or SetThumbSize goes before the defaults. The default for
    // the pages follows the thumbnails: 125 + 40 = 165 at the starting size.
    if (Kind >= 0 && Kind < 6 && PanelWidth_[Kind] > 0)
        return PanelWidth_[Kind];
    switch (Kind) {
    case LeftPanelBookmarks: return 250;
    case LeftPanelPages: return ThumbSize_ + 40;
    case LeftPanelSearch: return 300;
    default: return 150;
    }
}

// ---- Pages

void TViewedDocument::GotoPage(std::int32_t Page)
{
    // A page out of range is ignored, not moved to the nearest one. Without a model the count is
    // 0, so every page is refused.
    if (Page < 1 || Page > GetPageCount())
        return;
    ShowPage(Page, 0, 0);
}

void TViewedDocument::ShowPage(std::int32_t Page, std::int64_t X, std::int64_t Y)
{
    // X and Y apply to the document view alone; the thumbnails go to the start of the page.
    // Callers must pass a page that exists, as GotoPage checks it and this method does not.
    DocView_->GoToPage(Page, X, true, false, true, Y);
    ThumbView_->GoToPage(Page, 0, true, false, true, 0);
    DocView_->viewport()->update();
    ThumbView_->viewport()->update();
    SetCurrentPage(Page);
}

void TViewedDocument::GotoFirstPage() { GotoPage(1); }

// Without a document this asks for page 0, which GotoPage refuses.
void TViewedDocument::GotoLastPage() { GotoPage(GetPageCount()); }

void TViewedDocument::GotoPreviousPage()
{
    if (CurrentPage_ > 1)
        GotoPage(CurrentPage_ - 1);
}

void TViewedDocument::GotoNextPage()
{
    if (CurrentPage_ < GetPageCount())
        GotoPage(CurrentPage_ + 1);
}

void TViewedDocument::SetCurrentPage(std::int32_t Page)
{
    // This records and displays the page but scrolls nothing, so the views' own callbacks can use
    // it without moving the view the user is working in.
    CurrentPage_ = Page;
    UpdatePageFields();
}

void TViewedDocument::UpdatePageFields()
{
    // Both fields are optional. The number shown comes from CurrentPage_, so that has to be set
    // before this is called.
    if (PageNumberEdit)
        PageNumberEdit->setText(QString::number(CurrentPage_));
    if (PageCountLabel)
        PageCountLabel->setText(Text(FormatPageCountText(GetPageCount())));
}

void TViewedDocument::viewDocImageSelect(std::int32_t Page)
{
    // The document view is where the click happened, so only the thumbnails are moved to the page.
    SetCurrentPage(Page);
    ThumbView_->GoToPage(Page, 0, true, false, true, 0);
    ThumbView_->viewport()->update();
}

void TViewedDocument::viewThumbImageSelect(std::int32_t Page)
{
    // The reverse of viewDocImageSelect: the thumbnail was clicked, so the document view is the
    // one that moves.
    SetCurrentPage(Page);
    DocView_->GoToPage(Page, 0, true, false, true, 0);
    DocView_->viewport()->update();
}

// ---- Zoom

double TViewedDocument::ValidateZoomDoc(double Percent) { return std::clamp(Percent, MinZoomPercent, MaxZoomPercent); }

std::int32_t TViewedDocument::ValidateThumbSize(std::int32_t Size) { return std::clamp(Size, 100, 600); }

void TViewedDocument::RaiseZoomChanged()
{
    if (OnZoomChanged)
        OnZoomChanged(*this, ZoomPercent_);
}

void TViewedDocument::ApplyZoom()
{
    // 150 percent at 96 dots per inch gives a DeviceZoom_ of 200, and the view is set to 2.0.
    // Setting a percentage ends any fit mode, so a later resize no longer changes the zoom.
    DeviceZoom_ = ZoomPercent_ * PixelsPerPoint_;
    ZoomMode_ = ZoomFixed;
    DocView_->SetZoom(ZoomFixed, DeviceZoom_ / 100);
    RaiseZoomChanged();
}

void TViewedDocument::ZoomStep(double Value)
{
    double Next = Value;
    // Values other than -1 and -2 are taken as a percentage and go straight to the limits check
    // below.
    if (Value == -1 || Value == -2) {
        const double Now = ZoomPercent_;
        // No percentage is known yet, so either direction starts at 100.
        if (Now <= 0) {
            Next = 100;
        } else if (Now < MinZoomPercent) {
            Next = MinZoomPercent;
        } else if (Now > MaxZoomPercent) {
            Next = MaxZoomPercent;
        } else if (Value == -1) {
            // The first entry above the present zoom: 100 and 110 both step in to 125. At 6400
            // there is none, and the zoom stays.
            const auto Above = std::upper_bound(ZoomSteps.begin(), ZoomSteps.end(), Now);
            Next = Above == ZoomSteps.end() ? MaxZoomPercent : *Above;
        } else {
            // The entry before the first one that is not smaller: 110 steps out to 100, and 100
            // itself to 75. At 25 there is none before it, and the zoom stays.
            const auto Below = std::lower_bound(ZoomSteps.begin(), ZoomSteps.end(), Now);
            Next = Below == ZoomSteps.begin() ? MinZoomPercent : *(Below - 1);
        }
    }
    ZoomPercent_ = ValidateZoomDoc(Next);
    ApplyZoom();
}

void TViewedDocument::SetZoomDoc(double Percent)
{
    ZoomPercent_ = ValidateZoomDoc(Percent);
    ApplyZoom();
}

void TViewedDocument::ZoomDocFitToWidth()
{
    // The view works out the zoom that fits, and the percentage is calculated back from it: a view
    // zoom of 1.0 at 96 dots per inch gives a DeviceZoom_ of 100 and 75 percent. ValidateZoomDoc
    // is not applied, so that the number reported is the one drawn.
    ZoomMode_ = ZoomFitWidth;
    DocView_->SetZoomMode(ZoomFitWidth);
    DeviceZoom_ = DocView_->Zoom() * 100;
    ZoomPercent_ = DeviceZoom_ / PixelsPerPoint_;
    RaiseZoomChanged();
}

void TViewedDocument::ZoomDocFitToHeight()
{
    // Goes the same way as ZoomDocFitToWidth: the mode is set first, because the zoom read
    // afterwards is the view's answer to it.
    ZoomMode_ = ZoomFitHeight;
    DocView_->SetZoomMode(ZoomFitHeight);
    DeviceZoom_ = DocView_->Zoom() * 100;
    ZoomPercent_ = DeviceZoom_ / PixelsPerPoint_;
    RaiseZoomChanged();
}

void TViewedDocument::ZoomDocFitToPage()
{
    // As with the other two fits, ZoomMode_ keeps the mode so that ReapplyFitMode can fit again
    // after a resize.
    ZoomMode_ = ZoomFitPage;
    DocView_->SetZoomMode(ZoomFitPage);
    DeviceZoom_ = DocView_->Zoom() * 100;
    ZoomPercent_ = DeviceZoom_ / PixelsPerPoint_;
    RaiseZoomChanged();
}

void TViewedDocument::viewDocZoomToPoint(bool ZoomIn, std::uint8_t& Mode, double& Zoom)
{
    // With another tool Mode and Zoom are returned as they came in.
    if (MouseTool_ != MouseToolZoom)
        return;
    if (ZoomPercent_ <= 0)
        ZoomPercent_ = 100;
    // Clicks move by a flat 25 percent and not along the zoom table: 300 becomes 325, where
    // ZoomStep would go to 400. Zooming out from 40 would give 15 and is held at 25.
    ZoomPercent_ = ValidateZoomDoc(ZoomPercent_ + (ZoomIn ? 25 : -25));
    DeviceZoom_ = ZoomPercent_ * PixelsPerPoint_;
    ZoomMode_ = ZoomFixed;
    // The view zooms around the clicked point with what it is given.
    Mode = ZoomFixed;
    // The zoom is handed back through the reference parameters and not set with SetZoom, as
    // ApplyZoom would do; the view is still in the middle of handling the click.
    Zoom = DeviceZoom_ / 100;
    RaiseZoomChanged();
}

void TViewedDocument::DocViewGetInitialZoom(std::int32_t& Page, std::uint8_t& Mode, double& Zoom)
{
    // A known fixed percentage is kept, and so is a fit mode already chosen. What remains, such as
    // the fixed zoom of 0 that Open sets, becomes fit width.
    if (ZoomMode_ == ZoomFixed && ZoomPercent_ > 0) {
        ZoomPercent_ = ValidateZoomDoc(ZoomPercent_);
        DeviceZoom_ = ZoomPercent_ * PixelsPerPoint_;
    } else if (ZoomMode_ < ZoomFitWidth || ZoomMode_ > ZoomFitPage) {
        ZoomMode_ = ZoomFitWidth;
    }
    Page = CurrentPage_;
    Mode = ZoomMode_;
    Zoom = DeviceZoom_;
}

void TViewedDocument::DocViewResized(std::uint8_t Mode, double Zoom)
{
    ZoomMode_ = Mode;
    DeviceZoom_ = Zoom * 100;
    // Under a fixed zoom the percentage stays the number asked for and is not calculated back from
    // the view. In a fit mode the view chose the zoom, so the percentage has to follow it.
    if (Mode >= ZoomFitWidth && Mode <= ZoomFitPage)
        ZoomPercent_ = DeviceZoom_ / PixelsPerPoint_;
    RaiseZoomChanged();
}

void TViewedDocument::DocViewZoomChanged(std::int32_t Page, std::uint8_t Mode, double Zoom)
{
    // The zoom comes first, so the zoom handler runs before the page fields change.
    DocViewResized(Mode, Zoom);
    SetCurrentPage(Page);
}

void TViewedDocument::SetThumbSize(std::int32_t Size)
{
    std::int32_t Next = Size;
    if (Size == -1 || Size == -2) {
        const std::int32_t Now = ThumbSize_;
        // Sizes outside the table step to its nearer end whichever way was asked: 400 goes to 300
        // for -1 as well as for -2. Inside it, 125 goes to 150 or to 100.
        if (Now < ThumbSizes.front()) {
            Next = ThumbSizes.front();
        } else if (Now > ThumbSizes.back()) {
            Next = ThumbSizes.back();
        } else if (Size == -1) {
            const auto Above = std::upper_bound(ThumbSizes.begin(), ThumbSizes.end(), Now);
            Next = Above == ThumbSizes.end() ? ThumbSizes.back() : *Above;
        } else {
            const auto Below = std::lower_bound(ThumbSizes.begin(), ThumbSizes.end(), Now);
            Next = Below == ThumbSizes.begin() ? ThumbSizes.front() : *(Below - 1);
        }
    }
    Next = ValidateThumbSize(Next);
    // An unchanged size, as when stepping up at 300, leaves the panel's width as the user may have
    // set it.
    if (Next == ThumbSize_)
        return;
    ThumbSize_ = Next;
    // The new width is stored even while the pages panel is off, so the panel opens wide enough
    // later. The container itself is resized only when the panel is on, or another panel would
    // change its width.
    PanelWidth_[LeftPanelPages] = Next + 40;
    if (QWidget* Parent = ThumbView_->parentWidget())
        ResizeUnlessLaidOut(Parent, Next + 40, Parent->height());
    if (PanelShown_[LeftPanelPages])
        SetLeftContainerWidth(Next + 40);
    ThumbView_->SetThumbnailSize(Next, Next);
}

void TViewedDocument::ThumbViewGetThumbnailSize(std::int32_t& Page, std::int32_t& Size)
{
    Page = CurrentPage_;
    Size = ThumbSize_;
}

void TViewedDocument::SetMouseTool(std::int32_t Tool)
{
    // Selecting text needs the right to copy. When it is refused, MouseTool_ keeps its value, and
    // a number that is no tool has the same effect.
    if (Tool == MouseToolSelect) {
        if (HasPermission(PermissionCopy)) {
            DocView_->AllowTextSelect = true;
            MouseTool_ = Tool;
        } else {
            DocView_->AllowTextSelect = false;
        }
    } else if (Tool == MouseToolHand || Tool == MouseToolZoom) {
        MouseTool_ = Tool;
    }
    // The view is told in every case, also after a refusal, so it shows the tool that is really in
    // force.
    DocView_->SetMouseTool(MouseTool_);
}

// ---- Rendering

bool TViewedDocument::RenderWaitForPage(std::int32_t Page, const ViewRect& Rect, double Zoom, std::int32_t TileWidth,
                                        std::int32_t TileHeight, std::int64_t PageWidth, std::int64_t PageHeight,
                                        TViewKind Kind)
{
    if (!RenderThread_)
        return false;
    // The calling thread stops here until the request with this ticket is served or RenderWaitMs
    // has passed; false then means not ready in time. Nothing is drawn on the calling thread
    // itself.
    const std::uint64_t Ticket =
        RenderThread_->RenderRequest(Page, Rect, Zoom, TileWidth, TileHeight, PageWidth, PageHeight, Kind);
    return RenderThread_->WaitForRequest(Ticket, RenderWaitMs);
}

void TViewedDocument::ImageRequest(TDocMView&, TDrawPage& Request, TViewKind Kind)
{
    if (!Model_)
        return;
    // Tiles the model already has are used at once, so repainting a rendered page does not wait
    // for the render thread.
    if (Model_->GetRenderedPage(Request, Kind))
        return;
    // A thumbnail is rendered as a whole page, while the document view asks just for the part it
    // shows.
    const ViewRect Rect = Kind == ThumbnailViewKind
                              ? ViewRect{0, 0, std::int32_t(Request.PageWidth), std::int32_t(Request.PageHeight)}
                              : Request.VisibleRect;
    // A wait that runs out leaves the page to the tiles-ready notification.
    if (!RenderWaitForPage(Request.PageNumber, Rect, Request.Zoom, Request.ClientWidth, Request.ClientHeight,
                           Request.PageWidth, Request.PageHeight, Kind))
        TilesAwaited_[Kind == ThumbnailViewKind ? 1 : 0].insert(Request.PageNumber);
    Request.Refresh = false;
    // Still nothing: the request stays empty and the view shows its error page.
    Model_->GetRenderedPage(Request, Kind);
}

void TViewedDocument::viewDocImageIDRequest(TDocMView& Sender, TDrawPage& Request)
{
    ImageRequest(Sender, Request, DocumentViewKind);
    // The view paints what it was handed right away.
    if (Request.PageNumber == 1 && !Request.IsEmpty())
        platform::MarkStart("first page painted");
}

void TViewedDocument::viewThumbImageIDRequest(TDocMView& Sender, TDrawPage& Request)
{
    ImageRequest(Sender, Request, ThumbnailViewKind);
}

// ---- Changes

bool TViewedDocument::RotatePage(const TRotateInfo& Info, std::u16string* Refusal)
{
    // Refusal is filled only when the right is missing. The other failures return false without a
    // text, so the caller cannot take an empty one for success.
    if (!Model_ || !RenderThread_)
        return false;
    // Rotating is assembling the document.
    if (!HasPermission(PermissionAssemble)) {
        if (Refusal)
            GetPermissionText(PermissionAssemble, *Refusal);
        return false;
    }
    // The checks and changes below work on a copy, as the caller's request must stay as it is.
    TRotateInfo Request = Info;
    if (!Request.Validate())
        return false;
    // For the current page the range is set here, page 4 giving 4 to 4. The parity and orientation
    // filters are opened as well; otherwise a request for odd pages would leave page 4 unturned.
    if (Request.RangeKind == RotateCurrentPage) {
        if (CurrentPage_ < 1)
            return false;
        Request.FirstPage = Request.LastPage = CurrentPage_;
        Request.PageParity = ParityAllPages;
        Request.Orientation = OrientationAllPages;
    }
    const std::int32_t Count = GetPageCount();
    // Both ends must lie within the document; a range that runs past the last page is refused
    // whole and not cut short.
    if (Request.FirstPage < 1 || Request.FirstPage > Count || Request.LastPage < 1 || Request.LastPage > Count)
        return false;
    // The model turns the pages (document_layout.cpp); the views follow its
    // notification at once, as the answer to the command.
    Model_->RotatePages(Request);
    Changes_->DeliverPending();
    return true;
}

void TViewedDocument::RelayoutKeepingCurrentPage()
{
    // Where the view's top-left corner lay on the current page: as far into
    // the page as a share of its size, or as many pixels before its edge.
    struct Axis {
        std::int64_t Before = 0; // pixels of the gap before the page's edge
        double Share = 0;        // of the page's extent, inside it
        std::int64_t On(std::int64_t Extent) const
        {
            // The gap before a page keeps its pixels, and a place inside it keeps its share. An
            // origin 250 pixels into a page 1000 high has the share 0.25 and comes to 350 when the
            // page becomes 1400 high; one 5 pixels before the edge gives -5 at any height.
            return Before > 0 ? -Before : std::int64_t(std::llround(Share * double(Extent)));
        }
    };
    const auto Measure = [](std::int64_t Origin, std::int64_t Edge, std::int64_t Extent) {
        Axis A;
        if (Origin < Edge)
            A.Before = Edge - Origin;
        else
            A.Share = double(Origin - Edge) / double(std::max<std::int64_t>(Extent, 1));
        return A;
    };
    Axis X, Y;
    bool Placed = false;
    // The position has to be measured before RefreshLayout, which moves and resizes the pages it
    // is measured against. If the view does not have the page, Placed stays false and the view
    // later goes to the start of the page.
    if (const std::int32_t Index = DocView_->PageIndexByNumber(CurrentPage_); Index >= 0) {
        const TDocPageInfo& Page = DocView_->Pages()[std::size_t(Index)];
        X = Measure(DocView_->ScrollX(), Page.PageLeft, Page.PageWidth);
        Y = Measure(DocView_->ScrollY(), Page.PageTop, Page.PageHeight);
        Placed = true;
    }
    DocView_->RefreshLayout();
    ThumbView_->RefreshLayout();
    if (CurrentPage_ < 1)
        return;
    if (const std::int32_t Index = DocView_->PageIndexByNumber(CurrentPage_); Index >= 0) {
        // The page is looked up afresh, since its place and size are new after the layout; the old
        // share is now applied to the new width and height.
        const TDocPageInfo& Page = DocView_->Pages()[std::size_t(Index)];
        // An offset of -1 would leave its axis alone: one pixel off instead.
        const auto Offset = [](std::int64_t Value) { return Value == -1 ? std::int64_t{-2} : Value; };
        if (Placed)
            DocView_->GoToPage(CurrentPage_, Offset(X.On(Page.PageWidth)), true, false, false,
                               Offset(Y.On(Page.PageHeight)));
        else
            DocView_->GoToPage(CurrentPage_, 0, true, false, true, 0);
    }
    ThumbView_->GoToPage(CurrentPage_, 0, true, false, true, 0);
    DocView_->viewport()->update();
    ThumbView_->viewport()->update();
    UpdatePageFields();
    // A fitted zoom follows the new page sizes: the zoom shown is the one drawn.
    if (ZoomMode_ != ZoomFixed && DocView_->Zoom() > 0) {
        // A page turned from upright to lying under fit width gets another zoom without the user
        // asking for one, so the state and the handler are brought up to date here.
        DeviceZoom_ = DocView_->Zoom() * 100;
        ZoomPercent_ = DeviceZoom_ / PixelsPerPoint_;
        RaiseZoomChanged();
    }
}

bool TViewedDocument::SamePath(const std::u16string& A, const std::u16string& B)
{
    std::error_code Error;
    const std::filesystem::path PA = FsPath(A);
    const std::filesystem::path PB = FsPath(B);
    // Two files that exist are compared as files, so a link and its target count as the same. If
    // either is missing only the names can be compared, after parts such as ".." are resolved. The
    // error codes keep these calls from throwing when a path cannot be read.
    if (std::filesystem::exists(PA, Error) && std::filesystem::exists(PB, Error))
        return std::filesystem::equivalent(PA, PB, Error);
    // File names are compared exactly: Report.pdf and report.pdf are two files.
    return std::filesystem::weakly_canonical(PA, Error) == std::filesystem::weakly_canonical(PB, Error);
}

void TViewedDocument::TakePath(const std::u16string& NewPath)
{
    Path_ = DisplayPath_ = NewPath;
    if (Model_) {
        // "/docs/a.pdf" gives the name "a.pdf" and the location "/docs/", with its slash. A bare
        // file name leaves the location empty.
        const std::size_t Slash = NewPath.find_last_of(u'/');
        Model_->UpdateProperties([&](TDocProperties& Properties) {
            Properties.FileName = FileNamePart(NewPath);
            Properties.Location = Slash == std::u16string::npos ? std::u16string() : NewPath.substr(0, Slash + 1);
        });
    }
    // Each thread keeps a path of its own, given in Open; all have to change together or a thread
    // would go on with the old file.
    if (BuildThread_)
        BuildThread_->Path = NewPath;
    if (RenderThread_)
        RenderThread_->Path = NewPath;
}

bool TViewedDocument::SaveAs(const std::u16string& Path, std::int32_t Flags, bool Wait)
{
    if (!RenderThread_)
        return false;
    // An empty path, or another spelling of the document's own, is a save in place: the target is
    // Path_ as stored, and TakePath is not needed.
    const bool NewPath = !Path.empty() && !SamePath(Path, Path_);
    const std::u16string Target = NewPath ? Path : Path_;
    if (Wait) {
        const bool Saved = RenderThread_->SaveRequest(Target, Flags, true, true);
        if (Saved && NewPath)
            TakePath(Path);
        return Saved;
    }
    // Here true means that the save was requested, not that it succeeded. The result arrives in
    // the callback, which hands the new path over to this object's thread, because TakePath
    // changes fields that the user interface reads.
    RenderThread_->SaveRequest(Target, Flags, false, true, [this, Path, NewPath](bool Saved) {
        // On the render thread, which ends before this object goes.
        if (Saved && NewPath)
            QMetaObject::invokeMethod(
                this, [this, Path] { TakePath(Path); }, Qt::QueuedConnection);
    });
    return true;
}

bool TViewedDocument::HasUnsavedChanges() const
{
    if (!Model_)
        return false;
    if (Model_->IsChanged())
        return true;
    // A field filled in and not drawn since is changed only in the model; the
    // save writes it into the document first.
    return Model_->HasChangedFields();
}

bool TViewedDocument::MakeTempCopy(std::u16string& Path, bool Wait)
{
    if (TempFolder.empty() || !Model_ || !RenderThread_)
        return false;
    // A new private file of a unique name; no fixed name as a fallback.
    std::string Name = (TempFolder / "pdpXXXXXX.tmp").string();
    // mkstemps replaces the six X in Name itself and creates the file in the same step, so no
    // other process can take the name in between. The 4 is the length of ".tmp", which stays as it
    // is.
    const int File = ::mkstemps(Name.data(), 4);
    if (File < 0)
        return false;
    ::close(File);
    // Path is set before the save because the save request needs it as its target; it is emptied
    // again if the copy fails.
    Path = QString::fromStdString(Name).toStdU16String();
    bool Done = false;
    // Unsaved changes exist only in memory, so they have to be written by the render thread. An
    // unchanged document is copied from disk, which needs overwrite_existing because mkstemps has
    // already created the file.
    if (HasUnsavedChanges()) {
        // The engine writes beside the target and renames: a reader of the
        // copy never sees it half written.
        Done = RenderThread_->SaveRequest(Path, 0, Wait);
    } else {
        std::error_code Error;
        Done =
            std::filesystem::copy_file(FsPath(Path_), Name, std::filesystem::copy_options::overwrite_existing, Error);
    }
    // The empty file made above must not stay behind after a failure. On success the file is left
    // in the temporary folder, and this method does not delete it later.
    if (!Done) {
        std::error_code Error;
        std::filesystem::remove(Name, Error);
        Path.clear();
    }
    return Done;
}

bool TViewedDocument::eventFilter(QObject* Watched, QEvent* Event)
{
    // The type first: the tree's own destruction sends events through here,
    // when it is no longer a tree to point at.
    if (Event->type() == QEvent::KeyPress && Watched == BookmarkTree_.data()) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            if (const TBookmarkData* Data = BookmarkOf(BookmarkTree_->currentItem()))
                RunAction(BookmarkAction(*Data));
            // The key ends here even when no bookmark is current, so the tree does not also treat
            // it as an activation.
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// ---- Text selection

void TViewedDocument::DocViewClearSelection()
{
    // The model's selection is cleared before the handler is told, so a handler that looks at the
    // selection finds it gone.
    if (Model_)
        Model_->ClearSelection();
    HasSelection_ = false;
    if (OnSelectionChanged)
        OnSelectionChanged(*this, false);
}

void TViewedDocument::DocViewCopySelection()
{
    // A copy always ends the selection.
    if (Model_) {
        // Without the right to copy the clipboard keeps its content, yet the selection still ends.
        // The text has to be fetched before ClearSelection removes it.
        if (HasPermission(PermissionCopy))
            CopyTextToClipboard(Model_->SelectedText());
        Model_->ClearSelection();
    }
    HasSelection_ = false;
    DocView_->RefreshPageImages();
    if (OnSelectionChanged)
        OnSelectionChanged(*this, false);
}

// ---- Bookmarks

void TViewedDocument::SetViewBookmarkImages(const QList<QPixmap>& Images)
{
    // The icon is kept for bookmarks that later documents add, and the items already in the tree
    // get it now.
    BookmarkIcon_ = TreeImageIcon(Images);
    for (QTreeWidgetItemIterator Item(BookmarkTree_); *Item; ++Item)
        (*Item)->setIcon(0, BookmarkIcon_);
}

void TViewedDocument::SetViewSearchImages(const QList<QPixmap>& Images)
{
    if (auto* Search = qobject_cast<TSearchPanel*>(SearchPanel_.data()))
        Search->SetResultIcon(TreeImageIcon(Images));
}

TBookmarkData* TViewedDocument::BookmarkOf(const QTreeWidgetItem* Item)
{
    // An item without data gives null, like no item at all. The pointer is good until
    // ClearBookmarks runs, and callers must not delete it.
    return Item ? static_cast<TBookmarkData*>(Item->data(0, BookmarkDataRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* TViewedDocument::AddBookmarkItem(QTreeWidgetItem* Parent, const PowerDocBookmark& Node)
{
    auto Data = std::make_unique<TBookmarkData>();
    Data->ActionKind = Node.kind;
    Data->SetTitle(Node.title);
    Data->SetTarget(Node.target);
    Data->Flags = Node.flags;
    // Colour is stored as blue, green, red, the reverse of the order in which QColor takes the
    // values below.
    Data->Colour[0] = Node.blue;
    Data->Colour[1] = Node.green;
    Data->Colour[2] = Node.red;
    Data->Indent = Node.level;
    Data->DestPage = Node.destPage;
    Data->FitType = Node.destFit;
    Data->DestValues[0] = Node.destLeft;
    Data->DestValues[1] = Node.destTop;
    Data->DestValues[2] = Node.destZoom;
    auto* Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(BookmarkTree_);
    Item->setText(0, Text(Data->Title));
    QFont Font = Item->font(0);
    // Bit 1 makes the title italic and bit 2 bold, so flags of 3 give both.
    Font.setItalic((Data->Flags & 1) != 0);
    Font.setBold((Data->Flags & 2) != 0);
    Item->setFont(0, Font);
    // A colour of all zeros keeps the tree's own text colour, which stays readable on a dark
    // palette where black would not.
    if (Node.red || Node.green || Node.blue)
        Item->setForeground(0, QColor(Node.red, Node.green, Node.blue));
    if (!BookmarkIcon_.isNull())
        Item->setIcon(0, BookmarkIcon_);
    // The item holds the plain pointer while ownership moves to Bookmarks_. The data is a separate
    // heap object, so its address stays the same when the vector grows.
    Item->setData(0, BookmarkDataRole, QVariant::fromValue(static_cast<void*>(Data.get())));
    Bookmarks_.push_back(std::move(Data));
    return Item;
}

void TViewedDocument::AddBookmark(QTreeWidgetItem* Parent, const PowerDocBookmark* Node)
{
    if (!Node)
        return;
    // The tree is walked with a stack of its own, one entry per open level,
    // and no deeper than the engine reads outlines: a hostile outline nested
    // without end neither exhausts the stack here nor makes a tree of items
    // that Qt would free level by level.
    std::int32_t Depth = 0;
    // The depth is counted from the item's place in the tree: a top-level bookmark has depth 0,
    // and each parent adds one.
    for (const QTreeWidgetItem* Up = Parent; Up; Up = Up->parent())
        ++Depth;
    if (Depth >= POWERDOC_MAX_BOOKMARK_DEPTH)
        return;
    struct Level {
        QTreeWidgetItem* Parent;
        const PowerDocBookmark* Next; // the next sibling to add at this level
        std::int32_t Depth;
    };
    std::vector<Level> Open;
    const auto Enter = [&Open](QTreeWidgetItem* Item, const PowerDocBookmark& Added, std::int32_t AddedDepth) {
        // Children at the depth limit are left out with all that lies under them, while their
        // parent is still added.
        if (Added.firstChild && AddedDepth + 1 < POWERDOC_MAX_BOOKMARK_DEPTH)
            Open.push_back({Item, Added.firstChild, AddedDepth + 1});
    };
    // Only Node itself is added here, not its siblings, which Open goes through. Its children
    // follow in reading order: for A with children B and C, and D under B, the items come as A, B,
    // D, C.
    Enter(AddBookmarkItem(Parent, *Node), *Node, Depth);
    while (!Open.empty()) {
        Level& Top = Open.back();
        const PowerDocBookmark* Child = Top.Next;
        if (!Child) {
            Open.pop_back();
            continue;
        }
        // The level is moved on to the next sibling, and its depth copied, before Enter runs.
        // Enter may push a new level and make the vector reallocate, after which Top would refer
        // to freed memory.
        Top.Next = Child->next;
        const std::int32_t ChildDepth = Top.Depth;
        Enter(AddBookmarkItem(Top.Parent, *Child), *Child, ChildDepth);
    }
}

void TViewedDocument::ClearBookmarks()
{
    // The items go first, because they hold pointers into Bookmarks_ and clearing the tree can
    // still raise signals whose handlers read them.
    BookmarkTree_->clear();
    Bookmarks_.clear();
}

} // namespace kstv
