// The engine's own standard security handler, PdfStdSecurityHandler.
//
// It never asks anybody for a password. When an open without a password
// reaches it, it records how strong the document's encryption is and refuses,
// so that the open can answer "password needed" (level 1) or "password needed
// for encryption stronger than 40-bit RC4" (level 2).
//
// Use (the security step of an open without a password):
//   SecurityStep step = runSecurityStepWithoutPassword(doc);
//   if (!step.authorized) return step.level == 2 ? -10 : -3;
#pragma once

#include "toolkit/security_handlers.h"

namespace qv::core {

// The level rule: an algorithm identifier above 1 gives 2 (the key length is
// then not looked at); otherwise a key longer than 40 bits gives 2, else 1.
int encryptionLevelFor(int algorithm, int keyLength);

class PdfStdSecurityHandler : public toolkit::SecurityHandler {
public:
    PdfStdSecurityHandler(int keyLength, int algorithm) : keyLength_(keyLength), algorithm_(algorithm) {}
    // Records the level (here and in the process-wide EncryptionLevel) and refuses.
    bool getAuthorizationData(int permission) override;
    void authorizationFailed() override {}
    // 0 until getAuthorizationData ran.
    int level() const { return level_; }

private:
    int keyLength_;
    int algorithm_;
    int level_ = 0;
};

// PdfInit's registration: "Standard", shown as "Standard Security". Throws
// ToolkitError when the registration is refused.
void registerStdSecurityHandler();

struct SecurityStep {
    bool authorized = false;
    // The level this open recorded; 0 when the handler was never asked.
    int level = 0;
};

// The security step of an open without a password: resets EncryptionLevel,
// lets the registered handler look at the document, and hands back the level
// this very open recorded.
SecurityStep runSecurityStepWithoutPassword(const toolkit::Document& doc);

} // namespace qv::core
