// The reader control's form (TKSTVReader): a tool bar, a left side bar, one
// tab per open document and a status bar. It sets itself up once (translator,
// folders, engine), opens documents in tabs, switches and closes them, keeps
// the state of its controls, and answers the handlers its documents call
// back (links to other files, password prompts, zoom changes). Its host
// (the COM face) reads and writes the form's properties and receives the
// form's events.
//
// Everything here runs on the thread that owns the form; a password request
// of another thread is handed to that thread (RequestPassword).
#pragma once

#include "reader/ui/tab_document.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QAction;
class QActionGroup;
class QDialog;
class QUrl;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace foundation {
class TTranslateObjElPack;
class TTntSaveDialogEx;
} // namespace foundation

namespace platform {
class Event;
}

namespace kstv {

// The form's events, as the host receives them. OnKeyPress gets the key's
// UTF-16 unit and may change it (0 swallows the key).
struct FormEvents {
    std::function<void()> OnActivate;
    std::function<void()> OnClick;
    std::function<void()> OnCreate;
    std::function<void()> OnDblClick;
    std::function<void()> OnDeactivate;
    std::function<void()> OnDestroy;
    std::function<void(char16_t& Key)> OnKeyPress;
    std::function<void()> OnPaint;
};

// The form's own properties that Qt keeps no counterpart of, with their
// defaults; the host reads and writes them through the COM face.
struct FormPropertyBag {
    bool Visible = true;
    bool AutoScroll = false;
    bool AutoSize = false;
    bool KeyPreview = false;
    std::int32_t PixelsPerInch = 96;
    std::int32_t PrintScale = 1; // TxPrintScale: poProportional
    bool Scaled = true;
    bool DropTarget = false;
    QString HelpFile;
    bool DoubleBuffered = false;
    bool AlignDisabled = false;
    std::int32_t VisibleDockClientCount = 0;
    std::int16_t Cursor = 0;   // the class library's cursor code; 0 the default
    std::int32_t HelpType = 1; // TxHelpType: htContext
    QString HelpKeyword;
    std::uint32_t Color = 0x8000000F; // clBtnFace
};

// The zoom menu's percentage items, in menu order (the first three hidden).
inline constexpr int ZoomMenuPercents[] = {600, 500, 400, 300, 200, 150, 100, 50, 25};

// A colour as the COM face carries it (OLE_COLOR): red in the low byte, or
// with the high bit set a system colour index.
QColor OleColorToQColor(std::uint32_t Color);
// A cursor code of the class library (crDefault 0, crArrow -2, ...; the page
// view's own cursors 10..13).
QCursor CursorFromCode(std::int16_t Code);

class TKSTVReader : public QWidget {
    Q_OBJECT

public:
    explicit TKSTVReader(QWidget* Parent = nullptr);
    ~TKSTVReader() override;

    // The framework's set-up: clears the created flag, runs StdFormCreate and
    // connects the event forwarders.
    void Initialize();
    // The container's event handlers (none to stop forwarding).
    void EventSinkChanged(std::shared_ptr<const FormEvents> Sink);

    // Start-up and shut-down (once each; StdFormDestroy also runs when the
    // form is destroyed).
    void StdFormCreate();
    void StdFormDestroy();
    bool Created() const { return Created_; }
    // The engine was loaded by the start-up and not yet unloaded.
    bool EngineLoaded() const { return EngineLoaded_; }

    // Tabs.
    void OpenDocument(const QString& FileName);
    TabDocument* GetCurrentDocument() const;
    void ShowDocument(std::int32_t Id);
    void HideDocument(std::int32_t Id);
    void CloseDocument(std::int32_t Id);
    std::int32_t ActiveDocumentId() const { return ActiveDocumentId_; }
    std::int32_t DocumentCounter() const { return DocumentCounter_; }
    std::size_t DocumentCount() const { return Documents_.size(); }

    // Control states.
    void UpdateControls(TabDocument* Document);
    void ShowZoomText(double Zoom);
    void CheckZoomMenuItem(double Zoom);
    // The zoom text, and the zoom menu's item for the zoom mode: the fit
    // items and buttons while a fit mode holds, else CheckZoomMenuItem.
    void ShowZoomState(double Zoom, std::uint8_t Mode);
    void ReleaseFitButtons();
    // Shows or hides toolbarMain.
    void SetShowToolbar(bool On);

    // The handlers given to every document.
    void DocumentOpenLink(TabDocument& Sender, const QString& FileName, std::uint32_t Page);
    void DocumentPasswordRequest(TabDocument* Sender, const QString& FileName, QString& Password, std::int32_t Attempt,
                                 bool& Cancel);
    void DocumentZoomChanged(TabDocument& Sender, double Zoom);
    void DocumentSelectionChanged(TabDocument& Sender, std::int32_t Count);

    // A password request from a thread other than the form's (a print job):
    // the prompt is shown on the form's thread while the caller waits. The
    // wait ends with the answer, when Terminate (the caller's own stop event,
    // may be null) is signalled, or when the form shuts down; the last two
    // answer Cancel. On the form's own thread it prompts directly.
    void RequestPassword(const QString& FileName, QString& Password, std::int32_t Attempt, bool& Cancel,
                         platform::Event* Terminate);
    // Requests of other threads that wait for their answer.
    std::size_t PendingPasswordCount() const;

    // Form properties kept in the bag (Visible, Enabled, Caption and Font
    // are the widget's own).
    FormPropertyBag& Properties() { return Properties_; }
    void SetColor(std::uint32_t Color);
    void SetCursorCode(std::int16_t Code);
    bool IsFormActive() const;

    // Seams for the host and for tests. The document factory makes each
    // tab's document (the viewed document by default); the password dialog
    // asks for one password (false: cancelled); the message box shows a text.
    TabDocumentFactory DocumentFactory;
    std::function<bool(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Password)>
        PasswordDialog;
    std::function<void(const QString& Text, bool Error)> MessageBox;
    // Stops printing when the form shuts down (set by the print command).
    std::function<void()> StopPrintCommand;
    // The print command with its dialog (IKSTVReader.Print); the reader's
    // commands attach it.
    std::function<void()> PrintCommand;
    // The commands' dialogs and questions: a modal dialog of the form is run
    // (QDialog::exec by default), the save dialog is executed (true: a file
    // was chosen), a question is answered with Yes (true) or No, and an
    // address or local file is handed to the desktop (xdg-open's way).
    std::function<int(QDialog& Dialog)> ExecDialog;
    std::function<bool(foundation::TTntSaveDialogEx& Dialog)> ExecSaveDialog;
    std::function<bool(const QString& Text)> Question;
    std::function<bool(const QUrl& Address)> OpenWithDesktop;
    // Where the start-up loads the engine from (the engine folder + this name).
    static constexpr const char* EngineFileName = "libquorvel.so";

    foundation::TTranslateObjElPack* Translator() const { return Translator_.get(); }
    const std::u16string& TempFolder() const { return TempFolder_; }
    const QString& EngineFolder() const { return EngineFolder_; }

    // Components (by their form names).
    QToolBar* toolbarMain = nullptr;
    QAction* toolbtnSaveAs = nullptr;
    QAction* toolbtnPrint = nullptr;
    QAction* toolbtnEmail = nullptr;
    QAction* toolbtnFind = nullptr;
    QAction* toolbtnSelect = nullptr;
    QAction* toolbtnHand = nullptr;
    QAction* toolbtnZoomGlass = nullptr;
    QAction* toolbtnFitPage = nullptr;
    QAction* toolbtnFitWidth = nullptr;
    QAction* toolbtnMinus = nullptr;
    QToolButton* toolbtnZoomSelect = nullptr;
    QAction* toolbtnPlus = nullptr;
    QAction* toolbtnRotate = nullptr;
    QAction* toolbtnPagePrev = nullptr;
    QAction* toolbtnPageNext = nullptr;
    QWidget* toolpnlPageNum = nullptr;
    QLineEdit* tooledtPageNum = nullptr;
    QLabel* toollblPages = nullptr;
    QAction* toolbtnHelp = nullptr;
    QAction* toolbtnAssist = nullptr;
    QActionGroup* ToolGroup = nullptr;
    QActionGroup* FitGroup = nullptr;

    QWidget* pnlLeftSide = nullptr;
    QToolButton* btnLeftPages = nullptr;
    QToolButton* btnLeftBookmarks = nullptr;
    QToolButton* btnLeftSearch = nullptr;
    QToolButton* btnLeftComments = nullptr;
    QToolButton* btnLeftDSigs = nullptr;
    QToolButton* btnLeftAttachments = nullptr;
    QWidget* pnlLeftContainer = nullptr;
    QLabel* pnlLeftContainerTop = nullptr;
    QStackedWidget* pagesLeft = nullptr;
    QWidget* tabBookmarks = nullptr;
    QWidget* tabPages = nullptr;
    QWidget* tabSearch = nullptr;
    QWidget* tabComments = nullptr;
    QWidget* tabAttachments = nullptr;
    QWidget* tabDSigs = nullptr;
    QSplitter* splitterMain = nullptr;
    QWidget* pnlPagesMain = nullptr;
    QWidget* pnlMainTop = nullptr;
    QLabel* lblPleaseFillForm = nullptr;
    QToolButton* btnFormHighlight = nullptr;
    QTabWidget* pagesMain = nullptr;
    QStatusBar* barStatus = nullptr;
    std::vector<QLabel*> StatusPanels;
    QWidget* pnlStatusProgress = nullptr;
    QProgressBar* barProgressStatus = nullptr;
    QToolButton* btnStatusPrinterCancel = nullptr;
    QMenu* mnuZoom = nullptr;
    QMenu* mnuPage = nullptr;
    QMenu* mnuThumb = nullptr;

    // A menu item by its object name (null when missing).
    QAction* MenuItem(const char* Name) const;

    // ---- Commands (each acts on the active document; none without one)
    // Save a Copy: the save dialog, the replace question, the save (waited
    // for); true when the copy was saved. A failed save says so and leaves
    // the document, its tab and the last folder as they were.
    bool SaveCopyAs(TabDocument* Document);
    // The rotate dialog and the rotation.
    void RotatePages();
    // The read-only document properties.
    void ShowDocProperties();
    // Opens the document in a new message of the user's mail program. The
    // mail program may stay until its window closes, so it runs beside the
    // form, which goes on; EmailFinished tells its result (0 started).
    void SendByEmail();
    // The help file of the engine folder and the language, in the desktop's
    // viewer; says so when there is none.
    void ShowHelp();
    // The product's support page, an http or https address of the product's
    // settings, in the desktop's browser.
    void OpenSupportPage();
    // The page-number box's Enter: the typed page, clamped to the document.
    void tooledtPageNumKeyUp();
    // A side-bar switch pressed down (the panel of its tag shown) or
    // released (the left container hidden).
    void LeftSideButtonClick(QToolButton* Button, bool Down);
    // Search: the search panel, unless it is already shown.
    void ShowSearchPanel();
    // The zoom menu's percentage items and Actual Size.
    void ZoomToPercent(int Percent);

signals:
    void EmailFinished(int Result);

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    struct DocumentEntry {
        std::int32_t Id = 0;
        QWidget* Sheet = nullptr;
        std::unique_ptr<TabDocument> Document;
    };
    struct PendingPassword;
    // A side-bar switch, the sheet of its panel and the panel's caption.
    struct SidePanel {
        QToolButton* Button;
        QWidget* Sheet;
        const char* Key;
        const char* English;
    };

    void BuildComponents();
    void BuildToolBar();
    void BuildLeftSide();
    void BuildMenus();
    void BuildStatusBar();
    // The tool bar's and side bar's icons, their texts as tips (again after
    // the form is translated and takes its reading order).
    void ShowToolIcons();
    // Connects the tool bar, the menus, the side bar and the page box to
    // their commands (reader_commands.cpp).
    void ConnectCommands();
    void SetMouseToolCommand(std::int32_t Tool);
    void FitPageCommand();
    void FitWidthCommand();
    void ZoomStepCommand(double Step);
    QString FormText(const char* Key, const char* English) const;
    int RunDialog(QDialog& Dialog);
    DocumentEntry* FindDocument(std::int32_t Id);
    void TabChanged(int Index);
    void TabCloseRequested(int Index);
    void PagesMainResized();
    void ShowPleaseFillForm(bool Show);
    void SetLeftPanelsForNoDocument();
    std::array<SidePanel, 6> SidePanels() const;
    // The left container shows Panel's sheet under Panel's caption.
    void ShowSidePanelSheet(const SidePanel& Panel);
    // Forwarders to the sink.
    void ActivateEvent();
    void ClickEvent();
    void CreateEvent();
    void DblClickEvent();
    void DeactivateEvent();
    void DestroyEvent();
    bool KeyPressEvent(QObject* Receiver, QKeyEvent* Key);
    void PaintEvent();
    bool IsPreviewed(const QKeyEvent* Key) const;
    std::shared_ptr<const FormEvents> Sink() const;
    void AnswerPendingPasswords();

    bool Created_ = false;
    bool EngineLoaded_ = false;
    bool Destroyed_ = false;
    bool EventsConnected_ = false;
    bool CreateEventFired_ = false;
    bool ResizeHandlerSet_ = false;
    std::uint32_t RegisteredMessage_ = 0;
    QString HostFolder_;
    QString InstallFolder_;
    QString FontsFolder_;
    QString EngineFolder_;
    std::u16string UserDataFolder_;
    std::u16string TempFolder_;
    std::vector<DocumentEntry> Documents_;
    std::int32_t ActiveDocumentId_ = -1;
    std::int32_t DocumentCounter_ = 0;
    bool Printing_ = false;
    bool CancelRequested_ = false;
    std::unique_ptr<foundation::TTranslateObjElPack> Translator_;
    std::int32_t ScreenDpi_ = 96;
    std::shared_ptr<const FormEvents> Sink_;
    FormPropertyBag Properties_;
    QPointer<QDialog> OpenPasswordDialog_;
    bool InOpen_ = false;
    const QKeyEvent* Previewed_ = nullptr;
    quint64 PreviewedTime_ = 0;
    bool Replaying_ = false;

    mutable std::mutex PendingLock_;
    std::vector<std::shared_ptr<PendingPassword>> PendingPasswords_;
};

} // namespace kstv
