// A fake OCR engine module that plays a script (fake_puma_script.h).
// Built once whole and once without PUMA_XClose, for the bridge's binding.
#include "fake_puma_script.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

// Plays back the page held in the Script that a test installs, and records in that same script
// which calls arrived. Line handles are one-based line numbers, while cell handles are pointers
// into a table that PUMA_XFinalRecognition fills, so rasters can be walked only after a
// recognition that succeeded. A caller then steps from a line's first raster to its last and asks
// for the attributes and alternatives of those in between. FakePuma_SetScript has to come before
// PUMA_Init, which dereferences the script at once.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Borrowed, not owned: the test must keep the script alive for as long as calls may come in.
fake_puma::Script* script = nullptr;
std::atomic<int> active{0};

struct FakeCell {
    int line;
    int position; // 0 the first mark, cells from 1, the last mark after them
};

// Cells are handed out as pointers into this table, rebuilt on recognition.
std::vector<std::vector<FakeCell>> cells;

// Throws leaves through the entry point as an exception; Fails returns true, and the caller picks
// its own failure value.
bool fail(fake_puma::Failure f)
{
    if (f == fake_puma::Failure::Throws)
        throw std::runtime_error("scripted failure");
    return f == fake_puma::Failure::Fails;
}

// With three lines, handle 3 gives lines[2], while 0 and 4 give null.
const fake_puma::Line* lineOf(int32_t handle)
{
    if (!script || handle < 1 || handle > static_cast<int32_t>(script->lines.size()))
        return nullptr;
    return &script->lines[static_cast<size_t>(handle - 1)];
}

} // namespace

FAKE_EXPORT void FakePuma_SetScript(fake_puma::Script* s) { script = s; }

FAKE_EXPORT int32_t PUMA_Init(void)
{
    // fetch_add returns the count before this call, so anything but 0 means another Init still
    // awaits its PUMA_Done.
    if (active.fetch_add(1) != 0)
        ++script->overlapping;
    ++script->inits;
    // Not left to fail(), because the count has to be taken back before the throw. An init that
    // returns 0 keeps its count until PUMA_Done.
    if (script->init == fake_puma::Failure::Throws) {
        active.fetch_sub(1); // no PUMA_Done follows
        throw std::runtime_error("scripted failure");
    }
    return script->init == fake_puma::Failure::Fails ? 0 : 1;
}

FAKE_EXPORT int32_t PUMA_Done(void)
{
    ++script->dones;
    active.fetch_sub(1);
    return 1;
}

FAKE_EXPORT int32_t PUMA_SetImportData(uint32_t id, void* data)
{
    int32_t value;
    std::memcpy(&value, data, sizeof value);
    // Recorded before the answer is chosen, so a refused setting appears in the list too.
    script->settings.emplace_back(id, value);
    return id == script->refusedSetting ? 0 : 1;
}

FAKE_EXPORT int32_t PUMA_XOpen(void*, const char*)
{
    ++script->opens;
    return fail(script->open) ? 0 : 1;
}

FAKE_EXPORT int32_t PUMA_XFinalRecognition(void)
{
    ++script->recognitions;
    if (fail(script->recognition))
        return 0;
    // Frees the old table, so cell handles from an earlier recognition are no longer valid.
    cells.clear();
    for (size_t l = 0; l < script->lines.size(); ++l) {
        std::vector<FakeCell> line;
        // The two extra entries are the marks: three scripted cells give positions 0 to 4, and a
        // line without cells still has both marks.
        for (size_t i = 0; i < script->lines[l].cells.size() + 2; ++i)
            line.push_back({static_cast<int>(l), static_cast<int>(i)});
        cells.push_back(line);
    }
    return 1;
}

FAKE_EXPORT void* PUMA_GetCurPage(void) { return script; }

#ifndef FAKE_PUMA_WITHOUT_CLOSE
FAKE_EXPORT int32_t PUMA_XClose(void)
{
    ++script->closes;
    return fail(script->close) ? 0 : 1;
}
#endif

// The 7 only has to agree with the type that CPAGE_GetPageData accepts.
FAKE_EXPORT uint32_t CPAGE_GetInternalType(char* name) { return std::strcmp(name, "__PageInfo__") == 0 ? 7 : 0; }

FAKE_EXPORT uint32_t CPAGE_GetPageData(void*, uint32_t type, void* buffer, uint32_t size)
{
    if (fail(script->pageData) || type != 7 || size < sizeof(PumaPageInfo))
        return 0;
    std::memcpy(buffer, &script->page, sizeof(PumaPageInfo));
    return sizeof(PumaPageInfo);
}

FAKE_EXPORT int32_t CSTR_GetMaxNumber(void)
{
    // Only Throws has an effect here, since the returned flag is not used.
    fail(script->lineCount);
    return static_cast<int32_t>(script->lines.size());
}

FAKE_EXPORT int32_t CSTR_GetLineHandle(int32_t number, int32_t version)
{
    return version == 1 && lineOf(number) ? number : 0;
}

FAKE_EXPORT int32_t CSTR_GetLineAttr(int32_t handle, PumaLineAttr* attr)
{
    const fake_puma::Line* line = lineOf(handle);
    if (!line)
        return 0;
    *attr = PumaLineAttr{};
    attr->incline = line->incline;
    attr->fragment = line->fragment;
    return 1;
}

FAKE_EXPORT PumaCell* CSTR_GetFirstRaster(int32_t handle)
{
    const fake_puma::Line* line = lineOf(handle);
    if (!line || line->noCells)
        return nullptr;
    return reinterpret_cast<PumaCell*>(&cells[static_cast<size_t>(handle - 1)].front());
}

FAKE_EXPORT PumaCell* CSTR_GetLastRaster(int32_t handle)
{
    const fake_puma::Line* line = lineOf(handle);
    if (!line || line->noCells)
        return nullptr;
    return reinterpret_cast<PumaCell*>(&cells[static_cast<size_t>(handle - 1)].back());
}

FAKE_EXPORT PumaCell* CSTR_GetNextRaster(PumaCell* handle, uint32_t)
{
    auto* cell = reinterpret_cast<FakeCell*>(handle);
    std::vector<FakeCell>& line = cells[static_cast<size_t>(cell->line)];
    // For three cells the last mark is at position 4, so next is 5, equal to the line's size, and
    // the walk ends with null.
    const size_t next = static_cast<size_t>(cell->position) + 1;
    return next < line.size() ? reinterpret_cast<PumaCell*>(&line[next]) : nullptr;
}

FAKE_EXPORT void* CPAGE_GetBlockFirst(void*, uint32_t type)
{
    return type == 0 && !script->blocks.empty() ? &script->blocks.front() : nullptr;
}

FAKE_EXPORT void* CPAGE_GetBlockNext(void*, void* block, uint32_t)
{
    auto* b = static_cast<uint32_t*>(block);
    // A block handle points into the script's vector, so the next block is the next element until
    // the end is reached.
    return b + 1 < script->blocks.data() + script->blocks.size() ? b + 1 : nullptr;
}

FAKE_EXPORT uint32_t CPAGE_GetBlockInterNum(void*, void* block) { return *static_cast<uint32_t*>(block); }

FAKE_EXPORT int32_t CSTR_GetAttr(PumaCell* handle, PumaCellAttr* attr)
{
    // Position 1 maps to cells[0]. The marks have no scripted cell behind them, so the handle must
    // be one from between them.
    auto* cell = reinterpret_cast<FakeCell*>(handle);
    *attr = script->lines[static_cast<size_t>(cell->line)].cells[static_cast<size_t>(cell->position - 1)].attr;
    return 1;
}

FAKE_EXPORT int32_t CSTR_GetCollectionUni(PumaCell* handle, PumaAlternatives* out)
{
    auto* cell = reinterpret_cast<FakeCell*>(handle);
    const fake_puma::Cell& c =
        script->lines[static_cast<size_t>(cell->line)].cells[static_cast<size_t>(cell->position - 1)];
    if (c.unreadable)
        return 0;
    *out = PumaAlternatives{};
    out->count = static_cast<int32_t>(c.alternatives.size());
    // Copying stops at PUMA_MAX_ALTERNATIVES, while count keeps the script's full number.
    for (size_t i = 0; i < c.alternatives.size() && i < PUMA_MAX_ALTERNATIVES; ++i) {
        std::memcpy(out->alt[i].code, c.alternatives[i].code.data(),
                    std::min<size_t>(4, c.alternatives[i].code.size()));
        out->alt[i].prob = c.alternatives[i].prob;
        out->alt[i].charset = c.alternatives[i].charset;
    }
    return 1;
}
