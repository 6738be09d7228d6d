/*
 * Keeps registry keys and values as rows of one SQLite file, each key naming its parent by id, and
 * turns SQLite results into Win32 error codes. Open hands out a connection shared within the
 * process, after Prepare has set up the tables. An operation on keys or values then takes Lock_,
 * begins a transaction, checks that its starting key still exists, runs its statements and
 * commits; an early return rolls back. The helpers ending in Locked leave the mutex and the
 * transaction to their caller, so several can run in one transaction. Names are matched by their
 * FoldName form.
 */
#include "platform/registry_hive.h"

#include "platform/registry.h"
#include "platform/registry_names.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Programs hold the write lock for one small transaction at a time; waiting this
// long for another program means something is stuck.
std::atomic<int> BusyTimeoutMs{10000};
// One count for all hives of the process; it only goes up.
std::atomic<std::uint64_t> WriteFailures{0};
constexpr int SchemaVersion = 1;

// No foreign key ties the tables together, so the code must check that a key exists before adding
// to it and must delete values along with their key. The unique pair of parent and folded makes
// Run and RUN one subkey, while name keeps the spelling to show.
const char* const Schema = "CREATE TABLE IF NOT EXISTS keys("
                           "  id INTEGER PRIMARY KEY,"
                           "  parent INTEGER NOT NULL," // 0 for the root of the hive
                           "  name TEXT NOT NULL,"
                           "  folded TEXT NOT NULL,"
                           "  UNIQUE(parent, folded));"
                           "CREATE TABLE IF NOT EXISTS vals("
                           "  id INTEGER PRIMARY KEY," // creation order, which enumeration follows
                           "  key INTEGER NOT NULL,"
                           "  name TEXT NOT NULL,"
                           "  folded TEXT NOT NULL,"
                           "  type INTEGER NOT NULL,"
                           "  data BLOB NOT NULL,"
                           "  UNIQUE(key, folded));";

// Maps a SQLite result to a Win32 error and, when Writing, counts real failures. An answer such as
// ERROR_KEY_DELETED is decided by the callers and does not touch the count.
long Failure(int Rc, bool Writing)
{
    // Extended codes carry the primary code in their low byte: SQLITE_READONLY_DIRECTORY is 1544,
    // and 1544 & 0xFF is 8, SQLITE_READONLY, which becomes ERROR_ACCESS_DENIED.
    const int Primary = Rc & 0xFF;
    if (Writing && Primary != SQLITE_OK && Primary != SQLITE_ROW && Primary != SQLITE_DONE)
        ++WriteFailures;
    switch (Primary) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA: return ERROR_BADDB;
    // A lock still held when the busy timeout runs out (SQLITE_BUSY) ends here, as do a full disk
    // and I/O errors.
    default: return Writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// Owns one prepared statement and finalizes it on destruction. A failed prepare stays in Rc_ and
// comes out of Step, so callers chain their Bind calls and check one result. Parameters count from
// 1, result columns from 0.
class Statement {
public:
    Statement(sqlite3* Db, const char* Sql) { Rc_ = sqlite3_prepare_v2(Db, Sql, -1, &Stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(Stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepared() const { return Rc_; }
    Statement& Bind(int Index, std::int64_t Number)
    {
        sqlite3_bind_int64(Stmt_, Index, Number);
        return *this;
    }
    Statement& Bind(int Index, std::string_view Text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text. SetValueLocked needs that: it binds a
        // temporary from FoldName that is gone before the statement is stepped.
        sqlite3_bind_text(Stmt_, Index, Text.data(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int Index, std::span<const std::uint8_t> Data)
    {
        // An empty span may hold a null pointer, which sqlite3_bind_blob would bind as NULL and
        // the NOT NULL data column would reject. A zero-length blob lets a value have no data.
        if (Data.empty())
            sqlite3_bind_zeroblob(Stmt_, Index, 0);
        else
            sqlite3_bind_blob(Stmt_, Index, Data.data(), static_cast<int>(Data.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return Rc_ == SQLITE_OK ? sqlite3_step(Stmt_) : Rc_; }
    std::int64_t Int(int Column) const { return sqlite3_column_int64(Stmt_, Column); }
    std::string Text(int Column) const
    {
        const auto* Chars = reinterpret_cast<const char*>(sqlite3_column_text(Stmt_, Column));
        return Chars ? std::string(Chars, sqlite3_column_bytes(Stmt_, Column)) : std::string();
    }
    std::vector<std::uint8_t> Blob(int Column) const
    {
        // SQLite gives a null pointer for a zero-length blob, so null reads back as empty data.
        // The pointer is fetched before the byte count because fetching may convert the column and
        // change its size.
        const auto* Bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(Stmt_, Column));
        return Bytes ? std::vector<std::uint8_t>(Bytes, Bytes + sqlite3_column_bytes(Stmt_, Column))
                     : std::vector<std::uint8_t>();
    }

private:
    sqlite3_stmt* Stmt_ = nullptr;
    int Rc_;
};

// One transaction; rolled back unless committed. Writers take the write lock at
// the start (BEGIN IMMEDIATE) so that two programs never deadlock upgrading.
class Transaction {
public:
    Transaction(sqlite3* Db, bool Write) : Db_(Db), Write_(Write)
    {
        Rc_ = sqlite3_exec(Db, Write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
        // A BEGIN that failed opened nothing, so there must be no ROLLBACK for it.
        Active_ = Rc_ == SQLITE_OK;
    }
    // Statements are declared after their Transaction in each method here, so they are finalized
    // first and none is still running when the ROLLBACK is issued. Keep that order.
    ~Transaction()
    {
        if (Active_)
            sqlite3_exec(Db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    long Begun() const { return Failure(Rc_, Write_); }
    long Commit()
    {
        // A COMMIT can fail and leave the transaction open, for instance when the database is
        // busy. Active_ then stays set and the destructor rolls back.
        int Rc = sqlite3_exec(Db_, "COMMIT", nullptr, nullptr, nullptr);
        if (Rc == SQLITE_OK)
            Active_ = false;
        return Failure(Rc, Write_);
    }
    // Commits when Result is success; the result of the whole operation.
    long Finish(long Result) { return Result == ERROR_SUCCESS ? Commit() : Result; }

private:
    sqlite3* Db_;
    bool Write_;
    int Rc_;
    bool Active_ = false;
};

long StepDone(Statement& S, bool Writing)
{
    int Rc = S.Step();
    return Rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(Rc, Writing);
}

// A caller may hold the id of a key that another program has deleted since. No row gives
// ERROR_KEY_DELETED, a SQLite error its mapped code; Writing only selects how such an error is
// mapped and counted. Call it in the same transaction as the work that relies on it, or the answer
// may be out of date by then.
bool KeyAlive(sqlite3* Db, RegistryHive::KeyId Key, long& Error, bool Writing)
{
    Statement S(Db, "SELECT 1 FROM keys WHERE id = ?1");
    int Rc = S.Bind(1, Key).Step();
    if (Rc == SQLITE_ROW) {
        Error = ERROR_SUCCESS;
        return true;
    }
    Error = Rc == SQLITE_DONE ? ERROR_KEY_DELETED : Failure(Rc, Writing);
    return false;
}

} // namespace

RegistryHive::RegistryHive(std::filesystem::path File, sqlite3* Db, bool ReadOnly)
    : File_(std::move(File)), Db_(Db), ReadOnly_(ReadOnly), Process_(static_cast<int>(::getpid()))
{}

RegistryHive::~RegistryHive()
{
    // A connection that changed nothing closes without a checkpoint: the last
    // connection of a file checkpoints on closing, which syncs the log and the
    // file to the disk even when there is nothing to copy, and programs that
    // only read the registry at their start paid three disk syncs a hive.
    // Whoever writes checkpoints what it wrote when it closes.
    if (sqlite3_total_changes64(Db_) == 0)
        sqlite3_db_config(Db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(Db_);
}

// Example for root: access() succeeds for a file of mode 0444, but 0444 has none of the bits 0222,
// so the result is false; with mode 0644 the owner's bit remains and it is true.
bool RegistryHive::FileWritable(const std::filesystem::path& File)
{
    struct stat St;
    if (::stat(File.c_str(), &St) != 0 || ::access(File.c_str(), W_OK) != 0)
        return false;
    // Root may write any file; a hive without any write bit is how an
    // administrator marks it read-only, and root honours that too.
    if (::geteuid() == 0 && (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return true;
}

// A connection opened read-only stays so even if the file becomes writable later; only a new Open
// replaces it.
bool RegistryHive::Writable() const { return !ReadOnly_ && FileWritable(File_); }

long RegistryHive::Open(const std::filesystem::path& File, const HiveSeed* Seed, unsigned Mode,
                        std::shared_ptr<RegistryHive>& Hive)
{
    // Held through the whole of Open, seeding included, so that two threads asking for the same
    // file cannot each open a connection. The cache holds weak pointers: a hive closes when its
    // last user lets go, and the loop below drops the entries left behind.
    static std::mutex CacheLock;
    static std::map<std::string, std::weak_ptr<RegistryHive>> Cache;

    std::lock_guard<std::mutex> Guard(CacheLock);
    for (auto It = Cache.begin(); It != Cache.end();)
        It = It->second.expired() ? Cache.erase(It) : std::next(It);

    // A reference into a std::map stays valid, so the new hive can be stored through it at the
    // end. If opening fails the slot keeps what it had.
    std::weak_ptr<RegistryHive>& Slot = Cache[File.string()];
    if (auto Cached = Slot.lock()) {
        // Two cached connections are passed over: one made before a fork, recognised by its
        // process id, and a read-only one whose file can now be written. Their present holders
        // keep them; the slot moves on to the new connection.
        bool Reusable = Cached->Process_ == static_cast<int>(::getpid()) && !(Cached->ReadOnly_ && FileWritable(File));
        if (Reusable) {
            Hive = std::move(Cached);
            return ERROR_SUCCESS;
        }
    }

    struct stat St;
    // lstat looks at the link itself, which stat would follow, so the S_ISLNK branch can see it.
    if (::lstat(File.c_str(), &St) != 0) {
        if (!Seed)
            return ERROR_FILE_NOT_FOUND;
        std::error_code Ignored;
        // An error here needs no handling of its own: if the directory is still missing, the open
        // below fails with ENOENT and reports it.
        std::filesystem::create_directories(File.parent_path(), Ignored);
        // Created here rather than by SQLite so that it gets its mode from the
        // start; another program may create it at the same moment.
        int Fd = ::open(File.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
        // EEXIST means another program made the file first. That is as good as making it here;
        // Prepare sorts out who fills it.
        if (Fd < 0 && errno != EEXIST)
            return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        if (Fd >= 0)
            ::close(Fd);
    } else if (S_ISLNK(St.st_mode)) {
        // A hive is a file of its own: one that leads elsewhere is refused, not followed.
        return ERROR_ACCESS_DENIED;
    } else if (!S_ISREG(St.st_mode)) {
        return ERROR_BADDB;
    }

    bool ReadOnly = !FileWritable(File);
    sqlite3* Db = nullptr;
    // SQLITE_OPEN_NOFOLLOW repeats the refusal of links at the open itself, as the file may have
    // been replaced since lstat looked.
    int Rc = sqlite3_open_v2(File.c_str(), &Db,
                             (ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (Rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it must still be closed.
        sqlite3_close_v2(Db);
        return Rc == SQLITE_CANTOPEN ? ERROR_ACCESS_DENIED : Failure(Rc, false);
    }
    sqlite3_busy_timeout(Db, BusyTimeoutMs.load());

    // From here on Fresh owns Db, so an error from Prepare closes the connection. The slot is set
    // only after Prepare succeeds, which keeps a half-prepared hive from being shared.
    std::shared_ptr<RegistryHive> Fresh(new RegistryHive(File, Db, ReadOnly));
    if (long Error = Fresh->Prepare(Seed))
        return Error;
    Slot = Fresh;
    Hive = std::move(Fresh);
    return ERROR_SUCCESS;
}

// Needs no Lock_, since no other thread can reach the hive yet. It also must not call the public
// methods, which would begin a second transaction inside its own.
long RegistryHive::Prepare(const HiveSeed* Seed)
{
    // The -wal and -shm files of a WAL database stay when a writer closes it, so
    // that processes that may only read the hive can still open it.
    // Like the Win32 registry, which writes hives back lazily, a change survives
    // a crash of the program at once but may be lost with a power failure;
    // the hive itself stays sound either way.
    if (!ReadOnly_) {
        int Persist = 1;
        sqlite3_file_control(Db_, "main", SQLITE_FCNTL_PERSIST_WAL, &Persist);
        sqlite3_exec(Db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    {
        // The block finalizes this statement before the switch to WAL below, which cannot be made
        // while a read is in progress. A new file answers 0.
        Statement Version(Db_, "PRAGMA user_version");
        int Rc = Version.Step();
        if (Rc != SQLITE_ROW)
            return Failure(Rc, false);
        if (Version.Int(0) == SchemaVersion)
            return ERROR_SUCCESS;
    }
    // A new file. A reader cannot set it up; a writer makes it a WAL database:
    // readers and one writer at a time, across processes.
    if (ReadOnly_)
        return ERROR_BADDB;
    // Must come before the transaction: SQLite does not change to or from WAL inside one.
    sqlite3_exec(Db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);

    Transaction T(Db_, true);
    if (long Error = T.Begun())
        return Error;
    if (int Rc = sqlite3_exec(Db_, Schema, nullptr, nullptr, nullptr); Rc != SQLITE_OK)
        return Failure(Rc, true);
    // Two programs may both have seen version 0. The second waits in BEGIN IMMEDIATE, then finds
    // the root row and skips the seed, so nothing is entered twice or overwritten.
    Statement Root(Db_, "SELECT 1 FROM keys WHERE id = 1");
    int Rc = Root.Step();
    if (Rc == SQLITE_DONE) {
        Statement Insert(Db_, "INSERT INTO keys(id, parent, name, folded) VALUES(1, 0, '', '')");
        if (long Error = StepDone(Insert, true))
            return Error;
        if (Seed) {
            for (const std::string& Path : Seed->Keys) {
                KeyId Key;
                bool Created;
                if (long Error = CreateKeyLocked(RootKey, SplitKeyPath(Path), Key, Created))
                    return Error;
            }
            for (const HiveSeed::Value& V : Seed->Values) {
                KeyId Key;
                bool Created;
                if (long Error = CreateKeyLocked(RootKey, SplitKeyPath(V.Key), Key, Created))
                    return Error;
                if (long Error = SetValueLocked(Key, V.Name, V.Type, V.Data))
                    return Error;
            }
        }
    } else if (Rc != SQLITE_ROW) {
        return Failure(Rc, true);
    }
    // Written last and in the same transaction, so the version appears only together with the
    // complete tables and seed. The number in the text must equal SchemaVersion, or each Open
    // would go through the setup again.
    if (int Rc2 = sqlite3_exec(Db_, "PRAGMA user_version = 1", nullptr, nullptr, nullptr); Rc2 != SQLITE_OK)
        return Failure(Rc2, true);
    return T.Commit();
}

// Descends one name at a time: from key 1, Software\Classes looks up (1, SOFTWARE), then (the id
// found, CLASSES). An empty path gives From itself. When a name is missing, Key is left at the
// last key found, so use it only on success.
long RegistryHive::FindKeyLocked(KeyId From, const std::vector<std::string>& Path, KeyId& Key)
{
    long Error;
    if (!KeyAlive(Db_, From, Error, false))
        return Error;
    Key = From;
    for (const std::string& Name : Path) {
        Statement S(Db_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
        int Rc = S.Bind(1, Key).Bind(2, FoldName(Name)).Step();
        if (Rc == SQLITE_DONE)
            return ERROR_FILE_NOT_FOUND;
        if (Rc != SQLITE_ROW)
            return Failure(Rc, false);
        Key = S.Int(0);
    }
    return ERROR_SUCCESS;
}

// Walks like FindKeyLocked but inserts each missing name. Created speaks for the last name only:
// for A\B with A present and B new it is true, with both present false, and for an empty path
// false. A failure midway leaves the keys made so far to the caller's rollback.
long RegistryHive::CreateKeyLocked(KeyId From, const std::vector<std::string>& Path, KeyId& Key, bool& Created)
{
    long Error;
    if (!KeyAlive(Db_, From, Error, true))
        return Error;
    Created = false;
    Key = From;
    for (const std::string& Name : Path) {
        std::string Folded = FoldName(Name);
        Statement Find(Db_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
        int Rc = Find.Bind(1, Key).Bind(2, Folded).Step();
        if (Rc == SQLITE_ROW) {
            Key = Find.Int(0);
            Created = false;
            continue;
        }
        if (Rc != SQLITE_DONE)
            return Failure(Rc, true);
        Statement Insert(Db_, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
        if (long Failed = StepDone(Insert.Bind(1, Key).Bind(2, Name).Bind(3, Folded), true))
            return Failed;
        Key = sqlite3_last_insert_rowid(Db_);
        Created = true;
    }
    return ERROR_SUCCESS;
}

// Does not check Key; callers do. Overwriting changes only type and data, so setting PATH over
// Path keeps the spelling Path, and the kept id keeps its place in EnumValues.
long RegistryHive::SetValueLocked(KeyId Key, std::string_view Name, std::uint32_t Type,
                                  std::span<const std::uint8_t> Data)
{
    Statement S(Db_, "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    S.Bind(1, Key).Bind(2, Name).Bind(3, FoldName(Name)).Bind(4, static_cast<std::int64_t>(Type));
    S.BindBlob(5, Data);
    return StepDone(S, true);
}

long RegistryHive::DeleteSubtreeLocked(KeyId Key, bool KeepKey)
{
    // The key's descendants (and the key itself unless kept), found through the
    // parent links.
    const char* Values = KeepKey ? "WITH RECURSIVE t(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                                   "UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
                                   "DELETE FROM vals WHERE key = ?1 OR key IN (SELECT id FROM t)"
                                 : "WITH RECURSIVE t(id) AS (SELECT ?1 "
                                   "UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
                                   "DELETE FROM vals WHERE key IN (SELECT id FROM t)";
    const char* Keys = KeepKey ? "WITH RECURSIVE t(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                                 "UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
                                 "DELETE FROM keys WHERE id IN (SELECT id FROM t)"
                               : "WITH RECURSIVE t(id) AS (SELECT ?1 "
                                 "UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
                                 "DELETE FROM keys WHERE id IN (SELECT id FROM t)";
    // Values go first because both statements find the subtree through the keys table; once the
    // keys were gone, their values could no longer be found. Example: key 5 has child 8, which has
    // child 9. With KeepKey t is 8 and 9, and the values of 5 go through the extra key = ?1;
    // without it t is 5, 8 and 9.
    Statement DeleteValues(Db_, Values);
    if (long Error = StepDone(DeleteValues.Bind(1, Key), true))
        return Error;
    Statement DeleteKeys(Db_, Keys);
    return StepDone(DeleteKeys.Bind(1, Key), true);
}

long RegistryHive::FindKey(KeyId From, const std::vector<std::string>& Path, KeyId& Key)
{
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, false);
    if (long Error = T.Begun())
        return Error;
    return T.Finish(FindKeyLocked(From, Path, Key));
}

long RegistryHive::CreateKey(KeyId From, const std::vector<std::string>& Path, KeyId& Key, bool& Created)
{
    // Lock_ keeps threads from mixing statements into each other's transaction on the shared
    // connection; the write transaction does the same between programs.
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, true);
    if (long Error = T.Begun())
        return Error;
    return T.Finish(CreateKeyLocked(From, Path, Key, Created));
}

long RegistryHive::QueryValue(KeyId Key, std::string_view Name, RegValue& Value)
{
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, false);
    if (long Error = T.Begun())
        return Error;
    long Error;
    // Tells a deleted key from a missing value: ERROR_KEY_DELETED against ERROR_FILE_NOT_FOUND.
    // Value is not touched in either case.
    if (!KeyAlive(Db_, Key, Error, false))
        return Error;
    Statement S(Db_, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
    int Rc = S.Bind(1, Key).Bind(2, FoldName(Name)).Step();
    if (Rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (Rc != SQLITE_ROW)
        return Failure(Rc, false);
    Value.Type = static_cast<std::uint32_t>(S.Int(0));
    Value.Data = S.Blob(1);
    return T.Commit();
}

long RegistryHive::SetValue(KeyId Key, std::string_view Name, std::uint32_t Type, std::span<const std::uint8_t> Data)
{
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, true);
    if (long Error = T.Begun())
        return Error;
    long Error;
    // Checked under the write lock, so no other program can delete the key before the insert and
    // leave a value without a key.
    if (!KeyAlive(Db_, Key, Error, true))
        return Error;
    return T.Finish(SetValueLocked(Key, Name, Type, Data));
}

long RegistryHive::DeleteValue(KeyId Key, std::string_view Name)
{
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, true);
    if (long Error = T.Begun())
        return Error;
    long Error;
    if (!KeyAlive(Db_, Key, Error, true))
        return Error;
    Statement S(Db_, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    if (long Failed = StepDone(S.Bind(1, Key).Bind(2, FoldName(Name)), true))
        return Failed;
    // The DELETE succeeds even when it matches no row; the change count shows whether the value
    // existed.
    if (sqlite3_changes(Db_) == 0)
        return ERROR_FILE_NOT_FOUND;
    return T.Commit();
}

long RegistryHive::DeleteKey(KeyId From, const std::vector<std::string>& Path, bool Tree)
{
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, true);
    if (long Error = T.Begun())
        return Error;
    KeyId Key;
    if (long Error = FindKeyLocked(From, Path, Key))
        return Error;
    // Tested on the key found, not on From, because an empty path from the root also leads here.
    if (Key == RootKey)
        return ERROR_ACCESS_DENIED;
    // With no children the subtree is the key alone, so the same delete below serves both cases.
    if (!Tree) {
        Statement Children(Db_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        int Rc = Children.Bind(1, Key).Step();
        if (Rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (Rc != SQLITE_DONE)
            return Failure(Rc, true);
    }
    return T.Finish(DeleteSubtreeLocked(Key, false));
}

long RegistryHive::EmptyKey(KeyId Key)
{
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, true);
    if (long Error = T.Begun())
        return Error;
    long Error;
    if (!KeyAlive(Db_, Key, Error, true))
        return Error;
    // The key's own row stays, so its id remains valid; this is also why the root may be emptied
    // though not deleted.
    return T.Finish(DeleteSubtreeLocked(Key, true));
}

long RegistryHive::EnumSubKeys(KeyId Key, std::vector<std::string>& Names)
{
    // Sorting by folded ignores case: beta, Alpha and _x come out as Alpha, beta, _x, since the
    // underscore sorts after the capital letters.
    return EnumNames(Key, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded", Names);
}

long RegistryHive::EnumValues(KeyId Key, std::vector<std::string>& Names)
{
    // A value that is deleted and set again gets a new id and moves to the end.
    return EnumNames(Key, "SELECT name FROM vals WHERE key = ?1 ORDER BY id", Names);
}

// Query must take the key as ?1 and return the name in column 0. All names are read in one
// transaction, so the list shows a single state of the hive. Use Names only on success, as an
// error midway leaves a partial list.
long RegistryHive::EnumNames(KeyId Key, const char* Query, std::vector<std::string>& Names)
{
    std::lock_guard<std::mutex> Guard(Lock_);
    Transaction T(Db_, false);
    if (long Error = T.Begun())
        return Error;
    long Error;
    if (!KeyAlive(Db_, Key, Error, false))
        return Error;
    Names.clear();
    Statement S(Db_, Query);
    S.Bind(1, Key);
    int Rc;
    while ((Rc = S.Step()) == SQLITE_ROW)
        Names.push_back(S.Text(0));
    if (Rc != SQLITE_DONE)
        return Failure(Rc, false);
    return T.Commit();
}

std::uint64_t RegistryWriteFailures() { return WriteFailures.load(); }

// Open copies the timeout into each connection, so a change reaches only hives opened afterwards.
void SetRegistryBusyTimeout(std::chrono::milliseconds Timeout) { BusyTimeoutMs = static_cast<int>(Timeout.count()); }

} // namespace platform
