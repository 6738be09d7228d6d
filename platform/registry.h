// The registry the programs keep their settings in, with the semantics of the
// Win32 registry as the programs use it, stored in SQLite below the system root.
//
// Roots: HKEY_LOCAL_MACHINE (the machine hive), HKEY_USERS (".DEFAULT" and one
// hive per user, named "S-1-22-1-<uid>"), HKEY_CURRENT_USER (the current user's
// hive under HKEY_USERS) and HKEY_CLASSES_ROOT (a view of
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes).
//
// Key paths use "\" between names; leading, trailing and doubled separators are
// ignored. Key and value names compare without regard to letter case and keep
// the case they were created with. The empty value name is the key's default
// value. Text is UTF-8.
//
// Access follows the hive's file: a hive can be written only when its file can,
// and a process running as root honours a file with no write bit at all. So the
// machine hive (and with it HKEY_CLASSES_ROOT) is writable exactly when the
// process may write machine-wide settings. Opening with RegAccess::AllAccess
// (KEY_ALL_ACCESS) answers ERROR_ACCESS_DENIED when the key exists but its hive
// is read-only.
//
// Every operation is one transaction; several processes may use the same hives
// at once. Every call answers a Win32 result code (win32_errors.h).
#pragma once

#include "platform/win32_errors.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

// KEY_READ or KEY_ALL_ACCESS.
enum class RegAccess { Read, AllAccess };

// A value as stored: its type and its raw data. Strings are UTF-8 with a
// terminating zero (REG_MULTI_SZ: each item with its zero, then one more zero);
// REG_DWORD and REG_QWORD are little-endian.
struct RegValue {
    std::uint32_t Type = REG_NONE;
    std::vector<std::uint8_t> Data;
};

std::vector<std::uint8_t> RegStringData(std::string_view Text);
std::vector<std::uint8_t> RegMultiStringData(const std::vector<std::string>& Items);
std::vector<std::uint8_t> RegDwordData(std::uint32_t Number);
std::vector<std::uint8_t> RegQwordData(std::uint64_t Number);
// The text of string data up to its first zero.
std::string RegDataText(std::span<const std::uint8_t> Data);
// The items of REG_MULTI_SZ data, up to the empty item that ends the list.
std::vector<std::string> RegDataItems(std::span<const std::uint8_t> Data);

class RegistryHive;

// An open registry key (the HKEY of a RegOpenKeyEx or RegCreateKeyEx). Closing
// happens on destruction. Operations on a closed key answer ERROR_INVALID_HANDLE;
// on a key deleted since it was opened, ERROR_KEY_DELETED.
// How many registry writes of this process have failed for a reason of the store
// itself: its write lock held by another program beyond the busy time-out, or the
// write refused. A caller that must not go on as if a write had succeeded compares
// the count before and after its step.
std::uint64_t RegistryWriteFailures();

// How long a registry operation waits for another program's lock on a hive (10 s
// unless set); hives opened afterwards wait this long.
void SetRegistryBusyTimeout(std::chrono::milliseconds Timeout);

class RegKey {
public:
    RegKey();
    ~RegKey();
    RegKey(RegKey&& Other) noexcept;
    RegKey& operator=(RegKey&& Other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // RegOpenKeyEx: opens an existing key (an empty SubKey opens the root or
    // Parent itself). ERROR_FILE_NOT_FOUND when it does not exist.
    long Open(RegRoot Root, std::string_view SubKey, RegAccess Access);
    long Open(const RegKey& Parent, std::string_view SubKey, RegAccess Access);
    // RegCreateKeyEx: opens the key, creating it and any missing parents first.
    // Created (when given) tells whether the key was new.
    long Create(RegRoot Root, std::string_view SubKey, RegAccess Access, bool* Created = nullptr);
    long Create(const RegKey& Parent, std::string_view SubKey, RegAccess Access, bool* Created = nullptr);
    void Close();

    bool IsOpen() const { return Open_; }
    bool CanWrite() const { return Open_ && Write_; }
    // The full name, for example "HKEY_LOCAL_MACHINE\SOFTWARE\Kestrova".
    const std::string& Name() const { return Name_; }

    long QueryValue(std::string_view ValueName, RegValue& Value) const;
    bool ValueExists(std::string_view ValueName) const;
    // Typed reads answer ERROR_UNSUPPORTED_TYPE for a value of another type.
    // QueryString accepts REG_SZ and REG_EXPAND_SZ and expands nothing.
    long QueryString(std::string_view ValueName, std::string& Text) const;
    long QueryMultiString(std::string_view ValueName, std::vector<std::string>& Items) const;
    long QueryDword(std::string_view ValueName, std::uint32_t& Number) const;
    long QueryQword(std::string_view ValueName, std::uint64_t& Number) const;

    // RegSetValueEx: creates or replaces the value; a replaced value keeps its
    // name as first written and its place in the enumeration order.
    long SetValue(std::string_view ValueName, std::uint32_t Type, std::span<const std::uint8_t> Data);
    long SetString(std::string_view ValueName, std::string_view Text);
    long SetExpandString(std::string_view ValueName, std::string_view Text);
    long SetMultiString(std::string_view ValueName, const std::vector<std::string>& Items);
    long SetDword(std::string_view ValueName, std::uint32_t Number);
    long SetQword(std::string_view ValueName, std::uint64_t Number);
    long SetBinary(std::string_view ValueName, std::span<const std::uint8_t> Data);
    long DeleteValue(std::string_view ValueName);

    // RegDeleteKey: deletes a key that has no subkeys (ERROR_ACCESS_DENIED
    // otherwise, as for the root of a hive).
    long DeleteSubKey(std::string_view SubKey);
    // RegDeleteTree: deletes SubKey with everything below it; an empty SubKey
    // deletes this key's subkeys and values and keeps the key.
    long DeleteTree(std::string_view SubKey);

    // Subkeys in case-blind alphabetical order; values in the order they were
    // first set.
    long EnumSubKeys(std::vector<std::string>& Names) const;
    long EnumValues(std::vector<std::string>& Names) const;

private:
    long OpenOrCreate(RegRoot Root, std::string_view SubKey, RegAccess Access, bool Create, bool* Created);
    long OpenOrCreateBelow(const RegKey& Parent, std::string_view SubKey, RegAccess Access, bool Create, bool* Created);
    long CheckWrite() const;

    std::shared_ptr<RegistryHive> Hive_;
    std::int64_t Id_ = 0;
    bool Open_ = false;
    bool Write_ = false;
    bool UsersRoot_ = false; // HKEY_USERS itself: its subkeys are the hives
    std::string Name_;
};

// The name of the current user's key below HKEY_USERS.
std::string CurrentUserKeyName();

// "HKEY_LOCAL_MACHINE" and the other long names, and their short forms "HKLM",
// "HKCU", "HKCR", "HKU" (any letter case).
bool ParseRegRoot(std::string_view Text, RegRoot& Root);
std::string_view RegRootName(RegRoot Root);

} // namespace platform
