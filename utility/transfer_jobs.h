#pragma once
// Cancelling the downloader's background transfer jobs and removing the update state
// it leaves in the registry and the common data folder.

#include "platform/guid.h"
#include "platform/transfer_service.h"

#include <memory>

namespace utility {

// A client of the transfer service, attached to at most one job at a time.
class TBitsTransfer {
public:
    // Opens the service's manager; without it the object can do nothing.
    TBitsTransfer();
    ~TBitsTransfer();
    TBitsTransfer(const TBitsTransfer&) = delete;
    TBitsTransfer& operator=(const TBitsTransfer&) = delete;

    bool HasManager() const { return Manager_ != nullptr; }
    // Attaches the job JobId; only when the object has a manager and no job, and
    // JobId is not the null GUID.
    bool AttachJob(const platform::Guid& JobId);
    // Cancels and lets go of the attached job.
    bool CancelJob();

private:
    std::unique_ptr<platform::TransferManager> Manager_;
    std::unique_ptr<platform::TransferJob> Job_;
    platform::Guid JobId_;
};

bool CancelJobWithTransfer(const platform::Guid& JobId);
// Cancels the job; on success JobId becomes the null GUID. The null GUID is refused
// without asking the service.
bool CancelBITSJob(platform::Guid& JobId);

// Deletes "PatchPath" of the Update key (creating the key when missing), the
// downloader's settings file, and "JobID" after cancelling its job, then the Update
// key of every loaded user profile. A "JobID" that is no GUID in braces names no job:
// the service is not asked and the value is deleted as after a failed cancel. An
// empty "JobID" stays.
void CleanupUpdateState();

} // namespace utility
