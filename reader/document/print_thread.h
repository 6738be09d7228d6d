// The reader's print thread (TPrintDocumentThread): one per reader control,
// idle between jobs. Each queued job (a copy of the caller's) is opened as
// the thread's own engine document, checked for the right to print, and its
// pages drawn sheet by sheet onto the printer through Pdf2HDC, with copies
// and collation left to the printer where it offers them, pages placed by
// the job's scaling, multiple-up grid and rotate-to-fit rules. A sheet of a
// grid of Across x Down cells takes that many consecutive pages of the range
// in reading order; the last sheet's cells beyond the range stay blank, and
// copies, collation and progress count sheets. Progress is
// kept in a shared record (TPrintDocProgress) and announced by posting
// WM_PRINTPROGRESS to the reader window: at the start and end of every job,
// after every counted sheet, and when a running job is cancelled.
//
// Every job ends the same way whatever happens (refused, failed, cancelled,
// finished or thrown): the progress stops and is announced, the priority
// goes back to normal, the engine document is released and the job's file
// is deleted when the job says so. Jobs dropped by CancelAll lose their file
// likewise. A job counts as under way (IsBusy) from the moment it leaves the
// queue, so that the reader never takes the thread for idle while it opens a
// file or waits for a password.
#pragma once

#include "reader/document/print_device.h"
#include "reader/document/print_job.h"
#include "reader/document/printer_geometry.h"
#include "reader/document/reader_thread.h"

#include "quorvel/handle.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kstv {

// The private window message of print progress (WM_APP + $65).
inline constexpr std::uint32_t WM_PRINTPROGRESS = 0x8065;

class TPrintDocumentThread : public TThreadLite {
public:
    // Asked on the print thread for a password; answered on the
    // user-interface thread while this thread waits. The wait must end when
    // Terminate (the thread's stop event) is signalled, with Cancel.
    using PasswordHandler = std::function<void(const std::u16string& FileName, std::u16string& Password,
                                               std::int32_t Attempt, bool& Cancel, platform::Event& Terminate)>;

    // The thread prints on Device. It starts held at its gate unless
    // CreateSuspended is false.
    explicit TPrintDocumentThread(std::unique_ptr<TPrintDevice> Device, bool CreateSuspended = true);
    ~TPrintDocumentThread() override;

    // Set before the thread is resumed. A job prints only while the
    // temporary folder is set.
    std::u16string TempFolder;
    // The reader's language reads from the right: the cells of a sheet of
    // several pages are filled from the right.
    bool RightToLeft = false;
    PasswordHandler OnPasswordRequest;
    // Posts WM_PRINTPROGRESS to the reader window (never sends it).
    std::function<void()> PostProgress;

    // Queues a copy of a valid job; false (nothing queued, the job's file
    // left to the caller) for an invalid one.
    bool PrintRequest(const TPrintDocInfo& Job);
    // Drops every queued job (deleting the files they would have deleted)
    // and cancels the running one.
    void CancelAll();
    std::size_t GetJobCount() const;
    bool GetActive() const;
    void SetActive(bool Active);
    // A job has left the queue and is not finished.
    bool IsBusy() const;
    TPrintDocProgress& Progress() { return Progress_; }
    // The page count of the job being printed.
    std::int32_t PageCount() const;
    // The document names (without folder) of the jobs that failed since the
    // last call: the job could not be printed, not ended by the user (a
    // cancel, a password prompt cancelled, the thread stopped).
    std::vector<std::u16string> TakeFailedJobs();

    // One job, on the calling thread (the thread's own loop calls it).
    bool Print(TPrintDocInfo& Job);
    // The page loop of an open job.
    bool PrintDocumentOptimized(TPrintDocInfo& Job, bool Raster);

protected:
    void Execute() override;

private:
    bool OpenJob(TPrintDocInfo& Job);
    // Draws Page into the cell of the sheet at Place in reading order.
    void DrawInCell(const TPrintDocInfo& Job, std::int32_t Page, std::int32_t Place, const TPrinterPageInfo& Sheet,
                    bool Raster);
    void FreeEngineDocument();
    void Post();
    bool StopRequested();

    std::unique_ptr<TPrintDevice> Device_;
    PdfDocHandle Handle_{};
    PdfDocHandle* Doc_ = &Handle_;
    std::int32_t PageCount_ = 0;             // under the thread lock
    bool Active_ = false;                    // under the thread lock
    bool Busy_ = false;                      // under the thread lock
    bool CancelPending_ = false;             // under the thread lock: cancelled before it started
    bool EndedByUser_ = false;               // the running job was cancelled or its password prompt was
    std::vector<std::u16string> FailedJobs_; // under the thread lock
    std::deque<TPrintDocInfo> Queue_;        // under the thread lock
    TPrintDocProgress Progress_;
    platform::Event FhEventPrintDoc{platform::EventReset::Manual};
};

} // namespace kstv
