/*
 * Carries values between a form field and the one native control open over it. SetupEditor opens
 * the control, fills it, has Scale place it and then shows it; Commit writes the control back into
 * the field, and Refresh writes a changed field into the control. The Opening and Refreshing flags
 * of the editor keep those writes from returning as commits. No field is remembered here:
 * OpenField looks it up again from the number the editor holds, so each operation starts by
 * testing whether a field is still open.
 */
#include "reader/ui/form_filling.h"

#include "reader/document/annotation.h"
#include "reader/document/document_file.h"
#include "reader/document/document_page.h"
#include "reader/document/form_field.h"
#include "reader/ui/field_editor.h"
#include "reader/ui/page_view.h"
#include "reader/ui/sizeable_combo_box.h"

#include "quorvel/fonts.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextOption>

#include <cmath>
#include <limits>
#include <memory>

namespace kstv {

namespace {

QString Utf8(const std::string& Text) { return QString::fromStdString(Text); }

// The texts of a choice field's options, at most Count.
QStringList OptionTexts(const TFieldLayout& Layout, std::int32_t Count)
{
    QStringList Texts;
    // Bounded by Count and by the option list, whichever is shorter; a Count of 0 or less gives an
    // empty list.
    for (std::int32_t I = 0; I < Count && static_cast<std::size_t>(I) < Layout.Options.size(); ++I) {
        Texts << QString::fromStdU16String(Layout.Options[static_cast<std::size_t>(I)]);
    }
    return Texts;
}

// A font height in pixels from a size in page units at zoom Z; nothing for
// a size that gives no height (the control's own font stays then).
std::optional<int> PixelHeight(double Size, double Zoom)
{
    // A size of 12 at zoom 1.5 gives 12 * 1.5 * 0.9 = 16.2, hence 16 pixels. The sign is dropped,
    // and the negated test below also turns away NaN, which fails every comparison.
    const double F = std::trunc(std::fabs(Size * Zoom * 0.9));
    if (!(F >= 1) || F > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(F);
}

void SetPixelHeight(QWidget* Control, std::optional<int> Height)
{
    if (!Control || !Height) {
        return;
    }
    QFont Font = Control->font();
    Font.setPixelSize(*Height);
    Control->setFont(Font);
}

} // namespace

// The three button kinds share one overlay control and differ in the sub-kind, by which the editor
// knows a push button (1). An unlisted kind gives FieldEditorNone, and SetupEditor then opens
// nothing.
std::pair<std::uint8_t, std::uint8_t> FieldEditorFor(std::int32_t EditorKind)
{
    switch (EditorKind) {
    case EditorText: return {FieldEditorText, 0};
    case EditorMultiLineText: return {FieldEditorMemo, 0};
    case EditorCheckBox: return {FieldEditorButton, 2};
    case EditorRadioButton: return {FieldEditorButton, 3};
    case EditorPushButton: return {FieldEditorButton, 1};
    case EditorListBox: return {FieldEditorList, 0};
    case EditorComboBox: return {FieldEditorCombo, 0};
    default: return {FieldEditorNone, 0};
    }
}

TFormFilling::TFormFilling(TDocMView& View, std::function<TDocumentFile*()> Model)
    : ViewGuard_(&View), View_(View), Model_(std::move(Model))
{}

TFormFilling::~TFormFilling()
{
    // The handlers capture this, so they must not outlive the object. The view's own OnRepaint is
    // left in place, as Attach never set it.
    if (ViewGuard_) {
        TMViewFieldEditor& Editor = View_.FieldEditor();
        Editor.OnCommit = nullptr;
        Editor.OnNextField = nullptr;
        Editor.OnPrevField = nullptr;
        Editor.OnCancel = nullptr;
        Editor.OnClosed = nullptr;
        Editor.OnScale = nullptr;
    }
}

void TFormFilling::Attach()
{
    TMViewFieldEditor& Editor = View_.FieldEditor();
    Editor.OnCommit = [this](bool& Changed) { Commit(Changed); };
    Editor.OnNextField = [this](std::int32_t) { NextField(); };
    Editor.OnPrevField = [this](std::int32_t) { PrevField(); };
    Editor.OnCancel = [this](int&) { Cancel(); };
    Editor.OnClosed = [] {};
    Editor.OnScale = [this] { Scale(); };
}

TFieldRef TFormFilling::OpenField() const
{
    // An empty reference means no model, no open control or no field number; callers test for it
    // before they touch the control.
    TDocumentFile* Model = Model_();
    const TMViewFieldEditor& Editor = View_.FieldEditor();
    if (!Model || !Editor.Control() || Editor.Field() == 0) {
        return {};
    }
    return Model->FormField(Editor.Field());
}

bool TFormFilling::SetupEditor(const TAnnotation* Annotation, const TFieldRef& Field)
{
    if (!Annotation || !Field) {
        return false;
    }
    const auto [Kind, SubKind] = FieldEditorFor(Field.EditorKind());
    if (Kind == FieldEditorNone) {
        return false;
    }
    TMViewFieldEditor& Editor = View_.FieldEditor();
    // Open sets Opening, so a change signal raised by the filling below cannot write a half-filled
    // control back into the field: Commit returns at once.
    Editor.Open(Kind, SubKind, {Annotation->Page, Annotation->Id}, Field.ObjNum());
    if (!Editor.Control()) {
        return false;
    }
    switch (Kind) {
    case FieldEditorText: Editor.TextEdit()->setText(Utf8(Field.GetText())); break;
    case FieldEditorMemo: {
        const std::int32_t Quadding = Field.Layout().Quadding;
        const Qt::Alignment Align = Quadding == 2 ? Qt::AlignHCenter : Quadding == 3 ? Qt::AlignRight : Qt::AlignLeft;
        QPlainTextEdit* Memo = Editor.Memo();
        Memo->setPlainText(Utf8(Field.GetText()));
        QTextOption Option = Memo->document()->defaultTextOption();
        Option.setAlignment(Align);
        Memo->document()->setDefaultTextOption(Option);
        break;
    }
    case FieldEditorList: {
        QListWidget* List = Editor.ListBox();
        const std::int32_t Count = Field.GetCount();
        const TFieldLayout Layout = Field.Layout();
        const bool Multi = Layout.MultiSelect;
        const QStringList Texts = OptionTexts(Layout, Count);
        // The mode is set before any item is selected, since the list applies it to each
        // selection.
        List->setSelectionMode(Multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        List->clear();
        List->addItems(Texts);
        bool Selected = false;
        for (int I = 0; I < List->count(); ++I) {
            // A single-selection list takes the first selected option: with options 1 and 3 marked
            // in the field, only 1 is selected here.
            const bool On = Field.IsOptionSelected(I) && (Multi || !Selected);
            List->item(I)->setSelected(On);
            Selected = Selected || On;
        }
        // The stored index may lie outside the list, where item() would give null.
        if (const std::int32_t Top = Field.GetTopIndex(); Top >= 0 && Top < List->count()) {
            List->scrollToItem(List->item(Top), QAbstractItemView::PositionAtTop);
        }
        break;
    }
    case FieldEditorCombo: {
        TSizeableComboBox* Combo = Editor.ComboBox();
        const TFieldLayout Layout = Field.Layout();
        const bool Editable = Layout.Editable;
        const QStringList Texts = OptionTexts(Layout, Field.GetCount());
        Combo->SetStyle(Editable ? 0 : 2);
        Combo->SetItems(Texts);
        Combo->SetItemIndex(Field.GetSelectedIndex());
        // The text goes in after the index, so the edit ends with the field's own text even when
        // that is none of the options.
        if (Editable && Combo->Edit()) {
            Combo->Edit()->setText(Utf8(Field.GetText()));
        }
        break;
    }
    default: break;
    }
    // Scale needs the control to be open, and runs while it is still hidden so that it first
    // appears in its place. Opening is cleared next, before the focus arrives and the user can
    // type.
    Scale();
    Editor.Flags.Opening = false;
    Editor.Control()->show();
    Editor.Control()->setFocus();
    return true;
}

void TFormFilling::Scale()
{
    TMViewFieldEditor& Editor = View_.FieldEditor();
    TDocumentFile* Model = Model_();
    const TFieldRef Field = OpenField();
    if (!Model || !Field) {
        return;
    }
    const std::int32_t PageNumber = Editor.Annotation().Page;
    const std::shared_ptr<const TDocumentPage> Page = Model->GetPage(PageNumber);
    // Looked up by page and Id on each call instead of being kept from SetupEditor, so the
    // rectangle is the model's present one; when the widget is gone the control stays where it is.
    const TAnnotationSnapshot Annotation = Page ? Model->FindAnnotation(PageNumber, Editor.Annotation().Id) : nullptr;
    if (!Annotation) {
        return;
    }
    const PdfRect& Block = Annotation->Block;
    // In page units, so the margin grows with the zoom: a text field from 100 to 200 is widened to
    // 99.5 to 200.5, a button to 98.5 to 201.5.
    const double Margin = Editor.Kind() == FieldEditorButton ? 1.5 : 0.5;
    // Widened on every side, whichever corner the file gives first.
    PdfRect Field1{std::min(Block.x1, Block.x2), std::min(Block.y1, Block.y2), std::max(Block.x1, Block.x2),
                   std::max(Block.y1, Block.y2)};
    const PdfRect Widen{-Margin, -Margin, Margin, Margin};
    const ViewRect Device = Page->FieldRectToDevice(Field1, &Widen);

    const double Zoom = Page->DocZoom();
    std::optional<int> Height;
    const TFieldLayout Layout = Field.Layout();
    if (Editor.Kind() == FieldEditorText || Editor.Kind() == FieldEditorMemo) {
        // Text and memo take any size but 0, list and combo only one above 1 in magnitude.
        // Otherwise Height stays empty and SetPixelHeight leaves the font alone.
        if (Layout.FontSize != 0) {
            Height = PixelHeight(Layout.FontSize, Zoom);
        }
    } else if (Editor.Kind() == FieldEditorList || Editor.Kind() == FieldEditorCombo) {
        if (std::fabs(Layout.FontSize) > 1) {
            Height = PixelHeight(Layout.FontSize, Zoom);
        }
    }
    SetPixelHeight(Editor.Control(), Height);

    std::int64_t Left = 0, Top = 0;
    for (const TDocPageInfo& Info : View_.Pages()) {
        if (Info.PageNumber == PageNumber) {
            // Page positions are in scrolled content, the control's in the view: a page at 300
            // scrolled by 120 starts at 180, and a field 40 into it is placed at 220.
            Left = Info.PageLeft - View_.ScrollX();
            Top = Info.PageTop - View_.ScrollY();
            break;
        }
    }
    // A field thinner than a pixel at this zoom still gets a control 1 pixel wide or high.
    Editor.Place(QRect(static_cast<int>(Left + Device.Left), static_cast<int>(Top + Device.Top),
                       std::max(1, Device.Right - Device.Left), std::max(1, Device.Bottom - Device.Top)));
}

void TFormFilling::ToggleButton(const TFieldRef& Field) { Field.ToggleState(); }

void TFormFilling::Commit(bool& Changed)
{
    // Set first, so that each early return reports no change.
    Changed = false;
    TMViewFieldEditor& Editor = View_.FieldEditor();
    const TFieldRef Field = OpenField();
    if (!Field || Editor.Flags.Opening || Editor.Flags.Refreshing) {
        return;
    }
    switch (Editor.Kind()) {
    case FieldEditorText: Field.SetText(Editor.TextEdit()->text().toStdString()); break;
    case FieldEditorMemo: Field.SetText(Editor.Memo()->toPlainText().toStdString()); break;
    case FieldEditorButton: ToggleButton(Field); break;
    case FieldEditorList: {
        QListWidget* List = Editor.ListBox();
        // The top row is the item at the viewport's corner; an empty list passes -1.
        const int Top = List->count() > 0 ? List->row(List->itemAt(0, 0)) : -1;
        Field.SetTopIndex(Top);
        // The count is read from the field and checked against the list as well, since the two may
        // differ in length and item() gives null past the end.
        for (std::int32_t I = 0, Count = Field.GetCount(); I < Count && I < List->count(); ++I) {
            Field.SetOptionSelected(I, List->item(I)->isSelected());
        }
        break;
    }
    case FieldEditorCombo: {
        TSizeableComboBox* Combo = Editor.ComboBox();
        // A combo without an edit part passes an empty text, leaving the index to carry the
        // choice.
        Field.SetComboValue(Combo->ItemIndex(), Combo->Edit() ? Combo->Edit()->text().toStdString() : std::string());
        break;
    }
    default: break;
    }
    // The field itself answers whether it changed; the control's old and new contents are not
    // compared here.
    Changed = Field.Changed();
}

void TFormFilling::Refresh()
{
    TMViewFieldEditor& Editor = View_.FieldEditor();
    const TFieldRef Field = OpenField();
    // An unchanged field is left alone, which keeps the caret and selection of a control the user
    // is working in.
    if (!Field || Editor.Flags.Opening || !Field.Changed()) {
        return;
    }
    // Writing into the control can raise its change signals; while this is set Commit ignores
    // them. The guard clears it on every way out, an exception included.
    Editor.Flags.Refreshing = true;
    struct Clear {
        TMViewFieldEditor& E;
        ~Clear() { E.Flags.Refreshing = false; }
    } Guard{Editor};
    switch (Editor.Kind()) {
    case FieldEditorText: Editor.TextEdit()->setText(Utf8(Field.GetText())); break;
    case FieldEditorMemo: Editor.Memo()->setPlainText(Utf8(Field.GetText())); break;
    case FieldEditorList: {
        QListWidget* List = Editor.ListBox();
        for (std::int32_t I = 0, Count = Field.GetCount(); I < Count && I < List->count(); ++I) {
            List->item(I)->setSelected(Field.IsOptionSelected(I));
        }
        break;
    }
    case FieldEditorCombo: {
        TSizeableComboBox* Combo = Editor.ComboBox();
        const QString Text = Utf8(Field.GetText());
        if (Combo->Style() == 0 && Combo->Edit() && !Text.isEmpty() && Text != Combo->Edit()->text()) {
            Combo->Edit()->setText(Text);
        }
        // Without a selected option the combo keeps its current index. An overlay has no value to
        // write and gets just the repaint below.
        if (const std::int32_t Index = Field.GetSelectedIndex(); Index >= 0) {
            Combo->SetItemIndex(Index);
        }
        break;
    }
    default: break;
    }
    Editor.Repaint();
}

void TFormFilling::Step(bool Forward)
{
    TDocumentFile* Model = Model_();
    TMViewFieldEditor& Editor = View_.FieldEditor();
    if (!Model) {
        return;
    }
    // The step starts from the widget the editor is open on, not from the field, as one field may
    // have several widgets.
    TAnnotationSnapshot Annotation = Model->FindAnnotation(Editor.Annotation().Page, Editor.Annotation().Id);
    if (!Annotation) {
        return;
    }
    // Annotation is the starting point of the search and is tested again after it, because
    // SetupEditor needs the widget that belongs to the field found. With no such field the present
    // editor stays open.
    const TFieldRef Field =
        Forward ? Model->GetFormFieldNext(Annotation, false) : Model->GetFormFieldPrev(Annotation, false);
    if (Field && Annotation) {
        SetupEditor(Annotation.get(), Field);
    }
}

void TFormFilling::NextField() { Step(true); }

void TFormFilling::PrevField() { Step(false); }

void TFormFilling::Cancel()
{
    const TFieldRef Field = OpenField();
    if (!Field) {
        return;
    }
    // The value is reverted and the area invalidated while the editor still knows its field and
    // rectangle; Close forgets them.
    Field.RevertToCommitted();
    View_.InvalidateFieldEditor();
    View_.FieldEditor().Close();
}

} // namespace kstv
