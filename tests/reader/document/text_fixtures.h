// Text runs of a page as the engine hands them over, and open documents made
// of such pages, for the text index, search and selection tests.
//
//   TextRuns Runs;
//   Runs.Line(u"Hello");                     // one run per line, 10 units per character
//   Runs.Run(u"hyph-", LineEnd | HyphenJoin); // a run with other flags, on the next line
//   Doc.AddSearchText(1, false, Runs.First());
#pragma once

#include "reader/document/document_file.h"

#include "page_fixtures.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test {

class TextRuns {
public:
    static constexpr std::int32_t CharWidth = 10;
    static constexpr std::int32_t LineHeight = 20;

    // A run on the next line (each line one run unless SameLine), from x = Left.
    TextRuns& Run(const std::u16string& Text, std::uint32_t Flags, std::int32_t Left = 50, bool SameLine = false,
                  bool Offsets = true)
    {
        if (!SameLine)
            ++Line_;
        Texts_.push_back(Text);
        PowerDocTextRun& R = Runs_.emplace_back();
        R.flags = Flags;
        R.text = Texts_.back().data();
        R.charCount = static_cast<std::int32_t>(Text.size());
        R.left = Left;
        R.right = Left + CharWidth * R.charCount;
        R.top = 100 + Line_ * LineHeight;
        R.bottom = R.top + 12;
        R.baselineY = R.bottom - 3;
        if (Offsets) {
            std::vector<std::int32_t>& X = Offsets_.emplace_back();
            for (std::int32_t K = 0; K < R.charCount; ++K)
                X.push_back(K * CharWidth * 256);
            R.charX = X.data();
        }
        return *this;
    }
    TextRuns& Line(const std::u16string& Text) { return Run(Text, POWERDOC_RUN_LINE_END); }

    const PowerDocTextRun* First()
    {
        for (std::size_t K = 0; K + 1 < Runs_.size(); ++K)
            Runs_[K].next = &Runs_[K + 1];
        if (!Runs_.empty())
            Runs_.back().next = nullptr;
        return Runs_.empty() ? nullptr : &Runs_.front();
    }
    // The top of line N (1-based) in page units.
    static std::int32_t TopOfLine(std::int32_t N) { return 100 + N * LineHeight; }

private:
    std::int32_t Line_ = 0;
    std::deque<std::u16string> Texts_;
    std::deque<std::vector<std::int32_t>> Offsets_;
    std::deque<PowerDocTextRun> Runs_;
};

// Opens Doc with Count built 612 x 792 pages, its index files in Folder.
inline void OpenDocument(kstv::TDocumentFile& Doc, std::int32_t Count, const std::filesystem::path& Folder)
{
    Doc.SetTempFolder(Folder);
    Doc.UpdateProperties([&](kstv::TDocProperties& P) { P.Permissions = 0xFFFFFFFF; });
    Doc.Open(Count);
    for (std::int32_t Page = 1; Page <= Count; ++Page)
        SetUpPage(*Doc.GetPageObject(Page), 612, 792);
}

// Indexes page Page with one line per text.
inline bool IndexLines(kstv::TDocumentFile& Doc, std::int32_t Page, const std::vector<std::u16string>& Lines)
{
    TextRuns Runs;
    for (const std::u16string& L : Lines)
        Runs.Line(L);
    return Doc.AddSearchText(Page, false, Runs.First());
}

// The page's text as indexed.
inline std::u16string IndexedText(kstv::TDocumentFile& Doc, std::int32_t Page)
{
    const kstv::TPageTextIndex Index = Doc.GetPageObject(Page)->TextIndex();
    std::u16string Text(static_cast<std::size_t>(Index.TextLength), u'\0');
    if (!Index.Indexed || !Doc.TextFile().ReadAt(Index.TextOffset, Text.data(), std::size_t(Index.TextBytes)))
        return {};
    return Text;
}

} // namespace kestrova::test
