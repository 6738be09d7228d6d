/*
 * Replaces the engine inside the test process with local functions that need no library. Install
 * creates one shared FakeDocumentEngine and registers the functions under the export names; from
 * then on calls through the binding read their settings from that object and leave counts and
 * records in it. Counts of live objects rise and fall with the matching calls, so a test can find
 * what was not released. The functions use the shared object without a check, so engine calls
 * belong between Install and Uninstall.
 */
#include "fake_document_engine.h"

#include "reader/document/engine_binding.h"

#include "quorvel/conversion.h"
#include "quorvel/fields.h"
#include "quorvel/metadata.h"
#include "quorvel/render.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

// A render receives only this context, so the document is kept here to let the render mark it as
// busy.
struct PdfBmpBuffer {
    std::int32_t Page = 0;
    void* Document = nullptr;
};

namespace kestrova::test {

namespace {

std::unique_ptr<FakeDocumentEngine>& Instance()
{
    static std::unique_ptr<FakeDocumentEngine> Engine;
    return Engine;
}

// Not valid before Install or after Uninstall, when the pointer is null.
FakeDocumentEngine& E() { return *Instance(); }

// Its address travels in the handle's document member; Busy is the number of marked calls running
// on it now.
struct FakeDocument {
    std::atomic<int> Busy{0};
};

// Marks a call on one document; a second call while one runs is an overlap.
class Use {
public:
    explicit Use(void* Document) : Doc_(static_cast<FakeDocument*>(Document))
    {
        // fetch_add returns the value before the addition: the first call sees 0, a second one
        // during it sees 1 and is counted. The overlap is only recorded, not prevented. A null
        // document is not tracked.
        if (Doc_ && Doc_->Busy.fetch_add(1) != 0)
            ++E().Overlaps;
        // Widens the window in which an unguarded call would overlap.
        for (int K = 0; K < 20; ++K)
            std::this_thread::yield();
    }
    ~Use()
    {
        if (Doc_)
            Doc_->Busy.fetch_sub(1);
    }
    // A copy would lower Busy twice for one increase.
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    FakeDocument* Doc_;
};

std::int32_t DocInit(PdfDocHandle* Handle, const char16_t*, std::int32_t, const char16_t* Password,
                     std::int32_t) noexcept
{
    ++E().Opens;
    *Handle = PdfDocHandle{};
    // The document is made before the password is looked at, so a refused open leaves it in the
    // handle too. OpenDocuments falls again only through DocFree, which makes a caller that
    // forgets it after a failure visible.
    Handle->document = new FakeDocument;
    ++E().OpenDocuments;
    if (!E().Password.empty()) {
        // No password gives the configured code, a wrong one -4; the two refusals can be told
        // apart.
        if (!Password)
            return E().NeedPasswordCode;
        if (E().Password != Password)
            return -4;
    }
    return 1;
}

std::int32_t DocFree(PdfDocHandle* Handle) noexcept
{
    // The handle is reset after a free, so a second free ends here and does not lower the count
    // again.
    if (!Handle->document)
        return -2;
    delete static_cast<FakeDocument*>(Handle->document);
    --E().OpenDocuments;
    *Handle = PdfDocHandle{};
    return 1;
}

std::int32_t GetPageCount(PdfDocHandle* Handle) noexcept
{
    Use U(Handle->document);
    return E().PageCount;
}

std::int32_t GetPermissions(PdfDocHandle*, std::uint32_t* Word, std::int32_t* Bits, std::int32_t* Aes,
                            std::int32_t* Revision) noexcept
{
    *Word = E().Permissions;
    *Bits = 128;
    *Aes = 1;
    *Revision = 4;
    return 1;
}

std::int32_t Create(PowerDoc* Doc, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) noexcept
{
    *Doc = PowerDoc{};
    // Copies four characters without a terminating zero.
    std::memcpy(Doc->tag, "KSTI", 4);
    return 1;
}

std::int32_t ClearPages(PowerDoc* Doc) noexcept
{
    // The count falls only if there was an array. Clearing a fresh or already cleared record
    // therefore changes nothing.
    if (Doc->pages) {
        delete[] Doc->pages;
        --E().LivePageRecords;
    }
    Doc->pages = nullptr;
    Doc->pageCount = 0;
    return 1;
}

void Free(PowerDoc* Doc) noexcept
{
    ClearPages(Doc);
    // Pointers are nulled once deleted, so freeing the same record twice does no harm.
    delete[] Doc->title;
    Doc->title = nullptr;
    Doc->tag[0] = 0;
}

std::int32_t Properties(PdfDocHandle* Handle, PowerDoc* Doc) noexcept
{
    Use U(Handle->document);
    static const char16_t Title[] = u"Fake title";
    // The array size includes the terminating zero: 10 characters and the zero make 11 elements.
    Doc->title = new char16_t[sizeof(Title) / sizeof(char16_t)];
    std::memcpy(Doc->title, Title, sizeof(Title));
    Doc->isLinearized = 1;
    return 1;
}

std::int32_t Preferences(PdfDocHandle*, PowerDoc* Doc) noexcept
{
    Doc->pageMode = E().WithBookmarks ? 1 : 0;
    return 1;
}

std::int32_t RangeInfo(PdfDocHandle* Handle, std::int32_t First, std::int32_t Last, std::int32_t, std::int32_t,
                       PowerDocPageInfo* Pages) noexcept
{
    Use U(Handle->document);
    // Both ends belong to the range, and First goes to index 0: pages 3 to 5 fill Pages[0] to
    // Pages[2], and 3 is returned. An unmeasured page is still counted, but its entry stays as the
    // caller left it.
    for (std::int32_t Page = First; Page <= Last; ++Page) {
        if (E().UnmeasuredPages.count(Page))
            continue;
        PowerDocPageInfo& I = Pages[Page - First];
        I.width = E().PageWidth;
        I.height = E().PageHeight;
        I.cropX2 = I.cropWidth = E().PageWidth;
        I.cropY2 = I.cropHeight = E().PageHeight;
        I.mediaBox = I.cropBox = {0, 0, double(E().PageWidth), double(E().PageHeight)};
        I.pageNumber = Page;
    }
    return Last - First + 1;
}

PowerDocBookmark* NewBookmark(const std::u16string& Title, std::int32_t Page)
{
    auto* Node = new PowerDocBookmark{};
    Node->kind = 1;
    Node->destPage = Page;
    // One more element for the terminating zero. FreeBookmarks releases the title with delete[],
    // so it has to come from new[].
    Node->title = new char16_t[Title.size() + 1];
    std::copy(Title.begin(), Title.end(), Node->title);
    Node->title[Title.size()] = 0;
    return Node;
}

std::int32_t Bookmarks(PdfDocHandle*, PowerDocBookmark** Root) noexcept
{
    *Root = nullptr;
    // A document without bookmarks is a success with a null root, not an error.
    if (!E().WithBookmarks)
        return 1;
    PowerDocBookmark* Node = NewBookmark(u"Level 0", 2);
    PowerDocBookmark* Deepest = Node;
    // A BookmarkDepth of 3 gives the chain Level 0, Level 1, Level 2; 1 or less gives Level 0
    // alone.
    for (std::int32_t Level = 1; Level < E().BookmarkDepth; ++Level) {
        const std::string Digits = std::to_string(Level);
        Deepest->firstChild = NewBookmark(u"Level " + std::u16string(Digits.begin(), Digits.end()), 1);
        Deepest->firstChild->level = Level;
        Deepest = Deepest->firstChild;
    }
    // A second root with two children of its own, so that the tree has siblings on both levels as
    // well as depth.
    Node->next = NewBookmark(u"Second", 3);
    Node->next->firstChild = NewBookmark(u"Second.1", 1);
    Node->next->firstChild->next = NewBookmark(u"Second.2", 2);
    ++E().LiveBookmarkTrees;
    *Root = Node;
    return 1;
}

std::int32_t FreeBookmarks(PowerDocBookmark** Root) noexcept
{
    if (!*Root)
        return -2;
    // Children go in front of the next sibling: no recursion over the depth.
    for (PowerDocBookmark* Node = *Root; Node;) {
        if (PowerDocBookmark* Child = Node->firstChild) {
            PowerDocBookmark* Last = Child;
            while (Last->next)
                Last = Last->next;
            // With Level 0 holding the child Level 1 and followed by Second, the chain becomes
            // Level 0, Level 1, Second. Each node is thus reached once through next.
            Last->next = Node->next;
            Node->next = Child;
        }
        // Read after the splice, which may have changed it, and before the node is deleted.
        PowerDocBookmark* Next = Node->next;
        delete[] Node->title;
        delete Node;
        Node = Next;
    }
    *Root = nullptr;
    --E().LiveBookmarkTrees;
    return 1;
}

std::int32_t PageRange(PdfDocHandle* Handle, PowerDoc* Doc, std::uint32_t FirstPage, std::uint32_t, std::int32_t,
                       std::int32_t, const std::uint8_t*, std::int32_t* PageResults, std::int32_t*, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t) noexcept
{
    // Only the first page of the range is converted; the last one is ignored.
    const auto First = static_cast<std::int32_t>(FirstPage);
    Use U(Handle->document);
    ++E().Conversions;
    {
        // Conversions of different documents may run at once, and the vector is shared by them
        // all.
        std::lock_guard Guard(E().Lock);
        E().ConvertedPages.push_back(First);
    }
    // Like the engine, a failed conversion may leave a record behind.
    ClearPages(Doc);
    // The old array was released just above, so converting into the same record again keeps
    // LivePageRecords at one for it.
    Doc->pages = new PowerDocPage[1]{};
    ++E().LivePageRecords;
    Doc->pageCount = 1;
    // For a misnamed page 4 the record says 5, which lets a test see whether the caller compares
    // the number with the one it asked for.
    Doc->pages[0].pageNumber = E().MisnamedPages.count(First) ? First + 1 : First;
    if (PageResults)
        *PageResults = 0;
    // The failure is reported both in the result and in PageResults, if given. The record made
    // above stays, so the caller has to clear it after a failure too.
    if (E().FailingPages.count(First)) {
        if (PageResults)
            *PageResults = -3;
        return -3;
    }
    return 1;
}

PdfFieldNode* FirstField(PdfDocHandle*) noexcept { return nullptr; }

std::int32_t BufferInit(void* Document, std::int32_t Page, PdfBmpBuffer** Context, std::int32_t, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t, double) noexcept
{
    Use U(Document);
    *Context = new PdfBmpBuffer{Page, Document};
    // LiveContexts falls again in BufferFree, while ContextsMade only rises and so tells reuse
    // from repeated creation.
    ++E().LiveContexts;
    ++E().ContextsMade;
    return 0;
}

void BufferFree(PdfBmpBuffer** Context) noexcept
{
    // A null context is accepted, and the pointer is nulled below, so a second free is not
    // counted.
    if (!*Context)
        return;
    delete *Context;
    *Context = nullptr;
    --E().LiveContexts;
}

std::int32_t OldStyle(PdfBmpBuffer* Context, std::uint8_t* Buffer, std::int32_t, std::int32_t, std::int32_t Width,
                      std::int32_t Height, std::int32_t Stride, double OffsetX, double OffsetY, std::int32_t, double,
                      std::int32_t, const std::int32_t*) noexcept
{
    Use U(Context->Document);
    // Tells the test that a render is inside the engine, then waits for the gate. The document
    // stays marked as busy meanwhile, so another marked call on it counts as an overlap.
    if (E().HoldRenders) {
        E().RenderEntered.Set();
        E().RenderGate.Wait();
    }
    ++E().TileRenders;
    for (std::int32_t Y = 0; Y < Height; ++Y) {
        // The product is formed in ptrdiff_t, so it cannot overflow 32 bits, and a negative stride
        // steps backwards: with -1024, row 2 starts 2048 bytes before Buffer.
        auto* Row = reinterpret_cast<std::uint32_t*>(Buffer + std::ptrdiff_t{Y} * Stride);
        // The pixel depends on its place on the page, not in the tile: with OffsetX 256, column 3
        // is drawn as 259. A tile put in the wrong place can thus be noticed.
        for (std::int32_t X = 0; X < Width; ++X)
            Row[X] = FakePixel(std::int64_t(OffsetX) + X, std::int64_t(OffsetY) + Y);
    }
    return 1;
}

std::int32_t Save(PdfDocHandle* Handle, const char16_t* Path, std::int32_t Flags) noexcept
{
    Use U(Handle->document);
    if (E().HoldSaves) {
        E().SaveEntered.Set();
        E().SaveGate.Wait();
    }
    // Taken only after the gate, so a held save does not block other calls that need the lock.
    std::lock_guard Guard(E().Lock);
    E().Saves.push_back({Path, Flags});
    return E().SaveResult;
}

void Rotate(PdfDocHandle* Handle, std::int32_t Page, std::int32_t Degrees) noexcept
{
    Use U(Handle->document);
    std::lock_guard Guard(E().Lock);
    E().Rotations.emplace_back(Page, Degrees);
}

std::int32_t MovePage(PdfDocHandle* Handle, std::int32_t From, std::int32_t To) noexcept
{
    Use U(Handle->document);
    std::lock_guard Guard(E().Lock);
    E().Moves.emplace_back(From, To);
    return E().PagesResult;
}

std::int32_t DeletePages(PdfDocHandle* Handle, std::int32_t First, std::int32_t Last) noexcept
{
    Use U(Handle->document);
    std::lock_guard Guard(E().Lock);
    // A single page is recorded by its number and a longer range as -1: 4 to 4 gives 4, 2 to 5
    // gives -1.
    E().Deletions.push_back(First == Last ? First : -1);
    return E().PagesResult;
}

// Each stand-in has the type of the export it stands in for, as the binding
// calls it through that type: PUT(Export, StandIn) does not compile otherwise.
template <class Export>
void Put(const char* Name, Export* Function)
{
    kstv::SetEngineEntryPoint(Name, reinterpret_cast<void*>(Function));
}
// Makes the registered name and the checked type from the same word, so they cannot drift apart.
#define PUT(Export, StandIn) Put<decltype(::Export)>(#Export, &StandIn)

} // namespace

FakeDocumentEngine& FakeDocumentEngine::Install()
{
    Instance() = std::make_unique<FakeDocumentEngine>();
    PUT(PdfDocInit, DocInit);
    PUT(PdfDocFree, DocFree);
    PUT(PdfDocGetPageCount, GetPageCount);
    PUT(Pdf2PowerDocGetPermissions, GetPermissions);
    PUT(PowerDocCreate, Create);
    PUT(PowerDocFree, Free);
    PUT(PowerDocClearPages, ClearPages);
    PUT(Pdf2PowerDocExtractDocProperties, Properties);
    PUT(Pdf2PowerDocExtractDocPref, Preferences);
    PUT(Pdf2PowerDocPageRangeInfo, RangeInfo);
    PUT(Pdf2PowerDocExtractBookmarks, Bookmarks);
    PUT(Pdf2PowerDocFreeBookmarks, FreeBookmarks);
    PUT(Pdf2PowerDocPageRange, PageRange);
    PUT(PdfGetFirstField, FirstField);
    PUT(PdfToBmpBufferInit, BufferInit);
    PUT(PdfToBmpBufferFree, BufferFree);
    PUT(PdfToBmpBufferOldStyle, OldStyle);
    PUT(PdfDocSaveToFile, Save);
    PUT(PdfRotatePage, Rotate);
    PUT(PdfDocMovePage, MovePage);
    PUT(PdfDocDeletePages, DeletePages);
    return *Instance();
}

void FakeDocumentEngine::Uninstall()
{
    kstv::ClearEnginePointers();
    Instance().reset();
}

} // namespace kestrova::test
