/*
 * Checks the functions that turn raw system data into facts about the machine: version code,
 * terminal server flag, processor architecture, system folders and log file name. Functions ending
 * in For take made-up input, so foreign systems can be tried here; their counterparts ask the
 * system the test runs on. GetLogFileName leaves its result in the global LogFileName, which is
 * read after the call.
 */
#include "foundation/shared_base.h"
#include "foundation/system_facts.h"

#include "support/test_root.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

using namespace foundation;

namespace {

// SuiteMask keeps its default here, so a test that needs a suite sets it on the returned record.
OsVersionInfo Version(std::uint32_t Platform, std::uint32_t Major, std::uint32_t Minor,
                      std::uint8_t Product = VER_NT_WORKSTATION, std::string ServicePack = "")
{
    OsVersionInfo Info;
    Info.Valid = true;
    Info.PlatformId = Platform;
    Info.Major = Major;
    Info.Minor = Minor;
    Info.ProductType = Product;
    Info.ServicePack = std::move(ServicePack);
    return Info;
}

TEST(OsVersionCode, FollowsTheTable)
{
    constexpr auto W9x = VER_PLATFORM_WIN32_WINDOWS;
    constexpr auto NT = VER_PLATFORM_WIN32_NT;
    constexpr auto Ws = VER_NT_WORKSTATION;
    constexpr auto Server = VER_NT_SERVER;
    constexpr auto Dc = VER_NT_DOMAIN_CONTROLLER;
    struct Case {
        OsVersionInfo Info;
        std::int32_t Code;
        const char* Name;
    };
    // The blanks in the service pack text count: 4.10 with " A " gives 2, but "A" alone gives 1.
    // Servers and workstations get different codes at 6.0, 6.1 and 6.2, yet share 14 at 6.3 and
    // fall back to 12 at 10.0.
    const Case Cases[] = {
        {OsVersionInfo{}, -1, "Unknown"},
        {Version(0, 4, 0), -1, "Unknown"},
        {Version(W9x, 4, 0), 0, "Windows 95"},
        {Version(W9x, 4, 10, 0, " B "), 1, "Windows 98"},
        {Version(W9x, 4, 10, 0, " A "), 2, "Windows 98 SE"},
        {Version(W9x, 4, 10, 0, "A"), 1, "Windows 98"},
        {Version(W9x, 4, 90), 3, "Windows ME"},
        {Version(W9x, 4, 20), -1, "Unknown"},
        {Version(NT, 3, 51), 4, "Windows NT 4.0"},
        {Version(NT, 4, 0, Server), 4, "Windows NT 4.0"},
        {Version(NT, 5, 0), 5, "Windows 2000"},
        {Version(NT, 5, 1), 6, "Windows XP"},
        {Version(NT, 5, 2, Ws), 7, "Windows XP64"},
        {Version(NT, 5, 2, Dc), 8, "Windows 2003"},
        {Version(NT, 5, 3), -1, "Unknown"},
        {Version(NT, 6, 0, Ws), 9, "Windows Vista"},
        {Version(NT, 6, 0, Server), 10, "Windows 2008"},
        {Version(NT, 6, 1, Server), 11, "Windows 2008 R2"},
        {Version(NT, 6, 1, Ws), 12, "Windows 7"},
        {Version(NT, 6, 2, Ws), 13, "Windows 8"},
        {Version(NT, 6, 2, Server), 14, "Windows 8 Server"},
        {Version(NT, 6, 3, Ws), 14, "Windows 8 Server"},
        {Version(NT, 6, 3, Server), 14, "Windows 8 Server"},
        {Version(NT, 6, 4, Server), 12, "Windows 7"},
        {Version(NT, 10, 0, Ws), 12, "Windows 7"},
        {Version(NT, 10, 0, Server), 12, "Windows 7"},
    };
    for (const Case& C : Cases) {
        std::int32_t Code = OsVersionCodeFor(C.Info);
        EXPECT_EQ(Code, C.Code) << C.Info.PlatformId << " " << C.Info.Major << "." << C.Info.Minor << " type "
                                << int(C.Info.ProductType) << " '" << C.Info.ServicePack << "'";
        // OsNames begins with the name for code -1, so the index is the code plus one: 12 reads
        // entry 13.
        EXPECT_STREQ(OsNames[Code + 1], C.Name);
    }
    // This system: NT 10.0 workstation, so "NT 6.0 or later" everywhere.
    EXPECT_EQ(GetOsVersionCode(), 12);
}

TEST(OsVersionCode, TerminalServerNeedsServerSuiteAndCode5)
{
    // The base record fits in each respect; the copies below each spoil one.
    OsVersionInfo Server = Version(VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER);
    Server.SuiteMask = VER_SUITE_TERMINAL;
    EXPECT_TRUE(IsTerminalServerFor(8, Server));
    EXPECT_FALSE(IsTerminalServerFor(4, Server));
    OsVersionInfo Plain = Server;
    Plain.SuiteMask = 0;
    EXPECT_FALSE(IsTerminalServerFor(8, Plain));
    // The suite bit stays set, so the product type alone makes this false, although a controller
    // also gets code 8 in the version table.
    OsVersionInfo Controller = Server;
    Controller.ProductType = VER_NT_DOMAIN_CONTROLLER;
    EXPECT_FALSE(IsTerminalServerFor(8, Controller));
    EXPECT_FALSE(IsTerminalServerFor(12, QueryOsVersionInfo()));
}

TEST(MachineFacts, ProcessorArchitectureAndWow64)
{
    EXPECT_EQ(ProcessorArchitectureFor("x86_64"), 9u);
    EXPECT_EQ(ProcessorArchitectureFor("i686"), 0u);
    EXPECT_EQ(ProcessorArchitectureFor("i386"), 0u);
    EXPECT_EQ(ProcessorArchitectureFor("ia64"), 6u);
    // 0 is taken by the 32-bit x86 names above, so this machine gets a value that cannot be
    // mistaken for one of them.
    EXPECT_EQ(ProcessorArchitectureFor("aarch64"), 0xFFFFu);
    // Starts as true so that finding false proves the call wrote it.
    bool Wow64 = true;
    std::uint32_t Here = GetProcessorArchitecture(Wow64);
    EXPECT_FALSE(Wow64);
#if defined(__x86_64__)
    EXPECT_EQ(Here, 9u);
#endif
    EXPECT_FALSE(IsWow64Process32());
}

TEST(MachineFacts, SystemFolderIsTheMachinesSystem32)
{
    kestrova::test::TestRoot Root;
    bool Wow64 = true;
    std::string Folder;
    GetSystemFolder(Wow64, Folder);
    EXPECT_FALSE(Wow64);
    EXPECT_EQ(Folder, (Root.Root() / "windows" / "system32").string() + "/");
    // A non-empty start proves that the call clears the string.
    std::string Native = "x";
    GetNativeSystemFolder(Native);
    EXPECT_EQ(Native, "");
}

namespace {

struct LogFileOf {
    const char* Name;
    const char* Executable;
    const char* Log;
};

// As the rows have it, the name is cut at its first .exe, in any case of letters, and .log is
// added: host.Exe.old becomes host.log and a.exe.exe becomes a.log.
const LogFileOf kLogFiles[] = {
    {"NoExtension", "/opt/kestrova/tessix", "/opt/kestrova/tessix.log"},
    {"AnExeExtension", "/opt/kestrova/tessix.exe", "/opt/kestrova/tessix.log"},
    {"UpperCaseExe", "/opt/kestrova/UNINSTALL.EXE", "/opt/kestrova/UNINSTALL.log"},
    {"ExeThenOld", "/tmp/host.Exe.old", "/tmp/host.log"},
    {"ExeTwice", "/tmp/a.exe.exe", "/tmp/a.log"},
    {"ADashInTheName", "/usr/bin/kstv-host", "/usr/bin/kstv-host.log"},
};

class MachineFactsLogFile : public ::testing::TestWithParam<LogFileOf> {};

} // namespace

TEST_P(MachineFactsLogFile, NameBesideTheExecutable)
{
    const LogFileOf& C = GetParam();
    EXPECT_EQ(LogFileNameFor(C.Executable), C.Log) << C.Executable;
}

INSTANTIATE_TEST_SUITE_P(Executables, MachineFactsLogFile, ::testing::ValuesIn(kLogFiles), kestrova::test::RowName());

TEST(MachineFacts, LogFileNameOfThisProgram)
{
    GetLogFileName();
    EXPECT_EQ(LogFileName.substr(LogFileName.size() - 4), ".log");
    EXPECT_NE(LogFileName.find("foundation_tests"), std::string::npos) << LogFileName;
}

} // namespace
