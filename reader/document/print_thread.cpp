/*
 * Runs print jobs one after another on a thread of its own. Callers put jobs in a queue and signal
 * an event; Execute takes them out one by one and hands each to Print, which opens the file,
 * checks page count and permission, and passes it to PrintDocumentOptimized. That loops over
 * passes, sheets and repeats, and DrawInCell draws each page where PlacePage puts it. Queue, busy
 * flag, page count and failed names are shared with other threads under the thread lock, while
 * files are deleted and progress is posted outside it.
 */
#include "reader/document/print_thread.h"

#include "reader/document/document_file.h"
#include "reader/document/engine_binding.h"
#include "reader/document/password_attempts.h"
#include "reader/document/print_placement.h"

#include "platform/unicode_text.h"

#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kstv {

namespace {

constexpr int PriorityLowest = 1;
constexpr int PriorityNormal = 3;
// The open is tried with the job's password and at most three answers.

std::filesystem::path FsPath(const std::u16string& Path) { return platform::Utf8FromUtf16(Path); }

// Cuts at the last slash of either kind; a name without one is returned whole, and a path ending
// in one gives an empty name.
std::u16string FileNamePart(const std::u16string& Path)
{
    const std::size_t Slash = Path.find_last_of(u"/\\");
    return Slash == std::u16string::npos ? Path : Path.substr(Slash + 1);
}

void DeleteJobFile(const TPrintDocInfo& Job)
{
    if (!Job.DeleteFileWhenDone || Job.File.empty())
        return;
    // The error code form of remove reports trouble instead of throwing, so a missing or locked
    // file does not disturb the clean-up around it.
    std::error_code Ignored;
    std::filesystem::remove(FsPath(Job.File), Ignored);
}

// Runs on every path out of a scope, whatever the others did.
template <class F>
class Finally {
public:
    explicit Finally(F Step) : Step_(std::move(Step)) {}
    ~Finally()
    {
        // An exception leaving a destructor would end the program, so whatever the step throws is
        // swallowed here.
        try {
            Step_();
        } catch (...) {
        }
    }
    // A copy would run the step a second time.
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F Step_;
};

} // namespace

TPrintDocumentThread::TPrintDocumentThread(std::unique_ptr<TPrintDevice> Device, bool CreateSuspended)
    : Device_(std::move(Device))
{
    if (!CreateSuspended)
        Resume();
}

TPrintDocumentThread::~TPrintDocumentThread()
{
    // The wait comes first because Execute uses the members that are torn down after it. Jobs
    // still queued then will not be printed, but their files are deleted as they asked.
    WaitFor();
    std::deque<TPrintDocInfo> Left;
    {
        std::lock_guard Guard(ThreadLock());
        Left.swap(Queue_);
    }
    for (const TPrintDocInfo& Job : Left)
        DeleteJobFile(Job);
    FreeEngineDocument();
    if (Device_)
        Device_->SetHooks({}, {});
}

bool TPrintDocumentThread::PrintRequest(const TPrintDocInfo& Job)
{
    if (!Job.IsValid())
        return false;
    {
        std::lock_guard Guard(ThreadLock());
        Queue_.push_back(Job);
    }
    // Signalled only after the job is in the queue, so the woken thread finds it there.
    FhEventPrintDoc.Set();
    return true;
}

void TPrintDocumentThread::CancelAll()
{
    std::deque<TPrintDocInfo> Dropped;
    bool Running = false;
    {
        std::lock_guard Guard(ThreadLock());
        Dropped.swap(Queue_);
        // The running job may still be opening its file, before Progress_.Start(true).
        // CancelPending_ keeps the cancel until Print has started the progress and can apply it.
        if (Busy_) {
            CancelPending_ = true;
            Running = true;
        }
    }
    for (const TPrintDocInfo& Job : Dropped)
        DeleteJobFile(Job);
    // IsRunning also covers a job printed by calling Print directly, which does not set Busy_.
    if (Running || Progress_.IsRunning()) {
        Progress_.SetCancelled(true);
        Post();
    }
}

std::size_t TPrintDocumentThread::GetJobCount() const
{
    std::lock_guard Guard(ThreadLock());
    return Queue_.size();
}

bool TPrintDocumentThread::GetActive() const
{
    std::lock_guard Guard(ThreadLock());
    return Active_;
}

void TPrintDocumentThread::SetActive(bool Active)
{
    std::lock_guard Guard(ThreadLock());
    Active_ = Active;
}

bool TPrintDocumentThread::IsBusy() const
{
    std::lock_guard Guard(ThreadLock());
    return Busy_;
}

std::int32_t TPrintDocumentThread::PageCount() const
{
    std::lock_guard Guard(ThreadLock());
    return PageCount_;
}

std::vector<std::u16string> TPrintDocumentThread::TakeFailedJobs()
{
    std::lock_guard Guard(ThreadLock());
    // Taking and emptying happen under one lock, so each failure is handed out once and none is
    // lost in between.
    return std::exchange(FailedJobs_, {});
}

void TPrintDocumentThread::Post()
{
    if (PostProgress)
        PostProgress();
}

bool TPrintDocumentThread::StopRequested() { return TerminateEvent().IsSignalled(); }

void TPrintDocumentThread::FreeEngineDocument()
{
    if (Handle_.document != nullptr)
        CallPdfDocFree(Doc_);
    // Clearing the handle makes a second call do nothing, which matters because OpenJob, Print and
    // the destructor all call this without knowing whether a document is open.
    Handle_ = PdfDocHandle{};
}

void TPrintDocumentThread::Execute()
{
    SetActive(true);
    Finally Inactive([this] { SetActive(false); });
    for (;;) {
        const std::uint32_t Woken = platform::WaitForAnyEvent({&TerminateEvent(), &FhEventPrintDoc}, 1000);
        // The event is reset before the queue is emptied. A job added meanwhile sets it again;
        // resetting afterwards could wipe out that signal and leave the job until the next
        // timeout. A timeout also goes on to look at the queue.
        if (Woken == platform::WAIT_OBJECT_0 + 1)
            FhEventPrintDoc.Reset();
        else if (Woken != platform::WAIT_TIMEOUT)
            return; // stopped, or the wait failed
        while (!StopRequested()) {
            TPrintDocInfo Job;
            {
                std::lock_guard Guard(ThreadLock());
                if (Queue_.empty())
                    break;
                // Leaving the queue and becoming busy happen under the same lock, so CancelAll
                // finds the job in one state or the other. Clearing CancelPending_ here keeps a
                // cancel meant for the previous job from hitting this one.
                Job = std::move(Queue_.front());
                Queue_.pop_front();
                Busy_ = true;
                CancelPending_ = false;
            }
            // A job that fails (an exception included: the job has been
            // cleaned up) is told to the user; the thread serves the next.
            bool Failed = true;
            try {
                // Failed starts as true and keeps that value when Print throws. A job the user
                // ended returns false too, but is not reported as a failure.
                Failed = !Print(Job) && !EndedByUser_;
            } catch (...) {
            }
            {
                std::lock_guard Guard(ThreadLock());
                Busy_ = false;
                if (Failed)
                    FailedJobs_.push_back(FileNamePart(Job.DocumentName));
            }
            // The job's own last message came while it still counted as
            // under way; this one tells that it is over.
            Post();
        }
    }
}

bool TPrintDocumentThread::OpenJob(TPrintDocInfo& Job)
{
    for (std::int32_t Attempt = 1;; ++Attempt) {
        const std::int32_t Result =
            CallPdfDocInit(Doc_, Job.File.c_str(), 0, Job.Password.empty() ? nullptr : Job.Password.c_str(), 0);
        if (Result == PDF_OPEN_DONE)
            return true;
        // Each failed try is cleared away before the next one reuses the same handle.
        FreeEngineDocument();
        if (!OnPasswordRequest || !AsksForPassword(Result, Attempt) || StopRequested())
            return false;
        std::u16string Answer;
        bool Cancel = false;
        OnPasswordRequest(FileNamePart(Job.DocumentName), Answer, Attempt, Cancel, TerminateEvent());
        // The stop is tested again because it may have come while the prompt was waiting.
        if (Cancel || StopRequested()) {
            EndedByUser_ = true;
            return false;
        }
        Job.Password = Answer;
    }
}

bool TPrintDocumentThread::Print(TPrintDocInfo& Job)
{
    // Whatever happens from here on, the job ends the same way.
    Finally End([this, &Job] {
        Progress_.Start(false);
        Post();
        SetPriority(PriorityNormal);
        // The document is released before the file is deleted, since a file still held open could
        // refuse to go.
        FreeEngineDocument();
        DeleteJobFile(Job);
    });
    EndedByUser_ = false;
    if (Job.File.empty() || TempFolder.empty() || !Job.IsValid())
        return false;
    FreeEngineDocument();
    if (!OpenJob(Job))
        return false;
    const std::int32_t Pages = CallPdfDocGetPageCount(Doc_);
    {
        std::lock_guard Guard(ThreadLock());
        PageCount_ = Pages;
    }
    if (Pages < 1)
        return false;
    std::uint32_t Permissions = 0;
    std::int32_t KeyLength = 0;
    std::int32_t Aes = 0;
    std::int32_t Revision = 0;
    // Permissions that cannot be read count as a refusal.
    if (CallPdf2PowerDocGetPermissions(Doc_, &Permissions, &KeyLength, &Aes, &Revision) != PDF_METADATA_DONE ||
        !IsPermission(PermissionPrint, Permissions))
        return false;

    Progress_.Start(true);
    {
        std::lock_guard Guard(ThreadLock());
        // A cancel that arrived during opening is applied now that the progress has started; a
        // later one reaches Progress_ directly from CancelAll.
        if (CancelPending_)
            Progress_.SetCancelled(true);
    }
    Post();
    return PrintDocumentOptimized(Job, Job.PrintMode == 0);
}

void TPrintDocumentThread::DrawInCell(const TPrintDocInfo& Job, std::int32_t Page, std::int32_t Place,
                                      const TPrinterPageInfo& Sheet, bool Raster)
{
    const bool CropBox = !Job.PrintMediaBox;
    PowerDocPageInfo Info{};
    if (CallPdf2PowerDocPageRangeInfo(Doc_, Page, Page, 1, 1, &Info) != 1)
        return; // the cell stays blank
    const PdfRect& Box = CropBox ? Info.cropBox : Info.mediaBox;
    // The box corners may be stored in either order, so the size is taken without its sign: 612 to
    // 0 is still 612 wide. A box under one point on a side draws nothing.
    const double Width = std::fabs(Box.x2 - Box.x1);
    const double Height = std::fabs(Box.y2 - Box.y1);
    if (Width < 1 || Height < 1)
        return;
    TPlacementInput Input;
    Input.Sheet = Sheet;
    Input.BoxWidth = Width;
    Input.BoxHeight = Height;
    Input.RotationCode = Info.rotation;
    Input.Across = Job.PagesAcross;
    Input.Down = Job.PagesDown;
    Input.RotateToFit = Job.RotatePagesToFit;
    Input.PageScaling = Job.PageScaling;
    Input.CustomScale = Job.CustomScale;
    Input.RightToLeft = RightToLeft;
    // The page takes its own place of the grid its size lays out.
    const TPlacement Placement = PlacePage(Input);
    RasterDeviceContext* Dc = Device_->SheetDC();
    // Places within a grid are distinct, so at most one cell matches. If the page's cell lay
    // outside the printable area it is not in the list, and nothing is drawn.
    for (std::size_t K = 0; K < Placement.Cells.size(); ++K)
        if (Placement.Order[K] == Place)
            CallPdf2HDC(Doc_, Dc, Placement.Cells[K], CropBox ? 1 : 0, Page, Page, 1, Placement.Turn, 1, 1,
                        Raster ? 1 : 0);
}

bool TPrintDocumentThread::PrintDocumentOptimized(TPrintDocInfo& Job, bool Raster)
{
    using namespace foundation;

    // The settings the printer is given for this job.
    PrinterDevMode Current;
    const bool HaveSettings = Device_->CurrentSettings(Current);
    PrinterDevMode Prepared;
    Prepared.dmFields = DM_ORIENTATION;
    Prepared.dmOrientation = Device_->Landscape() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // Without readable settings the printer is taken to offer neither colour choice nor copies nor
    // collation, and PlanCopies then leaves all copies to the loop below.
    const bool OffersColor = HaveSettings && (Current.dmFields & DM_COLOR) != 0;
    Prepared.dmColor = OffersColor ? Current.dmColor : DMCOLOR_MONOCHROME;
    if (Job.ForceColorAtPrinter || Job.ForceMonoAtPrinter) {
        // Forced colour wins when both are set. The field bit, which makes the value count, is
        // added only for a printer that offers colour.
        Prepared.dmColor = Job.ForceColorAtPrinter ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        if (OffersColor)
            Prepared.dmFields |= DM_COLOR;
    }
    const TCopyPlan Plan =
        PlanCopies(Job.Copies, Job.Collate, HaveSettings && (Current.dmFields & DM_COPIES),
                   HaveSettings && (Current.dmFields & DM_COLLATE), Job.CollateOverride, Job.CopyOverride);
    Prepared.dmFields |= Plan.Fields;
    Prepared.dmCopies = Plan.Copies;
    Prepared.dmCollate = Plan.Collate;

    const std::int32_t Pause = std::clamp(Job.Pause, 0, 10000);
    Device_->SetHooks(
        [Prepared](PrinterDevMode& Settings) {
            // The bits are added to those already there, so the printer's other settings stay in
            // force.
            Settings.dmFields |= Prepared.dmFields;
            Settings.dmCopies = Prepared.dmCopies;
            Settings.dmCollate = Prepared.dmCollate;
            Settings.dmOrientation = Prepared.dmOrientation;
            Settings.dmColor = Prepared.dmColor;
        },
        [this, Pause] {
            // The options' pause between sheets; a stop ends it.
            if (Pause > 0)
                TerminateEvent().Wait(static_cast<std::uint32_t>(Pause));
        });
    // True while a document is open on the device. The paths that close it clear this flag, so
    // Unhook does not abort it again.
    bool Begun = false;
    Finally Unhook([this, &Begun] {
        if (Begun && Device_->Printing())
            Device_->Abort(); // only when leaving by an exception
        Device_->SetHooks({}, {});
    });
    Device_->SetTitle(u"KSTV-" + FileNamePart(Job.DocumentName));

    const std::int32_t First = std::max(Job.FirstPage, 1);
    const std::int32_t Last = std::min(Job.LastPage, PageCount());
    // Each sheet takes the next Across x Down pages of the range.
    const std::int32_t PerSheet = std::max(Job.PagesAcross, 1) * std::max(Job.PagesDown, 1);
    // Pages 3 to 12 at four a sheet give (12 - 3) / 4 + 1 = 3 sheets, starting at pages 3, 7 and
    // 11. An empty range, such as one starting beyond the last page, gives none.
    const std::int32_t Sheets = Last < First ? 0 : (Last - First) / PerSheet + 1;
    // Only copies made by this loop are counted; those the printer makes itself do not show in the
    // progress. The last page is likewise a count of sheets, 3 to 5 in the case above.
    Progress_.SetCopies(Plan.Repeats * Plan.Passes);
    Progress_.SetFirstPage(First);
    Progress_.SetLastPage(First + Sheets - 1);

    for (std::int32_t Pass = 1; Pass <= Plan.Passes; ++Pass) {
        for (std::int32_t Sheet = 0; Sheet < Sheets; ++Sheet) {
            for (std::int32_t Repeat = 1; Repeat <= Plan.Repeats; ++Repeat) {
                // After the first sheet the thread steps back to the lowest priority and stays
                // there until Print's clean-up restores it.
                if (Sheet != 0)
                    SetPriority(PriorityLowest);
                // Tested once before each sheet, so a cancel during drawing takes effect when that
                // sheet is done.
                if (Progress_.IsCancelled() || StopRequested()) {
                    if (Begun)
                        Device_->Abort();
                    Begun = false;
                    EndedByUser_ = true;
                    return false;
                }
                Progress_.IncPrinted();
                Post();

                // The document is begun with its first sheet, so a job without sheets, or one
                // cancelled before the first, sends the printer nothing.
                if (!Begun) {
                    if (!Device_->BeginDoc())
                        return false;
                    Begun = true;
                } else if (!Device_->NewPage()) {
                    // If the device still counts as printing after the failed page, the flag stays
                    // set and Unhook aborts the document.
                    Begun = Device_->Printing();
                    return false;
                }
                TPrinterDeviceCaps Caps;
                TPrinterPageInfo SheetInfo;
                if (!Device_->DeviceCaps(Caps) || !GetPrinterPageInfo(&Caps, &SheetInfo))
                    continue; // a blank sheet
                const std::int32_t SheetFirst = First + Sheet * PerSheet;
                // The second condition ends a part-filled sheet: with Last 12 and a sheet starting
                // at 11, only places 0 and 1 are drawn.
                for (std::int32_t Place = 0; Place < PerSheet && Place <= Last - SheetFirst; ++Place)
                    DrawInCell(Job, SheetFirst + Place, Place, SheetInfo, Raster);
            }
        }
    }
    // Reached without a document only when there were no sheets, which counts as success.
    if (!Begun)
        return true;
    // Cleared before EndDoc, so an exception from it does not lead to an abort as well. Its result
    // decides whether the job succeeded.
    Begun = false;
    return Device_->EndDoc();
}

} // namespace kstv
