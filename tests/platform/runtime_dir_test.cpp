/*
 * Checks which folder is chosen for a user's runtime files, and that it is private. A usable
 * XDG_RUNTIME_DIR wins; an unset or relative one leads to a folder in /tmp named after the user.
 * One that exists but cannot be accepted gives an empty path instead of that fallback.
 */
#include "platform/runtime_dir.h"

#include "support/environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class RuntimeDirectoryTest : public ::testing::Test {
protected:
    kestrova::test::TempFolder Folder_;
    // Must stay below Folder_: members are set up in the order of declaration, and this one reads
    // the other.
    const fs::path Scratch_ = Folder_.path();
};

mode_t ModeOf(const fs::path& Path)
{
    struct stat Info {};
    // lstat looks at a link itself and not at its target; the mask drops the file type and keeps
    // the permission bits.
    EXPECT_EQ(::lstat(Path.c_str(), &Info), 0);
    return Info.st_mode & 07777;
}

TEST_F(RuntimeDirectoryTest, XdgRuntimeDirIsUsedAndCreatedPrivate)
{
    const fs::path Wanted = Scratch_ / "run";
    kestrova::test::ScopedEnvironment Env;
    Env.Set("XDG_RUNTIME_DIR", Wanted.string());
    // The folder does not exist yet, so the call has to create it, with mode 0700.
    EXPECT_EQ(platform::RuntimeDirectory(), Wanted);
    EXPECT_EQ(ModeOf(Wanted), 0700u);

    const fs::path Sub = platform::RuntimeSubdirectory("sockets");
    EXPECT_EQ(Sub, Wanted / "sockets");
    EXPECT_EQ(ModeOf(Sub), 0700u);
}

TEST_F(RuntimeDirectoryTest, RefusesWhatIsNotARealDirectoryOfTheUser)
{
    fs::create_directory(Scratch_ / "target");
    fs::create_directory_symlink(Scratch_ / "target", Scratch_ / "link");
    {
        kestrova::test::ScopedEnvironment Env;
        Env.Set("XDG_RUNTIME_DIR", (Scratch_ / "link").string());
        // The target is a proper folder, yet the link to it is refused.
        EXPECT_TRUE(platform::RuntimeDirectory().empty());
    }
    {
        std::FILE* File = std::fopen((Scratch_ / "file").c_str(), "w");
        ASSERT_NE(File, nullptr);
        std::fclose(File);
        kestrova::test::ScopedEnvironment Env;
        Env.Set("XDG_RUNTIME_DIR", (Scratch_ / "file").string());
        EXPECT_TRUE(platform::RuntimeDirectory().empty());
    }
    {
        // A folder of another user, e.g. planted in /tmp before we came.
        if (::geteuid() != 0)
            GTEST_SKIP() << "changing a folder's owner needs root";
        // This case comes last because GTEST_SKIP leaves the whole test; the link and file cases
        // have run by then.
        const fs::path Foreign = Scratch_ / "foreign";
        fs::create_directory(Foreign);
        ASSERT_EQ(::chown(Foreign.c_str(), 65534, 65534), 0);
        kestrova::test::ScopedEnvironment Env;
        Env.Set("XDG_RUNTIME_DIR", Foreign.string());
        EXPECT_TRUE(platform::RuntimeDirectory().empty());
        // Without an accepted parent there is no subfolder either.
        EXPECT_TRUE(platform::RuntimeSubdirectory("x").empty());
    }
}

TEST_F(RuntimeDirectoryTest, FallbackIsPerUserInTmpAndTightened)
{
    kestrova::test::ScopedEnvironment Env;
    Env.Unset("XDG_RUNTIME_DIR");
    // User 1000, for example, gets /tmp/kestrova-1000.
    const fs::path Expected = "/tmp/kestrova-" + std::to_string(::geteuid());
    const fs::path Got = platform::RuntimeDirectory();
    ASSERT_EQ(Got, Expected);
    EXPECT_EQ(ModeOf(Got), 0700u);
}

TEST_F(RuntimeDirectoryTest, RelativeXdgRuntimeDirIsIgnored)
{
    kestrova::test::ScopedEnvironment Env;
    Env.Set("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(platform::RuntimeDirectory(), fs::path("/tmp/kestrova-" + std::to_string(::geteuid())));
}

} // namespace
