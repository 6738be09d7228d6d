// The content edit engine: page edit context, element records, change lists, images, font list.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
