/*
 * Checks who may load drivers in three layers: the decision from given facts, the reading of facts
 * from Linux groups and capability text, and the values for the running process.
 * DecideLoadDriverRights works from its arguments, so its table can cover system codes and group
 * orders that this machine does not have. The last two tests query the real process and compare
 * with what the system calls report, so their expectations depend on the user who runs them.
 */
#include "foundation/user_rights.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using foundation::DecideLoadDriverRights;
using foundation::LoadDriverFacts;
using foundation::TokenGroup;

// The three flags stand for the load-driver right, administrators and guests, in that order.
constexpr TokenGroup Plain{};
constexpr TokenGroup Privileged{true, false, false};
constexpr TokenGroup Admins{false, true, false};
constexpr TokenGroup Guests{false, false, true};

// The other facts keep their defaults, which count as known and successfully read; otherwise the
// rows with a privileged group could not expect true.
LoadDriverFacts WithGroups(std::vector<TokenGroup> Groups)
{
    LoadDriverFacts Facts;
    Facts.Groups = std::move(Groups);
    return Facts;
}

// Groups are walked in order and the first one that counts decides: {Guests, Admins} is a guest,
// {Admins, Guests} an administrator. Administrators count from code 9 on; below that they are
// skipped and the walk goes on, so at code 6 a guest group after them still decides. A guest
// result also beats a privilege in use.
TEST(LoadDriverRightsTest, DecisionTable)
{
    struct Case {
        const char* Name;
        int OsCode;
        LoadDriverFacts Facts;
        bool Can, Guest, Admin;
    };
    LoadDriverFacts InUse = WithGroups({Plain});
    InUse.PrivilegeInUse = true;
    LoadDriverFacts Available = WithGroups({Plain});
    Available.PrivilegeAvailable = true;
    LoadDriverFacts GuestButInUse = WithGroups({Guests});
    GuestButInUse.PrivilegeInUse = true;
    LoadDriverFacts Unknown = WithGroups({Privileged});
    Unknown.PrivilegeKnown = false;
    LoadDriverFacts Unread = WithGroups({Privileged});
    Unread.GroupsRead = false;
    LoadDriverFacts StateUnread = WithGroups({Privileged});
    StateUnread.PrivilegeStateRead = false;
    // As many rights as the facts can express, so the refusals for codes 0 and 3 can come from the
    // code alone.
    LoadDriverFacts Everything = WithGroups({Privileged, Admins});
    Everything.PrivilegeInUse = true;

    const Case Cases[] = {
        {"no groups", 12, WithGroups({}), false, false, false},
        {"plain groups", 12, WithGroups({Plain, Plain}), false, false, false},
        {"guest before privileged", 12, WithGroups({Plain, Guests, Privileged}), false, true, false},
        {"privileged before guest", 12, WithGroups({Privileged, Guests}), true, false, false},
        {"admin before guest", 12, WithGroups({Admins, Guests}), true, false, true},
        {"guest before admin", 12, WithGroups({Guests, Admins}), false, true, false},
        {"privileged stops before admin", 12, WithGroups({Privileged, Admins}), true, false, false},
        {"admins on the first code that has them", 9, WithGroups({Admins}), true, false, true},
        {"admins ignored before that", 8, WithGroups({Admins}), false, false, false},
        {"admins ignored, guest after them counts", 6, WithGroups({Admins, Guests}), false, true, false},
        {"privilege in use", 12, InUse, true, false, false},
        {"privilege could be put in effect", 12, Available, true, false, false},
        {"guest wins over a privilege in use", 12, GuestButInUse, false, true, false},
        {"first 9x code has no rights", 0, Everything, false, false, false},
        {"last 9x code has no rights", 3, Everything, false, false, false},
        {"other 9x codes are probed", 1, WithGroups({Privileged}), true, false, false},
        {"privilege unknown", 12, Unknown, false, false, false},
        {"groups unreadable", 12, Unread, false, false, false},
        {"privilege state unreadable", 12, StateUnread, false, false, false},
    };
    for (const Case& C : Cases) {
        const auto Decision = DecideLoadDriverRights(C.OsCode, C.Facts);
        EXPECT_EQ(Decision.CanLoadDrivers, C.Can) << C.Name;
        EXPECT_EQ(Decision.IsGuest, C.Guest) << C.Name;
        EXPECT_EQ(Decision.IsAdmin, C.Admin) << C.Name;
    }
}

// Group 0 has the right by its number, even with an empty name. The other groups are recognised by
// name and with case respected, so "Sudo" is an ordinary group.
TEST(LoadDriverRightsTest, LinuxGroupsAndCapabilities)
{
    struct GroupCase {
        unsigned Gid;
        const char* Name;
        bool Right, Admin, Guest;
    } const Groups[] = {
        {0, "root", true, false, false},     {0, "", true, false, false},
        {27, "sudo", false, true, false},    {10, "wheel", false, true, false},
        {4, "admin", false, true, false},    {65534, "nogroup", false, false, true},
        {1001, "guest", false, false, true}, {65534, "nobody", false, false, true},
        {100, "users", false, false, false}, {1000, "Sudo", false, false, false},
    };
    for (const GroupCase& G : Groups) {
        const TokenGroup Got = foundation::ClassifyGroup(G.Gid, QString::fromUtf8(G.Name));
        EXPECT_EQ(Got.HasLoadDriverRight, G.Right) << G.Gid << G.Name;
        EXPECT_EQ(Got.IsAdministrators, G.Admin) << G.Name;
        EXPECT_EQ(Got.IsGuests, G.Guest) << G.Name;
    }

    // What counts is bit 21 (0x200000, CAP_SYS_ADMIN): in CapEff it means in use, in CapPrm
    // available. Bit 16 (0x10000) alone gives neither. If one of the two lines is missing or is
    // not hexadecimal, the state counts as unread.
    struct CapabilityCase {
        const char* Status;
        bool Read, InUse, Available;
    } const Capabilities[] = {
        {"Name:\tx\nCapInh:\t0000000000000000\nCapPrm:\t000001ffffffffff\nCapEff:\t000001ffffffffff\n", true, true,
         true},
        {"CapPrm:\t0000000000200000\nCapEff:\t0000000000000000\n", true, false, true},
        {"CapPrm:\t0000000000010000\nCapEff:\t0000000000010000\n", true, false, false}, // module loading alone
        {"CapPrm:\t00000000a80425fb\nCapEff:\t00000000a80425fb\n", true, false, false}, // a container's default set
        {"CapPrm:\t0000000000000000\n", false, false, false},
        {"CapEff:\tzz\nCapPrm:\t0\n", false, false, false},
    };
    for (const CapabilityCase& C : Capabilities) {
        LoadDriverFacts Facts;
        foundation::ReadLoadDriverCapability(QString::fromLatin1(C.Status), Facts);
        EXPECT_EQ(Facts.PrivilegeStateRead, C.Read) << C.Status;
        EXPECT_EQ(Facts.PrivilegeInUse, C.InUse) << C.Status;
        EXPECT_EQ(Facts.PrivilegeAvailable, C.Available) << C.Status;
    }
}

TEST(LoadDriverRightsTest, CollectedFactsDescribeThisProcess)
{
    const LoadDriverFacts Facts = foundation::CollectLoadDriverFacts();
    ASSERT_TRUE(Facts.GroupsRead);
    EXPECT_TRUE(Facts.PrivilegeStateRead);
    ASSERT_FALSE(Facts.Groups.empty());
    // The effective group comes first.
    EXPECT_EQ(Facts.Groups.front().HasLoadDriverRight, ::getegid() == 0);
    // Both ids are needed: the right comes from group 0 standing first, which user 0 with another
    // effective group would not have.
    if (::geteuid() == 0 && ::getegid() == 0) {
        EXPECT_TRUE(DecideLoadDriverRights(12, Facts).CanLoadDrivers) << "root may load drivers";
    }
}

TEST(LoadDriverRightsTest, UnitVariablesDescribeThisUser)
{
    const foundation::TUserRights& Rights = foundation::UserRights();
    // The same address twice means one shared object, not a new probe on each call.
    EXPECT_EQ(&Rights, &foundation::UserRights()) << "probed once";
    EXPECT_EQ(Rights.OsVersionCode, 12);
    const passwd* Entry = ::getpwuid(::geteuid());
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Rights.CurrentUserName, Entry->pw_name);
    // The full name is the part before the first comma. Without a comma, find gives npos and
    // substr keeps the whole text.
    const std::string Gecos = Entry->pw_gecos ? Entry->pw_gecos : "";
    EXPECT_EQ(Rights.CurrentUserFullName, Gecos.substr(0, Gecos.find(',')));
    EXPECT_EQ(Rights.CurrentUserFullName.find(','), std::string::npos);

    // Starting from true lets an output that was not written show up whenever the stored flag is
    // false.
    bool IsGuest = true, IsAdmin = true;
    EXPECT_EQ(foundation::UserLoadDriverRights(IsGuest, IsAdmin), Rights.UserCanLoadDrivers);
    EXPECT_EQ(IsGuest, Rights.UserIsGuest);
    EXPECT_EQ(IsAdmin, Rights.UserIsAdmin);
}

} // namespace
