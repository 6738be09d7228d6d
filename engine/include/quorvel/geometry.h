// Rectangles, matrices and points (PdfRect, PdfMatrix, PdfPoint) and the small utilities.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
