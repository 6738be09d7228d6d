// What the model told a view since the view last looked (TViewChanges): a
// document observer that gathers the notifications on whichever thread the
// model sends them from and hands them to the view's own thread in one
// queued call. Nothing here touches a widget: the batch is applied by the
// receiver's thread.
//
// Use (the viewed document, for each model it opens):
//   Changes_ = std::make_unique<TViewChanges>(*this, [this](TViewChanges::TBatch B) { Apply(B); });
//   Model->AddObserver(Changes_.get());
// The receiver outlives the gatherer; a call queued for a receiver that is
// gone is dropped by Qt, and one queued for a gatherer that is gone finds it
// so (the gatherer's token) and does nothing.
#pragma once

#include "reader/document/document_observer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class QObject;

namespace kstv {

class TViewChanges : public TDocumentObserver {
public:
    struct TBatch {
        std::set<std::int32_t> ChangedPages;
        std::set<std::int32_t> DocumentTiles;  // pages whose tiles the render thread served
        std::set<std::int32_t> ThumbnailTiles; // pages whose thumbnail it served
        TPageLayoutChange Layout;              // merged in the order told
        bool TextIndexGrew = false;

        bool Empty() const;
    };

    // Deliver runs on Receiver's thread with what gathered since the last call.
    TViewChanges(QObject& Receiver, std::function<void(const TBatch&)> Deliver);
    ~TViewChanges() override;
    TViewChanges(const TViewChanges&) = delete;
    TViewChanges& operator=(const TViewChanges&) = delete;

    void NotifyTilesReady(std::int32_t Page, TViewKind Kind) override;
    void NotifyPageChanged(std::int32_t Page) override;
    void NotifyPageLayoutChanged(const TPageLayoutChange& Change) override;
    void NotifyTextIndexGrew(std::int32_t Page) override;

    // Delivers what gathered so far at once, on the receiver's thread: the
    // answer to a change the receiver asked the model for itself. The call
    // queued for it finds nothing left.
    void DeliverPending();

private:
    // Changes the pending batch under the lock; the first change after a
    // delivery queues the next one.
    void Gather(const std::function<void(TBatch&)>& Change);

    QObject& Receiver_;
    std::function<void(const TBatch&)> Deliver_;
    // Alive while this gatherer is; queued calls hold it weakly.
    std::shared_ptr<TViewChanges*> Token_;
    std::mutex Lock_;
    TBatch Pending_;
    bool Queued_ = false;
};

} // namespace kstv
