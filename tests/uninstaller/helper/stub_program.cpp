// A stand-in for the programs the uninstaller starts (the utility, the uninstaller's
// own copy) and for a program that holds a module open.
//   --hold FILE   holds FILE open, writes "ready" to its standard output and waits
//                 until its standard input ends; then ends with 0.
//   --mutex NAME  the same, holding the named mutex NAME.
//   otherwise     appends one line to the file KESTROVA_STUB_LOG names: its program
//                 path as started and its arguments, separated by tabs; then ends with the exit code
//                 KESTROVA_STUB_EXIT gives (0 without it), or by SIGKILL for "kill".
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

int main(int Count, char** Arguments)
{
    const bool Hold = Count == 3 && std::strcmp(Arguments[1], "--hold") == 0;
    const bool Mutex = Count == 3 && std::strcmp(Arguments[1], "--mutex") == 0;
    if (Hold || Mutex) {
        const int Held = Hold ? ::open(Arguments[2], O_RDONLY | O_CLOEXEC) : -1;
        std::optional<platform::NamedMutex> Named;
        if (Mutex)
            Named.emplace(Arguments[2]);
        if (Hold ? Held < 0 : !Named->Held())
            return 2;
        std::printf("ready\n");
        std::fflush(stdout);
        char Buffer[64];
        while (::read(STDIN_FILENO, Buffer, sizeof Buffer) > 0) {
        }
        if (Held >= 0)
            ::close(Held);
        return 0;
    }
    if (const char* Log = std::getenv("KESTROVA_STUB_LOG")) {
        std::string Line = Arguments[0];
        for (int I = 1; I < Count; ++I)
            Line += std::string("\t") + Arguments[I];
        if (FILE* Out = std::fopen(Log, "a")) {
            std::fprintf(Out, "%s\n", Line.c_str());
            std::fclose(Out);
        }
    }
    const char* Exit = std::getenv("KESTROVA_STUB_EXIT");
    if (Exit && std::strcmp(Exit, "kill") == 0)
        ::raise(SIGKILL);
    return Exit ? std::atoi(Exit) : 0;
}
