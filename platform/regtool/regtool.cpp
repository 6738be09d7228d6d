// regtool: looks into and changes the registry of the system root
// ($KESTROVA_ROOT, else $XDG_DATA_HOME/kestrova).
//
//   regtool query  KEY [VALUE]             the key's values and subkeys, or one value
//   regtool set    KEY VALUE TYPE [DATA..] creates the key when missing and sets the value
//   regtool delete KEY [VALUE]             deletes one value, or the key with all below it
//   regtool export KEY [FILE]              the key and everything below it as REGEDIT4 text
//
// KEY starts with its root: HKLM, HKCU, HKCR, HKU or the long names. VALUE "" is
// the default value. TYPE is REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (one DATA per
// item), REG_DWORD, REG_QWORD (decimal or 0x hexadecimal), REG_BINARY (hex
// digits, spaces and commas allowed) or REG_NONE.
// Exit code: 0 done, 1 the registry refused, 2 wrong command line.
#include "platform/registry.h"
#include "platform/registry_names.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

const char* const Usage = "usage: regtool query  KEY [VALUE]\n"
                          "       regtool set    KEY VALUE TYPE [DATA...]\n"
                          "       regtool delete KEY [VALUE]\n"
                          "       regtool export KEY [FILE]\n";

// A key as its root and the names below it, in order. An empty Path stands for the root itself,
// which Delete refuses to remove.
struct KeyName {
    RegRoot Root;
    std::vector<std::string> Path;

    // Joins the names with single backslashes: Path {Software, Demo} gives Software\Demo. The
    // separator is added once Text holds something, so a root yields an empty string.
    std::string SubKey() const
    {
        std::string Text;
        for (const std::string& Name : Path)
            Text += (Text.empty() ? "" : "\\") + Name;
        return Text;
    }
};

// Takes the first name as the root and the others as Path. False means no names at all or an
// unknown root, and Path is then unchanged.
bool ParseKey(const std::string& Text, KeyName& Key)
{
    std::vector<std::string> Names = SplitKeyPath(Text);
    if (Names.empty() || !ParseRegRoot(Names.front(), Key.Root))
        return false;
    Key.Path.assign(Names.begin() + 1, Names.end());
    return true;
}

std::string Describe(long Error)
{
    switch (Error) {
    case ERROR_FILE_NOT_FOUND: return "the key or value does not exist";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_KEY_DELETED: return "the key was deleted";
    case ERROR_BADDB: return "the hive file is damaged";
    default: return "error " + std::to_string(Error);
    }
}

int Fail(const std::string& What, long Error)
{
    std::cerr << "regtool: " << What << ": " << Describe(Error) << "\n";
    return 1;
}

// ParseType compares with these names, so a changed spelling changes what set accepts. Other types
// show their number, as in REG_TYPE_5.
std::string TypeName(std::uint32_t Type)
{
    switch (Type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "REG_TYPE_" + std::to_string(Type);
    }
}

// Just the input goes through FoldName, so TypeName's spellings must stay in the form FoldName
// produces. Type is written on success alone.
bool ParseType(const std::string& Text, std::uint32_t& Type)
{
    for (std::uint32_t Candidate : {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD}) {
        if (FoldName(Text) == TypeName(Candidate)) {
            Type = Candidate;
            return true;
        }
    }
    return false;
}

std::string Hex(std::uint64_t Number)
{
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "0x%llx", static_cast<unsigned long long>(Number));
    return Buffer;
}

std::string ShownData(const RegValue& Value)
{
    switch (Value.Type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return RegDataText(Value.Data);
    case REG_MULTI_SZ: {
        std::string Text;
        for (const std::string& Item : RegDataItems(Value.Data))
            Text += (Text.empty() ? "" : "\\0") + Item;
        return Text;
    }
    case REG_DWORD:
    case REG_QWORD:
        // A REG_DWORD must hold 4 bytes and a REG_QWORD 8 to be read as a number. Other sizes fall
        // through to the byte dump: 01 02 03 prints as 010203.
        if (Value.Data.size() == (Value.Type == REG_DWORD ? 4u : 8u)) {
            std::uint64_t Number = 0;
            // The bytes are stored lowest first, so the loop starts at the last one: 2A 01 00 00
            // builds 0, 0, 1, 0x12A and prints 0x12a.
            for (std::size_t I = Value.Data.size(); I-- > 0;)
                Number = (Number << 8) | Value.Data[I];
            return Hex(Number);
        }
        [[fallthrough]];
    default: {
        std::string Text;
        char Byte[3];
        for (std::uint8_t B : Value.Data) {
            std::snprintf(Byte, sizeof Byte, "%02X", B);
            Text += Byte;
        }
        return Text;
    }
    }
}

// Prints nothing when the read fails, so a value that vanishes after EnumValues listed it is
// skipped.
void PrintValue(const RegKey& Key, const std::string& Name)
{
    RegValue Value;
    if (Key.QueryValue(Name, Value) != ERROR_SUCCESS)
        return;
    std::cout << "    " << (Name.empty() ? "(Default)" : Name) << "    " << TypeName(Value.Type) << "    "
              << ShownData(Value) << "\n";
}

int Query(const KeyName& Name, const std::vector<std::string>& Rest)
{
    RegKey Key;
    if (long Error = Key.Open(Name.Root, Name.SubKey(), RegAccess::Read))
        return Fail(std::string(RegRootName(Name.Root)) + "\\" + Name.SubKey(), Error);
    std::cout << Key.Name() << "\n";
    if (!Rest.empty()) {
        RegValue Value;
        // This read is for its error code, which PrintValue would swallow; PrintValue then reads
        // the value again to show it.
        if (long Error = Key.QueryValue(Rest.front(), Value))
            return Fail("value \"" + Rest.front() + "\"", Error);
        PrintValue(Key, Rest.front());
        return 0;
    }
    std::vector<std::string> Values, SubKeys;
    Key.EnumValues(Values);
    for (const std::string& Value : Values)
        PrintValue(Key, Value);
    Key.EnumSubKeys(SubKeys);
    if (!SubKeys.empty())
        std::cout << "\n";
    for (const std::string& SubKey : SubKeys)
        std::cout << Key.Name() << "\\" << SubKey << "\n";
    return 0;
}

bool ParseNumber(const std::string& Text, std::uint64_t Limit, std::uint64_t& Number)
{
    // strtoull turns "-1" into 2^64-1 without setting errno, which would pass the REG_QWORD limit.
    if (Text.empty() || Text.front() == '-')
        return false;
    // strtoull sets errno on overflow but does not clear it on success. End must reach the end of
    // the text: 12x stops at x and is refused.
    errno = 0;
    char* End = nullptr;
    unsigned long long Parsed = std::strtoull(Text.c_str(), &End, 0);
    if (errno != 0 || *End != '\0' || Parsed > Limit)
        return false;
    Number = Parsed;
    return true;
}

// Collects the digits of all parts before pairing them, so a pair may span separators and
// arguments: "D E,A" and "D" give DE AD. An odd total is refused; no parts give no bytes and
// succeed.
bool ParseHexBytes(const std::vector<std::string>& Parts, std::vector<std::uint8_t>& Data)
{
    std::string Digits;
    for (const std::string& Part : Parts) {
        for (char C : Part) {
            if (C == ' ' || C == ',')
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(C)))
                return false;
            Digits += C;
        }
    }
    if (Digits.size() % 2 != 0)
        return false;
    for (std::size_t I = 0; I < Digits.size(); I += 2)
        Data.push_back(static_cast<std::uint8_t>(std::stoul(Digits.substr(I, 2), nullptr, 16)));
    return true;
}

// Builds and checks all the data before the registry is touched, so a wrong command line returns 2
// without having created the key.
int Set(const KeyName& Name, const std::vector<std::string>& Rest)
{
    std::uint32_t Type;
    if (Rest.size() < 2 || !ParseType(Rest[1], Type)) {
        std::cerr << Usage;
        return 2;
    }
    const std::string& ValueName = Rest[0];
    std::vector<std::string> Items(Rest.begin() + 2, Rest.end());
    std::vector<std::uint8_t> Data;
    std::uint64_t Number = 0;
    switch (Type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        if (Items.size() > 1) {
            std::cerr << "regtool: " << TypeName(Type) << " takes one text\n";
            return 2;
        }
        Data = RegStringData(Items.empty() ? "" : Items.front());
        break;
    case REG_MULTI_SZ:
        for (const std::string& Item : Items) {
            // An empty string marks the end of a REG_MULTI_SZ list, so an empty item would cut off
            // those after it.
            if (Item.empty()) {
                std::cerr << "regtool: REG_MULTI_SZ items cannot be empty\n";
                return 2;
            }
        }
        Data = RegMultiStringData(Items);
        break;
    case REG_DWORD:
    case REG_QWORD:
        // The limit keeps the cast to 32 bits lossless: 4294967296 is refused for REG_DWORD and
        // accepted for REG_QWORD.
        if (Items.size() != 1 || !ParseNumber(Items.front(), Type == REG_DWORD ? 0xFFFFFFFFull : ~0ull, Number)) {
            std::cerr << "regtool: " << TypeName(Type) << " takes one number\n";
            return 2;
        }
        Data = Type == REG_DWORD ? RegDwordData(static_cast<std::uint32_t>(Number)) : RegQwordData(Number);
        break;
    // REG_BINARY and REG_NONE are what ParseType's list leaves for this branch; without DATA they
    // get zero bytes.
    default:
        if (!ParseHexBytes(Items, Data)) {
            std::cerr << "regtool: " << TypeName(Type) << " takes hexadecimal bytes\n";
            return 2;
        }
        break;
    }
    RegKey Key;
    if (long Error = Key.Create(Name.Root, Name.SubKey(), RegAccess::AllAccess))
        return Fail(std::string(RegRootName(Name.Root)) + "\\" + Name.SubKey(), Error);
    if (long Error = Key.SetValue(ValueName, Type, Data))
        return Fail("value \"" + ValueName + "\"", Error);
    return 0;
}

int Delete(const KeyName& Name, const std::vector<std::string>& Rest)
{
    std::string Full = std::string(RegRootName(Name.Root)) + "\\" + Name.SubKey();
    RegKey Key;
    // With a value name, even the empty one of the default value, the key itself stays.
    if (!Rest.empty()) {
        if (long Error = Key.Open(Name.Root, Name.SubKey(), RegAccess::AllAccess))
            return Fail(Full, Error);
        if (long Error = Key.DeleteValue(Rest.front()))
            return Fail("value \"" + Rest.front() + "\"", Error);
        return 0;
    }
    // Must come before pop_back, which needs a non-empty Path.
    if (Name.Path.empty()) {
        std::cerr << "regtool: a root key cannot be deleted\n";
        return 2;
    }
    // A key is deleted through its parent: for HKCU\A\B the parent opened is HKCU\A and DeleteTree
    // gets B. Failures still name the full key.
    KeyName Parent = Name;
    Parent.Path.pop_back();
    if (long Error = Key.Open(Parent.Root, Parent.SubKey(), RegAccess::AllAccess))
        return Fail(Full, Error);
    if (long Error = Key.DeleteTree(Name.Path.back()))
        return Fail(Full, Error);
    return 0;
}

// Puts a backslash before each backslash or quote, so C:\x becomes "C:\\x".
std::string Quoted(const std::string& Text)
{
    std::string Out = "\"";
    for (char C : Text) {
        if (C == '\\' || C == '"')
            Out += '\\';
        Out += C;
    }
    return Out + "\"";
}

std::string HexList(const std::vector<std::uint8_t>& Data)
{
    std::string Text;
    char Byte[4];
    for (std::size_t I = 0; I < Data.size(); ++I) {
        std::snprintf(Byte, sizeof Byte, I ? ",%02x" : "%02x", Data[I]);
        Text += Byte;
    }
    return Text;
}

// Needs four bytes, which ExportKey checks first. Stored lowest first, written highest first: 2A
// 01 00 00 gives 0000012a.
std::string DwordDigits(const std::vector<std::uint8_t>& Data)
{
    char Digits[9];
    std::snprintf(Digits, sizeof Digits, "%02x%02x%02x%02x", Data[3], Data[2], Data[1], Data[0]);
    return Digits;
}

// REGEDIT4 text: strings in the system's 8-bit encoding, which here is UTF-8.
void ExportKey(const RegKey& Key, std::ostream& Out)
{
    Out << "[" << Key.Name() << "]\n";
    std::vector<std::string> Values;
    Key.EnumValues(Values);
    for (const std::string& Name : Values) {
        RegValue Value;
        if (Key.QueryValue(Name, Value) != ERROR_SUCCESS)
            continue;
        // The default value is an unquoted @, which keeps it apart from a value whose name is @,
        // written "@".
        Out << (Name.empty() ? std::string("@") : Quoted(Name)) << "=";
        // The quoted form cannot show how the data ends, so it is used just for text plus exactly
        // one zero byte. Other REG_SZ data keeps its bytes as hex: an unterminated ab becomes
        // hex(1):61,62.
        if (Value.Type == REG_SZ && !Value.Data.empty() && Value.Data.back() == 0 &&
            RegDataText(Value.Data).size() + 1 == Value.Data.size())
            Out << Quoted(RegDataText(Value.Data));
        else if (Value.Type == REG_DWORD && Value.Data.size() == 4)
            Out << "dword:" << DwordDigits(Value.Data);
        else if (Value.Type == REG_BINARY)
            Out << "hex:" << HexList(Value.Data);
        else
            Out << "hex(" << std::hex << Value.Type << std::dec << "):" << HexList(Value.Data);
        Out << "\n";
    }
    Out << "\n";
    std::vector<std::string> SubKeys;
    Key.EnumSubKeys(SubKeys);
    // The walk is depth first, with a key's own section before those of its subkeys. A subkey that
    // cannot be opened is left out with what lies below it.
    for (const std::string& SubKey : SubKeys) {
        RegKey Child;
        if (Child.Open(Key, SubKey, RegAccess::Read) == ERROR_SUCCESS)
            ExportKey(Child, Out);
    }
}

int Export(const KeyName& Name, const std::vector<std::string>& Rest)
{
    RegKey Key;
    if (long Error = Key.Open(Name.Root, Name.SubKey(), RegAccess::Read))
        return Fail(std::string(RegRootName(Name.Root)) + "\\" + Name.SubKey(), Error);
    // The whole text is built before the file is opened, so a key that cannot be opened leaves an
    // existing file untouched.
    std::ostringstream Text;
    Text << "REGEDIT4\n\n";
    ExportKey(Key, Text);
    if (Rest.empty()) {
        std::cout << Text.str();
        return 0;
    }
    std::ofstream File(Rest.front(), std::ios::binary | std::ios::trunc);
    File << Text.str();
    // Closing flushes the buffer, so the test below also catches a failure of the last write,
    // besides a file that did not open.
    File.close();
    if (!File) {
        std::cerr << "regtool: cannot write " << Rest.front() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> Args(argv + 1, argv + argc);
    if (Args.size() < 2) {
        std::cerr << Usage;
        return 2;
    }
    KeyName Name;
    if (!ParseKey(Args[1], Name)) {
        std::cerr << "regtool: " << Args[1] << " does not start with a root key (HKLM, HKCU, HKCR, HKU)\n";
        return 2;
    }
    // For "set HKCU\Demo Color REG_SZ red" this is Color, REG_SZ, red. The other commands take at
    // most one item; more falls through to the usage text.
    std::vector<std::string> Rest(Args.begin() + 2, Args.end());
    const std::string& Command = Args[0];
    if (Command == "query" && Rest.size() <= 1)
        return Query(Name, Rest);
    if (Command == "set")
        return Set(Name, Rest);
    if (Command == "delete" && Rest.size() <= 1)
        return Delete(Name, Rest);
    if (Command == "export" && Rest.size() <= 1)
        return Export(Name, Rest);
    std::cerr << Usage;
    return 2;
}
