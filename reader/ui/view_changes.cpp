/*
 * Collects a model's notifications in one pending batch under a lock and posts a single queued
 * call to the receiver for all that arrive before it runs. Notifications may come from several
 * threads; delivery takes the whole batch at once and leaves an empty one behind.
 */
#include "reader/ui/view_changes.h"

#include "reader/document/document_page.h"

#include <QMetaObject>
#include <QObject>

namespace kstv {

bool TViewChanges::TBatch::Empty() const
{
    return ChangedPages.empty() && DocumentTiles.empty() && ThumbnailTiles.empty() && Layout.Empty() && !TextIndexGrew;
}

TViewChanges::TViewChanges(QObject& Receiver, std::function<void(const TBatch&)> Deliver)
    : Receiver_(Receiver), Deliver_(std::move(Deliver)), Token_(std::make_shared<TViewChanges*>(this))
{}

TViewChanges::~TViewChanges() = default;

void TViewChanges::NotifyTilesReady(std::int32_t Page, TViewKind Kind)
{
    Gather([&](TBatch& Batch) {
        if (Kind == DocumentViewKind)
            Batch.DocumentTiles.insert(Page);
        else if (Kind == ThumbnailViewKind)
            Batch.ThumbnailTiles.insert(Page);
    });
}

void TViewChanges::NotifyPageChanged(std::int32_t Page)
{
    Gather([&](TBatch& Batch) { Batch.ChangedPages.insert(Page); });
}

void TViewChanges::NotifyPageLayoutChanged(const TPageLayoutChange& Change)
{
    Gather([&](TBatch& Batch) { Batch.Layout.Merge(Change); });
}

void TViewChanges::NotifyTextIndexGrew(std::int32_t)
{
    Gather([](TBatch& Batch) { Batch.TextIndexGrew = true; });
}

void TViewChanges::Gather(const std::function<void(TBatch&)>& Change)
{
    {
        std::lock_guard Guard(Lock_);
        Change(Pending_);
        // A batch that is still empty, as after a tile notice of neither kind, queues nothing.
        if (Queued_ || Pending_.Empty())
            return;
        Queued_ = true;
    }
    QMetaObject::invokeMethod(
        &Receiver_,
        [Token = std::weak_ptr<TViewChanges*>(Token_)] {
            if (const std::shared_ptr<TViewChanges*> Alive = Token.lock())
                (*Alive)->DeliverPending();
        },
        Qt::QueuedConnection);
}

void TViewChanges::DeliverPending()
{
    TBatch Batch;
    {
        // The batch is taken and Queued_ lowered in one locked step, so a change told from now on
        // queues a call of its own. Deliver_ runs after the lock is released and may therefore
        // cause new notifications without a deadlock.
        std::lock_guard Guard(Lock_);
        std::swap(Batch, Pending_);
        Queued_ = false;
    }
    if (!Batch.Empty() && Deliver_)
        Deliver_(Batch);
}

} // namespace kstv
