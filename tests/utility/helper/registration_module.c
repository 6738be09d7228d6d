/* A module for the registration tool: its exports answer S_OK or E_FAIL, or it has
   none, as REGISTRATION_succeeding, REGISTRATION_failing or REGISTRATION_plain say. */
#include <stdint.h>

#if defined(REGISTRATION_succeeding) || defined(REGISTRATION_failing)
#ifdef REGISTRATION_succeeding
#define RESULT 0
#else
#define RESULT ((int32_t)0x80004005)
#endif
__attribute__((visibility("default"))) int32_t DllRegisterServer(void) { return RESULT; }
__attribute__((visibility("default"))) int32_t DllUnregisterServer(void) { return RESULT; }
#else
__attribute__((visibility("default"))) int registration_module_plain(void) { return 0; }
#endif
