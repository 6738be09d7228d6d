#pragma once
// Where the printer layer learns which printers exist and what each can do.

#include "foundation/printer_devmode.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace foundation {

class PrinterCapabilitySource {
public:
    virtual ~PrinterCapabilitySource() = default;
    // The printers in the system's order; empty when there are none (a normal state).
    virtual QStringList PrinterNames() = 0;
    // Empty when no printer is the default.
    virtual QString DefaultPrinterName() = 0;
    // Empty when the printer is unknown or cannot be asked.
    virtual std::optional<PrinterCapabilities> Capabilities(const QString& Name) = 0;
};

// The printers of the CUPS server.
std::unique_ptr<PrinterCapabilitySource> MakeCupsCapabilitySource();

} // namespace foundation
