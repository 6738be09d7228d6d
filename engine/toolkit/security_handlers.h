// Security handlers: how the engine takes part in opening encrypted documents.
//
// MuPDF has no pluggable security handlers; it decrypts the standard filter
// itself and has already tried the empty password when a document opens. This
// registry gives the engine the protocol it was designed around: a handler is
// registered per filter name; when a document still needs a password and the
// caller gave none, a handler is created for the document's filter, key length
// and algorithm and asked for its authorisation data. It can refuse (the open
// then needs a password) and keeps what it learnt in its own object, which is
// handed back with the outcome, so concurrent opens never share state.
//
// Use:
//   registerSecurityHandler("Standard", "Standard Security", factory);   // once, at initialisation
//   SecurityInit s = initSecurityHandler(doc);                           // an open without password
//   if (!s.authorized) ... s.handler (may be null) tells why
//   bool ok = initStdSecurityHandler(doc, passwordUtf8);                 // an open with a password
#pragma once

#include "toolkit/document.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv::toolkit {

class SecurityHandler {
public:
    virtual ~SecurityHandler() = default;
    // Asked when no password opened the document; true when the handler
    // authorised the open itself.
    virtual bool getAuthorizationData(int permission) = 0;
    // Told that the authorisation failed.
    virtual void authorizationFailed() {}
};

// Makes a handler for a document: its filter name, key length in bits and
// algorithm identifier ("/V").
using SecurityHandlerFactory =
    std::function<std::unique_ptr<SecurityHandler>(const std::string& filter, int keyLength, int algorithm)>;

// Registers (or replaces) the handler for a filter name. Throws ToolkitError
// when the registration is refused.
void registerSecurityHandler(const std::string& name, const std::string& displayName, SecurityHandlerFactory factory);
// Forgets every registered handler (the toolkit's termination does this).
void unregisterSecurityHandlers();
bool securityHandlerRegistered(const std::string& name);

struct SecurityInit {
    bool authorized = false;
    // The handler that was asked; null when the document needed no password
    // or no handler is registered for its filter.
    std::unique_ptr<SecurityHandler> handler;
};

// The security step of an open without a password.
SecurityInit initSecurityHandler(const Document& doc);
// The security step of an open with a password (UTF-8, see Document::authenticate):
// true when the standard handler accepts it.
bool initStdSecurityHandler(Document& doc, std::string_view password);

namespace testing {
// When set, every registration is refused (exercises the engine's failure paths).
void refuseRegistrations(bool refuse);
} // namespace testing

} // namespace qv::toolkit
