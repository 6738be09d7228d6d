#pragma once
// Version resources of our files. A program or library carries its version
// information in the ELF section ".kversion", laid out byte for byte as a
// VS_VERSIONINFO block: nodes of (wLength, wValueLength, wType, UTF-16LE key,
// 32-bit alignment, value, children), with the fixed information VS_FIXEDFILEINFO
// (signature 0xFEEF04BD) as the root's value, "StringFileInfo\<translation>\<name>"
// texts and "VarFileInfo\Translation". The section is written at build time
// (kestrova_stamp_version in cmake/version_stamp.cmake) or added with objcopy.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr const char* VersionSectionName = ".kversion";
inline constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BD;

struct FixedFileInfo {
    std::uint32_t Signature = FixedFileInfoSignature;
    std::uint32_t StrucVersion = 0x00010000;
    std::uint32_t FileVersionMS = 0;
    std::uint32_t FileVersionLS = 0;
    std::uint32_t ProductVersionMS = 0;
    std::uint32_t ProductVersionLS = 0;
    std::uint32_t FileFlagsMask = 0x3F;
    std::uint32_t FileFlags = 0;
    std::uint32_t FileOS = 0x00040004; // VOS_NT_WINDOWS32
    std::uint32_t FileType = 1;        // VFT_APP
    std::uint32_t FileSubtype = 0;
    std::uint32_t FileDateMS = 0;
    std::uint32_t FileDateLS = 0;
};
static_assert(sizeof(FixedFileInfo) == 52);

// What a version block is built from.
struct VersionStamp {
    FixedFileInfo Fixed;
    std::uint32_t Translation = 0x04E40409;                   // language 0x0409 (low word), code page 1252 (high word)
    std::vector<std::pair<std::string, std::string>> Strings; // name, UTF-8 text
};

// The VS_VERSIONINFO bytes of a stamp.
std::vector<std::uint8_t> BuildVersionResource(const VersionStamp& Stamp);

// The contents of the version section of an ELF64 file; empty when the file cannot be
// read, is no ELF64 file, or has no such section (GetFileVersionInfoSize gives 0).
std::vector<std::uint8_t> ReadVersionResource(const std::filesystem::path& File);

// VerQueryValue: the value at a path of the block. "\" is the fixed information; other
// paths name keys from the root down, separated by "\" and compared without regard to
// ASCII case ("\VarFileInfo\Translation", "\StringFileInfo\040904E4\FileDescription").
// A text value comes as its UTF-16LE bytes, terminating zero included. Empty when the
// path is not found or the block is malformed.
std::optional<std::span<const std::uint8_t>> QueryVersionValue(std::span<const std::uint8_t> Block,
                                                               std::string_view Path);

} // namespace platform
