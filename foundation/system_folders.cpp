#include "foundation/system_folders.h"

#include "foundation/folder_probe.h"
#include "foundation/path_helpers.h"
#include "foundation/shell_folders.h"
#include "foundation/wide_text.h"
#include "platform/known_folders.h"

#include <filesystem>

namespace foundation {

namespace {

// The temporary folder as a full path with a trailing "/"; empty when unknown.
std::string TemporaryFolder()
{
    std::filesystem::path Temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
    if (Temp.empty())
        return {};
    std::error_code Ec;
    std::filesystem::path Full = std::filesystem::absolute(Temp, Ec);
    if (Ec)
        return {};
    return ExpandLongPath(AddBackslash(Full.lexically_normal().string()));
}

bool HoldsArial(const std::string& Folder)
{
    std::error_code Ec;
    return std::filesystem::exists(Folder + "arial.ttf", Ec);
}

} // namespace

std::string GetTemporaryPath(bool Probe)
{
    std::string Folder = TemporaryFolder();
    if (Folder.empty())
        return {};
    if (!Probe) {
        RemoveLeftoverProbe(Folder);
        return Folder;
    }
    return ProveFolderWritable(Folder, Folder) ? Folder : std::string();
}

std::u16string GetTempFolderW(bool Probe)
{
    std::string Folder = TemporaryFolder();
    if (Folder.empty())
        return {};
    std::u16string Wide = ToUtf16(Folder);
    if (!Probe) {
        RemoveLeftoverProbe(Folder);
        return Wide;
    }
    std::string_view Bytes(reinterpret_cast<const char*>(Wide.data()), Wide.size() * sizeof(char16_t));
    return ProveFolderWritable(Folder, Bytes) ? Wide : std::u16string();
}

std::string ChooseFontsFolder(const std::string& ShellFonts, const std::string& ShellWindows,
                              const std::string& SystemWindows)
{
    std::string Fonts = ShellFonts;
    if (Fonts.empty() && !ShellWindows.empty()) {
        std::string Candidate = AddBackslash(ShellWindows) + "Fonts/";
        if (HoldsArial(Candidate))
            Fonts = Candidate;
    }
    if (Fonts.empty() && !SystemWindows.empty()) {
        std::string Candidate = AddBackslash(SystemWindows) + "Fonts/";
        if (HoldsArial(Candidate))
            Fonts = Candidate;
    }
    return AddBackslash(Fonts);
}

std::string GetWindowsFontPath()
{
    std::string Fonts = ToUtf8(GetSpecialFolderPath(20));
    std::string Windows = Fonts.empty() ? ToUtf8(GetSpecialFolderPath(36)) : std::string();
    std::string System =
        Fonts.empty() ? platform::KnownFolderPath(platform::KnownFolder::Windows).string() : std::string();
    return ChooseFontsFolder(Fonts, Windows, System);
}

} // namespace foundation
