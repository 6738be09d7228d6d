// Form-field records and the form-field exports.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>
