/*
 * Answers what the current printer declares by testing bits in the dmFields of its settings
 * record, and can replace that record with fresh defaults.
 */
#include "foundation/ui/printer_queries.h"

#include "foundation/ui/printer.h"

namespace foundation {

namespace {

const PrinterDevMode* CurrentDevMode()
{
    TPrinter& Current = Printer();
    // Selecting the same index again asks the capability source only when no settings are held;
    // existing ones, including changes made by callers, are kept.
    Current.SetPrinterIndex(Current.PrinterIndex());
    return Current.DevMode();
}

} // namespace

bool PrinterSupportsColor(int& ColorMode)
{
    ColorMode = DMCOLOR_MONOCHROME;
    const PrinterDevMode* DevMode = CurrentDevMode();
    if (DevMode == nullptr || !(DevMode->dmFields & DM_COLOR))
        return false;
    ColorMode = DevMode->dmColor;
    return true;
}

bool PrinterSupportsCopies()
{
    const PrinterDevMode* DevMode = CurrentDevMode();
    return DevMode != nullptr && (DevMode->dmFields & DM_COPIES) != 0;
}

bool PrinterSupportsCollate()
{
    const PrinterDevMode* DevMode = CurrentDevMode();
    return DevMode != nullptr && (DevMode->dmFields & DM_COLLATE) != 0;
}

bool ResetPrinterDevMode()
{
    TPrinter& Current = Printer();
    Current.SetPrinterIndex(Current.PrinterIndex());
    if (Current.PrinterIndex() < 0)
        return false;
    // The null settings make SetPrinter drop the old record and fetch defaults.
    Current.SetPrinter(Current.PrinterName(), nullptr);
    return Current.DevMode() != nullptr;
}

} // namespace foundation
