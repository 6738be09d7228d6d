/*
 * Flattens the engine's linked list of text runs into one page's text with a record per kept
 * character, and stores bytes in temporary files that keep no name. IndexTextRuns builds text and
 * records side by side, so that each TextPos points at its character. TIndexFile pairs a
 * descriptor with its own Size_: Create has to succeed before Append, Truncate or ReadAt can, and
 * these measure against Size_, which Append raises only after all bytes are written.
 */
#include "reader/document/text_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kstv {

namespace {

// The run flags of the engine that steer indexing.
constexpr std::uint32_t RunLineValueIsKey = POWERDOC_RUN_POSITIONED;

bool IsBlank(char16_t C) { return C <= 32; }

char16_t RecordChar(char16_t C)
{
    if (C > 32 || C == 9)
        return C;
    return 32;
}

// Private text is marked here and in LastFlags, so in a longer run only the first and last records
// can show it.
std::uint16_t FirstFlags(std::uint32_t Run)
{
    std::uint16_t Flags = CharRunFirst;
    if (Run & POWERDOC_RUN_FIRST_IN_OBJECT)
        Flags |= CharFirstInObject;
    if (Run & POWERDOC_RUN_STYLE_CHANGED)
        Flags |= CharStyleChanged;
    if (Run & POWERDOC_RUN_FONT_CHANGED)
        Flags |= CharFontChanged;
    if (Run & POWERDOC_RUN_PRIVATE_TEXT)
        Flags |= CharPrivateText;
    return Flags;
}

std::uint16_t LastFlags(std::uint32_t Run)
{
    static constexpr std::pair<std::uint32_t, std::uint16_t> Map[] = {
        {POWERDOC_RUN_OBJECT_ENDED, CharObjectEnded},  {POWERDOC_RUN_NEWLINE_OPERATOR, CharNewlineOperator},
        {POWERDOC_RUN_LINE_END, CharLineEnd},          {POWERDOC_RUN_WORD_GAP, CharWordGap},
        {POWERDOC_RUN_HYPHEN_JOIN, CharHyphenJoin},    {POWERDOC_RUN_LAST_CHAR_BLANK, CharLastBlank},
        {POWERDOC_RUN_NEXT_CHAR_BLANK, CharNextBlank}, {POWERDOC_RUN_ALL_BLANK, CharAllBlank},
        {POWERDOC_RUN_PRIVATE_TEXT, CharPrivateText},
    };
    std::uint16_t Flags = CharRunLast;
    for (const auto& [RunBit, CharBit] : Map)
        if (Run & RunBit)
            Flags |= CharBit;
    return Flags;
}

} // namespace

TPageText IndexTextRuns(const PowerDocTextRun* FirstRun)
{
    TPageText Page;
    std::u16string& T = Page.Text;
    std::vector<TCharRecord>& Records = Page.Records;
    std::int32_t P = 0;
    for (const PowerDocTextRun* Run = FirstRun; Run; Run = Run->next) {
        if (!Run->text || Run->charCount <= 0)
            continue;
        const std::uint32_t Flags = Run->flags;
        const std::int32_t Count = Run->charCount;
        // An all-blank run is cut to its first unit, since further blanks would collapse anyway.
        const std::int32_t Last = (Flags & POWERDOC_RUN_ALL_BLANK) ? 0 : Count - 1;
        const std::int32_t EvenWidth = Run->charX ? 0 : (Run->right - Run->left) / Count;
        const std::int32_t LineKey = (Flags & RunLineValueIsKey) ? Run->baselineY : Run->bottom;
        for (std::int32_t I = 0; I <= Last; ++I) {
            const char16_t Unit = Run->text[I];
            const char16_t C = RecordChar(Unit);
            const bool Blank = IsBlank(Unit);
            const bool AtLast = I == Last;
            bool Handled = false;
            bool SpaceAfter = false;
            std::int32_t Advance = 1;
            if (AtLast && (Flags & POWERDOC_RUN_HYPHEN_JOIN)) {
                // A line-end hyphen: the character before it carries the run's end.
                if (!Records.empty()) {
                    Records.back().Flags |= LastFlags(Flags);
                    if (I == 1)
                        Records.back().Flags |= FirstFlags(Flags);
                }
                break;
            }
            if (AtLast) {
                const bool LineEnd = Flags & POWERDOC_RUN_LINE_END;
                const bool NextBlank = Flags & POWERDOC_RUN_NEXT_CHAR_BLANK;
                const bool LastBlank = Flags & POWERDOC_RUN_LAST_CHAR_BLANK;
                // After a word gap or a line end, a non-blank last character brings its own space.
                // When the engine reports that a blank follows the line end, none is added,
                // because that blank supplies it.
                if (Flags & POWERDOC_RUN_WORD_GAP) {
                    if (!Blank)
                        Handled = SpaceAfter = true;
                } else if (LineEnd && NextBlank && !LastBlank) {
                    Handled = true;
                } else if (LineEnd && !NextBlank) {
                    if (!Blank)
                        Handled = SpaceAfter = true;
                }
            }
            // Drops a blank at the start of the page or after another blank, an added space
            // included, so "a", two blanks and "b" become "a b" with three records. A dropped last
            // blank passes its line end to the record before it, or the break would be lost.
            if (!Handled && Blank && (T.empty() || IsBlank(T.back()))) {
                if (AtLast && (Flags & POWERDOC_RUN_LINE_END) && !Records.empty())
                    Records.back().Flags |= CharLineEnd;
                continue;
            }
            T.push_back(C);
            if (SpaceAfter) {
                T.push_back(u' ');
                Advance = 2;
            }

            std::int32_t Left = 0;
            std::int32_t Width = 0;
            // charX counts in 1/256 of a page unit from the run's left edge: 1280 puts a character
            // 5 units in. The last character has no successor to measure to, so it reaches to the
            // run's right edge.
            if (Run->charX) {
                Left = Run->left + Run->charX[I] / 256;
                Width =
                    AtLast ? Run->right - Run->left - Run->charX[I] / 256 : (Run->charX[I + 1] - Run->charX[I]) / 256;
            } else {
                Left = Run->left + I * EvenWidth;
                Width = EvenWidth;
            }
            TCharRecord Record;
            Record.TextPos = P;
            Record.X = Left;
            Record.LineKey = LineKey;
            Record.Left = Left;
            Record.Top = Run->top;
            Record.Right = Left + Width;
            Record.Bottom = Run->bottom;
            Record.Char = C;
            if (I == 0)
                Record.Flags |= FirstFlags(Flags);
            if (AtLast)
                Record.Flags |= LastFlags(Flags);
            if (SpaceAfter)
                Record.Flags |= CharSpaceAfter;
            Records.push_back(Record);
            // Keeps P equal to the length of T. An added space has no record, so after a first "a"
            // with one the next TextPos is 2.
            P += Advance;
        }
    }
    if (!T.empty() && T.back() > 32)
        T.push_back(u' ');
    return Page;
}

TIndexFile::~TIndexFile() { Close(); }

bool TIndexFile::Create(const std::filesystem::path& Folder, const char* Prefix)
{
    Close();
    if (Folder.empty())
        return false;
    // No name at all where the file system allows it; else a unique name made
    // exclusively and removed at once.
    int Fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Fd < 0) {
        // mkostemps replaces the six X's inside Template, so the unlink below gets the real name;
        // 4 is the length of the ".tmp" suffix it has to leave alone.
        std::string Template = (Folder / (std::string(Prefix) + "XXXXXX.tmp")).string();
        Fd = ::mkostemps(Template.data(), 4, O_CLOEXEC);
        if (Fd < 0)
            return false;
        ::unlink(Template.c_str());
    }
    Fd_ = Fd;
    Size_ = 0;
    return true;
}

void TIndexFile::Close()
{
    if (Fd_ >= 0)
        ::close(Fd_);
    Fd_ = -1;
    Size_ = 0;
}

bool TIndexFile::Append(const void* Data, std::size_t Bytes)
{
    if (Fd_ < 0)
        return false;
    const std::int64_t Start = Size_;
    const auto* Next = static_cast<const unsigned char*>(Data);
    std::size_t Left = Bytes;
    while (Left > 0) {
        // A short write goes on where it stopped: with 100 bytes in the file and 20 of 50 written,
        // the next call writes 30 at offset 120.
        const long Written = Write_ ? Write_(Fd_, Next, Left, Start + static_cast<std::int64_t>(Bytes - Left))
                                    : ::pwrite(Fd_, Next, Left, static_cast<off_t>(Start + (Bytes - Left)));
        if (Written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since repeating it could loop forever. Should cutting back
        // fail, the file is closed and its whole content given up.
        if (Written <= 0) {
            // Nothing of a part-written append may stay in the file.
            if (::ftruncate(Fd_, static_cast<off_t>(Start)) != 0)
                Close();
            return false;
        }
        Next += Written;
        Left -= static_cast<std::size_t>(Written);
    }
    Size_ = Start + static_cast<std::int64_t>(Bytes);
    return true;
}

bool TIndexFile::Truncate(std::int64_t NewSize)
{
    // Growing is refused: ftruncate would fill the gap with zero bytes that no append wrote.
    if (Fd_ < 0 || NewSize < 0 || NewSize > Size_)
        return false;
    if (::ftruncate(Fd_, static_cast<off_t>(NewSize)) != 0)
        return false;
    Size_ = NewSize;
    return true;
}

bool TIndexFile::ReadAt(std::int64_t Offset, void* Buffer, std::size_t Bytes) const
{
    if (Fd_ < 0 || Offset < 0 || Offset + static_cast<std::int64_t>(Bytes) > Size_)
        return false;
    auto* Next = static_cast<unsigned char*>(Buffer);
    std::size_t Left = Bytes;
    while (Left > 0) {
        const ssize_t Read = ::pread(Fd_, Next, Left, static_cast<off_t>(Offset + (Bytes - Left)));
        if (Read < 0 && errno == EINTR)
            continue;
        // An end of file inside Size_ is a failure; Buffer may then be partly filled.
        if (Read <= 0)
            return false;
        Next += Read;
        Left -= static_cast<std::size_t>(Read);
    }
    return true;
}

} // namespace kstv
