// Font descriptions (PdfFontListEntry).
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
