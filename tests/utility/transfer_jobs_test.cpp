/*
 * Checks how a background transfer job of the update is cancelled and how the rest of the update
 * state is cleared. The tests on TransferJobsTest install a counting transfer service, call the
 * cancel functions or CleanupUpdateState, and then compare the counts and the registry values and
 * files that are left. JobRecordsTest keeps the platform's own service and looks at job folders on
 * disk instead. The last test needs no fixture: it pins down the text forms of a GUID, on which
 * the handling of the JobID value rests.
 */
#include "platform/registry.h"
#include "platform/transfer_service.h"
#include "utility/product_folders.h"
#include "utility/product_values.h"
#include "utility/transfer_jobs.h"
#include "utility_fixture.h"
#include "support/row_name.h"

namespace {

namespace fs = std::filesystem;
using kestrova::test::UtilityTest;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

constexpr const char* KnownJob = "{0B6F1A2C-3D4E-4F50-8A9B-0C1D2E3F4A5B}";
constexpr const char* UnknownJob = "{11111111-2222-3333-4444-555555555555}";

// Counts every contact with the service.
class CountingTransferService final : public platform::TransferService {
public:
    // Counts in the service, not in itself: the caller owns the job and may have destroyed it
    // before the test looks at the numbers. The service must outlive the job for the same reason.
    class Job final : public platform::TransferJob {
    public:
        explicit Job(CountingTransferService& Owner) : Owner_(Owner) {}
        bool Cancel() override
        {
            ++Owner_.Cancels;
            return true;
        }

    private:
        CountingTransferService& Owner_;
    };
    class Manager final : public platform::TransferManager {
    public:
        explicit Manager(CountingTransferService& Owner) : Owner_(Owner) {}
        std::unique_ptr<platform::TransferJob> GetJob(const platform::Guid& Id) override
        {
            // Counted before the ID is compared, so an unknown job shows as one lookup and no
            // cancel.
            ++Owner_.Lookups;
            if (Id != *platform::ParseGuid(KnownJob))
                return nullptr;
            return std::make_unique<Job>(Owner_);
        }

    private:
        CountingTransferService& Owner_;
    };
    std::unique_ptr<platform::TransferManager> OpenManager() override
    {
        // Counted before Missing is looked at, so a failed attempt to open the service is a
        // contact too.
        ++Opens;
        if (Missing)
            return nullptr;
        return std::make_unique<Manager>(*this);
    }
    bool Missing = false;
    int Opens = 0, Lookups = 0, Cancels = 0;
    int Contacts() const { return Opens + Lookups + Cancels; }
};

class TransferJobsTest : public UtilityTest {
protected:
    // Service is constructed before this body runs and destroyed after the destructor's body, so
    // the registered pointer is valid for as long as it is installed.
    TransferJobsTest() { platform::SetTransferServiceForTesting(&Service); }
    ~TransferJobsTest() override { platform::SetTransferServiceForTesting(nullptr); }

    // Creates the key when it is absent, so a test that asks whether the key itself exists must
    // open it directly. The check is an EXPECT because a gtest ASSERT can't be used in a function
    // that returns a value.
    static RegKey Update()
    {
        RegKey Key;
        EXPECT_EQ(Key.Create(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::AllAccess), ERROR_SUCCESS);
        return Key;
    }
    CountingTransferService Service;
};

TEST_F(TransferJobsTest, TheNullGuidNeverReachesTheService)
{
    platform::Guid Null;
    EXPECT_FALSE(utility::CancelBITSJob(Null));
    EXPECT_FALSE(utility::CancelJobWithTransfer(Null));
    EXPECT_EQ(Service.Lookups + Service.Cancels, 0);
    Update().SetString("JobID", "{00000000-0000-0000-0000-000000000000}");
    utility::CleanupUpdateState();
    // Contacts includes Opens, and the counts run from the start of the test, so this also shows
    // that the two direct calls above did not even open the service.
    EXPECT_EQ(Service.Contacts(), 0);
    EXPECT_FALSE(Update().ValueExists("JobID"));
}

namespace {

// One JobID text with the lookups and cancels that one cleanup must cause, and whether the value
// is still in the key afterwards.
struct JobValue {
    const char* Name;
    const char* Value;
    int Lookups, Cancels;
    bool Stays;
};

const JobValue kJobValues[] = {
    {"AKnownJob", KnownJob, 1, 1, false},
    {"AnUnknownJob", UnknownJob, 1, 0, false},
    {"LowerCaseDigits", "{0b6f1a2c-3d4e-4f50-8a9b-0c1d2e3f4a5b}", 1, 1, false}, // digits in either case
    // No GUID in braces: no job, no contact, and the value goes as after a failed cancel.
    {"NoBraces", "0B6F1A2C-3D4E-4F50-8A9B-0C1D2E3F4A5B", 0, 0, false},
    {"ADigitShort", "{0B6F1A2C-3D4E-4F50-8A9B-0C1D2E3F4A5}", 0, 0, false},
    {"NotAGuid", "{not a guid at all, but long enough!}", 0, 0, false},
    {"Empty", "", 0, 0, true}, // an empty value stays
};

class TransferJobValue : public TransferJobsTest, public ::testing::WithParamInterface<JobValue> {};

} // namespace

TEST_P(TransferJobValue, OfEveryKind)
{
    const JobValue& Each = GetParam();
    // Assigns the counts in place; the object keeps its address, so the registration made by the
    // fixture still points to it.
    Service = {};
    Update().SetString("JobID", Each.Value);
    utility::CleanupUpdateState();
    EXPECT_EQ(Service.Lookups, Each.Lookups) << Each.Value;
    EXPECT_EQ(Service.Cancels, Each.Cancels) << Each.Value;
    EXPECT_EQ(Update().ValueExists("JobID"), Each.Stays) << Each.Value;
}

INSTANTIATE_TEST_SUITE_P(Values, TransferJobValue, ::testing::ValuesIn(kJobValues), kestrova::test::RowName());

TEST_F(TransferJobsTest, AValueOfAnotherTypeIsNoGuid)
{
    // A value of another type is no GUID either.
    Service = {};
    Update().SetDword("JobID", 7);
    utility::CleanupUpdateState();
    EXPECT_EQ(Service.Lookups, 0);
    EXPECT_FALSE(Update().ValueExists("JobID"));
}

TEST_F(TransferJobsTest, AMissingServiceStillLetsTheValueGo)
{
    // OpenManager now returns null. Cleanup must drop the value even so, while the direct cancel
    // below reports failure and leaves the caller's ID as it was.
    Service.Missing = true;
    Update().SetString("JobID", KnownJob);
    utility::CleanupUpdateState();
    EXPECT_FALSE(Update().ValueExists("JobID"));
    platform::Guid Job = *platform::ParseGuid(KnownJob);
    EXPECT_FALSE(utility::CancelBITSJob(Job));
    EXPECT_FALSE(Job.IsNull());
}

TEST_F(TransferJobsTest, CancelBitsJobClearsTheIdOnSuccess)
{
    platform::Guid Job = *platform::ParseGuid(KnownJob);
    EXPECT_TRUE(utility::CancelBITSJob(Job));
    EXPECT_TRUE(Job.IsNull());
    // The service knows no such job, so the ID must survive: callers can tell from it that nothing
    // was cancelled.
    platform::Guid Unknown = *platform::ParseGuid(UnknownJob);
    EXPECT_FALSE(utility::CancelBITSJob(Unknown));
    EXPECT_FALSE(Unknown.IsNull());
}

TEST_F(TransferJobsTest, CleanupWithoutUpdateKeyCreatesItEmpty)
{
    RegKey Probe;
    // Shows that the key is absent at first; without this the test could pass on a key that was
    // there before the cleanup.
    ASSERT_NE(Probe.Open(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::Read), ERROR_SUCCESS);
    utility::CleanupUpdateState();
    ASSERT_EQ(Probe.Open(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::Read), ERROR_SUCCESS);
    std::vector<std::string> Values, Keys;
    Probe.EnumValues(Values);
    Probe.EnumSubKeys(Keys);
    EXPECT_TRUE(Values.empty());
    EXPECT_TRUE(Keys.empty());
    // No JobID value means no reason to open the service.
    EXPECT_EQ(Service.Contacts(), 0);
}

TEST_F(TransferJobsTest, CleanupTakesTheWholeUpdateState)
{
    Update().SetString("PatchPath", "/var/patch/");
    const std::string Data = utility::CommonAppDataPath() + "KSTV/";
    WriteFile(Data + "kstvupdate.ini");
    WriteFile(Data + "keep.txt");
    RegKey User;
    // The extra Sub level makes the cleanup delete a key that has a subkey, which a plain delete
    // of an empty key would not cover.
    ASSERT_EQ(User.Create(RegRoot::CurrentUser, "SOFTWARE\\Kestrova\\Kestrova\\Update\\Sub", RegAccess::AllAccess),
              ERROR_SUCCESS);
    User.Close();
    RegKey Other;
    ASSERT_EQ(Other.Create(RegRoot::Users, ".DEFAULT\\SOFTWARE\\Kestrova\\Kestrova\\Update", RegAccess::AllAccess),
              ERROR_SUCCESS);
    Other.Close();

    utility::CleanupUpdateState();
    EXPECT_FALSE(Update().ValueExists("PatchPath"));
    EXPECT_FALSE(fs::exists(Data + "kstvupdate.ini"));
    // The cleanup takes the named ini file, not the folder around it.
    EXPECT_TRUE(fs::exists(Data + "keep.txt"));
    RegKey Probe;
    EXPECT_NE(Probe.Open(RegRoot::CurrentUser, "SOFTWARE\\Kestrova\\Kestrova\\Update", RegAccess::Read), ERROR_SUCCESS);
    EXPECT_NE(Probe.Open(RegRoot::Users, ".DEFAULT\\SOFTWARE\\Kestrova\\Kestrova\\Update", RegAccess::Read),
              ERROR_SUCCESS);
    // The removal stops at Update; its parent key must remain.
    EXPECT_EQ(Probe.Open(RegRoot::CurrentUser, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::Read), ERROR_SUCCESS);
}

// Installs no counting service, so the cancel functions reach the platform's own one, which works
// on folders below the test's root.
class JobRecordsTest : public UtilityTest {};

TEST_F(JobRecordsTest, CancellingARealJobRemovesItsRecordAndPartialFiles)
{
    platform::Guid Job = *platform::ParseGuid(KnownJob);
    // No transfer folder: the service is missing.
    EXPECT_FALSE(utility::CancelBITSJob(Job));
    const fs::path Jobs = platform::TransferJobsFolder();
    ASSERT_EQ(Jobs, Root.Root() / "var/lib/kestrova/transfer");
    // The folder name has lower-case digits while KnownJob is written in upper case, so the record
    // must be found from the parsed ID and not from the text in the registry.
    const fs::path Record = Jobs / "{0b6f1a2c-3d4e-4f50-8a9b-0c1d2e3f4a5b}";
    WriteFile(Record / "update.part");
    WriteFile(Jobs / UnknownJob / "other.part");
    const fs::path Outside = Root.Base() / "outside";
    WriteFile(Outside / "keep.txt");
    // A link inside the record that leads out of it. Removing the record must delete the link
    // itself and not follow it, or keep.txt would be lost.
    fs::create_directory_symlink(Outside, Record / "link");

    RegKey Key;
    ASSERT_EQ(Key.Create(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::AllAccess), ERROR_SUCCESS);
    Key.SetString("JobID", KnownJob);
    utility::CleanupUpdateState();
    EXPECT_FALSE(fs::exists(Record));
    EXPECT_TRUE(fs::exists(Jobs / UnknownJob / "other.part"));
    EXPECT_TRUE(fs::exists(Outside / "keep.txt"));
    EXPECT_FALSE(Key.ValueExists("JobID"));

    // The record went with the first cancel, so the same ID now names no job and a second cancel
    // fails.
    platform::Guid Gone = *platform::ParseGuid(KnownJob);
    EXPECT_FALSE(utility::CancelBITSJob(Gone));
}

TEST(Guid, TextForms)
{
    // Mixed case on the way in, upper case on the way out: the digits' case is not kept.
    const std::optional<platform::Guid> Parsed = platform::ParseGuid("{4bdc3d26-D255-4FB6-B438-F1F765E5DEB7}");
    ASSERT_TRUE(Parsed);
    EXPECT_EQ(platform::FormatGuid(*Parsed), "{4BDC3D26-D255-4FB6-B438-F1F765E5DEB7}");
    // The last three are near misses: a G among the digits, a dash moved to the end so that length
    // and dash count still fit, and a blank after the closing brace.
    for (const char* Bad : {"", "{}", "4BDC3D26-D255-4FB6-B438-F1F765E5DEB7", "{4BDC3D26-D255-4FB6-B438-F1F765E5DEBG}",
                            "{4BDC3D26D255-4FB6-B438-F1F765E5DEB7-}", "{4BDC3D26-D255-4FB6-B438-F1F765E5DEB7} "})
        EXPECT_FALSE(platform::ParseGuid(Bad)) << Bad;
}

} // namespace
