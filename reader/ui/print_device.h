// The print thread's printer over the process's printer (foundation's
// TPrinter, Qt PrintSupport over CUPS, or a PDF file when the printer layer's
// output file is set). Each sheet is drawn by the engine into a white raster
// of the sheet's printable area, at the printer's resolution but at most
// MaxDpi (a full sheet at a printer's 600 or 1200 dpi would take hundreds of
// megabytes), and painted onto the printer's page when the next sheet starts
// or the job ends.
#pragma once

#include "reader/document/print_device.h"

#include <QImage>

namespace foundation {
class TPrinter;
}

namespace kstv {

class TGlobalPrinterDevice final : public TPrintDevice {
public:
    static constexpr int DefaultMaxDpi = 300;
    // Sheets are made smaller than this many pixels by lowering their resolution.
    static constexpr qint64 MaxSheetPixels = 64LL * 1024 * 1024;

    // Printer: the process's printer unless a test gives another.
    explicit TGlobalPrinterDevice(foundation::TPrinter* Printer = nullptr, int MaxDpi = DefaultMaxDpi);
    ~TGlobalPrinterDevice() override;

    bool CurrentSettings(foundation::PrinterDevMode& Settings) override;
    bool Landscape() override;
    void SetTitle(const std::u16string& Title) override;
    void SetHooks(PageHook Page, AbortHook Abort) override;
    bool BeginDoc() override;
    bool NewPage() override;
    bool EndDoc() override;
    void Abort() override;
    bool Printing() const override;
    RasterDeviceContext* SheetDC() override;
    bool DeviceCaps(TPrinterDeviceCaps& Caps) override;

private:
    bool StartSheet();
    void PutSheetOnPage();

    foundation::TPrinter& Printer_;
    int MaxDpi_;
    int Dpi_ = 0;
    QImage Sheet_;
    RasterDeviceContext Dc_{};
    bool HooksSet_ = false;
};

} // namespace kstv
