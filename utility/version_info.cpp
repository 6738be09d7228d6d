/*
 * Reads the version resource embedded in program files and decides from it whether an update
 * folder may be applied over an installation. TVersionInfo loads the resource block on
 * construction, and its getters query that stored block without going back to the file. The free
 * functions build on it in steps: one file gives four version words, a folder takes those of its
 * first program found, and ValidateReadyToInstall compares two folders. Failures come back as
 * false, zero or empty values.
 */
#include "utility/version_info.h"

#include "foundation/product_settings.h"
#include "platform/unicode_text.h"
#include "utility/product_file_names.h"
#include "utility/product_values.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <tuple>

namespace utility {

namespace {

bool IsFile(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

bool IsFolder(const std::string& Path)
{
    struct stat Info {};
    return !Path.empty() && ::stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

std::string Utf16LeToUtf8(std::span<const std::uint8_t> Bytes)
{
    std::u16string Text;
    // Testing I + 1 ignores an odd last byte and also keeps the loop out of an empty span.
    for (std::size_t I = 0; I + 1 < Bytes.size(); I += 2) {
        const char16_t Unit = static_cast<char16_t>(Bytes[I] | (Bytes[I + 1] << 8));
        // The value may carry its terminator and padding, which must not end up in the returned
        // text.
        if (Unit == 0)
            break;
        Text += Unit;
    }
    return platform::Utf8FromUtf16(Text);
}

struct ProductVersion {
    int Class = 0;
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    std::uint32_t Number() const
    {
        return std::uint32_t(Major) * 100000 + std::uint32_t(Minor) * 1000 + std::uint32_t(Release);
    }
    // Ordering uses the separate parts because Number() can collide: 4.0.1000 and 4.1.0 both give
    // 401000.
    auto Order() const { return std::make_tuple(Major, Minor, Release); }
};

std::optional<ProductVersion> FolderVersion(const std::string& Folder)
{
    ProductVersion Version;
    if (!GetProductVersionToCompare(Folder, Version.Class, Version.Major, Version.Minor, Version.Release))
        return std::nullopt;
    return Version;
}

} // namespace

TVersionInfo::TVersionInfo(std::string File) : FileName_(std::move(File)) { Load(); }

void TVersionInfo::Load()
{
    Block_ = platform::ReadVersionResource(FileName_);
    Valid_ = !Block_.empty();
}

std::optional<std::uint32_t> TVersionInfo::GetTranslation() const
{
    if (!Valid_)
        return std::nullopt;
    const auto Value = platform::QueryVersionValue(Block_, "\\VarFileInfo\\Translation");
    if (!Value || Value->size() < 4)
        return std::nullopt;
    const auto& V = *Value;
    // Assembled low byte first: the bytes 09 04 E4 04 give 0x04E40409, which GetTranslationHex
    // prints low word first as 040904E4.
    return std::uint32_t(V[0]) | (std::uint32_t(V[1]) << 8) | (std::uint32_t(V[2]) << 16) | (std::uint32_t(V[3]) << 24);
}

std::string TVersionInfo::GetTranslationHex() const
{
    const std::optional<std::uint32_t> Translation = GetTranslation();
    if (!Translation)
        return {};
    // Eight digits and the terminator; both halves are limited to 16 bits, so neither can exceed
    // four digits.
    char Text[9];
    std::snprintf(Text, sizeof Text, "%04X%04X", *Translation & 0xFFFF, *Translation >> 16);
    return Text;
}

std::string TVersionInfo::GetStringValue(const std::string& Name) const
{
    if (!Valid_)
        return {};
    const auto Value = platform::QueryVersionValue(Block_, "\\StringFileInfo\\" + GetTranslationHex() + "\\" + Name);
    return Value ? Utf16LeToUtf8(*Value) : std::string();
}

std::optional<platform::FixedFileInfo> TVersionInfo::GetFixedInfo() const
{
    if (!Valid_)
        return std::nullopt;
    const auto Value = platform::QueryVersionValue(Block_, "\\");
    // The size check keeps the memcpy below from reading past the end of a short value.
    if (!Value || Value->size() < sizeof(platform::FixedFileInfo))
        return std::nullopt;
    platform::FixedFileInfo Fixed;
    std::memcpy(&Fixed, Value->data(), sizeof Fixed);
    return Fixed;
}

void TVersionInfo::GetFileVersion(std::uint32_t& MS, std::uint32_t& LS) const
{
    const std::optional<platform::FixedFileInfo> Fixed = GetFixedInfo();
    MS = Fixed ? Fixed->FileVersionMS : 0;
    LS = Fixed ? Fixed->FileVersionLS : 0;
}

std::string TVersionInfo::GetSpecialBuild() const { return GetStringValue("SpecialBuild"); }

int TVersionInfo::GetProductClass() const
{
    const std::string Text = GetSpecialBuild();
    // The whole text has to match, so "2003a" yields 0.
    for (const char* Class : {"2001", "2002", "2003", "2004", "2005"})
        if (Text == Class)
            return std::atoi(Class);
    return 0;
}

// MS decides first and LS breaks ties. LS includes its low word, which GetFileProductVersion reads
// as the class, so files differing only there are not equal. Missing fixed info counts as all
// zeros.
int TVersionInfo::CompareVersion(const TVersionInfo& Other) const
{
    std::uint32_t MS = 0, LS = 0, OtherMS = 0, OtherLS = 0;
    GetFileVersion(MS, LS);
    Other.GetFileVersion(OtherMS, OtherLS);
    const auto Mine = std::make_tuple(MS, LS);
    const auto Theirs = std::make_tuple(OtherMS, OtherLS);
    return Mine > Theirs ? 1 : Mine < Theirs ? -1 : 0;
}

bool TVersionInfo::SameProductClass(const TVersionInfo& Other) const
{
    // Two files without a recognised class both give 0 and so count as the same.
    return GetProductClass() == Other.GetProductClass();
}

bool GetFileProductVersion(const std::string& File, int& Class, int& Major, int& Minor, int& Release)
{
    // Cleared before any check, so every failure leaves zeros.
    Class = Major = Minor = Release = 0;
    if (!IsFile(File))
        return false;
    const TVersionInfo Info(File);
    const std::optional<platform::FixedFileInfo> Fixed = Info.GetFixedInfo();
    if (!Fixed || Fixed->Signature != platform::FixedFileInfoSignature)
        return false;
    if ((Fixed->FileVersionLS & 0xFFFF) == 0)
        return false;
    // MS 0x00040001 with LS 0x000A07D3 gives version 4.1.10 of class 2003.
    Major = static_cast<int>(Fixed->FileVersionMS >> 16);
    Minor = static_cast<int>(Fixed->FileVersionMS & 0xFFFF);
    Release = static_cast<int>(Fixed->FileVersionLS >> 16);
    Class = static_cast<int>(Fixed->FileVersionLS & 0xFFFF);
    return true;
}

bool GetProductVersionToCompare(const std::string& Folder, int& Class, int& Major, int& Minor, int& Release)
{
    Class = Major = Minor = Release = 0;
    for (const char* Program : {ServiceProgram, TrayProgram, ViewerProgram})
        if (IsFile(Folder + Program))
            return GetFileProductVersion(Folder + Program, Class, Major, Minor, Release);
    return false;
}

bool GetProductVersionOfFolder(const std::string& Folder, int& Class, std::uint32_t& Version)
{
    Version = 0;
    const std::optional<ProductVersion> Found = FolderVersion(Folder);
    Class = Found ? Found->Class : 0;
    if (!Found)
        return false;
    Version = Found->Number();
    return true;
}

bool ValidateReadyToInstall(const std::string& InstalledFolder, const std::string& PatchFolder,
                            std::uint32_t& InstalledVersion, bool& ReplaceInstall, bool& VersionError)
{
    InstalledVersion = 0;
    ReplaceInstall = false;
    VersionError = false;
    // Returning false with VersionError still false means there is no usable update, as opposed to
    // one that is too old.
    if (!IsFolder(PatchFolder))
        return false;
    const std::optional<ProductVersion> Update = FolderVersion(PatchFolder);
    if (!Update || Update->Class == 0 || Update->Number() == 0)
        return false;
    std::optional<ProductVersion> Installed;
    // With an empty folder the bare program names would be looked up in the current directory.
    if (!InstalledFolder.empty())
        Installed = FolderVersion(InstalledFolder);
    // Nothing recognisable is installed, so the update is allowed with ReplaceInstall false and
    // InstalledVersion 0.
    if (!Installed || Installed->Class == 0)
        return true;
    InstalledVersion = Installed->Number();
    // Class outranks version: 3.0.0 of class 2004 may replace 4.1.10 of class 2003, while 4.1.9 of
    // class 2003 may not. An equal version passes as a replacement.
    if (Update->Class < Installed->Class ||
        (Update->Class == Installed->Class && Update->Order() < Installed->Order())) {
        VersionError = true;
        return false;
    }
    ReplaceInstall = true;
    return true;
}

bool ValidatePatchFolder(std::uint32_t& InstalledVersion, bool& ReplaceInstall, bool& VersionError)
{
    return ValidateReadyToInstall(foundation::GetInstallationPath(), GetPatchPath(), InstalledVersion, ReplaceInstall,
                                  VersionError);
}

} // namespace utility
