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

// None at present: the engine declares every export the reader calls.

} // namespace kstv::engine_pending
