// The reader form's print command: the checks, a private copy of the
// active document, the print dialog, and the job handed to the form's one
// print thread; the progress in the status bar with its cancel button; and
// the end of printing, when the thread is stopped and the process's printer
// starts afresh for the next print.
//
// The command is made once per form (AttachPrintCommand) and lives as the
// form's child: it answers the form's PrintCommand, the print items of the
// tool bar and the page and thumbnail menus, and the status bar's cancel
// button, and it stops its thread when the form shuts down, before the
// engine goes. The print thread's WM_PRINTPROGRESS messages arrive as events
// of the command.
//
// Printing can never stay stuck: a job that is not queued clears it at once,
// and a thread whose loop has ended counts as finished.
#pragma once

#include "reader/document/print_device.h"
#include "reader/document/print_thread.h"

#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>

class QDialog;

namespace kstv {

class TKSTVReader;
class TfrmPrintDialog;

class TPrintCommand : public QObject {
    Q_OBJECT

public:
    // The event type of WM_PRINTPROGRESS.
    static QEvent::Type ProgressEventType();

    explicit TPrintCommand(TKSTVReader& Form);
    ~TPrintCommand() override;

    // Prints the active document through the print dialog.
    void PrintDocument();
    // The progress display; ends printing when the thread has no job left.
    // A job that failed is told in an error box naming its document.
    void UpdatePrintProgress();
    // The status bar's cancel button: the running job is cancelled at the
    // next progress message.
    void btnStatusPrinterCancelClick();
    // Cancels every job and stops the thread (the form's shut-down).
    void Stop();

    bool Printing() const { return Printing_; }
    bool CancelRequested() const { return CancelRequested_; }
    TPrintDocumentThread* Thread() const { return Thread_.get(); }

    // Seams. The printer the thread prints on (the process's printer by
    // default); whether a printer is installed; the print dialog run modally
    // (exec by default); and the fresh start of the process's printer once
    // printing is over (its queues asked again by default).
    std::function<std::unique_ptr<TPrintDevice>()> MakeDevice;
    std::function<bool()> PrinterInstalled;
    std::function<int(TfrmPrintDialog& Dialog)> ExecPrintDialog;
    std::function<void()> ResetPrinter;

protected:
    bool event(QEvent* Event) override;

private:
    QString FormText(const char* Key, const char* English) const;
    // The progress display follows the thread (UpdatePrintProgress without
    // the failures' boxes, which may run the event loop).
    void FollowPrintThread();

    TKSTVReader& Form_;
    std::unique_ptr<TPrintDocumentThread> Thread_;
    bool Printing_ = false;
    bool CancelRequested_ = false;
};

// Makes the form's print command (once); the form owns it.
TPrintCommand& AttachPrintCommand(TKSTVReader& Form);

} // namespace kstv
