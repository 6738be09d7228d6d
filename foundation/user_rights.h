#pragma once
// The rights probe: may the current user load drivers, is it a guest, an
// administrator, and what is its name. The decision is kept apart from the
// collection of facts so that it can be checked against every order of groups.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {

// One group of the process, in the order the system lists them.
struct TokenGroup {
    bool HasLoadDriverRight = false; // the group's rights include loading drivers
    bool IsAdministrators = false;
    bool IsGuests = false;
};

struct LoadDriverFacts {
    bool PrivilegeKnown = true; // the system has a load-driver privilege at all
    bool GroupsRead = true;     // false when the process's groups could not be read
    std::vector<TokenGroup> Groups;
    bool PrivilegeStateRead = true;  // false when the privilege's state could not be read
    bool PrivilegeInUse = false;     // held and in effect
    bool PrivilegeAvailable = false; // held and could be put into effect (never done by the probe)
};

struct LoadDriverDecision {
    bool CanLoadDrivers = false;
    bool IsGuest = false;
    bool IsAdmin = false;
};

// Pure: the verdict for the facts on a system of the given operating-system code.
LoadDriverDecision DecideLoadDriverRights(int OsVersionCode, const LoadDriverFacts& Facts);

// What a Linux process knows of itself: its groups (effective group first, then the
// supplementary ones) and whether CAP_SYS_ADMIN is effective or merely permitted.
// Group 0 or "root" has the right, "sudo", "wheel" and "admin" administer, "guest",
// "nogroup" and "nobody" are guests. Nothing is raised to find this out.
LoadDriverFacts CollectLoadDriverFacts();
// The classification alone, for a group's id and name.
TokenGroup ClassifyGroup(unsigned Gid, const QString& Name);
// CAP_SYS_ADMIN in the "CapEff:" and "CapPrm:" lines of a /proc/<pid>/status text.
void ReadLoadDriverCapability(const QString& StatusText, LoadDriverFacts& Facts);

// The probe on this process, for the rights unit's operating-system code.
bool UserLoadDriverRights(bool& IsGuest, bool& IsAdmin);
// The account name and the full name (the first field of the account's comment).
void GetUserName(std::string& Name, std::string& FullName);

// The rights unit's variables: probed once, when first asked for, and read-only
// afterwards.
struct TUserRights {
    std::int32_t OsVersionCode = -1; // the unit's own copy, taken at its start-up
    bool UserCanLoadDrivers = false;
    bool UserIsGuest = false;
    bool UserIsAdmin = false;
    std::string CurrentUserName;
    std::string CurrentUserFullName;
};
const TUserRights& UserRights();

} // namespace foundation
