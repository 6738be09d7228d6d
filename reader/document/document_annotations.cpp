// TDocumentFile: annotations of the pages and the document's form fields.
#include "reader/document/annotation.h"
#include "reader/document/document_file.h"

#include <algorithm>

namespace kstv {

namespace {

// The most kids a button record may name; more is taken as a broken record.
constexpr std::int32_t MaxSiblings = 1 << 16;

} // namespace

std::shared_ptr<TAnnotation> TDocumentFile::GetAnnotation(std::int32_t Number, std::int32_t Index) const
{
    std::lock_guard Guard(Lock_);
    const TDocumentPage* Page = PageLocked(Number);
    return Page ? Page->GetAnnotation(Index) : nullptr;
}

std::shared_ptr<TAnnotation> TDocumentFile::GetNextAnnotation(const TAnnotation* Annotation) const
{
    std::lock_guard Guard(Lock_);
    const std::int32_t Count = static_cast<std::int32_t>(Pages_.size()) - 1;
    std::int32_t Number = 1;
    if (Annotation) {
        Number = Annotation->Page;
        if (const TDocumentPage* Page = PageLocked(Number)) {
            if (std::shared_ptr<TAnnotation> Next = Page->GetNextAnnotation(Annotation))
                return Next;
        }
        ++Number;
    }
    for (; Number >= 1 && Number <= Count; ++Number) {
        const TDocumentPage* Page = PageLocked(Number);
        if (!Page->Built())
            continue;
        if (std::shared_ptr<TAnnotation> First = Page->GetNextAnnotation(nullptr))
            return First;
    }
    return nullptr;
}

std::shared_ptr<TAnnotation> TDocumentFile::GetPrevAnnotation(const TAnnotation* Annotation) const
{
    std::lock_guard Guard(Lock_);
    std::int32_t Number = static_cast<std::int32_t>(Pages_.size()) - 1;
    if (Annotation) {
        Number = Annotation->Page;
        if (const TDocumentPage* Page = PageLocked(Number)) {
            if (std::shared_ptr<TAnnotation> Previous = Page->GetPrevAnnotation(Annotation))
                return Previous;
        }
        --Number;
    }
    for (; Number >= 1 && static_cast<std::size_t>(Number) < Pages_.size(); --Number) {
        const TDocumentPage* Page = PageLocked(Number);
        if (!Page->Built())
            continue;
        if (std::shared_ptr<TAnnotation> Last = Page->GetPrevAnnotation(nullptr))
            return Last;
    }
    return nullptr;
}

void TDocumentFile::GetPageAnnotations(std::int32_t Number, std::vector<std::unique_ptr<TAnnotation>>& Copies) const
{
    std::lock_guard Guard(Lock_);
    if (const TDocumentPage* Page = PageLocked(Number))
        Page->CopyAnnotations(Copies);
}

void TDocumentFile::ClearPageAnnotations(std::int32_t Number)
{
    std::lock_guard Guard(Lock_);
    if (TDocumentPage* Page = PageLocked(Number))
        Page->ClearAnnotations();
}

void TDocumentFile::SetPageAnnotations(std::int32_t Number, bool ClearFirst, const PowerDocAnnot* First)
{
    std::lock_guard Guard(Lock_);
    TDocumentPage* Page = PageLocked(Number);
    if (!Page)
        return;
    std::lock_guard PageGuard(Page->Mutex());
    if (ClearFirst)
        Page->ClearAnnotations();
    Page->SetAnnotationsCleared(false);
    Page->AddAnnotations(First, Properties.Permissions);
    // The reloaded widgets see their fields at once.
    Page->LinkFormFields(FormFields_);
}

void TDocumentFile::FreeFormFieldsLocked()
{
    for (std::size_t Number = 1; Number < Pages_.size(); ++Number)
        Pages_[Number]->UnlinkFormFields();
    FormFields_.clear();
}

void TDocumentFile::SetFormFields(PdfFieldNode* First)
{
    std::lock_guard Guard(Lock_);
    FreeFormFieldsLocked();
    if (!First || !(Properties.Permissions & PermissionFillForms))
        return;
    for (PdfFieldNode* Node = First; Node; Node = Node->next) {
        auto Field = std::make_unique<TFormField>();
        Field->ModelLock = &Lock_;
        Field->Assign(Node);
        FormFields_.push_back(std::move(Field));
    }
    // The buttons of a group know each other through their kid lists.
    for (const std::unique_ptr<TFormField>& Field : FormFields_) {
        if (Field->FieldType < PdfFieldTypePushButton || Field->FieldType > PdfFieldTypeRadio || !Field->Info)
            continue;
        const auto* Button = static_cast<const PdfButtonFieldInfo*>(Field->Info);
        if (!Button->siblingObjNums || Button->siblingCount <= 0 || Button->siblingCount > MaxSiblings)
            continue;
        for (std::int32_t K = 0; K < Button->siblingCount; ++K) {
            const std::int32_t Kid = Button->siblingObjNums[K];
            if (Kid == 0 || Kid == Field->ObjNum)
                continue;
            const auto Other = std::find_if(FormFields_.begin(), FormFields_.end(),
                                            [&](const std::unique_ptr<TFormField>& F) { return F->ObjNum == Kid; });
            if (Other != FormFields_.end())
                Field->AddRelated(Other->get());
        }
    }
    for (std::size_t Number = 1; Number < Pages_.size(); ++Number)
        Pages_[Number]->SetFieldLinkPending();
    FieldLinkPending_ = true;
    LinkFormFieldWidgets();
}

bool TDocumentFile::IsAcroForm() const
{
    std::lock_guard Guard(Lock_);
    return !FormFields_.empty();
}

std::int32_t TDocumentFile::FormFieldCount() const
{
    std::lock_guard Guard(Lock_);
    return static_cast<std::int32_t>(FormFields_.size());
}

TFormField* TDocumentFile::FormFieldAt(std::int32_t Index) const
{
    std::lock_guard Guard(Lock_);
    if (Index < 0 || static_cast<std::size_t>(Index) >= FormFields_.size())
        return nullptr;
    return FormFields_[static_cast<std::size_t>(Index)].get();
}

TFormField* TDocumentFile::GetFormField(TAnnotation* Annotation)
{
    std::lock_guard Guard(Lock_);
    return FormFieldOfLocked(Annotation);
}

TFormField* TDocumentFile::FormFieldOfLocked(TAnnotation* Annotation)
{
    if (!Annotation || Annotation->FieldObjNum == 0)
        return nullptr;
    TDocumentPage* Page = PageLocked(Annotation->Page);
    std::unique_lock<std::recursive_mutex> PageGuard;
    if (Page)
        PageGuard = std::unique_lock(Page->Mutex());
    if (Annotation->FormField && Annotation->FormField->ObjNum == Annotation->FieldObjNum)
        return Annotation->FormField;
    const auto Found = std::find_if(FormFields_.begin(), FormFields_.end(), [&](const std::unique_ptr<TFormField>& F) {
        return F->ObjNum == Annotation->FieldObjNum;
    });
    if (Found == FormFields_.end())
        return nullptr;
    // Linked for good, so that the field's widget list knows it.
    if (Annotation->FormField)
        Annotation->FormField->UnlinkWidget(Annotation);
    (*Found)->LinkWidget(Annotation);
    Annotation->FormField = Found->get();
    return Found->get();
}

TFormField* TDocumentFile::GetFormFieldNext(std::shared_ptr<TAnnotation>& Annotation, bool IncludeReadOnly)
{
    std::lock_guard Guard(Lock_);
    if (FormFields_.empty())
        return nullptr;
    for (std::shared_ptr<TAnnotation> Next = GetNextAnnotation(Annotation.get()); Next;
         Next = GetNextAnnotation(Next.get())) {
        if (Next->FieldObjNum == 0)
            continue;
        TFormField* Field = FormFieldOfLocked(Next.get());
        if (Field && (!Field->ReadOnly || IncludeReadOnly)) {
            Annotation = Next;
            return Field;
        }
    }
    return nullptr;
}

TFormField* TDocumentFile::GetFormFieldPrev(std::shared_ptr<TAnnotation>& Annotation, bool IncludeReadOnly)
{
    std::lock_guard Guard(Lock_);
    if (FormFields_.empty())
        return nullptr;
    for (std::shared_ptr<TAnnotation> Previous = GetPrevAnnotation(Annotation.get()); Previous;
         Previous = GetPrevAnnotation(Previous.get())) {
        if (Previous->FieldObjNum == 0)
            continue;
        TFormField* Field = FormFieldOfLocked(Previous.get());
        if (Field && (!Field->ReadOnly || IncludeReadOnly)) {
            Annotation = Previous;
            return Field;
        }
    }
    return nullptr;
}

void TDocumentFile::LinkFormFieldWidgets()
{
    std::lock_guard Guard(Lock_);
    if (!FieldLinkPending_)
        return;
    if (FormFields_.empty()) {
        FieldLinkPending_ = false;
        return;
    }
    bool AllBuilt = true;
    for (std::size_t Number = 1; Number < Pages_.size(); ++Number) {
        TDocumentPage* Page = Pages_[Number].get();
        if (!Page->Built()) {
            AllBuilt = false;
            continue;
        }
        if (Page->FieldLinkPending())
            Page->LinkFormFields(FormFields_);
    }
    // Pages built later are linked when they are added.
    FieldLinkPending_ = !AllBuilt;
}

} // namespace kstv
