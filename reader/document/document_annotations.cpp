// TDocumentFile: annotations of the pages and the document's form fields.
#include "reader/document/annotation.h"
#include "reader/document/document_file.h"
#include "reader/document/form_field.h"

#include <algorithm>

namespace kstv {

TAnnotationSnapshot TDocumentFile::GetAnnotation(std::int32_t Number, std::int32_t Index) const
{
    TModelLock Guard(*this);
    const TDocumentPage* Page = PageLocked(Number);
    // An unknown page number and a page without that index both end in a null snapshot or the
    // page's own answer, so callers test the result.
    return Page ? Page->GetAnnotation(Index) : nullptr;
}

TAnnotationSnapshot TDocumentFile::FindAnnotation(std::int32_t Number, std::int32_t Id) const
{
    TModelLock Guard(*this);
    const TDocumentPage* Page = PageLocked(Number);
    return Page ? Page->FindAnnotation(Id) : nullptr;
}

// Walks the annotations in page order. Null starts at page 1; otherwise the search continues on
// the annotation's own page and then on the pages after it.
TAnnotationSnapshot TDocumentFile::GetNextAnnotation(const TAnnotation* Annotation) const
{
    TModelLock Guard(*this);
    // Slot 0 of Pages_ is no page, so 4 entries mean pages 1 to 3.
    const std::int32_t Count = static_cast<std::int32_t>(Pages_.size()) - 1;
    std::int32_t Number = 1;
    if (Annotation) {
        Number = Annotation->Page;
        if (const TDocumentPage* Page = PageLocked(Number)) {
            if (TAnnotationSnapshot Next = Page->GetNextAnnotation(Annotation))
                return Next;
        }
        ++Number;
    }
    for (; Number >= 1 && Number <= Count; ++Number) {
        const TDocumentPage* Page = PageLocked(Number);
        // Pages not built yet are passed over, not waited for, so a later walk may find more than
        // this one.
        if (!Page->Built())
            continue;
        // Null asks the page for its first annotation.
        if (TAnnotationSnapshot First = Page->GetNextAnnotation(nullptr))
            return First;
    }
    return nullptr;
}

// The mirror of GetNextAnnotation: null starts at the last page, and within a page null asks for
// the last annotation.
TAnnotationSnapshot TDocumentFile::GetPrevAnnotation(const TAnnotation* Annotation) const
{
    TModelLock Guard(*this);
    std::int32_t Number = static_cast<std::int32_t>(Pages_.size()) - 1;
    if (Annotation) {
        Number = Annotation->Page;
        if (const TDocumentPage* Page = PageLocked(Number)) {
            if (TAnnotationSnapshot Previous = Page->GetPrevAnnotation(Annotation))
                return Previous;
        }
        --Number;
    }
    // The upper bound matters when the annotation's page number lies beyond the end: with 5 pages
    // and an annotation of page 9 the search would start at 8, so it ends at once with null.
    for (; Number >= 1 && static_cast<std::size_t>(Number) < Pages_.size(); --Number) {
        const TDocumentPage* Page = PageLocked(Number);
        if (!Page->Built())
            continue;
        if (TAnnotationSnapshot Last = Page->GetPrevAnnotation(nullptr))
            return Last;
    }
    return nullptr;
}

std::vector<TAnnotationSnapshot> TDocumentFile::GetPageAnnotations(std::int32_t Number) const
{
    TModelLock Guard(*this);
    const TDocumentPage* Page = PageLocked(Number);
    return Page ? Page->GetAnnotations() : std::vector<TAnnotationSnapshot>{};
}

void TDocumentFile::ClearPageAnnotations(std::int32_t Number)
{
    TModelLock Guard(*this);
    if (TDocumentPage* Page = PageLocked(Number)) {
        Page->ClearAnnotations(FormFields_);
        NotifyLocked({TNotification::PageChanged, Number});
    }
}

void TDocumentFile::SetPageAnnotations(std::int32_t Number, bool ClearFirst, const PowerDocAnnot* First)
{
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Number);
    if (!Page)
        return;
    {
        // Clearing, adding and linking happen under one hold of the page lock, so nobody who takes
        // that lock sees the page half loaded. The lock is taken after the model's and released
        // before the notification goes out.
        const auto PageGuard = Page->LockUnder(Guard.Proof());
        if (ClearFirst)
            Page->ClearAnnotations(FormFields_);
        Page->SetAnnotationsCleared(false);
        // Uses the permissions stored in the model, so the document's properties must be set
        // before its annotations.
        Page->AddAnnotations(First, Properties_.Permissions);
        // The reloaded widgets see their fields at once.
        Page->LinkFormFields(FormFields_);
    }
    NotifyLocked({TNotification::PageChanged, Number});
}

void TDocumentFile::FreeFormFieldsLocked()
{
    // The pages give up their links while the fields still exist, because clearing the list
    // destroys the field objects.
    for (std::size_t Number = 1; Number < Pages_.size(); ++Number)
        Pages_[Number]->UnlinkFormFields(FormFields_);
    FormFields_.clear();
}

void TDocumentFile::SetFormFields(PdfFieldNode* First)
{
    TModelLock Guard(*this);
    // The old fields go in every case, so a null list or a missing form permission leaves the
    // document without fields.
    FreeFormFieldsLocked();
    if (!First || !(Properties_.Permissions & PermissionFillForms))
        return;
    // All fields are stored before any are related to each other, since FieldLocked finds only
    // what is already in FormFields_.
    for (PdfFieldNode* Node = First; Node; Node = Node->next) {
        auto Field = std::make_unique<TFormField>();
        Field->Assign(Node);
        FormFields_.push_back(std::move(Field));
    }
    // The buttons of a group know each other through their kid lists.
    for (const std::unique_ptr<TFormField>& Field : FormFields_)
        for (const std::int32_t Kid : Field->SiblingObjNums())
            if (Kid != Field->ObjNum && FieldLocked(Kid))
                Field->AddRelated(Kid);
    // Each page has to be marked first: LinkFormFieldWidgets skips the pages that carry no mark.
    for (std::size_t Number = 1; Number < Pages_.size(); ++Number)
        Pages_[Number]->SetFieldLinkPending();
    FieldLinkPending_ = true;
    // This takes the model lock a second time, as the field walks below also do, so the lock must
    // stay re-entrant.
    LinkFormFieldWidgets();
}

bool TDocumentFile::IsAcroForm() const
{
    TModelLock Guard(*this);
    return !FormFields_.empty();
}

std::int32_t TDocumentFile::FormFieldCount() const
{
    TModelLock Guard(*this);
    return static_cast<std::int32_t>(FormFields_.size());
}

TFieldLookup TDocumentFile::FieldLookupLocked() const
{
    // The returned function takes no lock of its own and keeps a pointer to this document; use it
    // only while the model lock is held.
    return [this](std::int32_t ObjNum) { return FieldLocked(ObjNum); };
}

TFormField* TDocumentFile::FieldLocked(std::int32_t ObjNum) const
{
    // Object number 0 stands for no field and never matches.
    if (ObjNum == 0)
        return nullptr;
    const auto Found = std::find_if(FormFields_.begin(), FormFields_.end(),
                                    [&](const std::unique_ptr<TFormField>& F) { return F->ObjNum == ObjNum; });
    return Found == FormFields_.end() ? nullptr : Found->get();
}

TFieldRef TDocumentFile::FormFieldAt(std::int32_t Index)
{
    TModelLock Guard(*this);
    if (Index < 0 || static_cast<std::size_t>(Index) >= FormFields_.size())
        return {};
    // The reference carries the object number and not a pointer, as SetFormFields replaces the
    // field objects.
    return {*this, FormFields_[static_cast<std::size_t>(Index)]->ObjNum};
}

TFieldRef TDocumentFile::FormField(std::int32_t ObjNum)
{
    TModelLock Guard(*this);
    return FieldLocked(ObjNum) ? TFieldRef(*this, ObjNum) : TFieldRef();
}

TFieldRef TDocumentFile::GetFormField(const TAnnotation* Annotation)
{
    TModelLock Guard(*this);
    const TFormField* Field = FormFieldOfLocked(Annotation);
    return Field ? TFieldRef(*this, Field->ObjNum) : TFieldRef();
}

// Although const, this links the widget on its page as a side effect. The link is made through the
// annotation's Id, so the annotation passed in is not touched.
TFormField* TDocumentFile::FormFieldOfLocked(const TAnnotation* Annotation) const
{
    if (!Annotation || Annotation->FieldObjNum == 0)
        return nullptr;
    TFormField* Field = FieldLocked(Annotation->FieldObjNum);
    if (!Field)
        return nullptr;
    // The page's own widget is linked for good, so that its rendering
    // follows the field.
    if (TDocumentPage* Page = PageLocked(Annotation->Page))
        Page->LinkFormField(Annotation->Id, *Field);
    return Field;
}

// Annotation is both the start and the result: it moves to the widget found and keeps its value
// when there is none. The model lock is held for the whole walk, so the pages cannot change
// between two steps.
TFieldRef TDocumentFile::GetFormFieldNext(TAnnotationSnapshot& Annotation, bool IncludeReadOnly)
{
    TModelLock Guard(*this);
    if (FormFields_.empty())
        return {};
    for (TAnnotationSnapshot Next = GetNextAnnotation(Annotation.get()); Next; Next = GetNextAnnotation(Next.get())) {
        if (Next->FieldObjNum == 0)
            continue;
        const TFormField* Field = FormFieldOfLocked(Next.get());
        // A read-only field is passed over unless asked for, but its widget has been linked by
        // then.
        if (Field && (!Field->ReadOnly || IncludeReadOnly)) {
            Annotation = Next;
            return {*this, Field->ObjNum};
        }
    }
    return {};
}

TFieldRef TDocumentFile::GetFormFieldPrev(TAnnotationSnapshot& Annotation, bool IncludeReadOnly)
{
    TModelLock Guard(*this);
    if (FormFields_.empty())
        return {};
    // Every step starts from the widget just looked at, so skipped ones are not visited twice.
    for (TAnnotationSnapshot Previous = GetPrevAnnotation(Annotation.get()); Previous;
         Previous = GetPrevAnnotation(Previous.get())) {
        if (Previous->FieldObjNum == 0)
            continue;
        const TFormField* Field = FormFieldOfLocked(Previous.get());
        if (Field && (!Field->ReadOnly || IncludeReadOnly)) {
            Annotation = Previous;
            return {*this, Field->ObjNum};
        }
    }
    return {};
}

bool TDocumentFile::HasChangedFields() const
{
    TModelLock Guard(*this);
    return std::any_of(FormFields_.begin(), FormFields_.end(),
                       [](const std::unique_ptr<TFormField>& Field) { return Field->Changed.load(); });
}

void TDocumentFile::CommitChangedFields(PdfDocHandle* Handle)
{
    TModelLock Guard(*this);
    // Unchanged fields are not written. The lookup lets a field being committed find others by
    // object number under the lock held here.
    for (const std::unique_ptr<TFormField>& Field : FormFields_)
        if (Field->Changed)
            Field->Commit(Handle, false, FieldLookupLocked());
}

void TDocumentFile::CommitWidgets(std::int32_t Number, const TAnnotationList& Widgets, PdfDocHandle* Handle)
{
    TModelLock Guard(*this);
    // Entries may be null. Only a widget with a field state whose field still exists and has
    // changed leads to a commit.
    for (const std::shared_ptr<TAnnotation>& Widget : Widgets)
        if (TFormField* Field = Widget && Widget->FieldState ? FieldLocked(Widget->FieldObjNum) : nullptr;
            Field && Field->Changed)
            Field->Commit(Handle, false, FieldLookupLocked());
    // The page of the widgets, whatever its number now: they may have moved
    // with it since they were handed out.
    if (TDocumentPage* Page = PageLocked(Number)) {
        const auto PageGuard = Page->LockUnder(Guard.Proof());
        Page->MarkWidgetsRendered(Widgets);
    } else {
        // The page is gone, so there is no page lock to take and the widgets are marked directly.
        for (const std::shared_ptr<TAnnotation>& Widget : Widgets)
            if (Widget)
                Widget->MarkRendered();
    }
}

void TDocumentFile::NotifyWidgetPagesLocked(const TFormField& Field) const
{
    // A change in one button can alter how the others of its group look, so pages showing any of
    // them are reported as well. The list is a copy; the field's own stays as it is.
    std::vector<std::int32_t> Shown = Field.Related;
    Shown.push_back(Field.ObjNum);
    for (std::size_t Number = 1; Number < Pages_.size(); ++Number) {
        const TDocumentPage& Page = *Pages_[Number];
        if (Page.Built() && Page.HasWidgetOf(Shown))
            NotifyLocked({TNotification::PageChanged, static_cast<std::int32_t>(Number)});
    }
}

void TDocumentFile::LinkFormFieldWidgets()
{
    TModelLock Guard(*this);
    if (!FieldLinkPending_)
        return;
    // Without fields there is nothing to link, now or when further pages are built.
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
