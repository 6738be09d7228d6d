// The document handle (PdfDocHandle) and the document life cycle.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
