// A stand-in for the product's programs in the utility's tests. It sets itself up as
// the options say, writes "ready" to its standard output, and then:
//   --listen CODE  waits for the close request (0x3FA0, CODE) and ends with 0; other
//                  messages are answered 0 and ignored;
//   otherwise      waits until its standard input ends, then ends with 0.
// Options (any number, in this order of effect):
//   --mutex NAME   holds the named mutex
//   --open FILE    holds FILE open
//   --load MODULE  loads the module
//   --hold-sqlite DATABASE  holds the database's write lock (an exclusive transaction)
//   --args FILE    writes its arguments to FILE, one a line, and ends with 0
//   --exit N       ends at once with N
//   --kill         ends at once by SIGKILL
//   --as-user UID  goes on as the user UID (and the group of the same number)
//   --flock FOLDER holds an exclusive lock on FOLDER (as a run of the utility does)
//   --watch DIR    once ready, waits for the first entry made in or deleted from DIR,
//   --swap PATH    then renames PATH to PATH.away and puts in its place
//   --with-folder FOLDER  the folder FOLDER (renamed), or
//   --with-link TARGET    a link to TARGET
#include "platform/named_mutex.h"
#include "platform/window_message.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

int main(int Count, char** Arguments)
{
    std::vector<std::unique_ptr<platform::NamedMutex>> Mutexes;
    long ListenCode = -1;
    int Watch = -1;
    std::string Swapped, Folder, Link;
    for (int I = 1; I < Count; ++I) {
        const std::string Option = Arguments[I];
        const char* Value = I + 1 < Count ? Arguments[I + 1] : nullptr;
        if (Option == "--exit" && Value)
            return std::atoi(Value);
        if (Option == "--kill")
            ::raise(SIGKILL);
        if (Option == "--args" && Value) {
            std::ofstream Out(Value);
            for (int K = I + 2; K < Count; ++K)
                Out << Arguments[K] << '\n';
            return 0;
        }
        if (Value == nullptr)
            return 2;
        ++I;
        if (Option == "--mutex") {
            Mutexes.push_back(std::make_unique<platform::NamedMutex>(Value));
            if (!Mutexes.back()->Held())
                return 3;
        } else if (Option == "--open") {
            if (::open(Value, O_RDONLY) < 0)
                return 4;
        } else if (Option == "--load") {
            if (::dlopen(Value, RTLD_NOW) == nullptr)
                return 5;
        } else if (Option == "--hold-sqlite") {
            sqlite3* Database = nullptr;
            if (sqlite3_open_v2(Value, &Database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                sqlite3_exec(Database, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return 7;
        } else if (Option == "--as-user") {
            const auto User = static_cast<uid_t>(std::atoi(Value));
            if (::setgroups(0, nullptr) != 0 || ::setgid(User) != 0 || ::setuid(User) != 0)
                return 8;
        } else if (Option == "--flock") {
            const int Locked = ::open(Value, O_RDONLY | O_DIRECTORY);
            if (Locked < 0 || ::flock(Locked, LOCK_EX) != 0)
                return 9;
        } else if (Option == "--watch") {
            Watch = ::inotify_init1(IN_CLOEXEC);
            if (Watch < 0 || ::inotify_add_watch(Watch, Value, IN_CREATE | IN_DELETE | IN_MOVED_TO) < 0)
                return 10;
        } else if (Option == "--swap") {
            Swapped = Value;
        } else if (Option == "--with-folder") {
            Folder = Value;
        } else if (Option == "--with-link") {
            Link = Value;
        } else if (Option == "--listen") {
            ListenCode = std::strtol(Value, nullptr, 0);
        } else {
            return 2;
        }
    }
    std::unique_ptr<platform::WindowMessageListener> Listener;
    std::uint32_t Message = 0;
    if (ListenCode >= 0) {
        Message = platform::RegisterWindowMessage("{5E2D403C-8CC6-41a8-ACA3-3B27AECE1D27}");
        Listener = std::make_unique<platform::WindowMessageListener>();
        if (Message == 0 || !Listener->Listening())
            return 6;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (Listener) {
        while (true) {
            const auto Received = Listener->Receive(std::chrono::hours(1));
            if (!Received)
                continue;
            Listener->Reply(*Received, 0);
            if (Received->Message == Message && Received->WParam == 0x3FA0 && Received->LParam == ListenCode)
                return 0;
        }
    }
    if (Watch >= 0) {
        // The first change in the watched folder, or the end of the input.
        pollfd Waits[2] = {{Watch, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        while (::poll(Waits, 2, -1) < 0) {
        }
        if (Waits[0].revents & POLLIN) {
            if (::rename(Swapped.c_str(), (Swapped + ".away").c_str()) != 0)
                return 11;
            if (!Folder.empty() ? ::rename(Folder.c_str(), Swapped.c_str()) != 0
                                : ::symlink(Link.c_str(), Swapped.c_str()) != 0)
                return 12;
        }
    }
    char Buffer[64];
    while (::read(STDIN_FILENO, Buffer, sizeof Buffer) > 0) {
    }
    return 0;
}
