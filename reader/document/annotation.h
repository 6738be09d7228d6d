// The reader's own copy of one engine annotation (TAnnotation), with the
// markup detail of notes and text markups (TMarkupDetail). Copies own all
// their strings and arrays; nothing points into the engine's records, which
// the build thread frees after each page.
//
// Coordinates: Rect is the annotation's rectangle on the page in page units
// with y growing downward from the top of the page (the engine's device space
// of the conversion, scale 1); DeviceRect is the same in pixels of the
// document view, kept up to date by the page's overlay pass.
//
// Threads: a page's own annotations are written under the page's lock, by
// the overlay pass and the render thread's marks (Changed, SeenCommitCount).
// Views read snapshots (TAnnotationSnapshot): copies taken under that lock,
// which nothing writes afterwards.
#pragma once

#include "reader/document/draw_page.h"

#include "quorvel/annots.h"
#include "quorvel/handle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kstv {

struct TFieldRenderState;

// A markup annotation's detail, as the engine's PowerDocAnnotDetail with its
// strings and quadrilaterals held here. Copying copies everything.
struct TMarkupDetail {
    // The record's value fields; its pointer fields are always null here.
    PowerDocAnnotDetail Values{};
    std::string Name;
    std::string Subtype;
    std::string Rt;
    std::string It;
    std::string ApContent;
    std::u16string Nm;
    std::u16string StateModel;
    std::u16string State;
    std::u16string IrtNm;
    std::u16string T;
    std::u16string Subj;
    std::u16string Contents;
    std::u16string CreationDateText;
    std::u16string ModDateText;
    std::vector<double> Quads; // 8 per quadrilateral

    // Copies an engine record. A record without a unique name ("NM") gets a
    // new identifier. A quadrilateral count outside 0..MaxQuads counts as none.
    static TMarkupDetail FromRecord(const PowerDocAnnotDetail& Source);
    // The engine's record over this object's strings, for the markup exports;
    // valid while this object lives unchanged.
    PowerDocAnnotDetail Record() const;

    static constexpr std::int32_t MaxQuads = 1 << 16;
};

class TAnnotation {
public:
    // The largest point (dash) count taken from an engine record.
    static constexpr std::int32_t MaxPoints = 1 << 16;

    std::int32_t Page = 0; // 1-based, kept equal to its page's number
    std::int32_t Kind = 25;
    std::uint32_t Flags = 0;
    std::array<std::uint8_t, 3> Colour{}; // blue, green, red
    std::int32_t TargetPage = 0;          // a link's target page, 1-based; 0 none
    // A link's destination: fit type, left, top, zoom (100 in a new object).
    std::array<std::int32_t, 4> Values1{0, 0, 0, 100};
    std::int32_t Value2 = 0; // a popup's open state
    PdfRect Block{};         // the annotation's "Rect" as the engine read it (PDF units)
    ViewRect Rect;           // on the page, page units, y downward
    std::int32_t Reserved = 0;
    std::array<double, 3> Values3{}; // border width, horizontal and vertical corner radius
    std::int32_t PointCount = 0;
    std::vector<double> Points; // PointCount values: the border's dash lengths
    // The annotation's modification date; its zone sign is 'Z' in a new object.
    PowerDocDate ModDate{0, 0, 0, 0, 0, 0, 0, 'Z', 0, 0};
    ViewRect DeviceRect;
    // A link's or widget's action kind, a widget's mouse-down action kind, and
    // the submit flags of both.
    std::array<std::int32_t, 4> Values8{};
    std::u16string Text1; // a link's URI or file, a stamp's icon, a widget action's target
    std::u16string Text2; // a widget's mouse-down action target
    std::int32_t ObjNum = 0;
    std::unique_ptr<TMarkupDetail> Detail; // markup kinds (0, 8 to 11)
    std::int32_t Id = 0;                   // unique within its page, 1,000,001 upwards
    bool Changed = false;                  // must be rendered again
    std::int32_t FieldObjNum = 0;          // a widget's form field; 0 for other annotations
    // The linked field's change marks (shared with the field, which the
    // model finds by FieldObjNum); null while the widget is not linked.
    std::shared_ptr<const TFieldRenderState> FieldState;
    std::int32_t SeenCommitCount = 0; // the field's CommitCount when this widget was last rendered

    TAnnotation() = default;
    TAnnotation(const TAnnotation&) = delete;
    TAnnotation& operator=(const TAnnotation&) = delete;

    // The fields of an engine record (without the reader's own: Page, Id,
    // Changed, FieldState, SeenCommitCount). Points are taken as SetPoints takes them.
    void CopyFromEngine(const PowerDocAnnot& Record);
    // Replaces the detail copy; a null record leaves it.
    void AssignMarkup(const PowerDocAnnotDetail* Record);
    void AssignMarkup(TMarkupDetail Detail);
    // Copies every field of Other, its points, strings and detail, and
    // shares its field's change marks (FieldState, read-only). A copy belongs
    // to no field's widget list: linking and unlinking reach the page's own
    // annotations only, which the model finds by Page and Id.
    void Assign(const TAnnotation& Other);
    // Count values from Values; nothing unless 0 < Count <= MaxPoints and
    // Values is given.
    void SetPoints(std::int32_t Count, const double* Values);

    // Changed, or the linked field changed, or the field was committed since
    // this widget was last rendered.
    bool NeedsRender() const;
    // When the render thread draws this annotation (after the model wrote a
    // changed field's value into the engine document): not changed any more,
    // and the field's commit remembered. Called with the page's lock held.
    void MarkRendered();
};

} // namespace kstv
