// Stand-in for building the form-field list until the form-field list work
// lands its own definition of form_field_list.h; that work deletes this file.
// Until then an open builds no field list.
#include "core/form_field_list.h"

namespace qv::core {

int32_t PdfBuildFieldList(PdfDocHandle*, int32_t, PdfFieldNode**) { return 0; }

} // namespace qv::core
