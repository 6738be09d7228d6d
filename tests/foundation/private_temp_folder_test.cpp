// The private temporary folder: made for the user alone when missing, taken
// when it is the user's own folder, refused when anyone else could reach into
// it (a link, a folder of another user, access for others, not a folder).
#include "foundation/private_temp_folder.h"
#include "foundation/wide_text.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Prepare receives the path where the private folder is expected, not yet created, and the base of
// the test root for anything that must lie elsewhere.
struct Case {
    const char* Name;
    std::function<void(const fs::path& Folder, const fs::path& Base)> Prepare;
    bool Taken;
};

TEST(PrivateTempFolderTest, MadeForTheUserAloneAndRefusedWhereOthersCouldReachIn)
{
    const Case Cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, true},
        {"the user's own",
         [](const fs::path& Folder, const fs::path&) {
             fs::create_directory(Folder);
             // Sets the mode explicitly because the one from create_directory depends on the
             // umask.
             fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::replace);
             std::ofstream(Folder / "pdp-left.tmp") << "kept";
         },
         true},
        {"a link to the user's folder",
         [](const fs::path& Folder, const fs::path& Base) {
             fs::create_directory(Base / "elsewhere");
             // The target would be accepted on its own, so the refusal can come only from the
             // link.
             fs::permissions(Base / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(Base / "elsewhere", Folder);
         },
         false},
        {"others may write",
         [](const fs::path& Folder, const fs::path&) {
             fs::create_directory(Folder);
             fs::permissions(Folder, fs::perms::all, fs::perm_options::replace);
         },
         false},
        {"others may read",
         [](const fs::path& Folder, const fs::path&) {
             fs::create_directory(Folder);
             // This is mode 0750: no one else can write, yet read access for the group is enough
             // for a refusal.
             fs::permissions(Folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                             fs::perm_options::replace);
         },
         false},
        {"a file", [](const fs::path& Folder, const fs::path&) { std::ofstream(Folder) << "not a folder"; }, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new root for each case keeps the folder of one case from deciding the next.
        kestrova::test::TestRoot Root;
        // The name must equal the one the function looks for, which ends in the effective user id:
        // user 1000 gets "kestrova-1000".
        const fs::path Folder = Root.Temp() / ("kestrova-" + std::to_string(::geteuid()));
        C.Prepare(Folder, Root.Base());
        const std::string Found = foundation::PrivateTempFolder();
        // A refusal is reported as an empty string in both forms, so there is no path to examine
        // further.
        if (!C.Taken) {
            EXPECT_EQ(Found, "");
            EXPECT_EQ(foundation::PrivateTempFolderW(), u"");
            continue;
        }
        EXPECT_EQ(Found, Folder.string() + "/");
        EXPECT_EQ(foundation::PrivateTempFolderW(), foundation::ToUtf16(Folder.string() + "/"));
        struct stat Info {};
        // lstat does not follow links, so a link in place of the folder would fail the check
        // below.
        ASSERT_EQ(::lstat(Folder.c_str(), &Info), 0);
        EXPECT_TRUE(S_ISDIR(Info.st_mode));
        // The mask keeps the setuid, setgid and sticky bits as well, so the mode must be exactly
        // 0700.
        EXPECT_EQ(Info.st_mode & 07777, 0700u);
        EXPECT_EQ(Info.st_uid, ::geteuid());
    }
}

TEST(PrivateTempFolderTest, AFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a folder to another user";
    kestrova::test::TestRoot Root;
    const fs::path Folder = Root.Temp() / ("kestrova-" + std::to_string(::geteuid()));
    fs::create_directory(Folder);
    // With mode 0700 the permissions are acceptable, which leaves the foreign owner as the sole
    // reason for the refusal.
    fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(Folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(foundation::PrivateTempFolder(), "");
}

} // namespace
