#pragma once
// The background transfer service (BITS) as the utility uses it: open the service's
// manager, find a job by its GUID, cancel it. Jobs here are records that the
// product's downloader keeps below the system root, one folder per job,
// "<root>/var/lib/kestrova/transfer/{GUID}/", holding the job's partial files;
// cancelling a job removes its record. The service is missing when the transfer
// folder is.

#include "platform/guid.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace platform {

class TransferJob {
public:
    virtual ~TransferJob() = default;
    // True when the job was cancelled (its record and files are gone).
    virtual bool Cancel() = 0;
};

class TransferManager {
public:
    virtual ~TransferManager() = default;
    // The job, or none when the service knows no such job.
    virtual std::unique_ptr<TransferJob> GetJob(const Guid& Id) = 0;
};

class TransferService {
public:
    virtual ~TransferService() = default;
    // The manager, or none when the service is missing.
    virtual std::unique_ptr<TransferManager> OpenManager() = 0;
};

// The folder of the job records below the system root.
std::filesystem::path TransferJobsFolder();

// The service of this machine, over the job records.
TransferService& SystemTransferService();

// While set, TransferServiceInUse() answers this service instead (tests).
void SetTransferServiceForTesting(TransferService* Service);
TransferService& TransferServiceInUse();

} // namespace platform
