#include "foundation/ui/printer_capabilities.h"

#include <cups/cups.h>

#include <cstring>

namespace foundation {

namespace {

class CupsCapabilitySource final : public PrinterCapabilitySource {
public:
    QStringList PrinterNames() override
    {
        QStringList Names;
        cups_dest_t* Dests = nullptr;
        const int Count = cupsGetDests2(CUPS_HTTP_DEFAULT, &Dests);
        for (int i = 0; i < Count; ++i) {
            // Instances are saved option sets of a queue, not printers of their own.
            if (Dests[i].instance == nullptr)
                Names << QString::fromUtf8(Dests[i].name);
        }
        cupsFreeDests(Count, Dests);
        return Names;
    }

    QString DefaultPrinterName() override
    {
        cups_dest_t* Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (Dest == nullptr)
            return {};
        const QString Name = QString::fromUtf8(Dest->name);
        cupsFreeDests(1, Dest);
        return Name;
    }

    std::optional<PrinterCapabilities> Capabilities(const QString& Name) override
    {
        if (Name.isEmpty())
            return std::nullopt;
        const QByteArray Utf8 = Name.toUtf8();
        cups_dest_t* Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, Utf8.constData(), nullptr);
        if (Dest == nullptr)
            return std::nullopt;
        cups_dinfo_t* Info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, Dest);
        if (Info == nullptr) {
            cupsFreeDests(1, Dest);
            return std::nullopt;
        }

        PrinterCapabilities Capabilities;
        Capabilities.Color = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, Dest, Info, CUPS_PRINT_COLOR_MODE,
                                                    CUPS_PRINT_COLOR_MODE_COLOR) != 0;
        if (ipp_attribute_t* Default = cupsFindDestDefault(CUPS_HTTP_DEFAULT, Dest, Info, CUPS_PRINT_COLOR_MODE)) {
            const char* Value = ippGetString(Default, 0, nullptr);
            Capabilities.ColorByDefault = Value != nullptr && std::strcmp(Value, CUPS_PRINT_COLOR_MODE_COLOR) == 0;
        }
        // A queue that takes "copies" only as 1 cannot make copies.
        if (ipp_attribute_t* Range = cupsFindDestSupported(CUPS_HTTP_DEFAULT, Dest, Info, CUPS_COPIES)) {
            int Upper = 1;
            if (ippGetValueTag(Range) == IPP_TAG_RANGE)
                ippGetRange(Range, 0, &Upper);
            else if (ippGetValueTag(Range) == IPP_TAG_INTEGER)
                Upper = ippGetInteger(Range, 0);
            Capabilities.Copies = Upper > 1;
        }
        Capabilities.Collate = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, Dest, Info, "multiple-document-handling",
                                                      "separate-documents-collated-copies") != 0;
        cupsFreeDestInfo(Info);
        cupsFreeDests(1, Dest);
        return Capabilities;
    }
};

} // namespace

std::unique_ptr<PrinterCapabilitySource> MakeCupsCapabilitySource() { return std::make_unique<CupsCapabilitySource>(); }

} // namespace foundation
