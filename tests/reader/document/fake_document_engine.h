// A stand-in for the engine's document exports, installed into the reader's
// binding, for the tests of the document threads: documents with a page
// count, a password and pages that fail to convert; page records allocated
// like the engine's (so that records left unreleased show); tiles painted
// with the turned page's pixel coordinates; saves, rotations, page moves and
// deletions recorded;
// gates that hold a render or a save inside the engine; and a count of calls
// that overlapped on one engine document.
#pragma once

#include "platform/event.h"

#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kestrova::test {

// The value a fake tile pixel holds for pixel (X, Y) of the page as the
// engine turned it (before the crop).
inline std::uint32_t FakePixel(std::int64_t X, std::int64_t Y)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(X & 0xFFF) << 12) | static_cast<std::uint32_t>(Y & 0xFFF);
}

struct FakeSave {
    std::u16string Path;
    std::int32_t Flags = 0;
};

struct FakeDocumentEngine {
    // ---- Set by the test before the documents open
    std::int32_t PageCount = 3;
    std::int32_t PageWidth = 612;
    std::int32_t PageHeight = 792;
    std::u16string Password;            // empty: none needed
    std::int32_t NeedPasswordCode = -3; // -3 or -10
    std::uint32_t Permissions = 0x3FC;
    std::set<std::int32_t> FailingPages;    // conversion fails
    std::set<std::int32_t> MisnamedPages;   // conversion answers with another page's record
    std::set<std::int32_t> UnmeasuredPages; // left zero by the box measuring
    std::int32_t SaveResult = 1;
    std::int32_t PagesResult = 1; // of page moves and deletions
    // The outline: "Level 0" (page 2) with a chain of BookmarkDepth - 1
    // first children below it ("Level 1", ...), then "Second" (page 3) with
    // the children "Second.1" and "Second.2".
    bool WithBookmarks = false;
    std::int32_t BookmarkDepth = 1;
    // Reset when a render or save enters the engine, and awaited there
    // while HoldRenders / HoldSaves is set.
    std::atomic<bool> HoldRenders{false};
    std::atomic<bool> HoldSaves{false};
    platform::Event RenderGate{platform::EventReset::Manual};
    platform::Event SaveGate{platform::EventReset::Manual};
    platform::Event RenderEntered{platform::EventReset::Manual};
    platform::Event SaveEntered{platform::EventReset::Manual};

    // ---- Read by the test
    std::atomic<int> Opens{0};
    std::atomic<int> OpenDocuments{0};
    std::atomic<int> LivePageRecords{0};
    std::atomic<int> Conversions{0};
    std::atomic<int> TileRenders{0};
    std::atomic<int> Overlaps{0};
    std::atomic<int> LiveContexts{0};
    std::atomic<int> ContextsMade{0};
    std::atomic<int> LiveBookmarkTrees{0};
    std::mutex Lock;
    std::vector<FakeSave> Saves;
    std::vector<std::pair<std::int32_t, std::int32_t>> Rotations; // page, degrees
    std::vector<std::pair<std::int32_t, std::int32_t>> Moves;     // from, to
    std::vector<std::int32_t> Deletions;                          // the page (first = last)
    std::vector<std::int32_t> ConvertedPages;

    // Installs the stand-in exports; the binding is cleared by Uninstall.
    static FakeDocumentEngine& Install();
    static void Uninstall();
};

} // namespace kestrova::test
