// The install folder of the stand-in engine that the control tests load, as
// the control finds its engine beside itself.
#pragma once

#include "test_paths.h"

#include <filesystem>

namespace kestrova::test {

inline std::filesystem::path FakeEngineFolder()
{
    return std::filesystem::path(FAKE_ENGINE_INSTALL_PATH).parent_path();
}

} // namespace kestrova::test
