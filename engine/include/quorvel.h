/* The engine's whole C interface: every record and export of libquorvel.so.
   The headers compile as C11 and as C++. */
#pragma once

#include "quorvel/annots.h"
#include "quorvel/assembly.h"
#include "quorvel/conversion.h"
#include "quorvel/device_context.h"
#include "quorvel/edit.h"
#include "quorvel/export.h"
#include "quorvel/export_names.h"
#include "quorvel/fields.h"
#include "quorvel/fonts.h"
#include "quorvel/geometry.h"
#include "quorvel/handle.h"
#include "quorvel/inspector.h"
#include "quorvel/metadata.h"
#include "quorvel/ocr.h"
#include "quorvel/ocr_overlay.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"
