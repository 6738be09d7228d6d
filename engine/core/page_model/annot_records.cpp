/*
 * Allocates, classifies and frees annotation records. Subtype names are mapped to kind codes
 * through a fixed table, and those codes decide which records carry a detail block and which
 * default markup flags apply. Records and details start zero-filled, so a partly built one can be
 * released at any point: unset pointers are null and free ignores them. Release runs from list to
 * record to owned blocks.
 */
#include "core/page_model/annot_records.h"

#include <cstdlib>
#include <cstring>

namespace qv::core {
namespace {

// One row of the name table; the name is compared exactly, including case.
struct SubtypeKind {
    const char* subtype;
    int32_t kind;
};

// MuPDF's own annotation type numbers part from these at Redact; callers see
// these numbers, so the kind always comes from the name.
constexpr SubtypeKind kSubtypeKinds[] = {
    {"Text", POWERDOC_ANNOT_TEXT},
    {"Link", POWERDOC_ANNOT_LINK},
    {"FreeText", POWERDOC_ANNOT_FREE_TEXT},
    {"Line", POWERDOC_ANNOT_LINE},
    {"Square", POWERDOC_ANNOT_SQUARE},
    {"Circle", POWERDOC_ANNOT_CIRCLE},
    {"Polygon", POWERDOC_ANNOT_POLYGON},
    {"PolyLine", POWERDOC_ANNOT_POLYLINE},
    {"Highlight", POWERDOC_ANNOT_HIGHLIGHT},
    {"Underline", POWERDOC_ANNOT_UNDERLINE},
    {"Squiggly", POWERDOC_ANNOT_SQUIGGLY},
    {"StrikeOut", POWERDOC_ANNOT_STRIKE_OUT},
    {"Stamp", POWERDOC_ANNOT_STAMP},
    {"Caret", POWERDOC_ANNOT_CARET},
    {"Ink", POWERDOC_ANNOT_INK},
    {"Popup", POWERDOC_ANNOT_POPUP},
    {"FileAttachment", POWERDOC_ANNOT_FILE_ATTACHMENT},
    {"Sound", POWERDOC_ANNOT_SOUND},
    {"Movie", POWERDOC_ANNOT_MOVIE},
    {"Widget", POWERDOC_ANNOT_WIDGET},
    {"Screen", POWERDOC_ANNOT_SCREEN},
    {"PrinterMark", POWERDOC_ANNOT_PRINTER_MARK},
    {"TrapNet", POWERDOC_ANNOT_TRAP_NET},
    {"Watermark", POWERDOC_ANNOT_WATERMARK},
    {"3D", POWERDOC_ANNOT_3D},
    {"Redact", POWERDOC_ANNOT_REDACT},
    {"Projection", POWERDOC_ANNOT_PROJECTION},
    {"RichMedia", POWERDOC_ANNOT_RICH_MEDIA},
};

// Takes null, as records of kinds without a detail have none. A new owned text in the detail must
// be added here, or it leaks.
void freeDetail(PowerDocAnnotDetail* detail) noexcept
{
    if (!detail)
        return;
    std::free(detail->name);
    std::free(detail->nm);
    std::free(detail->subtype);
    std::free(detail->stateModel);
    std::free(detail->state);
    std::free(detail->rt);
    std::free(detail->it);
    std::free(detail->irtNm);
    std::free(detail->t);
    std::free(detail->subj);
    std::free(detail->contents);
    std::free(detail->creationDateText);
    std::free(detail->modDateText);
    std::free(detail);
}

} // namespace

int32_t annotKindFromSubtype(const char* subtype) noexcept
{
    if (!subtype)
        return POWERDOC_ANNOT_OTHER;
    // The first exact match wins, so "Highlight" finds its kind while "highlight" falls through to
    // POWERDOC_ANNOT_OTHER.
    for (const SubtypeKind& entry : kSubtypeKinds) {
        if (std::strcmp(entry.subtype, subtype) == 0)
            return entry.kind;
    }
    return POWERDOC_ANNOT_OTHER;
}

bool annotKindHasDetail(int32_t kind) noexcept
{
    // The range test relies on the highlight, underline, squiggly and strike-out codes being
    // consecutive; a code placed between them would count as having a detail.
    return kind == POWERDOC_ANNOT_TEXT || (kind >= POWERDOC_ANNOT_HIGHLIGHT && kind <= POWERDOC_ANNOT_STRIKE_OUT);
}

PowerDocAnnot* newAnnotRecord() noexcept { return static_cast<PowerDocAnnot*>(std::calloc(1, sizeof(PowerDocAnnot))); }

PowerDocAnnotDetail* newAnnotDetail() noexcept
{
    return static_cast<PowerDocAnnotDetail*>(std::calloc(1, sizeof(PowerDocAnnotDetail)));
}

void PowerDocAnnotFree(PowerDocAnnot* annot) noexcept
{
    if (!annot)
        return;
    std::free(annot->dashes);
    std::free(annot->text);
    std::free(annot->text2);
    freeDetail(annot->detail);
    // Zeroing drops the freed pointers, so a second call on the same record frees nothing. It also
    // clears next, so a linked record must be taken off its list beforehand or its successors are
    // lost.
    std::memset(annot, 0, sizeof(*annot));
}

void releaseAnnotRecord(PowerDocAnnot* annot) noexcept
{
    // Null passes through both calls without effect.
    PowerDocAnnotFree(annot);
    std::free(annot);
}

void releaseAnnotList(PowerDocAnnot* head) noexcept
{
    while (head) {
        // Read before the release, which zeroes and frees the record that holds the link.
        PowerDocAnnot* next = head->next;
        releaseAnnotRecord(head);
        head = next;
    }
}

} // namespace qv::core

// Depends on the kind alone, not on any record. Kinds without a case, such as links, popups and
// widgets, get 0x00, as does an unknown number.
QV_API int32_t PdfGetAnnotMarkupDefaultFlags(int32_t kind) noexcept
{
    switch (kind) {
    case POWERDOC_ANNOT_TEXT:
    case POWERDOC_ANNOT_LINE:
    case POWERDOC_ANNOT_SQUARE:
    case POWERDOC_ANNOT_CIRCLE:
    case POWERDOC_ANNOT_POLYGON:
    case POWERDOC_ANNOT_POLYLINE:
    case POWERDOC_ANNOT_STAMP:
    case POWERDOC_ANNOT_CARET:
    case POWERDOC_ANNOT_INK: return 0x1F;
    case POWERDOC_ANNOT_FREE_TEXT: return 0x0A;
    case POWERDOC_ANNOT_HIGHLIGHT:
    case POWERDOC_ANNOT_UNDERLINE:
    case POWERDOC_ANNOT_SQUIGGLY:
    case POWERDOC_ANNOT_STRIKE_OUT: return 0x3F;
    case POWERDOC_ANNOT_FILE_ATTACHMENT:
    case POWERDOC_ANNOT_SOUND: return 0x08;
    default: return 0x00;
    }
}
