/*
 * Keeps a process-wide table from filter name to handler factory, guarded by one mutex, and runs
 * the handler step of opening a document without a password. That step finds the factory for the
 * document's filter, has it make a handler and asks that handler for authorisation. An open with a
 * password bypasses the table.
 */
#include "toolkit/security_handlers.h"

#include "toolkit/private/mupdf_call.h"

#include <atomic>
#include <map>
#include <mutex>

namespace qv::toolkit {
namespace {

struct Registration {
    std::string displayName;
    SecurityHandlerFactory factory;
};

std::mutex registryMutex;
// Never destroyed: the engine may be terminated from an atexit handler or a
// static object's destructor, after the program's static objects went.
std::map<std::string, Registration>& registry()
{
    static auto* handlers = new std::map<std::string, Registration>;
    return *handlers;
}
std::atomic<bool> refuse{false};

} // namespace

void registerSecurityHandler(const std::string& name, const std::string& displayName, SecurityHandlerFactory factory)
{
    if (refuse.load() || name.empty() || !factory)
        throw ToolkitError(ErrorKind::Generic, "the security handler could not be registered");
    std::lock_guard guard(registryMutex);
    registry()[name] = Registration{displayName, std::move(factory)};
}

void unregisterSecurityHandlers()
{
    std::lock_guard guard(registryMutex);
    // Handlers already made stay valid, since each belongs to its SecurityInit.
    registry().clear();
}

bool securityHandlerRegistered(const std::string& name)
{
    std::lock_guard guard(registryMutex);
    return registry().count(name) != 0;
}

SecurityInit initSecurityHandler(const Document& doc)
{
    SecurityInit result;
    if (!doc.needsPassword()) {
        result.authorized = true;
        return result;
    }
    EncryptionInfo info = doc.encryption();
    SecurityHandlerFactory factory;
    {
        // The factory is copied out under the lock and called after its release, so it may use the
        // registry itself without deadlocking, and a concurrent unregister cannot destroy it
        // mid-call.
        std::lock_guard guard(registryMutex);
        auto it = registry().find(info.filter);
        if (it != registry().end())
            factory = it->second.factory;
    }
    if (!factory)
        return result;
    result.handler = factory(info.filter, info.keyLength, info.algorithm);
    if (!result.handler)
        return result;
    // MuPDF decrypts only with a password: a handler's consent alone cannot
    // unlock the document.
    result.authorized = result.handler->getAuthorizationData(0) && !doc.needsPassword();
    // The refusing handler stays in the result, so the caller can still ask it what happened.
    if (!result.authorized)
        result.handler->authorizationFailed();
    return result;
}

bool initStdSecurityHandler(Document& doc, std::string_view password) { return doc.authenticate(password); }

namespace testing {
void refuseRegistrations(bool r) { refuse.store(r); }
} // namespace testing

} // namespace qv::toolkit
