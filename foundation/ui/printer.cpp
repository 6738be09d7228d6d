/*
 * Keeps one selected printer with an editable settings record and runs one print job at a time
 * from them. Choosing a printer fills the record from the capability source; BeginDoc lets the
 * page hook change it, copies it into a new QPrinter and opens the painter on that device. NewPage
 * and EndDoc run the abort hook first and go on only if the job is still alive. Printing_ guards
 * device and painter: it is set by a successful BeginDoc and cleared by EndDoc or Abort.
 */
#include "foundation/ui/printer.h"

#include <QPageLayout>
#include <QPrinterInfo>

#include <algorithm>

namespace foundation {

TPrintAbortHook PrintAbortHook;
QString PrintOutputFileName;
TPrintPageHook PrintPageHook;

TPrinter::TPrinter(std::unique_ptr<PrinterCapabilitySource> Source) { SetCapabilitySource(std::move(Source)); }

TPrinter::~TPrinter()
{
    if (Printing_)
        Abort();
}

void TPrinter::SetCapabilitySource(std::unique_ptr<PrinterCapabilitySource> Source)
{
    Source_ = std::move(Source);
    Printers_ = Source_ ? Source_->PrinterNames() : QStringList();
    // Forgetting the old index and settings keeps SetPrinterIndex from returning early when the
    // new source's printer has the same index.
    Index_ = -1;
    DevMode_.reset();
    if (Printers_.isEmpty())
        return;
    const int Default = Printers_.indexOf(Source_->DefaultPrinterName());
    SetPrinterIndex(Default >= 0 ? Default : 0);
}

void TPrinter::SetPrinterIndex(int Index)
{
    if (Index < 0 || Index >= Printers_.size())
        return;
    // Settings already held survive a repeated selection; a printer that gave no capabilities
    // before is asked again.
    if (Index == Index_ && DevMode_)
        return;
    Index_ = Index;
    const std::optional<PrinterCapabilities> Capabilities = Source_->Capabilities(Printers_[Index]);
    if (Capabilities)
        DevMode_ = DefaultDevMode(*Capabilities);
    else
        DevMode_.reset();
}

QString TPrinter::PrinterName() const { return Index_ >= 0 ? Printers_[Index_] : QString(); }

bool TPrinter::SetPrinter(const QString& Device, const PrinterDevMode* DevMode)
{
    const int Index = Printers_.indexOf(Device);
    if (Index < 0)
        return false;
    Index_ = Index;
    // The reset must come before SetPrinterIndex, which would otherwise keep the old settings
    // because the index already matches.
    DevMode_.reset();
    if (DevMode != nullptr)
        DevMode_ = *DevMode;
    else
        SetPrinterIndex(Index);
    return true;
}

int TPrinter::Copies() const { return DevMode_ && (DevMode_->dmFields & DM_COPIES) ? DevMode_->dmCopies : 1; }

void TPrinter::SetCopies(int Copies)
{
    if (!DevMode_)
        return;
    // The field has 16 bits, so 0 becomes 1 and 40000 becomes 32767.
    DevMode_->dmCopies = std::int16_t(std::clamp(Copies, 1, 32767));
    DevMode_->dmFields |= DM_COPIES;
}

bool TPrinter::Landscape() const { return DevMode_ && DevMode_->dmOrientation == DMORIENT_LANDSCAPE; }

void TPrinter::SetLandscape(bool Landscape)
{
    if (!DevMode_)
        return;
    DevMode_->dmOrientation = Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    DevMode_->dmFields |= DM_ORIENTATION;
}

void TPrinter::ApplyJobSettings()
{
    const PrinterDevMode& Settings = *DevMode_;
    Device_->setCopyCount((Settings.dmFields & DM_COPIES) ? std::max<int>(1, Settings.dmCopies) : 1);
    Device_->setCollateCopies((Settings.dmFields & DM_COLLATE) && Settings.dmCollate == DMCOLLATE_TRUE);
    const bool Monochrome = (Settings.dmFields & DM_COLOR) && Settings.dmColor == DMCOLOR_MONOCHROME;
    Device_->setColorMode(Monochrome ? QPrinter::GrayScale : QPrinter::Color);
    if (Settings.dmFields & DM_PAPERSIZE)
        Device_->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(Settings.dmPaperSize)));
    ApplyOrientation();
}

void TPrinter::ApplyOrientation()
{
    const bool Landscape = (DevMode_->dmFields & DM_ORIENTATION) && DevMode_->dmOrientation == DMORIENT_LANDSCAPE;
    Device_->setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool TPrinter::BeginDoc()
{
    // A job written to a file also needs a selected printer, because its settings come from
    // DevMode_.
    if (Printing_ || Index_ < 0 || !DevMode_)
        return false;
    Aborted_ = false;
    PageNumber_ = 0;
    if (PrintOutputFileName.isEmpty()) {
        Device_ = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(PrinterName()), QPrinter::HighResolution);
        // A device that did not take the chosen name is refused, so the job cannot go to another
        // queue.
        if (Device_->printerName() != PrinterName()) {
            Device_.reset();
            return false;
        }
    } else {
        Device_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Device_->setOutputFormat(QPrinter::PdfFormat);
        Device_->setOutputFileName(PrintOutputFileName);
    }
    Device_->setDocName(Title);

    if (PrintPageHook)
        PrintPageHook(nullptr, &*DevMode_);
    // Copies, colour and page setup must reach the QPrinter before the painter begins on it.
    ApplyJobSettings();
    if (!Painter_.begin(Device_.get())) {
        Device_.reset();
        return false;
    }
    Printing_ = true;
    PageNumber_ = 1;
    return true;
}

bool TPrinter::RunAbortProcedure()
{
    if (PrintAbortHook)
        PrintAbortHook(&Painter_, 0);
    // The hook may have called Abort, so the state is read again after it.
    return Printing_ && !Aborted_;
}

bool TPrinter::NewPage()
{
    if (!Printing_ || !RunAbortProcedure())
        return false;
    if (PrintPageHook)
        PrintPageHook(&Painter_, &*DevMode_);
    // QPrinter uses a new orientation from the next page on, so it is set before newPage.
    ApplyOrientation();
    if (!Device_->newPage())
        return false;
    ++PageNumber_;
    return true;
}

bool TPrinter::EndDoc()
{
    if (!Printing_ || !RunAbortProcedure())
        return false;
    // The painter must end while its device still exists.
    Painter_.end();
    Device_.reset();
    Printing_ = false;
    return true;
}

void TPrinter::Abort()
{
    if (!Printing_)
        return;
    // The device is told to abort before the painter ends, because ending the painter finishes the
    // job.
    Device_->abort();
    Painter_.end();
    Device_.reset();
    Printing_ = false;
    Aborted_ = true;
}

TPrinter& Printer()
{
    static TPrinter Instance(MakeCupsCapabilitySource());
    return Instance;
}

} // namespace foundation
