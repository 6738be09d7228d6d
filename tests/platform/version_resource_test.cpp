/*
 * Checks building a version block, looking values up in it by path, and reading it back from a
 * section of an ELF file. SampleStamp supplies the same contents to each test, and ElfWithSection
 * wraps the built block in a small file that the tests can then rename, cut or alter. Lookups
 * return a view into the block they were given, so that block has to stay alive while the value is
 * used.
 */
#include "platform/version_resource.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each half of the version packs two 16-bit numbers: 0x00040001 is 4 and 1, 0x000A07D3 is 10 and
// 2003, so the stamp reads 4.1.10.2003.
platform::VersionStamp SampleStamp()
{
    platform::VersionStamp Stamp;
    Stamp.Fixed.FileVersionMS = 0x00040001;
    Stamp.Fixed.FileVersionLS = 0x000A07D3;
    Stamp.Strings = {{"FileDescription", "Kestrova Tray"}, {"SpecialBuild", "2003"}, {"Comments", "Größe"}};
    return Stamp;
}

// Keeps the low byte of each little-endian UTF-16 unit and stops at a zero unit or at the end, so
// it is right for ASCII text only. The test on I + 1 leaves out an odd last byte.
std::string Text(std::span<const std::uint8_t> Utf16)
{
    std::string Out;
    for (std::size_t I = 0; I + 1 < Utf16.size() && (Utf16[I] | Utf16[I + 1]); I += 2)
        Out += static_cast<char>(Utf16[I]);
    return Out;
}

// A minimal ELF64 file: the header, the section names, one section of the given name
// and contents, and the section table.
std::vector<std::uint8_t> ElfWithSection(const std::string& Name, const std::vector<std::uint8_t>& Contents)
{
    // The explicit length keeps the zeros inside the literal. Offset 0 is the empty name,
    // .shstrtab starts at 1, and the given name starts at 1 + 9 + 1 = 11, which sh_name below
    // relies on.
    const std::string Names = std::string("\0.shstrtab\0", 11) + Name + '\0';
    // Room for the header comes first, but it is filled in last, once the position of the section
    // table is known.
    std::vector<std::uint8_t> File(sizeof(Elf64_Ehdr));
    const std::size_t NamesAt = File.size();
    for (char C : Names)
        File.push_back(static_cast<std::uint8_t>(C));
    const std::size_t ContentsAt = File.size();
    File.insert(File.end(), Contents.begin(), Contents.end());
    // Pads to a multiple of 8, the alignment the 64-bit section headers need.
    while (File.size() % 8)
        File.push_back(0);
    const std::size_t TableAt = File.size();
    // Entry 0 stays zero because ELF reserves it as the null section; the names are entry 1 and
    // the payload entry 2.
    Elf64_Shdr Sections[3]{};
    Sections[1].sh_name = 1;
    Sections[1].sh_type = SHT_STRTAB;
    Sections[1].sh_offset = NamesAt;
    Sections[1].sh_size = Names.size();
    Sections[2].sh_name = 11;
    Sections[2].sh_type = SHT_PROGBITS;
    Sections[2].sh_offset = ContentsAt;
    Sections[2].sh_size = Contents.size();
    File.resize(TableAt + sizeof Sections);
    std::memcpy(File.data() + TableAt, Sections, sizeof Sections);
    Elf64_Ehdr Header{};
    std::memcpy(Header.e_ident, ELFMAG, SELFMAG);
    Header.e_ident[EI_CLASS] = ELFCLASS64;
    Header.e_ident[EI_DATA] = ELFDATA2LSB;
    Header.e_ident[EI_VERSION] = EV_CURRENT;
    Header.e_type = ET_DYN;
    Header.e_machine = EM_X86_64;
    Header.e_version = EV_CURRENT;
    Header.e_ehsize = sizeof(Elf64_Ehdr);
    Header.e_shoff = TableAt;
    Header.e_shentsize = sizeof(Elf64_Shdr);
    Header.e_shnum = 3;
    Header.e_shstrndx = 1;
    std::memcpy(File.data(), &Header, sizeof Header);
    return File;
}

void Write(const fs::path& File, const std::vector<std::uint8_t>& Bytes)
{
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read straight afterwards.
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

TEST(VersionResource, BuiltBlocksAnswerTheSystemsPaths)
{
    const std::vector<std::uint8_t> Block = platform::BuildVersionResource(SampleStamp());
    // The layout: the root's length, its value's length (the fixed information) and key.
    ASSERT_GE(Block.size(), 40u);
    EXPECT_EQ(Block[0] | (Block[1] << 8), static_cast<int>(Block.size()));
    EXPECT_EQ(Block[2] | (Block[3] << 8), 52);
    // The key follows three 16-bit words, so it starts at byte 6.
    EXPECT_EQ(Text(std::span(Block).subspan(6)), "VS_VERSION_INFO");

    const auto Fixed = platform::QueryVersionValue(Block, "\\");
    ASSERT_TRUE(Fixed);
    ASSERT_EQ(Fixed->size(), sizeof(platform::FixedFileInfo));
    platform::FixedFileInfo Info;
    std::memcpy(&Info, Fixed->data(), sizeof Info);
    EXPECT_EQ(Info.Signature, platform::FixedFileInfoSignature);
    EXPECT_EQ(Info.FileVersionLS, 0x000A07D3u);

    const auto Translation = platform::QueryVersionValue(Block, "\\VarFileInfo\\Translation");
    ASSERT_TRUE(Translation);
    // Two little-endian words, 0x0409 and 0x04E4, the same pair that names the string table in the
    // next path.
    EXPECT_EQ(std::vector<std::uint8_t>(Translation->begin(), Translation->end()),
              (std::vector<std::uint8_t>{0x09, 0x04, 0xE4, 0x04}));
    // The path is partly in lower case on purpose: key lookup must ignore case.
    const auto Description = platform::QueryVersionValue(Block, "\\stringfileinfo\\040904e4\\FileDescription");
    ASSERT_TRUE(Description);
    EXPECT_EQ(Text(*Description), "Kestrova Tray");
    // The size is in bytes and counts the closing zero: 2 * (13 + 1) = 28.
    EXPECT_EQ(Description->size(), 2 * (std::strlen("Kestrova Tray") + 1));
    EXPECT_FALSE(platform::QueryVersionValue(Block, "\\StringFileInfo\\040904E4\\Missing"));
    // SpecialBuild exists, but under another translation, and the lookup must not fall back to it.
    EXPECT_FALSE(platform::QueryVersionValue(Block, "\\StringFileInfo\\04070000\\SpecialBuild"));
}

TEST(VersionResource, DamagedBlocksAnswerNothingAndReadNothingOutside)
{
    const std::vector<std::uint8_t> Block = platform::BuildVersionResource(SampleStamp());
    const char* Paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\SpecialBuild"};
    // Every shorter block (its lengths now point past its end) and every byte changed.
    for (std::size_t Size = 0; Size < Block.size(); ++Size) {
        // A vector of exactly Size bytes, so a read past the cut leaves the vector instead of
        // landing in the rest of Block. The answers are not compared; the lookups only have to
        // return.
        const std::vector<std::uint8_t> Cut(Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(Size));
        for (const char* Path : Paths)
            platform::QueryVersionValue(Cut, Path);
    }
    for (std::size_t At = 0; At < Block.size(); ++At) {
        std::vector<std::uint8_t> Changed = Block;
        Changed[At] ^= 0xFF;
        for (const char* Path : Paths) {
            const auto Value = platform::QueryVersionValue(Changed, Path);
            if (Value) {
                // A changed byte may well yield a different value, so only its bounds are checked:
                // both ends must lie within the block searched.
                EXPECT_GE(Value->data(), Changed.data());
                EXPECT_LE(Value->data() + Value->size(), Changed.data() + Changed.size());
            }
        }
    }
}

TEST(VersionResource, ReadsTheSectionOfAnElfFileOnly)
{
    kestrova::test::TestRoot Root;
    const std::vector<std::uint8_t> Block = platform::BuildVersionResource(SampleStamp());
    Write(Root.Temp() / "stamped", ElfWithSection(".kversion", Block));
    EXPECT_EQ(platform::ReadVersionResource(Root.Temp() / "stamped"), Block);

    // One letter short of the real name, so a comparison that stops at the shorter length would
    // wrongly match.
    Write(Root.Temp() / "other", ElfWithSection(".kversio", Block));
    EXPECT_TRUE(platform::ReadVersionResource(Root.Temp() / "other").empty());
    // The bare block without any ELF header around it must not be taken for a stamped file.
    Write(Root.Temp() / "text", std::vector<std::uint8_t>(Block.begin(), Block.end()));
    EXPECT_TRUE(platform::ReadVersionResource(Root.Temp() / "text").empty());
    EXPECT_TRUE(platform::ReadVersionResource(Root.Temp() / "missing").empty());

    // A section table or a section that points past the end of the file.
    std::vector<std::uint8_t> Elf = ElfWithSection(".kversion", Block);
    // The section table is the last thing in the file, so dropping 10 bytes cuts into the header
    // of the version section.
    Write(Root.Temp() / "cut", std::vector<std::uint8_t>(Elf.begin(), Elf.end() - 10));
    EXPECT_TRUE(platform::ReadVersionResource(Root.Temp() / "cut").empty());
    Elf64_Ehdr Header;
    std::memcpy(&Header, Elf.data(), sizeof Header);
    Elf64_Shdr Section;
    // ElfWithSection puts the payload's header at index 2, behind the null section and the names.
    const std::size_t SectionAt = Header.e_shoff + 2 * sizeof(Elf64_Shdr);
    std::memcpy(&Section, Elf.data() + SectionAt, sizeof Section);
    // 1 GiB, far past the end, while the table itself stays intact.
    Section.sh_offset = 1u << 30;
    std::memcpy(Elf.data() + SectionAt, &Section, sizeof Section);
    Write(Root.Temp() / "far", Elf);
    EXPECT_TRUE(platform::ReadVersionResource(Root.Temp() / "far").empty());
}

} // namespace
