/*
 * Tests the registry that RegKey offers on top of hive files: registry/machine.db for the machine
 * and one file per user in registry/users. A test opens or creates a key from a root name and a
 * path, works through that handle, and compares the Windows error code of each step, since
 * failures are reported by code and not by exception. The fixture gives every RegistryTest a fresh
 * root, where the first use of a hive creates and seeds it. Later tests go below the API: they
 * change the hive file's mode, copy it, replace it by a link, or use it from forked processes.
 */
#include "platform/registry.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    std::filesystem::path MachineHive() const { return Root.Root() / "registry" / "machine.db"; }

    // Makes sure the machine hive exists, then sets its file's mode.
    void SetMachineHiveMode(mode_t Mode)
    {
        RegKey Machine;
        // An ASSERT that fails here leaves this helper, not the test that called it, so the caller
        // goes on.
        ASSERT_EQ(Machine.Open(RegRoot::LocalMachine, "", RegAccess::Read), ERROR_SUCCESS);
        ASSERT_EQ(::chmod(MachineHive().c_str(), Mode), 0);
    }

    kestrova::test::TestRoot Root;
};

TEST_F(RegistryTest, FreshRootHasTheKeysWindowsAlwaysHas)
{
    RegKey Key;
    // Nothing was created beforehand: the keys come from the seeding that the first open sets off,
    // and they can be opened for writing as well.
    EXPECT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows", RegAccess::AllAccess), ERROR_SUCCESS);
    EXPECT_EQ(Key.Open(RegRoot::ClassesRoot, "CLSID", RegAccess::Read), ERROR_SUCCESS);

    ASSERT_EQ(Key.Open(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                       RegAccess::Read),
              ERROR_SUCCESS);
    RegValue Path;
    ASSERT_EQ(Key.QueryValue("Path", Path), ERROR_SUCCESS);
    EXPECT_EQ(Path.Type, REG_EXPAND_SZ);
    // The reference is stored as written. Expanding %SystemRoot% is left to the reader of a
    // REG_EXPAND_SZ value.
    EXPECT_NE(RegDataText(Path.Data).find("%SystemRoot%\\system32"), std::string::npos);

    EXPECT_EQ(Key.Open(RegRoot::CurrentUser, "Software", RegAccess::AllAccess), ERROR_SUCCESS);
    EXPECT_EQ(Key.Open(RegRoot::Users, ".DEFAULT\\Software", RegAccess::Read), ERROR_SUCCESS);
}

TEST_F(RegistryTest, OpenFindsOnlyExistingKeysAndCreateMakesTheWholePath)
{
    RegKey Key;
    EXPECT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::Read), ERROR_FILE_NOT_FOUND);
    // A failed Open leaves no usable handle behind.
    EXPECT_FALSE(Key.IsOpen());

    bool Created = false;
    // Backslashes at either end of the path are dropped, and missing keys on the way (here the
    // first Kestrova) are made too. Name() then answers the tidy path behind the long root name.
    ASSERT_EQ(Key.Create(RegRoot::LocalMachine, "\\SOFTWARE\\Kestrova\\Kestrova\\", RegAccess::AllAccess, &Created),
              ERROR_SUCCESS);
    EXPECT_TRUE(Created);
    EXPECT_EQ(Key.Name(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrova\\Kestrova");
    // On a key that exists, Create acts as Open: it clears Created and grants the access asked
    // for, which here replaces the earlier write access of the same object.
    ASSERT_EQ(Key.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::Read, &Created),
              ERROR_SUCCESS);
    EXPECT_FALSE(Created);
    EXPECT_FALSE(Key.CanWrite());
    // The handle's own access decides, although the hive itself could be written.
    EXPECT_EQ(Key.SetDword("x", 1), ERROR_ACCESS_DENIED);

    RegKey Closed;
    RegValue Value;
    std::vector<std::string> Names;
    // A key that was never opened answers ERROR_INVALID_HANDLE to reads and writes alike, which
    // tells it apart from a missing value or a lack of rights.
    EXPECT_EQ(Closed.QueryValue("x", Value), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Closed.EnumSubKeys(Names), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Closed.SetDword("x", 1), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, KeysAndValuesIgnoreLetterCaseAndKeepTheirOwn)
{
    RegKey Key;
    // The Ä matters: folding the case of ASCII letters alone would not find this key again as
    // "äRGER" below.
    ASSERT_EQ(Key.Create(RegRoot::CurrentUser, "SOFTWARE\\Kestrova\\Kestrova\\Ärger", RegAccess::AllAccess),
              ERROR_SUCCESS);
    ASSERT_EQ(Key.SetString("LastSaveAsPath", "/home/a/"), ERROR_SUCCESS);

    RegKey Again;
    ASSERT_EQ(Again.Open(RegRoot::CurrentUser, "software\\KESTROVA\\kestrova\\äRGER", RegAccess::AllAccess),
              ERROR_SUCCESS);
    std::string Text;
    ASSERT_EQ(Again.QueryString("LASTSAVEASPATH", Text), ERROR_SUCCESS);
    EXPECT_EQ(Text, "/home/a/");

    // A second write under another case replaces the value and keeps its name.
    ASSERT_EQ(Again.SetString("lastsaveaspath", "/tmp/"), ERROR_SUCCESS);
    std::vector<std::string> Values;
    ASSERT_EQ(Key.EnumValues(Values), ERROR_SUCCESS);
    // Key sees what was written through Again, as both handles stand for the same stored key. A
    // comparison by exact case would list two values here.
    EXPECT_EQ(Values, std::vector<std::string>{"LastSaveAsPath"});
    ASSERT_EQ(Key.QueryString("LastSaveAsPath", Text), ERROR_SUCCESS);
    EXPECT_EQ(Text, "/tmp/");

    RegKey Parent;
    ASSERT_EQ(Parent.Open(RegRoot::CurrentUser, "Software\\Kestrova", RegAccess::Read), ERROR_SUCCESS);
    std::vector<std::string> SubKeys;
    ASSERT_EQ(Parent.EnumSubKeys(SubKeys), ERROR_SUCCESS);
    // One subkey and not two: the path in capitals above was matched to the existing key.
    EXPECT_EQ(SubKeys, std::vector<std::string>{"Kestrova"});
    // The seeded "Software" keeps its case although it was asked for as "SOFTWARE".
    ASSERT_EQ(Parent.Open(RegRoot::CurrentUser, "", RegAccess::Read), ERROR_SUCCESS);
    // The list is replaced, not extended: "Kestrova" from the call before is gone from SubKeys.
    ASSERT_EQ(Parent.EnumSubKeys(SubKeys), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys, std::vector<std::string>{"Software"});
}

TEST_F(RegistryTest, EveryTypeRoundTrips)
{
    struct Case {
        const char* Name;
        std::uint32_t Type;
        std::vector<std::uint8_t> Data;
    };
    // The data is picked to break careless storage: quotes, backslashes and non-ASCII text, the
    // unnamed default value, zero bytes inside and at the end of binary data, no data at all, and
    // a REG_NONE value that still carries a byte.
    const std::vector<Case> Cases = {
        {"text", REG_SZ, RegStringData("Größe \"A\"\\B")},
        {"", REG_SZ, RegStringData("default value")},
        {"expand", REG_EXPAND_SZ, RegStringData("%SystemRoot%\\system32")},
        {"multi", REG_MULTI_SZ, RegMultiStringData({"simsun.ttc,SimSun", "mingliu.ttc"})},
        {"dword", REG_DWORD, RegDwordData(0xFFFFFFFFu)},
        {"qword", REG_QWORD, RegQwordData(0x0123456789ABCDEFull)},
        {"binary", REG_BINARY, {0, 1, 0, 255, 0}},
        {"empty", REG_BINARY, {}},
        {"none", REG_NONE, {7}},
    };
    RegKey Key;
    ASSERT_EQ(Key.Create(RegRoot::LocalMachine, "SOFTWARE\\Types", RegAccess::AllAccess), ERROR_SUCCESS);
    // All values are written before the first is read, so one that overwrote another would show up
    // below.
    for (const Case& C : Cases)
        ASSERT_EQ(Key.SetValue(C.Name, C.Type, C.Data), ERROR_SUCCESS) << C.Name;
    for (const Case& C : Cases) {
        RegValue Value;
        ASSERT_EQ(Key.QueryValue(C.Name, Value), ERROR_SUCCESS) << C.Name;
        EXPECT_EQ(Value.Type, C.Type) << C.Name;
        EXPECT_EQ(Value.Data, C.Data) << C.Name;
    }

    std::string Text;
    std::uint32_t Dword = 0;
    std::uint64_t Qword = 0;
    std::vector<std::string> Items;
    // QueryString takes REG_EXPAND_SZ as well as REG_SZ, and hands the text back unexpanded.
    EXPECT_EQ(Key.QueryString("expand", Text), ERROR_SUCCESS);
    EXPECT_EQ(Text, "%SystemRoot%\\system32");
    EXPECT_EQ(Key.QueryDword("dword", Dword), ERROR_SUCCESS);
    EXPECT_EQ(Dword, 0xFFFFFFFFu);
    EXPECT_EQ(Key.QueryQword("qword", Qword), ERROR_SUCCESS);
    EXPECT_EQ(Qword, 0x0123456789ABCDEFull);
    EXPECT_EQ(Key.QueryMultiString("multi", Items), ERROR_SUCCESS);
    // Items are split at their terminators, so the comma inside the first one does not divide it.
    EXPECT_EQ(Items, (std::vector<std::string>{"simsun.ttc,SimSun", "mingliu.ttc"}));
    // The typed readers do not convert: a number is not given as text, nor is a single string
    // given as a list of one.
    EXPECT_EQ(Key.QueryString("dword", Text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(Key.QueryDword("text", Dword), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(Key.QueryMultiString("text", Items), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(Key.QueryString("missing", Text), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Key.ValueExists("missing"));
    // A value without data still exists, and its name is matched without regard to case.
    EXPECT_TRUE(Key.ValueExists("EMPTY"));
    // SetValue stores the bytes without checking them against the type. The two bytes are noticed
    // on reading, where the type fits but the length of four does not, hence ERROR_INVALID_DATA
    // and not ERROR_UNSUPPORTED_TYPE.
    ASSERT_EQ(Key.SetValue("short", REG_DWORD, std::vector<std::uint8_t>{1, 2}), ERROR_SUCCESS);
    EXPECT_EQ(Key.QueryDword("short", Dword), ERROR_INVALID_DATA);
}

TEST_F(RegistryTest, EnumerationOrder)
{
    RegKey Key;
    ASSERT_EQ(Key.Create(RegRoot::LocalMachine, "SOFTWARE\\Order", RegAccess::AllAccess), ERROR_SUCCESS);
    for (const char* Name : {"b", "A", "c", "B2"}) {
        RegKey Sub;
        ASSERT_EQ(Sub.Create(Key, Name, RegAccess::Read), ERROR_SUCCESS);
    }
    std::vector<std::string> Names;
    ASSERT_EQ(Key.EnumSubKeys(Names), ERROR_SUCCESS);
    // Subkeys are sorted without regard to case. By plain byte values "B2" would come before "b";
    // folded, "b" is a prefix of "b2" and goes first.
    EXPECT_EQ(Names, (std::vector<std::string>{"A", "b", "B2", "c"}));

    // Values keep the order they were first set in; a deleted value set again
    // goes to the end.
    for (const char* Name : {"z", "a", "M"})
        ASSERT_EQ(Key.SetDword(Name, 1), ERROR_SUCCESS);
    // "Z" finds "z", so this changes the number and leaves both the place and the spelling of the
    // first write.
    ASSERT_EQ(Key.SetDword("Z", 2), ERROR_SUCCESS);
    ASSERT_EQ(Key.EnumValues(Names), ERROR_SUCCESS);
    EXPECT_EQ(Names, (std::vector<std::string>{"z", "a", "M"}));
    // This removes "a", so the second delete finds nothing. Setting it again makes a new value
    // behind "M", which turns z, a, M into z, M, a.
    ASSERT_EQ(Key.DeleteValue("A"), ERROR_SUCCESS);
    EXPECT_EQ(Key.DeleteValue("a"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Key.SetDword("a", 3), ERROR_SUCCESS);
    ASSERT_EQ(Key.EnumValues(Names), ERROR_SUCCESS);
    EXPECT_EQ(Names, (std::vector<std::string>{"z", "M", "a"}));
}

TEST_F(RegistryTest, DeleteKeyAndDeleteTree)
{
    RegKey Product;
    ASSERT_EQ(Product.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::AllAccess),
              ERROR_SUCCESS);
    ASSERT_EQ(Product.SetString("Path", "/opt/kestrova/"), ERROR_SUCCESS);
    RegKey Update;
    // Created relative to Product and two levels deep, so the tree delete below has to go further
    // than direct children while handles to the deleted keys are still open.
    ASSERT_EQ(Update.Create(Product, "Update\\Deeper", RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Update.SetString("PatchPath", "/tmp/patch/"), ERROR_SUCCESS);
    RegKey Sibling;
    ASSERT_EQ(Sibling.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Other", RegAccess::AllAccess), ERROR_SUCCESS);

    RegKey Software;
    ASSERT_EQ(Software.Open(RegRoot::LocalMachine, "SOFTWARE", RegAccess::AllAccess), ERROR_SUCCESS);
    // RegDeleteKey refuses a key that still has subkeys.
    EXPECT_EQ(Software.DeleteSubKey("Kestrova\\Kestrova"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Software.DeleteSubKey("Kestrova\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Software.DeleteSubKey("Kestrova\\Other"), ERROR_SUCCESS);
    // A handle outlives its key. Using it answers ERROR_KEY_DELETED, whereas looking up a deleted
    // key by path answers ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Sibling.SetDword("x", 1), ERROR_KEY_DELETED);

    ASSERT_EQ(Software.DeleteTree("kestrova\\KESTROVA"), ERROR_SUCCESS);
    RegKey Gone;
    EXPECT_EQ(Gone.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova\\Update", RegAccess::Read),
              ERROR_FILE_NOT_FOUND);
    // The tree delete takes the named key and what lies below it; the parent stays, even with no
    // subkey left.
    EXPECT_EQ(Gone.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova", RegAccess::Read), ERROR_SUCCESS);
    std::string Text;
    EXPECT_EQ(Product.QueryString("Path", Text), ERROR_KEY_DELETED);
    EXPECT_EQ(Update.QueryString("PatchPath", Text), ERROR_KEY_DELETED);

    // Recreated under the same name, it is a new, empty key.
    ASSERT_EQ(Product.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::AllAccess),
              ERROR_SUCCESS);
    // Product now stands for the new key, so the answer changes from deleted to not found. The old
    // "Path" must not come back with the name.
    EXPECT_EQ(Product.QueryString("Path", Text), ERROR_FILE_NOT_FOUND);

    // An empty name empties the key and keeps it.
    ASSERT_EQ(Product.SetDword("OptionB", 1), ERROR_SUCCESS);
    ASSERT_EQ(Update.Create(Product, "Update", RegAccess::Read), ERROR_SUCCESS);
    ASSERT_EQ(Product.DeleteTree(""), ERROR_SUCCESS);
    std::vector<std::string> Names;
    ASSERT_EQ(Product.EnumValues(Names), ERROR_SUCCESS);
    EXPECT_TRUE(Names.empty());
    ASSERT_EQ(Product.EnumSubKeys(Names), ERROR_SUCCESS);
    EXPECT_TRUE(Names.empty());

    // The root of a hive stays.
    RegKey Machine;
    ASSERT_EQ(Machine.Open(RegRoot::LocalMachine, "", RegAccess::AllAccess), ERROR_SUCCESS);
    // The root key has no parent to be removed from, so even a handle with full access is refused.
    EXPECT_EQ(Machine.DeleteSubKey(""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, ClassesRootIsTheMachineClassesKey)
{
    RegKey Pdf;
    ASSERT_EQ(Pdf.Create(RegRoot::ClassesRoot, "\\.pdf", RegAccess::AllAccess), ERROR_SUCCESS);
    // A key is named after the root it was opened through, though it is stored below the machine's
    // Software\Classes.
    EXPECT_EQ(Pdf.Name(), "HKEY_CLASSES_ROOT\\.pdf");
    // The empty value name stands for the key's default value.
    ASSERT_EQ(Pdf.SetString("", "brevane.Document.3"), ERROR_SUCCESS);

    RegKey Same;
    ASSERT_EQ(Same.Open(RegRoot::LocalMachine, "Software\\Classes\\.PDF", RegAccess::Read), ERROR_SUCCESS);
    std::string Text;
    ASSERT_EQ(Same.QueryString("", Text), ERROR_SUCCESS);
    EXPECT_EQ(Text, "brevane.Document.3");
}

TEST_F(RegistryTest, UsersHoldTheDefaultAndTheCurrentUser)
{
    RegKey Current;
    ASSERT_EQ(Current.Create(RegRoot::CurrentUser, "Software\\Kestrova\\Kestrova", RegAccess::AllAccess),
              ERROR_SUCCESS);
    ASSERT_EQ(Current.SetDword("Language", 2), ERROR_SUCCESS);

    RegKey ViaUsers;
    // The current user's key name below HKEY_USERS leads to the same hive as HKEY_CURRENT_USER, so
    // the value just set is visible here.
    ASSERT_EQ(ViaUsers.Open(RegRoot::Users, CurrentUserKeyName() + "\\SOFTWARE\\Kestrova\\Kestrova", RegAccess::Read),
              ERROR_SUCCESS);
    std::uint32_t Language = 0;
    ASSERT_EQ(ViaUsers.QueryDword("Language", Language), ERROR_SUCCESS);
    EXPECT_EQ(Language, 2u);

    // Another user's hive is there when its file is.
    Current.Close();
    const auto Users = Root.Root() / "registry" / "users";
    for (const char* Suffix : {".db", ".db-wal"}) {
        // Recent writes may still sit in the write-ahead log and not in the .db file, so both are
        // copied under the new name. The log need not exist, hence the test.
        if (std::filesystem::exists(Users / (CurrentUserKeyName() + Suffix)))
            std::filesystem::copy_file(Users / (CurrentUserKeyName() + Suffix),
                                       Users / (std::string("S-1-22-1-4242") + Suffix));
    }

    RegKey AllUsers;
    ASSERT_EQ(AllUsers.Open(RegRoot::Users, "", RegAccess::Read), ERROR_SUCCESS);
    std::vector<std::string> Names;
    ASSERT_EQ(AllUsers.EnumSubKeys(Names), ERROR_SUCCESS);
    std::vector<std::string> Expected{".DEFAULT", CurrentUserKeyName(), "S-1-22-1-4242"};
    // ".DEFAULT" stays in front and the rest is sorted, because the place of the current user's
    // name beside the copied one depends on who runs the test.
    std::sort(Expected.begin() + 1, Expected.end());
    EXPECT_EQ(Names, Expected);
    for (const std::string& Name : Names) {
        RegKey Software;
        EXPECT_EQ(Software.Open(AllUsers, Name + "\\Software", RegAccess::Read), ERROR_SUCCESS) << Name;
    }
    RegKey Other;
    // Hive names ignore case like other key names: the small "s" still finds the file with the
    // capital one.
    ASSERT_EQ(Other.Open(RegRoot::Users, "s-1-22-1-4242\\Software\\Kestrova\\Kestrova", RegAccess::AllAccess),
              ERROR_SUCCESS);
    // Emptying the copied hive must leave the original alone, which the read through ViaUsers
    // confirms.
    EXPECT_EQ(Other.DeleteTree(""), ERROR_SUCCESS);
    EXPECT_EQ(ViaUsers.QueryDword("Language", Language), ERROR_SUCCESS);

    // Hives are not made through HKEY_USERS, and a hive name is not a path.
    RegKey Refused;
    EXPECT_EQ(Refused.Create(RegRoot::Users, "NewUser\\Software", RegAccess::AllAccess), ERROR_ACCESS_DENIED);
    // Taken as a path from registry/users, this name would reach registry/machine.db. It has to
    // count as an unknown user.
    EXPECT_EQ(Refused.Open(RegRoot::Users, "../machine", RegAccess::Read), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(AllUsers.SetDword("x", 1), ERROR_ACCESS_DENIED);
    // The refusal must come before any file is made, or the next listing would show a new user.
    EXPECT_FALSE(std::filesystem::exists(Users / "NewUser.db"));
}

TEST_F(RegistryTest, ReadOnlyMachineHiveRefusesWrites)
{
    RegKey Product;
    ASSERT_EQ(Product.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::AllAccess),
              ERROR_SUCCESS);
    ASSERT_EQ(Product.SetString("Path", "/opt/kestrova/"), ERROR_SUCCESS);
    Product.Close();
    SetMachineHiveMode(0444);

    RegKey Key;
    EXPECT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows", RegAccess::AllAccess),
              ERROR_ACCESS_DENIED);
    // Existence is looked at before write access: a missing key is reported as missing, while the
    // existing one above is reported as denied.
    EXPECT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Missing", RegAccess::AllAccess), ERROR_FILE_NOT_FOUND);
    // Read access asked for does not help here, since making the key is itself a write to the
    // hive.
    EXPECT_EQ(Key.Create(RegRoot::LocalMachine, "SOFTWARE\\Missing", RegAccess::Read), ERROR_ACCESS_DENIED);
    // The classes root lies in the machine hive and shares its mode.
    EXPECT_EQ(Key.Create(RegRoot::ClassesRoot, ".pdf", RegAccess::AllAccess), ERROR_ACCESS_DENIED);
    // Reading goes on working on a hive that cannot be written.
    ASSERT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::Read), ERROR_SUCCESS);
    std::string Text;
    ASSERT_EQ(Key.QueryString("Path", Text), ERROR_SUCCESS);
    EXPECT_EQ(Text, "/opt/kestrova/");
    EXPECT_EQ(Key.SetString("Path", "/elsewhere/"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Key.DeleteSubKey(""), ERROR_ACCESS_DENIED);

    // The current user's hive is unaffected.
    EXPECT_EQ(Key.Create(RegRoot::CurrentUser, "Software\\Kestrova\\Kestrova", RegAccess::AllAccess), ERROR_SUCCESS);

    // The same process gets write access back once the mode allows it, so an earlier refusal must
    // not be remembered.
    SetMachineHiveMode(0644);
    EXPECT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows", RegAccess::AllAccess), ERROR_SUCCESS);
    EXPECT_EQ(Key.SetDword("Probe", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AMachineHiveThatIsALinkIsRefusedNotFollowed)
{
    // A hive elsewhere, sound in itself, and a link to it where the machine's should be.
    const std::filesystem::path Elsewhere = Root.Base() / "elsewhere.db";
    {
        // The inner scope ends this handle before its file is moved away.
        RegKey Key;
        ASSERT_EQ(Key.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova", RegAccess::AllAccess), ERROR_SUCCESS);
    }
    std::filesystem::rename(MachineHive(), Elsewhere);
    // These side files are named after machine.db and would otherwise stay next to the link, apart
    // from the database they belong to. Removing one that does not exist is no error.
    std::filesystem::remove(MachineHive().string() + "-wal");
    std::filesystem::remove(MachineHive().string() + "-shm");
    std::filesystem::create_symlink(Elsewhere, MachineHive());
    // Taken before the attempts and compared after them: an unchanged time shows that nothing was
    // written through the link.
    const auto Written = std::filesystem::last_write_time(Elsewhere);

    RegKey Key;
    // Even reading is refused, and Create must neither follow the link nor put a new file in its
    // place.
    EXPECT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova", RegAccess::Read), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Key.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::AllAccess),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_symlink(MachineHive()));
    EXPECT_EQ(std::filesystem::last_write_time(Elsewhere), Written);
}

// Runs Body in a child process; answers the child's exit code.
template <class F>
int InChild(F Body)
{
    // The child leaves through _exit, which runs no destructors or exit handlers, so it does not
    // tear down its copy of the fixture or carry on with the other tests.
    pid_t Child = ::fork();
    if (Child == 0)
        ::_exit(Body());
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    // Exit codes hold eight bits, so Body should answer 0 to 254; 255 stands for a child that did
    // not end normally.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 255;
}

TEST_F(RegistryTest, AnotherUserReadsTheMachineHiveButCannotWriteIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const passwd* Nobody = ::getpwnam("nobody");
    if (!Nobody)
        GTEST_SKIP() << "no user nobody";

    RegKey Product;
    ASSERT_EQ(Product.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::AllAccess),
              ERROR_SUCCESS);
    ASSERT_EQ(Product.SetString("Path", "/opt/kestrova/"), ERROR_SUCCESS);
    Product.Close();
    // Another user needs search permission on the folders that lead to the hive. The mode of the
    // hive file is left as the registry made it, because that is part of what is tested.
    for (const auto& Folder : {Root.Base(), Root.Root(), Root.Root() / "registry"})
        ::chmod(Folder.c_str(), 0755);

    uid_t Uid = Nobody->pw_uid;
    gid_t Gid = Nobody->pw_gid;
    int Result = InChild([&] {
        // The group has to change first: after setuid the process no longer has the right to do
        // it. Each failing step has its own code (10, 1, 2 or 3), so the result tells where the
        // child stopped.
        if (::setgid(Gid) != 0 || ::setuid(Uid) != 0)
            return 10;
        RegKey Key;
        if (Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::Read) != ERROR_SUCCESS)
            return 1;
        std::string Text;
        if (Key.QueryString("Path", Text) != ERROR_SUCCESS || Text != "/opt/kestrova/")
            return 2;
        if (Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::AllAccess) !=
            ERROR_ACCESS_DENIED)
            return 3;
        return 0;
    });
    EXPECT_EQ(Result, 0);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int PerWriter = 150;
    // Both start on a fresh root, so they also race to create and seed the hive.
    auto Write = [](const std::string& Prefix) {
        // The key is opened anew for every value, so the two processes compete in Create as well
        // as in SetDword, 150 times each.
        for (int I = 0; I < PerWriter; ++I) {
            RegKey Key;
            if (Key.Create(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Counts", RegAccess::AllAccess) != ERROR_SUCCESS)
                return 1;
            if (Key.SetDword(Prefix + std::to_string(I), I) != ERROR_SUCCESS)
                return 2;
        }
        return 0;
    };
    // This test opens no key before the forks, so neither child starts with a hive handle shared
    // with the other.
    pid_t First = ::fork();
    if (First == 0)
        ::_exit(Write("first"));
    pid_t Second = ::fork();
    if (Second == 0)
        ::_exit(Write("second"));
    int Status = 0;
    ASSERT_EQ(::waitpid(First, &Status, 0), First);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    ASSERT_EQ(::waitpid(Second, &Status, 0), Second);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);

    RegKey Key;
    ASSERT_EQ(Key.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Counts", RegAccess::Read), ERROR_SUCCESS);
    std::vector<std::string> Names;
    ASSERT_EQ(Key.EnumValues(Names), ERROR_SUCCESS);
    // The prefixes keep the names apart, first0 to first149 and second0 to second149, so 300
    // values must be there. Fewer would mean a lost write.
    EXPECT_EQ(Names.size(), 2u * PerWriter);
    RegKey Windows;
    EXPECT_EQ(Windows.Open(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows", RegAccess::Read), ERROR_SUCCESS);
    RegKey Machine;
    ASSERT_EQ(Machine.Open(RegRoot::LocalMachine, "", RegAccess::Read), ERROR_SUCCESS);
    ASSERT_EQ(Machine.EnumSubKeys(Names), ERROR_SUCCESS);
    // Two seedings at once must still leave one set of top keys, without doubles or gaps.
    EXPECT_EQ(Names, (std::vector<std::string>{"SOFTWARE", "SYSTEM"}));
}

TEST(RegistryNames, RootNames)
{
    RegRoot Root;
    // Short and long root names are both understood, in any case, while RegRootName answers the
    // long form. A root that is not supported gives false.
    ASSERT_TRUE(ParseRegRoot("hklm", Root));
    EXPECT_EQ(Root, RegRoot::LocalMachine);
    ASSERT_TRUE(ParseRegRoot("HKEY_CLASSES_ROOT", Root));
    EXPECT_EQ(Root, RegRoot::ClassesRoot);
    ASSERT_TRUE(ParseRegRoot("HKU", Root));
    EXPECT_EQ(RegRootName(Root), "HKEY_USERS");
    EXPECT_FALSE(ParseRegRoot("HKEY_CURRENT_CONFIG", Root));
}

} // namespace
