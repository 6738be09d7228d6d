/*
 * Opens a document from bytes in memory, runs the form steps on it and takes them down in reverse
 * order. Field lookups walk the linked list that the constructor left in the handle.
 */
#include "form_handle.h"

#include "core/forms/field_list.h"
#include "core/forms/field_records.h"
#include "core/forms/form_defaults.h"
#include "toolkit/document_save.h"

#include <gtest/gtest.h>

namespace kestrova::test {

FormHandle::FormHandle(const std::string& pdfBytes, bool buildFields)
{
    auto* engineDocument = new qv::core::EngineDocument{qv::toolkit::Document::openMemory(pdfBytes)};
    handle_.document = engineDocument;
    hasForm_ = qv::core::PdfDocHasAcroForm(doc());
    // With no AcroForm the init is skipped, so formReady_ keeps its initial false.
    if (hasForm_)
        formReady_ = qv::core::PdfAcroFormInit(handle_, doc());
    if (buildFields)
        qv::core::PdfBuildFieldList(handle_, doc(), 0, &handle_.fieldList);
}

FormHandle::~FormHandle()
{
    // The fields and the form data are released while the engine document still exists. The cast
    // gives delete the EngineDocument type that the constructor allocated.
    qv::core::PdfFieldListFree(&handle_.fieldList);
    qv::core::releaseAcroForm(&handle_);
    delete static_cast<qv::core::EngineDocument*>(handle_.document);
}

qv::toolkit::Document& FormHandle::doc() { return static_cast<qv::core::EngineDocument*>(handle_.document)->document; }

std::string FormHandle::saved() const
{
    return qv::toolkit::saveToMemory(static_cast<qv::core::EngineDocument*>(handle_.document)->document, 0);
}

} // namespace kestrova::test

namespace kestrova::test {

PdfFieldNode* FormHandle::field(const std::u16string& name)
{
    for (PdfFieldNode* node = handle_.fieldList; node; node = node->next)
        if (node->fullName && name == node->fullName)
            return node;
    return nullptr;
}

PdfFieldNode* FormHandle::firstField()
{
    PdfFieldNode* node = PdfGetFirstField(&handle_);
    EXPECT_NE(node, nullptr);
    return node;
}

} // namespace kestrova::test
