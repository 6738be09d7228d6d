#pragma once
// The process's printer: the chosen printer with its settings, and the print job
// run on it over Qt PrintSupport. Three process-wide hooks let the print code take
// part in every job: a page hook before each page, an abort hook between pages,
// and an output file that replaces the printer's queue.

#include "foundation/ui/printer_capabilities.h"
#include "foundation/printer_devmode.h"

#include <QPainter>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace foundation {

// Called with the job's painter (none before the first page: what the hook writes
// into the settings then becomes the job's copies, collation, colour and orientation)
// and the settings it may change; from the second page on, only the orientation of
// a changed setting takes effect.
using TPrintPageHook = std::function<void(QPainter* DC, PrinterDevMode* DevMode)>;
// Called between pages while a job is spooled; it may call Abort on the printer.
using TPrintAbortHook = std::function<void(QPainter* DC, int ErrorCode)>;

// Process-wide, initially empty. Set by the print code before it prints.
extern TPrintAbortHook PrintAbortHook;
extern QString PrintOutputFileName; // when set, jobs are written to this PDF file
extern TPrintPageHook PrintPageHook;

// Used by one thread at a time.
class TPrinter {
public:
    explicit TPrinter(std::unique_ptr<PrinterCapabilitySource> Source);
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Asks the source again; the default printer (else the first) becomes current.
    void SetCapabilitySource(std::unique_ptr<PrinterCapabilitySource> Source);

    const QStringList& Printers() const { return Printers_; }
    // -1 when there is no printer.
    int PrinterIndex() const { return Index_; }
    // Another printer starts with its default settings; the same index keeps them.
    void SetPrinterIndex(int Index);
    QString PrinterName() const;

    // The current printer's settings; null without a printer or when it cannot be asked.
    PrinterDevMode* DevMode() { return DevMode_ ? &*DevMode_ : nullptr; }
    // Selects a printer by name with the given settings, or its defaults when DevMode
    // is null. False when there is no such printer.
    bool SetPrinter(const QString& Device, const PrinterDevMode* DevMode);

    int Copies() const;
    void SetCopies(int Copies);
    bool Landscape() const;
    void SetLandscape(bool Landscape);

    QString Title; // the job's document name

    // False when a job runs already, there is no printer, or the job cannot start.
    bool BeginDoc();
    // Ends the page and starts the next; false when not printing or aborted.
    bool NewPage();
    // False when not printing or aborted while the last page was spooled.
    bool EndDoc();
    void Abort();

    bool Printing() const { return Printing_; }
    bool Aborted() const { return Aborted_; }
    int PageNumber() const { return PageNumber_; }
    // While printing: the painter and the device of the job.
    QPainter* Canvas() { return Printing_ ? &Painter_ : nullptr; }
    QPrinter* Device() { return Printing_ ? Device_.get() : nullptr; }

private:
    void ApplyJobSettings();
    void ApplyOrientation();
    bool RunAbortProcedure();

    std::unique_ptr<PrinterCapabilitySource> Source_;
    QStringList Printers_;
    int Index_ = -1;
    std::optional<PrinterDevMode> DevMode_;
    std::unique_ptr<QPrinter> Device_;
    QPainter Painter_;
    bool Printing_ = false;
    bool Aborted_ = false;
    int PageNumber_ = 0;
};

// The process's printer over the CUPS queues, made on first use.
TPrinter& Printer();

} // namespace foundation
