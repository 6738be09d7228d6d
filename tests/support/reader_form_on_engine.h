// The reader's form on the real engine, for the control's tests: the test
// process's machine with the product's install folder naming the engine's,
// the application, the toolkit, and a form that loaded the engine from that
// folder, 1000 x 700 and shown. A message box the form would show fails the
// test, unless the test installs its own.
//
//   class PrintTest : public kestrova::test::ReaderFormOnEngine {
//   protected:
//       PrintTest() : ReaderFormOnEngine(ENGINE_INSTALL_FOLDER) {}
//       void SetUp() override
//       {
//           StartMachine();   // what must precede the form goes between the two
//           ShowForm();
//       }
//   };
//
// The source is compiled into the control's test executables beside
// tests/reader/control/control_fixture.cpp.
#pragma once

#include "reader/ui/reader_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kestrova::test {

class ReaderFormOnEngine : public ::testing::Test {
protected:
    explicit ReaderFormOnEngine(std::filesystem::path EngineFolder) : EngineFolder_(std::move(EngineFolder)) {}

    // StartMachine, then ShowForm.
    void SetUp() override;
    void TearDown() override { Form.reset(); }

    // The machine, the application and the toolkit.
    void StartMachine();
    // Makes, initialises and shows the form (nothing after a fatal failure);
    // it must have loaded the engine.
    void ShowForm();

    std::unique_ptr<kstv::TKSTVReader> Form;

private:
    std::filesystem::path EngineFolder_;
};

} // namespace kestrova::test
