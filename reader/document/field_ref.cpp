// TFieldRef: a form field of the model by its object number, every operation
// under the model's lock.
#include "reader/document/document_file.h"
#include "reader/document/form_field.h"

namespace kstv {

// Looks the field up anew on each call and runs Fn on it under the model's lock, so no field
// pointer is kept between calls. Result is deduced from Default, which is also the answer when
// there is no model or no field with this number. The result is returned by value before Guard
// lets go, so the caller holds a copy and not a view into the field.
template <typename Result, typename Call>
Result TFieldRef::Read(Call&& Fn, Result Default) const
{
    if (!Model_)
        return Default;
    TDocumentFile::TModelLock Guard(*Model_);
    const TFormField* Field = Model_->FieldLocked(ObjNum_);
    return Field ? Fn(*Field) : Default;
}

// Runs one change under a single hold of the lock and compares the field and its group before and
// after. The widget pages are notified only when something moved, so setting a text the field
// already has notifies nothing.
template <typename Call>
void TFieldRef::Write(Call&& Fn) const
{
    if (!Model_)
        return;
    TDocumentFile::TModelLock Guard(*Model_);
    TFormField* Field = Model_->FieldLocked(ObjNum_);
    if (!Field)
        return;
    // A copy, because Fn edits the field in place and the old value would be lost.
    const TFormFieldValue Before = Field->Current;
    const std::int32_t Commits = Field->CommitCount.load();
    // The group's values before, by object number (a field gone counts as unchanged).
    const auto GroupValues = [&] {
        std::vector<TFormFieldValue> Values;
        for (const std::int32_t Id : Field->Related) {
            const TFormField* Other = Model_->FieldLocked(Id);
            Values.push_back(Other ? Other->Current : TFormFieldValue{});
        }
        return Values;
    };
    const std::vector<TFormFieldValue> Others = GroupValues();
    // The lookup given to Fn takes no lock itself and relies on Guard, so Fn must not keep it
    // beyond the call.
    Fn(*Field, [this](std::int32_t Id) { return Model_->FieldLocked(Id); });
    // The commit count is compared too, because a commit the engine accepts leaves Current as it
    // was and shows only there. The group is compared because a call can change other buttons
    // while this one stays the same.
    const bool Moved = !(Field->Current == Before) || Field->CommitCount.load() != Commits || GroupValues() != Others;
    if (Moved)
        Model_->NotifyWidgetPagesLocked(*Field);
}

// True while the model has a field with this number. The answer holds for the moment of the call
// only, as the lock is released on return.
TFieldRef::operator bool() const
{
    return Read([](const TFormField&) { return true; }, false);
}

// Compares model and number without a lock or a lookup, so two references to a number the model
// lacks are still equal.
bool operator==(const TFieldRef& A, const TFieldRef& B) { return A.Model_ == B.Model_ && A.ObjNum_ == B.ObjNum_; }

TFieldLayout TFieldRef::Layout() const
{
    return Read([](const TFormField& F) { return F.Layout(); }, TFieldLayout{});
}

std::u16string TFieldRef::FullName() const
{
    return Read([](const TFormField& F) { return F.FullName(); }, std::u16string{});
}

std::int32_t TFieldRef::EditorKind() const
{
    // The braces make the default a std::int32_t, so that Result is the type of the member and not
    // the enumeration.
    return Read([](const TFormField& F) { return F.EditorKind; }, std::int32_t{EditorNone});
}

bool TFieldRef::ReadOnly() const
{
    // A field that cannot be found reads as read-only, so that a caller does not offer it for
    // editing.
    return Read([](const TFormField& F) { return F.ReadOnly; }, true);
}

bool TFieldRef::Changed() const
{
    return Read([](const TFormField& F) { return F.Changed.load(); }, false);
}

std::int32_t TFieldRef::CommitCount() const
{
    return Read([](const TFormField& F) { return F.CommitCount.load(); }, std::int32_t{0});
}

TFormFieldValue TFieldRef::Initial() const
{
    return Read([](const TFormField& F) { return F.Initial; }, TFormFieldValue{});
}

TFormFieldValue TFieldRef::Current() const
{
    return Read([](const TFormField& F) { return F.Current; }, TFormFieldValue{});
}

TFormFieldValue TFieldRef::Committed() const
{
    return Read([](const TFormField& F) { return F.Committed; }, TFormFieldValue{});
}

std::vector<std::int32_t> TFieldRef::Related() const
{
    return Read([](const TFormField& F) { return F.Related; }, std::vector<std::int32_t>{});
}

std::vector<std::int32_t> TFieldRef::Widgets() const
{
    return Read([](const TFormField& F) { return F.Widgets; }, std::vector<std::int32_t>{});
}

std::int32_t TFieldRef::GetSelectedIndex() const
{
    return Read([](const TFormField& F) { return F.GetSelectedIndex(); }, std::int32_t{-1});
}

std::string TFieldRef::GetText() const
{
    return Read([](const TFormField& F) { return F.GetText(); }, std::string{});
}

std::int32_t TFieldRef::GetCount() const
{
    return Read([](const TFormField& F) { return F.GetCount(); }, std::int32_t{0});
}

std::int32_t TFieldRef::GetTopIndex() const
{
    return Read([](const TFormField& F) { return F.GetTopIndex(); }, std::int32_t{-1});
}

bool TFieldRef::IsOptionSelected(std::int32_t Option) const
{
    return Read([&](const TFormField& F) { return F.IsOptionSelected(Option); }, false);
}

bool TFieldRef::GetState() const
{
    return Read([](const TFormField& F) { return F.GetState(); }, false);
}

void TFieldRef::SetState(bool State, bool Propagate) const
{
    Write([&](TFormField& F, const TFieldLookup& Group) { F.SetState(State, Propagate, Group); });
}

void TFieldRef::SetStateRaw(bool State) const
{
    Write([&](TFormField& F, const TFieldLookup&) { F.SetStateRaw(State); });
}

void TFieldRef::ToggleState() const
{
    Write([](TFormField& F, const TFieldLookup& Group) { F.ToggleState(Group); });
}

void TFieldRef::SetSelectedIndex(std::int32_t Index) const
{
    Write([&](TFormField& F, const TFieldLookup&) { F.SetSelectedIndex(Index); });
}

void TFieldRef::SetText(const std::string& Text) const
{
    Write([&](TFormField& F, const TFieldLookup&) { F.SetText(Text); });
}

void TFieldRef::SetTopIndex(std::int32_t Index) const
{
    Write([&](TFormField& F, const TFieldLookup&) { F.SetTopIndex(Index); });
}

void TFieldRef::SetOptionSelected(std::int32_t Option, bool Selected) const
{
    Write([&](TFormField& F, const TFieldLookup&) { F.SetOptionSelected(Option, Selected); });
}

void TFieldRef::SetComboValue(std::int32_t Index, const std::string& Text) const
{
    Write([&](TFormField& F, const TFieldLookup&) { F.SetComboValue(Index, Text); });
}

void TFieldRef::RevertToCommitted() const
{
    Write([](TFormField& F, const TFieldLookup&) { F.RevertToCommitted(); });
}

void TFieldRef::Commit(PdfDocHandle* Handle, bool Force) const
{
    // The engine calls for this field and for the changed fields of its group all run under the
    // one lock taken by Write.
    Write([&](TFormField& F, const TFieldLookup& Group) { F.Commit(Handle, Force, Group); });
}

} // namespace kstv
