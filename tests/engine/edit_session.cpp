/*
 * Writes the given PDF bytes to a temporary file, opens it and begins a page edit, which is tried
 * only when the open gave 1. A new begin and the destructor both go through end(), so a session
 * has one page edit at most. Failed opens and begins are left in `opened` and `result`, while
 * doc() and save() throw.
 */
#include "edit_session.h"

#include "core/base/engine_document.h"

#include <stdexcept>

namespace kestrova::test {

EditSession::EditSession(const std::string& pdf, int pageNumber)
{
    const std::string path = dir_.file("edited.pdf");
    writeFile(path, pdf);
    opened = PdfDocInit(&handle_, u16Path(path).c_str(), 0, nullptr, 1);
    if (opened == 1)
        result = PdfEditPageBegin(&handle_, pageNumber, &page);
}

EditSession::~EditSession()
{
    // The page edit ends before its document is freed, and both happen before dir_ is destroyed.
    end();
    if (handle_.document)
        PdfDocFree(&handle_);
}

qv::toolkit::Document& EditSession::doc()
{
    qv::toolkit::Document* d = qv::core::handleDocument(&handle_);
    if (!d)
        throw std::logic_error("the session holds no document");
    return *d;
}

int32_t EditSession::begin(int pageNumber)
{
    end();
    result = PdfEditPageBegin(&handle_, pageNumber, &page);
    return result;
}

void EditSession::end()
{
    if (page)
        PdfEditPageEnd(&handle_, &page);
}

std::string EditSession::save()
{
    const std::string path = dir_.file("saved.pdf");
    if (PdfDocSaveToFile(&handle_, u16Path(path).c_str(), PDF_SAVE_FULL) != PDF_DOC_DONE)
        throw std::runtime_error("the document was not saved");
    return readFile(path);
}

} // namespace kestrova::test
