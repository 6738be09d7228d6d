// What happens when pages are turned, moved or deleted. The viewed document
// checks the permission and resolves the rotate request (the current page,
// TViewedDocument::RotatePage); the rest happens here. Each change is written
// on the engine documents the pages are drawn and built from (TPageEngine:
// the render thread's and the build thread's) in one step with the model:
// every engine document is held, then the model's lock, so that no page is
// drawn or built from a document that disagrees with the model. The change
// leaves as one NotifyPageLayoutChanged with the pages' new sizes, once every
// lock is let go; the page view and the thumbnail view lay out from it alone
// (TViewedDocument::FollowLayout).
#include "reader/document/document_file.h"

#include <algorithm>

namespace kstv {

void TDocumentFile::AddPageEngine(TPageEngine* Engine)
{
    TModelLock Guard(*this);
    if (Engine && std::find(Engines_.begin(), Engines_.end(), Engine) == Engines_.end())
        Engines_.push_back(Engine);
}

void TDocumentFile::RemovePageEngine(TPageEngine* Engine)
{
    TModelLock Guard(*this);
    std::erase(Engines_, Engine);
}

bool TDocumentFile::THeldEngines::Write(const std::function<bool(TPageEngine&, const TPageEngine::THeld&)>& Step) const
{
    return std::all_of(Engines.begin(), Engines.end(), [&](TPageEngine* Engine) { return Step(*Engine, *Held); });
}

bool TDocumentFile::ChangeLayout(const std::function<bool(const THeldEngines&)>& Change)
{
    THeldEngines Held;
    {
        TModelLock Guard(*this);
        Held.Engines = Engines_;
    }
    TNotices Notices;
    bool Changed = false;
    // The engines in order, then the model: the order every thread keeps.
    const std::function<void(std::size_t)> HoldFrom = [&](std::size_t Next) {
        if (Next < Held.Engines.size()) {
            Held.Engines[Next]->Exclusively([&](const TPageEngine::THeld& Proof) {
                Held.Held = &Proof;
                HoldFrom(Next + 1);
            });
            return;
        }
        TModelLock Guard(*this, &Notices);
        Changed = Change(Held);
    };
    HoldFrom(0);
    Dispatch(Notices);
    return Changed;
}

std::int32_t TDocumentFile::RotatePages(const TRotateInfo& Request)
{
    std::int32_t Turned = 0;
    ChangeLayout([&](const THeldEngines& Engines) {
        const std::int32_t Last = std::min(Request.LastPage, static_cast<std::int32_t>(Pages_.size()) - 1);
        std::int32_t Number = std::max(Request.FirstPage, 1);
        std::int32_t Step = 1;
        if (Request.PageParity != ParityAllPages) {
            Step = 2;
            if ((Number % 2 == 0) != (Request.PageParity == ParityEvenPages))
                ++Number;
        }
        for (; Number <= Last; Number += Step) {
            TDocumentPage* Page = PageLocked(Number);
            if (!Page)
                continue;
            // Asked to turn, the document counts as changed even where the page stays.
            SetChangedLocked(true);
            std::int32_t Rotation = 0, Height = 0, Width = 0;
            if (!Page->SetRotate(Request.Direction, Request.Orientation, Rotation, Height, Width))
                continue;
            Engines.Write([&](TPageEngine& Engine, const TPageEngine::THeld& Held) {
                Engine.WriteRotation(Held, Number, Rotation);
                return true;
            });
            NotifyLocked({TNotification::PageLayoutChanged, Number});
            ++Turned;
        }
        return Turned > 0;
    });
    return Turned;
}

bool TDocumentFile::DeletePage(std::int32_t Number)
{
    return ChangeLayout([&](const THeldEngines& Engines) {
        if (!PageLocked(Number) || !Engines.Write([&](TPageEngine& Engine, const TPageEngine::THeld& Held) {
                return Engine.WriteDeletion(Held, Number);
            }))
            return false;
        ClearHighlights();
        ClearSelection();
        std::shared_ptr<TDocumentPage> Page = Pages_[static_cast<std::size_t>(Number)];
        Pages_.erase(Pages_.begin() + Number);
        --Properties_.PageCount;
        if (Page->Built())
            --BuiltCount_;
        RenumberLocked(static_cast<std::size_t>(Number), Pages_.size() - 1);
        SetChangedLocked(true);
        Page->UnlinkFormFields(FormFields_);
        Page->ClearCachedDoc();
        Page->ClearCachedThumb();
        DropCachedImagesLocked();
        LastBuiltPage_ = 0;
        NotifyLocked({TNotification::PageLayoutChanged});
        return true;
    });
}

bool TDocumentFile::MovePage(std::int32_t NewPosition, std::int32_t OldPosition)
{
    return ChangeLayout([&](const THeldEngines& Engines) {
        if (!PageLocked(NewPosition) || !PageLocked(OldPosition) || NewPosition == OldPosition ||
            !Engines.Write([&](TPageEngine& Engine, const TPageEngine::THeld& Held) {
                return Engine.WriteMove(Held, OldPosition, NewPosition);
            }))
            return false;
        ClearHighlights();
        ClearSelection();
        std::shared_ptr<TDocumentPage> Moving = Pages_[static_cast<std::size_t>(OldPosition)];
        Pages_.erase(Pages_.begin() + OldPosition);
        Pages_.insert(Pages_.begin() + NewPosition, Moving);
        RenumberLocked(static_cast<std::size_t>(std::min(NewPosition, OldPosition)),
                       static_cast<std::size_t>(std::max(NewPosition, OldPosition)));
        SetChangedLocked(true);
        DropCachedImagesLocked();
        NotifyLocked({TNotification::PageLayoutChanged});
        return true;
    });
}

void TDocumentFile::RenumberLocked(std::size_t First, std::size_t Last)
{
    for (std::size_t K = First; K <= Last; ++K)
        Pages_[K]->SetPageNumber(static_cast<std::int32_t>(K));
}

void TDocumentFile::DropCachedImagesLocked()
{
    // The lists name pages by number; the numbers moved. Pages that keep
    // images would no longer be tracked, so they lose them.
    for (std::size_t K = 1; K < Pages_.size(); ++K) {
        Pages_[K]->ClearCachedDoc();
        Pages_[K]->ClearCachedThumb();
    }
    DocCacheList_.fill(0);
    ThumbCacheList_.fill(0);
    CurrentDocPage_ = PreviousDocPage_ = CurrentThumbPage_ = 0;
}

} // namespace kstv
