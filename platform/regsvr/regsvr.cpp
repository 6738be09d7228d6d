// regsvr32: registers ("regsvr32 /s file") or unregisters ("regsvr32 /s /u file") an
// in-process COM server. Exit codes: 0 done, 3 the library did not load, 4 it lacks
// the export, 5 the export failed; 1 for a command line it does not understand. It
// shows nothing, so "/s" changes nothing here.
#include "platform/com_registration.h"

#include <cstring>
#include <strings.h>

int main(int Count, char** Arguments)
{
    bool Register = true;
    const char* Library = nullptr;
    for (int I = 1; I < Count; ++I) {
        const char* Argument = Arguments[I];
        if ((Argument[0] == '/' || Argument[0] == '-') && Argument[1] != '\0' && Argument[2] == '\0') {
            if (Argument[1] == 'u' || Argument[1] == 'U')
                Register = false;
            else if (Argument[1] != 's' && Argument[1] != 'S')
                return 1;
        } else if (Library == nullptr) {
            Library = Argument;
        } else {
            return 1;
        }
    }
    if (Library == nullptr)
        return 1;
    return platform::RegistrationExitCode(platform::CallRegistrationEntry(Library, Register));
}
