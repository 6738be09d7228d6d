#include "foundation/system_folders.h"
#include "platform/registry.h"
#include "utility/delete_guard.h"
#include "utility/file_operations.h"
#include "utility/product_file_names.h"
#include "utility/private_temp.h"
#include "utility/process_services.h"
#include "utility/product_values.h"
#include "utility_fixture.h"
#include "test_paths.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using kestrova::test::HelperProcess;
using kestrova::test::UtilityTest;

class FileOperationsTest : public UtilityTest {
protected:
    FileOperationsTest()
    {
        Install = Slashed(Root.Root() / "programfiles" / "Kestrova");
        WriteFile(Install + "tessix");
        SetInstallFolder(Install);
    }
    std::string Install;
};

TEST_F(FileOperationsTest, RemovingATreeNeverFollowsLinksOutOfIt)
{
    const fs::path Outside = Root.Base() / "outside";
    WriteFile(Outside / "precious.txt");
    WriteFile(Install + "sub/deep/file.txt");
    WriteFile(Install + "sub/.hidden");
    WriteFile(Install + ".config");
    fs::create_directory_symlink(Outside, Install + "sub/link");
    fs::create_symlink(Outside / "precious.txt", Install + "file-link");

    EXPECT_TRUE(utility::UtilRemoveFilesEx(Install, "", true));
    EXPECT_TRUE(fs::exists(Outside / "precious.txt"));
    EXPECT_FALSE(fs::exists(Install + "tessix"));
    EXPECT_FALSE(fs::exists(Install + "sub/deep"));
    // Hidden and system entries (links among them) stay, and so the folders holding them.
    EXPECT_TRUE(fs::exists(Install + "sub/.hidden"));
    EXPECT_TRUE(fs::exists(Install + ".config"));
    EXPECT_TRUE(fs::is_symlink(Install + "sub/link"));
    EXPECT_TRUE(fs::is_symlink(Install + "file-link"));
}

TEST_F(FileOperationsTest, AFolderSwappedForALinkDuringTheDeleteIsNotWalkedThrough)
{
    // Another process puts a link to a folder of files of the same names in place of a
    // subfolder as soon as the first of its files is gone.
    const fs::path Outside = Root.Base() / "outside";
    for (int Number = 0; Number < 1000; ++Number) {
        WriteFile(Outside / ("f" + std::to_string(Number)), "precious");
        WriteFile(Install + "sub/f" + std::to_string(Number));
    }
    HelperProcess Swapper({"--watch", Install + "sub", "--swap", Install + "sub", "--with-link", Outside.string()});
    ASSERT_TRUE(Swapper.Ready());
    EXPECT_TRUE(utility::UtilRemoveFilesEx(Install, "", true));
    EXPECT_EQ(Swapper.Finish(), 0);
    EXPECT_TRUE(fs::is_symlink(Install + "sub"));
    std::size_t Left = 0;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Outside))
        Left += Entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(Left, 1000u);
}

TEST_F(FileOperationsTest, KeptFolderAndFolderItselfStayAndWithoutRecurseSubfoldersToo)
{
    WriteFile(Install + "keep/a.txt");
    WriteFile(Install + "other/b.txt");
    EXPECT_TRUE(utility::UtilRemoveFilesEx(Install, Install + "keep/", true));
    EXPECT_TRUE(fs::exists(Install + "keep/a.txt"));
    EXPECT_FALSE(fs::exists(Install + "other"));
    EXPECT_TRUE(fs::is_directory(Install));

    WriteFile(Install + "tessix");
    WriteFile(Install + "c.txt");
    EXPECT_TRUE(utility::UtilRemoveFiles(Install, false));
    EXPECT_FALSE(fs::exists(Install + "c.txt"));
    EXPECT_TRUE(fs::exists(Install + "keep/a.txt"));
}

TEST_F(FileOperationsTest, AFileInUseIsNeitherDeletedNorReplaced)
{
    WriteFile(Install + "busy.txt", "old");
    HelperProcess User({"--open", Install + "busy.txt"});
    ASSERT_TRUE(User.Ready());
    utility::UtilRemoveFiles(Install, true);
    EXPECT_TRUE(fs::exists(Install + "busy.txt"));

    const fs::path Source = Root.Base() / "update";
    WriteFile(Source / "busy.txt", "new");
    EXPECT_FALSE(utility::UtilCopyFilesEx(Slashed(Source), Install, true));
    EXPECT_EQ(ReadFile(Install + "busy.txt"), "old");
}

TEST_F(FileOperationsTest, ARunningProgramOfTheTreeStaysAndIsCounted)
{
    fs::create_directories(Install + "bin");
    fs::copy_file(TEST_HELPER_PATH, Install + "bin/quastel.exe");
    WriteFile(Install + "bin/readme.txt");
    kestrova::test::HelperProcess Program({}, Install + "bin/quastel.exe");
    ASSERT_TRUE(Program.Ready());
    EXPECT_EQ(utility::CountFilesInUse(Install), 1);
    EXPECT_TRUE(utility::UtilRemoveFiles(Install, true));
    EXPECT_TRUE(fs::exists(Install + "bin/quastel.exe"));
    EXPECT_FALSE(fs::exists(Install + "bin/readme.txt"));
}

TEST_F(FileOperationsTest, TheGuardRefusesFoldersOutsideTheProductAndWellKnownOnes)
{
    const fs::path Stranger = Root.Base() / "stranger";
    WriteFile(Stranger / "data.txt");
    fs::create_directory_symlink(Install, Root.Base() / "install-link");
    const fs::path NoProgram = Root.Root() / "programfiles" / "Empty";
    fs::create_directories(NoProgram);
    const std::string PrivateTemp = utility::PrivateTempFolder();
    ASSERT_FALSE(PrivateTemp.empty());

    const std::string Refused[] = {
        "",
        "relative/folder/",
        "/",
        Slashed(Root.Root()),
        Slashed(Root.Home()),
        foundation::GetTemporaryPath(false),
        PrivateTemp,
        Slashed(Stranger),
        Slashed(Root.Base() / "install-link"), // the install folder through a link
        Install + "missing/",
    };
    for (const std::string& Folder : Refused) {
        EXPECT_FALSE(utility::RecursiveDeleteAllowed(Folder)) << Folder;
        EXPECT_FALSE(utility::UtilRemoveFiles(Folder, true)) << Folder;
    }
    EXPECT_TRUE(fs::exists(Stranger / "data.txt"));
    EXPECT_TRUE(fs::exists(Install + "tessix"));

    // An install folder without any of the product's programs is refused too.
    SetInstallFolder(Slashed(NoProgram));
    WriteFile(NoProgram / "data.txt");
    EXPECT_FALSE(utility::UtilRemoveFiles(Slashed(NoProgram), true));
    EXPECT_TRUE(fs::exists(NoProgram / "data.txt"));
}

TEST_F(FileOperationsTest, TheGuardAcceptsTheProductAreas)
{
    WriteFile(Install + "sub/a.txt");
    const fs::path AddIn = Root.Root() / "programfiles" / "Kestrova Office";
    WriteFile(AddIn / "quillmoor.dll");
    SetAddinFolder(AddIn.string());
    const std::string PrivateData = utility::PrivateTempFolder() + "KSTV/";
    const std::string CommonData = Slashed(Root.Root() / "programdata" / "KSTV");
    const std::string UserData = Slashed(Root.Base() / "data" / "KSTV");
    for (const std::string& Folder : {PrivateData, CommonData + "Patch/update/", UserData})
        fs::create_directories(Folder);
    for (const std::string& Folder :
         {Install, Install + "sub/", Slashed(AddIn), PrivateData, CommonData, CommonData + "Patch/update/", UserData})
        EXPECT_TRUE(utility::RecursiveDeleteAllowed(Folder)) << Folder;
}

TEST_F(FileOperationsTest, TheGuardRefusesWhatRegistryValuesNameOutsideTheProduct)
{
    // Folders a "Path", "AddinPath" or "PatchPath" value may name, each holding what
    // would make it look like the product's.
    const fs::path Stranger = Root.Base() / "stranger";
    const fs::path OtherProgram = Root.Root() / "programfiles" / "Other";
    const fs::path ProgramData = Root.Root() / "programdata";
    for (const fs::path& Folder : {Stranger, OtherProgram, ProgramData})
        WriteFile(Folder / utility::ServiceProgram);
    WriteFile(Stranger / "quillmoor.dll");
    fs::create_directories(ProgramData / "KSTV");
    fs::create_directory_symlink(Stranger, ProgramData / "KSTV" / "linked");
    const struct {
        std::string Install, Addin, Folder;
    } Cases[] = {
        {Slashed(Stranger), "", Slashed(Stranger)},              // "Path" anywhere
        {Install + "../../../stranger/", "", Slashed(Stranger)}, // written with ".."
        {Install + "../../../stranger/", "", Install + "../../../stranger/"},
        {"/", "", "/"}, // the root itself
        {Slashed(Root.Root() / "programfiles"), "", Slashed(Root.Root() / "programfiles")},
        {Install, Slashed(Stranger), Slashed(Stranger)},         // "AddinPath" anywhere
        {Install, Slashed(OtherProgram), Slashed(OtherProgram)}, // without the add-in module
        {Install, "", Slashed(ProgramData)},                     // application data itself
        {Install, "", Slashed(ProgramData / "KSTV" / "linked")}, // through a link
        {Install, "", Install + "../Other/"},
    };
    for (const auto& Case : Cases) {
        SetInstallFolder(Case.Install);
        SetAddinFolder(Case.Addin);
        EXPECT_FALSE(utility::RecursiveDeleteAllowed(Case.Folder)) << Case.Install << " " << Case.Addin;
        EXPECT_FALSE(utility::UtilRemoveFiles(Case.Folder, true)) << Case.Folder;
    }
    EXPECT_FALSE(utility::InstallFolderDeletable("/"));
    EXPECT_FALSE(utility::InstallFolderDeletable(Slashed(OtherProgram) + "../../../stranger/"));
    EXPECT_TRUE(utility::InstallFolderDeletable(Slashed(OtherProgram)));
    for (const fs::path& Folder : {Stranger, OtherProgram, ProgramData})
        EXPECT_TRUE(fs::exists(Folder / utility::ServiceProgram)) << Folder;
}

TEST_F(FileOperationsTest, CopyTakesRegularFilesOnly)
{
    const fs::path Source = Root.Base() / "update";
    WriteFile(Source / "program", "new");
    WriteFile(Source / ".hidden");
    WriteFile(Source / "sub/module.so");
    WriteFile(Root.Base() / "secret.txt", "secret");
    fs::create_symlink(Root.Base() / "secret.txt", Source / "linked.txt");
    const std::string Target = Slashed(Root.Base() / "target");

    EXPECT_TRUE(utility::UtilCopyFilesEx(Slashed(Source), Target, false));
    EXPECT_EQ(ReadFile(Target + "program"), "new");
    EXPECT_FALSE(fs::exists(Target + ".hidden"));
    EXPECT_FALSE(fs::exists(Target + "linked.txt"));
    EXPECT_FALSE(fs::exists(Target + "sub"));
    EXPECT_TRUE(utility::UtilCopyFilesEx(Slashed(Source), Target, true));
    EXPECT_TRUE(fs::exists(Target + "sub/module.so"));
    // A link planted at a target name is replaced, not written through.
    fs::create_symlink(Root.Base() / "secret.txt", Target + "program2");
    WriteFile(Source / "program2", "mine");
    EXPECT_TRUE(utility::UtilCopyFilesEx(Slashed(Source), Target, false));
    EXPECT_EQ(ReadFile(Root.Base() / "secret.txt"), "secret");
    EXPECT_FALSE(fs::is_symlink(Target + "program2"));
}

} // namespace
