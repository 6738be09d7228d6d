// The text index of an open document: two private temporary files that keep
// the text of every converted page, so that search and text selection need
// no page model of the engine.
//
// The text file ("pds") holds, page after page, each page's text as UTF-16LE
// code units without terminator. The character-box file ("pdi") holds, page
// after page, one 32-byte little-endian TCharRecord per indexed character.
// There is no header; a page finds its text and records through the offsets
// it keeps. Offsets are 64-bit: the files only grow (a page indexed again is
// appended, and its old bytes stay unreferenced).
#pragma once

#include "quorvel/powerdoc.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kstv {

// One indexed character. Coordinates are those of the engine's text runs:
// page units with y growing downward from the top of the page.
struct TCharRecord {
    std::int32_t TextPos = 0; // code-unit position of the character in its page's text
    std::int32_t X = 0;       // the left edge (as Left)
    std::int32_t LineKey = 0; // shared by the records of one line
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0; // exclusive
    std::int32_t Bottom = 0;
    std::uint16_t Char = 0; // above 32 as it is, tab as 9, every other code unit up to 32 as 32
    std::uint16_t Flags = 0;
};
static_assert(sizeof(TCharRecord) == 32, "a character record is 32 bytes on file");

// Bits of TCharRecord::Flags.
enum : std::uint16_t {
    CharSpaceAfter = 0x0001,      // a space was put into the text after this character
    CharRunFirst = 0x0004,        // first character of its text run
    CharRunLast = 0x0008,         // last character written for its text run
    CharFirstInObject = 0x0040,   // first character, run flag 0x4
    CharNewlineOperator = 0x0010, // last character, run flag 0x10
    CharLineEnd = 0x0020,         // last character, run flag 0x20 (or a run that ended in a skipped blank)
    CharObjectEnded = 0x0080,     // last character, run flag 0x8
    CharStyleChanged = 0x0100,    // first character, run flag 0x800
    CharFontChanged = 0x0200,     // first character, run flag 0x1000
    CharWordGap = 0x0400,         // last character, run flag 0x200
    CharLastBlank = 0x0800,       // last character, run flag 0x40
    CharNextBlank = 0x1000,       // last character, run flag 0x80
    CharAllBlank = 0x2000,        // last character, run flag 0x100
    CharHyphenJoin = 0x4000,      // last character, run flag 0x400 (the hyphen itself is dropped)
    CharPrivateText = 0x8000,     // the run carries engine flag 0x8000
};

// A page's text and character records as they go into the index.
struct TPageText {
    std::u16string Text;
    std::vector<TCharRecord> Records;
};

// Indexes one page's text runs (in list order): blanks collapse, line ends
// and word gaps give a space, a line-end hyphen is dropped and its flags go
// to the character before it, every kept character gets a record. A text
// that does not end in a blank gets a closing space. The text's length in
// code units is the position after the last character.
TPageText IndexTextRuns(const PowerDocTextRun* FirstRun);

// One append-only private temporary file, read and written at explicit
// offsets (no shared file position). It is created without a name that
// another process could open (O_TMPFILE, else a unique name unlinked at once),
// mode 0600, so nothing of the document's text outlives the file descriptor.
class TIndexFile {
public:
    // The write the file goes through; tests put a failing one in its place.
    using WriteFunction = std::function<long(int Fd, const void* Data, std::size_t Bytes, std::int64_t Offset)>;

    TIndexFile() = default;
    ~TIndexFile();
    TIndexFile(const TIndexFile&) = delete;
    TIndexFile& operator=(const TIndexFile&) = delete;

    // Creates the file in Folder; Prefix ("pds", "pdi") names it while it has
    // a name. False, leaving the file closed, when it cannot be made.
    bool Create(const std::filesystem::path& Folder, const char* Prefix);
    bool IsOpen() const { return Fd_ >= 0; }
    void Close();

    // Bytes written so far (the offset of the next append).
    std::int64_t Size() const { return Size_; }
    // Appends all of Data; false after a short or failed write, which leaves
    // the file at its old size.
    bool Append(const void* Data, std::size_t Bytes);
    // Cuts the file back to Size bytes (below the current size).
    bool Truncate(std::int64_t NewSize);
    // Reads exactly Bytes at Offset; false for anything less.
    bool ReadAt(std::int64_t Offset, void* Buffer, std::size_t Bytes) const;

    void SetWriteFunction(WriteFunction Write) { Write_ = std::move(Write); }

private:
    int Fd_ = -1;
    std::int64_t Size_ = 0;
    WriteFunction Write_;
};

} // namespace kstv
