// Every export of the engine's list as an empty weak function, so that the
// fake library offers the whole list; fake_engine.cpp defines the exports the
// reader calls, which take the place of these. This file includes no engine
// declaration (the stubs' types differ from the exports').
#include "quorvel/export_names.h"

#define FAKE_ENGINE_STUB(Name)                                                                                         \
    extern "C" __attribute__((weak, visibility("default"))) void Name() {}
QV_EXPORT_NAMES(FAKE_ENGINE_STUB)
