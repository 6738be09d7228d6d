/*
 * Treats a folder named by a GUID below the transfer folder as a job, and cancels the job by
 * deleting that folder. OpenManager looks for the transfer folder on each call, GetJob scans it,
 * and the job it returns keeps just the path. No list of jobs is cached, so a record may vanish
 * between GetJob and Cancel.
 */
#include "platform/transfer_service.h"

#include "platform/system_root.h"

#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

class RecordJob final : public TransferJob {
public:
    explicit RecordJob(fs::path Record) : Record_(std::move(Record)) {}
    bool Cancel() override
    {
        std::error_code Error;
        // The record is a folder the downloader made: never walked through a link.
        if (fs::is_symlink(Record_, Error))
            return fs::remove(Record_, Error);
        // A record already gone is no error for remove_all, so Cancel then answers true.
        fs::remove_all(Record_, Error);
        return !Error;
    }

private:
    fs::path Record_;
};

class RecordManager final : public TransferManager {
public:
    explicit RecordManager(fs::path Folder) : Folder_(std::move(Folder)) {}
    std::unique_ptr<TransferJob> GetJob(const Guid& Id) override
    {
        if (Id.IsNull())
            return nullptr;
        // The downloader may write the GUID's digits in either case.
        std::error_code Error;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder_, Error)) {
            const std::optional<Guid> Name = ParseGuid(Entry.path().filename().string());
            // is_directory follows links, hence the separate test for a link.
            if (Name && *Name == Id && Entry.is_directory(Error) && !Entry.is_symlink(Error))
                return std::make_unique<RecordJob>(Entry.path());
        }
        return nullptr;
    }

private:
    fs::path Folder_;
};

class RecordService final : public TransferService {
public:
    std::unique_ptr<TransferManager> OpenManager() override
    {
        const fs::path Folder = TransferJobsFolder();
        std::error_code Error;
        // symlink_status does not follow a link, so a linked folder counts as no service.
        if (Folder.empty() || !fs::is_directory(fs::symlink_status(Folder, Error)))
            return nullptr;
        return std::make_unique<RecordManager>(Folder);
    }
};

// Not owned: it must outlive its use here. Null selects the system service.
TransferService* TestService = nullptr;

} // namespace

fs::path TransferJobsFolder()
{
    const fs::path Root = SystemRoot();
    // The appended path must stay relative; with a leading slash it would replace Root.
    return Root.empty() ? Root : Root / "var/lib/kestrova/transfer";
}

TransferService& SystemTransferService()
{
    static RecordService Service;
    return Service;
}

void SetTransferServiceForTesting(TransferService* Service) { TestService = Service; }

TransferService& TransferServiceInUse() { return TestService != nullptr ? *TestService : SystemTransferService(); }

} // namespace platform
