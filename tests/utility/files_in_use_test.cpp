/*
 * Checks how the utility tells whether a named mutex is held and whether a folder's files or
 * modules are in use. The users are helper processes that hold a mutex, load a module or open a
 * file while their HelperProcess object lives. A test that starts one waits for Ready() before
 * probing, as the helper might otherwise not have got that far. The file tests share a fixture
 * that lays out a small install folder.
 */
#include "platform/named_mutex.h"
#include "utility/process_services.h"
#include "utility_fixture.h"
#include "test_paths.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kestrova::test::HelperProcess;
using kestrova::test::UtilityTest;

class MutexTest : public UtilityTest {};

TEST_F(MutexTest, ProbeFindsAHolderAndLeavesNothingBehind)
{
    const std::string Name = "{37C8F73B-F1E4-43A9-83C7-156FC43F302F}";
    EXPECT_FALSE(utility::MutexExists(Name));
    // The probe made no lock file: a program starting now takes the mutex.
    EXPECT_FALSE(fs::exists(platform::NamedMutexFile(Name)));
    {
        // The inner block bounds the helper's life: once Holder is destroyed, the checks below
        // expect the mutex to be free again.
        HelperProcess Holder({"--mutex", Name});
        ASSERT_TRUE(Holder.Ready());
        EXPECT_TRUE(utility::MutexExists(Name));
        // While the probe looks, nobody else is kept from the mutex either.
        platform::NamedMutex Second(Name);
        EXPECT_FALSE(Second.Held());
    }
    EXPECT_FALSE(utility::MutexExists(Name));
    platform::NamedMutex Again(Name);
    EXPECT_TRUE(Again.Held());
}

TEST_F(MutexTest, NamesCannotLeaveTheMutexFolder)
{
    for (const char* Name : {"../escape", "a/b", "..", "a\\b"}) {
        const fs::path File = platform::NamedMutexFile(Name);
        // The harmless name x gives the folder to compare with. If a/b went into the path
        // unchanged, the parent would be a subfolder a, and the comparison would fail.
        EXPECT_EQ(File.parent_path(), platform::NamedMutexFile("x").parent_path()) << Name;
        EXPECT_EQ(File.filename().string().find('/'), std::string::npos) << Name;
    }
}

class FilesInUseTest : public UtilityTest {
protected:
    FilesInUseTest()
    {
        // Folder must end in a slash, since the tests append bare file names to it.
        Folder = Slashed(Root.Base() / "install");
        fs::create_directories(Folder);
        fs::copy_file(MODULE_SUCCEEDING, Folder + "module.so");
        WriteFile(Folder + "document.txt");
    }
    std::string Folder;
};

TEST_F(FilesInUseTest, AModuleLoadedByAChildIsFoundWithItsProgram)
{
    HelperProcess User({"--load", Folder + "module.so"});
    ASSERT_TRUE(User.Ready());
    std::string UserPath;
    std::uint32_t ProcessId = 0;
    EXPECT_TRUE(utility::FindModuleUser(Folder, "module.so", UserPath, ProcessId));
    // The program is reported by its resolved path, so the expected one goes through canonical as
    // well.
    EXPECT_EQ(UserPath, fs::canonical(TEST_HELPER_PATH).string());
    EXPECT_EQ(ProcessId, static_cast<std::uint32_t>(User.Pid()));
    EXPECT_TRUE(utility::FileInUse(Folder, "module.so", UserPath, true));
    // The same folder by another name is the same folder.
    fs::create_directory_symlink(Folder, Root.Base() / "alias");
    EXPECT_TRUE(utility::FindModuleUser(Slashed(Root.Base() / "alias"), "module.so", UserPath, ProcessId));
}

TEST_F(FilesInUseTest, ModuleNamesAndFoldersMatchExactly)
{
    fs::copy_file(MODULE_SUCCEEDING, Folder + "module.so.bak");
    fs::create_directories(Folder + "sub");
    fs::copy_file(MODULE_SUCCEEDING, Folder + "sub/module.so");
    HelperProcess User({"--load", Folder + "module.so.bak", "--load", Folder + "sub/module.so"});
    ASSERT_TRUE(User.Ready());
    std::string UserPath;
    std::uint32_t ProcessId = 0;
    // Neither a longer name nor the same name in a folder below counts.
    EXPECT_FALSE(utility::FindModuleUser(Folder, "module.so", UserPath, ProcessId));
    EXPECT_TRUE(UserPath.empty());
    // An empty folder matches the module wherever it lies; the hit here is sub/module.so, as
    // module.so.bak has another name.
    EXPECT_TRUE(utility::FindModuleUser("", "module.so", UserPath, ProcessId));
}

TEST_F(FilesInUseTest, AnOpenFileIsInUseOnlyWhenModulesAreNotAllThatCounts)
{
    HelperProcess User({"--open", Folder + "document.txt"});
    ASSERT_TRUE(User.Ready());
    std::string UserPath;
    // With true as the last argument only loaded modules count, and an open text file is none.
    EXPECT_FALSE(utility::FileInUse(Folder, "document.txt", UserPath, true));
    EXPECT_TRUE(utility::FileInUse(Folder, "document.txt", UserPath, false));
    // For an open file the path handed back is the file's own, not that of the program using it.
    EXPECT_EQ(UserPath, Folder + "document.txt");
    EXPECT_TRUE(utility::IsFileLocked(Folder + "document.txt"));
    // Folder holds module.so too, but nobody has loaded or opened it.
    EXPECT_EQ(utility::CountFilesInUse(Folder), 1);
}

TEST_F(FilesInUseTest, FreeAndMissingFilesAreNotInUseExceptForAGuest)
{
    std::string UserPath;
    EXPECT_FALSE(utility::IsFileLocked(Folder + "document.txt"));
    EXPECT_FALSE(utility::IsFileLocked(Folder + "missing.txt"));
    EXPECT_FALSE(utility::FileInUseFor(Folder, "document.txt", UserPath, false, false));
    EXPECT_FALSE(utility::FileInUseFor(Folder, "missing.txt", UserPath, false, false));
    EXPECT_EQ(utility::CountFilesInUse(Folder), 0);
    // A guest cannot prove that a file is free.
    EXPECT_TRUE(utility::FileInUseFor(Folder, "document.txt", UserPath, false, true));
    // When only modules count, even a guest gets no for an answer.
    EXPECT_FALSE(utility::FileInUseFor(Folder, "document.txt", UserPath, true, true));
}

TEST_F(FilesInUseTest, OurOwnProcessDoesNotCount)
{
    const int Fd = ::open((Folder + "document.txt").c_str(), O_RDONLY);
    ASSERT_GE(Fd, 0);
    EXPECT_FALSE(utility::IsFileLocked(Folder + "document.txt"));
    ::close(Fd);
}

} // namespace
