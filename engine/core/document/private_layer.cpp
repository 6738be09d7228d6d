/*
 * Writes and reads a mark saying what kind of layer an object holds, kept three dictionaries deep
 * below that object. The writer creates the levels it needs, clears the earlier marks and puts one
 * in their place, then dates the change. The reader walks down the same levels, stops at the first
 * one missing and turns the marks it finds into flag bits. Standard exceptions do not reach the
 * caller: the writer may stop halfway, and the reader answers false.
 */
#include "core/document/private_layer.h"

#include "core/base/pdf_date.h"

#include <exception>
#include <initializer_list>
#include <string>

namespace qv::core {
namespace {

using toolkit::Obj;

// The dictionary under `key`, or a new empty one put there in place of
// whatever was (or failed to be) found.
Obj dictionaryEntry(const Obj& parent, const char* key)
{
    try {
        Obj found = parent.get(key);
        if (found.isDict())
            return found;
    } catch (const std::exception&) {
        // Treated as absent.
    }
    // A value of another type under the key is replaced and lost. A failure here is thrown to the
    // caller, which then gives up the rest of the mark.
    Obj fresh = parent.newDictBeside();
    parent.put(key, fresh);
    return fresh;
}

template <class F>
void ignoringFailure(F&& f) noexcept
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

bool textPresent(const Obj& dict, const char* key) noexcept
{
    try {
        Obj entry = dict.get(key);
        // An empty string counts as no mark.
        return entry.isString() && !entry.asText().empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool numberPresent(const Obj& dict, const char* key) noexcept
{
    try {
        // The type alone decides, so a stored 0 still counts as a mark.
        return dict.get(key).isNumber();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void PdfSetPrivateLayerMark(const Obj& marked, uint32_t layerFlags, uint32_t value) noexcept
{
    if (marked.empty() || (layerFlags & (kLayerOcrOverlay | kLayerRectOverlay | kLayerTextLayer)) == 0)
        return;
    try {
        Obj pieceInfo = dictionaryEntry(marked, kPieceInfoKey);
        Obj entry = dictionaryEntry(pieceInfo, kPieceInfoEntryKey);
        Obj privateDict = dictionaryEntry(entry, kPrivateKey);

        // Each removal is guarded by itself, so one that fails does not keep the others or the new
        // mark from being handled.
        for (const char* key : {kRectOverlayKey, kTextLayerKey, kOcrOverlayKey})
            ignoringFailure([&] { privateDict.remove(key); });

        // One mark is written even when several flags are set: rectangle first, then text layer,
        // then OCR. Only the rectangle mark stores the value, widened to 64 bits so that
        // 4294967295 stays positive.
        if (layerFlags & kLayerRectOverlay)
            privateDict.put(kRectOverlayKey, Obj::integer(static_cast<int64_t>(value)));
        else if (layerFlags & kLayerTextLayer)
            privateDict.put(kTextLayerKey, Obj::textString(std::string_view(kTextLayerKey)));
        else
            privateDict.put(kOcrOverlayKey, Obj::textString(std::string_view(kOcrOverlayKey)));

        // Both dates share one string. They come last, so failing to write them leaves the mark in
        // place.
        const std::string now = pdfDateNow();
        ignoringFailure([&] { entry.put(kLastModifiedKey, Obj::textString(now)); });
        ignoringFailure([&] { marked.put(kLastModifiedKey, Obj::textString(now)); });
    } catch (const std::exception&) {
        // What was written before the failure stays.
    }
}

bool PdfIsPrivateLayer(const Obj& marked, uint32_t* layers, uint8_t* hasPieceInfo) noexcept
{
    if (hasPieceInfo)
        *hasPieceInfo = 0;
    // Cleared before the early returns, so a false result leaves neither of these two bits set.
    if (layers)
        *layers &= ~static_cast<uint32_t>(kLayerOcrOverlay | kLayerRectOverlay);

    Obj privateDict;
    try {
        Obj pieceInfo = marked.get(kPieceInfoKey);
        if (!pieceInfo.isDict())
            return false;
        // Reported even when a deeper level is missing and the result is false.
        if (hasPieceInfo)
            *hasPieceInfo = 1;
        Obj entry = pieceInfo.get(kPieceInfoEntryKey);
        if (!entry.isDict())
            return false;
        privateDict = entry.get(kPrivateKey);
        if (!privateDict.isDict())
            return false;
    } catch (const std::exception&) {
        return false;
    }

    // The three tests are independent, so several bits can be set together.
    uint32_t found = 0;
    if (textPresent(privateDict, kOcrOverlayKey))
        found |= kLayerOcrOverlay;
    if (textPresent(privateDict, kTextLayerKey))
        found |= kLayerTextLayer;
    if (numberPresent(privateDict, kRectOverlayKey))
        found |= kLayerRectOverlay;
    if (layers)
        *layers |= found;
    return found != 0;
}

} // namespace qv::core
