/*
 * Turns a version stamp into one nested block of bytes, pulls such a block out of an ELF64 file,
 * and looks values up in it by path. Building goes through a temporary tree of nodes that is
 * written out recursively, where a node's length is filled in after its children. Reading hands
 * back the raw section bytes unparsed; the lookup then parses the nodes it passes on the way down.
 * What the lookup returns is a view into the caller's block, so that block must outlive the
 * result.
 */
#include "platform/version_resource.h"

#include "platform/unicode_text.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

// Overwrites two bytes that already exist, low byte first; At + 1 must lie inside Out.
void PutWord(std::vector<std::uint8_t>& Out, std::size_t At, std::uint16_t Word)
{
    Out[At] = static_cast<std::uint8_t>(Word & 0xFF);
    Out[At + 1] = static_cast<std::uint8_t>(Word >> 8);
}

void AppendWord(std::vector<std::uint8_t>& Out, std::uint16_t Word)
{
    Out.push_back(static_cast<std::uint8_t>(Word & 0xFF));
    Out.push_back(static_cast<std::uint8_t>(Word >> 8));
}

// Pads relative to the start of Out, not of a node. This fits the parser's node-relative rounding
// because nodes themselves start at multiples of 4.
void Align(std::vector<std::uint8_t>& Out)
{
    while (Out.size() % 4 != 0)
        Out.push_back(0);
}

struct Node {
    std::string Key;
    // Sets the type word and the unit of the value length: UTF-16 units when true, bytes when
    // false.
    bool Text = false;
    std::vector<std::uint8_t> Value; // text values: UTF-16LE with the zero
    std::vector<Node> Children;
};

void Write(std::vector<std::uint8_t>& Out, const Node& Item)
{
    // This padding comes before Start, so it counts in the parent's length but not in this node's
    // own. QueryVersionValue rounds a child's length up to step over it.
    Align(Out);
    const std::size_t Start = Out.size();
    // Holds the place of the node's length, which is unknown until the children are written.
    AppendWord(Out, 0);
    // The terminating zero counts too: the text "1.0" takes 8 bytes and is recorded as 4.
    const std::size_t ValueLength = Item.Text ? Item.Value.size() / 2 : Item.Value.size();
    AppendWord(Out, static_cast<std::uint16_t>(ValueLength));
    AppendWord(Out, Item.Text ? 1 : 0);
    for (char16_t C : Utf16FromUtf8(Item.Key))
        AppendWord(Out, static_cast<std::uint16_t>(C));
    AppendWord(Out, 0);
    Align(Out);
    Out.insert(Out.end(), Item.Value.begin(), Item.Value.end());
    for (const Node& Child : Item.Children)
        Write(Out, Child);
    PutWord(Out, Start, static_cast<std::uint16_t>(Out.size() - Start));
}

std::vector<std::uint8_t> TextValue(std::string_view Text)
{
    std::vector<std::uint8_t> Bytes;
    for (char16_t C : Utf16FromUtf8(Text))
        AppendWord(Bytes, static_cast<std::uint16_t>(C));
    AppendWord(Bytes, 0);
    return Bytes;
}

std::uint16_t WordAt(std::span<const std::uint8_t> Block, std::size_t At)
{
    return static_cast<std::uint16_t>(Block[At] | (Block[At + 1] << 8));
}

// Value and Children point into the parsed block; only the key is copied.
struct Parsed {
    std::u16string Key;
    std::span<const std::uint8_t> Value;
    std::span<const std::uint8_t> Children;
};

// The node at the start of Block, checked against its bounds.
std::optional<Parsed> ParseNode(std::span<const std::uint8_t> Block)
{
    if (Block.size() < 6)
        return std::nullopt;
    const std::size_t Length = WordAt(Block, 0);
    if (Length < 6 || Length > Block.size())
        return std::nullopt;
    // Later checks use the node's own length instead of the whole block, so a key or value cannot
    // run on into a sibling.
    const std::span<const std::uint8_t> Own = Block.first(Length);
    const std::size_t ValueUnits = WordAt(Own, 2);
    const bool Text = WordAt(Own, 4) == 1;
    Parsed Result;
    std::size_t At = 6;
    while (true) {
        if (At + 2 > Own.size())
            return std::nullopt;
        const std::uint16_t C = WordAt(Own, At);
        At += 2;
        if (C == 0)
            break;
        Result.Key += static_cast<char16_t>(C);
    }
    // Rounds up to the next multiple of 4. For the root key of 15 characters, 6 + 32 = 38 becomes
    // 40.
    At = (At + 3) & ~std::size_t(3);
    const std::size_t ValueBytes = Text ? ValueUnits * 2 : ValueUnits;
    // At is compared first so that the unsigned subtraction cannot wrap round.
    if (At > Own.size() || ValueBytes > Own.size() - At)
        return std::nullopt;
    Result.Value = Own.subspan(At, ValueBytes);
    At = (At + ValueBytes + 3) & ~std::size_t(3);
    // The last value may end without padding, which puts the rounded At past the end; the node
    // then has no children.
    Result.Children = At < Own.size() ? Own.subspan(At) : std::span<const std::uint8_t>();
    return Result;
}

bool KeyEquals(const std::u16string& Key, std::string_view Name)
{
    const std::u16string Wanted = Utf16FromUtf8(Name);
    if (Key.size() != Wanted.size())
        return false;
    for (std::size_t I = 0; I < Key.size(); ++I) {
        char16_t A = Key[I], B = Wanted[I];
        if (A >= 'a' && A <= 'z')
            A = static_cast<char16_t>(A - 32);
        if (B >= 'a' && B <= 'z')
            B = static_cast<char16_t>(B - 32);
        if (A != B)
            return false;
    }
    return true;
}

// T must be a type that can be filled byte by byte. A read that ends early counts as a failure.
template <typename T>
bool ReadAt(std::ifstream& In, std::uint64_t Offset, T& Out)
{
    In.seekg(static_cast<std::streamoff>(Offset));
    return static_cast<bool>(In.read(reinterpret_cast<char*>(&Out), sizeof(T)));
}

} // namespace

std::vector<std::uint8_t> BuildVersionResource(const VersionStamp& Stamp)
{
    Node Root{"VS_VERSION_INFO", false, {}, {}};
    Root.Value.resize(sizeof(FixedFileInfo));
    std::memcpy(Root.Value.data(), &Stamp.Fixed, sizeof(FixedFileInfo));

    char Translation[9];
    // The low word goes first: 0x04E40409 gives "040904E4", eight digits and the terminating zero.
    std::snprintf(Translation, sizeof Translation, "%04X%04X", Stamp.Translation & 0xFFFF, Stamp.Translation >> 16);
    Node Table{Translation, true, {}, {}};
    for (const auto& [Name, Text] : Stamp.Strings)
        Table.Children.push_back(Node{Name, true, TextValue(Text), {}});
    Root.Children.push_back(Node{"StringFileInfo", true, {}, {Table}});

    Node Var{"Translation", false, {}, {}};
    // Stores the low byte first: 0x04E40409 becomes 09 04 E4 04.
    for (int Shift = 0; Shift < 32; Shift += 8)
        Var.Value.push_back(static_cast<std::uint8_t>(Stamp.Translation >> Shift));
    Root.Children.push_back(Node{"VarFileInfo", true, {}, {Var}});

    std::vector<std::uint8_t> Out;
    Write(Out, Root);
    return Out;
}

std::vector<std::uint8_t> ReadVersionResource(const std::filesystem::path& File)
{
    std::ifstream In(File, std::ios::binary);
    Elf64_Ehdr Header{};
    if (!In || !ReadAt(In, 0, Header))
        return {};
    // The last test also turns away a file with no section headers, since no index is below a
    // count of 0.
    if (std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 || Header.e_ident[EI_CLASS] != ELFCLASS64 ||
        Header.e_ident[EI_DATA] != ELFDATA2LSB || Header.e_shentsize != sizeof(Elf64_Shdr) ||
        Header.e_shstrndx >= Header.e_shnum)
        return {};
    const auto Section = [&](std::uint16_t Index, Elf64_Shdr& Out) {
        return ReadAt(In, Header.e_shoff + std::uint64_t(Index) * sizeof(Elf64_Shdr), Out);
    };
    Elf64_Shdr Names{};
    if (!Section(Header.e_shstrndx, Names))
        return {};
    const std::string_view Wanted = VersionSectionName;
    for (std::uint16_t Index = 0; Index < Header.e_shnum; ++Index) {
        Elf64_Shdr Candidate{};
        // A section of this type occupies no bytes in the file, so there is nothing to read.
        if (!Section(Index, Candidate) || Candidate.sh_type == SHT_NOBITS)
            continue;
        // The name and its terminating zero must fit in the rest of the name table; comparing by
        // subtraction avoids an overflowing sum.
        if (Candidate.sh_name >= Names.sh_size || Names.sh_size - Candidate.sh_name < Wanted.size() + 1)
            continue;
        char Name[16] = {};
        In.seekg(static_cast<std::streamoff>(Names.sh_offset + Candidate.sh_name));
        if (!In.read(Name, static_cast<std::streamsize>(Wanted.size() + 1))) {
            // A failed read leaves the stream in an error state that would make the reads for the
            // following sections fail as well.
            In.clear();
            continue;
        }
        // Checking the zero keeps a longer name that merely begins with the wanted one from
        // matching.
        if (Wanted != std::string_view(Name, Wanted.size()) || Name[Wanted.size()] != '\0')
            continue;
        // Larger than any version block can be (its length is a 16-bit word).
        if (Candidate.sh_size == 0 || Candidate.sh_size > 0x10000)
            return {};
        std::vector<std::uint8_t> Bytes(Candidate.sh_size);
        In.seekg(static_cast<std::streamoff>(Candidate.sh_offset));
        if (!In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size())))
            return {};
        return Bytes;
    }
    return {};
}

// Descends one key per path component, taking the first child that matches. A path with no
// components leaves Current at the root.
std::optional<std::span<const std::uint8_t>> QueryVersionValue(std::span<const std::uint8_t> Block,
                                                               std::string_view Path)
{
    std::optional<Parsed> Current = ParseNode(Block);
    if (!Current)
        return std::nullopt;
    std::size_t At = 0;
    while (At < Path.size()) {
        // Skips whole runs of separators, so leading, doubled and trailing ones make no
        // difference.
        while (At < Path.size() && Path[At] == '\\')
            ++At;
        if (At >= Path.size())
            break;
        const std::size_t Next = std::min(Path.find('\\', At), Path.size());
        const std::string_view Name = Path.substr(At, Next - At);
        At = Next;
        std::span<const std::uint8_t> Children = Current->Children;
        std::optional<Parsed> Found;
        while (Children.size() >= 6) {
            const std::optional<Parsed> Child = ParseNode(Children);
            if (!Child)
                return std::nullopt;
            if (KeyEquals(Child->Key, Name)) {
                Found = Child;
                break;
            }
            // Steps to the next sibling: a child of 42 bytes is followed by 2 bytes of padding, so
            // the step is 44. ParseNode has already refused lengths below 6, so the loop always
            // moves forward.
            const std::size_t Skip = (WordAt(Children, 0) + 3) & ~std::size_t(3);
            if (Skip >= Children.size())
                break;
            Children = Children.subspan(Skip);
        }
        if (!Found)
            return std::nullopt;
        Current = Found;
    }
    return Current->Value;
}

} // namespace platform
