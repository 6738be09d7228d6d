/*
 * Turns a CUPS queue into the printer summary that the print dialog shows, and a status word into
 * its text. The source handed out here looks up one queue at each call, copies the wanted options
 * into a result of its own and frees the CUPS record before it returns. On the way, the queue's
 * state and reason keywords are folded into one word of bits. That word is the only link to the
 * text lookup, which a caller makes separately, and nothing is kept between calls.
 */
#include "reader/ui/printer_status.h"

#include <cups/cups.h>

#include <array>
#include <utility>

namespace kstv {

namespace {

// The order is the priority: the lookup stops at the first entry whose bit is set, so 0x408 (jam
// and printing) reads "Paper Jam".
constexpr std::array<std::pair<std::uint32_t, const char*>, 23> StatusTexts = {{
    {0x1, "Paused"},
    {0x2, "Error"},
    {0x4, "Pending Deletion"},
    {0x8, "Paper Jam"},
    {0x10, "Paper Out"},
    {0x20, "Manual Feed"},
    {0x40, "Paper Problem"},
    {0x80, "Offline"},
    {0x100, "IO Active"},
    {0x200, "Busy"},
    {0x400, "Printing"},
    {0x800, "Output Bin Full"},
    {0x1000, "Not Available"},
    {0x2000, "Waiting"},
    {0x4000, "Processing"},
    {0x8000, "Initializing"},
    {0x10000, "Warming Up"},
    {0x20000, "Toner Low"},
    {0x40000, "No Toner"},
    {0x80000, "Page Punt"},
    {0x100000, "User Intervention"},
    {0x200000, "Out of Memory"},
    {0x400000, "Door Open"},
}};

// IPP state reason keywords (without their -error, -warning or -report
// severity) and the status bits they stand for.
constexpr std::array<std::pair<const char*, std::uint32_t>, 16> ReasonBits = {{
    {"media-jam", PRINTER_STATUS_PAPER_JAM},
    {"media-empty", PRINTER_STATUS_PAPER_OUT},
    {"media-needed", PRINTER_STATUS_PAPER_OUT},
    {"media-low", PRINTER_STATUS_PAPER_PROBLEM},
    {"toner-low", PRINTER_STATUS_TONER_LOW},
    {"marker-supply-low", PRINTER_STATUS_TONER_LOW},
    {"toner-empty", PRINTER_STATUS_NO_TONER},
    {"marker-supply-empty", PRINTER_STATUS_NO_TONER},
    {"door-open", PRINTER_STATUS_DOOR_OPEN},
    {"cover-open", PRINTER_STATUS_DOOR_OPEN},
    {"offline", PRINTER_STATUS_OFFLINE},
    {"output-area-full", PRINTER_STATUS_OUTPUT_BIN_FULL},
    {"paused", PRINTER_STATUS_PAUSED},
    {"moving-to-paused", PRINTER_STATUS_PAUSED},
    {"spool-area-full", PRINTER_STATUS_OUT_OF_MEMORY},
    {"connecting-to-device", PRINTER_STATUS_WARMING_UP},
}};

// An option the queue lacks comes back from CUPS as null and becomes an empty string here, so
// callers test for empty.
QString Option(const cups_dest_t* Dest, const char* Name)
{
    return QString::fromUtf8(cupsGetOption(Name, Dest->num_options, Dest->options));
}

} // namespace

std::uint32_t StatusFromCups(int State, const QStringList& Reasons)
{
    std::uint32_t Status = 0;
    // Any state other than 4 or 5 adds no bit, so an idle queue without known reasons ends at 0.
    if (State == 5)
        Status |= PRINTER_STATUS_PAUSED;
    else if (State == 4)
        Status |= PRINTER_STATUS_PRINTING;
    for (QString Reason : Reasons) {
        Reason = Reason.trimmed();
        // At most one severity is cut off: "media-jam-error" becomes "media-jam", and a keyword
        // without a suffix stays whole.
        for (const char* Severity : {"-error", "-warning", "-report"})
            if (Reason.endsWith(QLatin1String(Severity))) {
                Reason.chop(qsizetype(std::char_traits<char>::length(Severity)));
                break;
            }
        // Bits add up over all reasons. State 4 with "media-jam-error" gives 0x400 | 0x8 = 0x408,
        // and a keyword not in the table adds nothing.
        for (const auto& [Keyword, Bit] : ReasonBits)
            if (Reason == QLatin1String(Keyword))
                Status |= Bit;
    }
    return Status;
}

QString PrinterStatusText(std::uint32_t Status)
{
    for (const auto& [Bit, Text] : StatusTexts)
        if (Status & Bit)
            return QString::fromLatin1(Text);
    return QStringLiteral("Ready");
}

PrinterStatusSource CupsPrinterStatusSource()
{
    return [](const QString& Printer) -> std::optional<TPrinterStatus> {
        if (Printer.isEmpty())
            return std::nullopt;
        const QByteArray Name = Printer.toUtf8();
        cups_dest_t* Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, Name.constData(), nullptr);
        if (Dest == nullptr)
            return std::nullopt;
        TPrinterStatus Info;
        Info.PrinterName = QString::fromUtf8(Dest->name);
        if (Option(Dest, "printer-is-shared") == QLatin1String("true")) {
            Info.Attributes |= PRINTER_ATTRIBUTE_SHARED;
            Info.ShareName = Info.PrinterName;
        }
        Info.PortName = Option(Dest, "printer-location");
        // A queue without a location shows its device address instead.
        if (Info.PortName.isEmpty())
            Info.PortName = Option(Dest, "device-uri");
        Info.Comment = Option(Dest, "printer-info");
        // A missing state converts to 0, which sets no bit.
        Info.Status = StatusFromCups(Option(Dest, "printer-state").toInt(),
                                     Option(Dest, "printer-state-reasons").split(u',', Qt::SkipEmptyParts));
        // The record must outlive every Option call above; the strings in Info are copies and stay
        // valid after this.
        cupsFreeDests(1, Dest);
        return Info;
    };
}

} // namespace kstv
