#pragma once
// What the current printer's settings declare. Each query reads the printer afresh;
// without a printer (a normal state) every answer is false.

namespace foundation {

// ColorMode: the colour setting (1 monochrome, 2 colour), 1 when not declared.
bool PrinterSupportsColor(int& ColorMode);
bool PrinterSupportsCopies();
bool PrinterSupportsCollate();
// The current printer gets fresh default settings; false when it has none.
bool ResetPrinterDevMode();

} // namespace foundation
