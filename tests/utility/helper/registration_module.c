/* A module for the registration tool: its exports answer S_OK or E_FAIL, or it has
   none, as REGISTRATION_succeeding, REGISTRATION_failing or REGISTRATION_plain say.
   REGISTRATION_recording answers S_OK and appends "register PATH" or "unregister PATH"
   (PATH the module's file) to the file that KESTROVA_REGISTRATION_LOG names. */
#define _GNU_SOURCE
#include <stdint.h>

#ifdef REGISTRATION_recording
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static int32_t Record(const char* What, void* Self)
{
    const char* Log = getenv("KESTROVA_REGISTRATION_LOG");
    Dl_info Info;
    if (Log && dladdr(Self, &Info) && Info.dli_fname) {
        FILE* Out = fopen(Log, "a");
        if (Out) {
            fprintf(Out, "%s %s\n", What, Info.dli_fname);
            fclose(Out);
        }
    }
    return 0;
}
__attribute__((visibility("default"))) int32_t DllRegisterServer(void)
{
    return Record("register", (void*)&DllRegisterServer);
}
__attribute__((visibility("default"))) int32_t DllUnregisterServer(void)
{
    return Record("unregister", (void*)&DllUnregisterServer);
}
#endif

#if defined(REGISTRATION_succeeding) || defined(REGISTRATION_failing)
#ifdef REGISTRATION_succeeding
#define RESULT 0
#else
#define RESULT ((int32_t)0x80004005)
#endif
__attribute__((visibility("default"))) int32_t DllRegisterServer(void) { return RESULT; }
__attribute__((visibility("default"))) int32_t DllUnregisterServer(void) { return RESULT; }
#elif defined(REGISTRATION_plain)
__attribute__((visibility("default"))) int registration_module_plain(void) { return 0; }
#endif
