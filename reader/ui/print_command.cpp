/*
 * Prints the current document in the background: PrintDocument makes a temporary copy, lets the
 * user settle the job in a dialog and queues it on a worker thread created on demand. The thread
 * reports back by posted events, so the form's widgets are updated from this object's event
 * handler. That handler follows the thread, passes on a requested cancel and, once no work is
 * left, joins and destroys the thread. Printing_ spans all of this and turns away a second print
 * meanwhile.
 */
#include "reader/ui/print_command.h"

#include "reader/ui/print_device.h"
#include "reader/ui/print_dialog.h"
#include "reader/ui/reader_form.h"

#include "foundation/shared_base.h"
#include "foundation/ui/printer.h"
#include "foundation/ui/translate_obj.h"
#include "platform/unicode_text.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kstv {

QEvent::Type TPrintCommand::ProgressEventType()
{
    // Each registration yields a new number, so it is done once and kept; the poster and event()
    // must agree on it.
    static const QEvent::Type Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
}

TPrintCommand::TPrintCommand(TKSTVReader& Form) : QObject(&Form), Form_(Form)
{
    // AttachPrintCommand looks the command up by this name, so the two strings must stay the same.
    setObjectName(QStringLiteral("PrintCommand"));
    MakeDevice = [] { return std::make_unique<TGlobalPrinterDevice>(); };
    PrinterInstalled = [] { return !foundation::Printer().Printers().isEmpty(); };
    ExecPrintDialog = [](TfrmPrintDialog& Dialog) { return Dialog.exec(); };
    ResetPrinter = [] { foundation::Printer().SetCapabilitySource(foundation::MakeCupsCapabilitySource()); };

    // Both hooks capture this object, so they must not be called after it is destroyed.
    Form.PrintCommand = [this] { PrintDocument(); };
    Form.StopPrintCommand = [this] { Stop(); };
    for (QAction* Item : {Form.toolbtnPrint, Form.MenuItem("mnuPagePrint"), Form.MenuItem("mnuThumbPrint")})
        if (Item != nullptr)
            connect(Item, &QAction::triggered, this, &TPrintCommand::PrintDocument);
    if (Form.btnStatusPrinterCancel != nullptr)
        connect(Form.btnStatusPrinterCancel, &QToolButton::clicked, this, &TPrintCommand::btnStatusPrinterCancelClick);
}

// The thread's progress callback posts to this object, so the thread has to be joined before the
// object goes.
TPrintCommand::~TPrintCommand() { Stop(); }

QString TPrintCommand::FormText(const char* Key, const char* English) const
{
    foundation::TTranslateObjElPack* Translator = Form_.Translator();
    const QString Text = Translator ? Translator->TranslateKey(QString::fromLatin1(Key)) : QString();
    // A missing translator and an empty translation both end in the English text.
    return Text.isEmpty() ? QString::fromUtf8(English) : Text;
}

void TPrintCommand::PrintDocument()
{
    if (Printing_) {
        if (Form_.MessageBox)
            Form_.MessageBox(FormText("TFRMMAIN.IDS_WAIT_TO_PRINT",
                                      "Please wait until the current document finishes printing before attempting "
                                      "to print the next document."),
                             false);
        return;
    }
    TabDocument* Document = Form_.GetCurrentDocument();
    if (Document == nullptr || !PrinterInstalled || !PrinterInstalled())
        return;
    if (!Document->HasPermission(PermissionPrint)) {
        if (Form_.MessageBox)
            Form_.MessageBox(FormText("TFRMMAIN.IDS_NO_PRINT_PERMISSIONS",
                                      "Security permissions do not allow this document to be printed."),
                             false);
        return;
    }
    // The copy is complete when this answers: a changed document's save is
    // waited for, so the thread never opens a half-written file.
    QString Copy;
    if (!Document->MakeTempCopy(Copy) || Copy.isEmpty())
        return;

    TPrintDocInfo Job;
    Job.File = Copy.toStdU16String();
    // Once queued, the copy is the job's to delete; if the job is not queued, the end of this
    // method removes it.
    Job.DeleteFileWhenDone = true;
    // The job starts as the whole document, so 20 pages give 1..20 both as the range and as its
    // limits.
    Job.FirstPage = Job.LowestPage = 1;
    Job.LastPage = Job.HighestPage = Document->GetPageCount();
    Job.Password = Document->Password().toStdU16String();
    // The job is named after the document's own path, since File points at the temporary copy.
    Job.DocumentName = Document->FilePath().toStdU16String();

    bool Queued = false;
    {
        TfrmPrintDialog Dialog(&Form_);
        Dialog.SetTranslator(Form_.Translator());
        Dialog.LoadJob(&Job);
        if (ExecPrintDialog(Dialog) == QDialog::Accepted) {
            Job.Assign(Dialog.GetJob());
            // The current page is turned into numbers here, before queueing: on page 7 the range
            // becomes 7..7, and paging on in the view no longer affects the job.
            if (Job.RangeKind == RangeCurrentPage)
                Job.FirstPage = Job.LastPage = Document->CurrentPage();
            if (!Thread_) {
                Thread_ = std::make_unique<TPrintDocumentThread>(MakeDevice());
                // All settings and callbacks are in place before Resume below, so the thread does
                // not start with some of them missing.
                Thread_->TempFolder = Form_.TempFolder();
                Thread_->RightToLeft = foundation::LanguageIsRightToLeft;
                Thread_->SetPriority(3);
                // Posting is allowed from any thread and returns at once; Qt delivers the event in
                // this object's own thread and then deletes it.
                Thread_->PostProgress = [this] { QCoreApplication::postEvent(this, new QEvent(ProgressEventType())); };
                Thread_->OnPasswordRequest = [Form = &Form_](const std::u16string& FileName, std::u16string& Password,
                                                             std::int32_t Attempt, bool& Cancel,
                                                             platform::Event& Terminate) {
                    QString Answer;
                    Form->RequestPassword(QString::fromStdU16String(FileName), Answer, Attempt, Cancel, &Terminate);
                    Password = Answer.toStdU16String();
                };
                Printing_ = false;
                CancelRequested_ = false;
                Thread_->Resume();
            }
            // Set before the request, so the command already counts as busy when the thread picks
            // the job up; a refused request is undone below.
            Printing_ = true;
            Queued = Thread_->PrintRequest(Job);
        }
    }
    // Reached after a cancelled dialog as well as a refused request. The error code overload keeps
    // a failed removal from throwing, and the result is ignored.
    if (!Queued) {
        std::error_code Ignored;
        std::filesystem::remove(platform::Utf8FromUtf16(Copy.toStdU16String()), Ignored);
        // The flag is cleared only if the thread has no other job waiting or in work.
        if (!Thread_ || (Thread_->GetJobCount() == 0 && !Thread_->IsBusy()))
            Printing_ = false;
    }
}

void TPrintCommand::UpdatePrintProgress()
{
    // An event posted earlier can still arrive after the thread was stopped and destroyed.
    if (!Thread_)
        return;
    // The failures are fetched first because FollowPrintThread may destroy the thread. The
    // messages come last, from a local list, so progress events handled while a box is open cannot
    // disturb them.
    const std::vector<std::u16string> Failed = Thread_->TakeFailedJobs();
    FollowPrintThread();
    for (const std::u16string& Document : Failed)
        if (Form_.MessageBox)
            Form_.MessageBox(FormText("TFRMMAIN.IDS_PRINT_FAILED", "The document could not be printed.") +
                                 QStringLiteral("\n\n") + QString::fromStdU16String(Document),
                             true);
}

void TPrintCommand::FollowPrintThread()
{
    // Waiting jobs, a busy thread and running progress are tested together, so the gap between
    // taking a job and its first progress does not look like the end.
    const bool Under =
        !Thread_->IsFinished() && (Thread_->GetJobCount() > 0 || Thread_->IsBusy() || Thread_->Progress().IsRunning());
    QWidget* Panel = Form_.StatusPanels.size() > 1 ? Form_.StatusPanels[1] : nullptr;
    if (Under) {
        if (Panel != nullptr && Panel->isHidden())
            Panel->show();
        Printing_ = true;
        std::int32_t Printed = 0, Total = 0;
        TPrintDocProgress::Clock::time_point Start;
        double Percent = 0;
        Thread_->Progress().GetProgress(Printed, Total, Start, Percent);
        // The bar is left alone until a page is out and the total is known; 3 of 12 then gives the
        // range 0..12, the value 3 and the text "3".
        if (Printed > 0 && Total > 0 && Form_.barProgressStatus != nullptr) {
            Form_.barProgressStatus->setRange(0, Total);
            Form_.barProgressStatus->setValue(Printed);
            Form_.barProgressStatus->setFormat(QString::number(Printed));
        }
        // The button just sets a flag, which is acted on here at the next progress event and tried
        // again at later ones until the progress reports the cancel.
        if (CancelRequested_ && !Thread_->Progress().IsCancelled()) {
            if (Thread_->Progress().IsRunning())
                Thread_->Progress().SetCancelled(true);
            else
                Thread_->CancelAll(); // still opening: cancelled once it starts
        }
        return;
    }
    // Printing is over (also when the thread's loop has ended).
    if (Panel != nullptr)
        Panel->hide();
    Printing_ = false;
    CancelRequested_ = false;
    // The thread is joined before it is destroyed; the next print then creates a new one.
    Thread_->WaitFor();
    Thread_.reset();
    if (ResetPrinter)
        ResetPrinter();
}

void TPrintCommand::btnStatusPrinterCancelClick() { CancelRequested_ = true; }

void TPrintCommand::Stop()
{
    if (Thread_) {
        // Cancelling first shortens the wait, which blocks the caller until the thread has ended.
        // Without a thread just the flags are cleared.
        Thread_->CancelAll();
        Thread_->WaitFor();
        Thread_.reset();
    }
    Printing_ = false;
    CancelRequested_ = false;
}

bool TPrintCommand::event(QEvent* Event)
{
    if (Event->type() == ProgressEventType()) {
        UpdatePrintProgress();
        return true;
    }
    return QObject::event(Event);
}

TPrintCommand& AttachPrintCommand(TKSTVReader& Form)
{
    if (auto* Existing = Form.findChild<TPrintCommand*>(QStringLiteral("PrintCommand"), Qt::FindDirectChildrenOnly))
        return *Existing;
    // The form is the new command's parent and deletes it, so callers get a reference they do not
    // own, and repeated calls return the same object.
    return *new TPrintCommand(Form);
}

} // namespace kstv
