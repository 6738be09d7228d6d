/*
 * Moves annotation data between the engine's pointer-carrying records and objects that own their
 * memory. CopyFromEngine takes the common fields and FromRecord the markup detail, which
 * AssignMarkup then hangs on the annotation; Record goes the other way and lends pointers into the
 * detail's own strings. Assign makes an independent copy that shares just the field's change
 * marks. NeedsRender and MarkRendered work as a pair over the stored commit count.
 */
#include "reader/document/annotation.h"

#include "reader/document/form_field.h"

#include "foundation/unique_id.h"

#include <cstring>

namespace kstv {

namespace {

std::string CopyBytes(const char* Text) { return Text ? std::string(Text) : std::string(); }

std::u16string CopyWide(const char16_t* Text) { return Text ? std::u16string(Text) : std::u16string(); }

// The reverse of CopyBytes: that turns null into an empty string, this turns an empty string back
// into null, so the two cases are not told apart after a round trip.
char* BytesOrNull(const std::string& Text) { return Text.empty() ? nullptr : const_cast<char*>(Text.c_str()); }

char16_t* WideOrNull(const std::u16string& Text)
{
    return Text.empty() ? nullptr : const_cast<char16_t*>(Text.c_str());
}

} // namespace

TMarkupDetail TMarkupDetail::FromRecord(const PowerDocAnnotDetail& Source)
{
    TMarkupDetail Detail;
    // The struct copy also brings the engine's addresses along. They are cleared at once so that
    // Values cannot outlive what it points to; the strings below are read from Source, so nothing
    // is lost.
    Detail.Values = Source;
    PowerDocAnnotDetail& V = Detail.Values;
    V.name = V.subtype = V.rt = V.it = V.apContent = nullptr;
    V.nm = V.stateModel = V.state = V.irtNm = V.t = V.subj = V.contents = V.creationDateText = V.modDateText = nullptr;
    V.quads = nullptr;
    Detail.Name = CopyBytes(Source.name);
    Detail.Subtype = CopyBytes(Source.subtype);
    Detail.Rt = CopyBytes(Source.rt);
    Detail.It = CopyBytes(Source.it);
    Detail.ApContent = CopyBytes(Source.apContent);
    Detail.Nm = CopyWide(Source.nm);
    Detail.StateModel = CopyWide(Source.stateModel);
    Detail.State = CopyWide(Source.state);
    Detail.IrtNm = CopyWide(Source.irtNm);
    Detail.T = CopyWide(Source.t);
    Detail.Subj = CopyWide(Source.subj);
    Detail.Contents = CopyWide(Source.contents);
    Detail.CreationDateText = CopyWide(Source.creationDateText);
    Detail.ModDateText = CopyWide(Source.modDateText);
    // The count comes from the engine's record: only a sane one is believed.
    if (Source.quads && Source.quadCount > 0 && Source.quadCount <= MaxQuads)
        Detail.Quads.assign(Source.quads, Source.quads + std::size_t(Source.quadCount) * 8);
    // Derived from what was really copied, not from the record: 16 doubles give 2, and a refused
    // count gives 0, so count and array agree.
    V.quadCount = static_cast<std::int32_t>(Detail.Quads.size() / 8);
    // Every annotation the reader keeps can be named.
    if (Detail.Nm.empty()) {
        const std::string Id = foundation::NewUniqueId();
        // Widens character by character, which is a true conversion for ASCII text.
        Detail.Nm.assign(Id.begin(), Id.end());
    }
    return Detail;
}

PowerDocAnnotDetail TMarkupDetail::Record() const
{
    // Starts from Values for the plain numbers, then sets each pointer. Short strings may be
    // stored inside the object itself, so even moving the object can invalidate the returned
    // pointers.
    PowerDocAnnotDetail R = Values;
    R.name = BytesOrNull(Name);
    R.subtype = BytesOrNull(Subtype);
    R.rt = BytesOrNull(Rt);
    R.it = BytesOrNull(It);
    R.apContent = BytesOrNull(ApContent);
    R.nm = WideOrNull(Nm);
    R.stateModel = WideOrNull(StateModel);
    R.state = WideOrNull(State);
    R.irtNm = WideOrNull(IrtNm);
    R.t = WideOrNull(T);
    R.subj = WideOrNull(Subj);
    R.contents = WideOrNull(Contents);
    R.creationDateText = WideOrNull(CreationDateText);
    R.modDateText = WideOrNull(ModDateText);
    R.quadCount = static_cast<std::int32_t>(Quads.size() / 8);
    R.quads = Quads.empty() ? nullptr : const_cast<double*>(Quads.data());
    return R;
}

// Detail and DeviceRect stay as they were; the markup detail arrives separately through
// AssignMarkup.
void TAnnotation::CopyFromEngine(const PowerDocAnnot& Record)
{
    Kind = Record.kind;
    Flags = Record.flags;
    Colour = {Record.blue, Record.green, Record.red};
    TargetPage = Record.destPage;
    Values1 = {Record.destFit, Record.destLeft, Record.destTop, Record.destZoom};
    Value2 = Record.open;
    Block = Record.rect;
    Rect = {Record.devLeft, Record.devTop, Record.devRight, Record.devBottom};
    Reserved = 0;
    Values3 = {Record.borderWidth, Record.borderHRadius, Record.borderVRadius};
    // Cleared first because SetPoints leaves the old points in place when it refuses its input; a
    // reused object would otherwise keep the dashes of its previous record.
    PointCount = 0;
    Points.clear();
    SetPoints(Record.dashCount, Record.dashes);
    ModDate = Record.modDate;
    Values8 = {Record.action, Record.action2, Record.submitFlags, Record.submitFlags2};
    Text1 = CopyWide(Record.text);
    Text2 = CopyWide(Record.text2);
    ObjNum = Record.objNum;
    FieldObjNum = Record.fieldObjNum;
}

void TAnnotation::AssignMarkup(const PowerDocAnnotDetail* Record)
{
    if (Record)
        AssignMarkup(TMarkupDetail::FromRecord(*Record));
}

void TAnnotation::AssignMarkup(TMarkupDetail NewDetail)
{
    // Frees the previous detail, and with it the strings that a record made from it points to.
    Detail = std::make_unique<TMarkupDetail>(std::move(NewDetail));
}

void TAnnotation::Assign(const TAnnotation& Other)
{
    if (&Other == this)
        return;
    Page = Other.Page;
    Kind = Other.Kind;
    Flags = Other.Flags;
    Colour = Other.Colour;
    TargetPage = Other.TargetPage;
    Values1 = Other.Values1;
    Value2 = Other.Value2;
    Block = Other.Block;
    Rect = Other.Rect;
    Reserved = Other.Reserved;
    Values3 = Other.Values3;
    PointCount = Other.PointCount;
    Points = Other.Points;
    ModDate = Other.ModDate;
    DeviceRect = Other.DeviceRect;
    Values8 = Other.Values8;
    Text1 = Other.Text1;
    Text2 = Other.Text2;
    ObjNum = Other.ObjNum;
    // A deep copy, so later changes to one detail do not reach the other. Unlike AssignMarkup with
    // a null record, a missing detail in Other removes the one held here.
    Detail = Other.Detail ? std::make_unique<TMarkupDetail>(*Other.Detail) : nullptr;
    Id = Other.Id;
    Changed = Other.Changed;
    FieldObjNum = Other.FieldObjNum;
    FieldState = Other.FieldState;
    SeenCommitCount = Other.SeenCommitCount;
}

void TAnnotation::SetPoints(std::int32_t Count, const double* Values)
{
    if (Count <= 0 || Count > MaxPoints || !Values)
        return;
    Points.assign(Values, Values + Count);
    PointCount = Count;
}

bool TAnnotation::NeedsRender() const
{
    if (Changed)
        return true;
    if (!FieldState)
        return false;
    // With a commit count of 3 and 2 seen, the widget is due; once MarkRendered has stored 3, it
    // takes a fourth commit to make it due again.
    return FieldState->Changed.load() || FieldState->CommitCount.load() > SeenCommitCount;
}

// Leaves the field's own Changed mark alone, so NeedsRender stays true for as long as that mark is
// set.
void TAnnotation::MarkRendered()
{
    Changed = false;
    if (FieldState)
        SeenCommitCount = FieldState->CommitCount.load();
}

} // namespace kstv
