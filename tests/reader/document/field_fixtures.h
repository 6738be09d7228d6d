// Engine form-field records built in a test (PdfFieldNode chains with their
// type records), and stand-ins for the engine's field setters that record
// what they are asked to write.
//
//   FieldRecords Records;
//   PdfFieldNode* Name = Records.Text(11, "Alice", 5);   // object 11, value, MaxLen
//   PdfFieldNode* Colour = Records.Choice(12, {"Red", "Green"}, {false, true}, true, true);
//   Doc.SetFormFields(Records.First());
#pragma once

#include "quorvel/fields.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace kestrova::test {

// Owns each record it hands out, so the returned nodes and everything they point to are valid only
// while this object lives. The records hold raw pointers to one another, so a copy's nodes would
// still point into the original.
class FieldRecords {
public:
    // The value is stored whole even when it is longer than MaxLen: Text(11, "abcdefgh", 5) keeps
    // all eight characters, which lets a test see the reader do the cutting. An empty Value or
    // Default becomes a null pointer through Bytes.
    PdfFieldNode* Text(std::int32_t ObjNum, const std::string& Value, std::int32_t MaxLen = 0, std::uint32_t Flags = 0,
                       const std::string& Default = {})
    {
        PdfTextFieldInfo& Info = Texts_.emplace_back();
        Info.value = Bytes(Value);
        Info.defaultValue = Bytes(Default);
        Info.maxLen = MaxLen;
        return Node(ObjNum, PdfFieldTypeText, Flags, &Info);
    }
    // Unison: every button of the group has one on state (bit 0 of the link
    // flags); UnisonFlag: the group's flag for radios in unison. A radio
    // button's on state is OnState.
    PdfFieldNode* Button(std::int32_t ObjNum, std::int32_t Type, bool On, std::vector<std::int32_t> Kids = {},
                         bool Unison = false, bool NoOff = false, const std::string& OnState = "On",
                         bool UnisonFlag = false)
    {
        PdfButtonFieldInfo& Info = Buttons_.emplace_back();
        Info.buttonKind = static_cast<std::uint8_t>(Type);
        Info.isOn = On ? 1 : 0;
        Info.noToggleToOff = NoOff ? 1 : 0;
        Info.linkFlags = Unison ? 1 : 0;
        Info.radiosInUnison = UnisonFlag ? 1 : 0;
        // Only a radio button gets an on-state name; for other button types OnState is ignored.
        if (Type == PdfFieldTypeRadio)
            Info.radioOnName = Bytes(OnState);
        // The list is moved into Kids_ before its address is taken, because the record keeps a
        // bare pointer to the numbers and the parameter dies on return.
        std::vector<std::int32_t>& Stored = Kids_.emplace_back(std::move(Kids));
        Info.siblingCount = static_cast<std::int32_t>(Stored.size());
        Info.siblingObjNums = Stored.empty() ? nullptr : Stored.data();
        return Node(ObjNum, Type, 0, &Info);
    }
    // Editable sets only isEditable, while Combo is written both to isCombo and to the node's
    // field flags.
    PdfFieldNode* Choice(std::int32_t ObjNum, const std::vector<std::string>& Options,
                         const std::vector<bool>& Selected, bool Combo, bool Editable = false,
                         const std::string& Value = {}, std::int32_t TopIndex = 0)
    {
        PdfChoiceFieldInfo& Info = Choices_.emplace_back();
        Info.isCombo = Combo;
        Info.isEditable = Editable;
        Info.topIndex = TopIndex;
        Info.value = Bytes(Value);
        std::vector<PdfFieldOption>& List = Options_.emplace_back();
        for (std::size_t K = 0; K < Options.size(); ++K) {
            PdfFieldOption Option{};
            Option.isPlain = 1;
            // Selected may be shorter than Options; the options past its end count as unselected.
            // With {"Red", "Green"} and {} neither is selected.
            Option.selected = K < Selected.size() && Selected[K];
            Option.text = Bytes(Options[K]);
            List.push_back(Option);
        }
        Info.optionCount = static_cast<std::int32_t>(List.size());
        // Taken after the loop, since each push_back may move the options to new storage. An empty
        // list gives null with a count of 0.
        Info.options = List.empty() ? nullptr : List.data();
        return Node(ObjNum, PdfFieldTypeChoice, Combo ? 0x20000u : 0u, &Info);
    }
    // Signature nodes all share the one Signature_ record; a node of another type gets a null
    // typeInfo.
    PdfFieldNode* Other(std::int32_t ObjNum, std::int32_t Type)
    {
        return Node(ObjNum, Type, 0, Type == PdfFieldTypeSignature ? &Signature_ : nullptr);
    }

    // Links the nodes in the order they were made and returns the head, or null when there are
    // none. Call it after the last field is added: a node made later stays outside the chain until
    // the next call, which links everything again.
    PdfFieldNode* First()
    {
        // Written as K + 1 < size because size() - 1 would wrap around for an empty deque.
        for (std::size_t K = 0; K + 1 < Nodes_.size(); ++K)
            Nodes_[K].next = &Nodes_[K + 1];
        if (!Nodes_.empty())
            Nodes_.back().next = nullptr;
        return Nodes_.empty() ? nullptr : &Nodes_.front();
    }

private:
    // Gives the record a writable, zero-terminated copy that outlives the caller's string. Empty
    // text becomes null, so a test can't tell an empty value from an absent one here.
    char* Bytes(const std::string& Text)
    {
        if (Text.empty())
            return nullptr;
        std::string& Stored = Strings_.emplace_back(Text);
        return Stored.data();
    }
    // Makes a node that is its own widget and comes from the field tree; a test that needs another
    // kind changes the node afterwards, as with isWidget = 0. The next pointer is left to First.
    PdfFieldNode* Node(std::int32_t ObjNum, std::int32_t Type, std::uint32_t Flags, void* Info)
    {
        PdfFieldNode& N = Nodes_.emplace_back();
        N.objNum = ObjNum;
        N.isWidget = 1;
        N.fromFieldTree = 1;
        N.fieldType = Type;
        N.fieldFlags = Flags;
        N.typeInfo = Info;
        return &N;
    }

    // Deques rather than vectors: emplace_back on a deque never moves existing elements, so
    // pointers already stored in nodes and records stay valid. That matters for short strings too,
    // whose characters may sit inside the string object itself.
    std::deque<std::string> Strings_;
    std::deque<PdfTextFieldInfo> Texts_;
    std::deque<PdfButtonFieldInfo> Buttons_;
    std::deque<PdfChoiceFieldInfo> Choices_;
    std::deque<std::vector<PdfFieldOption>> Options_;
    std::deque<std::vector<std::int32_t>> Kids_;
    PdfSignatureFieldInfo Signature_{};
    std::deque<PdfFieldNode> Nodes_;
};

// What the stand-in setters were asked, one line per call:
//   "text 11 Alice", "button 12 1", "choice 13 top=0 sel=0,1,0 value=-".
// A setter answers SetterResult.
struct SetterLog {
    // One list for the whole process, so lines from an earlier test stay until the list is
    // cleared, as the commit fixture's SetUp does.
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> List;
        return List;
    }
    // Returned by reference so a test can assign the answer, such as -2 for a refusal. It also
    // outlives the test and has to be set back to 1.
    static std::int32_t& Result()
    {
        static std::int32_t Value = 1;
        return Value;
    }
};

// Tests install the setters through a cast to void*, so the compiler can't check that the
// parameters match what the binding calls; keep them in step with the engine's declarations. A
// null value is logged as "-", an empty one as nothing.
inline std::int32_t StandInTextSetter(PdfDocHandle*, PdfFieldNode* Node, const char* Value, std::int32_t) noexcept
{
    SetterLog::Calls().push_back("text " + std::to_string(Node->objNum) + " " + (Value ? Value : "-"));
    return SetterLog::Result();
}

inline std::int32_t StandInButtonSetter(PdfDocHandle*, PdfFieldNode* Node, std::uint8_t Action, const char*,
                                        std::int32_t) noexcept
{
    // to_string promotes the byte to int, so action 1 is logged as the digit 1 and not as a
    // control character.
    SetterLog::Calls().push_back("button " + std::to_string(Node->objNum) + " " + std::to_string(Action));
    return SetterLog::Result();
}

// Reads as many selection flags as the node's record has options at the time of the call, so the
// caller must pass at least that many. Flags 1, 0, 1 with top index 1 on object 3 give "choice 3
// top=1 sel=1,0,1 value=-".
inline std::int32_t StandInChoiceSetter(PdfDocHandle*, PdfFieldNode* Node, std::int32_t TopIndex,
                                        const std::int32_t* Selection, const char* Value, std::int32_t) noexcept
{
    const auto* Info = static_cast<const PdfChoiceFieldInfo*>(Node->typeInfo);
    std::string Line = "choice " + std::to_string(Node->objNum) + " top=" + std::to_string(TopIndex) + " sel=";
    // A null Selection ends the loop at once and leaves "sel=" empty.
    for (std::int32_t K = 0; Selection && K < Info->optionCount; ++K)
        Line += (K ? "," : "") + std::to_string(Selection[K]);
    Line += std::string(" value=") + (Value ? Value : "-");
    SetterLog::Calls().push_back(Line);
    return SetterLog::Result();
}

} // namespace kestrova::test
