// A page edit as a caller runs it: the document opened from a file with
// PdfDocInit (so the handle holds everything an open gives it), a page edit
// context begun on one page, and both released at the end of the scope.
//
//   EditSession s(buildFixture(pages));          // page 1
//   ASSERT_EQ(s.result, 1);
//   PdfEditAddToChangeList(s.handle(), s.page, &s.page->changeList, record);
//   std::string saved = s.save();                // the file as saved, for reopening
#pragma once

#include "quorvel/edit.h"
#include "support/temp_folder.h"
#include "toolkit/document.h"

#include <string>
#include <vector>

namespace kestrova::test {

class EditSession {
public:
    explicit EditSession(const std::string& pdf, int pageNumber = 1);
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    PdfDocHandle* handle() { return &handle_; }
    qv::toolkit::Document& doc();
    // Ends the current page edit and begins one on `pageNumber`; its result.
    int32_t begin(int pageNumber);
    void end();
    // Saves the document (full save) and returns the file's bytes.
    std::string save();

    template <class Record>
    std::vector<Record*> all(uint16_t kind) const
    {
        std::vector<Record*> out;
        const PdfEditPtrArray& a = page->kinds[kind];
        for (uint32_t i = 0; i < a.length; ++i)
            out.push_back(reinterpret_cast<Record*>(a.buffer[i]));
        return out;
    }

    int32_t opened = 0; // PdfDocInit's result
    int32_t result = 0; // PdfEditPageBegin's
    PdfEditPage* page = nullptr;

private:
    TempFolder dir_;
    PdfDocHandle handle_{};
};

} // namespace kestrova::test
