// The OCR bridge (PdfOcrBmpToPumaXml) with the module it loads given: the
// export passes defaultOcrModulePath(), tests their own modules.
#pragma once

#include "quorvel/ocr.h"

#include <libxml/tree.h>

#include <cstdint>
#include <string>

namespace qv::assembly {

int32_t recognizeBitmapToXml(const std::string& modulePath, void* dib, const PdfOcrOptions* options,
                             xmlDocPtr* xmlOut) noexcept;

} // namespace qv::assembly
