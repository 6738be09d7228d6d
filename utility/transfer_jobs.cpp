/*
 * Cancels background transfer jobs and clears what an update leaves behind. CleanupUpdateState
 * reads the stored job id and cancels it through CancelJobWithTransfer, which attaches a
 * short-lived TBitsTransfer to the job. CancelBITSJob talks to the service directly and reports
 * whether the cancel itself worked.
 */
#include "utility/transfer_jobs.h"

#include "foundation/product_settings.h"
#include "platform/registry.h"
#include "utility/product_folders.h"
#include "utility/product_values.h"

#include <sys/stat.h>
#include <unistd.h>

namespace utility {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

TBitsTransfer::TBitsTransfer() : Manager_(platform::TransferServiceInUse().OpenManager()) {}

TBitsTransfer::~TBitsTransfer() = default;

bool TBitsTransfer::AttachJob(const platform::Guid& JobId)
{
    // An object holds one job at a time: a second attach is refused until CancelJob has let go of
    // the first.
    if (!Manager_ || Job_ || !JobId_.IsNull() || JobId.IsNull())
        return false;
    JobId_ = JobId;
    Job_ = Manager_->GetJob(JobId);
    if (!Job_) {
        // Clears the id again, since a leftover one would make every later attach fail.
        JobId_ = {};
        return false;
    }
    return true;
}

bool TBitsTransfer::CancelJob()
{
    if (!Manager_ || !Job_ || JobId_.IsNull())
        return false;
    // The result of Cancel is not looked at: the object forgets the job and answers true either
    // way.
    Job_->Cancel();
    Job_.reset();
    JobId_ = {};
    return true;
}

bool CancelJobWithTransfer(const platform::Guid& JobId)
{
    // The null GUID names no job: the service is not even opened for it.
    if (JobId.IsNull())
        return false;
    TBitsTransfer Transfer;
    if (!Transfer.AttachJob(JobId))
        return false;
    return Transfer.CancelJob();
}

bool CancelBITSJob(platform::Guid& JobId)
{
    if (JobId.IsNull())
        return false;
    std::unique_ptr<platform::TransferManager> Manager = platform::TransferServiceInUse().OpenManager();
    if (!Manager)
        return false;
    std::unique_ptr<platform::TransferJob> Job = Manager->GetJob(JobId);
    if (!Job || !Job->Cancel())
        return false;
    // The caller's id is cleared only after a successful cancel; on failure it is kept, so the job
    // can still be named.
    JobId = {};
    return true;
}

void CleanupUpdateState()
{
    RegKey Update;
    if (Update.Create(RegRoot::LocalMachine, UpdateKey, RegAccess::AllAccess) == ERROR_SUCCESS) {
        if (Update.ValueExists("PatchPath"))
            Update.DeleteValue("PatchPath");
        if (const std::string Folder = CommonAppDataKSTVPath(true, true); !Folder.empty()) {
            const std::string Settings = Folder + "kstvupdate.ini";
            struct stat Info {};
            // lstat looks at the entry itself, so a symbolic link is removed and its target stays.
            if (::lstat(Settings.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode))
                ::unlink(Settings.c_str());
        }
        std::string JobText;
        const bool Text = Update.QueryString("JobID", JobText) == ERROR_SUCCESS;
        // An empty text leaves the value in place. Text that is no GUID, or a value that cannot be
        // read as text, is deleted without a cancel; a valid id is cancelled first and then
        // deleted, even if the cancel failed.
        if (Update.ValueExists("JobID") && (!Text || !JobText.empty())) {
            if (const std::optional<platform::Guid> Job = platform::ParseGuid(JobText); Text && Job && !Job->IsNull())
                CancelJobWithTransfer(*Job);
            Update.DeleteValue("JobID");
        }
    }
    // Outside the block above, so the profiles are cleaned even when the machine's key could not
    // be opened.
    DeleteKeyInEveryProfile("SOFTWARE\\Kestrova\\Kestrova\\Update");
}

} // namespace utility
