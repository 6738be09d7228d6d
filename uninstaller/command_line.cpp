/*
 * Reads switches from the arguments and writes the arguments out again for a relaunch, both
 * through TrimmedUpper, so a switch recognised here is spelled the same way for the copy.
 */
#include "uninstaller/command_line.h"

namespace uninstaller {

namespace {

std::string TrimmedUpper(std::string_view Argument)
{
    std::string Text(Trimmed(Argument));
    for (char& Letter : Text)
        Letter = static_cast<char>(Letter >= 'a' && Letter <= 'z' ? Letter - 'a' + 'A' : Letter);
    return Text;
}

} // namespace

std::string_view Trimmed(std::string_view Text)
{
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters.
    while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ')
        Text.remove_suffix(1);
    return Text;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Arguments)
{
    TCommandLine Line;
    for (const std::string& Argument : Arguments) {
        const std::string Switch = TrimmedUpper(Argument);
        if (Switch == "/SRV")
            Line.LaunchMode = lmService;
        else if (Switch == "/S")
            Line.Silent = true;
        else if (Switch == "/MSI")
            Line.LaunchMode = lmInstaller;
    }
    // Decided after the loop, when the last mode switch has won.
    if (Line.LaunchMode != lmNormal)
        Line.Silent = true;
    return Line;
}

const char* UtilityVerb(TLaunchMode LaunchMode) { return LaunchMode == lmInstaller ? "/AUM" : "/AU"; }

std::string RelaunchArguments(const std::vector<std::string>& Arguments)
{
    std::string Text;
    // The blank goes first, so the final trim has one to remove: "/s" and " /msi " give "/S /MSI".
    for (const std::string& Argument : Arguments)
        Text += ' ' + TrimmedUpper(Argument);
    return std::string(Trimmed(Text));
}

} // namespace uninstaller
