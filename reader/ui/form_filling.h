// Form filling in place: which editor a form field gets, how the editor is
// filled from the field's value, placed and scaled over the field, how its
// value goes back into the field, Tab and Shift+Tab to the next and previous
// field that may be edited, Esc to the last committed value. The viewed
// document owns one per document view and hands it the view's field editor
// events; everything runs on the user-interface thread.
//
// Field values are read and written through TFieldRef, which takes the
// model's lock; the field's type record (alignment, font size, option texts)
// is read under the same lock.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <utility>

namespace kstv {

class TAnnotation;
class TDocMView;
class TDocumentFile;
class TFieldRef;

// The editor (kind, sub-kind) for a field's editor kind; kind 0 for none.
std::pair<std::uint8_t, std::uint8_t> FieldEditorFor(std::int32_t EditorKind);

class TFormFilling {
public:
    // Model gives the document's model (null without a document).
    TFormFilling(TDocMView& View, std::function<TDocumentFile*()> Model);
    // Takes the editor's events back when the view is still there.
    ~TFormFilling();
    TFormFilling(const TFormFilling&) = delete;
    TFormFilling& operator=(const TFormFilling&) = delete;
    // Routes the view's field editor events here.
    void Attach();

    // Opens the editor on a widget and its field; false when the field gets
    // none.
    bool SetupEditor(const TAnnotation* Annotation, const TFieldRef& Field);
    // Writes the field's changed value into the open control.
    void Refresh();
    // Places and sizes the open control over its field at the view's zoom
    // and scroll position.
    void Scale();
    void Commit(bool& Changed);
    // Turns a button over with its group; the model tells the views of every
    // page with a widget of the group, which they repaint.
    void ToggleButton(const TFieldRef& Field);
    void NextField();
    void PrevField();
    void Cancel();

private:
    TFieldRef OpenField() const;
    void Step(bool Forward);

    QPointer<TDocMView> ViewGuard_;
    TDocMView& View_;
    std::function<TDocumentFile*()> Model_;
};

} // namespace kstv
