// The printer as the print thread uses it: the current printer's settings,
// the print job's title, the page-setup and abort hooks, and the job's
// sheets. Each sheet is a device context over its printable area, with the
// sheet's device capabilities; the printer layer puts it on paper when the
// next sheet starts or the job ends.
//
// The reader's printer is the process's printer over Qt PrintSupport
// (reader/ui/print_device); tests give the thread a printer of their own.
#pragma once

#include "reader/document/printer_geometry.h"

#include "foundation/printer_devmode.h"
#include "quorvel/device_context.h"

#include <functional>
#include <string>

namespace kstv {

class TPrintDevice {
public:
    // Called with the settings the job starts with (before the first sheet)
    // and the next sheet starts with; the hook writes its prepared values.
    using PageHook = std::function<void(foundation::PrinterDevMode& Settings)>;
    // Called between sheets while a job is spooled; it may Abort the job.
    using AbortHook = std::function<void()>;

    virtual ~TPrintDevice() = default;

    // The current printer's settings, whose field bits tell what the printer
    // offers; false without a printer.
    virtual bool CurrentSettings(foundation::PrinterDevMode& Settings) = 0;
    virtual bool Landscape() = 0;
    virtual void SetTitle(const std::u16string& Title) = 0;
    // Empty hooks remove them.
    virtual void SetHooks(PageHook Page, AbortHook Abort) = 0;

    // The job's first sheet; false when it cannot start.
    virtual bool BeginDoc() = 0;
    // Ends the sheet and starts the next; false when the job was aborted.
    virtual bool NewPage() = 0;
    // Ends the last sheet and the job.
    virtual bool EndDoc() = 0;
    virtual void Abort() = 0;
    virtual bool Printing() const = 0;

    // While printing: the sheet's device context, white at the start of
    // each sheet, and the sheet's capabilities in its pixels.
    virtual RasterDeviceContext* SheetDC() = 0;
    virtual bool DeviceCaps(TPrinterDeviceCaps& Caps) = 0;
};

} // namespace kstv
