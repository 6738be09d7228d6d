// The reader form's commands: what the tool bar, the zoom, page and
// thumbnail menus, the side bar and the page-number box do. Every command
// acts on the active tab's document and does nothing without one; help and
// the support page need no document.
#include "reader/ui/reader_form.h"

#include "reader/document/document_file.h"
#include "reader/document/rotate_info.h"
#include "reader/ui/link_actions.h"
#include "reader/ui/small_dialogs.h"

#include "foundation/app_control.h"
#include "foundation/product_settings.h"
#include "foundation/send_mail.h"
#include "foundation/shared_base.h"
#include "foundation/ui/file_dialog.h"
#include "foundation/ui/message_form.h"
#include "foundation/ui/translate_obj.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <thread>

namespace kstv {

namespace {

// The mail program could not be started. The text is fixed, not translated.
constexpr const char* MailFailureText =
    "Kestrova is unable to log in to your email application.  Please check your account settings and try again.";
// The trailing space separates the prefix from the file name that is appended to it.
constexpr const char* MailSubjectPrefix = "PDF Document ";

} // namespace

// Looks Key up in the translator and falls back to the English text both when there is no
// translator and when it has no text for the key. A missing translation therefore shows up as
// English, not as an empty label.
QString TKSTVReader::FormText(const char* Key, const char* English) const
{
    const QString Found = Translator_ ? Translator_->TranslateKey(QString::fromLatin1(Key)) : QString();
    return Found.isEmpty() ? QString::fromUtf8(English) : Found;
}

// Dialogs go through here so that ExecDialog, when set, can stand in for the modal loop. Callers
// read the dialog's values as soon as this returns, so a replacement must have finished with the
// dialog by then.
int TKSTVReader::RunDialog(QDialog& Dialog) { return ExecDialog ? ExecDialog(Dialog) : Dialog.exec(); }

// The actions, buttons and menu items must exist before this runs. Run it once: a second call
// would connect every command again, and one click would then act twice. It also assigns
// ExecSaveDialog and Question, so a replacement for either has to be set afterwards.
void TKSTVReader::ConnectCommands()
{
    ExecSaveDialog = [](foundation::TTntSaveDialogEx& Dialog) { return Dialog.Execute(); };
    // Only Yes counts as agreement; any other way of leaving the message is a no. The translator
    // is fetched when the question is asked, so a later change of translator is followed.
    Question = [this](const QString& Text) {
        return foundation::WideMessageDlgEx(Text, foundation::TMsgDlgType::Information,
                                            {foundation::TMsgDlgBtn::Yes, foundation::TMsgDlgBtn::No}, 0,
                                            Translator_.get()) == foundation::mrYes;
    };
    // The triggered signal comes from the user's click, not from setChecked, so the commands below
    // can set check marks without starting one another.
    const auto On = [this](QAction* Action, auto Command) { connect(Action, &QAction::triggered, this, Command); };
    // The document is looked up when the action fires, not when it is connected, so the command
    // follows the active tab.
    const auto OnDocument = [this, On](QAction* Action, void (TabDocument::*Command)()) {
        On(Action, [this, Command] {
            if (TabDocument* Document = GetCurrentDocument())
                (Document->*Command)();
        });
    };

    // Tool bar (the print button is the print command's own).
    On(toolbtnSaveAs, [this] { SaveCopyAs(GetCurrentDocument()); });
    On(toolbtnEmail, [this] { SendByEmail(); });
    On(toolbtnFind, [this] { ShowSearchPanel(); });
    // The numbers 1, 2 and 3 are select, hand and zoom glass; SetMouseToolCommand uses them as
    // positions in its button and menu lists.
    On(toolbtnSelect, [this] { SetMouseToolCommand(1); });
    On(toolbtnHand, [this] { SetMouseToolCommand(2); });
    On(toolbtnZoomGlass, [this] { SetMouseToolCommand(3); });
    On(toolbtnFitPage, [this] { FitPageCommand(); });
    On(toolbtnFitWidth, [this] { FitWidthCommand(); });
    // The step values are codes, not amounts: both are negative, with -2 on the minus button and
    // -1 on the plus button.
    On(toolbtnMinus, [this] { ZoomStepCommand(-2); });
    On(toolbtnPlus, [this] { ZoomStepCommand(-1); });
    OnDocument(toolbtnPagePrev, &TabDocument::GotoPreviousPage);
    OnDocument(toolbtnPageNext, &TabDocument::GotoNextPage);
    connect(tooledtPageNum, &QLineEdit::returnPressed, this, &TKSTVReader::tooledtPageNumKeyUp);
    On(toolbtnRotate, [this] { RotatePages(); });
    On(toolbtnHelp, [this] { ShowHelp(); });
    On(toolbtnAssist, [this] { OpenSupportPage(); });

    // Zoom menu ("Custom" has no action).
    for (const int Percent : ZoomMenuPercents) {
        // The item's name is built from the percentage, so 100 gives "mnuZoom100". ZoomToPercent
        // builds the same name to set the check mark, so the two must stay in step.
        const QByteArray Name = "mnuZoom" + QByteArray::number(Percent);
        On(MenuItem(Name.constData()), [this, Percent] { ZoomToPercent(Percent); });
    }
    On(MenuItem("mnuZoomFitWidth"), [this] { FitWidthCommand(); });
    On(MenuItem("mnuZoomFitPage"), [this] { FitPageCommand(); });
    On(MenuItem("mnuZoomActualSize"), [this] { ZoomToPercent(0); });

    // Page menu (its hidden items have no action; printing is the print
    // command's own).
    On(MenuItem("mnuPageSelect"), [this] { SetMouseToolCommand(1); });
    On(MenuItem("mnuPageHand"), [this] { SetMouseToolCommand(2); });
    On(MenuItem("mnuPageZoom"), [this] { SetMouseToolCommand(3); });
    On(MenuItem("mnuPageActualSize"), [this] { ZoomToPercent(0); });
    On(MenuItem("mnuPageFitPage"), [this] { FitPageCommand(); });
    On(MenuItem("mnuPageFitWidth"), [this] { FitWidthCommand(); });
    On(MenuItem("mnuPageRotate"), [this] { RotatePages(); });
    On(MenuItem("mnuPageSearch"), [this] { ShowSearchPanel(); });
    On(MenuItem("mnuPageDocProperties"), [this] { ShowDocProperties(); });

    // Thumbnail menu: its rotate item opens the rotate dialog as the page
    // menu's does.
    On(MenuItem("mnuThumbEnlarge"), [this] {
        if (TabDocument* Document = GetCurrentDocument())
            Document->SetThumbSize(-1);
    });
    // As with the zoom buttons, -1 is the larger step and -2 the smaller one.
    On(MenuItem("mnuThumbReduce"), [this] {
        if (TabDocument* Document = GetCurrentDocument())
            Document->SetThumbSize(-2);
    });
    On(MenuItem("mnuThumbRotate"), [this] { RotatePages(); });
    On(MenuItem("mnuThumbDocProperties"), [this] { ShowDocProperties(); });

    // Side bar.
    for (QToolButton* Button :
         {btnLeftPages, btnLeftBookmarks, btnLeftSearch, btnLeftComments, btnLeftDSigs, btnLeftAttachments})
        connect(Button, &QToolButton::clicked, this, [this, Button](bool Down) { LeftSideButtonClick(Button, Down); });
}

// ---- mouse tools and zoom ---------------------------------------------------

void TKSTVReader::SetMouseToolCommand(std::int32_t Tool)
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    Document->SetMouseTool(Tool);
    if (Tool == 3)
        ReleaseFitButtons();
    // A tool the document refuses (text selection without the right to
    // extract) leaves the one it has pressed.
    const char* Items[] = {"mnuPageSelect", "mnuPageHand", "mnuPageZoom"};
    // Both lists are in tool order, so tool 2 is entry 1, the hand, in each.
    QAction* Buttons[] = {toolbtnSelect, toolbtnHand, toolbtnZoomGlass};
    // Read back instead of using Tool, since the request may have been refused. A value outside 1
    // to 3 has no button, and the check marks then stay as they are.
    const std::int32_t Actual = Document->MouseTool();
    if (Actual >= 1 && Actual <= 3) {
        Buttons[Actual - 1]->setChecked(true);
        MenuItem(Items[Actual - 1])->setChecked(true);
    }
}

void TKSTVReader::FitPageCommand()
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    // The document works out the percentage that fits, so the percentage and mode are read only
    // after the call.
    Document->ZoomDocFitToPage();
    ShowZoomState(Document->ZoomPercent(), Document->ZoomMode());
}

void TKSTVReader::FitWidthCommand()
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    Document->ZoomDocFitToWidth();
    ShowZoomState(Document->ZoomPercent(), Document->ZoomMode());
}

void TKSTVReader::ZoomStepCommand(double Step)
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    // The step's result is known only to the document; the text and menu below take the percentage
    // it reports afterwards.
    Document->ZoomStep(Step);
    // A stepped zoom is no longer a fit or the actual size, so those marks are cleared before the
    // new percentage is shown.
    ReleaseFitButtons();
    for (const char* Item : {"mnuPageFitPage", "mnuPageFitWidth", "mnuPageActualSize"})
        MenuItem(Item)->setChecked(false);
    ShowZoomText(Document->ZoomPercent());
    CheckZoomMenuItem(Document->ZoomPercent());
}

// Percent is 0 or one of the zoom menu's percentages; for another value there would be no menu
// item to check at the end. 0 and 100 both zoom to 100 %, but 0 checks the "Actual Size" items and
// 100 checks "mnuZoom100".
void TKSTVReader::ZoomToPercent(int Percent)
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    // 0: Actual Size, which is 100 % with both menus' "Actual Size" checked.
    const bool ActualSize = Percent == 0;
    const int Zoom = ActualSize ? 100 : Percent;
    Document->SetZoomDoc(Zoom);
    toolbtnZoomSelect->setText(QStringLiteral("%1%").arg(Zoom));
    ReleaseFitButtons();
    // Works both ways: it checks the page menu's item for 0 and clears it for a percentage.
    if (QAction* Page = MenuItem("mnuPageActualSize"); Page->isChecked() != ActualSize)
        Page->setChecked(ActualSize);
    if (ActualSize) {
        MenuItem("mnuZoomActualSize")->setChecked(true);
    } else {
        for (const char* Fit : {"mnuPageFitPage", "mnuPageFitWidth"})
            MenuItem(Fit)->setChecked(false);
        MenuItem(("mnuZoom" + QByteArray::number(Percent)).constData())->setChecked(true);
    }
}

// ---- pages and side bar ---------------------------------------------------

void TKSTVReader::tooledtPageNumKeyUp()
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    bool IsNumber = false;
    const int Typed = tooledtPageNum->text().trimmed().toInt(&IsNumber, 10);
    // An entry that names no page goes nowhere, and the box shows the page
    // shown again.
    if (!IsNumber || Typed == -1) {
        tooledtPageNum->setText(QString::number(Document->CurrentPage()));
        return;
    }
    // Typed numbers are pulled into the document: with 20 pages, 0 becomes 1 and 500 becomes 20.
    // The inner maximum keeps the upper bound at 1 or more, because std::clamp needs its bounds in
    // order even when the page count is 0.
    const int Page = std::clamp(Typed, 1, std::max(1, Document->GetPageCount()));
    // The box is rewritten even when the page stays the same, so that it shows the number really
    // used. GotoPage is called only for a real change.
    tooledtPageNum->setText(QString::number(Page));
    if (Page != Document->CurrentPage())
        Document->GotoPage(Page);
}

// Down is the button's state after the click. Releasing a button closes the side panel; pressing
// one opens its sheet, restores the width the document reports for it and releases the other
// buttons. ShowSearchPanel calls this directly, without a click.
void TKSTVReader::LeftSideButtonClick(QToolButton* Button, bool Down)
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document) {
        // The click has already pressed the button, so it is released again when there is no
        // document to show a panel for.
        Button->setChecked(false);
        return;
    }
    if (!Down) {
        // Here -1 stands for no panel.
        Document->ShowLeftPanel(-1);
        pnlLeftContainer->hide();
        return;
    }
    const std::array<SidePanel, 6> Panels = SidePanels();
    const auto Found =
        std::find_if(std::begin(Panels), std::end(Panels), [Button](const SidePanel& P) { return P.Button == Button; });
    if (Found == std::end(Panels))
        return;
    // The button's "tag" property holds the panel kind that the document understands. A button
    // without the property would count as kind 0.
    const int Kind = Button->property("tag").toInt();
    if (!Document->IsLeftPanelShown(Kind))
        Document->ShowLeftPanel(Kind);
    ShowSidePanelSheet(*Found);
    pnlLeftContainer->show();
    const int Width = Document->GetLeftPanelWidth(Kind);
    QList<int> Sizes = splitterMain->sizes();
    if (Sizes.size() == 2 && Sizes[0] != Width) {
        // The side panel takes its width from the page area and the sum stays the same: 200 and
        // 800 with a wanted width of 250 become 250 and 750. The maximum stops the page area from
        // going negative when the width exceeds the sum.
        Sizes = {Width, std::max(0, Sizes[0] + Sizes[1] - Width)};
        splitterMain->setSizes(Sizes);
    }
    // Needed when no click came first, as from ShowSearchPanel.
    Button->setChecked(true);
    // Releasing the others with setChecked sends no clicked signal, so this does not come back
    // here and close the panel just opened.
    for (const SidePanel& Other : Panels)
        if (Other.Button != Button && Other.Button->isEnabled() && Other.Button->isChecked())
            Other.Button->setChecked(false);
}

// Ties each side bar button to its sheet, the translation key of its heading and the English
// fallback. The list is returned by value, so a caller must keep its copy while it uses an entry
// in it.
std::array<TKSTVReader::SidePanel, 6> TKSTVReader::SidePanels() const
{
    return {{
        {btnLeftPages, tabPages, "TFRMMAIN.IDS_PAGES", "Pages"},
        {btnLeftBookmarks, tabBookmarks, "TFRMMAIN.IDS_BOOKMARKS", "Bookmarks"},
        {btnLeftSearch, tabSearch, "TFRMMAIN.IDS_SEARCH", "Search"},
        {btnLeftComments, tabComments, "TFRMMAIN.IDS_COMMENTS", "Comments"},
        {btnLeftDSigs, tabDSigs, "TFRMMAIN.IDS_SIGNATURES", "Signatures"},
        {btnLeftAttachments, tabAttachments, "TFRMMAIN.IDS_ATTACHMENTS", "Attachments"},
    }};
}

void TKSTVReader::ShowSidePanelSheet(const SidePanel& Panel)
{
    pagesLeft->setCurrentWidget(Panel.Sheet);
    pnlLeftContainerTop->setText(FormText(Panel.Key, Panel.English));
}

// Only opens the panel: when the search button is already pressed this returns, so repeating the
// command does not close the search.
void TKSTVReader::ShowSearchPanel()
{
    if (!GetCurrentDocument() || btnLeftSearch->isChecked())
        return;
    LeftSideButtonClick(btnLeftSearch, true);
}

// ---- dialogs --------------------------------------------------------------

void TKSTVReader::RotatePages()
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    // Rotating is assembling the document: a document that forbids it is
    // refused before any pages are chosen.
    QString Refusal;
    if (!Document->GetPermissionText(PermissionAssemble, Refusal)) {
        if (MessageBox)
            MessageBox(Refusal, false);
        return;
    }
    TRotateInfo Info;
    // The dialog starts on the current page, with 1 to the page count as both the proposed range
    // and its limits.
    Info.RangeKind = RotateCurrentPage;
    Info.FirstPage = Info.MinPage = 1;
    Info.LastPage = Info.MaxPage = Document->GetPageCount();
    TfrmRotate Dialog(this);
    Dialog.SetTranslator(Translator_.get());
    Dialog.LoadRotateInfo(Info);
    if (RunDialog(Dialog) != QDialog::Accepted)
        return;
    Info.Assign(Dialog.GetRotateInfo());
    // Refusal is used again for the reason the rotation gives. A rotation that fails without a
    // reason shows no message.
    if (!Document->RotatePage(Info, Refusal) && !Refusal.isEmpty() && MessageBox)
        MessageBox(Refusal, false);
}

void TKSTVReader::ShowDocProperties()
{
    TabDocument* Document = GetCurrentDocument();
    // The shared pointer keeps the properties alive while the dialog is open. It is null both
    // without a document and when the document has no properties to give, and then no dialog
    // appears.
    const std::shared_ptr<const TDocProperties> Properties = Document ? Document->GetProperties() : nullptr;
    if (!Properties)
        return;
    TfrmDocProp Dialog(this);
    Dialog.SetTranslator(Translator_.get());
    Dialog.LoadProperties(*Properties);
    RunDialog(Dialog);
}

// Returns false when the user backs out or the save fails, and true once the copy is written.
// Without a document it is also true, as there is nothing to save. The document is passed in, so
// it need not be the active tab's.
bool TKSTVReader::SaveCopyAs(TabDocument* Document)
{
    if (!Document)
        return true;
    // Taken before saving, to tell afterwards whether the document was saved under another path.
    const QString Own = Document->FilePath();
    foundation::TTntSaveDialogEx Dialog(this);
    Dialog.SetTranslate(Translator_.get());
    Dialog.SetTitle(FormText("TKSTVReader.SaveDialog.Title", "Save PDF document as..."));
    Dialog.SetFilter(QStringLiteral("PDF document|*.pdf"));
    Dialog.SetFilterIndex(1);
    Dialog.SetDefaultExt(QStringLiteral("*.pdf"));
    Dialog.SetOptions({foundation::TOpenOption::HideReadOnly, foundation::TOpenOption::EnableSizing});
    // The remembered folder is used only if it still exists as a folder; otherwise the dialog
    // picks its own starting place.
    const QString LastFolder = QString::fromStdU16String(foundation::GetLastSaveAsPath());
    if (!LastFolder.isEmpty() && QFileInfo(LastFolder).isDir())
        Dialog.SetInitialDir(LastFolder);
    // Only the name is proposed, without its path, so that it does not override the starting
    // folder.
    Dialog.SetFileName(QFileInfo(Own).fileName());
    // A missing dialog hook counts as cancelling.
    if (!ExecSaveDialog || !ExecSaveDialog(Dialog))
        return false;
    const QString Chosen = Dialog.FileName();
    if (Chosen.isEmpty())
        return false;
    if (QFileInfo::exists(Chosen)) {
        const QString Text = foundation::ReplaceFileNamePlaceholder(
            Chosen, FormText("TfrmMain.IDS_Replace_File", "FILENAME already exists.  Overwrite this file?"));
        // Without a Question hook the answer is no, so an existing file is not overwritten
        // unasked.
        if (!Question || !Question(Text))
            return false;
    }
    // The save is waited for: a copy that was not written leaves the
    // document changed, its tab and the last folder as they were.
    if (!Document->SaveAs(Chosen, true)) {
        if (MessageBox)
            MessageBox(FormText("TfrmMain.IDS_SAVE_FAILED", "The document could not be saved."), true);
        return false;
    }
    if (Chosen != Own) {
        // The tab is found by its document, not by which tab is active, and its label and tip are
        // taken from the path the document now reports.
        for (const DocumentEntry& Entry : Documents_)
            if (Entry.Document.get() == Document) {
                const int Index = pagesMain->indexOf(Entry.Sheet);
                pagesMain->setTabText(Index, QFileInfo(Document->FilePath()).fileName());
                pagesMain->setTabToolTip(Index, Document->FilePath());
            }
    }
    foundation::SetLastSaveAsPath(QFileInfo(Chosen).absolutePath().toStdU16String());
    return true;
}

// ---- the desktop: mail, help, support page -----------------------------------

void TKSTVReader::SendByEmail()
{
    TabDocument* Document = GetCurrentDocument();
    if (!Document)
        return;
    // The file on disk, as it is: changes not saved are not in it. A message
    // that the user then discards is no failure; only a mail program that
    // could not be started is. The mail program can keep its caller waiting
    // while its window is open, so it is waited for on a thread of its own
    // and the form hears of the result afterwards.
    const QString Path = Document->FilePath();
    const QString Subject = QString::fromLatin1(MailSubjectPrefix) + QFileInfo(Path).fileName();
    // The form may be closed while the mail program is still open. The guarded pointer turns null
    // then, and it is tested only in the queued call, on the application's thread.
    const QPointer<TKSTVReader> Form(this);
    std::thread([Form, Subject, Path] {
        const int Result =
            foundation::SendMailMapi(nullptr, Subject, QString(), Path, QString(), QString(), QString(), QString());
        // The result is posted to the application object because the form may no longer exist. If
        // the application itself has gone, the result is dropped.
        if (QCoreApplication* Application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                Application,
                [Form, Result] {
                    if (!Form)
                        return;
                    if (Result != foundation::MapiSuccess && Form->MessageBox)
                        Form->MessageBox(QString::fromLatin1(MailFailureText), false);
                    // Sent after success and failure alike, and after the failure message has been
                    // closed.
                    emit Form->EmailFinished(Result);
                },
                Qt::QueuedConnection);
    }).detach();
}

void TKSTVReader::ShowHelp()
{
    const QString File =
        QString::fromStdString(foundation::GetHelpFileName(EngineFolder_.toStdString(), foundation::LanguageNumber));
    // A folder of that name counts as missing too. The message names the full path that was tried.
    if (!QFileInfo(File).isFile()) {
        if (MessageBox)
            MessageBox(foundation::ReplaceFileNamePlaceholder(
                           File, FormText("TfrmMain.IDS_HELP_MISSING", "The help file FILENAME could not be found.")),
                       false);
        return;
    }
    OpenAddress(QUrl::fromLocalFile(File));
}

void TKSTVReader::OpenSupportPage()
{
    // A setting that names anything but a web page (a local program, a
    // file) is not opened.
    const QUrl Address(QString::fromStdString(foundation::GetSupportPageAddress()).trimmed(), QUrl::StrictMode);
    const QString Scheme = Address.scheme().toLower();
    // The host test also turns away a bare host name typed without "http" or "https": it is parsed
    // as a path, so its host is empty.
    if (!Address.isValid() || Address.host().isEmpty() ||
        (Scheme != QLatin1String("http") && Scheme != QLatin1String("https")))
        return;
    OpenAddress(Address);
}

} // namespace kstv
