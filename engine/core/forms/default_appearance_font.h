// Which font, size and text matrix a default appearance ("DA") string
// selects.
#pragma once

#include "quorvel/fonts.h"
#include "quorvel/handle.h"
#include "toolkit/object.h"

#include <cstdint>

namespace qv::core {

// Resolves `da` (length bytes) against `resources` when given and not null,
// else the handle's default resources ("DR"), with the default resources
// merged in first (their entries win). Fills `out` from the font of the last
// text element (PdfFontListEntryFill), with the font size, the text matrix
// and the key under which the font stands in the merged "Font" dictionary.
//
// The merged resources are a detached dictionary and the probe content a
// buffer, so the document is left exactly as it was: no temporary key in the
// host, no probe stream, no changed object. The host dictionary (`host` when
// given and not null, else the handle's AcroForm) must still be a dictionary,
// as the merged resources stand in for an entry of it.
//
// Returns 1, or 0 when the host is missing, the merge fails or the content
// cannot be read; `out` keeps what was written before the failure.
int32_t PdfResolveDAFont(const PdfDocHandle* handle, const char* da, int32_t length, PdfFontListEntry* out,
                         const qv::toolkit::Obj* host, const qv::toolkit::Obj* resources);

// The same with the form's AcroForm and default resources given directly.
// The handle's acroForm and defaultResources fields hold heap
// qv::toolkit::Obj holders (null when the document has no form).
int32_t resolveDAFont(const qv::toolkit::Obj& acroForm, const qv::toolkit::Obj& defaultResources, const char* da,
                      int32_t length, PdfFontListEntry* out, const qv::toolkit::Obj* host,
                      const qv::toolkit::Obj* resources);

} // namespace qv::core
