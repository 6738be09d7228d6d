/*
 * Loads the OCR module with dlopen, fills the entry point members by name through dlsym, and works
 * out the path to load from.
 */
#include "assembly/ocr_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace qv::assembly {

OcrModule::OcrModule(const std::string& path)
{
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library_)
        return;
    // One missing symbol leaves bound_ false, though the others are still filled in.
    bool all = true;
#define QV_OCR_BIND(name)                                                                                              \
    name = reinterpret_cast<name##_fn>(dlsym(library_, #name));                                                        \
    all = all && name != nullptr;
    PUMA_ENTRY_POINTS(QV_OCR_BIND)
#undef QV_OCR_BIND
    bound_ = all;
}

OcrModule::~OcrModule()
{
    if (library_)
        dlclose(library_);
}

std::string defaultOcrModulePath()
{
    Dl_info info{};
    // Asks the loader which file holds this very function, which gives the engine library's
    // folder.
    if (dladdr(reinterpret_cast<void*>(&defaultOcrModulePath), &info) && info.dli_fname) {
        std::error_code error;
        const std::filesystem::path beside = std::filesystem::path(info.dli_fname).parent_path() / PUMA_MODULE_NAME;
        // With `error` passed, a failed lookup yields false instead of throwing.
        if (std::filesystem::is_regular_file(beside, error))
            return beside.string();
    }
    return PUMA_MODULE_NAME;
}

} // namespace qv::assembly
