/*
 * Fills the process-wide facts in one fixed sequence, guarded so that concurrent first callers
 * wait until it has finished.
 */
#include "foundation/language_choice.h"
#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "foundation/system_facts.h"
#include "foundation/system_folders.h"

#include <mutex>

namespace foundation {

void InitSharedBase()
{
    static std::once_flag Once;
    // Nothing called in here may call InitSharedBase again, as that would wait on itself. If a
    // step throws, the flag stays unset and the next call starts over.
    std::call_once(Once, [] {
        GetLogFileName();
        OsVersionCode = GetOsVersionCode();
        // Reads OsVersionCode, so the line above must come first.
        TerminalServer = IsTerminalServer();
        GetSystemFolder(Wow64SystemFolderFound, SystemFolder);
        if (Wow64SystemFolderFound)
            GetNativeSystemFolder(NativeSystemFolder);
        else
            NativeSystemFolder.clear();
        ProcessorArchitecture = GetProcessorArchitecture(Wow64Process);
        TempFolder = GetTemporaryPath(false);
        GetUILanguageIds(UILanguageId, UISubLanguageId);
        InitLanguageGlobals();
        HKLMWritable = RegistryHKLMAccessRW();
    });
}

} // namespace foundation
