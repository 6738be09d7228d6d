/*
 * Implements registry keys on top of hives, the stores that hold the keys and values. A root and a
 * path are turned into a hive and a path inside it, the key is found or created there, and the
 * open key then keeps the shared hive, the key's id and its full name for later calls. HKEY_USERS
 * itself has no hive: it is a flag on the key, which each operation must test before it touches
 * the hive. The free functions convert between C++ values and the stored bytes.
 */
#include "platform/registry.h"

#include "platform/registry_hive.h"
#include "platform/registry_names.h"
#include "platform/registry_seed.h"
#include "platform/system_root.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view DefaultUserKey = ".DEFAULT";

// An empty system root is passed on as an empty path, which the callers test; appending to it
// would give a path relative to the current folder.
fs::path RegistryFolder()
{
    fs::path Root = SystemRoot();
    return Root.empty() ? Root : Root / "registry";
}

long OpenMachineHive(std::shared_ptr<RegistryHive>& Hive)
{
    fs::path Folder = RegistryFolder();
    if (Folder.empty())
        return ERROR_FILE_NOT_FOUND;
    return RegistryHive::Open(Folder / "machine.db", &MachineHiveSeed(), 0644, Hive);
}

// The hives below HKEY_USERS, one file each: ".DEFAULT", the current user's and
// whichever other users' files exist. Their names are looked up in the folder,
// never joined into a path as given, so a name cannot lead out of it.
std::vector<std::string> UserHiveNames()
{
    // These two names are listed even when their files do not exist yet.
    std::vector<std::string> Names{std::string(DefaultUserKey), CurrentUserKeyName()};
    fs::path Folder = RegistryFolder();
    std::error_code Ec;
    if (!Folder.empty()) {
        // The error code keeps a missing or unreadable folder from throwing; the list then holds
        // just the names gathered so far.
        for (fs::directory_iterator It(Folder / "users", Ec), End; !Ec && It != End; It.increment(Ec)) {
            if (It->path().extension() == ".db" && It->is_regular_file(Ec))
                Names.push_back(It->path().stem().string());
        }
    }
    // std::unique drops only neighbours, so the names are sorted by the same folded form first.
    // The current user's name can come both from the list above and from its file.
    std::sort(Names.begin(), Names.end(),
              [](const std::string& A, const std::string& B) { return FoldName(A) < FoldName(B); });
    Names.erase(std::unique(Names.begin(), Names.end(),
                            [](const std::string& A, const std::string& B) { return FoldName(A) == FoldName(B); }),
                Names.end());
    return Names;
}

// Finds the hive that Name means in any letter case and gives its proper spelling in Canonical,
// which the file name and the full key name are built from. The default and the current user's
// hives are opened with a seed; other users' hives must already be in the folder and are opened
// without one.
long OpenUserHive(std::string_view Name, std::shared_ptr<RegistryHive>& Hive, std::string& Canonical)
{
    fs::path Folder = RegistryFolder();
    if (Folder.empty())
        return ERROR_FILE_NOT_FOUND;
    std::string Folded = FoldName(Name);
    if (Folded == FoldName(DefaultUserKey)) {
        Canonical = DefaultUserKey;
        return RegistryHive::Open(Folder / "users" / (Canonical + ".db"), &UserHiveSeed(), 0644, Hive);
    }
    if (Folded == FoldName(CurrentUserKeyName())) {
        Canonical = CurrentUserKeyName();
        // A user's settings are theirs alone.
        return RegistryHive::Open(Folder / "users" / (Canonical + ".db"), &UserHiveSeed(), 0600, Hive);
    }
    for (const std::string& Existing : UserHiveNames()) {
        if (FoldName(Existing) == Folded) {
            Canonical = Existing;
            return RegistryHive::Open(Folder / "users" / (Existing + ".db"), nullptr, 0600, Hive);
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// HKEY_USERS with the names A and B gives HKEY_USERS\A\B; an empty list leaves Prefix as it is.
std::string JoinNames(std::string Prefix, const std::vector<std::string>& Names)
{
    for (const std::string& Name : Names)
        Prefix += "\\" + Name;
    return Prefix;
}

} // namespace

std::vector<std::uint8_t> RegStringData(std::string_view Text)
{
    std::vector<std::uint8_t> Data(Text.begin(), Text.end());
    Data.push_back(0);
    return Data;
}

// The items "a" and "b" give the bytes 61 00 62 00 00 in hexadecimal, and an empty list gives a
// single zero. An empty item among others ends the list when it is read back, because it looks
// like the closing zero.
std::vector<std::uint8_t> RegMultiStringData(const std::vector<std::string>& Items)
{
    std::vector<std::uint8_t> Data;
    for (const std::string& Item : Items) {
        Data.insert(Data.end(), Item.begin(), Item.end());
        Data.push_back(0);
    }
    Data.push_back(0);
    return Data;
}

// Shifting fixes the byte order whatever the machine's own is: 0x12345678 is stored as 78 56 34
// 12.
std::vector<std::uint8_t> RegDwordData(std::uint32_t Number)
{
    std::vector<std::uint8_t> Data(4);
    for (int I = 0; I < 4; ++I)
        Data[I] = static_cast<std::uint8_t>(Number >> (8 * I));
    return Data;
}

std::vector<std::uint8_t> RegQwordData(std::uint64_t Number)
{
    std::vector<std::uint8_t> Data(8);
    for (int I = 0; I < 8; ++I)
        Data[I] = static_cast<std::uint8_t>(Number >> (8 * I));
    return Data;
}

// Data without a zero is taken whole, and empty data gives empty text.
std::string RegDataText(std::span<const std::uint8_t> Data)
{
    auto End = std::find(Data.begin(), Data.end(), 0);
    return std::string(Data.begin(), End);
}

std::vector<std::string> RegDataItems(std::span<const std::uint8_t> Data)
{
    std::vector<std::string> Items;
    auto At = Data.begin();
    while (At != Data.end()) {
        auto End = std::find(At, Data.end(), 0);
        if (End == At)
            break;
        Items.emplace_back(At, End);
        // A last item without its zero is still kept; At then stops at the end instead of stepping
        // past it.
        At = End == Data.end() ? End : End + 1;
    }
    return Items;
}

// Uses the effective user id, so a process running with user id 1000 gets S-1-22-1-1000 and root
// gets S-1-22-1-0.
std::string CurrentUserKeyName() { return "S-1-22-1-" + std::to_string(::geteuid()); }

bool ParseRegRoot(std::string_view Text, RegRoot& Root)
{
    struct Entry {
        std::string_view Long, Short;
        RegRoot Root;
    };
    static constexpr Entry Entries[] = {
        {"HKEY_CLASSES_ROOT", "HKCR", RegRoot::ClassesRoot},
        {"HKEY_CURRENT_USER", "HKCU", RegRoot::CurrentUser},
        {"HKEY_LOCAL_MACHINE", "HKLM", RegRoot::LocalMachine},
        {"HKEY_USERS", "HKU", RegRoot::Users},
    };
    std::string Folded = FoldName(Text);
    // The table is compared with folded text, so its names have to be in the letter case that
    // FoldName produces. Root is left unchanged when nothing matches.
    for (const Entry& E : Entries) {
        if (Folded == E.Long || Folded == E.Short) {
            Root = E.Root;
            return true;
        }
    }
    return false;
}

std::string_view RegRootName(RegRoot Root)
{
    switch (Root) {
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegRoot::Users: return "HKEY_USERS";
    }
    return "";
}

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&& Other) noexcept = default;
RegKey& RegKey::operator=(RegKey&& Other) noexcept = default;

// Brings the key back to its initial state. The hive itself lives on while another key still
// shares it.
void RegKey::Close()
{
    Hive_.reset();
    Id_ = 0;
    Open_ = Write_ = UsersRoot_ = false;
    Name_.clear();
}

long RegKey::Open(RegRoot Root, std::string_view SubKey, RegAccess Access)
{
    return OpenOrCreate(Root, SubKey, Access, false, nullptr);
}

long RegKey::Open(const RegKey& Parent, std::string_view SubKey, RegAccess Access)
{
    return OpenOrCreateBelow(Parent, SubKey, Access, false, nullptr);
}

long RegKey::Create(RegRoot Root, std::string_view SubKey, RegAccess Access, bool* Created)
{
    return OpenOrCreate(Root, SubKey, Access, true, Created);
}

long RegKey::Create(const RegKey& Parent, std::string_view SubKey, RegAccess Access, bool* Created)
{
    return OpenOrCreateBelow(Parent, SubKey, Access, true, Created);
}

namespace {

// Opens or creates Path below From in Hive with the access asked for.
long Reach(RegistryHive& Hive, RegistryHive::KeyId From, const std::vector<std::string>& Path, RegAccess Access,
           bool Create, bool* Created, RegistryHive::KeyId& Key)
{
    // The key is looked up before any check of write access, so creating with read access still
    // opens an existing key in a read-only hive. Only a key that is really missing needs a
    // writable hive.
    bool New = false;
    long Error = Hive.FindKey(From, Path, Key);
    if (Error == ERROR_FILE_NOT_FOUND && Create) {
        if (!Hive.Writable())
            return ERROR_ACCESS_DENIED;
        Error = Hive.CreateKey(From, Path, Key, New);
    }
    if (Error != ERROR_SUCCESS)
        return Error;
    // Tested after the lookup, so a missing key that is not to be created answers
    // ERROR_FILE_NOT_FOUND and not ERROR_ACCESS_DENIED.
    if (Access == RegAccess::AllAccess && !Hive.Writable())
        return ERROR_ACCESS_DENIED;
    // Created is written only on success; after an error the caller's variable keeps its old
    // value.
    if (Created)
        *Created = New;
    return ERROR_SUCCESS;
}

} // namespace

// Closes the key first and sets the members only at the end, so after a failure the key is closed.
// Path becomes the visible name, while InHive is where the key lies in its hive: .txt below
// HKEY_CLASSES_ROOT is named HKEY_CLASSES_ROOT\.txt but looked up as SOFTWARE\Classes\.txt.
long RegKey::OpenOrCreate(RegRoot Root, std::string_view SubKey, RegAccess Access, bool Create, bool* Created)
{
    Close();
    std::vector<std::string> Path = SplitKeyPath(SubKey);
    std::shared_ptr<RegistryHive> Hive;
    std::vector<std::string> InHive;
    std::string Name(RegRootName(Root));
    long Error = ERROR_SUCCESS;

    switch (Root) {
    case RegRoot::LocalMachine:
        Error = OpenMachineHive(Hive);
        InHive = Path;
        break;
    case RegRoot::ClassesRoot:
        Error = OpenMachineHive(Hive);
        InHive = {"SOFTWARE", "Classes"};
        InHive.insert(InHive.end(), Path.begin(), Path.end());
        break;
    case RegRoot::CurrentUser: {
        std::string Canonical;
        Error = OpenUserHive(CurrentUserKeyName(), Hive, Canonical);
        InHive = Path;
        break;
    }
    case RegRoot::Users: {
        // HKEY_USERS itself opens without a hive. Write_ stays false after Close, so CanWrite is
        // false even when AllAccess was asked for.
        if (Path.empty()) {
            Open_ = true;
            UsersRoot_ = true;
            Name_ = Name;
            if (Created)
                *Created = false;
            return ERROR_SUCCESS;
        }
        std::string Canonical;
        Error = OpenUserHive(Path.front(), Hive, Canonical);
        // Hives are loaded, never made, through HKEY_USERS.
        if (Error == ERROR_FILE_NOT_FOUND && Create)
            Error = ERROR_ACCESS_DENIED;
        // The first name selects the hive and is not part of the path inside it. For
        // .default\Software, Name becomes HKEY_USERS\.DEFAULT and Path keeps only Software, so
        // JoinNames does not add the user's name twice.
        Name += "\\" + Canonical;
        InHive.assign(Path.begin() + 1, Path.end());
        Path = InHive;
        break;
    }
    }
    // Must come before Hive is dereferenced below.
    if (Error != ERROR_SUCCESS)
        return Error;

    RegistryHive::KeyId Key;
    if (long Failed = Reach(*Hive, RegistryHive::RootKey, InHive, Access, Create, Created, Key))
        return Failed;
    Hive_ = std::move(Hive);
    Id_ = Key;
    Open_ = true;
    Write_ = Access == RegAccess::AllAccess;
    Name_ = JoinNames(Name, Path);
    return ERROR_SUCCESS;
}

// Opens relative to the parent's key id, not its name, so a parent below HKEY_CLASSES_ROOT needs
// no SOFTWARE\Classes prefix again. A parent that is HKEY_USERS has no id to start from and goes
// through the root's own path.
long RegKey::OpenOrCreateBelow(const RegKey& Parent, std::string_view SubKey, RegAccess Access, bool Create,
                               bool* Created)
{
    if (!Parent.Open_) {
        Close();
        return ERROR_INVALID_HANDLE;
    }
    if (Parent.UsersRoot_)
        return OpenOrCreate(RegRoot::Users, SubKey, Access, Create, Created);

    // Parent may be this very key.
    std::shared_ptr<RegistryHive> Hive = Parent.Hive_;
    RegistryHive::KeyId From = Parent.Id_;
    std::string ParentName = Parent.Name_;
    // When Parent is this key, the local copies keep the hive, id and name that this call clears.
    Close();

    std::vector<std::string> Path = SplitKeyPath(SubKey);
    RegistryHive::KeyId Key;
    if (long Failed = Reach(*Hive, From, Path, Access, Create, Created, Key))
        return Failed;
    Hive_ = std::move(Hive);
    Id_ = Key;
    Open_ = true;
    // The access is the one asked for, not the parent's: a parent opened for reading can give a
    // writable subkey.
    Write_ = Access == RegAccess::AllAccess;
    Name_ = JoinNames(ParentName, Path);
    return ERROR_SUCCESS;
}

// The common gate for changes made through this key: it must be open, have been opened with
// AllAccess and not be HKEY_USERS itself. A closed key is told apart first, as its Write_ is false
// too.
long RegKey::CheckWrite() const
{
    if (!Open_)
        return ERROR_INVALID_HANDLE;
    if (!Write_ || UsersRoot_)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

long RegKey::QueryValue(std::string_view ValueName, RegValue& Value) const
{
    if (!Open_)
        return ERROR_INVALID_HANDLE;
    // HKEY_USERS has no values of its own, and Hive_ is null there, so this test has to precede
    // the call below.
    if (UsersRoot_)
        return ERROR_FILE_NOT_FOUND;
    return Hive_->QueryValue(Id_, ValueName, Value);
}

// Any error counts as absent, so a closed key also answers false.
bool RegKey::ValueExists(std::string_view ValueName) const
{
    RegValue Ignored;
    return QueryValue(ValueName, Ignored) == ERROR_SUCCESS;
}

// Text is assigned only on success. Each query can test the result as a condition because
// ERROR_SUCCESS is zero.
long RegKey::QueryString(std::string_view ValueName, std::string& Text) const
{
    RegValue Value;
    if (long Error = QueryValue(ValueName, Value))
        return Error;
    if (Value.Type != REG_SZ && Value.Type != REG_EXPAND_SZ)
        return ERROR_UNSUPPORTED_TYPE;
    Text = RegDataText(Value.Data);
    return ERROR_SUCCESS;
}

long RegKey::QueryMultiString(std::string_view ValueName, std::vector<std::string>& Items) const
{
    RegValue Value;
    if (long Error = QueryValue(ValueName, Value))
        return Error;
    if (Value.Type != REG_MULTI_SZ)
        return ERROR_UNSUPPORTED_TYPE;
    Items = RegDataItems(Value.Data);
    return ERROR_SUCCESS;
}

long RegKey::QueryDword(std::string_view ValueName, std::uint32_t& Number) const
{
    RegValue Value;
    if (long Error = QueryValue(ValueName, Value))
        return Error;
    if (Value.Type != REG_DWORD)
        return ERROR_UNSUPPORTED_TYPE;
    // SetValue stores whatever length it is given under any type, so the size is checked before
    // four bytes are read.
    if (Value.Data.size() != 4)
        return ERROR_INVALID_DATA;
    Number = 0;
    // Goes from the highest byte down: 78 56 34 12 builds 0x12, 0x1234, 0x123456 and then
    // 0x12345678.
    for (int I = 3; I >= 0; --I)
        Number = (Number << 8) | Value.Data[I];
    return ERROR_SUCCESS;
}

long RegKey::QueryQword(std::string_view ValueName, std::uint64_t& Number) const
{
    RegValue Value;
    if (long Error = QueryValue(ValueName, Value))
        return Error;
    if (Value.Type != REG_QWORD)
        return ERROR_UNSUPPORTED_TYPE;
    // The loop below reads exactly eight bytes.
    if (Value.Data.size() != 8)
        return ERROR_INVALID_DATA;
    Number = 0;
    for (int I = 7; I >= 0; --I)
        Number = (Number << 8) | Value.Data[I];
    return ERROR_SUCCESS;
}

// The typed setters end here, so the write check is made once for them.
long RegKey::SetValue(std::string_view ValueName, std::uint32_t Type, std::span<const std::uint8_t> Data)
{
    if (long Error = CheckWrite())
        return Error;
    return Hive_->SetValue(Id_, ValueName, Type, Data);
}

// A zero inside Text is stored with the rest, but QueryString reads only up to it.
long RegKey::SetString(std::string_view ValueName, std::string_view Text)
{
    return SetValue(ValueName, REG_SZ, RegStringData(Text));
}

long RegKey::SetExpandString(std::string_view ValueName, std::string_view Text)
{
    return SetValue(ValueName, REG_EXPAND_SZ, RegStringData(Text));
}

long RegKey::SetMultiString(std::string_view ValueName, const std::vector<std::string>& Items)
{
    return SetValue(ValueName, REG_MULTI_SZ, RegMultiStringData(Items));
}

long RegKey::SetDword(std::string_view ValueName, std::uint32_t Number)
{
    return SetValue(ValueName, REG_DWORD, RegDwordData(Number));
}

long RegKey::SetQword(std::string_view ValueName, std::uint64_t Number)
{
    return SetValue(ValueName, REG_QWORD, RegQwordData(Number));
}

// The bytes are stored as given, with no terminating zero added.
long RegKey::SetBinary(std::string_view ValueName, std::span<const std::uint8_t> Data)
{
    return SetValue(ValueName, REG_BINARY, Data);
}

long RegKey::DeleteValue(std::string_view ValueName)
{
    if (long Error = CheckWrite())
        return Error;
    return Hive_->DeleteValue(Id_, ValueName);
}

long RegKey::DeleteSubKey(std::string_view SubKey)
{
    // As with RegDeleteKey, the handle's own access does not matter; the right
    // to change the hive does.
    if (!Open_)
        return ERROR_INVALID_HANDLE;
    if (UsersRoot_ || !Hive_->Writable())
        return ERROR_ACCESS_DENIED;
    // The last argument, false, asks for no recursion; DeleteTree passes true.
    return Hive_->DeleteKey(Id_, SplitKeyPath(SubKey), false);
}

// Unlike DeleteSubKey, this needs a key opened with AllAccess.
long RegKey::DeleteTree(std::string_view SubKey)
{
    if (long Error = CheckWrite())
        return Error;
    std::vector<std::string> Path = SplitKeyPath(SubKey);
    // A path of separators alone also counts as empty, so it clears this key instead of deleting
    // one below it.
    if (Path.empty())
        return Hive_->EmptyKey(Id_);
    return Hive_->DeleteKey(Id_, Path, true);
}

long RegKey::EnumSubKeys(std::vector<std::string>& Names) const
{
    if (!Open_)
        return ERROR_INVALID_HANDLE;
    if (UsersRoot_) {
        // The names come from the folder at each call, and two of them may not have a file yet.
        Names = UserHiveNames();
        return ERROR_SUCCESS;
    }
    return Hive_->EnumSubKeys(Id_, Names);
}

long RegKey::EnumValues(std::vector<std::string>& Names) const
{
    if (!Open_)
        return ERROR_INVALID_HANDLE;
    if (UsersRoot_) {
        // Cleared so that the caller does not take names from an earlier call for values of this
        // key.
        Names.clear();
        return ERROR_SUCCESS;
    }
    return Hive_->EnumValues(Id_, Names);
}

} // namespace platform
