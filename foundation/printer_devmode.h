#pragma once
// A printer's settings in the shape the print code was designed around: a record
// whose field bits tell which settings the printer takes from it.

#include <cstdint>

namespace foundation {

inline constexpr std::uint32_t DM_ORIENTATION = 0x1;
inline constexpr std::uint32_t DM_PAPERSIZE = 0x2;
inline constexpr std::uint32_t DM_COPIES = 0x100;
inline constexpr std::uint32_t DM_COLOR = 0x800;
inline constexpr std::uint32_t DM_COLLATE = 0x8000;

inline constexpr std::int16_t DMORIENT_PORTRAIT = 1;
inline constexpr std::int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr std::int16_t DMCOLOR_MONOCHROME = 1;
inline constexpr std::int16_t DMCOLOR_COLOR = 2;
inline constexpr std::int16_t DMCOLLATE_FALSE = 0;
inline constexpr std::int16_t DMCOLLATE_TRUE = 1;

struct PrinterDevMode {
    std::uint32_t dmFields = 0;
    std::int16_t dmOrientation = DMORIENT_PORTRAIT;
    std::int16_t dmCopies = 1;
    std::int16_t dmColor = DMCOLOR_MONOCHROME;
    std::int16_t dmCollate = DMCOLLATE_FALSE;
    // With DM_PAPERSIZE: the sheet, as Qt's page size id (QPageSize::PageSizeId).
    std::int16_t dmPaperSize = 0;
};

// What a printer can do by itself, as its queue describes it.
struct PrinterCapabilities {
    bool Color = false; // offers colour output
    bool ColorByDefault = false;
    bool Copies = false;  // makes several copies of a job
    bool Collate = false; // makes collated copies
};

// The settings a printer starts with: orientation always, the other settings only
// where the printer offers them.
PrinterDevMode DefaultDevMode(const PrinterCapabilities& Capabilities);

} // namespace foundation
