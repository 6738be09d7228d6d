// One form field of the document in the reader's model (TFormField): its
// kind of in-place editor, the value read from the engine, the value being
// edited and the value last written, the related buttons of its group and
// the widget annotations linked to it. Text is UTF-8 throughout, as the
// engine's field records and setters take it.
//
// Threads: values are edited on the user-interface thread and committed on
// the render thread. A field belongs to the model's list and is reached only
// through the model (TFieldRef), under the model's lock; it takes no lock of
// its own. Changed and CommitCount are also read without it, by the widgets
// deciding what to render: they live in a small shared record
// (TFieldRenderState) that a widget holds in place of a pointer to its field.
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kstv {

class TAnnotation;

struct TFormFieldValue {
    bool State = false;         // a button's on state
    std::int32_t Index = -1;    // a combo box's selected option; -1 none
    std::string Text;           // a text field's or combo box's text, or a list box's selection mask
    std::int32_t Count = 0;     // a text field's maximum length or a choice field's option count; 0 none
    std::int32_t TopIndex = -1; // a list box's first visible option; -1 unset

    bool operator==(const TFormFieldValue&) const = default;
};

enum TFieldEditorKind : std::int32_t {
    EditorNone = 0,
    EditorText = 1,
    EditorRichText = 2,
    EditorMultiLineText = 3,
    EditorRichMultiLineText = 4,
    EditorCheckBox = 5,
    EditorRadioButton = 6,
    EditorPushButton = 7,
    EditorListBox = 8,
    EditorComboBox = 9,
};

// What the widgets of a field read without the model's lock.
struct TFieldRenderState {
    std::atomic<bool> Changed{false};
    std::atomic<std::int32_t> CommitCount{0};
};

// How a field's editor shows it, copied from the engine's record.
struct TFieldLayout {
    std::int32_t Quadding = 0;           // a text field's: 1 left, 2 centred, 3 right
    double FontSize = 0;                 // the default appearance's font size; 0 none
    bool MultiSelect = false;            // a list box that selects several options
    bool Editable = false;               // a combo box that takes typed text
    std::vector<std::u16string> Options; // a choice field's option texts
};

class TFormField;

// Finds a field of the same list by its object number; null when the list
// has none. The model's is valid under its lock only.
using TFieldLookup = std::function<TFormField*(std::int32_t ObjNum)>;

class TFormField {
    std::shared_ptr<TFieldRenderState> State_ = std::make_shared<TFieldRenderState>();

public:
    std::int32_t ObjNum = 0;
    std::int32_t FieldType = 0;
    std::uint32_t FieldFlags = 0;
    std::int32_t EditorKind = EditorNone;
    std::atomic<bool>& Changed = State_->Changed; // Current differs from what the engine holds
    bool ReadOnly = true;
    TFormFieldValue Initial;
    TFormFieldValue Current;
    TFormFieldValue Committed;
    std::vector<std::int32_t> Related; // the object numbers of the other fields of a button group
    std::vector<std::int32_t> Widgets; // the object numbers of the linked widget annotations
    std::atomic<std::int32_t>& CommitCount = State_->CommitCount;

    TFormField() = default;
    TFormField(const TFormField&) = delete;
    TFormField& operator=(const TFormField&) = delete;

    // Takes the engine's node (not owned: it lives as long as the model's
    // field list) and reads the field's kind and values from it.
    void Assign(PdfFieldNode* FieldNode);
    // The field's full name as the engine read it.
    std::u16string FullName() const;
    // The object numbers a button's record names as its group's kids; none
    // for another kind or a record whose count is broken.
    std::vector<std::int32_t> SiblingObjNums() const;
    // An object number of another field of the group; 0 adds nothing.
    void AddRelated(std::int32_t ObjNum);
    bool LinkWidget(TAnnotation* Widget);
    void UnlinkWidget(TAnnotation* Widget);
    void RevertToCommitted();
    TFieldLayout Layout() const;

    std::int32_t GetSelectedIndex() const;
    std::string GetText() const;
    std::int32_t GetCount() const;
    std::int32_t GetTopIndex() const;
    bool IsOptionSelected(std::int32_t Option) const;
    bool GetState() const;

    // Buttons. A radio button that is on turns the other buttons of its group
    // off, except those that turn on with it; one turned off leaves them off.
    // The group's fields are found through Group (none without it).
    void SetState(bool State, bool Propagate, const TFieldLookup& Group = {});
    // A radio button of a group in unison (every button with one on state,
    // or the group's flag) that shares this button's on state.
    bool TurnsOnWith(const TFormField& Other) const;
    void SetStateRaw(bool State);
    void ToggleState(const TFieldLookup& Group = {});
    void SetSelectedIndex(std::int32_t Index);
    void SetText(const std::string& Text);
    void SetTopIndex(std::int32_t Index);
    void SetOptionSelected(std::int32_t Option, bool Selected);
    void SetComboValue(std::int32_t Index, const std::string& Text);

    // Writes Current into the engine document when Changed (or Force), then
    // commits the related fields (found through Group) that are changed. A
    // value the engine refuses is not counted as committed: the field takes
    // the engine's value again.
    void Commit(PdfDocHandle* Handle, bool Force, const TFieldLookup& Group = {});

    // The value the engine's records hold for the field, by its editor kind.
    TFormFieldValue ReadEngineValue() const;

private:
    bool WriteToEngine(PdfDocHandle* Handle, const TFormFieldValue& Value) const;

    PdfFieldNode* Node_ = nullptr;
    void* Info_ = nullptr; // the node's type record
};

// Text cut to at most Count characters (code points), never inside one.
std::string CutToCharacters(const std::string& Text, std::int32_t Count);

} // namespace kstv
