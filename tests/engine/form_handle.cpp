#include "form_handle.h"

#include "core/form_defaults.h"
#include "toolkit/document_save.h"

namespace kestrova::test {

FormHandle::FormHandle(const std::string& pdfBytes)
{
    auto* engineDocument = new qv::core::EngineDocument{qv::toolkit::Document::openMemory(pdfBytes)};
    handle_.document = engineDocument;
    hasForm_ = qv::core::PdfDocHasAcroForm(&handle_);
    if (hasForm_)
        formReady_ = qv::core::PdfAcroFormInit(&handle_);
}

FormHandle::~FormHandle()
{
    qv::core::PdfAcroFormRelease(&handle_);
    delete static_cast<qv::core::EngineDocument*>(handle_.document);
}

qv::toolkit::Document& FormHandle::doc() { return static_cast<qv::core::EngineDocument*>(handle_.document)->document; }

std::string FormHandle::saved() const
{
    return qv::toolkit::saveToMemory(static_cast<qv::core::EngineDocument*>(handle_.document)->document, 0);
}

} // namespace kestrova::test
