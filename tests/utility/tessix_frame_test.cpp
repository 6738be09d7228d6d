/*
 * Checks the frame around the utility's verbs: how the parameter becomes a verb, which checks run
 * before its handler, and which exit code comes out. RunVerb runs the frame inside the test
 * process, where Facts replaces what it would ask of the system, and BeforeHandler lets a test
 * look at the prepared run or break it. The product class is checked first, then whether the verb
 * is known, then rights and the spooler, and later the window message and the temporary folder.
 * The last test starts the real program to see the same codes from outside.
 */
#include "installation_fixture.h"
#include "platform/process_start.h"
#include "platform/window_message.h"
#include "utility/program/exit_codes.h"
#include "utility/program/utility_run.h"
#include "utility/program/verbs.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using kestrova::test::InstallationTest;

namespace {

struct VerbParameter {
    const char* Name;
    const char* Parameter;
    const char* Verb;
};

// Blanks go first, then one slash or backslash, then blanks again, and the rest is put in upper
// case: "/ au" with a tab behind it becomes "AU". A second slash stays, so "//RR" becomes "/RR",
// which is no verb. Blanks inside a verb and a leading dash stay too.
const VerbParameter kVerbParameters[] = {{"ASlash", "/rr", "RR"},       {"ABackslash", "\\au", "AU"},
                                         {"Blanks", " AU ", "AU"},      {"ASlashABlankAndATab", "/ au\t", "AU"},
                                         {"TwoSlashes", "//RR", "/RR"}, {"Empty", "", ""},
                                         {"BlanksOnly", "   ", ""},     {"ASlashAlone", "/", ""},
                                         {"LowerCase", "ugui", "UGUI"}, {"TwoBackslashes", "\\\\u", "\\U"},
                                         {"ADash", "-AU", "-AU"},       {"ASlashInsideBlanks", " /AIM ", "AIM"},
                                         {"ABlankInside", "A U", "A U"}};

// Parsing is a plain function of its text, so no installation is set up for these cases.
class TessixVerbParsing : public ::testing::TestWithParam<VerbParameter> {};

} // namespace

TEST_P(TessixVerbParsing, DropsOneLeadingSlashAndTheBlanks)
{
    const VerbParameter& Each = GetParam();
    EXPECT_EQ(utility::ParseVerb(Each.Parameter), Each.Verb) << '"' << Each.Parameter << '"';
}

INSTANTIATE_TEST_SUITE_P(Parameters, TessixVerbParsing, ::testing::ValuesIn(kVerbParameters),
                         kestrova::test::RowName());

TEST(TessixVerb, TheTableHoldsTheThirtyFourVerbsAndTheirFlags)
{
    const char* Names[] = {"I",   "IR",  "IP",  "II",  "U",   "UR",  "UGUI", "UM",  "UD", "UDX", "OI", "DI",
                           "OIN", "OBI", "OBU", "CUY", "CUN", "ST",  "SP",   "SU",  "SA", "SS",  "RR", "DR",
                           "RSP", "FAI", "FAC", "AI",  "AIR", "AII", "AIM",  "AIU", "AU", "AUM"};
    for (const char* Name : Names)
        EXPECT_NE(utility::FindVerb(Name), nullptr) << Name;
    EXPECT_EQ(utility::FindVerb("XYZ"), nullptr);
    // The lookup wants the bare verb; the slash has to be taken off by ParseVerb beforehand.
    EXPECT_EQ(utility::FindVerb("/RR"), nullptr);
    // The flags cannot be read off a verb's letters: IR sets FlagR, but AIR sets FlagP. AIM sets
    // both FlagI and FlagM, while AUM sets FlagM alone.
    struct Flags {
        const char* Verb;
        bool R, P, I, M, U;
    } Expected[] = {{"IR", true, false, false, false, false},  {"IP", false, true, false, false, false},
                    {"II", false, false, true, false, false},  {"UR", true, false, false, false, false},
                    {"AIR", false, true, false, false, false}, {"AII", false, false, true, false, false},
                    {"AIM", false, false, true, true, false},  {"AIU", false, false, false, false, true},
                    {"AUM", false, false, false, true, false}, {"AU", false, false, false, false, false}};
    for (const Flags& Each : Expected) {
        const utility::VerbEntry* Entry = utility::FindVerb(Each.Verb);
        // The entry is read right below, so a missing verb has to end the test here.
        ASSERT_NE(Entry, nullptr);
        // Compared as one list, so a flag set by mistake fails just as a missing one does.
        EXPECT_EQ(std::vector<bool>({Entry->FlagR, Entry->FlagP, Entry->FlagI, Entry->FlagM, Entry->FlagU}),
                  std::vector<bool>({Each.R, Each.P, Each.I, Each.M, Each.U}))
            << Each.Verb;
    }
}

class TessixFrameTest : public InstallationTest {};

TEST_F(TessixFrameTest, ExitCodesOfTheVerbsThatChangeNothingHere)
{
    // No parameter at all is a failure with 1, but an empty or unknown one is done with 0. Only
    // the first parameter counts: "oin" followed by "/AU" ends like OIN alone.
    struct Case {
        std::vector<std::string> Parameters;
        int Exit;
    } Cases[] = {
        {{}, 1},      {{""}, 0},    {{"  "}, 0},  {{"/XYZ"}, 0},    {{"//RR"}, 0},       {{"/rr"}, 0}, {{"RR"}, 0},
        {{"DR"}, 0},  {{"SS"}, 1},  {{"UD"}, 1},  {{"UDX"}, 1},     {{"OIN"}, 0},        {{"ST"}, 0},  {{"CUY"}, 0},
        {{"CUN"}, 0}, {{"OI"}, 0},  {{"DI"}, 0},  {{"SP"}, 0},      {{"SU"}, 0},         {{"SA"}, 0},  {{"OBI"}, 0},
        {{"OBU"}, 0}, {{"RSP"}, 0}, {{"FAC"}, 6}, {{"SS", "x"}, 1}, {{"oin", "/AU"}, 0},
    };
    for (const Case& Each : Cases) {
        // An empty list has no front element, so it needs its own label.
        const std::string Shown = Each.Parameters.empty() ? "<none>" : Each.Parameters.front();
        EXPECT_EQ(RunVerb(Each.Parameters), Each.Exit) << Shown;
    }
    // None of these verbs may reach a pause.
    EXPECT_EQ(Sleeper.Count, 0);
}

TEST_F(TessixFrameTest, RightsAndTheSpoolerAreCheckedInOrder)
{
    // Rights and spooler are both taken away, so the exit code shows which check came first:
    // ExitNoRights for the verbs that need rights, ExitFailed where the spooler is the first
    // obstacle.
    Facts.CanLoadDrivers = [] { return false; };
    Facts.MachineRegistryWritable = [] { return false; };
    Facts.PrinterDriverDirectory = [](std::string& Folder) {
        Folder.clear();
        return false;
    };
    // Rights come before the spooler; RR and DR are answered before both.
    for (const char* Verb : {"I", "IR", "IP", "II", "U", "UR"})
        EXPECT_EQ(RunVerb(Verb), utility::ExitNoRights) << Verb;
    // RR answers with the lack of rights itself, where the fixture's normal facts give 0.
    EXPECT_EQ(RunVerb("RR"), utility::ExitNoRights);
    EXPECT_EQ(RunVerb("DR"), utility::ExitFailed);
    // Every other verb needs the spooler.
    for (const char* Verb : {"AU", "OIN", "ST", "FAC", "UM", "AI"})
        EXPECT_EQ(RunVerb(Verb), utility::ExitFailed) << Verb;
    // An unknown verb is done before any of it.
    EXPECT_EQ(RunVerb("XYZ"), utility::ExitDone);
}

TEST_F(TessixFrameTest, AProgramWithoutItsProductClassDoesNoVerb)
{
    // A copy of the program without its .kversion section, the place from which the product class
    // is read.
    const fs::path Bare = Root.Temp() / "tessix-bare";
    std::uint32_t ExitCode = 1;
    ASSERT_TRUE(platform::StartProgram(OBJCOPY_PATH, {"--remove-section", ".kversion", TESSIX_PATH, Bare.string()},
                                       true, ExitCode));
    // StartProgram only tells that objcopy ran; its exit code tells that the copy was made.
    ASSERT_EQ(ExitCode, 0u);
    // The verbs still run in this process, but the class is now looked up in the stripped copy.
    Facts.ExePath = Bare.string();
    for (const char* Verb : {"RR", "OIN", "FAC", "DR"})
        EXPECT_EQ(RunVerb(Verb), utility::ExitFailed) << Verb;
    // An unknown verb comes after the class check too.
    EXPECT_EQ(RunVerb("XYZ"), utility::ExitFailed);
}

TEST_F(TessixFrameTest, ARefusedMessageAndAMissingTemporaryFolderEndTheRun)
{
    // The hook makes each registration of a window message fail. It holds for the whole process,
    // so it is taken out again before the second half.
    platform::SetRegisterWindowMessageFailureHook([](std::string_view) { return true; });
    EXPECT_EQ(RunVerb("OIN"), utility::ExitFailed);
    // RR is answered before the message is needed.
    EXPECT_EQ(RunVerb("RR"), utility::ExitDone);
    platform::SetRegisterWindowMessageFailureHook(nullptr);

    // A temporary folder that someone else could change is no temporary folder.
    const fs::path Private = Root.Temp() / ("kestrova-" + std::to_string(::geteuid()));
    fs::create_directories(Private);
    // Open to everybody, so the run refuses it. With the owner's rights alone the same folder is
    // accepted below.
    fs::permissions(Private, fs::perms::all);
    EXPECT_EQ(RunVerb("OIN"), utility::ExitFailed);
    fs::permissions(Private, fs::perms::owner_all);
    EXPECT_EQ(RunVerb("OIN"), utility::ExitDone);
}

TEST_F(TessixFrameTest, WhatAHandlerRaisesEndsTheRunWithOne)
{
    std::string SeenVerb;
    // Runs after the checks and just before the handler, so what it throws is treated like an
    // error of the handler.
    Facts.BeforeHandler = [&](utility::TUtilityRun& Run) {
        SeenVerb = Run.Verb;
        throw std::runtime_error("step failed");
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunVerb("/oin"), utility::ExitFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessix: step failed\n");
    // The run carries the parsed verb, not the parameter as typed.
    EXPECT_EQ(SeenVerb, "OIN");
    // An int is no std::exception, so it has no message to print, but it must end the run with the
    // same code.
    Facts.BeforeHandler = [](utility::TUtilityRun&) { throw 7; };
    // Captured only to keep the test's own output quiet; the text is not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunVerb("ST"), utility::ExitFailed);
    testing::internal::GetCapturedStderr();
}

TEST_F(TessixFrameTest, TheRunKnowsItsFolders)
{
    // Declared outside the run, so the folders and the open temporary folder handle can be checked
    // after RunVerb has returned.
    utility::TUtilityRun Seen;
    // ExeName below is expected without the leading "./".
    Facts.StartedAs = "./tessix";
    // OIN does nothing with the run: it may be taken.
    Facts.BeforeHandler = [&](utility::TUtilityRun& Run) { Seen = std::move(Run); };
    EXPECT_EQ(RunVerb("OIN"), utility::ExitDone);
    EXPECT_EQ(Seen.ExeFolder, Install);
    EXPECT_EQ(Seen.ExeName, "tessix");
    EXPECT_EQ(Seen.InstallFolder, Install);
    EXPECT_EQ(Seen.WorkFolder, Install);
    EXPECT_EQ(Seen.AddinFolder, AddinFolder);
    EXPECT_EQ(Seen.ProgramProductClass, 2002);
    const std::string Drivers = Slashed(Root.Root() / "windows" / "system32" / "spool" / "drivers");
    // The version folder lies one level below the driver root, and both keep their trailing
    // separator because file names are appended to them.
    EXPECT_EQ(Seen.DriverRootFolder, Drivers);
    EXPECT_EQ(Seen.DriverVersionFolder, Drivers + "3/");
    EXPECT_EQ(Seen.DriverSystemFolder, Slashed(Root.Root() / "windows" / "system32"));
    EXPECT_EQ(Seen.PlatformSubfolder, "x64/");
    EXPECT_EQ(Seen.PlatformDriverFolder, Install + "x64/");
    EXPECT_EQ(Seen.CommonKstvFolder, Slashed(Root.Root() / "programdata" / "KSTV"));
    EXPECT_EQ(Seen.PatchDataFolder, Slashed(Root.Root() / "programdata" / "KSTV" / "Patch"));
    EXPECT_EQ(Seen.TempFolder, Slashed(Root.Temp() / ("kestrova-" + std::to_string(::geteuid()))));
    EXPECT_TRUE(Seen.TempHandle.Valid());
    EXPECT_NE(Seen.AppMessage, 0u);
    // Ends the test on a wrong count, because the third element is read next.
    ASSERT_EQ(Seen.DriverFiles.size(), 5u);
    EXPECT_EQ(Seen.DriverFiles[2].Source, "../help/kstv40en.chm");
    EXPECT_EQ(Seen.DriverFiles[2].Destination, "kstvstd.chm");
    EXPECT_EQ(utility::DriverFileTable(4)[0].Source, "kstvncore.dll");

    // Without an install folder the utility works in its own folder.
    SetInstallFolder("");
    EXPECT_EQ(RunVerb("OIN"), utility::ExitDone);
    EXPECT_EQ(Seen.InstallFolder, "");
    // The program's own folder is Install as well, so the path is unchanged although it now comes
    // from the fallback.
    EXPECT_EQ(Seen.WorkFolder, Install);
}

// The program itself: exit codes, nothing on its output.
TEST_F(TessixFrameTest, TheProgramAnswersWithItsExitCode)
{
    // A separate process, which the Facts of this test cannot reach: it finds everything by
    // itself.
    const fs::path Program = Install + "tessix";
    struct Case {
        std::vector<std::string> Parameters;
        std::uint32_t Exit;
    } Cases[] = {{{}, 1}, {{""}, 0}, {{"/XYZ"}, 0}, {{"SS"}, 1}, {{"\\oin"}, 0}, {{"FAC"}, 6}};
    // The parameters go over as a list, so an empty string arrives as a real argument. That is why
    // it gives 0 while the empty list gives 1.
    for (const Case& Each : Cases) {
        // Differs from each expected code, so an exit code that was not filled in would fail.
        std::uint32_t ExitCode = 99;
        ASSERT_TRUE(platform::StartProgram(Program, Each.Parameters, true, ExitCode));
        EXPECT_EQ(ExitCode, Each.Exit) << (Each.Parameters.empty() ? "<none>" : Each.Parameters.front());
    }
    // Another copy without the section, this time started itself, to show that the missing class
    // ends the real program with 1 too.
    const fs::path Bare = Root.Temp() / "tessix-2000";
    std::uint32_t ExitCode = 1;
    ASSERT_TRUE(platform::StartProgram(OBJCOPY_PATH, {"--remove-section", ".kversion", TESSIX_PATH, Bare.string()},
                                       true, ExitCode));
    for (const char* Verb : {"RR", "AU"}) {
        ASSERT_TRUE(platform::StartProgram(Bare, {Verb}, true, ExitCode));
        EXPECT_EQ(ExitCode, 1u) << Verb;
    }
}

} // namespace
