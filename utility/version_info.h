#pragma once
// Version information of the product's files and the product version of a folder.
// Version number = major x 100000 + minor x 1000 + release (4.1.10 is 401010).

#include "platform/version_resource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace utility {

class TVersionInfo {
public:
    explicit TVersionInfo(std::string File); // Create: reads the file's version block

    void Load();
    const std::string& FileName() const { return FileName_; }
    bool Valid() const { return Valid_; }

    // The first translation entry (language in the low word, code page in the high).
    std::optional<std::uint32_t> GetTranslation() const;
    // "040904E4": language, then code page; empty when there is none.
    std::string GetTranslationHex() const;
    // The text Name of the string table of the translation; empty when missing.
    std::string GetStringValue(const std::string& Name) const;
    std::optional<platform::FixedFileInfo> GetFixedInfo() const;
    // Callers ensure Valid().
    void GetFileVersion(std::uint32_t& MS, std::uint32_t& LS) const;
    std::string GetSpecialBuild() const;
    // SpecialBuild as a number when it is 2001..2005, else 0.
    int GetProductClass() const;
    // 1, 0 or -1 as this file's version is higher, equal or lower. The words are
    // compared as the unsigned numbers they are: a major version of 0x8000 or above
    // is higher, not lower.
    int CompareVersion(const TVersionInfo& Other) const;
    bool SameProductClass(const TVersionInfo& Other) const;

private:
    std::string FileName_;
    std::vector<std::uint8_t> Block_;
    bool Valid_ = false;
};

bool GetFileProductVersion(const std::string& File, int& Class, int& Major, int& Minor, int& Release);
// The first of the service, tray and viewer programs that exists in Folder.
bool GetProductVersionToCompare(const std::string& Folder, int& Class, int& Major, int& Minor, int& Release);
bool GetProductVersionOfFolder(const std::string& Folder, int& Class, std::uint32_t& Version);

// Whether the update in PatchFolder may be applied over InstalledFolder. Versions are
// compared as (major, minor, release), so releases beyond 999 or minors beyond 99,
// which make the version numbers of two versions meet, still order rightly;
// InstalledVersion is the installed version's number as the product writes it.
bool ValidateReadyToInstall(const std::string& InstalledFolder, const std::string& PatchFolder,
                            std::uint32_t& InstalledVersion, bool& ReplaceInstall, bool& VersionError);
bool ValidatePatchFolder(std::uint32_t& InstalledVersion, bool& ReplaceInstall, bool& VersionError);

} // namespace utility
