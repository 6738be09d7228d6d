// What a view of an open document is told when the model changes
// (TDocumentObserver). Views subscribe to the model (TDocumentFile::
// AddObserver) and repaint what changed instead of asking the model again.
//
// Threads. A notification comes on the thread that made the change (the
// render thread for tiles, the build thread for the text index, the
// user-interface thread for most page changes and for the layout), after
// the model has let go of its own lock (and of the engine documents a layout
// change holds), so an observer may call the model. An observer that owns
// widgets hands the notification to its own thread. An observer must not
// subscribe or unsubscribe anyone, nor change the page layout (a thread may
// still hold its engine document), from inside a notification; once
// RemoveObserver has returned, no notification reaches it any more.
#pragma once

#include "reader/document/page_layout_change.h"
#include "reader/document/view_kind.h"

#include <cstdint>

namespace kstv {

class TDocumentObserver {
public:
    virtual ~TDocumentObserver() = default;

    // The render thread has served a request for Page in a view: the tiles
    // (or the thumbnail) it could draw are in the cache.
    virtual void NotifyTilesReady(std::int32_t Page, TViewKind Kind);
    // What Page shows has changed (its annotations, the value of a field
    // with a widget on it): its tiles are to be drawn again.
    virtual void NotifyPageChanged(std::int32_t Page);
    // The page layout changed: pages were turned (their new sizes), or the
    // document opened or pages were deleted or moved (every page, renumbered).
    // A view lays its pages out from this alone.
    virtual void NotifyPageLayoutChanged(const TPageLayoutChange& Change);
    // Page's text went into the text index, or the page was built without
    // text (none, or its conversion failed): a search covers it now.
    virtual void NotifyTextIndexGrew(std::int32_t Page);
};

} // namespace kstv
