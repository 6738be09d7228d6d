// The engine's mark on content it added to a PDF file (an overlay of
// recognised text, a rectangle overlay, a text layer), kept as a page-piece
// entry so that a later conversion or edit recognises the content as its own:
//
//   <marked>/PieceInfo/Kestrova/Private/<one layer key>
//   <marked>/PieceInfo/Kestrova/LastModified   (PDF date text)
//   <marked>/LastModified                      (the same date)
//
// The marked object is a page dictionary or a form XObject's stream dictionary.
// Other applications' entries under PieceInfo, and other keys under Kestrova,
// are left alone.
#pragma once

#include "toolkit/object.h"

#include <cstdint>

namespace qv::core {

// Layer flag word: the three layers and their keys under "Private".
enum : uint32_t {
    kLayerOcrOverlay = 1,  // "KSTV-OCR-OVERLAY": a non-empty text string
    kLayerRectOverlay = 2, // "KSTV-RECT-OVERLAY": a number (0 included)
    kLayerTextLayer = 4,   // "KSTV-TOT-LAYER": a non-empty text string
};

inline constexpr const char* kPieceInfoKey = "PieceInfo";
inline constexpr const char* kPieceInfoEntryKey = "Kestrova";
inline constexpr const char* kPrivateKey = "Private";
inline constexpr const char* kLastModifiedKey = "LastModified";
inline constexpr const char* kOcrOverlayKey = "KSTV-OCR-OVERLAY";
inline constexpr const char* kRectOverlayKey = "KSTV-RECT-OVERLAY";
inline constexpr const char* kTextLayerKey = "KSTV-TOT-LAYER";

// Writes the mark of one layer, the first of 2, 4, 1 set in `layerFlags`,
// replacing any earlier layer key; `value` is the rectangle overlay's number
// (stored as an unsigned 32-bit number). Does nothing for an empty object or
// flags without 1, 2 or 4. Toolkit failures are swallowed: what was written
// before one stays.
void PdfSetPrivateLayerMark(const toolkit::Obj& marked, uint32_t layerFlags, uint32_t value) noexcept;

// True when at least one layer key is present with the right type. Clears 1
// and 2 in *layers and adds the layers found (4 and other bits are left as
// the caller set them); *hasPieceInfo becomes 1 when the object has a
// PieceInfo dictionary at all. Either out pointer may be null.
bool PdfIsPrivateLayer(const toolkit::Obj& marked, uint32_t* layers, uint8_t* hasPieceInfo) noexcept;

} // namespace qv::core
