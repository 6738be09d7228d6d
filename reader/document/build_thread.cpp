/*
 * Opens a PDF in an engine document of its own, fills the model with properties, page boxes and
 * bookmarks, then converts pages one by one into the model until it has none left to build. Open
 * has to succeed before Execute does anything, because Execute returns at once while Opened_ is
 * false. ThreadLock() guards the flags, the last result and the page count; EngineLock_ keeps
 * conversions and layout writes apart. The event loop's wait timeout doubles as the build timer.
 */
#include "reader/document/build_thread.h"

#include "reader/document/document_file.h"
#include "reader/document/engine_binding.h"

#include "platform/tick_count.h"
#include "quorvel/conversion.h"
#include "quorvel/metadata.h"

#include <QString>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace kstv {

namespace {

// The wake-up of background building, and its pause once idle.
constexpr std::uint32_t BuildTickMs = 50;
constexpr std::uint32_t IdleTickMs = 10000;

// A null text becomes an empty string, since building a u16string from a null pointer is
// undefined.
std::u16string Copy(const char16_t* Text) { return Text ? std::u16string(Text) : std::u16string(); }

// The engine measures every page it can; a record it did not fill (a page
// that could not be read) gets the engine's default of US Letter, so that no
// page is laid out at 0 x 0.
void DefaultUnmeasured(PowerDocPageInfo& Info)
{
    // Both sides must be positive. A record with just one of them is replaced whole, its crop box
    // and rotation included.
    if (Info.width > 0 && Info.height > 0)
        return;
    Info = PowerDocPageInfo{};
    Info.width = 612;
    Info.height = 792;
    Info.cropX2 = 612;
    Info.cropY2 = 792;
    Info.cropWidth = 612;
    Info.cropHeight = 792;
    const PdfRect Letter{0, 0, 612, 792};
    Info.mediaBox = Info.cropBox = Info.artBox = Info.bleedBox = Info.trimBox = Letter;
}

} // namespace

const PowerDocPage* ConvertedPage(const PowerDoc& Doc)
{
    // The newest record is the last in the array; BuildPages clears the array after each
    // conversion, so there it is also the first.
    if (!Doc.pages || Doc.pageCount < 1)
        return nullptr;
    return &Doc.pages[Doc.pageCount - 1];
}

std::int32_t ConvertPage(PdfDocHandle& Handle, PowerDoc& Doc, std::int32_t Page, std::int32_t& PageResult)
{
    // Zeroed first, so that a call which returns without writing it does not leave the caller's
    // old value.
    PageResult = 0;
    return CallPdf2PowerDocPageRange(&Handle, &Doc, Page, Page, 1, 1, nullptr, &PageResult, nullptr, 0, -1, 1, 1);
}

bool CreatePowerDoc(PowerDoc& Doc)
{
    // The mask keeps the stamp non-negative as a signed number: a tick count of 0x80000005 becomes
    // 5.
    const auto Stamp = static_cast<std::int32_t>(platform::GetTickCount() & 0x7FFFFFFF);
    if (CallPowerDocCreate(&Doc, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, nullptr, Stamp) == POWERDOC_DONE)
        return true;
    // A failed create may already have tagged the record; FreePowerDoc calls the engine just in
    // that case and zeroes the record in both.
    FreePowerDoc(Doc);
    return false;
}

bool IsPowerDocInitialised(const PowerDoc& Doc) { return Doc.tag[0] != 0; }

void FreePowerDoc(PowerDoc& Doc)
{
    if (IsPowerDocInitialised(Doc))
        CallPowerDocFree(&Doc);
    // Zeroing also clears the tag, so a second call skips the engine and frees nothing twice.
    Doc = PowerDoc{};
}

bool IsExistingFile(const std::u16string& Path)
{
    if (Path.empty())
        return false;
    // With an error code passed in, a path that cannot be examined answers false instead of
    // throwing.
    std::error_code Error;
    return std::filesystem::is_regular_file(std::filesystem::path(QString::fromStdU16String(Path).toStdString()),
                                            Error);
}

TBuildDocumentThread::TBuildDocumentThread(TDocumentFile* Model) : Model_(Model) {}

TBuildDocumentThread::~TBuildDocumentThread()
{
    // Gone, it takes no more layout changes.
    if (Model_)
        Model_->RemovePageEngine(this);
    // The frees below go without EngineLock_. That holds because the model has let go of this
    // engine port and the thread has been waited for. The wait has to happen here, as Execute uses
    // members of this class that are destroyed right after this body.
    WaitFor();
    FreePowerDoc(PowerDoc_);
    if (Handle_.document)
        CallPdfDocFree(&Handle_);
    Handle_ = PdfDocHandle{};
}

void TBuildDocumentThread::SetFlag(bool& Target, bool Value)
{
    std::lock_guard Guard(ThreadLock());
    Target = Value;
}

bool TBuildDocumentThread::Flag(const bool& Source) const
{
    std::lock_guard Guard(ThreadLock());
    return Source;
}

bool TBuildDocumentThread::GetOpened() const { return Flag(Opened_); }
bool TBuildDocumentThread::GetActive() const { return Flag(Active_); }
bool TBuildDocumentThread::GetPaused() const { return Flag(PausedFlag_); }
bool TBuildDocumentThread::GetCompleted() const { return Flag(Completed_); }

std::int32_t TBuildDocumentThread::LastResult() const
{
    std::lock_guard Guard(ThreadLock());
    return LastResult_;
}

std::int32_t TBuildDocumentThread::PageCount() const
{
    std::lock_guard Guard(ThreadLock());
    return PageCount_;
}

// Only signals: the loop may still be converting a page when this returns, and GetPaused turns
// true once the loop has taken the event.
void TBuildDocumentThread::Pause() { Pause_.Set(); }
void TBuildDocumentThread::ResumeBuilding() { Resume_.Set(); }

bool TBuildDocumentThread::Open()
{
    {
        std::lock_guard Guard(ThreadLock());
        // Cleared first, so that a path naming no file answers false with 0 and not with the code
        // of an earlier attempt.
        LastResult_ = 0;
    }
    if (!Model_ || !IsExistingFile(Path))
        return false;
    if (Handle_.document) {
        if (CallPdfDocFree(&Handle_) != PDF_DOC_DONE)
            return false;
        Handle_ = PdfDocHandle{};
    }
    FreePowerDoc(PowerDoc_);

    const std::int32_t Result =
        CallPdfDocInit(&Handle_, Path.c_str(), 0, Password.empty() ? nullptr : Password.c_str(), 1);
    if (Result != PDF_OPEN_DONE) {
        {
            std::lock_guard Guard(ThreadLock());
            LastResult_ = Result;
        }
        // The engine is called only if the refused open left a document in the handle. Zeroing it
        // afterwards makes every later test of Handle_.document see nothing open.
        if (Handle_.document)
            CallPdfDocFree(&Handle_);
        Handle_ = PdfDocHandle{};
        return false;
    }
    const std::int32_t Count = CallPdfDocGetPageCount(&Handle_);
    {
        std::lock_guard Guard(ThreadLock());
        LastResult_ = Result;
        PageCount_ = Count;
    }
    // From here on a false return leaves the engine document in Handle_; the next Open or the
    // destructor frees it.
    if (Count < 1)
        return false;
    std::uint32_t Permissions = 0;
    std::int32_t KeyBits = 0;
    std::int32_t Aes = 0;
    std::int32_t Revision = 0;
    if (CallPdf2PowerDocGetPermissions(&Handle_, &Permissions, &KeyBits, &Aes, &Revision) != PDF_METADATA_DONE)
        return false;
    // The record must exist before the two extraction calls below write into it.
    if (!CreatePowerDoc(PowerDoc_))
        return false;
    CallPdf2PowerDocExtractDocProperties(&Handle_, &PowerDoc_);
    CallPdf2PowerDocExtractDocPref(&Handle_, &PowerDoc_);

    // The vector starts zeroed, so a page the engine skips has width 0 and is caught by
    // DefaultUnmeasured.
    std::vector<PowerDocPageInfo> Infos(static_cast<std::size_t>(Count));
    CallPdf2PowerDocPageRangeInfo(&Handle_, 1, Count, 1, 1, Infos.data());
    for (PowerDocPageInfo& Info : Infos)
        DefaultUnmeasured(Info);

    Model_->UpdateProperties([&](TDocProperties& P) {
        P.Author = Copy(PowerDoc_.author);
        P.Creator = Copy(PowerDoc_.creator);
        P.Producer = Copy(PowerDoc_.producer);
        P.Title = Copy(PowerDoc_.title);
        P.Subject = Copy(PowerDoc_.subject);
        P.Keywords = Copy(PowerDoc_.keywords);
        // The slash stays with the location: "/docs/a.pdf" gives "/docs/" and "a.pdf". Without a
        // slash the whole path is the name and the location is empty.
        const std::size_t Slash = Path.find_last_of(u'/');
        P.FileName = Slash == std::u16string::npos ? Path : Path.substr(Slash + 1);
        P.Location = Slash == std::u16string::npos ? std::u16string() : Path.substr(0, Slash + 1);
        P.PageCount = Count;
        P.Linearized = PowerDoc_.isLinearized != 0;
        // Copied as raw bytes, so the model's date type must keep the layout of PowerDocDate and
        // be no smaller.
        std::memcpy(&P.CreationDate, &PowerDoc_.creationDate, sizeof(PowerDocDate));
        std::memcpy(&P.ModDate, &PowerDoc_.modDate, sizeof(PowerDocDate));
        P.IsAES = Aes;
        P.KeyBits = KeyBits;
        P.Revision = Revision;
        // The permission word also carries the two password bits; the model gets them as flags and
        // the word unchanged.
        P.OwnerPasswordRequired = (Permissions & POWERDOC_MASTER_PASSWORD_REQUIRED) != 0;
        P.UserPasswordRequired = (Permissions & POWERDOC_USER_PASSWORD_REQUIRED) != 0;
        P.Permissions = Permissions;
        P.PageMode = PowerDoc_.pageMode;
    });
    // The threads that share the model start after this: nobody sees the
    // pages before their boxes are in.
    if (!Model_->IsOpened())
        Model_->Open(Count);
    // Pages count from 1 and the records from 0, so page 1 takes Infos[0].
    for (std::int32_t Page = 1; Page <= Count; ++Page) {
        const PowerDocPageInfo& I = Infos[static_cast<std::size_t>(Page - 1)];
        Model_->SetPageInfo(Page, I.width, I.height, I, I.rotation, I.cropWidth, I.cropHeight,
                            {I.cropX1, I.cropY1, I.cropX2, I.cropY2});
    }

    PowerDocBookmark* Tree = nullptr;
    CallPdf2PowerDocExtractBookmarks(&Handle_, &Tree);
    if (Tree)
        Model_->SetPDFBookmarks(Tree);
    // Set last, so that Execute cannot start on a model that is only partly filled.
    SetFlag(Opened_, true);
    return true;
}

void TBuildDocumentThread::BuildPages(std::int32_t First, std::int32_t Last)
{
    for (std::int32_t Page = std::max(First, 1); Page <= Last; ++Page) {
        // Held until the model took the page: a layout change waits for it.
        std::lock_guard Engine(EngineLock_);
        // Checked again for every page under the engine lock: between two pages a layout change
        // may have deleted one or let the document go.
        if (Page > PageCount() || !Handle_.document)
            return;
        std::int32_t PageResult = 0;
        const std::int32_t Result = ConvertPage(Handle_, PowerDoc_, Page, PageResult);
        // Points into the page array of PowerDoc_, so it is good only until CallPowerDocClearPages
        // at the end of this pass.
        const PowerDocPage* Converted = ConvertedPage(PowerDoc_);
        // A good result is not enough: the record must carry the requested number, or another
        // page's text would be stored under this one.
        if (Result == PDF_CONVERT_DONE && Converted && Converted->pageNumber == Page)
            Model_->AddPDPage(Page, Converted->textRunHead, Converted->annotHead);
        else
            Model_->AddPageError(Page);
        // Released after every conversion, failed ones included.
        if (IsPowerDocInitialised(PowerDoc_))
            CallPowerDocClearPages(&PowerDoc_);
    }
}

// Takes EngineLock_ itself, which is not recursive. Code already running inside Exclusively must
// use FollowedLocked instead.
void TBuildDocumentThread::FreeEngineDocument()
{
    std::lock_guard Engine(EngineLock_);
    FreePowerDoc(PowerDoc_);
    if (Handle_.document)
        CallPdfDocFree(&Handle_);
    Handle_ = PdfDocHandle{};
}

// The THeld passed on is the token the Write methods ask for, so they are reached with the lock
// held. Change must not call BuildPages or FreeEngineDocument, which would lock the same mutex
// again.
void TBuildDocumentThread::Exclusively(const std::function<void(const THeld&)>& Change)
{
    std::lock_guard Engine(EngineLock_);
    Change(Held());
}

void TBuildDocumentThread::WriteRotation(const THeld&, std::int32_t, std::int32_t)
{
    // What a conversion hands the model (text runs, annotations) lies in the
    // page's own space whatever its rotation: the document keeps the
    // rotations it opened with; the render thread's draws and saves them.
}

bool TBuildDocumentThread::WriteMove(const THeld&, std::int32_t From, std::int32_t To)
{
    // Without an engine document there is nothing to keep in step, and the move counts as done.
    if (Handle_.document)
        FollowedLocked(CallPdfDocMovePage(&Handle_, From, To) == PDF_PAGES_DONE);
    return true;
}

bool TBuildDocumentThread::WriteDeletion(const THeld&, std::int32_t Page)
{
    if (!Handle_.document)
        return true;
    const bool Done = CallPdfDocDeletePages(&Handle_, Page, Page) == PDF_PAGES_DONE;
    if (Done) {
        // Deleting one page of 10 leaves 9, and BuildPages then stops after page 9. The guard's
        // scope ends before FollowedLocked, whose SetFlag takes ThreadLock() again.
        std::lock_guard Guard(ThreadLock());
        --PageCount_;
    }
    FollowedLocked(Done);
    return true;
}

void TBuildDocumentThread::FollowedLocked(bool Done)
{
    if (Done)
        return;
    FreePowerDoc(PowerDoc_);
    CallPdfDocFree(&Handle_);
    Handle_ = PdfDocHandle{};
    // Stops the build step from asking the model for further pages, now that there is no document
    // to convert them from.
    SetFlag(Completed_, true);
}

void TBuildDocumentThread::Execute()
{
    if (!GetOpened())
        return;
    SetFlag(Active_, true);
    // The position in this array is the case number in the switch below; the two must be changed
    // together.
    platform::Event* const Events[] = {&TerminateEvent(), &Pause_, &Resume_, &BuildRequest_, &BuildPage_};
    std::uint32_t Timeout = BuildTickMs;
    for (;;) {
        const std::uint32_t Signalled = platform::WaitForAnyEvent(Events, Timeout);
        // A wait that ends without an event turns into a build step on the next pass. While paused
        // or completed, that step does nothing.
        if (Signalled == platform::WAIT_TIMEOUT) {
            BuildPage_.Set();
            continue;
        }
        switch (Signalled - platform::WAIT_OBJECT_0) {
        case 0: // terminate
            TerminateEvent().Reset();
            SetFlag(Opened_, false);
            {
                std::lock_guard Engine(EngineLock_);
                // Only the record goes here, under the lock because a layout change may be using
                // it; a handle still open is left to the destructor.
                FreePowerDoc(PowerDoc_);
            }
            SetFlag(Active_, false);
            return;
        case 1: // pause
            // A pause also discards resume and build signals that were set before it was handled.
            Pause_.Reset();
            Resume_.Reset();
            BuildRequest_.Reset();
            BuildPage_.Reset();
            SetFlag(PausedFlag_, true);
            Paused_.Set();
            Timeout = IdleTickMs;
            break;
        case 2: // resume
            Resume_.Reset();
            SetFlag(PausedFlag_, false);
            // Once every page is built the slow tick stays, even after a resume.
            Timeout = GetCompleted() ? IdleTickMs : BuildTickMs;
            BuildPage_.Set();
            break;
        case 3: { // build request
            BuildRequest_.Reset();
            std::int32_t Page = 0;
            bool Urgent = false;
            if (Model_->GetNextBuildPage(Page, Urgent)) {
                BuildPages(Page, Page);
                Pause_.Set();
            }
            break;
        }
        case 4: { // build page
            BuildPage_.Reset();
            if (GetCompleted() || GetPaused())
                break;
            std::int32_t Page = 0;
            bool Urgent = false;
            if (!Model_->GetNextBuildPage(Page, Urgent)) {
                Timeout = IdleTickMs;
                // The engine document is released as soon as no page is left, not when the thread
                // object is destroyed.
                SetFlag(Completed_, true);
                FreeEngineDocument();
                Terminate();
                break;
            }
            BuildPages(Page, Page);
            std::this_thread::yield();
            // An urgent page is followed by the next without waiting. Otherwise the 50 ms tick
            // sets the pace, at most 20 pages a second.
            if (Urgent)
                BuildPage_.Set();
            break;
        }
        // Any other value, such as a failed wait, ends the loop; the destructor then frees what
        // the engine holds.
        default: SetFlag(Active_, false); return;
        }
    }
}

} // namespace kstv
