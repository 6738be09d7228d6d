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

void TDocumentPage::ClearAnnotations(const TFormFieldList& Fields)
{
    std::lock_guard Guard(Lock_);
    AnnotationsCleared_ = true;
    if (!Annotations_)
        return;
    // Fields must not keep widgets that are going away.
    UnlinkFormFieldsLocked(Fields);
    if (!Annotations_->empty()) {
        ClearSelectionLocked();
        ClearAllCachedPageRegionsLocked();
        OverlaysDirty_ = true;
        AnnotationRects_.reset();
    }
    Annotations_.reset();
}

void TDocumentPage::CopyAnnotations(std::vector<std::unique_ptr<TAnnotation>>& Copies) const
{
    std::lock_guard Guard(Lock_);
    if (!Annotations_)
        return;
    for (const std::shared_ptr<TAnnotation>& A : *Annotations_) {
        auto Copy = std::make_unique<TAnnotation>();
        Copy->Assign(*A);
        Copies.push_back(std::move(Copy));
    }
}

std::shared_ptr<TAnnotation> TDocumentPage::GetAnnotation(std::int32_t Index) const
{
    std::lock_guard Guard(Lock_);
    if (!Annotations_ || Index < 0 || static_cast<std::size_t>(Index) >= Annotations_->size())
        return nullptr;
    return (*Annotations_)[static_cast<std::size_t>(Index)];
}

std::int32_t TDocumentPage::AnnotationCount() const
{
    std::lock_guard Guard(Lock_);
    return Annotations_ ? static_cast<std::int32_t>(Annotations_->size()) : 0;
}

std::shared_ptr<TAnnotation> TDocumentPage::GetNextAnnotation(const TAnnotation* Annotation) const
{
    std::lock_guard Guard(Lock_);
    if (!Annotations_ || Annotations_->empty())
        return nullptr;
    if (!Annotation)
        return Annotations_->front();
    const auto At = std::find_if(Annotations_->begin(), Annotations_->end(),
                                 [&](const std::shared_ptr<TAnnotation>& A) { return A.get() == Annotation; });
    if (At == Annotations_->end() || At + 1 == Annotations_->end())
        return nullptr;
    return *(At + 1);
}

std::shared_ptr<TAnnotation> TDocumentPage::GetPrevAnnotation(const TAnnotation* Annotation) const
{
    std::lock_guard Guard(Lock_);
    if (!Annotations_ || Annotations_->empty())
        return nullptr;
    if (!Annotation)
        return Annotations_->back();
    const auto At = std::find_if(Annotations_->begin(), Annotations_->end(),
                                 [&](const std::shared_ptr<TAnnotation>& A) { return A.get() == Annotation; });
    if (At == Annotations_->end() || At == Annotations_->begin())
        return nullptr;
    return *(At - 1);
}

void TDocumentPage::LinkFormFields(const TFormFieldList& Fields)
{
    std::lock_guard Guard(Lock_);
    if (!FieldLinkPending_)
        return;
    if (Fields.empty()) {
        FieldLinkPending_ = false;
        return;
    }
    if (Annotations_) {
        for (const std::shared_ptr<TAnnotation>& A : *Annotations_) {
            if (A->FieldObjNum == 0 || A->FieldState)
                continue;
            for (const std::unique_ptr<TFormField>& Field : Fields)
                if (Field->LinkWidget(A.get()))
                    break;
        }
    }
    FieldLinkPending_ = false;
}

void TDocumentPage::UnlinkFormFields(const TFormFieldList& Fields)
{
    std::lock_guard Guard(Lock_);
    UnlinkFormFieldsLocked(Fields);
}

void TDocumentPage::UnlinkFormFields() { UnlinkFormFields(TFormFieldList{}); }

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
