/*
 * Builds a document reader as one Qt widget, with tool bar, side panels, document tabs, menus and
 * status bar, and runs it from set-up to shut-down. The constructor makes the widgets; Initialize
 * then finds the folders, loads texts and engine, and afterwards lets events through to the sink.
 * OpenDocument gives a document its sheet and numeric id; tab changes go through TabChanged to
 * HideDocument and ShowDocument, and UpdateControls matches the controls to the active document.
 * Other threads ask for passwords through RequestPassword, which waits on a shared record.
 * Shut-down releases those threads first and unloads the engine last.
 */
#include "reader/ui/reader_form.h"

#include "reader/document/engine_binding.h"
#include "reader/ui/page_view.h"
#include "reader/ui/menu_reading_order.h"
#include "reader/ui/print_command.h"
#include "reader/ui/small_dialogs.h"
#include "reader/ui/tool_icons.h"
#include "reader/ui/window_classes.h"

#include "foundation/app_control.h"
#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "foundation/shell_folders.h"
#include "foundation/private_temp_folder.h"
#include "foundation/system_folders.h"
#include "foundation/ui/message_form.h"
#include "foundation/ui/printer.h"
#include "foundation/ui/translate_obj.h"
#include "platform/event.h"
#include "platform/start_marks.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace kstv {

namespace {

constexpr const char* WindowClassName = "EB561C65";
// Links a tab sheet to its entry in Documents_. The value is the entry's Id, which starts at 1, so
// a sheet without the property reads as 0 and matches no document.
constexpr const char* TabIdProperty = "kstvDocumentId";

// Follows the /proc/self/exe link, so the answer is the folder of the host program that loaded the
// control, with a closing slash: /usr/bin/host gives "/usr/bin/". If the link can't be read the
// result is empty, which StdFormCreate carries on with as "no host folder".
QString HostExecutableFolder()
{
    std::error_code Error;
    const auto Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (Error)
        return {};
    return QString::fromStdString(Exe.parent_path().string()) + QLatin1Char('/');
}

QString WithTrailingSlash(QString Folder)
{
    // An empty folder stays empty. A slash added to it would turn "no folder" into the root
    // folder, and the isEmpty test that picks the engine folder in StdFormCreate would no longer
    // see that the installation path is missing.
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    return Folder;
}

// The label is a child of the bar, which deletes it. Width is a minimum only, so a panel may still
// grow with its text or with the stretch given to it in BuildStatusBar.
QLabel* StatusPanel(QStatusBar* Bar, int Width)
{
    auto* Panel = new QLabel(Bar);
    Panel->setMinimumWidth(Width);
    Panel->setFrameShape(QFrame::NoFrame);
    return Panel;
}

} // namespace

// A password asked of the form by another thread. Once the asking thread has
// woken it reads and writes only this record, never the form, which may be
// closing by then; the record's own lock settles it exactly once, by the form's
// answer or by the asker giving up.
struct TKSTVReader::PendingPassword {
    // Manual reset keeps the event set once it is signalled, so an answer given before the asker
    // starts to wait is not lost: the wait then returns at once.
    platform::Event Answered{platform::EventReset::Manual};
    QString FileName;
    std::int32_t Attempt = 0;
    // Guards Settled, Password and Cancel. It is taken either alone or while PendingLock_ is held;
    // no code takes PendingLock_ while holding this one, and that order has to stay so to avoid a
    // deadlock.
    std::mutex Lock;
    bool Settled = false;
    QString Password;
    bool Cancel = true;

    // Gives the answer unless one was given before; true when this one counts.
    bool Settle(const QString& Entered, bool Cancelled)
    {
        std::lock_guard Guard(Lock);
        // The first answer wins. Only the caller that gets true sets Answered, so a late answer
        // from the form can't overwrite the cancellation of an asker that gave up.
        if (Settled)
            return false;
        Settled = true;
        // A cancelled request never carries text, even if some had been typed.
        Password = Cancelled ? QString() : Entered;
        Cancel = Cancelled;
        return true;
    }

    bool IsSettled()
    {
        std::lock_guard Guard(Lock);
        return Settled;
    }
};

// Reads a colour in OLE form. With the top bit clear the bytes are blue, green, red from high to
// low, so 0x000000FF is pure red and 0x00FF0000 pure blue. With the top bit set the low byte is a
// system colour index, looked up in the application's palette: 0x80000005 gives the Base colour.
// An index without its own case gets the Window colour.
QColor OleColorToQColor(std::uint32_t Color)
{
    if ((Color & 0x80000000u) == 0)
        return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
    const QPalette Palette = QApplication::palette();
    switch (Color & 0xFF) {
    case 5: return Palette.color(QPalette::Base);                            // clWindow
    case 7:                                                                  // clMenuText
    case 8: return Palette.color(QPalette::WindowText);                      // clWindowText
    case 13: return Palette.color(QPalette::Highlight);                      // clHighlight
    case 14: return Palette.color(QPalette::HighlightedText);                // clHighlightText
    case 16: return Palette.color(QPalette::Dark);                           // clBtnShadow
    case 17: return Palette.color(QPalette::Disabled, QPalette::WindowText); // clGrayText
    case 18: return Palette.color(QPalette::ButtonText);                     // clBtnText
    case 20: return Palette.color(QPalette::Light);                          // clBtnHighlight
    case 21: return Palette.color(QPalette::Shadow);                         // cl3DDkShadow
    case 22: return Palette.color(QPalette::Midlight);                       // cl3DLight
    case 23: return Palette.color(QPalette::ToolTipText);                    // clInfoText
    case 24: return Palette.color(QPalette::ToolTipBase);                    // clInfoBk
    case 15: return Palette.color(QPalette::Button);                         // clBtnFace
    default: return Palette.color(QPalette::Window);
    }
}

// Positive codes are the reader's own cursors and come from ViewCursor; zero and negative codes
// are the standard ones. A code without a case, such as -2 or -5, shows the arrow.
QCursor CursorFromCode(std::int16_t Code)
{
    if (Code > 0)
        return ViewCursor(Code);
    switch (Code) {
    case -1: return QCursor(Qt::BlankCursor);         // crNone
    case -3: return QCursor(Qt::CrossCursor);         // crCross
    case -4: return QCursor(Qt::IBeamCursor);         // crIBeam
    case -6: return QCursor(Qt::SizeBDiagCursor);     // crSizeNESW
    case -7: return QCursor(Qt::SizeVerCursor);       // crSizeNS
    case -8: return QCursor(Qt::SizeFDiagCursor);     // crSizeNWSE
    case -9: return QCursor(Qt::SizeHorCursor);       // crSizeWE
    case -10: return QCursor(Qt::UpArrowCursor);      // crUpArrow
    case -11: return QCursor(Qt::WaitCursor);         // crHourGlass
    case -12: return QCursor(Qt::DragMoveCursor);     // crDrag
    case -13: return QCursor(Qt::ForbiddenCursor);    // crNoDrop
    case -14: return QCursor(Qt::SplitHCursor);       // crHSplit
    case -15: return QCursor(Qt::SplitVCursor);       // crVSplit
    case -16: return QCursor(Qt::DragCopyCursor);     // crMultiDrag
    case -17: return QCursor(Qt::BusyCursor);         // crSQLWait
    case -18: return QCursor(Qt::ForbiddenCursor);    // crNo
    case -19: return QCursor(Qt::BusyCursor);         // crAppStart
    case -20: return QCursor(Qt::WhatsThisCursor);    // crHelp
    case -21: return QCursor(Qt::PointingHandCursor); // crHandPoint
    case -22: return QCursor(Qt::SizeAllCursor);      // crSizeAll
    default: return QCursor(Qt::ArrowCursor);         // crDefault, crArrow
    }
}

TKSTVReader::TKSTVReader(QWidget* Parent) : QWidget(Parent)
{
    RegisterWindowClass(WindowClassName); // once per process; later forms find it registered
    setObjectName(QString::fromLatin1(WindowClassName));
    // The factory, the password prompt and the message box are held as callable members, and the
    // code that uses them tests them first. An empty factory makes OpenDocument report a failed
    // open, and an empty prompt makes a password request count as cancelled.
    DocumentFactory = MakeViewedDocument;
    PasswordDialog = [this](QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Password) {
        TfrmInputDlg Dialog(Owner);
        Dialog.SetTranslator(Translator_.get());
        Dialog.setWindowTitle(Caption);
        Dialog.Prompt = Prompt;
        Dialog.PasswordMode = true;
        // The dialog lives on this stack frame and exec runs its own event loop, in which the form
        // can be shut down. The pointer lets StdFormDestroy reject the open prompt, and it is
        // cleared as soon as exec returns because the dialog is about to go.
        OpenPasswordDialog_ = &Dialog;
        // An accepted dialog still counts as refused when the form was shut down while it was
        // open, so Password is left untouched then.
        const bool Accepted = Dialog.exec() == QDialog::Accepted && !Destroyed_;
        OpenPasswordDialog_ = nullptr;
        if (Accepted)
            Password = Dialog.Value;
        return Accepted;
    };
    MessageBox = [this](const QString& Text, bool Error) {
        // Translator_ is read when the box opens, not when this function is stored. It is null
        // until StdFormCreate has loaded the texts and again after StdFormDestroy.
        foundation::WideMessageDlgEx(Text,
                                     Error ? foundation::TMsgDlgType::Error : foundation::TMsgDlgType::Information,
                                     {foundation::TMsgDlgBtn::OK}, 0, Translator_.get());
    };
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        Properties_.PixelsPerInch = static_cast<std::int32_t>(std::lround(Screen->logicalDotsPerInch()));
    UseReaderIconTheme();
    // The order matters: ShowToolIcons dereferences the actions and buttons that BuildComponents
    // makes, so it can't come first.
    BuildComponents();
    ShowToolIcons();
    ConnectCommands();
    // The filter sits on the application, so eventFilter sees the events of other windows of the
    // host too and has to pick out those of this form's own children.
    qApp->installEventFilter(this);
    AttachPrintCommand(*this);
    platform::MarkStart("form built");
}

// The filter comes off first, so that no event reaches eventFilter while the form is being taken
// down. DestroyEvent then runs while the members and child widgets still exist; it does little if
// the host has called it before.
TKSTVReader::~TKSTVReader()
{
    qApp->removeEventFilter(this);
    DestroyEvent();
}

// Puts the parts together from the top down: tool bar, then side buttons beside the splitter, then
// status bar. The splitter holds the side panel container at index 0 and the document pages at
// index 1, an order ShowDocument relies on when it sets the two sizes.
void TKSTVReader::BuildComponents()
{
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    BuildToolBar();
    Layout->addWidget(toolbarMain);

    auto* Middle = new QWidget(this);
    auto* MiddleLayout = new QHBoxLayout(Middle);
    MiddleLayout->setContentsMargins(0, 0, 0, 0);
    MiddleLayout->setSpacing(0);
    // Makes both the button column and pnlLeftContainer. It must run before the splitter is
    // filled, because the container is moved into the splitter there.
    BuildLeftSide();
    MiddleLayout->addWidget(pnlLeftSide);

    splitterMain = new QSplitter(Qt::Horizontal, Middle);
    splitterMain->setObjectName(QStringLiteral("splitterMain"));
    // The user can't drag a pane down to nothing; the side panels vanish only when their container
    // is hidden.
    splitterMain->setChildrenCollapsible(false);
    splitterMain->addWidget(pnlLeftContainer);

    pnlPagesMain = new QWidget(splitterMain);
    pnlPagesMain->setObjectName(QStringLiteral("pnlPagesMain"));
    auto* PagesLayout = new QVBoxLayout(pnlPagesMain);
    PagesLayout->setContentsMargins(0, 0, 0, 0);
    PagesLayout->setSpacing(0);
    pnlMainTop = new QWidget(pnlPagesMain);
    pnlMainTop->setObjectName(QStringLiteral("pnlMainTop"));
    auto* TopLayout = new QHBoxLayout(pnlMainTop);
    TopLayout->setContentsMargins(8, 0, 8, 0);
    lblPleaseFillForm = new QLabel(QStringLiteral("Please fill out the following form:"), pnlMainTop);
    lblPleaseFillForm->setObjectName(QStringLiteral("lblPleaseFillForm"));
    btnFormHighlight = new QToolButton(pnlMainTop);
    btnFormHighlight->setObjectName(QStringLiteral("btnFormHighlight"));
    btnFormHighlight->hide();
    TopLayout->addWidget(lblPleaseFillForm);
    TopLayout->addStretch(1);
    TopLayout->addWidget(btnFormHighlight);
    PagesLayout->addWidget(pnlMainTop);
    pagesMain = new QTabWidget(pnlPagesMain);
    pagesMain->setObjectName(QStringLiteral("pagesMain"));
    pagesMain->setTabsClosable(true);
    pagesMain->setDocumentMode(true);
    PagesLayout->addWidget(pagesMain, 1);
    splitterMain->addWidget(pnlPagesMain);
    // Spare width goes to the pages at index 1, so a wider window leaves the side panel at its
    // width.
    splitterMain->setStretchFactor(1, 1);
    MiddleLayout->addWidget(splitterMain, 1);
    Layout->addWidget(Middle, 1);
    // The tab widget is still empty here, so the first call to TabChanged comes when OpenDocument
    // adds a sheet.
    connect(pagesMain, &QTabWidget::currentChanged, this, &TKSTVReader::TabChanged);
    connect(pagesMain, &QTabWidget::tabCloseRequested, this, &TKSTVReader::TabCloseRequested);

    BuildStatusBar();
    Layout->addWidget(barStatus);
    // Needs the tool bar to be there already, since the zoom menu is attached to
    // toolbtnZoomSelect.
    BuildMenus();
    ShowPleaseFillForm(false);
    pnlLeftContainer->hide();
}

void TKSTVReader::BuildToolBar()
{
    toolbarMain = new QToolBar(this);
    toolbarMain->setObjectName(QStringLiteral("toolbarMain"));
    toolbarMain->setMovable(false);
    toolbarMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The object name repeats the member's name, so that an action can also be found by name.
    const auto Button = [this](const char* Name, const QString& Caption) {
        QAction* Action = toolbarMain->addAction(Caption);
        Action->setObjectName(QString::fromLatin1(Name));
        return Action;
    };
    toolbtnSaveAs = Button("toolbtnSaveAs", QStringLiteral("Save a Copy"));
    toolbtnPrint = Button("toolbtnPrint", QStringLiteral("Print"));
    // Ctrl+P prints as the button does (while it is enabled: a document is
    // open and a printer exists), wherever the focus is inside the control.
    toolbtnPrint->setShortcut(QKeySequence::Print);
    toolbtnPrint->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut covers the widget that holds the action and its children. On the tool bar alone
    // it would work only with the focus inside the bar; adding the action to the form widens it to
    // the whole control.
    addAction(toolbtnPrint);
    toolbtnEmail = Button("toolbtnEmail", QStringLiteral("E-mail"));
    toolbtnFind = Button("toolbtnFind", QStringLiteral("Search"));
    toolbarMain->addSeparator();
    // Exactly one mouse tool can be on at a time: checking one unchecks the others, so
    // UpdateControls only has to check the right one.
    ToolGroup = new QActionGroup(this);
    ToolGroup->setExclusive(true);
    toolbtnSelect = Button("toolbtnSelect", QStringLiteral("Select"));
    toolbtnHand = Button("toolbtnHand", QStringLiteral("Hand"));
    toolbtnZoomGlass = Button("toolbtnZoomGlass", QStringLiteral("Zoom"));
    for (QAction* Tool : {toolbtnSelect, toolbtnHand, toolbtnZoomGlass}) {
        Tool->setCheckable(true);
        ToolGroup->addAction(Tool);
    }
    toolbarMain->addSeparator();
    FitGroup = new QActionGroup(this);
    // The optional form allows neither button to be checked, which is the right state for a fixed
    // zoom. ReleaseFitButtons brings it about.
    FitGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    toolbtnFitPage = Button("toolbtnFitPage", QStringLiteral("Fit Page"));
    toolbtnFitWidth = Button("toolbtnFitWidth", QStringLiteral("Fit Width"));
    for (QAction* Fit : {toolbtnFitPage, toolbtnFitWidth}) {
        Fit->setCheckable(true);
        FitGroup->addAction(Fit);
    }
    toolbtnMinus = Button("toolbtnMinus", QStringLiteral("-"));
    toolbtnZoomSelect = new QToolButton(toolbarMain);
    toolbtnZoomSelect->setObjectName(QStringLiteral("toolbtnZoomSelect"));
    toolbtnZoomSelect->setText(QStringLiteral("100%"));
    toolbtnZoomSelect->setPopupMode(QToolButton::InstantPopup);
    toolbarMain->addWidget(toolbtnZoomSelect);
    toolbtnPlus = Button("toolbtnPlus", QStringLiteral("+"));
    toolbtnRotate = Button("toolbtnRotate", QStringLiteral("Rotate Pages"));
    toolbarMain->addSeparator();
    toolbtnPagePrev = Button("toolbtnPagePrev", QStringLiteral("<"));
    toolbtnPageNext = Button("toolbtnPageNext", QStringLiteral(">"));
    toolpnlPageNum = new QWidget(toolbarMain);
    toolpnlPageNum->setObjectName(QStringLiteral("toolpnlPageNum"));
    // The box and its page count keep together: the tool bar's spare room
    // would widen the count's label, which shows its text at its left end
    // (a number reads left to right), away from the box in a right-to-left
    // window.
    toolpnlPageNum->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* PageLayout = new QHBoxLayout(toolpnlPageNum);
    PageLayout->setContentsMargins(4, 0, 4, 0);
    tooledtPageNum = new QLineEdit(QStringLiteral("0"), toolpnlPageNum);
    tooledtPageNum->setObjectName(QStringLiteral("tooledtPageNum"));
    tooledtPageNum->setFixedWidth(48);
    tooledtPageNum->setAlignment(Qt::AlignRight);
    toollblPages = new QLabel(QStringLiteral("/ 0"), toolpnlPageNum);
    toollblPages->setObjectName(QStringLiteral("toollblPages"));
    PageLayout->addWidget(tooledtPageNum);
    PageLayout->addWidget(toollblPages);
    toolbarMain->addWidget(toolpnlPageNum);
    toolbarMain->addSeparator();
    toolbtnHelp = Button("toolbtnHelp", QStringLiteral("Help"));
    toolbtnAssist = Button("toolbtnAssist", QStringLiteral("Support"));
}

// Can be called again, and is: the constructor calls it for the first look, and StdFormCreate
// after the translation and a possible switch to right-to-left. The direction is read afresh at
// each call, so a caller that changes it has to call this afterwards.
void TKSTVReader::ShowToolIcons()
{
    // Previous and next point the way the pages are read.
    const bool RightToLeft = layoutDirection() == Qt::RightToLeft;
    const struct {
        QAction* Action;
        std::vector<const char*> Names;
    } Commands[] = {
        {toolbtnSaveAs, {"document-save-as"}},
        {toolbtnPrint, {"document-print"}},
        {toolbtnEmail, {"mail-send"}},
        {toolbtnFind, {"edit-find"}},
        {toolbtnSelect, {"edit-select-text", "edit-select"}},
        {toolbtnHand, {"transform-browse", "hand"}},
        {toolbtnZoomGlass, {"zoom-select"}},
        {toolbtnFitPage, {"zoom-fit-page", "zoom-fit-best"}},
        {toolbtnFitWidth, {"zoom-fit-width"}},
        {toolbtnMinus, {"zoom-out"}},
        {toolbtnPlus, {"zoom-in"}},
        {toolbtnRotate, {"object-rotate-right"}},
        {toolbtnPagePrev, RightToLeft ? std::vector<const char*>{"go-previous-rtl", "go-next"}
                                      : std::vector<const char*>{"go-previous"}},
        {toolbtnPageNext,
         RightToLeft ? std::vector<const char*>{"go-next-rtl", "go-previous"} : std::vector<const char*>{"go-next"}},
        {toolbtnHelp, {"help-contents"}},
        {toolbtnAssist, {"globe", "internet-web-browser"}},
    };
    for (const auto& Command : Commands)
        ShowIconOrText(*toolbarMain, *Command.Action, ThemeIcon(Command.Names));
    const struct {
        QToolButton* Button;
        std::vector<const char*> Names;
    } Panels[] = {
        {btnLeftPages, {"view-pages-overview", "view-preview"}},
        {btnLeftBookmarks, {"bookmarks", "bookmark-new"}},
        {btnLeftSearch, {"edit-find"}},
        {btnLeftComments, {"view-pim-notes"}},
        {btnLeftDSigs, {"document-sign"}},
        {btnLeftAttachments, {"mail-attachment"}},
    };
    for (const auto& Panel : Panels)
        ShowIconOrText(*Panel.Button, ThemeIcon(Panel.Names));
}

// Makes the column of side buttons and, apart from it, the container with the stacked sheets. The
// container gets no place in a layout here; BuildComponents puts it into the splitter.
void TKSTVReader::BuildLeftSide()
{
    pnlLeftSide = new QWidget(this);
    pnlLeftSide->setObjectName(QStringLiteral("pnlLeftSide"));
    auto* SideLayout = new QVBoxLayout(pnlLeftSide);
    SideLayout->setContentsMargins(2, 2, 2, 2);
    const auto SideButton = [this, SideLayout](const char* Name, const QString& Caption, int Tag) {
        auto* Button = new QToolButton(pnlLeftSide);
        Button->setObjectName(QString::fromLatin1(Name));
        Button->setText(Caption);
        Button->setCheckable(true);
        Button->setAutoRaise(true);
        Button->setIconSize(QSize(24, 24));
        // The tag holds the panel kind, which ShowDocument reads back to ask the document about
        // that panel. The sheets are stacked in another order than the buttons (bookmarks before
        // pages), so a button's position must not be used as a sheet index.
        Button->setProperty("tag", Tag);
        SideLayout->addWidget(Button);
        return Button;
    };
    btnLeftPages = SideButton("btnLeftPages", QStringLiteral("Pages"), PanelPages);
    btnLeftBookmarks = SideButton("btnLeftBookmarks", QStringLiteral("Bookmarks"), PanelBookmarks);
    btnLeftSearch = SideButton("btnLeftSearch", QStringLiteral("Search"), PanelSearch);
    btnLeftComments = SideButton("btnLeftComments", QStringLiteral("Comments"), PanelComments);
    btnLeftDSigs = SideButton("btnLeftDSigs", QStringLiteral("Signatures"), PanelSignatures);
    btnLeftAttachments = SideButton("btnLeftAttachments", QStringLiteral("Attachments"), PanelAttachments);
    for (QToolButton* Hidden : {btnLeftComments, btnLeftDSigs, btnLeftAttachments})
        Hidden->hide();
    SideLayout->addStretch(1);

    pnlLeftContainer = new QWidget(this);
    pnlLeftContainer->setObjectName(QStringLiteral("pnlLeftContainer"));
    auto* ContainerLayout = new QVBoxLayout(pnlLeftContainer);
    ContainerLayout->setContentsMargins(0, 0, 0, 0);
    ContainerLayout->setSpacing(0);
    pnlLeftContainerTop = new QLabel(pnlLeftContainer);
    pnlLeftContainerTop->setObjectName(QStringLiteral("pnlLeftContainerTop"));
    ContainerLayout->addWidget(pnlLeftContainerTop);
    pagesLeft = new QStackedWidget(pnlLeftContainer);
    pagesLeft->setObjectName(QStringLiteral("pagesLeft"));
    const auto Sheet = [this](const char* Name) {
        auto* Page = new QWidget(pagesLeft);
        Page->setObjectName(QString::fromLatin1(Name));
        pagesLeft->addWidget(Page);
        return Page;
    };
    tabBookmarks = Sheet("tabBookmarks");
    tabPages = Sheet("tabPages");
    tabSearch = Sheet("tabSearch");
    tabComments = Sheet("tabComments");
    tabAttachments = Sheet("tabAttachments");
    tabDSigs = Sheet("tabDSigs");
    ContainerLayout->addWidget(pagesLeft, 1);
}

// Makes the three menus as children of the form and gives their items object names. Those names
// are a contract: MenuItem looks items up by them, and UpdateControls, CheckZoomMenuItem and
// ShowZoomState spell them out, so a renamed item has to be renamed there too.
void TKSTVReader::BuildMenus()
{
    const auto Item = [](QMenu* Menu, const char* Name, const QString& Caption) {
        QAction* Action = Menu->addAction(Caption);
        Action->setObjectName(QString::fromLatin1(Name));
        return Action;
    };
    const auto Separator = [](QMenu* Menu, const char* Name) {
        QAction* Action = Menu->addSeparator();
        Action->setObjectName(QString::fromLatin1(Name));
        return Action;
    };

    mnuZoom = new QMenu(this);
    mnuZoom->setObjectName(QStringLiteral("mnuZoom"));
    // The group is exclusive by default, so checking one zoom entry unchecks the one before.
    // "Custom" is part of it and takes the check when no percentage or fit entry applies.
    auto* ZoomGroup = new QActionGroup(mnuZoom);
    const auto Radio = [&](const char* Name, const QString& Caption) {
        QAction* Action = Item(mnuZoom, Name, Caption);
        Action->setCheckable(true);
        ZoomGroup->addAction(Action);
        return Action;
    };
    Radio("mnuZoomCustom", QStringLiteral("Custom"));
    for (const int Percent : ZoomMenuPercents) {
        // CheckZoomMenuItem builds the name in the same way from the same list, so 100 becomes
        // "mnuZoom100" in both places.
        const QByteArray Name = "mnuZoom" + QByteArray::number(Percent);
        QAction* Action = Radio(Name.constData(), QStringLiteral("%1 %").arg(Percent));
        // An entry of 400 or more is made but not shown. It can still be found and checked by
        // name, so a zoom at that value needs no special case.
        Action->setVisible(Percent < 400);
        Action->setChecked(Percent == 100);
    }
    Separator(mnuZoom, "mnuZoomSeparator");
    QAction* FitWidth = Radio("mnuZoomFitWidth", QStringLiteral("Fit to Width"));
    mnuZoom->setDefaultAction(FitWidth);
    Radio("mnuZoomFitPage", QStringLiteral("Fit to Page"));
    Radio("mnuZoomActualSize", QStringLiteral("Actual Size"));
    toolbtnZoomSelect->setMenu(mnuZoom);

    mnuPage = new QMenu(this);
    mnuPage->setObjectName(QStringLiteral("mnuPage"));
    auto* PageTools = new QActionGroup(mnuPage);
    // The items are made inside the braced list, which C++ evaluates from left to right, so the
    // menu shows them in the order written.
    for (QAction* Tool : {Item(mnuPage, "mnuPageSelect", QStringLiteral("&Select")),
                          Item(mnuPage, "mnuPageHand", QStringLiteral("&Hand Tool")),
                          Item(mnuPage, "mnuPageZoom", QStringLiteral("&Zoom Tool"))}) {
        Tool->setCheckable(true);
        PageTools->addAction(Tool);
    }
    Separator(mnuPage, "mnuPageSeparator1");
    auto* PageZoom = new QActionGroup(mnuPage);
    // None of the three needs to be checked, as with the fit buttons of the tool bar: the page may
    // stand at some other zoom.
    PageZoom->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* Zoom : {Item(mnuPage, "mnuPageActualSize", QStringLiteral("Actual Size")),
                          Item(mnuPage, "mnuPageFitPage", QStringLiteral("Fit Page")),
                          Item(mnuPage, "mnuPageFitWidth", QStringLiteral("Fit Width"))}) {
        Zoom->setCheckable(true);
        PageZoom->addAction(Zoom);
    }
    Separator(mnuPage, "mnuPageSeparator2");
    Item(mnuPage, "mnuPageHighlight", QStringLiteral("High&light Text"));
    Item(mnuPage, "mnuPageStickyNote", QStringLiteral("Add Sticky Note ..."));
    Item(mnuPage, "mnuPageAddBookmark", QStringLiteral("Add Bookmark ..."));
    Item(mnuPage, "mnuPageDigitalSignature", QStringLiteral("Digital Signature ..."));
    Separator(mnuPage, "mnuPageSeparator3");
    Item(mnuPage, "mnuPageRotate", QStringLiteral("&Rotate ..."));
    Separator(mnuPage, "mnuPageSeparator4");
    Item(mnuPage, "mnuPagePrint", QStringLiteral("&Print ..."));
    Item(mnuPage, "mnuPageSearch", QStringLiteral("&Find ..."));
    Separator(mnuPage, "mnuPageSeparator5");
    Item(mnuPage, "mnuPageDocProperties", QStringLiteral("&Document Properties"));

    mnuThumb = new QMenu(this);
    mnuThumb->setObjectName(QStringLiteral("mnuThumb"));
    Item(mnuThumb, "mnuThumbEnlarge", QStringLiteral("Enlarge Page Thumbnails"));
    Item(mnuThumb, "mnuThumbReduce", QStringLiteral("Reduce Page Thumbnails"));
    Separator(mnuThumb, "mnuThumbSeparator1");
    QMenu* Insert = mnuThumb->addMenu(QStringLiteral("I&nsert Pages"));
    Insert->setObjectName(QStringLiteral("mnuThumbInsertMenu"));
    // The name goes to the action that stands for the submenu in its parent menu. UpdateControls
    // hides that action under this name, and the whole submenu with it.
    Insert->menuAction()->setObjectName(QStringLiteral("mnuThumbInsert"));
    Item(Insert, "mnuThumbInsertFromFile", QStringLiteral("From File ..."));
    Item(Insert, "mnuThumbInsertFromClipboard", QStringLiteral("From Clipboard"));
    Item(mnuThumb, "mnuThumbExtract", QStringLiteral("E&xtract Pages ..."));
    Item(mnuThumb, "mnuThumbReplace", QStringLiteral("&Replace Pages ..."));
    Item(mnuThumb, "mnuThumbCrop", QStringLiteral("Crop Pages ..."));
    Item(mnuThumb, "mnuThumbNumber", QStringLiteral("Number Pages ... "));
    Item(mnuThumb, "mnuThumbRotate", QStringLiteral("Ro&tate Pages ..."));
    Separator(mnuThumb, "mnuThumbSeparator2");
    Item(mnuThumb, "mnuThumbPrint", QStringLiteral("&Print ..."));
    Separator(mnuThumb, "mnuThumbSeparator3");
    Item(mnuThumb, "mnuThumbDocProperties", QStringLiteral("&Document Properties ..."));
    FollowReadingOrderInMenus(*this);
}

void TKSTVReader::BuildStatusBar()
{
    barStatus = new QStatusBar(this);
    barStatus->setObjectName(QStringLiteral("barStatus"));
    barStatus->setSizeGripEnabled(false);
    StatusPanels = {StatusPanel(barStatus, 185), StatusPanel(barStatus, 250), StatusPanel(barStatus, 550)};
    pnlStatusProgress = new QWidget(StatusPanels[1]);
    pnlStatusProgress->setObjectName(QStringLiteral("pnlStatusProgress"));
    // The progress bar and cancel button live inside the second panel, so hiding that panel, as
    // UpdateControls does without a document, hides them as well.
    auto* ProgressLayout = new QHBoxLayout(StatusPanels[1]);
    ProgressLayout->setContentsMargins(0, 0, 0, 0);
    ProgressLayout->addWidget(pnlStatusProgress);
    auto* InnerLayout = new QHBoxLayout(pnlStatusProgress);
    InnerLayout->setContentsMargins(0, 0, 0, 0);
    barProgressStatus = new QProgressBar(pnlStatusProgress);
    barProgressStatus->setObjectName(QStringLiteral("barProgressStatus"));
    btnStatusPrinterCancel = new QToolButton(pnlStatusProgress);
    btnStatusPrinterCancel->setObjectName(QStringLiteral("btnStatusPrinterCancel"));
    InnerLayout->addWidget(barProgressStatus, 1);
    InnerLayout->addWidget(btnStatusPrinterCancel);
    barStatus->addWidget(StatusPanels[0]);
    barStatus->addWidget(StatusPanels[1]);
    barStatus->addWidget(StatusPanels[2], 1);
}

// Searches all descendants of the form by object name and gives null for an unknown one. The
// callers here use the result without a test, so the name has to match one set in BuildMenus
// exactly.
QAction* TKSTVReader::MenuItem(const char* Name) const { return findChild<QAction*>(QString::fromLatin1(Name)); }

// ---- set-up and shut-down ----------------------------------------------

void TKSTVReader::Initialize()
{
    // Clearing the flag lets StdFormCreate run. EventsConnected_ is set only after it, so Sink
    // gives null during the set-up and no handler of the host sees a half-built form. The events
    // are connected even if the set-up ended early.
    Created_ = false;
    StdFormCreate();
    EventsConnected_ = true;
}

// Swaps the whole sink under the lock. A null sink disconnects the host, which DestroyEvent uses
// once the last event is out.
void TKSTVReader::EventSinkChanged(std::shared_ptr<const FormEvents> NewSink)
{
    std::lock_guard Guard(PendingLock_);
    Sink_ = std::move(NewSink);
}

// Gives the caller its own share of the sink, so the handlers stay alive during a call even if the
// host replaces the sink from inside that very handler.
std::shared_ptr<const FormEvents> TKSTVReader::Sink() const
{
    std::lock_guard Guard(PendingLock_);
    return EventsConnected_ ? Sink_ : nullptr;
}

// Runs the set-up once, in steps that depend on one another: direction, counters, folders, texts,
// engine. A step that fails returns at once and leaves the later ones undone. Created_ is set near
// the start all the same, so StdFormDestroy still takes down whatever did get made.
void TKSTVReader::StdFormCreate()
{
    if (Created_ || Destroyed_)
        return;
    // Right-to-left reading for this control only: the host keeps its own direction.
    if (foundation::LanguageIsRightToLeft)
        setLayoutDirection(Qt::RightToLeft);
    Created_ = true;
    // -1 stands for "no active document". With the counter at 0 the first document gets id 1,
    // which is why TabChanged treats only ids above 0 as real.
    ActiveDocumentId_ = -1;
    DocumentCounter_ = 0;
    Printing_ = false;
    CancelRequested_ = false;
    Documents_.clear();
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        ScreenDpi_ = static_cast<std::int32_t>(std::lround(Screen->logicalDotsPerInch()));

    // Without a window message number the set-up goes no further: no cursors, folders, texts or
    // engine.
    RegisteredMessage_ = foundation::AppControl().WindowMessage;
    if (RegisteredMessage_ == 0)
        return;
    LoadViewCursors();

    HostFolder_ = HostExecutableFolder();
    InstallFolder_ = WithTrailingSlash(QString::fromStdString(foundation::GetInstallationPath()));
    // The installation folder comes first and the host's own folder is the fallback. If both are
    // empty the engine path below is a bare file name and fails the absolute path test.
    EngineFolder_ = InstallFolder_.isEmpty() ? HostFolder_ : InstallFolder_;
    // Print copies and text-index files: in the user's private folder only.
    TempFolder_ = foundation::PrivateTempFolderW();
    FontsFolder_ = QString::fromStdString(foundation::GetWindowsFontPath());
    if (FontsFolder_.isEmpty())
        return;
    UserDataFolder_ = foundation::UserAppDataKSTVPath(true);
    platform::MarkStart("folders and settings");

    try {
        auto Translator = std::make_unique<foundation::TTranslateObjElPack>();
        Translator->SetScreenDpi(ScreenDpi_);
        Translator->LoadTranslations();
        Translator->SetLanguage(foundation::LanguageNumber);
        Translator->AddSectionAlias(QStringLiteral("TfrmMain"), QStringLiteral("TKSTVReader"));
        Translator->TranslateForm(this);
        // The member is filled only after the texts are loaded and the form translated. If loading
        // throws, Translator_ stays as it was, and code that finds it set can count on a complete
        // table.
        Translator_ = std::move(Translator);
    } catch (const foundation::ResourceNotFound& Missing) {
        // Without its table the control has no texts: the set-up ends here,
        // and says why.
        std::fprintf(stderr, "kstv: %s; the reader control is not set up\n", Missing.what());
        return;
    }
    // The tips take the translated texts, the arrows the reading order.
    ShowToolIcons();
    platform::MarkStart("translations");

    // The engine is loaded with the current folder switched to its own.
    const QString Saved = QDir::currentPath();
    if (!EngineFolder_.isEmpty())
        QDir::setCurrent(EngineFolder_);
    const std::string EnginePath = (EngineFolder_ + QString::fromLatin1(EngineFileName)).toStdString();
    // The path must be absolute. A bare name would be left to the system loader's search path,
    // which could find a library from some other folder.
    EngineLoaded_ = std::filesystem::path(EnginePath).is_absolute() && LoadEngineLibrary(EnginePath);
    // The current folder belongs to the whole process, host included, so it is put back before the
    // result is looked at, after a failed load too.
    QDir::setCurrent(Saved);
    if (!EngineLoaded_)
        return;
    platform::MarkStart("engine loaded");

    // Brings all controls into the state for "no document" now that the set-up is complete.
    UpdateControls(nullptr);
    // The strip's label and button sit in a layout, which Qt mirrors itself
    // under the right-to-left direction.
}

// Takes the form down once; later calls, and a call on a form never set up, return at once. The
// order follows who uses what: waiting threads, print thread, documents, texts, engine. The engine
// goes last because the documents and the print thread may still need it while they stop.
void TKSTVReader::StdFormDestroy()
{
    if (!Created_ || Destroyed_)
        return;
    // Set before the pending passwords are answered. A request that comes in later sees the flag
    // under PendingLock_ and is refused, and one that came earlier is already in the list and gets
    // cancelled, so none falls between.
    Destroyed_ = true;
    // Nobody waits for a password any more: requests of other threads are
    // cancelled and an open prompt is closed, so no thread stays blocked on
    // the user interface while it shuts down.
    AnswerPendingPasswords();
    if (OpenPasswordDialog_)
        OpenPasswordDialog_->reject();
    // The print thread uses the engine: it stops before the engine goes.
    if (StopPrintCommand)
        StopPrintCommand();
    // Each document stops its own threads.
    std::vector<DocumentEntry> Closing = std::move(Documents_);
    Documents_.clear();
    ActiveDocumentId_ = -1;
    for (DocumentEntry& Entry : Closing) {
        // The document goes before its sheet, since it was given that sheet to work in.
        Entry.Document.reset();
        if (Entry.Sheet) {
            const int Index = pagesMain->indexOf(Entry.Sheet);
            if (Index >= 0)
                pagesMain->removeTab(Index);
            delete Entry.Sheet;
        }
    }
    // Documents were handed this translator as a bare pointer, so it has to outlive them.
    Translator_.reset();
    if (EngineLoaded_) {
        EngineLoaded_ = false;
        UnloadEngineLibrary();
    }
}

// Cancels the waiting requests and wakes their threads. The list is swapped out under PendingLock_
// and the requests are settled after it is released, so the woken threads don't run into a lock
// still held here. A request settled already is skipped.
void TKSTVReader::AnswerPendingPasswords()
{
    std::vector<std::shared_ptr<PendingPassword>> Pending;
    {
        std::lock_guard Guard(PendingLock_);
        Pending.swap(PendingPasswords_);
    }
    for (const auto& Request : Pending)
        if (Request->Settle({}, true))
            Request->Answered.Set();
}

// ---- tabs ----------------------------------------------------------------

TKSTVReader::DocumentEntry* TKSTVReader::FindDocument(std::int32_t Id)
{
    for (DocumentEntry& Entry : Documents_)
        if (Entry.Id == Id)
            return &Entry;
    return nullptr;
}

// Gives null when no document is active. The id is looked up each time instead of a pointer being
// kept, so a closed document can't be returned.
TabDocument* TKSTVReader::GetCurrentDocument() const
{
    for (const DocumentEntry& Entry : Documents_)
        if (Entry.Id == ActiveDocumentId_)
            return Entry.Document.get();
    return nullptr;
}

// Adds the tab first, because the document needs a sheet to open into, and takes it away again if
// the open fails. On success the entry goes into Documents_ and the tab becomes the current one.
// Open may ask for a password and so run a nested event loop, in which tabs can change or the form
// can be shut down.
void TKSTVReader::OpenDocument(const QString& Name)
{
    if (Destroyed_)
        return;
    const QString FileName = Name.trimmed();
    // The number is used up even when the open fails, so an id is not given out twice and can't
    // point to the wrong document.
    const std::int32_t Id = ++DocumentCounter_;

    auto* Sheet = new QWidget;
    Sheet->setObjectName(QStringLiteral("tabDocument%1").arg(Id));
    // Must be set before addTab: adding the first tab makes it current and calls TabChanged at
    // once, which reads the property. The document is not in Documents_ yet, so ShowDocument finds
    // nothing and returns.
    Sheet->setProperty(TabIdProperty, Id);
    auto* SheetLayout = new QVBoxLayout(Sheet);
    SheetLayout->setContentsMargins(0, 0, 0, 0);
    pagesMain->addTab(Sheet, QString());

    TabDocumentParts Parts;
    Parts.Owner = this;
    Parts.DocumentSheet = Sheet;
    Parts.LeftContainer = pnlLeftContainer;
    Parts.BookmarksSheet = tabBookmarks;
    Parts.PagesSheet = tabPages;
    Parts.SearchSheet = tabSearch;
    Parts.TabIndex = Id;
    Parts.Translator = Translator_.get();
    Parts.TempFolder = TempFolder_;
    Parts.DataFolder = UserDataFolder_;
    Parts.StatusBar = barStatus;
    Parts.PageNumberEdit = tooledtPageNum;
    Parts.PageCountLabel = toollblPages;
    Parts.PageMenu = mnuPage;
    Parts.ThumbMenu = mnuThumb;
    std::unique_ptr<TabDocument> Document = DocumentFactory ? DocumentFactory(Parts) : nullptr;
    bool Opened = false;
    if (Document) {
        // The handlers are attached before Open, since Open itself may ask for a password.
        Document->OnOpenLink = [this](TabDocument& Sender, const QString& File, std::uint32_t Page) {
            DocumentOpenLink(Sender, File, Page);
        };
        Document->OnPasswordRequest = [this](TabDocument& Sender, const QString& File, QString& Password,
                                             std::int32_t Attempt, bool& Cancel) {
            DocumentPasswordRequest(&Sender, File, Password, Attempt, Cancel);
        };
        Document->OnZoomChanged = [this](TabDocument& Sender, double Zoom) { DocumentZoomChanged(Sender, Zoom); };
        Document->OnSelectionChanged = [this](TabDocument& Sender, std::int32_t Count) {
            DocumentSelectionChanged(Sender, Count);
        };
        InOpen_ = true;
        Opened = Document->Open(FileName);
        InOpen_ = false;
    }
    if (Destroyed_)
        return; // the form went down while the document asked for a password
    if (!Opened) {
        // The document goes before the sheet it was given. The tab's index is looked up again
        // because other tabs may have come or gone during Open.
        Document.reset();
        const int Index = pagesMain->indexOf(Sheet);
        if (Index >= 0)
            pagesMain->removeTab(Index);
        delete Sheet;
        const QString Text = Translator_ ? Translator_->TranslateKey(QStringLiteral("TfrmMain.IDS_1")) : QString();
        // The file is named: of several files opened at once, the box says
        // which one failed.
        if (MessageBox)
            MessageBox((Text.isEmpty() ? QStringLiteral("The selected document can not be opened.") : Text) +
                           QStringLiteral("\n\n") + QDir::toNativeSeparators(FileName),
                       true);
        return;
    }

    const int Index = pagesMain->indexOf(Sheet);
    pagesMain->setTabText(Index, QFileInfo(FileName).fileName());
    pagesMain->setTabToolTip(Index, FileName);
    // Kept because Document is moved from on the next line. The object itself stays where it is on
    // the heap, so the pointer remains good even if the vector moves its entries.
    TabDocument* Opening = Document.get();
    Documents_.push_back({Id, Sheet, std::move(Document)});
    // A first tab is current already, so no signal would follow and the document is shown
    // directly. For a later tab the change of index calls TabChanged, which hides the old document
    // and shows this one.
    if (pagesMain->currentIndex() == Index)
        ShowDocument(Id);
    else
        pagesMain->setCurrentIndex(Index);
    TabChanged(pagesMain->currentIndex()); // close buttons follow the active tab

    QString Refusal;
    if (!Opening->GetPermissionText(PermissionFillForms, Refusal) && MessageBox)
        MessageBox(Refusal, false);
}

// Makes the document of the new tab the active one. Say document 1 is active and the tab of
// document 2 is chosen: 1 is hidden, the active id becomes -1, then ShowDocument(2) sets it to 2.
// Called again for the same tab, it only refreshes the close buttons.
void TKSTVReader::TabChanged(int Index)
{
    // Only the active tab shows its close button.
    QTabBar* Bar = pagesMain->tabBar();
    for (int I = 0; I < Bar->count(); ++I)
        for (const auto Side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (QWidget* Close = Bar->tabButton(I, Side))
                Close->setVisible(I == Index);
    QWidget* Sheet = pagesMain->widget(Index);
    // Index is -1 when the last tab has gone; there is no sheet then and the id becomes -1 too.
    const std::int32_t Id = Sheet ? Sheet->property(TabIdProperty).toInt() : -1;
    if (ActiveDocumentId_ != -1 && ActiveDocumentId_ != Id)
        HideDocument(ActiveDocumentId_);
    else if (Documents_.empty())
        HideDocument(-1);
    if (Id > 0)
        ShowDocument(Id);
}

// Sets the side panels to what this document last showed, shows it, and only then records it as
// active and updates the controls. Returns at once for the active document or an unknown id. It
// doesn't hide the previous document: TabChanged has to do that first.
void TKSTVReader::ShowDocument(std::int32_t Id)
{
    if (Id == ActiveDocumentId_)
        return;
    DocumentEntry* Entry = FindDocument(Id);
    if (!Entry)
        return;
    TabDocument& Document = *Entry->Document;
    bool AnyShown = false;
    for (const SidePanel& P : SidePanels()) {
        const int Kind = P.Button->property("tag").toInt();
        // Only these three kinds depend on the document here; the other side buttons are left as
        // they are.
        if (Kind != PanelBookmarks && Kind != PanelPages && Kind != PanelSearch)
            continue;
        if (Document.HasPanelContent(Kind)) {
            P.Sheet->setEnabled(true);
            P.Button->setEnabled(true);
            if (Document.IsLeftPanelShown(Kind)) {
                pnlLeftContainer->resize(Document.GetLeftPanelWidth(Kind), pnlLeftContainer->height());
                ShowSidePanelSheet(P);
                P.Button->setChecked(true);
                AnyShown = true;
            } else {
                P.Button->setChecked(false);
            }
        } else {
            P.Sheet->setEnabled(false);
            P.Button->setEnabled(false);
            P.Button->setChecked(false);
        }
    }
    pnlLeftContainer->setVisible(AnyShown);
    if (AnyShown) {
        QList<int> Sizes = splitterMain->sizes();
        if (Sizes.size() == 2) {
            const int Width = pnlLeftContainer->width();
            // The panel gets its width out of the sum of both panes, so the splitter's total stays
            // the same. Sizes of 150 and 850 with a panel width of 200 become 200 and 800. A panel
            // wider than the total leaves the pages 0 instead of a negative size.
            Sizes = {Width, std::max(0, Sizes[0] + Sizes[1] - Width)};
            splitterMain->setSizes(Sizes);
        }
    }
    if (!Document.IsShown())
        Document.Show();
    ActiveDocumentId_ = Id;
    UpdateControls(&Document);
    if (!ResizeHandlerSet_) {
        ResizeHandlerSet_ = true;
        pnlPagesMain->installEventFilter(this);
    }
}

// With no documents left, the id doesn't matter and the controls go to their empty state.
// Otherwise the document is hidden and the active id cleared, so that the next ShowDocument isn't
// turned away as a repeat. An unknown id, such as -1, changes nothing.
void TKSTVReader::HideDocument(std::int32_t Id)
{
    if (Documents_.empty()) {
        UpdateControls(nullptr);
        return;
    }
    if (DocumentEntry* Entry = FindDocument(Id)) {
        Entry->Document->Hide();
        ActiveDocumentId_ = -1;
    }
}

void TKSTVReader::CloseDocument(std::int32_t Id)
{
    for (auto It = Documents_.begin(); It != Documents_.end(); ++It)
        if (It->Id == Id) {
            // The document is taken out of the list, and the active id cleared, before it is
            // destroyed. Anything that runs during its destruction, such as a callback to the
            // form, then can't find it through FindDocument or GetCurrentDocument.
            std::unique_ptr<TabDocument> Closing = std::move(It->Document);
            Documents_.erase(It);
            if (ActiveDocumentId_ == Id)
                ActiveDocumentId_ = -1;
            Closing.reset();
            return;
        }
}

void TKSTVReader::TabCloseRequested(int Index)
{
    QWidget* Sheet = pagesMain->widget(Index);
    if (!Sheet)
        return;
    const std::int32_t Id = Sheet->property(TabIdProperty).toInt();
    // The document closes before its tab is removed. Removing the current tab calls TabChanged for
    // its neighbour, and as the active id is already -1, that only has to show the neighbour and
    // not hide the closed one.
    CloseDocument(Id);
    pagesMain->removeTab(pagesMain->indexOf(Sheet));
    delete Sheet;
    if (Documents_.empty())
        HideDocument(-1);
}

// In a fit mode a new size means a new zoom, so the mode is applied first and the resulting
// percentage read after it.
void TKSTVReader::PagesMainResized()
{
    TabDocument* Document = GetCurrentDocument();
    if (Document && Document->IsShown()) {
        Document->ReapplyFitMode();
        ShowZoomText(Document->ZoomPercent());
    }
}

// ---- control states --------------------------------------------------------

void TKSTVReader::ShowPleaseFillForm(bool Show)
{
    // Without the message the strip stays as a thin 4 pixel gap above the tabs. The gradient below
    // runs from 0 to 25, the full height of the shown strip, so the two numbers belong together.
    pnlMainTop->setFixedHeight(Show ? 25 : 4);
    pnlMainTop->setAutoFillBackground(Show);
    if (Show) {
        QPalette Palette = pnlMainTop->palette();
        QLinearGradient Gradient(0, 0, 0, 25);
        Gradient.setColorAt(0, QColor(0xFF, 0xF8, 0xDC));
        Gradient.setColorAt(1, QColor(0xF0, 0xD8, 0x90));
        Palette.setBrush(QPalette::Window, Gradient);
        pnlMainTop->setPalette(Palette);
    } else {
        pnlMainTop->setPalette(QPalette());
    }
    lblPleaseFillForm->setVisible(Show);
}

void TKSTVReader::SetLeftPanelsForNoDocument()
{
    for (QWidget* Sheet : {tabBookmarks, tabPages, tabSearch})
        Sheet->setEnabled(false);
    for (QToolButton* Button :
         {btnLeftPages, btnLeftBookmarks, btnLeftSearch, btnLeftComments, btnLeftDSigs, btnLeftAttachments}) {
        Button->setChecked(false);
        Button->setEnabled(false);
    }
    pnlLeftContainer->hide();
}

// Sets the buttons, menus and strip for the given document, or for none when it is null. It reads
// the state from the document and doesn't change it, so it can be called whenever the active
// document changes.
void TKSTVReader::UpdateControls(TabDocument* Document)
{
    const bool Has = Document != nullptr;
    for (QAction* Action :
         {toolbtnSaveAs, toolbtnEmail, toolbtnFind, toolbtnSelect, toolbtnHand, toolbtnZoomGlass, toolbtnFitPage,
          toolbtnFitWidth, toolbtnMinus, toolbtnPlus, toolbtnPagePrev, toolbtnPageNext})
        Action->setEnabled(Has);
    toolbtnZoomSelect->setEnabled(Has);
    tooledtPageNum->setEnabled(Has);
    // Print needs a document and a printer. If no printer is listed the button is left as it was,
    // which after the call with null at the end of the set-up is disabled.
    if (!Has)
        toolbtnPrint->setEnabled(false);
    else if (!foundation::Printer().Printers().isEmpty())
        toolbtnPrint->setEnabled(true);
    toolbtnRotate->setVisible(false);
    toolbtnRotate->setEnabled(false);
    toolbtnHelp->setEnabled(true);
    toolbtnAssist->setEnabled(true);

    if (Has) {
        const char* ToolItems[] = {"mnuPageSelect", "mnuPageHand", "mnuPageZoom"};
        QAction* ToolButtons[] = {toolbtnSelect, toolbtnHand, toolbtnZoomGlass};
        const std::int32_t Tool = Document->MouseTool();
        // Tools count from 1 and the arrays from 0, so tool 2 checks toolbtnHand and mnuPageHand.
        // A number outside 1 to 3 leaves the checks alone instead of reading past the arrays.
        if (Tool >= 1 && Tool <= 3) {
            ToolButtons[Tool - 1]->setChecked(true);
            MenuItem(ToolItems[Tool - 1])->setChecked(true);
        }
        ShowZoomState(Document->ZoomPercent(), Document->ZoomMode());
        tooledtPageNum->setText(QString::number(Document->CurrentPage()));
        toollblPages->setText(QStringLiteral("/ %1").arg(Document->GetPageCount()));
    } else {
        SetLeftPanelsForNoDocument();
    }

    for (const char* Name :
         {"mnuPageSelect", "mnuPageHand", "mnuPageZoom", "mnuPageActualSize", "mnuPageFitPage", "mnuPageFitWidth",
          "mnuPageRotate", "mnuPagePrint", "mnuPageSearch", "mnuPageDocProperties"})
        MenuItem(Name)->setEnabled(Has);
    for (const char* Name : {"mnuPageHighlight", "mnuPageStickyNote", "mnuPageAddBookmark", "mnuPageDigitalSignature",
                             "mnuPageSeparator3"})
        MenuItem(Name)->setVisible(false);
    for (const char* Name : {"mnuPageSeparator1", "mnuPageSeparator2", "mnuPageSeparator4", "mnuPageSeparator5"})
        MenuItem(Name)->setVisible(true);

    for (const char* Name : {"mnuThumbRotate", "mnuThumbPrint", "mnuThumbDocProperties"})
        MenuItem(Name)->setEnabled(Has);
    for (const char* Name : {"mnuThumbEnlarge", "mnuThumbReduce"})
        MenuItem(Name)->setVisible(Has);
    MenuItem("mnuThumbSeparator1")->setVisible(!Has);
    for (const char* Name : {"mnuThumbSeparator2", "mnuThumbSeparator3"})
        MenuItem(Name)->setVisible(true);
    for (const char* Name : {"mnuThumbInsert", "mnuThumbExtract", "mnuThumbReplace", "mnuThumbCrop", "mnuThumbNumber"})
        MenuItem(Name)->setVisible(false);

    // The strip appears only if the document has form fields and also allows them to be filled in.
    // Has is tested first, so a null document isn't asked.
    ShowPleaseFillForm(Has && Document->HasFormFields() && Document->HasPermission(PermissionFillForms));
    btnFormHighlight->hide();
    if (!Has)
        StatusPanels[1]->setVisible(false);
}

void TKSTVReader::ShowZoomText(double Zoom)
{
    toolbtnZoomSelect->setText(QStringLiteral("%1%").arg(std::lround(Zoom)));
}

void TKSTVReader::CheckZoomMenuItem(double Zoom)
{
    // The exact zoom is rounded before it is compared: 99.6 counts as 100 and checks that entry if
    // the list has it. A value that matches no entry goes to "Custom".
    const long Rounded = std::lround(Zoom);
    for (const int Percent : ZoomMenuPercents)
        if (Rounded == Percent) {
            const QByteArray Name = "mnuZoom" + QByteArray::number(Percent);
            MenuItem(Name.constData())->setChecked(true);
            return;
        }
    MenuItem("mnuZoomCustom")->setChecked(true);
}

// The mode decides which entry is checked, not the number: a page fitted to the width at exactly
// 100 % still checks "Fit to Width" and not the 100 % entry. The text on the button shows the
// percentage in either case.
void TKSTVReader::ShowZoomState(double Zoom, std::uint8_t Mode)
{
    ShowZoomText(Zoom);
    switch (Mode) {
    case ZoomFitWidth:
        MenuItem("mnuZoomFitWidth")->setChecked(true);
        MenuItem("mnuPageFitWidth")->setChecked(true);
        toolbtnFitWidth->setChecked(true);
        break;
    case ZoomFitPage:
        MenuItem("mnuZoomFitPage")->setChecked(true);
        MenuItem("mnuPageFitPage")->setChecked(true);
        toolbtnFitPage->setChecked(true);
        break;
    default: CheckZoomMenuItem(Zoom); break;
    }
}

// Leaves neither fit button checked, which FitGroup allows through its optional exclusion.
void TKSTVReader::ReleaseFitButtons()
{
    for (QAction* Fit : {toolbtnFitPage, toolbtnFitWidth})
        if (Fit->isChecked())
            Fit->setChecked(false);
}

void TKSTVReader::SetShowToolbar(bool On) { toolbarMain->setVisible(On); }

// ---- document handlers -------------------------------------------------------

void TKSTVReader::DocumentOpenLink(TabDocument&, const QString& FileName, std::uint32_t Page)
{
    // A link opens only an existing regular file; a folder, a missing file or an empty name is
    // ignored without a message.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return;
    const std::size_t Before = Documents_.size();
    OpenDocument(FileName);
    // Only a document that has just opened goes to the page: after a failed
    // open the active tab is another file's.
    if (Documents_.size() <= Before || Page == 0)
        return;
    // The active document must also be the newest entry. Page 0 means the link names no page and
    // was dealt with above.
    if (TabDocument* Active = GetCurrentDocument(); Active && Active == Documents_.back().Document.get())
        Active->GotoPage(static_cast<std::int32_t>(Page));
}

void TKSTVReader::DocumentPasswordRequest(TabDocument*, const QString& FileName, QString& Password,
                                          std::int32_t Attempt, bool& Cancel)
{
    // Starts from "not cancelled, no password", so each way out below either fills in Password or
    // sets Cancel. It opens a modal prompt and has to run on the form's thread; RequestPassword
    // takes care of that for others.
    Cancel = false;
    Password.clear();
    if (Destroyed_ || !PasswordDialog) {
        Cancel = true;
        return;
    }
    const auto Text = [this](const char* Key, const char* English) { return FormText(Key, English); };
    // The caption names the file that asks (several may open at once).
    const QString Caption = Text("TFRMMAIN.IDS_PASSWORD_PROMPT_CAPTION", "Password protected document") +
                            QStringLiteral(" - ") + QFileInfo(FileName).fileName();
    const QString Prompt =
        Attempt == 1 ? Text("TFRMMAIN.IDS_PASSWORD_PROMPT", "This document is password protected.  In order to view "
                                                            "this document, please enter the correct password.")
                     : Text("TFRMMAIN.IDS_PASSWORD_PROMPT_FAILED",
                            "The password confirmation does not match.  Please try again.");
    QString Entered;
    if (PasswordDialog(this, Caption, Prompt, Entered) && !Destroyed_)
        Password = Entered;
    else
        Cancel = true;
}

// Can be called from any thread and returns when there is an answer. Another thread puts a record
// into PendingPasswords_, queues the prompt to the form's thread and waits. Three sides can settle
// the record: the prompt, AnswerPendingPasswords at shut-down, or the asker itself when Terminate
// is set. The first one counts.
void TKSTVReader::RequestPassword(const QString& FileName, QString& Password, std::int32_t Attempt, bool& Cancel,
                                  platform::Event* Terminate)
{
    // On the form's own thread the prompt is opened directly. Queuing it and then waiting would
    // block the very thread that has to show it.
    if (QThread::currentThread() == thread()) {
        DocumentPasswordRequest(nullptr, FileName, Password, Attempt, Cancel);
        return;
    }
    auto Request = std::make_shared<PendingPassword>();
    Request->FileName = FileName;
    Request->Attempt = Attempt;
    {
        std::lock_guard Guard(PendingLock_);
        // The test and the push happen under one lock, so a request is either refused here or in
        // the list when the shut-down empties it.
        if (Destroyed_) {
            Password.clear();
            Cancel = true;
            return;
        }
        PendingPasswords_.push_back(Request);
    }
    // The queued function shares ownership of the record, so the record lives on if the asker has
    // gone. Since the form is the context object, Qt drops the call when the form is destroyed
    // first; by then the shut-down has answered the request.
    QMetaObject::invokeMethod(
        this,
        [this, Request] {
            if (!Request->IsSettled()) { // else the asker gave up before the form got to it
                QString Entered;
                bool Cancelled = true;
                DocumentPasswordRequest(nullptr, Request->FileName, Entered, Request->Attempt, Cancelled);
                if (Request->Settle(Entered, Cancelled))
                    Request->Answered.Set();
            }
            std::lock_guard Guard(PendingLock_);
            std::erase(PendingPasswords_, Request);
        },
        Qt::QueuedConnection);

    // Without a Terminate event the thread waits for the answer alone, which comes from the prompt
    // or from the form's shut-down.
    if (Terminate)
        platform::WaitForAnyEvent({&Request->Answered, Terminate});
    else
        Request->Answered.Wait();
    // A caller that is stopping answers for itself and the form's later answer
    // goes nowhere. The form is not touched again: it may be closing, which
    // answered this request.
    Request->Settle({}, true);
    std::lock_guard Guard(Request->Lock);
    Password = Request->Password;
    Cancel = Request->Cancel;
}

// Counts only requests still open. One whose asker gave up stays in the list until the queued
// function removes it, so the size of the list alone could be too high.
std::size_t TKSTVReader::PendingPasswordCount() const
{
    std::lock_guard Guard(PendingLock_);
    return std::count_if(PendingPasswords_.begin(), PendingPasswords_.end(),
                         [](const std::shared_ptr<PendingPassword>& Request) { return !Request->IsSettled(); });
}

// A fit mode keeps its item checked whatever zoom it comes to (a resize
// brings fit width to any percentage); a fixed zoom checks its percentage or
// "Custom".
void TKSTVReader::DocumentZoomChanged(TabDocument& Sender, double Zoom) { ShowZoomState(Zoom, Sender.ZoomMode()); }

void TKSTVReader::DocumentSelectionChanged(TabDocument&, std::int32_t) {}

// ---- properties ---------------------------------------------------------------

void TKSTVReader::SetColor(std::uint32_t Color)
{
    Properties_.Color = Color;
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, OleColorToQColor(Color));
    setPalette(Palette);
    setAutoFillBackground(true);
}

void TKSTVReader::SetCursorCode(std::int16_t Code)
{
    Properties_.Cursor = Code;
    // Code 0 means "no cursor of its own": the form then shows the cursor of its parent, which an
    // explicit arrow would hide.
    if (Code == 0)
        unsetCursor();
    else
        setCursor(CursorFromCode(Code));
}

bool TKSTVReader::IsFormActive() const { return isActiveWindow(); }

// ---- events -------------------------------------------------------------------

void TKSTVReader::ActivateEvent()
{
    if (const auto S = Sink(); S && S->OnActivate)
        S->OnActivate();
}

void TKSTVReader::ClickEvent()
{
    if (const auto S = Sink(); S && S->OnClick)
        S->OnClick();
}

void TKSTVReader::CreateEvent()
{
    // Does nothing if Initialize has already done the set-up. It comes before the handler, so
    // OnCreate finds the form set up.
    StdFormCreate();
    if (const auto S = Sink(); S && S->OnCreate)
        S->OnCreate();
}

void TKSTVReader::DblClickEvent()
{
    if (const auto S = Sink(); S && S->OnDblClick)
        S->OnDblClick();
}

void TKSTVReader::DeactivateEvent()
{
    if (const auto S = Sink(); S && S->OnDeactivate)
        S->OnDeactivate();
}

// May be called by the host and again by the destructor; OnDestroy goes out at most once. On the
// first call the form is taken down, the handler called and the sink dropped. A second call stops
// at one of the two tests: the upper one if the form was never set up, the lower one if it was.
void TKSTVReader::DestroyEvent()
{
    if (Destroyed_ && !Created_)
        return;
    const bool First = !Destroyed_;
    StdFormDestroy();
    Destroyed_ = true;
    if (!First)
        return;
    if (const auto S = Sink(); S && S->OnDestroy)
        S->OnDestroy();
    EventSinkChanged(nullptr);
}

void TKSTVReader::PaintEvent()
{
    if (const auto S = Sink(); S && S->OnPaint)
        S->OnPaint();
}

// Offers the key's character to the sink, which may change it through the reference. Unchanged
// gives false and the key goes its normal way; 0 swallows it; any other character is sent on in
// its place. If the sink turns "a" into "A", the receiver gets a new event with the text "A" and
// the old key code.
bool TKSTVReader::KeyPressEvent(QObject* Receiver, QKeyEvent* Key)
{
    const QString Text = Key->text();
    // Keys without text, such as the arrows or F1, are not offered to the sink at all.
    if (Text.isEmpty())
        return false;
    const auto S = Sink();
    if (!S || !S->OnKeyPress)
        return false;
    const char16_t Original = Text.at(0).unicode();
    char16_t Changed = Original;
    S->OnKeyPress(Changed);
    if (Changed == Original)
        return false;
    if (Changed != 0) {
        // The key goes on as the character the sink chose.
        QKeyEvent Replaced(QEvent::KeyPress, Key->key(), Key->modifiers(), QString(QChar(Changed)), Key->isAutoRepeat(),
                           static_cast<ushort>(Key->count()));
        Replaced.setAccepted(false);
        if (!Replaying_) {
            // While this is set, eventFilter and keyPressEvent let keys pass without asking the
            // sink, so the replaced character isn't offered a second time.
            Replaying_ = true;
            if (Receiver == this)
                QWidget::keyPressEvent(&Replaced);
            else
                QCoreApplication::sendEvent(Receiver, &Replaced);
            Replaying_ = false;
        }
    }
    // The original key counts as handled whether it was swallowed or replaced, so it doesn't reach
    // the control as well.
    Key->accept();
    return true;
}

// Qt hands the same event object from a control to its parents, so the address tells a repeat. The
// time stamp is compared too, because a later key event may be created at the same address.
bool TKSTVReader::IsPreviewed(const QKeyEvent* Key) const
{
    return Key == Previewed_ && Key->timestamp() == PreviewedTime_;
}

bool TKSTVReader::event(QEvent* Event)
{
    // The sink hears about the change before the base class handles it. Qt sends these events to
    // the widgets of a window, so they follow the host window that holds the form.
    switch (Event->type()) {
    case QEvent::WindowActivate: ActivateEvent(); break;
    case QEvent::WindowDeactivate: DeactivateEvent(); break;
    default: break;
    }
    return QWidget::event(Event);
}

bool TKSTVReader::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == pnlPagesMain && Event->type() == QEvent::Resize) {
        PagesMainResized();
        return false;
    }
    // With KeyPreview the form sees the keys of its controls first.
    if (Event->type() == QEvent::KeyPress && Properties_.KeyPreview && Watched != this && Watched->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(Watched))) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        // A key that a control leaves goes on to its parents: seen once; a
        // key the sink replaced is not seen again.
        if (Replaying_ || IsPreviewed(Key))
            return false;
        Previewed_ = Key;
        PreviewedTime_ = Key->timestamp();
        // True stops the event here, so the control never gets a key that the sink swallowed or
        // replaced.
        return KeyPressEvent(Watched, Key);
    }
    return QWidget::eventFilter(Watched, Event);
}

void TKSTVReader::paintEvent(QPaintEvent* Event)
{
    QWidget::paintEvent(Event);
    PaintEvent();
}

void TKSTVReader::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    // A click counts only if the left button is let go inside the form; dragging out before
    // letting go cancels it.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        ClickEvent();
}

void TKSTVReader::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    DblClickEvent();
}

void TKSTVReader::keyPressEvent(QKeyEvent* Event)
{
    // Keys that reach the form itself (its own, or unhandled by a control
    // when the form has not seen them first).
    if (!Replaying_ && !IsPreviewed(Event) && KeyPressEvent(this, Event))
        return;
    QWidget::keyPressEvent(Event);
}

void TKSTVReader::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // OnCreate goes out with the first show after Initialize. A show before that leaves the flag
    // clear, so the event isn't used up while no sink can receive it; hiding and showing the form
    // later doesn't repeat it.
    if (!CreateEventFired_ && EventsConnected_) {
        CreateEventFired_ = true;
        CreateEvent();
    }
}

} // namespace kstv
