// A print job (TPrintDocInfo): the file to print, usually a private copy of
// the document, and the choices of the print dialogs; and the progress of the
// job being printed (TPrintDocProgress), shared by the print thread and the
// user-interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace kstv {

// Page scaling of a job.
enum TPageScaling : std::int32_t {
    ScalingNone = 0,
    ScalingFitToPage = 1,
    ScalingShrinkLarge = 2,
    ScalingCustom = 3,
};

// Range kind of a job.
enum TPrintRangeKind : std::int32_t {
    RangeAll = 0,
    RangePages = 1,
    RangeCurrentPage = 2,
};

struct TPrintDocInfo {
    std::int32_t PrintMode = 1; // 0 raster printing, 1 optimized printing
    std::int32_t PageScaling = ScalingShrinkLarge;
    std::int32_t PagesAcross = 1; // below 1 counts as 1
    std::int32_t PagesDown = 1;
    std::int32_t CustomScale = 100; // percent
    bool RotatePagesToFit = true;
    bool UsePerfectMargins = true; // the options dialog's; printing does not read it
    bool CenterOnPage = true;      // the options dialog's; printing does not read it
    bool CollateOverride = false;  // collated copies made here, not by the printer
    bool CopyOverride = false;     // copies made here, not by the printer
    bool PrintMediaBox = false;    // the media box instead of the crop box
    // The options dialog's; printing does not read them.
    bool UseDDB = false;
    bool UseDCSaves = false;
    bool UseGDIFlush = true;
    bool UseSingleBitmap = true;
    std::int32_t ColorMode = 0; // 0 auto, 1 colour, 2 grayscale, 3 black and white; not read by printing
    bool ForceColorAtPrinter = false;
    bool ForceMonoAtPrinter = false;
    std::int32_t Pause = 0; // milliseconds between sheets, 0 to 10000
    std::int32_t RangeKind = RangeAll;
    std::int32_t FirstPage = 0; // 1-based
    std::int32_t LastPage = 0;
    std::int32_t LowestPage = 0; // the document's page limits
    std::int32_t HighestPage = 0;
    bool Collate = false;
    std::int32_t Copies = 1;
    std::u16string File;         // the file printed
    std::u16string DocumentName; // shown in the spooler's title and the password prompt
    std::u16string Password;
    bool DeleteFileWhenDone = false;

    // A file, a known print mode, a range that does not run backwards and at
    // least one copy.
    bool IsValid() const;
    void Assign(const TPrintDocInfo& Other) { *this = Other; }
};

// The most copies a job asks for; more is taken for a typing slip.
inline constexpr std::int32_t MaxPrintCopies = 9999;

class TPrintDocProgress {
public:
    using Clock = std::chrono::system_clock;

    // Clears the counters and the cancel flag; Running marks a job under way.
    void Start(bool Running);
    // Whenever first and last are both above 0: total := (last - first + 1) x copies.
    void SetFirstPage(std::int32_t Page);
    void SetLastPage(std::int32_t Page);
    void SetCopies(std::int32_t Copies);
    void IncPrinted();
    bool IsCancelled() const;
    void SetCancelled(bool Cancelled);
    bool IsRunning() const;
    // All outputs 0 (the start time as it is) unless a job runs and has
    // printed something of a known total.
    void GetProgress(std::int32_t& Printed, std::int32_t& Total, Clock::time_point& StartTime, double& Percent) const;

private:
    void UpdateTotalLocked();

    mutable std::mutex Lock_;
    std::int32_t Total_ = 0;
    std::int32_t First_ = 0;
    std::int32_t Last_ = 0;
    std::int32_t Printed_ = 0;
    std::int32_t Copies_ = 1;
    bool CancelPrinting_ = false;
    bool Running_ = false;
    Clock::time_point StartTime_{};
};

} // namespace kstv
