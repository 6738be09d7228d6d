// A document handle opened on fixture bytes for the form tests: the document
// is opened into the engine's document object and the form step of the open
// runs on it (form defaults, then the field list), as the open does.
#pragma once

#include "core/base/engine_document.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"

#include <string>

namespace kestrova::test {

class FormHandle {
public:
    explicit FormHandle(const std::string& pdfBytes, bool buildFields = true);
    ~FormHandle();
    FormHandle(const FormHandle&) = delete;
    FormHandle& operator=(const FormHandle&) = delete;

    PdfDocHandle* get() { return &handle_; }
    PdfDocHandle* operator->() { return &handle_; }
    qv::toolkit::Document& doc();
    // Whether the catalogue had an AcroForm and its defaults were prepared.
    bool hasForm() const { return hasForm_; }
    bool formReady() const { return formReady_; }
    // The document as a saved file would hold it.
    std::string saved() const;
    // The node of the field whose fully qualified name is `name`; null when none.
    PdfFieldNode* field(const std::u16string& name);

    // The first node of the field list; a failed expectation when there is none.
    PdfFieldNode* firstField();

private:
    PdfDocHandle handle_{};
    bool hasForm_ = false;
    bool formReady_ = false;
};

// A field node's record of its kind (typeInfo, seen as a T).
template <class T>
T& fieldInfo(PdfFieldNode* node)
{
    return *static_cast<T*>(node->typeInfo);
}

} // namespace kestrova::test
