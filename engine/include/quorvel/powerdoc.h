// The PowerDoc page model and its exports.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
