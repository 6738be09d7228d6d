// TDocumentPage: the page's text index, search highlights, character boxes
// and text selection.
#include "reader/document/document_page.h"

#include <algorithm>

namespace kstv {

namespace {

// Zero width or height counts as empty; BuildSelectionLocked relies on this to recognise a box not
// yet started.
bool IsEmptyRect(const ViewRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

ViewRect Union(const ViewRect& A, const ViewRect& B)
{
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

ViewRect BoxOf(const TCharRecord& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }

void TrimTrailingSpaces(std::u16string& Text)
{
    while (!Text.empty() && Text.back() == u' ')
        Text.pop_back();
}

} // namespace

TPageTextIndex TDocumentPage::TextIndex() const
{
    std::lock_guard Guard(Lock_);
    return TextIndex_;
}

void TDocumentPage::SetTextIndex(const TPageTextIndex& Index)
{
    std::lock_guard Guard(Lock_);
    TextIndex_ = Index;
}

std::int32_t TDocumentPage::SearchStart() const
{
    std::lock_guard Guard(Lock_);
    return SearchStart_;
}

void TDocumentPage::SetSearchStart(std::int32_t Start)
{
    std::lock_guard Guard(Lock_);
    SearchStart_ = Start;
}

void TDocumentPage::ClearSearchText()
{
    std::lock_guard Guard(Lock_);
    ClearSearchTextLocked();
}

void TDocumentPage::ClearSearchTextLocked()
{
    SearchTextCleared_ = true;
    ClearSelectionLocked();
    OverlaysDirty_ = true;
    // Highlights and character boxes point into the dropped text.
    Highlights_.clear();
    HighlightRects_.reset();
    // ClearSelectionLocked drops these only when DocCacheSize_ is 0, so they are cleared here for
    // the other case.
    CharBoxes_.clear();
    CharBoxRects_.reset();
    SelectionRects_.reset();
    TextIndex_ = {};
    SearchStart_ = 0;
}

void TDocumentPage::AddHighlights(const TSearchResult* First, bool Replace)
{
    std::lock_guard Guard(Lock_);
    if (Replace)
        Highlights_.clear();
    // A hit that runs on into the next page highlights each part on its own page.
    for (const TSearchResult* R = First; R; R = R->Next.get())
        if (R->Page == PageNumber_)
            Highlights_.push_back({R->Left, R->Top, R->Right, R->Bottom});
    // Device rectangles depend on the zoom; while it is 0, only the dirty flag is set.
    if (DocZoom_ != 0)
        RecomputeHighlightRectsLocked();
    else
        OverlaysDirty_ = true;
}

void TDocumentPage::ClearHighlights()
{
    std::lock_guard Guard(Lock_);
    Highlights_.clear();
    HighlightRects_.reset();
}

bool TDocumentPage::HasHighlights() const
{
    std::lock_guard Guard(Lock_);
    return !Highlights_.empty();
}

// Reads the page's records from the box file at the place given by TextIndex_. A page not indexed,
// or a length that is negative or not a whole number of records, fails and leaves the old boxes; a
// failed read drops them.
bool TDocumentPage::LoadCharBoxes(TDrawPage* Request, const TIndexFile& BoxFile)
{
    std::lock_guard Guard(Lock_);
    const std::int64_t Bytes = TextIndex_.BoxBytes;
    if (!TextIndex_.Indexed || Bytes < 0 || Bytes % std::int64_t{sizeof(TCharRecord)} != 0)
        return false;
    std::vector<TCharRecord> Records(static_cast<std::size_t>(Bytes / std::int64_t{sizeof(TCharRecord)}));
    if (!BoxFile.ReadAt(TextIndex_.BoxOffset, Records.data(), static_cast<std::size_t>(Bytes))) {
        CharBoxes_.clear();
        CharBoxRects_.reset();
        return false;
    }
    CharBoxes_ = std::move(Records);
    if (!CharBoxes_.empty()) {
        // Built as a new vector rather than changed in place, because an earlier request may still
        // share the previous one.
        auto Rects = std::make_shared<std::vector<ViewRect>>();
        Rects->reserve(CharBoxes_.size());
        for (const TCharRecord& R : CharBoxes_)
            Rects->push_back(PageRectToDeviceLocked(BoxOf(R), false));
        CharBoxRects_ = std::move(Rects);
        if (Request)
            Request->CharRects = CharBoxRects_;
    }
    return true;
}

// Stores the requested range, which GetSelectedText later reuses, and hands the request one device
// rectangle per selected line. An empty selection still returns true, with null rectangles; only a
// missing request gives false.
bool TDocumentPage::SelectChars(TDrawPage* Request)
{
    if (!Request)
        return false;
    std::lock_guard Guard(Lock_);
    SelectionFirst_ = Request->SelectionFirst;
    SelectionLast_ = Request->SelectionLast;
    if (BuildSelectionLocked(false) > 0) {
        auto Rects = std::make_shared<std::vector<ViewRect>>();
        Rects->reserve(SelectionBoxes_.size());
        for (const ViewRect& Box : SelectionBoxes_)
            Rects->push_back(PageRectToDeviceLocked(Box, false));
        SelectionRects_ = std::move(Rects);
        Request->SelRects = SelectionRects_;
    } else {
        SelectionRects_.reset();
        Request->SelRects = nullptr;
    }
    return true;
}

// Appends to Lines without clearing it, so the text of several pages can be gathered in one
// vector.
void TDocumentPage::GetSelectedText(std::vector<std::u16string>& Lines)
{
    std::lock_guard Guard(Lock_);
    BuildSelectionLocked(true);
    Lines.insert(Lines.end(), SelectedText_.begin(), SelectedText_.end());
}

void TDocumentPage::ClearSelection()
{
    std::lock_guard Guard(Lock_);
    ClearSelectionLocked();
}

void TDocumentPage::ClearSelectionLocked()
{
    SelectionBoxes_.clear();
    SelectionRects_.reset();
    SelectedText_.clear();
    // A negative first index makes BuildSelectionLocked return 0.
    SelectionFirst_ = SelectionLast_ = -1;
    // With a cache size of 0 the character boxes go as well, so LoadCharBoxes must run again
    // before the next selection.
    if (DocCacheSize_ == 0) {
        CharBoxes_.clear();
        CharBoxRects_.reset();
    }
}

std::int32_t TDocumentPage::SelectionCount() const
{
    std::lock_guard Guard(Lock_);
    return static_cast<std::int32_t>(SelectionBoxes_.size());
}

// Walks the selected records once, gathering text in L and the line's box in R, while C holds the
// box of a hyphenated word's second half. Both modes split lines the same way, so texts and boxes
// correspond by index. Lock_ must be held.
std::int32_t TDocumentPage::BuildSelectionLocked(bool TextMode)
{
    if (TextMode)
        SelectedText_.clear();
    else
        SelectionBoxes_.clear();
    if (SelectionFirst_ < 0 || SelectionFirst_ > SelectionLast_ ||
        static_cast<std::size_t>(SelectionFirst_) >= CharBoxes_.size())
        return 0;
    const auto First = static_cast<std::size_t>(SelectionFirst_);
    // The end is cut to the boxes present: 5..20 with 10 boxes becomes 5..9.
    const std::size_t Last = std::min(static_cast<std::size_t>(SelectionLast_), CharBoxes_.size() - 1);

    std::int32_t Lines = 0;
    std::u16string L;
    ViewRect R{};
    ViewRect C{};
    bool Pending = false;
    // Writes one line but resets only the trailing spaces of L; callers must clear L and choose
    // the next R themselves.
    const auto Emit = [&](const ViewRect& Box) {
        TrimTrailingSpaces(L);
        if (TextMode)
            SelectedText_.push_back(L);
        else
            SelectionBoxes_.push_back(Box);
        ++Lines;
    };
    // A pending continuation (a word joined over a line-end hyphen) whose box
    // was never started leaves the line's own box to be written.
    const auto ContinuationOrLine = [&]() { return Pending && !IsEmptyRect(C) ? C : R; };

    for (std::size_t K = First; K <= Last; ++K) {
        const TCharRecord& Record = CharBoxes_[K];
        const ViewRect Box = BoxOf(Record);
        // An unstarted box must be replaced, not united: joining {0, 0, 0, 0} with {100, 50, 110,
        // 60} would stretch it to {0, 0, 110, 60}.
        if (Pending)
            C = IsEmptyRect(C) ? Box : Union(C, Box);
        else if (IsEmptyRect(R))
            R = Box;
        else
            R = Union(R, Box);

        // Runs of blanks shrink to one space and leading ones vanish.
        if (Record.Char > 32)
            L.push_back(static_cast<char16_t>(Record.Char));
        else if (!L.empty() && L.back() > 32)
            L.push_back(u' ');

        // Tested before the line end, so a record with both flags does not split the word. For
        // "ex" joined to "ample", L grows to "example" while R covers "ex" and C grows over
        // "ample". The next gap or blank writes the whole word with R, and C becomes the next
        // line's box.
        if (Record.Flags & CharHyphenJoin) {
            Pending = true;
            C = K + 1 <= Last ? BoxOf(CharBoxes_[K + 1]) : ViewRect{};
        } else if (Record.Flags & CharWordGap) {
            if (Pending) {
                Emit(R);
                R = C;
                L.clear();
                Pending = false;
                C = {};
            } else if (!L.empty() && L.back() > 32) {
                L.push_back(u' ');
            }
        } else if (Pending && Record.Char <= 32) {
            Emit(R);
            R = C;
            L.clear();
            Pending = false;
            C = {};
        } else if (Record.Flags & CharLineEnd) {
            std::u16string Trimmed = L;
            TrimTrailingSpaces(Trimmed);
            // A line without text is skipped only if CharAllBlank is set; otherwise it is written
            // as an empty string and counted.
            if ((Record.Flags & CharAllBlank) && Trimmed.empty()) {
                L.clear();
            } else {
                Emit(R);
                R = Pending ? C : ViewRect{};
                Pending = false;
                C = {};
                L.clear();
            }
        }
    }
    // A selection that stops inside a line meets no closing flag, so its remaining text is written
    // here.
    if (!L.empty())
        Emit(ContinuationOrLine());
    return Lines;
}

} // namespace kstv
