// TDocumentPage: the page's annotations and their links to form fields.
#include "reader/document/annotation.h"
#include "reader/document/document_page.h"
#include "reader/document/form_field.h"

#include <algorithm>

namespace kstv {

namespace {

constexpr std::uint32_t FillFormsPermission = 0x80;

bool IsMarkupKind(std::int32_t Kind) { return Kind == POWERDOC_ANNOT_TEXT || (Kind >= 8 && Kind <= 11); }

} // namespace

// Appends to whatever the page already holds, so it can be called repeatedly. Ids come from a
// counter that ClearAnnotations does not reset, so an id from before a clear is not handed out
// again by the next additions.
void TDocumentPage::AddAnnotations(const PowerDocAnnot* First, std::uint32_t Permissions)
{
    std::lock_guard Guard(Lock_);
    OverlaysDirty_ = true;
    if (!Annotations_)
        Annotations_ = std::make_unique<TAnnotationList>();
    for (const PowerDocAnnot* Record = First; Record; Record = Record->next) {
        // Widgets only where the document may be filled in.
        if (Record->fieldObjNum != 0 && !(Permissions & FillFormsPermission))
            continue;
        // Set for each record kept, so that the next LinkFormFields does not return early and miss
        // the new widgets.
        FieldLinkPending_ = true;
        auto Annotation = std::make_shared<TAnnotation>();
        Annotation->Page = PageNumber_;
        Annotation->CopyFromEngine(*Record);
        if (IsMarkupKind(Record->kind) && Record->detail)
            Annotation->AssignMarkup(Record->detail);
        Annotation->Id = ++AnnotationCounter_;
        Annotations_->push_back(std::move(Annotation));
    }
}

// Order matters here: widgets are unlinked while the annotations still exist, and the list is
// released last. The cleared flag is set even when the page has no list.
void TDocumentPage::ClearAnnotations(const TFormFieldList& Fields)
{
    std::lock_guard Guard(Lock_);
    AnnotationsCleared_ = true;
    if (!Annotations_)
        return;
    // Fields must not keep widgets that are going away.
    UnlinkFormFieldsLocked(Fields);
    // A list that exists but is empty leaves the selection and the cached regions as they are.
    if (!Annotations_->empty()) {
        ClearSelectionLocked();
        ClearAllCachedPageRegionsLocked();
        OverlaysDirty_ = true;
        AnnotationRects_.reset();
    }
    Annotations_.reset();
}

// Hands out separate objects filled under the lock, so the caller can go through them after it is
// released. Without a list the result is empty.
std::vector<TAnnotationSnapshot> TDocumentPage::GetAnnotations() const
{
    std::lock_guard Guard(Lock_);
    std::vector<TAnnotationSnapshot> Snapshots;
    for (std::size_t K = 0; Annotations_ && K < Annotations_->size(); ++K)
        Snapshots.push_back(SnapshotAtLocked(K));
    return Snapshots;
}

TAnnotationSnapshot TDocumentPage::GetAnnotation(std::int32_t Index) const
{
    std::lock_guard Guard(Lock_);
    return Index < 0 ? nullptr : SnapshotAtLocked(static_cast<std::size_t>(Index));
}

TAnnotationSnapshot TDocumentPage::FindAnnotation(std::int32_t Id) const
{
    std::lock_guard Guard(Lock_);
    const std::optional<std::size_t> At = AnnotationIndexLocked(Id);
    return At ? SnapshotAtLocked(*At) : nullptr;
}

std::int32_t TDocumentPage::AnnotationCount() const
{
    std::lock_guard Guard(Lock_);
    return Annotations_ ? static_cast<std::int32_t>(Annotations_->size()) : 0;
}

// The annotation is located by Id, not by address, because callers hold snapshots rather than the
// list's own objects. Null starts at the first one. From the last of three, index 2, it asks for
// index 3 and gets null; an Id no longer in the list gives null too.
TAnnotationSnapshot TDocumentPage::GetNextAnnotation(const TAnnotation* Annotation) const
{
    std::lock_guard Guard(Lock_);
    if (!Annotation)
        return SnapshotAtLocked(0);
    const std::optional<std::size_t> At = AnnotationIndexLocked(Annotation->Id);
    return At ? SnapshotAtLocked(*At + 1) : nullptr;
}

TAnnotationSnapshot TDocumentPage::GetPrevAnnotation(const TAnnotation* Annotation) const
{
    std::lock_guard Guard(Lock_);
    if (!Annotation)
        return Annotations_ && !Annotations_->empty() ? SnapshotAtLocked(Annotations_->size() - 1) : nullptr;
    const std::optional<std::size_t> At = AnnotationIndexLocked(Annotation->Id);
    // The test for > 0 keeps the unsigned index from wrapping below zero at the first annotation.
    return At && *At > 0 ? SnapshotAtLocked(*At - 1) : nullptr;
}

// Lock_ must be held. A missing list or an index past the end gives null, which is why callers may
// pass an index one too far.
TAnnotationSnapshot TDocumentPage::SnapshotAtLocked(std::size_t Index) const
{
    if (!Annotations_ || Index >= Annotations_->size())
        return nullptr;
    auto Copy = std::make_shared<TAnnotation>();
    Copy->Assign(*(*Annotations_)[Index]);
    return Copy;
}

// Lock_ must be held, and the index is good only as long as it is: adding or clearing annotations
// can make it stale.
std::optional<std::size_t> TDocumentPage::AnnotationIndexLocked(std::int32_t Id) const
{
    if (!Annotations_)
        return std::nullopt;
    const auto At = std::find_if(Annotations_->begin(), Annotations_->end(),
                                 [&](const std::shared_ptr<TAnnotation>& A) { return A->Id == Id; });
    if (At == Annotations_->end())
        return std::nullopt;
    return static_cast<std::size_t>(At - Annotations_->begin());
}

// Annotations without a field carry the number 0, so a 0 in FieldObjNums would match them. An
// empty list of numbers matches nothing.
bool TDocumentPage::HasWidgetOf(const std::vector<std::int32_t>& FieldObjNums) const
{
    std::lock_guard Guard(Lock_);
    return Annotations_ &&
           std::any_of(Annotations_->begin(), Annotations_->end(), [&](const std::shared_ptr<TAnnotation>& A) {
               return std::find(FieldObjNums.begin(), FieldObjNums.end(), A->FieldObjNum) != FieldObjNums.end();
           });
}

void TDocumentPage::LinkFormFields(const TFormFieldList& Fields)
{
    std::lock_guard Guard(Lock_);
    if (!FieldLinkPending_)
        return;
    // The request counts as done even without fields. If fields turn up later, SetFieldLinkPending
    // or newly added annotations must raise the flag again.
    if (Fields.empty()) {
        FieldLinkPending_ = false;
        return;
    }
    if (Annotations_) {
        for (const std::shared_ptr<TAnnotation>& A : *Annotations_) {
            // Skipping widgets that already have a state keeps a repeated pass from linking them
            // twice.
            if (A->FieldObjNum == 0 || A->FieldState)
                continue;
            for (const std::unique_ptr<TFormField>& Field : Fields)
                if (Field->LinkWidget(A.get()))
                    break;
        }
    }
    FieldLinkPending_ = false;
}

// Links one widget regardless of FieldLinkPending_, and leaves that flag alone. An unknown Id or
// an already linked widget changes nothing.
void TDocumentPage::LinkFormField(std::int32_t Id, TFormField& Field)
{
    std::lock_guard Guard(Lock_);
    if (const std::optional<std::size_t> At = AnnotationIndexLocked(Id)) {
        TAnnotation& Widget = *(*Annotations_)[*At];
        if (!Widget.FieldState)
            Field.LinkWidget(&Widget);
    }
}

void TDocumentPage::UnlinkFormFields(const TFormFieldList& Fields)
{
    std::lock_guard Guard(Lock_);
    UnlinkFormFieldsLocked(Fields);
}

// With no fields to search, this only drops the widgets' own states; no field is told.
void TDocumentPage::UnlinkFormFields() { UnlinkFormFields(TFormFieldList{}); }

// Lock_ must be held; kept apart from the public method so that ClearAnnotations can run it inside
// its own locked section.
void TDocumentPage::UnlinkFormFieldsLocked(const TFormFieldList& Fields)
{
    if (!Annotations_)
        return;
    for (const std::shared_ptr<TAnnotation>& A : *Annotations_) {
        if (!A->FieldState)
            continue;
        const auto Field = std::find_if(Fields.begin(), Fields.end(), [&](const std::unique_ptr<TFormField>& F) {
            return F->ObjNum == A->FieldObjNum;
        });
        if (Field != Fields.end())
            (*Field)->UnlinkWidget(A.get());
        // Dropped after UnlinkWidget has run, and also when no field with that number was found,
        // so that a later pass can link the widget again.
        A->FieldState.reset();
    }
}

bool TDocumentPage::FieldLinkPending() const
{
    std::lock_guard Guard(Lock_);
    return FieldLinkPending_;
}

void TDocumentPage::SetFieldLinkPending()
{
    std::lock_guard Guard(Lock_);
    FieldLinkPending_ = true;
}

} // namespace kstv
