/*
 * Keeps one process-wide set of class names, compared without regard to ASCII case. Each
 * single-name call takes the lock for its whole lookup or change, while the list calls take it
 * anew for each name, so other threads can see a list half done.
 */
#include "reader/ui/window_classes.h"

#include <mutex>
#include <set>
#include <string>

namespace kstv {

namespace {

// Built on first use, so names can be registered even during the static initialisation of other
// units.
std::mutex& ClassLock()
{
    static std::mutex Lock;
    return Lock;
}

// Class names compare without regard to ASCII case, as Win32 class names do.
struct CaseBlindLess {
    using is_transparent = void;
    // "TEdit" and "tedit" are equal; "TEdit" sorts before "TEditor", being its prefix.
    bool operator()(std::string_view A, std::string_view B) const
    {
        const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; };
        for (std::size_t I = 0; I < A.size() && I < B.size(); ++I)
            if (Lower(A[I]) != Lower(B[I]))
                return Lower(A[I]) < Lower(B[I]);
        return A.size() < B.size();
    }
};

std::set<std::string, CaseBlindLess>& Classes()
{
    static std::set<std::string, CaseBlindLess> Names;
    return Names;
}

} // namespace

bool RegisterWindowClass(std::string_view Name)
{
    std::lock_guard Guard(ClassLock());
    // A duplicate keeps the spelling registered first.
    return Classes().emplace(Name).second;
}

bool UnregisterWindowClass(std::string_view Name)
{
    std::lock_guard Guard(ClassLock());
    const auto Found = Classes().find(Name);
    if (Found == Classes().end())
        return false;
    Classes().erase(Found);
    return true;
}

bool IsWindowClassRegistered(std::string_view Name)
{
    std::lock_guard Guard(ClassLock());
    return Classes().contains(Name);
}

void RegisterWindowClasses(std::initializer_list<const char*> Names)
{
    for (const char* Name : Names)
        RegisterWindowClass(Name);
}

void UnregisterWindowClasses(std::initializer_list<const char*> Names)
{
    for (const char* Name : Names)
        UnregisterWindowClass(Name);
}

} // namespace kstv
