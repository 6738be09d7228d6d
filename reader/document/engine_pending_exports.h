// The types of the exports the reader calls whose declarations the engine's
// headers do not carry yet. Each is written from the export's documented
// arguments; the fake engine of the tests defines the export with the same
// type after including every engine header, so a declaration that the engine
// adds later with another type stops that build. When the engine declares
// one, the binding takes its type from the declaration instead.
#pragma once

#include "quorvel/annots.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"

#include <cstdint>

namespace kstv::engine_pending {

using Pdf2PowerDocPageRange = std::int32_t(PdfDocHandle* Handle, PowerDoc* Doc, std::int32_t FirstPage,
                                           std::int32_t LastPage, std::int32_t ScaleX, std::int32_t ScaleY,
                                           const std::uint8_t* PageSelection, std::int32_t* PageResults,
                                           std::int32_t* PageMilliseconds, std::int32_t PageValue,
                                           std::int32_t PageValue2, std::int32_t ReadAnnotations,
                                           std::int32_t LinkFields) noexcept;
using Pdf2PowerDocPageRangeInfo = std::int32_t(PdfDocHandle* Handle, std::int32_t FirstPage, std::int32_t LastPage,
                                               std::int32_t ScaleX, std::int32_t ScaleY,
                                               PowerDocPageInfo* Pages) noexcept;

} // namespace kstv::engine_pending
