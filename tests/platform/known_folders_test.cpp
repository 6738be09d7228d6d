/*
 * Checks how the system root and the Windows folder numbers turn into paths on this machine. The
 * fixture's TestRoot supplies a root, home, data and temp folder, with environment variables that
 * point to them. Tests then change a variable or write a settings file and ask again, so the
 * lookups must follow the environment as it is at the call, not keep a first answer.
 */
#include "platform/known_folders.h"
#include "platform/system_root.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class KnownFoldersTest : public ::testing::Test {
protected:
    kestrova::test::TestRoot Root;
};

TEST_F(KnownFoldersTest, SystemRootComesFromTheEnvironment)
{
    EXPECT_EQ(SystemRoot(), Root.Root());

    // The fallback order is KESTROVA_ROOT, then "kestrova" below XDG_DATA_HOME, then
    // .local/share/kestrova in the home folder.
    Root.Environment().Unset("KESTROVA_ROOT");
    EXPECT_EQ(SystemRoot(), Root.Data() / "kestrova");

    // A relative XDG setting is ignored, as the XDG rules say.
    Root.Environment().Set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(SystemRoot(), Root.Home() / ".local" / "share" / "kestrova");

    // An empty variable counts as unset, so this must not give an empty root.
    Root.Environment().Set("KESTROVA_ROOT", "");
    Root.Environment().Unset("XDG_DATA_HOME");
    EXPECT_EQ(SystemRoot(), Root.Home() / ".local" / "share" / "kestrova");
}

TEST_F(KnownFoldersTest, ShellFoldersMapOntoTheMachine)
{
    struct Case {
        int Csidl;
        fs::path Expected;
    };
    // Numbers 0 and 16 both lead to the desktop; a number that is not modelled answers an empty
    // path.
    const Case Cases[] = {
        {36, Root.Root() / "windows"},
        {37, Root.Root() / "windows" / "system32"},
        {35, Root.Root() / "programdata"},
        {38, Root.Root() / "programfiles"},
        {28, Root.Data()},
        {2, Root.Data() / "applications"},
        {23, Root.Root() / "usr" / "share" / "applications"}, // the machine's, below its root
        {0, Root.Home() / "Desktop"},
        {16, Root.Home() / "Desktop"},
        {5, fs::path()}, // My Documents: not modelled
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(ShellFolderPath(C.Csidl), C.Expected) << "CSIDL " << C.Csidl;
        // The folders a Windows machine always has exist once asked for.
        if (!C.Expected.empty() && C.Csidl != 0 && C.Csidl != 16) {
            // Checked after the lookup above, which may be what creates the folder; the desktop
            // carries no such promise.
            EXPECT_TRUE(fs::is_directory(C.Expected)) << "CSIDL " << C.Csidl;
        }
    }
    EXPECT_EQ(KnownFolderPath(KnownFolder::System), Root.Root() / "windows" / "system32");
}

TEST_F(KnownFoldersTest, DesktopFollowsTheUserDirectories)
{
    {
        // The inner scope closes the stream, so the text is on disk before the lookup reads it.
        std::ofstream Dirs(Root.Config() / "user-dirs.dirs");
        Dirs << "# written by xdg-user-dirs-update\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    }
    EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), Root.Home() / "Schreibtisch");
}

TEST_F(KnownFoldersTest, TemporaryFolderIsTmpdirElseTmp)
{
    EXPECT_EQ(KnownFolderPath(KnownFolder::Temp), Root.Temp());
    Root.Environment().Unset("TMPDIR");
    EXPECT_EQ(KnownFolderPath(KnownFolder::Temp), fs::path("/tmp"));
}

TEST_F(KnownFoldersTest, FontsFolderHoldsTheFontThatStandsForArial)
{
    fs::path Fonts = ShellFolderPath(20);
    ASSERT_FALSE(Fonts.empty());
    ASSERT_TRUE(fs::is_directory(Fonts));
    // The engine names the stand-ins of the core fonts in this folder.
    for (const char* StandIn :
         {"LiberationSans-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationMono-BoldItalic.ttf"})
        EXPECT_TRUE(fs::is_regular_file(Fonts / StandIn)) << Fonts << " " << StandIn;
    EXPECT_EQ(KnownFolderPath(KnownFolder::Fonts), Fonts);
}

} // namespace
