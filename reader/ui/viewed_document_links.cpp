// The viewed document's answers to clicks on a page: links and bookmarks run
// their actions, widgets open the field editor, markup annotations show
// their thread, and the views' context menus pop up.
#include "reader/ui/viewed_document.h"

#include "reader/document/annotation.h"
#include "reader/document/form_field.h"
#include "reader/document/permissions.h"
#include "reader/ui/annotation_dialog.h"
#include "reader/ui/field_editor.h"
#include "reader/ui/form_filling.h"
#include "reader/ui/link_actions.h"
#include "reader/ui/page_view.h"

#include <QTimer>

namespace kstv {

// The first two DestValues go into the action; the third stays behind, as RunAction works from one
// point at most.
TLinkAction BookmarkAction(const TBookmarkData& Data)
{
    return {Data.ActionKind, Data.DestPage, Data.FitType, Data.DestValues[0], Data.DestValues[1], Data.Target};
}

// Fills the same six places as BookmarkAction, so a clicked link and a bookmark run through the
// same RunAction.
TLinkAction LinkAction(const TAnnotation& Link)
{
    return {Link.Values8[0], Link.TargetPage, Link.Values1[0], Link.Values1[1], Link.Values1[2], Link.Text1};
}

void TViewedDocument::RunAction(const TLinkAction& Action)
{
    switch (Action.Kind) {
    case LinkActionGoTo: {
        // Pages count from 1. The check precedes the zoom, so in a document of 10 pages a
        // destination of 0 or 11 changes neither page nor zoom.
        if (!Model_ || Action.DestPage < 1 || Action.DestPage > GetPageCount()) {
            return;
        }
        const TGoToPlan Plan = PlanGoTo(Action, ZoomMode_);
        // The zoom is set before the point is worked out: ShowPage takes view pixels, and a point
        // converted at the old zoom would land elsewhere.
        switch (Plan.Zoom) {
        case TFitZoom::FitPage: ZoomDocFitToPage(); break;
        case TFitZoom::FitWidth: ZoomDocFitToWidth(); break;
        case TFitZoom::FitHeight: ZoomDocFitToHeight(); break;
        case TFitZoom::Keep: break;
        }
        if (Plan.Scroll) {
            // Without a point both stay -1, which ShowPage takes as the page's edge; with one,
            // PageToDevicePoint converts them in place.
            std::int64_t X = -1, Y = -1;
            if (Plan.UsePoint) {
                X = Action.Left;
                Y = Action.Top;
                Model_->PageToDevicePoint(Action.DestPage, X, Y, DocumentViewKind);
            }
            ShowPage(Action.DestPage, X, Y);
        } else {
            SetCurrentPage(Action.DestPage);
        }
        break;
    }
    case LinkActionGoToFile: {
        if (Action.Target.empty() || !OnOpenLink) {
            return;
        }
        const std::filesystem::path Linking(Path_);
        // A relative target is looked up from this document's own path. DestPage goes on
        // unchecked, since it counts pages of the other file.
        if (const auto File = LinkedDocument(Action.Target, Linking)) {
            OnOpenLink(*this, File->u16string(), Action.DestPage);
        }
        break;
    }
    case LinkActionOpenAddress:
        if (const auto Url = OpenableAddress(Action.Target)) {
            OpenAddress(*Url);
        }
        break;
    default: break;
    }
}

void TViewedDocument::viewDocHotSpotSelect(std::int32_t PageNumber, bool& Repaint, std::int32_t LinkIndex)
{
    // Stays false on every path: a changed field is redrawn through FormFilling_->Refresh instead.
    Repaint = false;
    if (!Model_) {
        return;
    }
    const TAnnotationSnapshot Annotation = Model_->GetAnnotation(PageNumber, LinkIndex);
    if (!Annotation) {
        return;
    }
    TMViewFieldEditor& Editor = DocView_->FieldEditor();
    // A click on another annotation of whatever kind, a link included, closes the open editor; a
    // click on the field being edited leaves it open.
    if (Editor.Control() && Editor.Annotation().Id != Annotation->Id) {
        Editor.Close();
    }
    if (Annotation->Kind == POWERDOC_ANNOT_WIDGET) {
        TFieldRef Field = Model_->GetFormField(Annotation.get());
        // The order matters: a read-only field never gets an editor, and Kind tells of this field
        // only once SetupEditor has succeeded. Other kinds of editor stay open without a toggle.
        if (Field && !Field.ReadOnly() && FormFilling_->SetupEditor(Annotation.get(), Field) &&
            Editor.Kind() == FieldEditorButton) {
            // The overlay's own click commits the toggle (and springs a push
            // button back); the click on the page toggles here.
            FormFilling_->ToggleButton(Field);
            FormFilling_->Refresh();
            if (Editor.SubKind() == 1) {
                const std::int32_t FieldObjNum = Field.ObjNum();
                // The second toggle undoes the first after 50 ms. The field is looked up again by
                // object number because the document may be closed or the field gone by then; with
                // this as context, the timer is dropped when the object is destroyed.
                QTimer::singleShot(50, this, [this, FieldObjNum] {
                    if (!Model_) {
                        return;
                    }
                    if (TFieldRef Pushed = Model_->FormField(FieldObjNum)) {
                        Pushed.ToggleState();
                        FormFilling_->Refresh();
                    }
                });
            }
        }
    } else if (TAnnotationThread::IsThreadKind(Annotation->Kind)) {
        EditAnnotation(*Annotation, PageNumber);
    } else if (Annotation->Kind == POWERDOC_ANNOT_LINK) {
        RunAction(LinkAction(*Annotation));
    }
}

bool TViewedDocument::EditAnnotation(const TAnnotation& Annotation, std::int32_t Page)
{
    if (!Model_ || !HasPermission(PermissionFillForms)) {
        return false;
    }
    // List holds bare pointers into these snapshots, so the vector has to outlive the dialog.
    const std::vector<TAnnotationSnapshot> Annotations = Model_->GetPageAnnotations(Page);
    std::vector<const TAnnotation*> List;
    const TAnnotation* Clicked = nullptr;
    for (const TAnnotationSnapshot& Snapshot : Annotations) {
        List.push_back(Snapshot.get());
        if (Snapshot->Id == Annotation.Id) {
            Clicked = Snapshot.get();
        }
    }
    TAnnotationDlg Dialog(Owner_);
    bool Shown = false;
    // The page's own snapshot with the same Id is preferred, so that Clicked points into List; the
    // caller's annotation stands in when the page no longer has it.
    if (!Dialog.LoadAnnotations({}, Shown, Clicked ? Clicked : &Annotation, List) || !Shown) {
        return false;
    }
    return Dialog.exec() == QDialog::Accepted;
}

void TViewedDocument::DocViewContextMenu(QPoint ScreenPoint, std::int32_t PageNumber)
{
    if (!PagePopupMenu || ScreenPoint.x() == -1 || ScreenPoint.y() == -1) {
        return;
    }
    // The page under the pointer becomes current before the menu opens, so commands on the current
    // page act on the one clicked.
    if (PageNumber != CurrentPage_) {
        SetCurrentPage(PageNumber);
    }
    PagePopupMenu->popup(ScreenPoint);
}

void TViewedDocument::ThumbViewContextMenu(QPoint ScreenPoint)
{
    if (ThumbPopupMenu) {
        ThumbPopupMenu->popup(ScreenPoint);
    }
}

} // namespace kstv
