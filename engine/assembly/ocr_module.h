// The OCR engine module, loaded and bound for one recognition.
//
// The module is looked for as "libpuma.so" in the folder of the engine
// library (where it is installed with it), then by the system's library
// search. It stays mapped after it is released: a module that runs threads
// of its own (Tesseract's OpenMP workers) must not be unmapped under them.
#pragma once

#include "assembly/puma/puma_interface.h"

#include <string>

namespace qv::assembly {

class OcrModule {
public:
    // Loads the module at `path` and binds its twenty entry points. bound()
    // tells whether all of them were found.
    explicit OcrModule(const std::string& path);
    ~OcrModule();
    OcrModule(const OcrModule&) = delete;
    OcrModule& operator=(const OcrModule&) = delete;

    bool bound() const { return bound_; }

#define QV_OCR_ENTRY_POINT(name) name##_fn name = nullptr;
    PUMA_ENTRY_POINTS(QV_OCR_ENTRY_POINT)
#undef QV_OCR_ENTRY_POINT

private:
    void* library_ = nullptr;
    bool bound_ = false;
};

// Where the bridge loads the module from: beside the engine library when the
// module is there, else the bare name for the system's search.
std::string defaultOcrModulePath();

} // namespace qv::assembly
