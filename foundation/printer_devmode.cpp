/*
 * Derives a printer's starting settings from its capabilities; copies, collation and orientation
 * keep the record's default values even where their field bits are set.
 */
#include "foundation/printer_devmode.h"

namespace foundation {

PrinterDevMode DefaultDevMode(const PrinterCapabilities& Capabilities)
{
    PrinterDevMode DevMode;
    DevMode.dmFields = DM_ORIENTATION;
    if (Capabilities.Copies)
        DevMode.dmFields |= DM_COPIES;
    if (Capabilities.Collate)
        DevMode.dmFields |= DM_COLLATE;
    if (Capabilities.Color)
        DevMode.dmFields |= DM_COLOR;
    // Both flags are needed: ColorByDefault without Color still gives monochrome.
    DevMode.dmColor = Capabilities.Color && Capabilities.ColorByDefault ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    return DevMode;
}

} // namespace foundation
