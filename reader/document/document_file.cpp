// TDocumentFile: the page list, the build thread's bookkeeping, the changed
// state and the bookmark tree. The caches are in document_cache.cpp, the
// text index in document_search.cpp, annotations and form fields in
// document_annotations.cpp.
#include "reader/document/document_file.h"

#include "reader/document/engine_binding.h"

#include "foundation/translate_str.h"
#include "platform/tick_count.h"

#include <QString>

#include <exception>

namespace kstv {

namespace {

// The pages either way of the current page that the build thread converts
// back to back.
constexpr std::int32_t UrgentDistance = 10;

} // namespace

bool IsPermission(std::uint32_t Bit, std::uint32_t Permissions)
{
    // A mask of several bits needs all of them here, and Bit 0 passes because 0 & Permissions
    // equals 0.
    if ((Bit & Permissions) == Bit)
        return true;
    // Printing in either quality stands for the other.
    if (Bit == POWERDOC_PERMIT_PRINT)
        return (Permissions & POWERDOC_PERMIT_PRINT_HIGH) != 0;
    // With the print bits 8 and 16, asking for 16 when Permissions is 8 fails the mask test above
    // (16 & 8 is 0) and is granted here.
    if (Bit == POWERDOC_PERMIT_PRINT_HIGH)
        return (Permissions & POWERDOC_PERMIT_PRINT) != 0;
    // The exchange of print bits works for a single bit only: the mask 24 against Permissions 8
    // gives 8, not 24, matches neither case and is refused.
    return false;
}

std::u16string PermissionMessageKey(std::uint32_t Bit)
{
    switch (Bit) {
    case POWERDOC_PERMIT_MODIFY: return u"TViewedDocument.IDS_MODIFY_NOT_ALLOWED";
    case POWERDOC_PERMIT_PRINT:
    case POWERDOC_PERMIT_PRINT_HIGH: return u"TViewedDocument.IDS_PRINTING_NOT_ALLOWED";
    case POWERDOC_PERMIT_COPY: return u"TViewedDocument.IDS_EXTRACT_NOT_ALLOWED";
    case POWERDOC_PERMIT_ANNOTATE: return u"TViewedDocument.IDS_ANNOT_MODS_NOT_ALLOWED";
    case POWERDOC_PERMIT_FILL_FORMS: return u"TViewedDocument.IDS_FORM_FILL_NOT_ALLOWED";
    case POWERDOC_PERMIT_ACCESSIBILITY: return u"TViewedDocument.IDS_ASSESIBLE_NOT_ALLOWED";
    case POWERDOC_PERMIT_ASSEMBLE: return u"TViewedDocument.IDS_ASSEMBLY_NOT_ALLOWED";
    // The switch compares the whole value, so a mask of two or more bits ends here unless it
    // equals one of the constants; the caller then shows no text.
    default: return {};
    }
}

bool GetPermissionMessage(std::uint32_t Bit, std::uint32_t Permissions, foundation::TTranslateStr* Translator,
                          std::u16string& Text)
{
    // Cleared before the check, so that a caller reusing the string doesn't keep an earlier
    // refusal when the answer is now true.
    Text.clear();
    const bool Allowed = IsPermission(Bit, Permissions);
    if (!Allowed && Translator) {
        const std::u16string Key = PermissionMessageKey(Bit);
        if (!Key.empty())
            Text = Translator->TranslateKey(QString::fromStdU16String(Key)).toStdU16String();
    }
    return Allowed;
}

std::u16string FormatPageCountText(std::int32_t Count) { return u"/ " + QString::number(Count).toStdU16String(); }

std::uint32_t RemainingMs(std::uint32_t Start, std::uint32_t Total, std::uint32_t Now)
{
    // The clock is monotonic: the unsigned difference is the time passed,
    // also across the counter's wrap.
    const std::uint32_t Elapsed = Now - Start;
    if (Elapsed == 0)
        return Total;
    // Comparing first keeps the unsigned subtraction from wrapping to a huge wait. With Start
    // 0xFFFFFFF0, Now 0x10 and Total 100, Elapsed is 32 and 68 remain; with Total 20 the result is
    // 0.
    return Elapsed >= Total ? 0 : Total - Elapsed;
}

std::uint32_t RemainingMs(std::uint32_t Start, std::uint32_t Total)
{
    return RemainingMs(Start, Total, platform::GetTickCount());
}

void TDocumentObserver::NotifyTilesReady(std::int32_t, TViewKind) {}
void TDocumentObserver::NotifyPageChanged(std::int32_t) {}
void TDocumentObserver::NotifyPageLayoutChanged(const TPageLayoutChange&) {}
void TDocumentObserver::NotifyTextIndexGrew(std::int32_t) {}

// The const_cast lets const readers use the same guard, whose destructor may have to send notices.
// The mutex is recursive, so a public method may call another one on the same thread.
TDocumentFile::TModelLock::TModelLock(const TDocumentFile& Model, TNotices* Kept)
    : Model_(const_cast<TDocumentFile&>(Model)), Lock_(Model.Lock_), Kept_(Kept)
{
    // Counted in the body, after the initialiser list has taken the mutex, so the depth changes
    // only under the lock.
    ++Model_.LockDepth_;
}

TDocumentFile::TModelLock::~TModelLock()
{
    // A nested guard leaves the queue to the outermost one. On this early return the Lock_ member
    // still releases its hold on the mutex when it is destroyed.
    if (--Model_.LockDepth_ > 0 || Model_.Pending_.empty())
        return;
    // Taken before the unlock because it empties the shared queue and reads page sizes, both of
    // which need the model's lock.
    TNotices Notices = Model_.TakeNoticesLocked();
    // Observers may call the model: they hear of the change once the lock is free.
    Lock_.unlock();
    // Reached only by the outermost guard with something queued; otherwise the caller's TNotices
    // stays as it was.
    if (Kept_)
        *Kept_ = std::move(Notices);
    else
        Model_.Dispatch(Notices);
}

// Needs the model's lock. Nothing is sent from here: the entry waits in Pending_ until the
// outermost TModelLock ends. Two entries are the same only if What, Page and Kind all agree, so
// tiles of page 3 in two view kinds stay two notices.
void TDocumentFile::NotifyLocked(TNotification Notification) const
{
    // Pages repeat themselves while one operation runs; each is told once.
    for (const TNotification& Queued : Pending_)
        if (Queued.What == Notification.What && Queued.Page == Notification.Page && Queued.Kind == Notification.Kind)
            return;
    Pending_.push_back(Notification);
}

TDocumentFile::TNotices TDocumentFile::TakeNoticesLocked() const
{
    TNotices Notices;
    // The swap leaves Pending_ empty, so these notices can't be sent a second time by a later
    // guard.
    Notices.Items.swap(Pending_);
    // One layout notification for the whole operation, in the place of its first.
    bool Renumbered = false;
    std::vector<std::int32_t> Turned;
    std::erase_if(Notices.Items, [&, First = true](const TNotification& N) mutable {
        if (N.What != TNotification::PageLayoutChanged)
            return false;
        // Page 0 stands for a change of the whole list; a positive number is one page whose size
        // may differ.
        if (N.Page == 0)
            Renumbered = true;
        else
            Turned.push_back(N.Page);
        return !std::exchange(First, false);
    });
    // Indexes Pages_ without a check, so pass it only numbers known to be in the list.
    const auto SizeOf = [&](std::int32_t Number) {
        const TAdjustedPageSize Size = Pages_[static_cast<std::size_t>(Number)]->GetAdjustedPageSize();
        return TPageSize{Number, Size.DisplayWidth, Size.DisplayHeight};
    };
    Notices.Layout.Renumbered = Renumbered;
    // A renumbering outweighs single pages: if page 3 and page 0 were both queued, the sizes of
    // all pages are listed, since the old numbers may no longer fit. The loop starts at 1 to pass
    // over the placeholder.
    if (Renumbered) {
        for (std::size_t Number = 1; Number < Pages_.size(); ++Number)
            Notices.Layout.Pages.push_back(SizeOf(static_cast<std::int32_t>(Number)));
    } else {
        // A queued number that is outside the list by now is left out, which keeps SizeOf within
        // bounds.
        for (const std::int32_t Number : Turned)
            if (PageLocked(Number))
                Notices.Layout.Pages.push_back(SizeOf(Number));
    }
    return Notices;
}

void TDocumentFile::Dispatch(const TNotices& Notices) const
{
    // This mutex isn't recursive and stays held during the callbacks. An observer must therefore
    // not subscribe or unsubscribe from inside one, nor make a model call that would send notices
    // on the same thread.
    std::lock_guard Guard(ObserversLock_);
    // Each observer gets the whole batch, in queue order, before the next observer hears anything.
    for (TDocumentObserver* Observer : Observers_) {
        for (const TNotification& N : Notices.Items) {
            switch (N.What) {
            case TNotification::TilesReady: Observer->NotifyTilesReady(N.Page, N.Kind); break;
            case TNotification::PageChanged: Observer->NotifyPageChanged(N.Page); break;
            // The entry's own page number is ignored here; the observer gets the collected layout
            // with all the sizes.
            case TNotification::PageLayoutChanged: Observer->NotifyPageLayoutChanged(Notices.Layout); break;
            case TNotification::TextIndexGrew: Observer->NotifyTextIndexGrew(N.Page); break;
            }
        }
    }
}

void TDocumentFile::AddObserver(TDocumentObserver* Observer)
{
    std::lock_guard Guard(ObserversLock_);
    // Null and repeated subscriptions are dropped, so an observer gets each notice once and a
    // single RemoveObserver ends it.
    if (Observer && std::find(Observers_.begin(), Observers_.end(), Observer) == Observers_.end())
        Observers_.push_back(Observer);
}

void TDocumentFile::RemoveObserver(TDocumentObserver* Observer)
{
    // Waits for a batch in progress on another thread. Once this method returns, the observer gets
    // no more calls and its owner may destroy it.
    std::lock_guard Guard(ObserversLock_);
    Observers_.erase(std::remove(Observers_.begin(), Observers_.end(), Observer), Observers_.end());
}

void TDocumentFile::TilesServed(std::int32_t Page, TViewKind Kind)
{
    TModelLock Guard(*this);
    NotifyLocked({TNotification::TilesReady, Page, Kind});
}

TDocProperties TDocumentFile::GetProperties() const
{
    TModelLock Guard(*this);
    // The return value is copied before Guard is destroyed, so the strings can't change halfway
    // through the copy.
    return Properties_;
}

std::uint32_t TDocumentFile::Permissions() const
{
    TModelLock Guard(*this);
    return Properties_.Permissions;
}

void TDocumentFile::UpdateProperties(const std::function<void(TDocProperties&)>& Change)
{
    // Change runs with the model locked, so it should be short. Altering PageCount here after Open
    // doesn't resize Pages_, which Open builds once from that number.
    TModelLock Guard(*this);
    if (Change)
        Change(Properties_);
}

TDocumentFile::TDocumentFile() = default;

TDocumentFile::~TDocumentFile()
{
    // Nothing else runs now: the threads stopped before the model goes. A
    // tree came from the engine, which is still bound.
    if (Bookmarks_)
        CallPdf2PowerDocFreeBookmarks(&Bookmarks_);
    Bookmarks_ = nullptr;
    // The pages go first, the fields after them.
    Pages_.clear();
    FormFields_.clear();
}

bool TDocumentFile::Open(std::int32_t PageCount)
{
    TModelLock Guard(*this);
    // A refused call changes nothing. The temporary folder has to be set beforehand, and a second
    // Open on the same model fails.
    if (PageCount <= 0 || TempFolder_.empty() || Opened_)
        return false;
    // A count already stored in the properties wins over the argument: with 12 stored, Open(10)
    // creates pages 1 to 12.
    if (Properties_.PageCount == 0)
        Properties_.PageCount = PageCount;
    BuiltCount_ = LastBuiltPage_ = CurrentDocPage_ = PreviousDocPage_ = CurrentThumbPage_ = 0;
    DocCacheList_.fill(0);
    ThumbCacheList_.fill(0);
    Changed_ = false;
    Pages_.clear();
    // One extra place for the placeholder at index 0: three pages make four entries, so a page
    // number can serve directly as the index.
    Pages_.reserve(static_cast<std::size_t>(Properties_.PageCount) + 1);
    for (std::int32_t Number = 0; Number <= Properties_.PageCount; ++Number)
        Pages_.push_back(std::make_shared<TDocumentPage>(Number));
    Opened_ = true;
    // Queued with page 0, so observers receive the sizes of the whole new list.
    NotifyLocked({TNotification::PageLayoutChanged});
    return true;
}

bool TDocumentFile::IsOpened() const
{
    TModelLock Guard(*this);
    return Opened_;
}

std::int32_t TDocumentFile::GetPageCount() const
{
    TModelLock Guard(*this);
    return Properties_.PageCount;
}

// Call with the model's lock held, and don't keep the raw pointer past it, as the list owns the
// page. Number 0 gives null, so the placeholder is never handed out; before Open the list is empty
// and every number gives null.
TDocumentPage* TDocumentFile::PageLocked(std::int32_t Number) const
{
    if (Number < 1 || static_cast<std::size_t>(Number) >= Pages_.size())
        return nullptr;
    return Pages_[static_cast<std::size_t>(Number)].get();
}

// ---- Pages

void TDocumentFile::SetPageInfo(std::int32_t Number, std::int32_t Width, std::int32_t Height,
                                const PowerDocPageInfo& Info, std::int32_t Rotation, std::int32_t CropWidth,
                                std::int32_t CropHeight, const TCropBox& Crop)
{
    TModelLock Guard(*this);
    if (TDocumentPage* Page = PageLocked(Number)) {
        // Holds the page's lock across the call, as the NoCS method expects its caller to;
        // Guard.Proof() shows that the model's lock was taken first. It is released before Guard
        // goes and the new size is read for the notice.
        const auto PageGuard = Page->LockUnder(Guard.Proof());
        Page->SetPageInfoNoCS(UseMediaBox_, Width, Height, Info, Rotation, CropWidth, CropHeight, Crop);
        NotifyLocked({TNotification::PageLayoutChanged, Number});
    }
}

bool TDocumentFile::GetAdjustedPageSize(std::int32_t Number, std::int32_t& Width, std::int32_t& Height) const
{
    TModelLock Guard(*this);
    // Zeroed before the lookup, so that a false answer never leaves the caller's old size in
    // place.
    Width = Height = 0;
    const TDocumentPage* Page = PageLocked(Number);
    if (!Page)
        return false;
    const TAdjustedPageSize Size = Page->GetAdjustedPageSize();
    Width = Size.DisplayWidth;
    Height = Size.DisplayHeight;
    return true;
}

bool TDocumentFile::AddPDPage(std::int32_t Number, const PowerDocTextRun* Runs, const PowerDocAnnot* Annotations)
{
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Number);
    // A page is taken once. This test also keeps BuiltCount_ from counting the same page twice.
    if (!Page || Page->Built())
        return false;
    Page->SetStatus(PageConverted);
    try {
        Page->AddAnnotations(Annotations, Properties_.Permissions);
        // Set before the text is added, because AddSearchText works on built pages.
        Page->SetBuilt(true);
        if (FieldLinkPending_)
            LinkFormFieldWidgets();
        // A page whose text cannot be indexed (no room for the index files)
        // is shown all the same and left out of searches.
        AddSearchText(Number, false, Runs);
    } catch (const std::exception&) {
        // Counted like a page that failed to convert, so that the build
        // thread is never offered it again.
        Page->SetStatus(PageFailed);
        // Repeated here because the exception may have come from AddAnnotations, before the flag
        // was set above. LastBuiltPage_ is left alone on this path.
        Page->SetBuilt(true);
        ++BuiltCount_;
        NotifyLocked({TNotification::TextIndexGrew, Number});
        return false;
    }
    ++BuiltCount_;
    // Only pages taken successfully are recorded here. While it is 0, GetNextBuildPage doesn't
    // follow the user's direction and offers the first unbuilt page.
    LastBuiltPage_ = Number;
    // Also for a page without text: searches need not wait for it any more.
    NotifyLocked({TNotification::TextIndexGrew, Number});
    return true;
}

void TDocumentFile::AddPageError(std::int32_t Number)
{
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Number);
    if (!Page || Page->Built())
        return;
    Page->SetStatus(PageFailed);
    Page->SetBuilt(true);
    ++BuiltCount_;
    NotifyLocked({TNotification::TextIndexGrew, Number});
}

std::shared_ptr<const TDocumentPage> TDocumentFile::GetPage(std::int32_t Number) const
{
    TModelLock Guard(*this);
    if (!PageLocked(Number))
        return nullptr;
    const std::shared_ptr<TDocumentPage>& Page = Pages_[static_cast<std::size_t>(Number)];
    // A failed page counts as built too, so its status has to be tested separately.
    if (!Page->Built() || Page->Status() == PageFailed)
        return nullptr;
    return Page;
}

std::shared_ptr<TDocumentPage> TDocumentFile::GetPageObject(std::int32_t Number) const
{
    TModelLock Guard(*this);
    if (!PageLocked(Number))
        return nullptr;
    return Pages_[static_cast<std::size_t>(Number)];
}

// Nothing is reserved by asking: the same page is offered again until AddPDPage or AddPageError
// marks it built.
bool TDocumentFile::GetNextBuildPage(std::int32_t& Result, bool& Urgent)
{
    TModelLock Guard(*this);
    Result = 0;
    Urgent = false;
    // Before Open the list is empty and Count is -1, so no loop runs and the answer is false.
    const std::int32_t Count = static_cast<std::int32_t>(Pages_.size()) - 1;
    const auto Unbuilt = [&](std::int32_t Number) { return !Pages_[static_cast<std::size_t>(Number)]->Built(); };
    // If the page built last was the document's final one, the directional search is skipped and
    // the gaps are filled from page 1.
    if (LastBuiltPage_ != 0 && BuiltCount_ != Count && LastBuiltPage_ != Count && CurrentDocPage_ <= Count) {
        // Standing still counts as moving forward, while on the final page the search goes
        // backward. With current page 40, previous 38, and 41 and 42 built, the result is 43,
        // urgent because 43 <= 50.
        if (CurrentDocPage_ >= PreviousDocPage_ && CurrentDocPage_ < Count) {
            for (std::int32_t Number = CurrentDocPage_ + 1; Number <= Count; ++Number) {
                if (Unbuilt(Number)) {
                    Result = Number;
                    Urgent = Number <= CurrentDocPage_ + UrgentDistance;
                    return true;
                }
            }
        } else {
            for (std::int32_t Number = CurrentDocPage_ - 1; Number >= 1; --Number) {
                if (Unbuilt(Number)) {
                    Result = Number;
                    // Moving back from 45 to 40, pages 39 down to 30 are urgent and 29 is not.
                    Urgent = Number >= CurrentDocPage_ - UrgentDistance;
                    return true;
                }
            }
        }
    }
    // Also reached when the directional search found nothing, for example when everything after
    // page 40 is built but page 12 is not. Urgent stays false here.
    for (std::int32_t Number = 1; Number <= Count; ++Number) {
        if (Unbuilt(Number)) {
            Result = Number;
            return true;
        }
    }
    return false;
}

std::int32_t TDocumentFile::BuiltCount() const
{
    TModelLock Guard(*this);
    return BuiltCount_;
}

void TDocumentFile::UpdateCoords(std::vector<TDocPageInfo>& Records, TViewKind Kind)
{
    TModelLock Guard(*this);
    for (TDocPageInfo& Record : Records)
        if (TDocumentPage* Page = PageLocked(Record.PageNumber))
            Page->UpdateCoords(Record, Kind, false);
}

void TDocumentFile::PageToDevicePoint(std::int32_t Number, std::int64_t& X, std::int64_t& Y, TViewKind Kind) const
{
    TModelLock Guard(*this);
    // For a page outside the document X and Y keep their values, and the caller isn't told. The
    // flag is true for every kind except the document view.
    if (const TDocumentPage* Page = PageLocked(Number))
        Page->PageToDevicePoint(X, Y, Kind != DocumentViewKind);
}

void TDocumentFile::TopDownToDevicePoint(std::int32_t Number, std::int64_t& X, std::int64_t& Y, TViewKind Kind) const
{
    TModelLock Guard(*this);
    if (const TDocumentPage* Page = PageLocked(Number))
        Page->TopDownToDevicePoint(X, Y, Kind != DocumentViewKind);
}

// ---- Changed state

void TDocumentFile::SetChanged(bool Changed)
{
    TModelLock Guard(*this);
    SetChangedLocked(Changed);
}

void TDocumentFile::SetChangedLocked(bool Changed)
{
    // The two directions differ: true sets only the document's own flag and leaves the pages
    // alone, while false clears the pages' flags as well.
    if (Changed) {
        Changed_ = true;
        return;
    }
    for (std::size_t K = 1; K < Pages_.size(); ++K)
        Pages_[K]->SetChanged(false);
    Changed_ = false;
}

bool TDocumentFile::GetChanged(std::int32_t& Count) const
{
    TModelLock Guard(*this);
    Count = 0;
    for (std::size_t K = 1; K < Pages_.size(); ++K)
        if (Pages_[K]->GetChanged())
            ++Count;
    // Count may be 0 with a true answer: after SetChanged(true) on unmarked pages only Changed_ is
    // set. Use the result, not Count, to decide whether there are changes.
    return Count > 0 || Changed_;
}

bool TDocumentFile::IsChanged() const
{
    std::int32_t Count = 0;
    return GetChanged(Count);
}

// ---- Bookmarks

PowerDocBookmark* TDocumentFile::GetPDFBookmarks() const
{
    TModelLock Guard(*this);
    // The model still owns the tree; the pointer is dead once SetPDFBookmarks replaces it or
    // FreePDFBookmarks runs.
    return Bookmarks_;
}

void TDocumentFile::SetPDFBookmarks(PowerDocBookmark* Bookmarks)
{
    PowerDocBookmark* Previous = nullptr;
    {
        TModelLock Guard(*this);
        // Only the pointers are exchanged under the lock; the engine frees the old tree after this
        // scope. Handing over the same tree again frees nothing, since Bookmarks_ still points to
        // it.
        Previous = Bookmarks_;
        Bookmarks_ = Bookmarks;
    }
    // A tree handed over again (a second open) replaces the first.
    if (Previous && Previous != Bookmarks)
        CallPdf2PowerDocFreeBookmarks(&Previous);
}

void TDocumentFile::FreePDFBookmarks()
{
    PowerDocBookmark* Tree = nullptr;
    {
        TModelLock Guard(*this);
        Tree = Bookmarks_;
        // With the field emptied, a second call or the destructor finds null and doesn't free the
        // tree again.
        Bookmarks_ = nullptr;
    }
    if (Tree)
        CallPdf2PowerDocFreeBookmarks(&Tree);
}

} // namespace kstv
