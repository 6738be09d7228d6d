// Rendering into device contexts and bitmap buffers.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
