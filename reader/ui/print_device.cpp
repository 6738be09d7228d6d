/*
 * Lets the print thread draw on rasters that end up on the process's printer. BeginDoc opens the
 * job and makes a white sheet, the caller draws through SheetDC, and NewPage and EndDoc paint the
 * finished sheet before going on. Dpi_, Sheet_ and Dc_ describe the one sheet in progress; Dc_
 * points into Sheet_'s pixels, so the two are made and dropped together.
 */
#include "reader/ui/print_device.h"

#include "foundation/ui/printer.h"
#include "platform/device_context.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace kstv {

TGlobalPrinterDevice::TGlobalPrinterDevice(foundation::TPrinter* Printer, int MaxDpi)
    : Printer_(Printer ? *Printer : foundation::Printer()), MaxDpi_(std::max(MaxDpi, 1))
{}

TGlobalPrinterDevice::~TGlobalPrinterDevice()
{
    // The printer outlives this object, so a job still open here would block the next one.
    if (Printer_.Printing())
        Printer_.Abort();
    if (HooksSet_)
        SetHooks({}, {});
}

bool TGlobalPrinterDevice::CurrentSettings(foundation::PrinterDevMode& Settings)
{
    const foundation::PrinterDevMode* Current = Printer_.DevMode();
    if (Current == nullptr)
        return false;
    Settings = *Current;
    return true;
}

bool TGlobalPrinterDevice::Landscape() { return Printer_.Landscape(); }

void TGlobalPrinterDevice::SetTitle(const std::u16string& Title) { Printer_.Title = QString::fromStdU16String(Title); }

void TGlobalPrinterDevice::SetHooks(PageHook Page, AbortHook Abort)
{
    // The hooks are process-wide variables, so setting one replaces any other. An empty function
    // clears it, which is how the destructor undoes them.
    if (Page)
        foundation::PrintPageHook = [Page](QPainter*, foundation::PrinterDevMode* Settings) {
            if (Settings != nullptr)
                Page(*Settings);
        };
    else
        foundation::PrintPageHook = nullptr;
    if (Abort)
        foundation::PrintAbortHook = [Abort](QPainter*, int) { Abort(); };
    else
        foundation::PrintAbortHook = nullptr;
    HooksSet_ = Page || Abort;
}

bool TGlobalPrinterDevice::BeginDoc()
{
    if (!Printer_.BeginDoc())
        return false;
    // A job whose first sheet cannot be made is aborted, so a false result leaves no job open.
    if (!StartSheet()) {
        Printer_.Abort();
        return false;
    }
    return true;
}

bool TGlobalPrinterDevice::NewPage()
{
    // The sheet must be painted while its own page is still the current one.
    PutSheetOnPage();
    if (!Printer_.NewPage())
        return false;
    return StartSheet();
}

bool TGlobalPrinterDevice::EndDoc()
{
    PutSheetOnPage();
    Sheet_ = QImage();
    Dc_ = RasterDeviceContext{};
    return Printer_.EndDoc();
}

void TGlobalPrinterDevice::Abort()
{
    Printer_.Abort();
    Sheet_ = QImage();
    Dc_ = RasterDeviceContext{};
}

bool TGlobalPrinterDevice::Printing() const { return Printer_.Printing(); }

RasterDeviceContext* TGlobalPrinterDevice::SheetDC() { return Sheet_.isNull() ? nullptr : &Dc_; }

bool TGlobalPrinterDevice::DeviceCaps(TPrinterDeviceCaps& Caps)
{
    QPrinter* Device = Printer_.Device();
    if (Device == nullptr || Dpi_ <= 0)
        return false;
    const QPageLayout Layout = Device->pageLayout();
    const QRect Full = Layout.fullRectPixels(Dpi_);
    const QRect Paint = Layout.paintRectPixels(Dpi_);
    Caps.PhysicalOffsetX = Paint.left() - Full.left();
    Caps.PhysicalOffsetY = Paint.top() - Full.top();
    Caps.PhysicalWidth = Full.width();
    Caps.PhysicalHeight = Full.height();
    Caps.HorzRes = Sheet_.width();
    Caps.VertRes = Sheet_.height();
    Caps.LogPixelsX = Caps.LogPixelsY = Dpi_;
    return true;
}

bool TGlobalPrinterDevice::StartSheet()
{
    QPrinter* Device = Printer_.Device();
    if (Device == nullptr)
        return false;
    const QPageLayout Layout = Device->pageLayout();
    Dpi_ = std::min(Device->resolution(), MaxDpi_);
    QRect Paint = Layout.paintRectPixels(Dpi_);
    // The product is taken in 64 bits because it can pass the range of int. A printable area of 36
    // by 48 inches starts at 300 dpi with 10800 x 14400 pixels, is still too large at 225, and
    // stays at 168 dpi with 6048 x 8064.
    while (Dpi_ > 72 && qint64(Paint.width()) * Paint.height() > MaxSheetPixels) {
        Dpi_ = std::max(72, Dpi_ * 3 / 4);
        Paint = Layout.paintRectPixels(Dpi_);
    }
    if (Paint.width() < 1 || Paint.height() < 1)
        return false;
    Sheet_ = QImage(Paint.size(), QImage::Format_RGB32);
    if (Sheet_.isNull())
        return false;
    Sheet_.fill(Qt::white);
    Dc_ = platform::MakeRasterDC(Sheet_.bits(), Sheet_.width(), Sheet_.height(), Sheet_.bytesPerLine(), Dpi_, Dpi_);
    return true;
}

void TGlobalPrinterDevice::PutSheetOnPage()
{
    QPainter* Canvas = Printer_.Canvas();
    QPrinter* Device = Printer_.Device();
    if (Canvas == nullptr || Device == nullptr || Sheet_.isNull())
        return;
    // The painter's origin is the printable area's corner, in the device's pixels.
    const QRect Target(QPoint(0, 0), Device->pageLayout().paintRectPixels(Device->resolution()).size());
    // The sheet is stretched from Dpi_ to the printer's resolution: 2400 pixels drawn at 300 dpi
    // cover 4800 at 600 dpi.
    Canvas->drawImage(Target, Sheet_);
}

} // namespace kstv
