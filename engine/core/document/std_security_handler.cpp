#include "core/document/std_security_handler.h"

#include "core/base/engine_lock.h"

namespace qv::core {

int encryptionLevelFor(int algorithm, int keyLength)
{
    if (algorithm > 1)
        return 2;
    return keyLength > 40 ? 2 : 1;
}

bool PdfStdSecurityHandler::getAuthorizationData(int)
{
    level_ = encryptionLevelFor(algorithm_, keyLength_);
    setEncryptionLevel(level_);
    return false;
}

void registerStdSecurityHandler()
{
    toolkit::registerSecurityHandler(
        "Standard", "Standard Security",
        [](const std::string&, int keyLength, int algorithm) -> std::unique_ptr<toolkit::SecurityHandler> {
            return std::make_unique<PdfStdSecurityHandler>(keyLength, algorithm);
        });
}

SecurityStep runSecurityStepWithoutPassword(const toolkit::Document& doc)
{
    setEncryptionLevel(0);
    toolkit::SecurityInit init = toolkit::initSecurityHandler(doc);
    SecurityStep step;
    step.authorized = init.authorized;
    if (auto* handler = dynamic_cast<PdfStdSecurityHandler*>(init.handler.get()))
        step.level = handler->level();
    return step;
}

} // namespace qv::core
