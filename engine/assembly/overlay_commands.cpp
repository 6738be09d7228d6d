/*
 * Steps through a drawing stream by record size: the opcode gives the size, and the size tells
 * both whether the opcode is known and where the next record starts. The constructor checks the
 * mark, and next() hands out records until something ends the stream; from then on it returns
 * null.
 */
#include "assembly/overlay_commands.h"

#include <cstring>

namespace qv::assembly {

size_t overlayRecordSize(uint16_t opcode)
{
    // An opcode without a case here ends the stream in next(), so a new record type has to be
    // added.
    switch (opcode) {
    case PdfOverlayOpNop:
    case PdfOverlayOpTextNewLine:
    case PdfOverlayOpTextEnd: return sizeof(PdfOverlaySimple);
    case PdfOverlayOpFormBegin: return sizeof(PdfOverlayFormBegin);
    case PdfOverlayOpFormEnd: return sizeof(PdfOverlayFormEnd);
    case PdfOverlayOpGroupBegin:
    case PdfOverlayOpGroupEnd: return sizeof(PdfOverlayGroup);
    case PdfOverlayOpTextBegin: return sizeof(PdfOverlayTextBegin);
    case PdfOverlayOpChar8:
    case PdfOverlayOpChar16: return sizeof(PdfOverlayChar);
    case PdfOverlayOpRun8:
    case PdfOverlayOpRun16: return sizeof(PdfOverlayRun);
    case PdfOverlayOpSetColor: return sizeof(PdfOverlaySetColor);
    case PdfOverlayOpRect: return sizeof(PdfOverlayRect);
    default: return 0;
    }
}

OverlayCommandReader::OverlayCommandReader(const void* stream, size_t size)
    : data_(static_cast<const uint8_t*>(stream)), size_(stream ? size : 0)
{
    uint16_t mark = 0;
    if (size_ >= sizeof(PdfOverlayStreamHeader))
        std::memcpy(&mark, data_, sizeof mark);
    marked_ = mark == PdfOverlayStreamMark;
    // An unmarked stream counts as ended from the start, so next() does not read from it.
    ended_ = !marked_;
}

const OverlayCommand* OverlayCommandReader::next()
{
    if (ended_)
        return nullptr;
    // The stream's bytes all read: its end, as good as an end mark.
    if (at_ == size_) {
        ended_ = true;
        return nullptr;
    }
    uint16_t opcode = 0;
    // at_ does not pass size_ in a marked stream, so the subtraction cannot wrap.
    if (size_ - at_ < sizeof opcode) {
        ended_ = overran_ = true;
        return nullptr;
    }
    std::memcpy(&opcode, data_ + at_, sizeof opcode);
    size_t length = overlayRecordSize(opcode);
    if (length == 0) { // the end mark, or an opcode that is none
        ended_ = true;
        return nullptr;
    }
    if (size_ - at_ < length) {
        ended_ = overran_ = true;
        return nullptr;
    }
    current_ = OverlayCommand();
    current_.opcode = opcode;
    std::memcpy(static_cast<void*>(&current_.record), data_ + at_, length);
    at_ += length;
    // Points into the reader: the next call overwrites the record.
    return &current_;
}

} // namespace qv::assembly
