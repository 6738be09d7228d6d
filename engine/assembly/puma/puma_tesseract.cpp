// The OCR engine module over Tesseract: recognises one page at a time and
// hands it out as paragraph blocks, text lines and character cells.
//
// Settings (PUMA_SetImportData, each a 32-bit value):
//   9               the language; 0 English, the language this module
//                   carries (any other value is refused)
//   10-13, 15-17,
//   22, 23          switches, 0 or 1 (others are refused); Tesseract's own
//                   layout analysis needs none of them, so they are kept
//                   and have no effect
//   25              a number, kept without effect
// Other setting ids are refused.
//
// The page is read with Tesseract's automatic page segmentation, at the
// bitmap's resolution (300 dots per inch when its header gives none).
// Paragraphs become blocks numbered 0, 1, ... in reading order; every line
// carries the number of its paragraph. A line's cells are its characters,
// with one space cell between two words; each character has one
// alternative, its Unicode character in UTF-8, whose probability is
// Tesseract's confidence scaled to 0..255. Tesseract gives no font faces
// for its line recogniser: faces are reported where it knows them, else as
// sans serif, and the point size is taken from the line's height.
// Recognition runs on the calling thread only.
#include "assembly/puma/packed_dib.h"
#include "assembly/puma/puma_interface.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Default visibility and C linkage keep each entry point's plain name in the library's symbol
// table, where the bridge looks it up by name.
#define PUMA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A handle given to the bridge is the address of one of these. The line and position indexes lead
// from that bare pointer back to the cell's neighbours, which CSTR_GetNextRaster needs.
struct Cell {
    PumaCellAttr attr{};
    PumaAlternatives alternatives{};
    int line = 0; // index into Page::lines
    int position = 0;
};

struct Line {
    PumaLineAttr attr{};
    std::vector<Cell> cells; // a mark first and last
};

// Built once by readPage and not changed afterwards, so pointers to cells and block numbers can
// serve as handles until the page is dropped.
struct Page {
    PumaPageInfo info{};
    std::vector<Line> lines;
    std::vector<uint32_t> blocks; // paragraph numbers
};

// Must not be 0, which CPAGE_GetInternalType answers for an unknown name.
constexpr uint32_t kPageInfoType = 1;

// The module's whole state. The Tesseract engine and the settings last from PUMA_Init to
// PUMA_Done; the grey image, its size and resolution, and the page belong to one bitmap between
// PUMA_XOpen and PUMA_XClose.
struct Session {
    tesseract::TessBaseAPI api;
    int32_t language = 0;
    int32_t switches[32] = {};
    int32_t setting25 = 0;
    std::vector<uint8_t> grey;
    int width = 0;
    int height = 0;
    int dpiX = 300;
    int dpiY = 300;
    bool open = false;
    std::unique_ptr<Page> page;
};

Session* session = nullptr;

int16_t clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// A mark has kind 0, so no mask matches it, and no alternatives. It gives a walk over the line a
// fixed start and end.
Cell markCell()
{
    Cell mark;
    mark.attr.kind = 0;
    return mark;
}

// Works only for the last line of the page, since the line index is taken from the current number
// of lines. The position is the cell's index before it is appended.
void addCell(Page& page, Line& line, Cell cell)
{
    cell.line = static_cast<int>(page.lines.size()) - 1;
    cell.position = static_cast<int>(line.cells.size());
    line.cells.push_back(cell);
}

// Fills a cell's box, y down.
void setBox(PumaCellAttr& a, int left, int top, int right, int bottom)
{
    // Both coordinate sets get the same values, as the boxes are already in the bitmap's own
    // pixels. A box from 10 to 31 gets a width of 21.
    a.row = a.r_row = clamp16(top);
    a.col = a.r_col = clamp16(left);
    a.h = clamp16(bottom - top);
    a.w = clamp16(right - left);
    a.left = clamp16(left);
    a.right = clamp16(right);
}

// Builds the page from Tesseract's result.
std::unique_ptr<Page> readPage(Session& s)
{
    auto page = std::make_unique<Page>();
    PumaPageInfo& info = page->info;
    info.dpiX = static_cast<uint32_t>(s.dpiX);
    info.dpiY = static_cast<uint32_t>(s.dpiY);
    info.width = static_cast<uint32_t>(s.width);
    info.height = static_cast<uint32_t>(s.height);

    // The caller owns the iterator that GetIterator returns. Without one the page keeps its size
    // and resolution but has no lines or blocks, and recognition still counts as a success.
    std::unique_ptr<tesseract::ResultIterator> it(s.api.GetIterator());
    if (!it)
        return page;
    it->Begin();
    {
        tesseract::Orientation orientation = tesseract::ORIENTATION_PAGE_UP;
        tesseract::WritingDirection direction;
        tesseract::TextlineOrder order;
        float deskew = 0;
        it->Orientation(&orientation, &direction, &order, &deskew);
        // The orientation values run from 0 to 3 in quarter turns, so 2 (page down) becomes 180
        // degrees.
        info.angle = static_cast<uint32_t>(orientation) * 90;
        // The deskew angle is in radians: 0.01 gives a tangent of about 0.01, times 2048 is 20.48,
        // stored as 20.
        info.incline2048 = static_cast<int32_t>(std::lround(std::tan(deskew) * 2048));
    }

    using tesseract::RIL_PARA;
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    int paragraph = -1;
    Line* line = nullptr;
    int lineTop = 0, lineBottom = 0, previousRight = -1;
    uint8_t pointSize = 0, fontAttribs = PUMA_FONT_SANS, fontKind = 0;
    // Ends the open line with its closing mark; does nothing before the first line, so it can be
    // called at every line start and once more after the loop.
    auto closeLine = [&] {
        if (line)
            addCell(*page, *line, markCell());
        line = nullptr;
    };
    // Walks the result symbol by symbol and notices paragraph, line and word starts on the way. A
    // continue in this loop still runs the Next call in its condition, so a skipped symbol cannot
    // stall the walk.
    do {
        if (it->Empty(RIL_SYMBOL))
            continue;
        // The second test opens block 0 even if the first symbol kept is not at a paragraph's
        // start, so a line's fragment is never -1.
        if (it->IsAtBeginningOf(RIL_PARA) || paragraph < 0) {
            ++paragraph;
            page->blocks.push_back(static_cast<uint32_t>(paragraph));
        }
        if (it->IsAtBeginningOf(RIL_TEXTLINE) || !line) {
            // The old line must be closed before the new one is added: growing the vector may move
            // its lines and leave the line pointer dangling.
            closeLine();
            page->lines.emplace_back();
            line = &page->lines.back();
            line->attr.fragment = paragraph;
            int x1, y1, x2, y2;
            // A baseline without horizontal extent would divide by zero, so it leaves the slope at
            // 0. A rise of 4 pixels over 1000 gives 0.004 * 2048 = 8.19, stored as 8.
            if (it->Baseline(RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 != x1)
                line->attr.incline = static_cast<int32_t>(std::lround(double(y2 - y1) / (x2 - x1) * 2048));
            int left, right;
            it->BoundingBox(RIL_TEXTLINE, &left, &lineTop, &right, &lineBottom);
            float rowHeight = 0, descenders = 0, ascenders = 0;
            it->RowAttributes(&rowHeight, &descenders, &ascenders);
            // Pixels to points: a row 50 pixels high at 300 dots per inch is 50 * 72 / 300 = 12
            // points. The clamp to 1..255 below keeps the result within the one-byte field.
            const double points = std::max(0.0f, rowHeight) * 72.0 / s.dpiY;
            pointSize = static_cast<uint8_t>(std::clamp<long>(std::lround(points), 1, 255));
            // A negative value means that no symbol has been placed on this line yet, so its first
            // word gets no space cell before it.
            previousRight = -1;
            addCell(*page, *line, markCell());
        }
        // The face is looked up once per word and holds for all its symbols, and for the space
        // cell in front of it. It is reset to sans serif first, so nothing carries over from the
        // previous word.
        if (it->IsAtBeginningOf(RIL_WORD)) {
            bool bold, italic, underlined, mono, serif, smallCaps;
            int size = 0, fontId = 0;
            fontAttribs = PUMA_FONT_SANS;
            fontKind = 0;
            if (it->WordFontAttributes(&bold, &italic, &underlined, &mono, &serif, &smallCaps, &size, &fontId)) {
                if (mono)
                    fontKind = 1, fontAttribs = 0;
                else if (serif)
                    fontAttribs = PUMA_FONT_SERIF;
            }
            int left, top, right, bottom;
            if (previousRight >= 0 && it->BoundingBox(RIL_WORD, &left, &top, &right, &bottom)) {
                Cell space;
                // The space fills the gap between the words over the full height of the line.
                // Where the boxes overlap, max makes its width 0 instead of negative.
                setBox(space.attr, previousRight, lineTop, std::max(previousRight, left), lineBottom);
                space.attr.kind = PUMA_CELL_SPACE;
                space.attr.fontSize = pointSize;
                space.attr.fontAttribs = fontAttribs;
                space.attr.fontKind = fontKind;
                space.alternatives.count = 1;
                space.alternatives.alt[0].code[0] = ' ';
                space.alternatives.alt[0].prob = 255;
                addCell(*page, *line, space);
            }
        }
        int left, top, right, bottom;
        if (!it->BoundingBox(RIL_SYMBOL, &left, &top, &right, &bottom))
            continue;
        // GetUTF8Text returns an array that the caller must free with delete[], hence the array
        // form of unique_ptr.
        std::unique_ptr<char[]> text(it->GetUTF8Text(RIL_SYMBOL));
        const std::string utf8 = text ? text.get() : "";
        const float confidence = it->Confidence(RIL_SYMBOL);
        // Confidence is a percentage: 80 becomes 204 and 100 becomes 255.
        const auto prob = static_cast<uint8_t>(std::clamp<long>(std::lround(confidence * 2.55), 0, 255));

        // One cell per Unicode character; a symbol of several shares its box out.
        std::vector<std::string> characters;
        for (size_t i = 0; i < utf8.size();) {
            const auto lead = static_cast<unsigned char>(utf8[i]);
            // The lead byte tells the length of a UTF-8 sequence: 0x41 is one byte, 0xC3 starts
            // two, 0xE2 three, 0xF0 four. If the text ends early, substr returns just the bytes
            // that are left.
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            characters.push_back(utf8.substr(i, length));
            i += length;
        }
        // A symbol without text still gets one cell, of kind PUMA_CELL_BAD with no alternatives.
        // This also keeps count above 0 for the divisions below.
        if (characters.empty())
            characters.push_back(std::string());
        const int count = static_cast<int>(characters.size());
        for (int i = 0; i < count; ++i) {
            Cell cell;
            // Multiplying before dividing makes neighbours share an edge and the last one end
            // exactly at the right side. Two characters in a box from 10 to 31 get 10 to 20 and 20
            // to 31.
            const int cellLeft = left + (right - left) * i / count;
            const int cellRight = left + (right - left) * (i + 1) / count;
            setBox(cell.attr, cellLeft, top, cellRight, bottom);
            const bool letter = !characters[i].empty() && std::isalnum(static_cast<unsigned char>(characters[i][0]));
            // Digits count as letters, and so does every character outside ASCII, punctuation
            // included, by its lead byte. Thus "7" is a letter and "," is punctuation. For an
            // empty string index 0 reads the terminating zero, which falls through to
            // PUMA_CELL_BAD.
            cell.attr.kind = letter || static_cast<unsigned char>(characters[i][0]) >= 0x80 ? PUMA_CELL_LETTER
                             : characters[i].empty()                                        ? PUMA_CELL_BAD
                                                                                            : PUMA_CELL_PUNCT;
            cell.attr.fontSize = pointSize;
            cell.attr.fontAttribs = fontAttribs;
            cell.attr.fontKind = fontKind;
            cell.attr.language = 0;
            if (!characters[i].empty()) {
                cell.alternatives.count = 1;
                // Unused code bytes stay zero from the cell's initialisation; a four-byte
                // character fills the array and has no terminator.
                std::memcpy(cell.alternatives.alt[0].code, characters[i].data(),
                            std::min<size_t>(4, characters[i].size()));
                cell.alternatives.alt[0].prob = prob;
                cell.alternatives.alt[0].charset = PUMA_CHARSET_UTF8;
            }
            addCell(*page, *line, cell);
        }
        previousRight = right;
    } while (it->Next(RIL_SYMBOL));
    closeLine();
    return page;
}

// PumaCell is never defined; its pointers are addresses of Cell objects inside the current page
// and die with it.
Cell* cellOf(PumaCell* cell) { return reinterpret_cast<Cell*>(cell); }
PumaCell* handleOf(Cell* cell) { return reinterpret_cast<PumaCell*>(cell); }

// A line handle is the line's number, counted from 1, so handle 1 is lines[0]. It gives null
// without a page or out of range, and the line functions rely on this as their only check.
Line* lineOf(int32_t handle)
{
    if (!session || !session->page || handle < 1 || handle > static_cast<int32_t>(session->page->lines.size()))
        return nullptr;
    return &session->page->lines[static_cast<size_t>(handle - 1)];
}

// The highest id accepted is 23, which keeps the index into Session::switches within its 32
// entries.
bool isSwitchSetting(uint32_t id) { return (id >= 10 && id <= 13) || (id >= 15 && id <= 17) || id == 22 || id == 23; }

} // namespace

// A repeated call keeps the existing session and succeeds. The session becomes global only after
// Tesseract has started, so a failed start leaves none behind. Exceptions are caught because they
// must not cross the C interface.
PUMA_EXPORT int32_t PUMA_Init(void)
{
    try {
        if (session)
            return 1;
        auto fresh = std::make_unique<Session>();
        // Tesseract's Init answers 0 for success, the reverse of this module's convention.
        if (fresh->api.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0)
            return 0;
        fresh->api.SetVariable("debug_file", "/dev/null");
        fresh->api.SetPageSegMode(tesseract::PSM_AUTO);
        session = fresh.release();
        return 1;
    } catch (...) {
        return 0;
    }
}

// Also drops an open bitmap and its page, so every handle given out becomes invalid.
PUMA_EXPORT int32_t PUMA_Done(void)
{
    if (!session)
        return 0;
    session->api.End();
    delete session;
    session = nullptr;
    return 1;
}

PUMA_EXPORT int32_t PUMA_SetImportData(uint32_t id, void* data)
{
    if (!session || !data)
        return 0;
    int32_t value;
    // Copied bytewise, so the caller's pointer needs no particular alignment or type.
    std::memcpy(&value, data, sizeof value);
    if (id == 9) {
        if (value != 0)
            return 0;
        session->language = value;
    } else if (isSwitchSetting(id)) {
        if (value != 0 && value != 1)
            return 0;
        session->switches[id] = value;
    } else if (id == 25) {
        session->setting25 = value;
    } else {
        return 0;
    }
    return 1;
}

// One bitmap at a time: a second open fails until PUMA_XClose. The block carries no separate size,
// so the caller must pass one that holds everything its header describes.
PUMA_EXPORT int32_t PUMA_XOpen(void* dib, const char*)
{
    if (!session || session->open || !dib)
        return 0;
    try {
        puma::PackedDib d;
        if (!puma::readPackedDib(dib, SIZE_MAX, &d))
            return 0;
        Session& s = *session;
        s.width = d.width;
        s.height = d.height;
        // One byte per pixel, top row first and without padding, whatever the bitmap's format.
        // That is why SetImage below gets 1 byte per pixel and the width as the row length.
        s.grey.resize(size_t(d.width) * size_t(d.height));
        const auto* bytes = static_cast<const uint8_t*>(dib);
        for (int32_t row = 0; row < d.height; ++row)
            for (int32_t x = 0; x < d.width; ++x)
                s.grey[size_t(row) * size_t(d.width) + size_t(x)] = puma::dibGrey(d, bytes, x, row);
        auto dpi = [](int32_t pelsPerMeter) {
            // 11811 pixels per metre give 300 dots per inch and 3780 give 96. A missing or
            // implausible value, outside 10 to 10000, falls back to 300.
            const long value = std::lround(pelsPerMeter * 0.0254);
            return value >= 10 && value <= 10000 ? static_cast<int>(value) : 300;
        };
        s.dpiX = dpi(d.xPelsPerMeter);
        s.dpiY = dpi(d.yPelsPerMeter);
        s.api.SetImage(s.grey.data(), s.width, s.height, 1, s.width);
        // Must come after SetImage. Tesseract takes a single resolution, the horizontal one; point
        // sizes in readPage use the vertical one.
        s.api.SetSourceResolution(s.dpiX);
        // Set last, so that a failure or exception above leaves the module closed and ready for
        // another open.
        s.open = true;
        return 1;
    } catch (...) {
        return 0;
    }
}

PUMA_EXPORT int32_t PUMA_XFinalRecognition(void)
{
    if (!session || !session->open)
        return 0;
    // Tesseract's line recogniser asks for OpenMP worker threads, whose
    // spinning costs many times the work on a busy machine; the module
    // recognises on the calling thread alone.
    const int activeLevels = omp_get_max_active_levels();
    // With no active levels allowed, each parallel region runs on one thread. The setting outlives
    // this call, so the old value is put back below, even after an exception, which the empty
    // handler swallows.
    omp_set_max_active_levels(0);
    int32_t result = 0;
    try {
        if (session->api.Recognize(nullptr) == 0) {
            // The page is replaced only once it is complete; if readPage throws, the call answers
            // 0.
            session->page = readPage(*session);
            result = 1;
        }
    } catch (...) {
    }
    omp_set_max_active_levels(activeLevels);
    return result;
}

PUMA_EXPORT void* PUMA_GetCurPage(void) { return session ? session->page.get() : nullptr; }

// Frees the image, the results and the page, so cell, block and page pointers must not be used
// afterwards. The engine and its settings stay for the next PUMA_XOpen.
PUMA_EXPORT int32_t PUMA_XClose(void)
{
    if (!session || !session->open)
        return 0;
    session->api.Clear();
    session->page.reset();
    session->grey.clear();
    session->grey.shrink_to_fit();
    session->open = false;
    return 1;
}

PUMA_EXPORT uint32_t CPAGE_GetInternalType(char* name)
{
    return name && std::strcmp(name, PUMA_PAGE_INFO_TYPE_NAME) == 0 ? kPageInfoType : 0;
}

PUMA_EXPORT uint32_t CPAGE_GetPageData(void* page, uint32_t type, void* buffer, uint32_t size)
{
    if (!page || type != kPageInfoType || !buffer || size < sizeof(PumaPageInfo))
        return 0;
    std::memcpy(buffer, &static_cast<Page*>(page)->info, sizeof(PumaPageInfo));
    return sizeof(PumaPageInfo);
}

PUMA_EXPORT int32_t CSTR_GetMaxNumber(void)
{
    return session && session->page ? static_cast<int32_t>(session->page->lines.size()) : 0;
}

// The handle is the number itself; the version is ignored, as one version of the page is kept.
PUMA_EXPORT int32_t CSTR_GetLineHandle(int32_t number, int32_t) { return lineOf(number) ? number : 0; }

PUMA_EXPORT int32_t CSTR_GetLineAttr(int32_t handle, PumaLineAttr* attr)
{
    Line* line = lineOf(handle);
    if (!line || !attr)
        return 0;
    *attr = line->attr;
    return 1;
}

PUMA_EXPORT PumaCell* CSTR_GetFirstRaster(int32_t handle)
{
    Line* line = lineOf(handle);
    // Every finished line holds at least its two marks, so the first and last cells are marks, not
    // characters.
    return line && !line->cells.empty() ? handleOf(&line->cells.front()) : nullptr;
}

PUMA_EXPORT PumaCell* CSTR_GetLastRaster(int32_t handle)
{
    Line* line = lineOf(handle);
    return line && !line->cells.empty() ? handleOf(&line->cells.back()) : nullptr;
}

// The closing mark is returned whatever the mask, as its kind 0 would never match. For mark, A,
// space, B, mark and a mask of 0x01, the walk from the first mark gives A, B, the closing mark,
// then null.
PUMA_EXPORT PumaCell* CSTR_GetNextRaster(PumaCell* handle, uint32_t mask)
{
    Cell* cell = cellOf(handle);
    if (!cell || !session || !session->page)
        return nullptr;
    Line& line = session->page->lines[static_cast<size_t>(cell->line)];
    for (size_t i = static_cast<size_t>(cell->position) + 1; i < line.cells.size(); ++i)
        if (i + 1 == line.cells.size() || (line.cells[i].attr.kind & mask))
            return handleOf(&line.cells[i]);
    return nullptr;
}

PUMA_EXPORT void* CPAGE_GetBlockFirst(void* page, uint32_t type)
{
    auto* p = static_cast<Page*>(page);
    return p && type == 0 && !p->blocks.empty() ? &p->blocks.front() : nullptr;
}

// A block handle points at its number within the page's block list, so the next block is the next
// element; the range test ends the walk after the last.
PUMA_EXPORT void* CPAGE_GetBlockNext(void* page, void* block, uint32_t type)
{
    auto* p = static_cast<Page*>(page);
    if (!p || !block || type != 0)
        return nullptr;
    auto* b = static_cast<uint32_t*>(block);
    if (b < p->blocks.data() || b + 1 >= p->blocks.data() + p->blocks.size())
        return nullptr;
    return b + 1;
}

PUMA_EXPORT uint32_t CPAGE_GetBlockInterNum(void*, void* block) { return block ? *static_cast<uint32_t*>(block) : 0; }

PUMA_EXPORT int32_t CSTR_GetAttr(PumaCell* handle, PumaCellAttr* attr)
{
    Cell* cell = cellOf(handle);
    if (!cell || !attr)
        return 0;
    *attr = cell->attr;
    return 1;
}

// Marks and cells without text also answer 1, with a count of 0, so the caller must look at the
// count before reading an alternative.
PUMA_EXPORT int32_t CSTR_GetCollectionUni(PumaCell* handle, PumaAlternatives* alternatives)
{
    Cell* cell = cellOf(handle);
    if (!cell || !alternatives)
        return 0;
    *alternatives = cell->alternatives;
    return 1;
}
