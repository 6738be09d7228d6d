/*
 * Works in two stages: CollectLoadDriverFacts reads the process's groups and capability sets from
 * the system, and DecideLoadDriverRights turns them into a verdict without any system call.
 * UserRights runs both once through ProbeUserRights and keeps the result, while
 * UserLoadDriverRights collects fresh facts at each call and reuses only the stored
 * operating-system code. A failed read of the groups or of the capability state is recorded as a
 * flag in the facts and ends as a refusal, not as an error to the caller.
 */
#include "foundation/user_rights.h"

#include "foundation/system_facts.h"

#include <QFile>
#include <QStringList>

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace foundation {

namespace {

// Systems of these codes have no per-user rights to probe.
bool WithoutRights(int OsVersionCode) { return OsVersionCode == 0 || OsVersionCode == 3; }

// Administrators count only on systems that elevate them on demand (NT 6.0 on).
constexpr int FirstCodeWithAdministrators = 9;

} // namespace

LoadDriverDecision DecideLoadDriverRights(int OsVersionCode, const LoadDriverFacts& Facts)
{
    LoadDriverDecision Decision;
    if (WithoutRights(OsVersionCode) || !Facts.PrivilegeKnown || !Facts.GroupsRead)
        return Decision;

    // The first group that decides ends the scan; a guest met first wins outright.
    bool Privileged = false;
    // Order matters: with code 9, sudo then guest gives an administrator, while guest then sudo
    // gives a guest who may not load drivers, even if the capability is in effect. A group with
    // the right, such as root, also stops the scan, so a later sudo leaves IsAdmin false.
    for (const TokenGroup& Group : Facts.Groups) {
        if (Group.HasLoadDriverRight) {
            Privileged = true;
            break;
        }
        if (OsVersionCode >= FirstCodeWithAdministrators && Group.IsAdministrators) {
            Privileged = true;
            Decision.IsAdmin = true;
            break;
        }
        if (Group.IsGuests) {
            Decision.IsGuest = true;
            return Decision;
        }
    }

    // IsAdmin found by the scan survives this return, so an administrator can be reported without
    // the right to load drivers.
    if (!Facts.PrivilegeStateRead)
        return Decision;
    if (Facts.PrivilegeInUse || Facts.PrivilegeAvailable) {
        Decision.CanLoadDrivers = true;
        return Decision;
    }
    // With the capability neither effective nor permitted, the group verdict alone decides.
    Decision.CanLoadDrivers = Privileged;
    return Decision;
}

TokenGroup ClassifyGroup(unsigned Gid, const QString& Name)
{
    TokenGroup Group;
    Group.HasLoadDriverRight = Gid == 0 || Name == QLatin1String("root");
    Group.IsAdministrators =
        Name == QLatin1String("sudo") || Name == QLatin1String("wheel") || Name == QLatin1String("admin");
    Group.IsGuests =
        Name == QLatin1String("guest") || Name == QLatin1String("nogroup") || Name == QLatin1String("nobody");
    return Group;
}

void ReadLoadDriverCapability(const QString& StatusText, LoadDriverFacts& Facts)
{
    bool SawEffective = false, SawPermitted = false;
    const quint64 Bit = quint64(1) << CAP_SYS_ADMIN;
    for (const QString& Line : StatusText.split(QLatin1Char('\n'))) {
        const bool Effective = Line.startsWith(QLatin1String("CapEff:"));
        const bool Permitted = Line.startsWith(QLatin1String("CapPrm:"));
        if (!Effective && !Permitted)
            continue;
        bool Ok = false;
        // Both prefixes are 7 characters long; the rest is a hexadecimal mask, so CAP_SYS_ADMIN,
        // bit 21, is set in 0000000000200000.
        const quint64 Set = Line.mid(7).trimmed().toULongLong(&Ok, 16);
        if (!Ok)
            continue;
        if (Effective) {
            SawEffective = true;
            Facts.PrivilegeInUse = (Set & Bit) != 0;
        } else {
            SawPermitted = true;
            Facts.PrivilegeAvailable = (Set & Bit) != 0;
        }
    }
    // One line alone is not enough: a text with only CapEff counts as unread, and the flag it set
    // is cleared.
    Facts.PrivilegeStateRead = SawEffective && SawPermitted;
    if (!Facts.PrivilegeStateRead)
        Facts.PrivilegeInUse = Facts.PrivilegeAvailable = false;
}

namespace {

QString GroupName(gid_t Gid)
{
    std::vector<char> Buffer(1024);
    group Entry{};
    group* Found = nullptr;
    for (;;) {
        // ERANGE means the entry did not fit; the buffer doubles from 1024 bytes up to 1 MiB,
        // after which the group stays nameless and can match only by id 0.
        const int Error = ::getgrgid_r(Gid, &Entry, Buffer.data(), Buffer.size(), &Found);
        if (Error == ERANGE && Buffer.size() < (1u << 20)) {
            Buffer.resize(Buffer.size() * 2);
            continue;
        }
        return (Error == 0 && Found != nullptr) ? QString::fromUtf8(Found->gr_name) : QString();
    }
}

// The rights unit's start-up: its own operating-system code, the names, then the probe.
TUserRights ProbeUserRights()
{
    TUserRights Rights;
    Rights.OsVersionCode = GetOsVersionCode();
    if (!WithoutRights(Rights.OsVersionCode))
        GetUserName(Rights.CurrentUserName, Rights.CurrentUserFullName);
    // UserLoadDriverRights cannot be used here: it calls UserRights, whose static is still being
    // initialised by this function.
    const LoadDriverDecision Decision = DecideLoadDriverRights(Rights.OsVersionCode, CollectLoadDriverFacts());
    Rights.UserCanLoadDrivers = Decision.CanLoadDrivers;
    Rights.UserIsGuest = Decision.IsGuest;
    Rights.UserIsAdmin = Decision.IsAdmin;
    return Rights;
}

} // namespace

LoadDriverFacts CollectLoadDriverFacts()
{
    LoadDriverFacts Facts;
    std::vector<gid_t> Gids{::getegid()};
    const int Count = ::getgroups(0, nullptr);
    if (Count < 0) {
        Facts.GroupsRead = false;
        return Facts;
    }
    // The extra element keeps the size above zero; with size zero getgroups returns only the count
    // and fills nothing.
    std::vector<gid_t> Supplementary(std::size_t(Count) + 1);
    const int Got = ::getgroups(int(Supplementary.size()), Supplementary.data());
    if (Got < 0) {
        Facts.GroupsRead = false;
        return Facts;
    }
    for (int i = 0; i < Got; ++i) {
        // The effective group may also be listed among the supplementary ones; it keeps its first
        // place and is classified first.
        if (std::find(Gids.begin(), Gids.end(), Supplementary[std::size_t(i)]) == Gids.end())
            Gids.push_back(Supplementary[std::size_t(i)]);
    }
    for (gid_t Gid : Gids)
        Facts.Groups.push_back(ClassifyGroup(Gid, GroupName(Gid)));

    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly)) {
        Facts.PrivilegeStateRead = false;
        return Facts;
    }
    ReadLoadDriverCapability(QString::fromLatin1(Status.readAll()), Facts);
    return Facts;
}

bool UserLoadDriverRights(bool& IsGuest, bool& IsAdmin)
{
    const LoadDriverDecision Decision = DecideLoadDriverRights(UserRights().OsVersionCode, CollectLoadDriverFacts());
    IsGuest = Decision.IsGuest;
    IsAdmin = Decision.IsAdmin;
    return Decision.CanLoadDrivers;
}

void GetUserName(std::string& Name, std::string& FullName)
{
    Name.clear();
    FullName.clear();
    std::vector<char> Buffer(1024);
    passwd Entry{};
    passwd* Found = nullptr;
    for (;;) {
        const int Error = ::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found);
        if (Error == ERANGE && Buffer.size() < (1u << 20)) {
            Buffer.resize(Buffer.size() * 2);
            continue;
        }
        if (Error != 0 || Found == nullptr)
            return;
        break;
    }
    Name = Found->pw_name != nullptr ? Found->pw_name : "";
    const std::string Gecos = Found->pw_gecos != nullptr ? Found->pw_gecos : "";
    // Without a comma find gives npos and the whole field is taken; "Full Name,Room 1" gives "Full
    // Name".
    FullName = Gecos.substr(0, Gecos.find(','));
}

const TUserRights& UserRights()
{
    static const TUserRights Rights = ProbeUserRights();
    return Rights;
}

} // namespace foundation
