/*
 * Checks a print job's settings and keeps the count of sheets that the two threads share. The
 * public methods of TPrintDocProgress take Lock_, so GetProgress reads the count and total of one
 * moment. Start has to come before the setters and IncPrinted, as it resets what they store.
 */
#include "reader/document/print_job.h"

namespace kstv {

bool TPrintDocInfo::IsValid() const
{
    return !File.empty() && (PrintMode == 0 || PrintMode == 1) && LastPage >= FirstPage && Copies > 0;
}

void TPrintDocProgress::Start(bool Running)
{
    std::lock_guard Guard(Lock_);
    Total_ = First_ = Last_ = Printed_ = 0;
    Copies_ = 1;
    CancelPrinting_ = false;
    Running_ = Running;
    StartTime_ = Running ? Clock::now() : Clock::time_point{};
}

void TPrintDocProgress::UpdateTotalLocked()
{
    // The setters may come in any order, since each tries again. Pages 3 to 7 in 2 copies make (7
    // - 3 + 1) x 2 = 10.
    if (First_ > 0 && Last_ > 0)
        Total_ = (Last_ - First_ + 1) * Copies_;
}

void TPrintDocProgress::SetFirstPage(std::int32_t Page)
{
    std::lock_guard Guard(Lock_);
    First_ = Page;
    UpdateTotalLocked();
}

void TPrintDocProgress::SetLastPage(std::int32_t Page)
{
    std::lock_guard Guard(Lock_);
    Last_ = Page;
    UpdateTotalLocked();
}

void TPrintDocProgress::SetCopies(std::int32_t Copies)
{
    std::lock_guard Guard(Lock_);
    Copies_ = Copies;
    UpdateTotalLocked();
}

void TPrintDocProgress::IncPrinted()
{
    std::lock_guard Guard(Lock_);
    ++Printed_;
}

bool TPrintDocProgress::IsCancelled() const
{
    std::lock_guard Guard(Lock_);
    return CancelPrinting_;
}

void TPrintDocProgress::SetCancelled(bool Cancelled)
{
    std::lock_guard Guard(Lock_);
    CancelPrinting_ = Cancelled;
}

bool TPrintDocProgress::IsRunning() const
{
    std::lock_guard Guard(Lock_);
    return Running_;
}

void TPrintDocProgress::GetProgress(std::int32_t& Printed, std::int32_t& Total, Clock::time_point& StartTime,
                                    double& Percent) const
{
    Printed = Total = 0;
    Percent = 0;
    std::lock_guard Guard(Lock_);
    StartTime = StartTime_;
    // With 3 of 10 printed, the result is 30 percent; the test also keeps a total of 0 out of the
    // division.
    if (Running_ && Printed_ > 0 && Total_ > 0) {
        Printed = Printed_;
        Total = Total_;
        Percent = double(Printed_) / double(Total_) * 100.0;
    }
}

} // namespace kstv
