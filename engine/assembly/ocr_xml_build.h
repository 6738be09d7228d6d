// The XML document of a recognised page, built by walking the OCR engine
// module's page, lines and cells (the format is described in quorvel/ocr.h).
#pragma once

#include "assembly/ocr_module.h"

#include <libxml/tree.h>

#include <cstdint>

namespace qv::assembly {

// Status bits of a build.
enum : uint32_t {
    kOcrBuildFinished = 0x1,
    kOcrBuildFailed = 0x2, // a failure inside the walk ended it
    kOcrBuildNoLines = 0x4,
    kOcrBuildBoundsFailed = 0x2000000,
    kOcrBuildWordFailed = 0x8000000,
};
// Finished, and none of the failure bits.
bool ocrBuildClean(uint32_t status);

// Makes the document and stores it in *out (freeing the document held there
// before), then walks the page into it. Failures inside the walk end it with
// kOcrBuildFailed and leave the document as far as it got; only failing to
// make the document throws (*out is then left alone).
uint32_t buildOcrXml(const OcrModule& module, char16_t unknownChar, xmlDocPtr* out);

// The Unicode character of one byte of a Windows character set's code page
// (162 Turkish 1254, 186 Baltic 1257, 204 Cyrillic 1251, 238 Central European
// 1250, any other Western 1252).
char32_t ocrCharsetCharacter(uint8_t charset, uint8_t code);

} // namespace qv::assembly
