#pragma once
// The uninstaller's command line: who started it and whether it runs silently, the
// verb it passes to the utility, and the arguments its temporary copy is started with.

#include <string>
#include <string_view>
#include <vector>

namespace uninstaller {

enum TLaunchMode : int {
    lmNormal = 0,    // started by a user
    lmService = 1,   // started by the service program ("/SRV")
    lmInstaller = 2, // started by an installer ("/MSI")
};

struct TCommandLine {
    TLaunchMode LaunchMode = lmNormal;
    bool Silent = false; // "/S", and every launch mode but lmNormal
};

// Each argument trimmed and upper-cased is compared whole with "/SRV", "/S" and
// "/MSI"; of "/SRV" and "/MSI" the later one sets the mode. Anything else (such as
// the "/RST" the utility passes) is ignored.
TCommandLine ParseCommandLine(const std::vector<std::string>& Arguments);

// The utility's verb: "/AUM" for an installer, "/AU" otherwise.
const char* UtilityVerb(TLaunchMode LaunchMode);

// The arguments of the temporary copy, as one command-line text: each argument
// trimmed and upper-cased, joined by one blank, the whole trimmed. The copy's start
// splits it again, so an argument that holds a blank arrives in two.
std::string RelaunchArguments(const std::vector<std::string>& Arguments);

// Blanks and control characters off both ends.
std::string_view Trimmed(std::string_view Text);

} // namespace uninstaller
