// The script of the fake OCR engine module: a recognised page given cell by
// cell, failures to inject, and a record of the calls the bridge made. A test
// loads the module, hands it a script through FakePuma_SetScript (the module
// stays loaded, so the bridge's later loads find the same script) and runs
// the bridge on the module's path.
#pragma once

#include "assembly/puma/puma_interface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fake_puma {

struct Alternative {
    std::string code; // up to four bytes
    uint8_t prob = 255;
    uint8_t charset = 0;
};

struct Cell {
    PumaCellAttr attr{};
    std::vector<Alternative> alternatives;
    bool unreadable = false; // CSTR_GetCollectionUni fails
};

struct Line {
    int32_t fragment = 0;
    int32_t incline = 0;
    std::vector<Cell> cells;
    bool noCells = false; // CSTR_GetFirstRaster gives null
};

// How an entry point misbehaves: returns its failure value, or throws.
enum class Failure { None, Fails, Throws };

struct Script {
    PumaPageInfo page{};
    std::vector<uint32_t> blocks;
    std::vector<Line> lines;

    Failure init = Failure::None;
    Failure open = Failure::None;
    Failure recognition = Failure::None;
    Failure close = Failure::None;
    Failure lineCount = Failure::None; // CSTR_GetMaxNumber
    Failure pageData = Failure::None;  // CPAGE_GetPageData
    uint32_t refusedSetting = 0;       // PUMA_SetImportData refuses this id

    // What the bridge did.
    std::vector<std::pair<uint32_t, int32_t>> settings;
    int inits = 0;
    int dones = 0;
    int opens = 0;
    int closes = 0;
    int recognitions = 0;
    int overlapping = 0; // calls that began while another was between Init and Done
};

using SetScriptFn = void (*)(Script*);

} // namespace fake_puma
