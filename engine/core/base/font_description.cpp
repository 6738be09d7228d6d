/*
 * Turns a toolkit font into a flat record that owns its strings, and copies, compares and empties
 * such records. Filling runs in two stages: flags and metrics first, which must succeed, then the
 * names and the descriptor, each of which may fail alone. The strings come from heapCopyText and
 * are released by PdfFontListEntryFree, which both the fill and the copy also call to clean up
 * when memory runs out.
 */
#include "core/base/font_description.h"

#include "core/base/engine_heap.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace qv::core {
namespace {

constexpr double kTolerance = 1e-6;

// The tolerance is absolute, so this is not transitive: 0 and 0.8e-6 match, 0.8e-6 and 1.6e-6
// match, 0 and 1.6e-6 do not. It therefore cannot serve as a sort or hash key. A NaN matches
// nothing, not even itself.
bool close(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// Null matches only null; a null and an empty string count as different.
bool sameText(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

char* copyOf(const std::string& text) { return heapCopyText(text.data(), text.size()); }

void freeText(char*& text)
{
    std::free(text);
    text = nullptr;
}

} // namespace

int32_t PdfFontListEntryFill(PdfFontListEntry* entry, const qv::toolkit::FontDescription& font)
{
    if (!entry)
        return 0;
    std::memset(entry, 0, sizeof *entry);
    // The result is false when tolerate absorbed a failure; what it does not absorb leaves the
    // function here, before any string has been allocated.
    const bool described = tolerate([&] {
        // Each answer is stored as it comes, so a failing query leaves the
        // earlier bits in place.
        uint32_t bit = kFontSimple;
        // The bit moves on whether the answer is yes or no, so the order of the calls below must
        // stay that of the fontFlags enum. The fourth call, for instance, always decides 0x8,
        // kFontSymbolic.
        auto answer = [&](bool yes) {
            if (yes)
                entry->fontFlags |= bit;
            bit <<= 1;
        };
        answer(font.isSimple());
        answer(font.isFixedWidth());
        answer(font.isSerif());
        answer(font.isSymbolic());
        answer(font.isItalic());
        answer(font.isAllCaps());
        answer(font.isForceBold());
        answer(font.isHorizontal());
        answer(font.isCFF());
        answer(font.isEmbedded());

        // A font the toolkit cannot place is no standard font, nor of some
        // arbitrary type.
        const int code = valueOr(-1, [&] { return font.standardCode(); });
        // The range check keeps the shift inside kFontStandardMask: code 13 gives 0x400 << 13 =
        // 0x800000, its highest bit. The fallback of -1 fails the check, whereas 0 would be a real
        // code.
        if (code >= 0 && code <= 13) {
            entry->fontFlags |= kFontStandardFirst << code;
            entry->infoFlags |= kInfoStandardFont;
        }
        const int type = valueOr(-1, [&] { return static_cast<int>(font.type()); });
        // Type 6 gives 0x40000000, the last bit below kFontSubsetRequest.
        if (type >= 0 && type <= 6)
            entry->fontFlags |= kFontTypeFirst << type;

        entry->unitsPerEm = static_cast<uint16_t>(font.unitsPerEm());
        entry->ascent = font.ascent();
        entry->descent = font.descent();
        entry->maxWidth = font.maxWidth();
        entry->missingWidth = font.missingWidth();
        const auto box = font.bbox();
        for (int i = 0; i < 4; ++i)
            entry->bbox[i] = box[i];

        const qv::toolkit::Obj& dict = font.dict();
        // The number is stored for a direct dictionary too; kInfoFontIndirect tells the two cases
        // apart.
        entry->fontObjNum = dict.num();
        if (dict.isIndirect())
            entry->infoFlags |= kInfoFontIndirect;
    });
    if (!described)
        return 0;

    // Extents need an em size, an ascent or descent, and a box with both width and height.
    // Otherwise they stay zero and kInfoExtents stays unset, so readers should test the flag
    // rather than the values.
    const double* b = entry->bbox;
    if (entry->unitsPerEm != 0 && (std::fabs(entry->ascent) > kTolerance || std::fabs(entry->descent) > kTolerance) &&
        std::fabs(b[2] - b[0]) > kTolerance && std::fabs(b[1] - b[3]) > kTolerance) {
        entry->infoFlags |= kInfoExtents;
        // Taking the larger y makes the order of the box corners irrelevant. With box y values
        // -200 and 800, ascent 900 and descent -150, the top becomes 900 and the bottom stays
        // -200.
        entry->extentTop = std::max(b[1], b[3]);
        if (entry->ascent > entry->extentTop)
            entry->extentTop = entry->ascent;
        entry->extentBottom = std::min(b[1], b[3]);
        if (entry->descent < entry->extentBottom)
            entry->extentBottom = entry->descent;
    }

    // Running out of memory part-way leaves nothing allocated behind.
    try {
        tolerate([&] { entry->name = copyOf(font.name()); });
        // A second allocation of the same name, because PdfFontListEntryFree frees both pointers
        // separately.
        tolerate([&] { entry->name2 = copyOf(font.name()); });

        tolerate([&] {
            const qv::toolkit::Obj descriptor = font.descriptor();
            if (descriptor.empty() || descriptor.isNull() || !descriptor.isDict())
                return;
            // Stored before the name is looked up, so a failure at FontName still leaves the
            // object number.
            entry->descriptorObjNum = descriptor.num();
            if (descriptor.isIndirect())
                entry->infoFlags |= kInfoDescriptorIndirect;
            const qv::toolkit::Obj fontName = descriptor.get("FontName");
            if (fontName.isName())
                entry->descriptorFontName = copyOf(fontName.asName());
        });
    } catch (...) {
        // This also zeroes the flags and metrics stored above, so the caller is left with an empty
        // record, not a partial one.
        PdfFontListEntryFree(entry);
        throw;
    }
    return 1;
}

// Builds the copy in a local record and writes target only once every string has been duplicated,
// so a failed allocation leaves target untouched. A field added to the record must be added here
// as well, or copies will hold zero for it.
bool PdfFontListEntryCopy(const PdfFontListEntry* source, PdfFontListEntry* target)
{
    if (!source || !target)
        return false;
    PdfFontListEntry copy;
    // Nulls the string pointers, so that the catch block can free whichever were already copied.
    std::memset(&copy, 0, sizeof copy);
    copy.fontFlags = source->fontFlags;
    copy.infoFlags = source->infoFlags;
    copy.fontObjNum = source->fontObjNum;
    copy.descriptorObjNum = source->descriptorObjNum;
    copy.cidEncoding = source->cidEncoding;
    copy.unitsPerEm = source->unitsPerEm;
    copy.fontSize = source->fontSize;
    copy.maxWidth = source->maxWidth;
    copy.missingWidth = source->missingWidth;
    copy.ascent = source->ascent;
    copy.descent = source->descent;
    std::memcpy(copy.bbox, source->bbox, sizeof copy.bbox);
    copy.extentTop = source->extentTop;
    copy.extentBottom = source->extentBottom;
    std::memcpy(copy.textMatrix, source->textMatrix, sizeof copy.textMatrix);
    try {
        // An empty source string becomes null in the copy, as heapCopyText does for empty text.
        copy.name = heapCopyText(source->name);
        copy.name2 = heapCopyText(source->name2);
        copy.descriptorFontName = heapCopyText(source->descriptorFontName);
        copy.resourceName = heapCopyText(source->resourceName);
        copy.filePath = heapCopyText(source->filePath);
    } catch (const std::bad_alloc&) {
        PdfFontListEntryFree(&copy);
        throw;
    }
    // Ownership of the strings passes to target here; the local record must not be freed
    // afterwards.
    std::memcpy(target, &copy, sizeof copy);
    return true;
}

bool PdfFontListEntryEqual(const PdfFontListEntry* a, const PdfFontListEntry* b, uint8_t full)
{
    // Two null records are equal; a null and a record are not.
    if (!a || !b)
        return a == b;
    if (a->fontFlags != b->fontFlags || !sameText(a->name, b->name) || !sameText(a->name2, b->name2))
        return false;
    if (!close(a->maxWidth, b->maxWidth) || !close(a->missingWidth, b->missingWidth) || !close(a->ascent, b->ascent) ||
        !close(a->descent, b->descent))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!close(a->bbox[i], b->bbox[i]))
            return false;
    if (!close(a->extentTop, b->extentTop) || !close(a->extentBottom, b->extentBottom))
        return false;
    if (full == 0)
        return true;
    if (a->fontObjNum != b->fontObjNum || a->descriptorObjNum != b->descriptorObjNum || a->infoFlags != b->infoFlags)
        return false;
    if (!sameText(a->resourceName, b->resourceName) || !sameText(a->filePath, b->filePath) ||
        a->cidEncoding != b->cidEncoding)
        return false;
    if (!close(a->fontSize, b->fontSize))
        return false;
    for (int i = 0; i < 6; ++i)
        if (!close(a->textMatrix[i], b->textMatrix[i]))
            return false;
    return true;
}

// The record must have been zeroed or filled before, since its pointers are freed as they stand. A
// second call is harmless because the first leaves them null.
void PdfFontListEntryFree(PdfFontListEntry* entry)
{
    if (!entry)
        return;
    freeText(entry->name);
    freeText(entry->name2);
    freeText(entry->descriptorFontName);
    freeText(entry->resourceName);
    freeText(entry->filePath);
    std::memset(entry, 0, sizeof *entry);
}

} // namespace qv::core
