// FDF, merge, watermark, attachments and OCR overlay.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
