// The reader's form in a program that carries no translation table (this
// test executable links none): its set-up stops and says why on standard
// error instead of stopping silently.
#include "reader/ui/reader_form.h"

#include "../ui/qt_application.h"

#include "support/environment.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReaderFormWithoutTranslationsTest, TheSetUpSaysThatTheTableIsMissing)
{
    kestrova::test::Application();
    kestrova::test::TestRoot Root;
    kestrova::test::ScopedRuntimeFolder Runtime;
    kstv::TKSTVReader Form;
    testing::internal::CaptureStderr();
    Form.Initialize();
    const std::string Said = testing::internal::GetCapturedStderr();
    EXPECT_NE(Said.find("Resource LOCALIZE not found"), std::string::npos) << Said;
    EXPECT_EQ(Form.Translator(), nullptr);
    EXPECT_FALSE(Form.EngineLoaded());
}

} // namespace
