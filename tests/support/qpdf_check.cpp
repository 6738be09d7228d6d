/*
 * Runs qpdf through a shell and hands back its exit code and output for clean() to judge.
 */
#include "support/qpdf_check.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>

namespace kestrova::test {

bool qpdfAvailable() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

QpdfCheck qpdfCheck(const std::string& path, const std::string& password)
{
    QpdfCheck check;
    std::string command = "qpdf --check ";
    if (!password.empty())
        command += "'--password=" + password + "' ";
    // Joining the error stream to the output puts warnings where clean() searches for them.
    command += "'" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return check;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        check.output.append(buffer, n);
    const int status = pclose(pipe.release());
    // Only a normal exit carries a code; after a failed pclose or a death by signal, exitCode
    // stays -1.
    check.ran = status != -1 && WIFEXITED(status);
    check.exitCode = check.ran ? WEXITSTATUS(status) : -1;
    return check;
}

} // namespace kestrova::test
