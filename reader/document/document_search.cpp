// TDocumentFile: indexing page text, searching it, highlights, text selection
// and copying it.
#include "reader/document/document_file.h"
#include "reader/document/text_search.h"
#include "reader/document/word_chars.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace kstv {

namespace {

constexpr int FuzzyThreshold = 90;

// Keeps the list free of duplicates and in order of first insertion. The search is linear, over
// lists of page numbers.
void AddOnce(std::vector<std::int32_t>& List, std::int32_t Page)
{
    if (std::find(List.begin(), List.end(), Page) == List.end())
        List.push_back(Page);
}

// One page of a search chunk: where its text starts in the chunk's buffer.
struct ChunkPage {
    std::int32_t Number = 0;
    // Counted in code units: the sum of the lengths of the chunk's earlier pages. A page without
    // indexed text has length 0 and so shares its start with the page after it.
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    TPageTextIndex Index;
};

// Positions count from the start of the chunk's buffer, not of a page; SearchText converts them.
// Score stays 0 for an exact search.
struct Hit {
    std::int32_t Pos = 0;
    std::int32_t Len = 0;
    std::int32_t Score = 0;
    std::u16string Text;
    std::u16string Context;
};

// Collects the hits of one buffer from left to right. Each search starts where the last hit ended,
// so hits ascend and never overlap, which SearchText relies on when it maps them to pages.
// Example: "at" in "the cats sat" is found at 5, widened to "cats" (position 4, length 4), and the
// scan goes on at 8, where it finds "sat".
std::vector<Hit> ScanChunk(std::u16string_view Text, const std::u16string& Pattern, std::int32_t ContextLength,
                           bool Exact, bool CaseSensitive)
{
    std::vector<Hit> Hits;
    std::size_t Scan = 0;
    while (Scan < Text.size()) {
        // Matches are reported relative to this remainder, so Scan is added back to get buffer
        // positions.
        const std::u16string_view Rest = Text.substr(Scan);
        std::size_t Start = 0;
        std::size_t Length = 0;
        std::int32_t Score = 0;
        if (Exact) {
            const std::optional<std::size_t> At = FindTextExact(Pattern, Rest, CaseSensitive);
            if (!At)
                break;
            Start = Scan + *At;
            Length = Pattern.size();
        } else {
            const std::optional<FuzzyWordMatch> Match = FuzzyFindWord(Pattern, Rest, FuzzyThreshold);
            if (!Match)
                break;
            Start = Scan + Match->Position;
            Length = Match->Length;
            Score = Match->Score;
        }
        std::size_t End = std::min(Start + Length, Text.size());
        // Whole words: from the nearest character before the hit that is no
        // part of a word (within reach of the scan) to the nearest one after
        // it; without one a side stays as found. An apostrophe inside a word
        // is part of it; quotes and other marks beside a word are not.
        const auto InWord = [&](std::size_t K) {
            // The bounds tests come before the neighbours are read: an apostrophe at either end of
            // the buffer has only one neighbour and counts as a mark. The one in "don't" joins the
            // word, the ones around 'word' do not.
            return IsWordChar(Text[K]) || (Text[K] == u'\'' && K > 0 && K + 1 < Text.size() &&
                                           IsWordChar(Text[K - 1]) && IsWordChar(Text[K + 1]));
        };
        std::size_t WordStart = Start;
        // Going back stops at Scan, so a widened hit cannot take in text that belongs to the hit
        // before it.
        while (WordStart > Scan && InWord(WordStart - 1))
            --WordStart;
        if (WordStart > Scan)
            Start = WordStart;
        std::size_t WordEnd = End;
        while (WordEnd < Text.size() && InWord(WordEnd))
            ++WordEnd;
        if (WordEnd < Text.size())
            End = WordEnd;
        Hit H;
        H.Pos = static_cast<std::int32_t>(Start);
        H.Len = static_cast<std::int32_t>(End - Start);
        H.Score = Score;
        H.Text = std::u16string(Text.substr(Start, End - Start));
        // The context begins with the hit itself and is cut at the end of the buffer; a negative
        // length counts as 0.
        H.Context =
            std::u16string(Text.substr(Start, std::min<std::size_t>(std::max(ContextLength, 0), Text.size() - Start)));
        Hits.push_back(std::move(H));
        // At least one unit forward, so that an empty match cannot keep the loop on the same spot.
        Scan = std::max(End, Scan + 1);
    }
    return Hits;
}

// The record at or before text position Pos (the first one when none is).
std::size_t RecordAt(const std::vector<TCharRecord>& Records, std::int64_t Pos)
{
    // The binary search needs the records in ascending TextPos. With records at 0, 5 and 9,
    // position 7 gives the one at 5, because the first record after it is the one at 9.
    const auto After = std::upper_bound(Records.begin(), Records.end(), Pos,
                                        [](std::int64_t P, const TCharRecord& R) { return P < R.TextPos; });
    return After == Records.begin() ? 0 : static_cast<std::size_t>(After - Records.begin()) - 1;
}

// 35 percent of the character's width, cut to a whole number: a width of 10 gives 3. It is added
// to the right edge of a line's last character.
std::int32_t WidenBy(const TCharRecord& R) { return static_cast<std::int32_t>(std::trunc(0.35 * (R.Right - R.Left))); }

// Gives the object, and the line objects it splits into, their rectangles;
// returns the last object of its lines.
TSearchResult* PlaceOnLines(TSearchResult* Object, const std::vector<TCharRecord>& Records)
{
    // With no records or no length the object keeps the rectangle it has.
    if (Records.empty() || Object->Len <= 0)
        return Object;
    const std::size_t S = RecordAt(Records, Object->Pos);
    // The last character is at Pos + Len - 1, summed in 64 bits so it cannot overflow. E is never
    // below S, so at least one record is taken.
    const std::size_t E = std::max(S, RecordAt(Records, std::int64_t{Object->Pos} + Object->Len - 1));
    TSearchResult* Current = Object;
    const auto Take = [](TSearchResult* R, const TCharRecord& Record) {
        R->Left = Record.Left;
        R->Top = Record.Top;
        R->Right = Record.Right;
        R->Bottom = Record.Bottom;
        R->X = Record.X;
        R->LineKey = Record.LineKey;
    };
    Take(Current, Records[S]);
    for (std::size_t K = S + 1; K <= E; ++K) {
        const TCharRecord& Record = Records[K];
        // On the same line only the right edge grows; left, top and bottom stay those of the
        // line's first character.
        if (Record.LineKey == Current->LineKey) {
            Current->Right = std::max(Current->Right, Record.Right);
            continue;
        }
        // A new line: the line before ends here and a continuation takes the rest.
        Current->Right += WidenBy(Records[K - 1]);
        auto Line = std::make_unique<TSearchResult>();
        Line->Continued = true;
        Line->Page = Current->Page;
        Line->Pos = Record.TextPos;
        // The units that stay on the finished line. An object at 10 with length 8 whose next line
        // starts at 14 keeps 4 and passes 4 on; the clamp keeps both lengths from going negative.
        // The text is split at the same place.
        const std::int32_t Kept = std::clamp(Record.TextPos - Current->Pos, 0, Current->Len);
        Line->Len = Current->Len - Kept;
        Current->Len = Kept;
        if (Current->Text.size() > static_cast<std::size_t>(Kept)) {
            Line->Text = Current->Text.substr(static_cast<std::size_t>(Kept));
            Current->Text.resize(static_cast<std::size_t>(Kept));
        }
        Take(Line.get(), Record);
        // The new line goes directly behind the current one, so a continuation on the next page
        // stays later in the chain.
        Line->Next = std::move(Current->Next);
        Current->Next = std::move(Line);
        Current = Current->Next.get();
    }
    // The loop widens a line only when another follows, so the last one is widened here.
    Current->Right += WidenBy(Records[E]);
    return Current;
}

} // namespace

bool TDocumentFile::CreateIndexFilesLocked()
{
    if (TextFile_.IsOpen() && BoxFile_.IsOpen())
        return true;
    // Two unique private files; a folder where they cannot be made leaves the
    // pages unindexed.
    if (!TextFile_.IsOpen() && !TextFile_.Create(TempFolder_, "pds"))
        return false;
    // If this fails the text file stays open, and the next call has only the box file left to
    // create.
    if (!BoxFile_.IsOpen() && !BoxFile_.Create(TempFolder_, "pdi"))
        return false;
    return true;
}

// Appends a page's text and character records to the index files and gives the page their offsets.
// False means that a file could not be written; a page with nothing to index, or indexed already,
// gives true.
bool TDocumentFile::AddSearchText(std::int32_t Number, bool ClearFirst, const PowerDocTextRun* Runs)
{
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Number);
    if (!Page || !Page->Built() || Page->Status() == PageFailed)
        return true;
    // Held to the end, so the page cannot change between the test for an existing index and the
    // storing of the new one.
    const auto PageGuard = Page->LockUnder(Guard.Proof());
    if (ClearFirst)
        Page->ClearSearchText();
    if (Page->TextIndex().Indexed)
        return true;
    // A page converted again without text has been brought up to date too.
    Page->SetSearchTextCleared(false);
    if (!Runs)
        return true;
    const TPageText Text = IndexTextRuns(Runs);
    // The files are created only when a page has text to store. A page that leaves here is still
    // not indexed, so a later call can try again.
    if (Text.Text.empty() || !CreateIndexFilesLocked())
        return true;

    TPageTextIndex Index;
    // Appending starts at the current end of each file, so both sizes must be read before anything
    // is written.
    Index.TextOffset = TextFile_.Size();
    Index.BoxOffset = BoxFile_.Size();
    Index.TextBytes = static_cast<std::int64_t>(Text.Text.size() * sizeof(char16_t));
    Index.BoxBytes = static_cast<std::int64_t>(Text.Records.size() * sizeof(TCharRecord));
    Index.TextLength = static_cast<std::int32_t>(Text.Text.size());
    // Text and records go in together or not at all, so that no page's
    // offsets ever point at bytes of another.
    if (!TextFile_.Append(Text.Text.data(), static_cast<std::size_t>(Index.TextBytes)))
        return false;
    if (!BoxFile_.Append(Text.Records.data(), static_cast<std::size_t>(Index.BoxBytes))) {
        TextFile_.Truncate(Index.TextOffset);
        return false;
    }
    Index.Indexed = true;
    // Stored only after both appends succeeded, and before the notification, so the page already
    // has its index when that goes out.
    Page->SetTextIndex(Index);
    NotifyLocked({TNotification::TextIndexGrew, Number});
    return true;
}

// Joins the text of consecutive pages into chunks, scans each chunk, turns the hits into chains of
// per-page objects, and finally splits those by line and gives them rectangles. True when
// something was found. An empty pattern or a missing list returns before Results and Partial are
// touched.
bool TDocumentFile::SearchText(const std::u16string& Pattern, TSearchResultList* Results, bool& Partial,
                               std::int32_t ContextLength, bool Exact, bool CaseSensitive)
{
    if (Pattern.empty() || !Results)
        return false;
    TModelLock Guard(*this);
    Results->clear();
    Partial = false;
    // Slot 0 of Pages_ holds no page to search: numbers run from 1 to this count.
    const std::int32_t PageCount = static_cast<std::int32_t>(Pages_.size()) - 1;
    std::int32_t Next = 1;
    while (Next <= PageCount) {
        // Consecutive built pages up to the chunk size; a page not built yet
        // ends the chunk and is skipped.
        std::vector<ChunkPage> Chunk;
        std::int64_t Bytes = 0;
        std::int32_t Units = 0;
        while (Next <= PageCount) {
            // Next moves on before the page is tested, so an unbuilt page is passed over and the
            // outer loop always advances.
            TDocumentPage* Page = PageLocked(Next++);
            if (!Page->Built()) {
                Partial = true;
                break;
            }
            ChunkPage Entry;
            Entry.Number = Page->PageNumber();
            Entry.Index = Page->TextIndex();
            Entry.Start = Units;
            // A built page without an index stays in the chunk with length 0, so a hit may run
            // from the page before it to the page after it.
            Entry.Length = Entry.Index.Indexed ? Entry.Index.TextLength : 0;
            Page->SetSearchStart(Units);
            Units += Entry.Length;
            Bytes += Entry.Index.Indexed ? Entry.Index.TextBytes : 0;
            Chunk.push_back(Entry);
            // Tested after the page was added: a chunk has at least one page, even one larger than
            // the limit.
            if (Bytes >= SearchChunkBytes_)
                break;
        }
        if (Units == 0)
            continue;
        std::u16string Buffer(static_cast<std::size_t>(Units), u'\0');
        for (const ChunkPage& Entry : Chunk) {
            if (Entry.Length == 0)
                continue;
            // The byte count must match the room reserved for the page, two bytes a unit, or the
            // read would run into the next page's part of the buffer.
            if (Entry.Index.TextBytes != std::int64_t{Entry.Length} * 2 ||
                !TextFile_.ReadAt(Entry.Index.TextOffset, Buffer.data() + Entry.Start,
                                  static_cast<std::size_t>(Entry.Index.TextBytes))) {
                // A failure, not an answer: it is logged, and nothing is found.
                std::fprintf(stderr, "kstv: the text index could not be read; the search ends without results\n");
                // Hits from earlier chunks are dropped too, so a caller never takes half a search
                // for a whole one.
                Results->clear();
                return false;
            }
        }

        const std::vector<Hit> Hits = ScanChunk(Buffer, Pattern, ContextLength, Exact, CaseSensitive);
        std::size_t Pointer = 0; // only moves forward within the chunk
        for (const Hit& H : Hits) {
            std::size_t On = Pointer;
            // An empty page never matches, since no position is both at or above its start and
            // below it. With pages at 0 (length 100), 100 (length 0) and 100 (length 50), position
            // 100 falls on the third.
            while (On < Chunk.size() && !(Chunk[On].Start <= H.Pos && H.Pos < Chunk[On].Start + Chunk[On].Length))
                ++On;
            if (On == Chunk.size())
                continue; // fits no page
            Pointer = On;
            auto First = std::make_unique<TSearchResult>();
            First->Page = Chunk[Pointer].Number;
            First->Pos = H.Pos - Chunk[Pointer].Start;
            First->Len = H.Len;
            First->Text = H.Text;
            First->Context = H.Context;
            First->Score = H.Score;
            // A hit that runs past its page's text goes on at the start of the next page.
            TSearchResult* Last = First.get();
            std::int32_t Taken = 0;
            while (true) {
                // Example: a hit at 95 with length 12 on a page of 100 units overflows by 7. This
                // object keeps 5, and the next page with text gets one at position 0 with length
                // 7, which is tested in the same way.
                const std::int32_t Overflow = Last->Pos + Last->Len - Chunk[Pointer].Length;
                std::size_t Following = Pointer + 1;
                while (Following < Chunk.size() && Chunk[Following].Length == 0)
                    ++Following;
                if (Overflow <= 0 || Following >= Chunk.size())
                    break;
                Last->Len -= Overflow;
                // Units placed on pages so far: the offset in the hit's full text at which the
                // next piece begins.
                Taken += Last->Len;
                if (Last->Text.size() > static_cast<std::size_t>(Last->Len))
                    Last->Text.resize(static_cast<std::size_t>(Last->Len));
                auto More = std::make_unique<TSearchResult>();
                More->Continued = true;
                More->Page = Chunk[Following].Number;
                More->Pos = 0;
                More->Len = Overflow;
                More->Text = H.Text.substr(std::min<std::size_t>(static_cast<std::size_t>(Taken), H.Text.size()));
                Last->Next = std::move(More);
                Last = Last->Next.get();
                // The next hit starts no earlier than this one ends, so it can be looked for from
                // the page reached here.
                Pointer = Following;
            }
            Results->push_back(std::move(First));
        }
    }

    // Rectangles from the character records, loaded once per page.
    std::map<std::int32_t, std::vector<TCharRecord>> Records;
    const auto RecordsOf = [&](std::int32_t Number) -> const std::vector<TCharRecord>& {
        auto Found = Records.find(Number);
        if (Found != Records.end())
            return Found->second;
        // The entry is made before loading, so a page without usable records is remembered as
        // empty and not read again. References handed out stay valid, because a map does not move
        // its elements when others are added.
        std::vector<TCharRecord>& Loaded = Records[Number];
        const TDocumentPage* Page = PageLocked(Number);
        const TPageTextIndex Index = Page ? Page->TextIndex() : TPageTextIndex{};
        if (Index.Indexed && Index.BoxBytes > 0 && Index.BoxBytes % std::int64_t{sizeof(TCharRecord)} == 0) {
            Loaded.resize(static_cast<std::size_t>(Index.BoxBytes / std::int64_t{sizeof(TCharRecord)}));
            // Unlike a failed text read, this does not end the search: the page's results stay,
            // without rectangles.
            if (!BoxFile_.ReadAt(Index.BoxOffset, Loaded.data(), static_cast<std::size_t>(Index.BoxBytes)))
                Loaded.clear();
        }
        return Loaded;
    };
    // PlaceOnLines returns the last line it made, so stepping to Next skips the lines just placed
    // and reaches the continuation on another page.
    for (const std::unique_ptr<TSearchResult>& Result : *Results)
        for (TSearchResult* Object = Result.get(); Object; Object = Object->Next.get())
            Object = PlaceOnLines(Object, RecordsOf(Object->Page));
    return !Results->empty();
}

void TDocumentFile::AddHighlights(std::int32_t Number, const TSearchResult* First, bool Replace)
{
    TModelLock Guard(*this);
    // The page named by Number is left out here because its own AddHighlights, called below with
    // Replace, drops its old highlights.
    if (Replace) {
        for (std::int32_t Listed : HighlightPages_)
            if (TDocumentPage* Page = PageLocked(Listed); Page && Listed != Number)
                Page->ClearHighlights();
        HighlightPages_.clear();
    }
    // Number is included even when no object lies on it, so replacing with an empty chain still
    // clears that page.
    std::vector<std::int32_t> Pages{Number};
    for (const TSearchResult* R = First; R; R = R->Next.get())
        AddOnce(Pages, R->Page);
    for (std::int32_t On : Pages) {
        if (TDocumentPage* Page = PageLocked(On)) {
            // Every page gets the whole chain and takes only the objects that lie on it.
            Page->AddHighlights(First, Replace);
            AddOnce(HighlightPages_, On);
        }
    }
}

void TDocumentFile::ClearHighlights()
{
    TModelLock Guard(*this);
    // Only listed pages are visited, so a page must be listed whenever it is given highlights.
    for (std::int32_t Listed : HighlightPages_)
        if (TDocumentPage* Page = PageLocked(Listed))
            Page->ClearHighlights();
    HighlightPages_.clear();
}

bool TDocumentFile::SelectLoad(TDrawPage* Request)
{
    if (!Request)
        return false;
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Request->PageNumber);
    if (!Page)
        return false;
    const TPageTextIndex Index = Page->TextIndex();
    // At least one whole record is required; a page that was never indexed has 0 bytes and ends
    // here.
    if (Index.BoxBytes < std::int64_t{sizeof(TCharRecord)} || Index.BoxBytes % std::int64_t{sizeof(TCharRecord)} != 0)
        return false;
    return Page->LoadCharBoxes(Request, BoxFile_);
}

bool TDocumentFile::SelectChars(TDrawPage* Request)
{
    if (!Request)
        return false;
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Request->PageNumber);
    if (!Page || !Page->SelectChars(Request))
        return false;
    // Listed only after the page accepted the selection; ClearSelection and SelectedText reach
    // pages through this list alone.
    AddOnce(SelectionPages_, Request->PageNumber);
    return true;
}

void TDocumentFile::ClearSelection()
{
    TModelLock Guard(*this);
    for (std::int32_t Listed : SelectionPages_)
        if (TDocumentPage* Page = PageLocked(Listed))
            Page->ClearSelection();
    SelectionPages_.clear();
}

std::u16string TDocumentFile::SelectedText()
{
    TModelLock Guard(*this);
    std::vector<std::u16string> Lines;
    // Sorting a copy gives the text in page order and leaves the list as it was: pages selected as
    // 7, 5, 6 are read as 5, 6, 7.
    std::vector<std::int32_t> Pages = SelectionPages_;
    std::sort(Pages.begin(), Pages.end());
    for (std::int32_t Listed : Pages)
        if (TDocumentPage* Page = PageLocked(Listed))
            Page->GetSelectedText(Lines);
    std::u16string Text;
    for (std::size_t K = 0; K < Lines.size(); ++K) {
        // A break goes between lines, across pages too, but not after the last; no selection gives
        // an empty string.
        if (K > 0)
            Text.push_back(u'\n');
        Text += Lines[K];
    }
    return Text;
}

} // namespace kstv
