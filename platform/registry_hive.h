// One registry hive: a tree of keys and values in one SQLite database file.
// Used by RegKey; the programs go through registry.h.
#pragma once

#include "platform/registry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform {

// What a fresh hive starts with: the keys (with their parents) and values that
// the system always has.
struct HiveSeed {
    struct Value {
        std::string Key;
        std::string Name;
        std::uint32_t Type;
        std::vector<std::uint8_t> Data;
    };
    std::vector<std::string> Keys;
    std::vector<Value> Values;
};

class RegistryHive {
public:
    using KeyId = std::int64_t;
    static constexpr KeyId RootKey = 1;

    // Opens the hive stored in File, sharing one connection per file within the
    // process. A missing file is created (with Mode, and filled from Seed) when
    // Seed is given; otherwise the answer is ERROR_FILE_NOT_FOUND.
    static long Open(const std::filesystem::path& File, const HiveSeed* Seed, unsigned Mode,
                     std::shared_ptr<RegistryHive>& Hive);

    ~RegistryHive();
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    // Whether this process may change the hive: its file is writable, and when
    // the process runs as root the file has at least one write bit.
    bool Writable() const;
    static bool FileWritable(const std::filesystem::path& File);

    long FindKey(KeyId From, const std::vector<std::string>& Path, KeyId& Key);
    long CreateKey(KeyId From, const std::vector<std::string>& Path, KeyId& Key, bool& Created);
    long QueryValue(KeyId Key, std::string_view Name, RegValue& Value);
    long SetValue(KeyId Key, std::string_view Name, std::uint32_t Type, std::span<const std::uint8_t> Data);
    long DeleteValue(KeyId Key, std::string_view Name);
    // Deletes the key at Path below From; with Tree its subkeys go too, without
    // it a key that has subkeys is refused. The root of the hive is refused.
    long DeleteKey(KeyId From, const std::vector<std::string>& Path, bool Tree);
    // Deletes every subkey and value of Key.
    long EmptyKey(KeyId Key);
    long EnumSubKeys(KeyId Key, std::vector<std::string>& Names);
    long EnumValues(KeyId Key, std::vector<std::string>& Names);

private:
    // Names from one query over a key's rows, in the query's order.
    long EnumNames(KeyId Key, const char* Query, std::vector<std::string>& Names);
    RegistryHive(std::filesystem::path File, sqlite3* Db, bool ReadOnly);
    long FindKeyLocked(KeyId From, const std::vector<std::string>& Path, KeyId& Key);
    long CreateKeyLocked(KeyId From, const std::vector<std::string>& Path, KeyId& Key, bool& Created);
    long SetValueLocked(KeyId Key, std::string_view Name, std::uint32_t Type, std::span<const std::uint8_t> Data);
    long DeleteSubtreeLocked(KeyId Key, bool KeepKey);
    long Prepare(const HiveSeed* Seed);

    const std::filesystem::path File_;
    sqlite3* const Db_;
    const bool ReadOnly_;
    const int Process_; // a connection must not be used across fork()
    std::mutex Lock_;
};

} // namespace platform
