/*
 * Reads a form field's value out of the engine's records, lets it be edited in memory and writes
 * it back on commit. Assign settles the editor kind first, and that kind then steers how the value
 * is read, which setters act and which engine call writes it. Edits go to Current and are marked
 * by Changed; Commit copies Current to Committed when the engine accepts it and takes the engine's
 * value back when it refuses. Buttons of a group reach each other by object number, through a
 * lookup the caller supplies.
 */
#include "reader/document/form_field.h"

#include "reader/document/annotation.h"
#include "reader/document/engine_binding.h"

#include "platform/unicode_text.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace kstv {

namespace {

// Single bits tested against FieldFlags. Counted from 1, as PDF counts flag positions, they are
// bits 1, 13 and 26.
constexpr std::uint32_t FlagReadOnly = 0x1;
constexpr std::uint32_t FlagMultiLine = 0x1000;
constexpr std::uint32_t FlagRichText = 0x2000000;
// The most options taken from an engine record.
constexpr std::int32_t MaxOptions = 1 << 20;
// The most kids a button record may name; more is taken as a broken record.
constexpr std::int32_t MaxSiblings = 1 << 16;

// A range test: it relies on the check box, radio button and push button kinds staying adjacent in
// TFieldEditorKind, now 5 to 7.
bool IsButtonKind(std::int32_t Kind) { return Kind >= EditorCheckBox && Kind <= EditorPushButton; }
// The two rich text kinds are left out, so the text getters and setters below do nothing for them.
bool IsTextKind(std::int32_t Kind) { return Kind == EditorText || Kind == EditorMultiLineText; }

// Constructing a std::string from a null pointer is undefined, so a missing engine string becomes
// an empty one here.
std::string Bytes(const char* Text) { return Text ? std::string(Text) : std::string(); }

// Options of a choice record: none unless the record gives a sane count and the array.
std::int32_t OptionCount(const PdfChoiceFieldInfo* Info)
{
    // A count above the limit gives 0 and is not clamped, so a broken record is treated as having
    // no options. Loops over the options take their bound from here.
    if (!Info || !Info->options || Info->optionCount <= 0 || Info->optionCount > MaxOptions)
        return 0;
    return Info->optionCount;
}

// The form in which option texts are matched: " green" and "GREEN " compare equal.
QString Comparable(const std::string& Text) { return QString::fromUtf8(Text).trimmed().toUpper(); }

// A carriage return not followed by a line feed gets one.
std::string WithLineFeeds(const std::string& Text)
{
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t K = 0; K < Text.size(); ++K) {
        Out.push_back(Text[K]);
        // "a\rb" becomes "a\r\nb", and a return at the very end gets its line feed too. A pair
        // that is already whole stays as it is.
        if (Text[K] == '\r' && (K + 1 == Text.size() || Text[K + 1] != '\n'))
            Out.push_back('\n');
    }
    return Out;
}

// Carriage return and line feed pairs become a carriage return.
std::string WithoutLineFeeds(const std::string& Text)
{
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t K = 0; K < Text.size(); ++K) {
        Out.push_back(Text[K]);
        // Skips the line feed of a pair, so "a\r\nb" becomes "a\rb"; a line feed standing alone is
        // kept. This undoes WithLineFeeds before a value goes to the engine.
        if (Text[K] == '\r' && K + 1 < Text.size() && Text[K + 1] == '\n')
            ++K;
    }
    return Out;
}

} // namespace

std::string CutToCharacters(const std::string& Text, std::int32_t Count)
{
    // Zero or less means no limit, matching a text field whose record gives no maximum length.
    if (Count <= 0)
        return Text;
    std::size_t At = 0;
    for (std::int32_t Characters = 0; At < Text.size() && Characters < Count; ++Characters) {
        char32_t Code = 0;
        const std::size_t Length = platform::DecodeUtf8(Text, At, Code);
        // At counts bytes while Characters counts code points: with Count 2, "aéb" stops at byte
        // 3, after the two-byte é. When nothing decodes, one byte is stepped over as a character,
        // so the loop always advances.
        At += Length == 0 ? 1 : Length;
    }
    return Text.substr(0, At);
}

// Refills the field from a node, or empties it when given null. Related, Widgets and CommitCount
// are left alone, and the shared record stays the same object, so linked widgets see the reset of
// Changed.
void TFormField::Assign(PdfFieldNode* FieldNode)
{
    Changed = false;
    Node_ = FieldNode;
    ObjNum = FieldNode ? FieldNode->objNum : 0;
    FieldType = FieldNode ? FieldNode->fieldType : 0;
    FieldFlags = FieldNode ? FieldNode->fieldFlags : 0;
    Info_ = FieldNode ? FieldNode->typeInfo : nullptr;

    EditorKind = EditorNone;
    if (Info_) {
        switch (FieldType) {
        case PdfFieldTypePushButton: EditorKind = EditorPushButton; break;
        case PdfFieldTypeCheckBox: EditorKind = EditorCheckBox; break;
        case PdfFieldTypeRadio: EditorKind = EditorRadioButton; break;
        case PdfFieldTypeText: {
            const bool MultiLine = FieldFlags & FlagMultiLine;
            if (FieldFlags & FlagRichText)
                EditorKind = MultiLine ? EditorRichMultiLineText : EditorRichText;
            else
                EditorKind = MultiLine ? EditorMultiLineText : EditorText;
            break;
        }
        case PdfFieldTypeChoice: {
            // Info_ is untyped, so FieldType decides which record it may be cast to. A list box
            // needs options to get an editor, while a combo box needs options or typed entry;
            // otherwise the kind stays EditorNone.
            const auto* Choice = static_cast<const PdfChoiceFieldInfo*>(Info_);
            const bool HasOptions = OptionCount(Choice) > 0;
            if (!Choice->isCombo && HasOptions)
                EditorKind = EditorListBox;
            else if (Choice->isCombo && (Choice->isEditable || HasOptions))
                EditorKind = EditorComboBox;
            break;
        }
        default: break;
        }
    }

    // Must come after EditorKind is set, since ReadEngineValue switches on it. All three values
    // start equal, so a revert before the first commit returns to what was read.
    Initial = Current = Committed = ReadEngineValue();

    // A field is read-only unless proved otherwise: it needs a widget node without the read-only
    // flag and a known type. A choice field also needs one of the two choice editors.
    if (!FieldNode || FieldNode->isWidget == 0 || (FieldFlags & FlagReadOnly))
        ReadOnly = true;
    else if (FieldType >= PdfFieldTypePushButton && FieldType <= PdfFieldTypeText)
        ReadOnly = false;
    else if (FieldType == PdfFieldTypeChoice)
        ReadOnly = EditorKind != EditorListBox && EditorKind != EditorComboBox;
    else
        ReadOnly = true;
}

std::u16string TFormField::FullName() const
{
    return Node_ && Node_->fullName ? std::u16string(Node_->fullName) : std::u16string();
}

std::vector<std::int32_t> TFormField::SiblingObjNums() const
{
    // The type range must cover button types only, because the cast below trusts it.
    if (FieldType < PdfFieldTypePushButton || FieldType > PdfFieldTypeRadio || !Info_)
        return {};
    const auto* Button = static_cast<const PdfButtonFieldInfo*>(Info_);
    if (!Button->siblingObjNums || Button->siblingCount <= 0 || Button->siblingCount > MaxSiblings)
        return {};
    return {Button->siblingObjNums, Button->siblingObjNums + Button->siblingCount};
}

TFormFieldValue TFormField::ReadEngineValue() const
{
    TFormFieldValue V;
    // The value read starts at the first line, unlike the structure's own default of -1 for unset.
    V.TopIndex = 0;
    if (!Node_ || !Info_)
        return V;
    switch (EditorKind) {
    case EditorText:
    case EditorMultiLineText: {
        const auto* Text = static_cast<const PdfTextFieldInfo*>(Info_);
        // A negative maximum is stored as 0, which CutToCharacters takes as no limit.
        V.Count = std::max(Text->maxLen, 0);
        std::string Value = Bytes(Text->value);
        if (Value.empty())
            Value = Bytes(Text->defaultValue);
        // With a maximum of 3, a single-line "abcde" is read as "abc". Multi-line text gets full
        // line ends instead, which WriteToEngine takes out again.
        V.Text = EditorKind == EditorText ? CutToCharacters(Value, V.Count) : WithLineFeeds(Value);
        break;
    }
    case EditorCheckBox:
    case EditorRadioButton:
    case EditorPushButton: V.State = static_cast<const PdfButtonFieldInfo*>(Info_)->isOn != 0; break;
    case EditorListBox: {
        const auto* Choice = static_cast<const PdfChoiceFieldInfo*>(Info_);
        V.TopIndex = Choice->topIndex;
        V.Count = OptionCount(Choice);
        // The mask has one character per option: three options with the second selected give " S
        // ". Count and the mask's length therefore agree.
        V.Text.assign(static_cast<std::size_t>(V.Count), ' ');
        for (std::int32_t K = 0; K < V.Count; ++K)
            if (Choice->options[K].selected)
                V.Text[static_cast<std::size_t>(K)] = 'S';
        break;
    }
    case EditorComboBox: {
        const auto* Choice = static_cast<const PdfChoiceFieldInfo*>(Info_);
        V.Count = OptionCount(Choice);
        for (std::int32_t K = 0; K < V.Count; ++K) {
            if (Choice->options[K].selected) {
                V.Index = K;
                // A combo box holds one option, so the first one flagged wins.
                break;
            }
        }
        // For an editable box the text value outranks the flags. With options "Red" and "Green",
        // the value "green" gives Index 1 and an empty Text, while "Blue" gives Index -1 and Text
        // "Blue".
        if (Choice->isEditable) {
            std::string Value = Bytes(Choice->value);
            if (Value.empty())
                Value = Bytes(Choice->defaultValue);
            if (!Value.empty()) {
                const QString Wanted = Comparable(Value);
                std::int32_t Match = -1;
                for (std::int32_t K = 0; K < V.Count && Match < 0; ++K)
                    if (Comparable(Bytes(Choice->options[K].text)) == Wanted)
                        Match = K;
                if (Match >= 0) {
                    V.Index = Match;
                } else {
                    V.Text = Value;
                    V.Index = -1;
                }
            }
        }
        break;
    }
    default: break;
    }
    return V;
}

void TFormField::AddRelated(std::int32_t Other)
{
    // Duplicates are not filtered, so a caller that adds a number twice has that field visited
    // twice.
    if (Other != 0)
        Related.push_back(Other);
}

bool TFormField::LinkWidget(TAnnotation* Widget)
{
    if (!Widget || Widget->FieldObjNum != ObjNum)
        return false;
    // Linking twice lists the widget once, which is why UnlinkWidget can stop at the first match.
    if (std::find(Widgets.begin(), Widgets.end(), Widget->ObjNum) == Widgets.end())
        Widgets.push_back(Widget->ObjNum);
    // The widget shares ownership of the record, so it can read Changed and CommitCount without a
    // pointer to the field.
    Widget->FieldState = State_;
    return true;
}

void TFormField::UnlinkWidget(TAnnotation* Widget)
{
    if (!Widget || Widget->FieldObjNum != ObjNum)
        return;
    if (const auto At = std::find(Widgets.begin(), Widgets.end(), Widget->ObjNum); At != Widgets.end())
        Widgets.erase(At);
    Widget->FieldState.reset();
}

TFieldLayout TFormField::Layout() const
{
    TFieldLayout Layout;
    if (!Node_ || !Info_)
        return Layout;
    if (FieldType == PdfFieldTypeText) {
        const auto* Text = static_cast<const PdfTextFieldInfo*>(Info_);
        Layout.Quadding = Text->quadding;
        if (Text->daFont)
            Layout.FontSize = Text->daFont->fontSize;
    } else if (FieldType == PdfFieldTypeChoice) {
        const auto* Choice = static_cast<const PdfChoiceFieldInfo*>(Info_);
        Layout.FontSize = Choice->fontSize;
        Layout.MultiSelect = Choice->isMultiSelect != 0;
        Layout.Editable = Choice->isEditable != 0;
        for (std::int32_t K = 0; K < OptionCount(Choice); ++K) {
            const PdfFieldOption& Option = Choice->options[K];
            // Each option yields an entry, even one without text, so that positions here stay
            // equal to the option indexes used by the setters. The wide text is preferred and the
            // UTF-8 text is the fallback.
            Layout.Options.push_back(Option.textW ? std::u16string(Option.textW)
                                                  : QString::fromUtf8(Bytes(Option.text)).toStdU16String());
        }
    }
    return Layout;
}

// Drops the edit in memory only: the engine is not called and CommitCount does not move.
void TFormField::RevertToCommitted()
{
    if (!Node_)
        return;
    Changed = false;
    Current = Committed;
}

std::int32_t TFormField::GetSelectedIndex() const { return Node_ && EditorKind == EditorComboBox ? Current.Index : -1; }

std::string TFormField::GetText() const
{
    if (!Node_ || !(IsTextKind(EditorKind) || EditorKind == EditorComboBox))
        return {};
    return Current.Text;
}

std::int32_t TFormField::GetCount() const
{
    if (!Node_ || !(IsTextKind(EditorKind) || EditorKind == EditorListBox || EditorKind == EditorComboBox))
        return 0;
    return Current.Count;
}

std::int32_t TFormField::GetTopIndex() const { return Node_ && EditorKind == EditorListBox ? Current.TopIndex : -1; }

bool TFormField::IsOptionSelected(std::int32_t Option) const
{
    if (!Node_ || EditorKind != EditorListBox || Option < 0 || Option >= Current.Count)
        return false;
    const auto At = static_cast<std::size_t>(Option);
    // The mask is checked by its own length as well as by Count, as the two are separate members.
    return At < Current.Text.size() && Current.Text[At] == 'S';
}

bool TFormField::GetState() const { return Node_ && Current.State; }

void TFormField::SetState(bool State, bool Propagate, const TFieldLookup& Group)
{
    if (!Node_ || !IsButtonKind(EditorKind))
        return;
    if (EditorKind == EditorRadioButton) {
        const auto* Button = static_cast<const PdfButtonFieldInfo*>(Info_);
        // A button with noToggleToOff ignores a request to go off. The loop below reads
        // Current.State and not the request, so in that case the button stays on and the group
        // follows it as on.
        if (State != Current.State && (State || !Button->noToggleToOff)) {
            Changed = true;
            Current.State = State;
        }
        // The group follows the button that is on: the others go off, but
        // for radios in unison, which turn on with it when they share its on
        // state. A button turned off leaves every other one off, so that a
        // group never has two different states on.
        if (Propagate && Group)
            for (const std::int32_t Id : Related)
                if (TFormField* Other = Group(Id))
                    Other->SetStateRaw(Current.State && TurnsOnWith(*Other));
        return;
    }
    bool P = false;
    if (State != Current.State) {
        Changed = true;
        Current.State = State;
        P = State;
    }
    if (Propagate && Group)
        for (const std::int32_t Id : Related)
            if (TFormField* Other = Group(Id))
                Other->SetStateRaw(P);
}

// Decides by this button's record whether the group is in unison, then requires equal on names.
// With names "A", "A" and "B" in unison, turning on the first turns on the second and puts out the
// third. A missing name never matches, and the check also keeps null away from strcmp.
bool TFormField::TurnsOnWith(const TFormField& Other) const
{
    if (EditorKind != EditorRadioButton || Other.EditorKind != EditorRadioButton || !Info_ || !Other.Info_)
        return false;
    const auto* Mine = static_cast<const PdfButtonFieldInfo*>(Info_);
    const auto* Theirs = static_cast<const PdfButtonFieldInfo*>(Other.Info_);
    const bool Unison = (Mine->linkFlags & 1) || Mine->radiosInUnison;
    return Unison && Mine->radioOnName && Theirs->radioOnName &&
           std::strcmp(Mine->radioOnName, Theirs->radioOnName) == 0;
}

// Changes this button alone. SetState uses it for the rest of the group, so buttons that list each
// other in Related do not call back and forth. Changed is raised so that Commit picks the button
// up.
void TFormField::SetStateRaw(bool State)
{
    if (!Node_ || !IsButtonKind(EditorKind) || State == Current.State)
        return;
    Changed = true;
    Current.State = State;
}

void TFormField::ToggleState(const TFieldLookup& Group)
{
    if (!Node_)
        return;
    SetState(!Current.State, true, Group);
}

void TFormField::SetSelectedIndex(std::int32_t Index)
{
    if (!Node_ || (EditorKind != EditorListBox && EditorKind != EditorComboBox))
        return;
    // With 3 options, 0 to 2 pass and 3 is ignored. There is no lower bound, so -1 passes and
    // stands for no selection; without a count the index is not checked.
    if (Index != Current.Index && (Current.Count <= 0 || Index < Current.Count)) {
        Changed = true;
        Current.Index = Index;
    }
}

void TFormField::SetText(const std::string& Text)
{
    if (!Node_ || !(IsTextKind(EditorKind) || EditorKind == EditorComboBox))
        return;
    // The maximum length of a text field; a combo box's Count is its number of options.
    const std::string Cut = IsTextKind(EditorKind) ? CutToCharacters(Text, Current.Count) : Text;
    // The comparison uses the cut text: with a maximum of 3 and "abc" held, typing "abcd" changes
    // nothing and does not raise Changed.
    if (Cut == Current.Text)
        return;
    Changed = true;
    Current.Text = Cut;
}

void TFormField::SetTopIndex(std::int32_t Index)
{
    if (!Node_ || EditorKind != EditorListBox)
        return;
    if (Index != Current.TopIndex && (Current.Count <= 0 || Index < Current.Count)) {
        Changed = true;
        Current.TopIndex = Index;
    }
}

void TFormField::SetOptionSelected(std::int32_t Option, bool Selected)
{
    if (!Node_ || EditorKind != EditorListBox || Option < 0 || Option >= Current.Count)
        return;
    const auto At = static_cast<std::size_t>(Option);
    // Guards the write into the mask, whose length is not enforced by Count.
    if (At >= Current.Text.size())
        return;
    const char Mark = Selected ? 'S' : ' ';
    if (Current.Text[At] != Mark) {
        Changed = true;
        Current.Text[At] = Mark;
    }
}

// Chooses between an option and typed text. For an editable box, text that matches an option comes
// first, then Index, then the text as typed; with Index -1 and no text nothing changes. With
// options "Red" and "Green", Index 0 and "green" select option 1.
void TFormField::SetComboValue(std::int32_t Index, const std::string& Text)
{
    if (!Node_ || EditorKind != EditorComboBox)
        return;
    const auto* Choice = static_cast<const PdfChoiceFieldInfo*>(Info_);
    const auto Select = [&](std::int32_t Option) {
        SetSelectedIndex(Option);
        // An option and typed text exclude each other, so selecting one empties the other, and the
        // engine is then passed no text.
        Current.Text.clear();
    };
    if (!Choice->isEditable) {
        Select(Index);
        return;
    }
    // Typed text that names an option selects that option.
    std::int32_t Found = -1;
    if (!Text.empty()) {
        const QString Wanted = Comparable(Text);
        for (std::int32_t K = 0; K < OptionCount(Choice) && Found < 0; ++K)
            if (Comparable(Bytes(Choice->options[K].text)) == Wanted)
                Found = K;
    }
    if (Found >= 0) {
        Select(Found);
    } else if (Index >= 0) {
        Select(Index);
    } else if (!Text.empty()) {
        SetText(Text);
        // Set after the text so that the earlier option is not flagged in the engine along with
        // the typed value.
        Current.Index = -1;
    }
}

namespace {

// The engine took the value: it set it, or it had it already.
bool Written(std::int32_t Result) { return Result == PDF_FIELD_SET || Result == PDF_FIELD_UNCHANGED; }

} // namespace

// Picks the engine call by editor kind and tells whether the engine now holds Value. Commit has
// already checked the node and the handle. Kinds without a writer report success, as there is
// nothing to refuse.
bool TFormField::WriteToEngine(PdfDocHandle* Handle, const TFormFieldValue& Value) const
{
    switch (EditorKind) {
    case EditorText:
    case EditorMultiLineText:
        return Written(CallPdfSetTextField(Handle, Node_, WithoutLineFeeds(Value.Text).c_str(), 0));
    case EditorCheckBox:
    case EditorRadioButton:
    case EditorPushButton: return Written(CallPdfSetButtonField(Handle, Node_, Value.State ? 1 : 0, nullptr, 0));
    case EditorListBox:
    case EditorComboBox: {
        // A list without options has nothing to select; an editable combo
        // box without options still has its typed text to write.
        if (Value.Count <= 0 && (EditorKind == EditorListBox || Value.Text.empty()))
            return true;
        // One flag per option the engine's record holds now, whatever the
        // count the value was read with.
        const std::int32_t Options = OptionCount(static_cast<const PdfChoiceFieldInfo*>(Info_));
        // Sized by the record and not by Value.Count, since the call takes no length for this
        // array. Options beyond the end of the mask keep 0.
        std::vector<std::int32_t> Selection(static_cast<std::size_t>(Options), 0);
        if (EditorKind == EditorListBox) {
            for (std::size_t K = 0; K < Selection.size() && K < Value.Text.size(); ++K)
                Selection[K] = Value.Text[K] == 'S' ? 1 : 0;
            return Written(CallPdfSetChoiceField(Handle, Node_, Value.TopIndex,
                                                 Selection.empty() ? nullptr : Selection.data(), nullptr, 0));
        }
        // An index outside the record's options leaves all flags at 0, as typed text with Index -1
        // does.
        if (Value.Index >= 0 && Value.Index < Options)
            Selection[static_cast<std::size_t>(Value.Index)] = 1;
        return Written(CallPdfSetChoiceField(Handle, Node_, 0, Selection.empty() ? nullptr : Selection.data(),
                                             Value.Text.empty() ? nullptr : Value.Text.c_str(), 0));
    }
    default: return true;
    }
}

// Writes this field, then the changed fields of its group. Force applies to the first field even
// when unchanged, but a related field is still visited only when its own Changed is set.
void TFormField::Commit(PdfDocHandle* Handle, bool Force, const TFieldLookup& Group)
{
    if (!Node_ || !Handle || !(Force || Changed))
        return;
    if (WriteToEngine(Handle, Current)) {
        Committed = Current;
        // CommitCount stays as it was on this path, so a refusal is not counted as a write.
        ++CommitCount;
    } else {
        // What is shown must be what will be saved: the engine's value.
        Committed = Current = ReadEngineValue();
    }
    // Cleared before the group is visited, as this is what ends the recursion: if A and B list
    // each other, A commits B, and B finds A no longer changed.
    Changed = false;
    if (!Group)
        return;
    for (const std::int32_t Id : Related)
        if (TFormField* Other = Group(Id); Other && Other->Changed)
            Other->Commit(Handle, Force, Group);
}

} // namespace kstv
