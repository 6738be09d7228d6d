/*
 * Brings the form up in two stages, which SetUp runs in order and a derived fixture may call
 * separately.
 */
#include "support/reader_form_on_engine.h"

#include "../reader/control/control_fixture.h"

#include "toolkit/context.h"

namespace kestrova::test {

void ReaderFormOnEngine::SetUp()
{
    StartMachine();
    // A failed ASSERT in StartMachine returns only from that function, so the failure has to be
    // asked for here.
    if (!HasFatalFailure())
        ShowForm();
}

void ReaderFormOnEngine::StartMachine()
{
    UseControlMachine(EngineFolder_);
    ControlApplication();
    ASSERT_TRUE(qv::toolkit::initialise());
}

void ReaderFormOnEngine::ShowForm()
{
    if (HasFatalFailure())
        return;
    Form = std::make_unique<kstv::TKSTVReader>();
    Form->Initialize();
    ASSERT_TRUE(Form->EngineLoaded());
    Form->MessageBox = [](const QString& Text, bool) { ADD_FAILURE() << Text.toStdString(); };
    Form->resize(1000, 700);
    Form->show();
}

} // namespace kestrova::test
