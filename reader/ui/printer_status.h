// What the print dialog shows of a printer: its status word (the bits of the
// programs' design, made from the CUPS queue's state and state reasons), its
// share and printer name, where it is and its comment; and the text of a
// status word.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace kstv {

// Status bits.
inline constexpr std::uint32_t PRINTER_STATUS_PAUSED = 0x1;
inline constexpr std::uint32_t PRINTER_STATUS_ERROR = 0x2;
inline constexpr std::uint32_t PRINTER_STATUS_PAPER_JAM = 0x8;
inline constexpr std::uint32_t PRINTER_STATUS_PAPER_OUT = 0x10;
inline constexpr std::uint32_t PRINTER_STATUS_MANUAL_FEED = 0x20;
inline constexpr std::uint32_t PRINTER_STATUS_PAPER_PROBLEM = 0x40;
inline constexpr std::uint32_t PRINTER_STATUS_OFFLINE = 0x80;
inline constexpr std::uint32_t PRINTER_STATUS_BUSY = 0x200;
inline constexpr std::uint32_t PRINTER_STATUS_PRINTING = 0x400;
inline constexpr std::uint32_t PRINTER_STATUS_OUTPUT_BIN_FULL = 0x800;
inline constexpr std::uint32_t PRINTER_STATUS_NOT_AVAILABLE = 0x1000;
inline constexpr std::uint32_t PRINTER_STATUS_PROCESSING = 0x4000;
inline constexpr std::uint32_t PRINTER_STATUS_WARMING_UP = 0x10000;
inline constexpr std::uint32_t PRINTER_STATUS_TONER_LOW = 0x20000;
inline constexpr std::uint32_t PRINTER_STATUS_NO_TONER = 0x40000;
inline constexpr std::uint32_t PRINTER_STATUS_USER_INTERVENTION = 0x100000;
inline constexpr std::uint32_t PRINTER_STATUS_OUT_OF_MEMORY = 0x200000;
inline constexpr std::uint32_t PRINTER_STATUS_DOOR_OPEN = 0x400000;

inline constexpr std::uint32_t PRINTER_ATTRIBUTE_SHARED = 0x8;

struct TPrinterStatus {
    QString PrinterName;
    QString ShareName;
    std::uint32_t Attributes = 0;
    QString PortName; // where the printer is
    QString Comment;
    std::uint32_t Status = 0;
};

// Asks the print server about one printer; empty when it cannot.
using PrinterStatusSource = std::function<std::optional<TPrinterStatus>(const QString& Printer)>;
PrinterStatusSource CupsPrinterStatusSource();

// The status word of an IPP printer state (3 idle, 4 processing, 5 stopped)
// and its state reasons ("media-jam-error", "toner-low-report", ...).
std::uint32_t StatusFromCups(int State, const QStringList& Reasons);

// The fixed English text of a status word. A word of one bit has its own
// text; a word of several bits shows the text of the first that has one, in
// the order of the bits, so that a jam reported with other conditions is
// not shown as "Ready"; 0 (or bits without a text) is "Ready".
QString PrinterStatusText(std::uint32_t Status);

} // namespace kstv
