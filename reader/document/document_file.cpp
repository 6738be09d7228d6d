// TDocumentFile: the page list. The text index is in document_search.cpp,
// annotations and form fields in document_annotations.cpp.
#include "reader/document/document_file.h"

namespace kstv {

TDocumentFile::TDocumentFile() = default;

TDocumentFile::~TDocumentFile()
{
    // The pages go first: they take their widgets out of the fields' lists.
    Pages_.clear();
    FormFields_.clear();
}

bool TDocumentFile::Open(std::int32_t PageCount)
{
    std::lock_guard Guard(Lock_);
    if (PageCount <= 0 || TempFolder.empty() || Opened_)
        return false;
    if (Properties.PageCount == 0)
        Properties.PageCount = PageCount;
    Pages_.clear();
    Pages_.reserve(static_cast<std::size_t>(Properties.PageCount) + 1);
    for (std::int32_t Number = 0; Number <= Properties.PageCount; ++Number)
        Pages_.push_back(std::make_unique<TDocumentPage>(Number));
    Opened_ = true;
    return true;
}

bool TDocumentFile::IsOpened() const
{
    std::lock_guard Guard(Lock_);
    return Opened_;
}

std::int32_t TDocumentFile::GetPageCount() const
{
    std::lock_guard Guard(Lock_);
    return Properties.PageCount;
}

TDocumentPage* TDocumentFile::PageAt(std::int32_t Number) const
{
    std::lock_guard Guard(Lock_);
    return PageLocked(Number);
}

TDocumentPage* TDocumentFile::PageLocked(std::int32_t Number) const
{
    if (Number < 1 || static_cast<std::size_t>(Number) >= Pages_.size())
        return nullptr;
    return Pages_[static_cast<std::size_t>(Number)].get();
}

} // namespace kstv
