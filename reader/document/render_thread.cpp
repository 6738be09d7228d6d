/*
 * Turns queued view requests into page tiles and queued save jobs into files, on one thread with
 * its own engine document. A request goes from RenderRequest through the queue to RenderPage,
 * which has Render convert the page if needed, draw the lacking rows, cut them into tiles and hand
 * them to the page; then the served count rises and the model notifies its observers. Open must
 * succeed before the thread is resumed, or Execute returns at once. Other threads share the engine
 * document through Exclusively, and the opened and active flags through the thread lock.
 */
#include "reader/document/render_thread.h"

#include "reader/document/annotation.h"
#include "reader/document/build_thread.h"
#include "reader/document/document_file.h"
#include "reader/document/engine_binding.h"
#include "reader/document/form_field.h"

#include "platform/start_marks.h"
#include "platform/tick_count.h"
#include "quorvel/conversion.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <thread>

namespace kstv {

namespace {

// The event loop's wait, which only repeats.
constexpr std::uint32_t IdleWaitMs = 10000;

// Rounds in the current floating-point mode, by default half to even: 2.5 gives 2 and 3.5 gives 4.
double Round(double X) { return std::nearbyint(X); }

// The end of the run of regions from `First` on that stand side by side in
// one row of tiles: one drawing serves them all. An annotation's area is a
// run of its own.
std::size_t RowRunEnd(const TPageRegionList& Regions, std::size_t First)
{
    // First must be a valid index. The result is one past the run's last region, so it is at least
    // First + 1 and the caller's loop always advances.
    const TPageRegion& Start = Regions[First];
    std::size_t End = First + 1;
    if (Start.AnnotationArea)
        return End;
    // Regions must touch exactly: columns 0-256 and 256-512 with equal top and bottom form one
    // run, while a next region starting at 600 begins another.
    while (End < Regions.size() && !Regions[End].AnnotationArea && Regions[End].Top == Start.Top &&
           Regions[End].Bottom == Start.Bottom && Regions[End].Left == Regions[End - 1].Right)
        ++End;
    return End;
}

// Columns [Left, Left + Width) of a drawn row as an image of their own that
// shares the row's pixels: the row lives as long as one of its parts does,
// and it is never written again (a write to a part copies that part first).
QImage PartOfRow(const QImage& Row, std::int32_t Left, std::int32_t Width)
{
    if (Left == 0 && Width == Row.width())
        return Row;
    // This heap copy shares the row's pixels by reference count, and the cleanup function deletes
    // it when the last user of the part is gone. The part starts Left * 4 bytes in, at four bytes
    // a pixel, and keeps the full row's line length, so its lines skip the neighbouring tiles.
    auto* Owner = new QImage(Row);
    QImage Part(
        Row.constBits() + static_cast<std::ptrdiff_t>(Left) * 4, Width, Row.height(), Row.bytesPerLine(), Row.format(),
        [](void* Info) { delete static_cast<QImage*>(Info); }, Owner);
    // A null image never took the owner over, so it is deleted here, and the part gets pixels of
    // its own instead.
    if (Part.isNull()) {
        delete Owner;
        return Row.copy(Left, 0, Width, Row.height());
    }
    return Part;
}

} // namespace

void TileOffsets(std::int32_t Rotation, std::int32_t DisplayX, std::int32_t DisplayY, double Zoom, std::int32_t Left,
                 std::int32_t Top, double& OffsetX, double& OffsetY)
{
    // The origin is rounded before the tile position is added, so all tiles of a page share one
    // origin and meet without a seam. With DisplayY 10, Zoom 2 and Top 256, OffsetY is 276, or 236
    // at Rotation 2.
    OffsetX = Round(DisplayX * Zoom) + Left;
    // Turned upside down, the shown part's vertical offset counts from the
    // other edge (and is kept negative by the page's facts).
    OffsetY = Rotation == 2 ? Top - Round(DisplayY * Zoom) : Round(DisplayY * Zoom) + Top;
}

TRenderDocumentThread::TRenderDocumentThread(TDocumentFile* Model) : Model_(Model)
{
    // The thread listens to the model like a view does, which is what wakes WaitForRequest.
    if (Model_)
        Model_->AddObserver(&ServedObserver_);
}

TRenderDocumentThread::~TRenderDocumentThread()
{
    // Gone, it takes no more layout changes.
    if (Model_)
        Model_->RemovePageEngine(this);
    // The body uses this class's members and virtual methods, so it must end before they go; the
    // base destructor would be too late. The observer stays subscribed until then, and the thread
    // writes its remaining saves during this wait if it had been opened.
    WaitFor();
    if (Model_)
        Model_->RemoveObserver(&ServedObserver_);
    // The jobs are moved out under the lock and finished after it is released, so a Done callback
    // that queues or counts requests does not deadlock.
    std::deque<std::shared_ptr<SaveJob>> Left;
    {
        std::lock_guard Guard(QueueLock_);
        Queue_.clear();
        Left.swap(Saves_);
    }
    // Saves the thread never took (it was never opened) fail for their callers.
    for (const std::shared_ptr<SaveJob>& Job : Left)
        FinishSave(*Job, 0);
    std::lock_guard Engine(EngineLock_);
    FreeEngineDocumentLocked();
}

void TRenderDocumentThread::FreeEngineDocumentLocked()
{
    // The caller holds the engine lock. Whatever depends on the engine document goes first: the
    // rasteriser contexts made from it, then the model's pointers to its fields, and the document
    // itself last.
    FreeRasterContextsLocked();
    // The model's form fields point into this document's field list.
    if (Model_ && Handle_.document)
        Model_->SetFormFields(nullptr);
    FreePowerDoc(PowerDoc_);
    if (Handle_.document)
        CallPdfDocFree(&Handle_);
    Handle_ = PdfDocHandle{};
}

void TRenderDocumentThread::SetFlag(bool& Target, bool Value)
{
    // The flag is passed by reference, so it is written here, with the lock held; Flag reads it in
    // the same way.
    std::lock_guard Guard(ThreadLock());
    Target = Value;
}

bool TRenderDocumentThread::Flag(const bool& Source) const
{
    std::lock_guard Guard(ThreadLock());
    return Source;
}

bool TRenderDocumentThread::GetOpened() const { return Flag(Opened_); }
bool TRenderDocumentThread::GetActive() const { return Flag(Active_); }

std::int32_t TRenderDocumentThread::LastResult() const
{
    std::lock_guard Guard(ThreadLock());
    return LastResult_;
}

bool TRenderDocumentThread::Open()
{
    if (!Model_ || !IsExistingFile(Path))
        return false;
    std::lock_guard Engine(EngineLock_);
    {
        std::lock_guard Guard(ThreadLock());
        LastResult_ = 0;
    }
    // Opening again replaces the document. The contexts and the model's form fields are dropped
    // before it is freed, and if freeing fails the handle is kept and the open fails.
    if (Handle_.document) {
        FreeRasterContextsLocked();
        Model_->SetFormFields(nullptr);
        if (CallPdfDocFree(&Handle_) != PDF_DOC_DONE)
            return false;
        Handle_ = PdfDocHandle{};
    }
    FreePowerDoc(PowerDoc_);
    const std::int32_t Result =
        CallPdfDocInit(&Handle_, Path.c_str(), 0, Password.empty() ? nullptr : Password.c_str(), 1);
    {
        std::lock_guard Guard(ThreadLock());
        LastResult_ = Result;
    }
    // A failed open may still leave a document in the handle, which is freed here so that
    // Handle_.document is null whenever opening did not succeed.
    if (Result != PDF_OPEN_DONE) {
        if (Handle_.document)
            CallPdfDocFree(&Handle_);
        Handle_ = PdfDocHandle{};
        return false;
    }
    if (!CreatePowerDoc(PowerDoc_)) {
        CallPdfDocFree(&Handle_);
        Handle_ = PdfDocHandle{};
        return false;
    }
    // The model gets the fields only once both the engine document and the conversion document
    // exist, so the failing paths above have nothing to take back.
    Model_->SetFormFields(CallPdfGetFirstField(&Handle_));
    SetFlag(Opened_, true);
    return true;
}

std::uint64_t TRenderDocumentThread::RenderRequest(std::int32_t Page, const ViewRect& Rect, double Zoom,
                                                   std::int32_t TileWidth, std::int32_t TileHeight,
                                                   std::int64_t PageWidth, std::int64_t PageHeight, TViewKind Kind)
{
    std::uint64_t Ticket = 0;
    {
        std::lock_guard Guard(QueueLock_);
        // The entry and its ticket are made under one lock, so ticket order is queue order. As
        // requests are served one at a time from the front, a served count of 7 means that tickets
        // 1 to 7 are done.
        Queue_.push_back({Page, Zoom, Rect, TileWidth, TileHeight, PageWidth, PageHeight, Kind});
        Ticket = ++Requested_;
    }
    // The event is set after the push, so the woken thread finds the request in the queue.
    RenderRequest_.Set();
    return Ticket;
}

bool TRenderDocumentThread::WaitForRequest(std::uint64_t Ticket, std::uint32_t TimeoutMs)
{
    const std::uint32_t Start = platform::GetTickCount();
    while (Served_.load() < Ticket) {
        const std::uint32_t Left = RemainingMs(Start, TimeoutMs);
        // The count is read once more here, because the request may have been served between the
        // loop's test and the time-out or the thread's end.
        if (Left == 0 || IsFinished())
            return Served_.load() >= Ticket;
        // The event resets itself on releasing one waiter, so another waiter may take the signal;
        // the 100 ms slice makes each of them look at the count again.
        RenderDone_.Wait(std::min<std::uint32_t>(Left, 100));
    }
    return true;
}

std::size_t TRenderDocumentThread::QueuedRequests() const
{
    std::lock_guard Guard(QueueLock_);
    return Queue_.size();
}

bool TRenderDocumentThread::SaveRequest(const std::u16string& Target, std::int32_t Flags, bool Wait, bool MarkSaved,
                                        std::function<void(bool Saved)> Done, std::uint32_t Timeout)
{
    // Shared between the queue and the caller, so the job outlives a caller that gives up waiting.
    auto Job = std::make_shared<SaveJob>();
    Job->Path = Target.empty() ? Path : Target;
    // Higher bits are dropped: 0x23 becomes 0x03.
    Job->Flags = Flags & 0x1F;
    Job->MarkSaved = MarkSaved;
    Job->Done = std::move(Done);
    {
        std::lock_guard Guard(QueueLock_);
        Saves_.push_back(Job);
    }
    SaveRequest_.Set();
    if (!Wait)
        return true;
    // A time-out answers false but does not withdraw the job, which may still be written later.
    if (Job->Finished.Wait(Timeout) != platform::WAIT_OBJECT_0)
        return false;
    return Job->Result == PDF_DOC_DONE;
}

void TRenderDocumentThread::FinishSave(SaveJob& Job, std::int32_t Result)
{
    // The result is stored before Finished is set, since a waiting caller reads it as soon as it
    // wakes. The model's mark and the callback also come first, so both are done by the time that
    // caller goes on.
    Job.Result = Result;
    if (Result == PDF_DOC_DONE && Job.MarkSaved && Model_)
        Model_->SetChanged(false);
    if (Job.Done)
        Job.Done(Result == PDF_DOC_DONE);
    Job.Finished.Set();
}

void TRenderDocumentThread::Save()
{
    for (;;) {
        // The queue lock covers only taking the job, so new requests can be queued while a file is
        // being written. The engine lock is let go before FinishSave, so a callback does not run
        // under it.
        std::shared_ptr<SaveJob> Job;
        {
            std::lock_guard Guard(QueueLock_);
            if (Saves_.empty())
                return;
            Job = Saves_.front();
            Saves_.pop_front();
        }
        // Without an engine document the job finishes with 0, the same result the destructor gives
        // to jobs left over.
        std::int32_t Result = 0;
        {
            std::lock_guard Engine(EngineLock_);
            if (Handle_.document) {
                // What the user typed is what is saved: edited fields are
                // written into the document before it is.
                Model_->CommitChangedFields(&Handle_);
                Result = CallPdfDocSaveToFile(&Handle_, Job->Path.c_str(), Job->Flags);
            }
        }
        FinishSave(*Job, Result);
    }
}

void TRenderDocumentThread::Exclusively(const std::function<void(const THeld&)>& Change)
{
    // The engine lock is not recursive: Change may use the Write methods, which take no lock
    // themselves, but must not call Exclusively, BuildPage or RefreshPage, which would lock it
    // again.
    std::lock_guard Engine(EngineLock_);
    Change(Held());
}

void TRenderDocumentThread::WriteRotation(const THeld&, std::int32_t Page, std::int32_t Code)
{
    // Code counts quarter turns, so 3 is written as 270 degrees; a code outside 0 to 3 is ignored.
    if (Code < 0 || Code > 3 || !Handle_.document)
        return;
    CallPdfRotatePage(&Handle_, Page, Code * 90);
    // The kept rasteriser context of that page drew the old rotation's box.
    FreeRasterContextsLocked(Page);
}

bool TRenderDocumentThread::WriteMove(const THeld&, std::int32_t From, std::int32_t To)
{
    if (!Handle_.document)
        return true;
    // Contexts are kept by page number and a move renumbers the pages between: moving page 5 to 2
    // turns the old page 2 into 3. So all of them go, not just the moved page's.
    FreeRasterContextsLocked();
    return CallPdfDocMovePage(&Handle_, From, To) == PDF_PAGES_DONE;
}

bool TRenderDocumentThread::WriteDeletion(const THeld&, std::int32_t Page)
{
    if (!Handle_.document)
        return true;
    // Pages after the deleted one move down by one, so no kept page number can be relied on.
    FreeRasterContextsLocked();
    return CallPdfDocDeletePages(&Handle_, Page, Page) == PDF_PAGES_DONE;
}

PdfBmpBuffer* TRenderDocumentThread::RasterContextLocked(std::int32_t Page, bool Keep)
{
    // The kept contexts are searched whatever Keep says, so a thumbnail reuses the context of a
    // page the document view has drawn.
    const auto Kept =
        std::find_if(Rasters_.begin(), Rasters_.end(), [&](const TKeptRaster& Raster) { return Raster.Page == Page; });
    if (Kept != Rasters_.end()) {
        // Moves the hit to the front and leaves the others in order: pages 7, 3, 5 with 5 asked
        // for become 5, 7, 3. The last entry is thus the least recently used.
        std::rotate(Rasters_.begin(), Kept, Kept + 1);
        return Rasters_.front().Context;
    }
    PdfBmpBuffer* Context = nullptr;
    CallPdfToBmpBufferInit(Handle_.document, Page, &Context, 1, 1, 1, 1, 0, 0.0);
    if (!Context)
        return nullptr;
    if (!Keep) {
        FreeTransientRasterLocked();
        TransientRaster_ = Context;
        return Context;
    }
    // The oldest context is let go before the new one is inserted, so the list never exceeds
    // KeptRasters.
    if (Rasters_.size() == KeptRasters) {
        CallPdfToBmpBufferFree(&Rasters_.back().Context);
        Rasters_.pop_back();
    }
    Rasters_.insert(Rasters_.begin(), TKeptRaster{Page, Context});
    return Context;
}

void TRenderDocumentThread::FreeTransientRasterLocked()
{
    if (TransientRaster_)
        CallPdfToBmpBufferFree(&TransientRaster_);
    TransientRaster_ = nullptr;
}

void TRenderDocumentThread::FreeRasterContextsLocked(std::int32_t Page)
{
    // The transient context goes whichever page is named, as its page number is not recorded.
    FreeTransientRasterLocked();
    std::erase_if(Rasters_, [&](TKeptRaster& Raster) {
        if (Page != 0 && Raster.Page != Page)
            return false;
        CallPdfToBmpBufferFree(&Raster.Context);
        return true;
    });
}

bool TRenderDocumentThread::BuildPage(std::int32_t Page)
{
    if (Page < 1 || Page > Model_->GetPageCount())
        return false;
    std::lock_guard Engine(EngineLock_);
    if (!Handle_.document)
        return false;
    std::int32_t PageResult = 0;
    const std::int32_t Result = ConvertPage(Handle_, PowerDoc_, Page, PageResult);
    // The record comes from PowerDoc_, so its text and annotation lists are handed to the model
    // before the converted pages are cleared below.
    const PowerDocPage* Converted = ConvertedPage(PowerDoc_);
    // A record that is missing or names another page is a failed conversion.
    const bool Good = Result == PDF_CONVERT_DONE && Converted && Converted->pageNumber == Page;
    if (Good)
        Model_->AddPDPage(Page, Converted->textRunHead, Converted->annotHead);
    else
        Model_->AddPageError(Page);
    if (IsPowerDocInitialised(PowerDoc_))
        CallPowerDocClearPages(&PowerDoc_);
    return Good;
}

bool TRenderDocumentThread::RefreshPage(std::int32_t Page)
{
    const std::shared_ptr<TDocumentPage> Object = Model_->GetPageObject(Page);
    if (!Object)
        return false;
    // What was cleared is noted before the conversion, and only those parts are replaced; a part
    // still present in the page is left alone.
    const bool Text = Object->GetSearchTextCleared();
    const bool Annotations = Object->GetAnnotationsCleared();
    std::lock_guard Engine(EngineLock_);
    if (!Handle_.document)
        return false;
    std::int32_t PageResult = 0;
    const std::int32_t Result = ConvertPage(Handle_, PowerDoc_, Page, PageResult);
    const PowerDocPage* Converted = ConvertedPage(PowerDoc_);
    // Stricter than BuildPage, as the page's own result must be 0 too. On failure the model keeps
    // what it has, and Render goes on to draw regardless.
    const bool Done = Result == PDF_CONVERT_DONE && PageResult == 0 && Converted && Converted->pageNumber == Page;
    if (Done) {
        if (Text)
            Model_->AddSearchText(Page, true, Converted->textRunHead);
        if (Annotations)
            Model_->SetPageAnnotations(Page, true, Converted->annotHead);
    }
    if (IsPowerDocInitialised(PowerDoc_))
        CallPowerDocClearPages(&PowerDoc_);
    return Done;
}

void TRenderDocumentThread::RenderPage()
{
    TRenderPageInfo Request;
    {
        // The request leaves the queue before it is drawn, so QueuedRequests does not count the
        // one in hand.
        std::lock_guard Guard(QueueLock_);
        if (Queue_.empty())
            return;
        Request = Queue_.front();
        Queue_.pop_front();
    }
    try {
        Render(Request);
    } catch (const std::exception&) {
        // A request that cannot be served ends quietly; the view shows its
        // error page and asks again.
    }
    // Counted before the views hear of it, so that a waiter woken by the
    // notification finds its request served.
    ++Served_;
    Model_->TilesServed(Request.Page, Request.Kind);
}

void TRenderDocumentThread::Render(const TRenderPageInfo& Request)
{
    // An earlier request may already have produced these tiles, so repeated requests cost little.
    if (Model_->RenderedPageAvailable(Request.Page, Request.Rect, Request.Kind, Request.Zoom))
        return;
    std::shared_ptr<TDocumentPage> Page = Model_->GetPageObject(Request.Page);
    if (!Page)
        return;
    if (Page->Built()) {
        // A page whose conversion failed is not tried again here; the request still counts as
        // served.
        if (Page->Status() == PageFailed)
            return;
        if (Page->GetAnnotationsCleared() || Page->GetSearchTextCleared())
            RefreshPage(Request.Page);
    } else if (!BuildPage(Request.Page) || !Model_->GetPage(Request.Page)) {
        return;
    }
    platform::MarkStart("page converted for its tiles");

    TAnnotationList Annotations;
    TPageRegionList Regions;
    if (!Page->GetPageRegionsToRender(Request.Rect, Request.TileWidth, &Annotations, &Regions, Request.Kind,
                                      Request.PageHeight, Request.PageWidth, Request.TileHeight, Request.Zoom))
        return;
    const TAdjustedPageSize Size = Page->GetAdjustedPageSize();
    const std::int32_t Rotation = Page->Rotation();
    {
        std::lock_guard Engine(EngineLock_);
        if (!Handle_.document)
            return;
        // Edited fields are written into the engine document before any row is drawn from it,
        // under the same hold of the engine lock.
        if (!Annotations.empty()) {
            Page->SetChanged(true);
            Model_->CommitWidgets(Page->PageNumber(), Annotations, &Handle_);
        }
        const double Zoom = Request.Zoom;
        const auto PageWidth = static_cast<std::int32_t>(Round(Size.OrientedWidth * Zoom));
        const auto PageHeight = static_cast<std::int32_t>(Round(Size.OrientedHeight * Zoom));
        const std::int32_t CropClip = Model_->UseMediaBox() ? 0 : 1;
        PdfBmpBuffer* Context = nullptr;
        bool Failed = false;
        // A row of tiles side by side is drawn at once and cut into its
        // tiles: drawing goes over the page's recording once per row, not
        // once per tile.
        for (std::size_t First = 0, End = 0; First < Regions.size(); First = End) {
            End = RowRunEnd(Regions, First);
            const TPageRegion& Start = Regions[First];
            // Three touching tiles of 256 pixels give one row 768 wide, drawn by a single engine
            // call.
            const std::int32_t Width = Regions[End - 1].Right - Start.Left;
            const std::int32_t Height = Start.Bottom - Start.Top;
            if (Width < 1 || Height < 1)
                continue;
            // A new image every time: images already handed out are never written.
            QImage Row(Width, Height, QImage::Format_ARGB32_Premultiplied);
            if (Row.isNull())
                continue;
            Row.fill(0xFFFFFFFF);
            // After one failure the engine is not called again for this request. The context is
            // fetched at the first row that needs it and serves all later rows.
            if (!Failed) {
                if (!Context)
                    Context = RasterContextLocked(Request.Page, Request.Kind == DocumentViewKind);
                double OffsetX = 0;
                double OffsetY = 0;
                TileOffsets(Rotation, Size.DisplayX, Size.DisplayY, Zoom, Start.Left, Start.Top, OffsetX, OffsetY);
                Failed = !Context || CallPdfToBmpBufferOldStyle(
                                         Context, Row.bits(), PageWidth, PageHeight, Width, Height, Row.bytesPerLine(),
                                         OffsetX, OffsetY, Rotation * 90, Zoom, CropClip, nullptr) != PDF_RENDER_DONE;
            }
            // A failed rasteriser leaves the remaining tiles white.
            for (std::size_t K = First; K < End; ++K)
                Regions[K].Bitmap = PartOfRow(Row, Regions[K].Left - Start.Left, Regions[K].Right - Regions[K].Left);
        }
        // Freed while the engine lock is still held; contexts kept for the document view stay.
        FreeTransientRasterLocked();
    }
    // The tiles are handed over after the engine lock is released, so saves and layout changes
    // need not wait for it.
    Page->UpdatePageRegionsAfterRender(Regions, Request.Kind);
    Model_->UpdateCachedImages(Request.Page, Request.Kind);
    platform::MarkStart(Request.Kind == DocumentViewKind ? "tiles rendered" : "thumbnail rendered");
    // Only the document view's tiles are trimmed, around the rectangle just asked for.
    if (Request.Kind == DocumentViewKind)
        Model_->TrimPageTiles(Request.Page, Request.Rect);
}

void TRenderDocumentThread::Execute()
{
    if (!GetOpened())
        return;
    SetFlag(Active_, true);
    // The order fixes the indices tested below: 0 stops, 1 renders, 2 saves.
    platform::Event* const Events[] = {&TerminateEvent(), &RenderRequest_, &SaveRequest_};
    for (;;) {
        const std::uint32_t Signalled = platform::WaitForAnyEvent(Events, IdleWaitMs);
        if (Signalled == platform::WAIT_TIMEOUT)
            continue;
        const std::uint32_t Index = Signalled - platform::WAIT_OBJECT_0;
        if (Index == 0) {
            // Saves still queued are written before the thread ends, while render requests left in
            // the queue are dropped.
            TerminateEvent().Reset();
            Save();
            SetFlag(Opened_, false);
            break;
        }
        if (Index == 1) {
            // Reset before the queue is emptied: a request added meanwhile sets the event again
            // and costs at most one idle pass, whereas a later reset could lose it.
            RenderRequest_.Reset();
            // A stop ends the queue's work after the request in hand.
            while (QueuedRequests() > 0 && !TerminateEvent().IsSignalled()) {
                RenderPage();
                // Gives a thread waiting for the engine lock a chance between two requests.
                std::this_thread::yield();
            }
        } else if (Index == 2) {
            // Reset first for the same reason, as Save runs until the queue is empty.
            SaveRequest_.Reset();
            Save();
        } else {
            break;
        }
    }
    SetFlag(Active_, false);
}

} // namespace kstv
