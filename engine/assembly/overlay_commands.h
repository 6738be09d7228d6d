// Reading the overlay's drawing stream (quorvel/ocr_overlay.h) record by
// record, each checked against the stream's size before it is read.
//
// Use:
//   OverlayCommandReader reader(options.commands, options.commandsSize);
//   if (!reader.marked()) ...                       // draws nothing
//   while (const OverlayCommand* c = reader.next()) ...
//   if (reader.overran()) ...                       // a record ran past the end
#pragma once

#include "quorvel/ocr_overlay.h"

#include <cstddef>
#include <cstdint>

namespace qv::assembly {

// One record, copied out of the stream (the stream need not be aligned).
struct OverlayCommand {
    uint16_t opcode = 0;
    union Record {
        PdfOverlaySimple simple;
        PdfOverlayFormBegin formBegin;
        PdfOverlayFormEnd formEnd;
        PdfOverlayGroup group;
        PdfOverlayTextBegin textBegin;
        PdfOverlayChar character;
        PdfOverlayRun run;
        PdfOverlaySetColor setColor;
        PdfOverlayRect rect;
    } record{};
};

// The size of the record of `opcode`; 0 for an opcode that is none.
size_t overlayRecordSize(uint16_t opcode);

class OverlayCommandReader {
public:
    OverlayCommandReader(const void* stream, size_t size);

    // True when the stream begins with the mark; a stream without it draws nothing.
    bool marked() const { return marked_; }
    // The next record; null at the end mark, at an opcode that is none, and
    // when the next record does not fit in the stream (overran() then tells).
    const OverlayCommand* next();
    bool overran() const { return overran_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = sizeof(PdfOverlayStreamHeader);
    bool marked_ = false;
    bool ended_ = false;
    bool overran_ = false;
    OverlayCommand current_;
};

} // namespace qv::assembly
