// Annotation records (PowerDocAnnot, PowerDocAnnotDetail) and the markup exports.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
