// The document engine's exported interface.
#pragma once

#include "quorvel/export.h"
#include "quorvel/export_names.h"
#include "quorvel/geometry.h"
#include "quorvel/fonts.h"
#include "quorvel/handle.h"
#include "quorvel/fields.h"
#include "quorvel/annots.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"
#include "quorvel/edit.h"
#include "quorvel/assembly.h"
