// The render thread of an open document (TRenderDocumentThread). It opens its
// own engine document on the file (Open, on the user-interface thread before
// it is resumed) and then serves, one after another, the render requests of
// the page and thumbnail views: it builds or refreshes the page model when
// needed, writes edited form fields into its engine document, rasterises the
// tiles the page lacks into new images and hands them to the page. It also
// writes saves on its engine document, and the model's changes of the page
// layout as the model's engine port (TPageEngine).
//
// Locks. Calls on the thread's engine document never overlap: every one of
// them, on this thread (build, refresh, field writes, rendering, saves) or
// from another (the model's layout changes, inside Exclusively), runs under
// the engine lock. The queue has its own lock, so queuing a request never
// waits for a render. The engine lock is taken before the model's lock,
// never after.
//
// Saves are queued (none replaces another) and written in order; a waiting
// caller gets the engine's own result. A save still queued when the thread
// stops is written before it ends.
#pragma once

#include "reader/document/document_observer.h"
#include "reader/document/draw_page.h"
#include "reader/document/page_engine.h"
#include "reader/document/reader_thread.h"

#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kstv {

class TDocumentFile;

// One queued render request (TRenderPageInfo).
struct TRenderPageInfo {
    std::int32_t Page = 0;
    double Zoom = 0;
    ViewRect Rect; // page pixels at Zoom
    std::int32_t TileWidth = 0;
    std::int32_t TileHeight = 0;
    std::int64_t PageWidth = 0; // pixels at Zoom
    std::int64_t PageHeight = 0;
    TViewKind Kind = DocumentViewKind;
};

// The bound waits of the user-interface thread for a save.
constexpr std::uint32_t SaveWaitMs = 60000;

class TRenderDocumentThread : public TThreadLite, public TPageEngine {
public:
    // The model is not owned and must outlive the thread.
    explicit TRenderDocumentThread(TDocumentFile* Model);
    ~TRenderDocumentThread() override;

    std::u16string Path;
    std::u16string Password;

    // Opens the thread's engine document and gives the model its form
    // fields. False (LastResult holds the engine's code) when it cannot.
    bool Open();
    std::int32_t LastResult() const;
    bool GetOpened() const;
    bool GetActive() const;

    // Queues a request; the answer is its ticket, served once
    // ServedRequests() reaches it.
    std::uint64_t RenderRequest(std::int32_t Page, const ViewRect& Rect, double Zoom, std::int32_t TileWidth,
                                std::int32_t TileHeight, std::int64_t PageWidth, std::int64_t PageHeight,
                                TViewKind Kind);
    std::size_t QueuedRequests() const;
    std::uint64_t ServedRequests() const { return Served_.load(); }
    // Waits on the signal of served requests (the model's tiles-ready
    // notification, which the thread hears like any view), in slices of at
    // most 100 ms, until the request of Ticket has been served or TimeoutMs
    // have passed since the call; an earlier request's signal does not end
    // the wait. True once served.
    bool WaitForRequest(std::uint64_t Ticket, std::uint32_t TimeoutMs);

    // Queues a save of the document to Path (empty: its own file) with the
    // engine's save flags (low five bits). Edited form fields are written
    // into the document first. With Wait the call waits up to SaveWaitMs
    // (Timeout, for tests) and answers whether the engine saved; without it
    // the answer is true and Done, when given, is called on this thread with
    // the outcome. A save that succeeds marks the model unchanged when
    // MarkSaved is set.
    bool SaveRequest(const std::u16string& Path, std::int32_t Flags, bool Wait, bool MarkSaved = false,
                     std::function<void(bool Saved)> Done = nullptr, std::uint32_t Timeout = SaveWaitMs);
    // The model's engine port: the layout changes on the thread's engine
    // document, under its engine lock.
    void Exclusively(const std::function<void(const THeld&)>& Change) override;
    void WriteRotation(const THeld& Held, std::int32_t Page, std::int32_t Code) override;
    bool WriteMove(const THeld& Held, std::int32_t From, std::int32_t To) override;
    bool WriteDeletion(const THeld& Held, std::int32_t Page) override;

    // The steps of a render request, public for tests; called on the thread.
    bool BuildPage(std::int32_t Page);
    bool RefreshPage(std::int32_t Page);
    void RenderPage();

protected:
    void Execute() override;

private:
    struct SaveJob {
        std::u16string Path;
        std::int32_t Flags = 0;
        bool MarkSaved = false;
        std::function<void(bool)> Done;
        platform::Event Finished{platform::EventReset::Manual};
        std::int32_t Result = 0;
    };

    void Save();
    void FinishSave(SaveJob& Job, std::int32_t Result);
    void FreeEngineDocumentLocked();
    // The rasteriser context for drawing the page: one kept for the page,
    // made and kept for a page of the document view (the least recently used
    // of more than KeptRasters let go), else one made for this request alone,
    // let go by FreeTransientRasterLocked. Null when the engine gives none.
    PdfBmpBuffer* RasterContextLocked(std::int32_t Page, bool Keep);
    void FreeTransientRasterLocked();
    // Kept contexts drew pages as they were; a layout change lets them go
    // (Page 0: all of them).
    void FreeRasterContextsLocked(std::int32_t Page = 0);
    void Render(const TRenderPageInfo& Request);
    void SetFlag(bool& Flag, bool Value);
    bool Flag(const bool& Flag) const;

    TDocumentFile* Model_;
    // The engine lock, then the queue lock; never the other way round.
    std::mutex EngineLock_;
    PdfDocHandle Handle_{};
    PowerDoc PowerDoc_{};
    // Rasteriser contexts kept for the pages the document view draws, the
    // most recently used first: each holds its page's recorded drawing, so
    // that requests alternating between two pages in sight (or a thumbnail
    // between them) do not record a page again.
    struct TKeptRaster {
        std::int32_t Page = 0;
        PdfBmpBuffer* Context = nullptr;
    };
    static constexpr std::size_t KeptRasters = 4;
    std::vector<TKeptRaster> Rasters_;
    PdfBmpBuffer* TransientRaster_ = nullptr;

    mutable std::mutex QueueLock_;
    std::deque<TRenderPageInfo> Queue_;
    std::deque<std::shared_ptr<SaveJob>> Saves_;

    platform::Event RenderDone_{platform::EventReset::Automatic};
    // Subscribed to the model while the thread lives: sets RenderDone_.
    class TServedObserver : public TDocumentObserver {
    public:
        explicit TServedObserver(platform::Event& Done) : Done_(Done) {}
        void NotifyTilesReady(std::int32_t, TViewKind) override { Done_.Set(); }

    private:
        platform::Event& Done_;
    };
    TServedObserver ServedObserver_{RenderDone_};
    platform::Event RenderRequest_{platform::EventReset::Manual};
    platform::Event SaveRequest_{platform::EventReset::Manual};
    std::uint64_t Requested_ = 0; // under the queue lock
    std::atomic<std::uint64_t> Served_{0};
    std::int32_t LastResult_ = 0;
    bool Opened_ = false;
    bool Active_ = false;
};

// The offsets of a tile within the page as the engine draws it (the page
// turned by its rotation, uncropped), for a tile at (Left, Top) of the shown
// page: the shown part's origin in the turned page, at Zoom.
void TileOffsets(std::int32_t Rotation, std::int32_t DisplayX, std::int32_t DisplayY, double Zoom, std::int32_t Left,
                 std::int32_t Top, double& OffsetX, double& OffsetY);

} // namespace kstv
