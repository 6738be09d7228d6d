// Between the toolkit's elements and the edit engine's records: matrices in
// either order, record colours read from a graphics state and written into
// one, and the space a content stream draws in.
#pragma once

#include "quorvel/edit.h"
#include "toolkit/element.h"

#include <cstdint>

namespace qv::edit {

PdfMatrix engineMatrix(const qv::toolkit::Matrix& m);
qv::toolkit::Matrix toolkitMatrix(const PdfMatrix& m);
qv::toolkit::Rect toolkitRect(const PdfRect& r);
PdfRect engineRect(const qv::toolkit::Rect& r);

// A colour byte of a component 0..1, and the transparency byte of an opacity
// (255 - trunc(opacity * 255): 0 is opaque).
uint8_t colorByte(double component);
uint8_t transparencyOf(double opacity);
double opacityOf(uint8_t transparency);

// A fill or stroke colour as records keep it; a pattern leaves blue, green and red 0.
PdfEditColor colorOf(const qv::toolkit::Paint& paint, double opacity);
// DeviceRGB paint of a record colour (its transparency aside).
qv::toolkit::Paint rgbPaint(PdfEditColor color);

// Round and square caps, round and bevel joins: the same bits in paths and characters.
uint32_t capAndJoinFlags(const qv::toolkit::GState& gs);
// The cap, join and miter limit that those bits and a record's miter limit ask for.
void applyCapAndJoin(uint32_t flags, double miterLimit, qv::toolkit::GState& gs);

// How a content stream's own coordinates lie in page user space: the page
// draws in user space; a form drawing in its Matrix, placed by the CTM at
// which it is drawn.
qv::toolkit::Matrix streamToUser(const PdfEditForm* form);

} // namespace qv::edit
