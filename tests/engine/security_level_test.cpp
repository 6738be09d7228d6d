/*
 * Checks which security level an encrypted document gets, first as a plain rule on algorithm and
 * key length, then by opening generated PDFs. The security step returns a level for its own
 * document and also records one process-wide; the single-threaded level test compares both, while
 * the threaded one relies on the returned level alone. Other tests cover opening by password and
 * the result when no handler is registered.
 */
#include "core/base/engine_lock.h"
#include "core/document/std_security_handler.h"
#include "quorvel/handle.h"
#include "support/fixture_pdf.h"
#include "support/row_name.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/security_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tk = qv::toolkit;
using kestrova::test::encryptedPdf;
using kestrova::test::FixtureEncryption;

namespace {

// Pages count from 1: page 2 is the last of the two-page fixture.
std::string contentsOf(const tk::Document& doc, int pageNumber)
{
    return doc.pageObject(pageNumber).get("Contents").streamBytes();
}

class SecurityLevel : public kestrova::test::EngineTest {};

} // namespace

namespace {

struct EncryptionLevel {
    const char* name;
    int algorithm, keyLength, level;
};

// Level 1 takes both a low algorithm and a short key: algorithm 1 moves to level 2 between 40 and
// 41 bits, and algorithm 2 is at level 2 even with 40.
const EncryptionLevel kEncryptionLevels[] = {
    {"V1Length40", 1, 40, 1},   {"V1Length41", 1, 41, 2},   {"V1Length128", 1, 128, 2}, {"V0Length40", 0, 40, 1},
    {"V0NoLength", 0, 0, 1},    {"V2Length40", 2, 40, 2},   {"V2NoLength", 2, 0, 2},    {"V4Length40", 4, 40, 2},
    {"V4Length128", 4, 128, 2}, {"V5Length256", 5, 256, 2},
};

// Needs no engine fixture, since the rule works on two numbers without a document.
class SecurityLevelRule : public ::testing::TestWithParam<EncryptionLevel> {};

} // namespace

TEST_P(SecurityLevelRule, FollowsAlgorithmAndKeyLength)
{
    const EncryptionLevel& c = GetParam();
    EXPECT_EQ(qv::core::encryptionLevelFor(c.algorithm, c.keyLength), c.level);
}

INSTANTIATE_TEST_SUITE_P(Encryptions, SecurityLevelRule, ::testing::ValuesIn(kEncryptionLevels),
                         kestrova::test::RowName());

namespace {

struct OpenedLevel {
    const char* name;
    FixtureEncryption encryption;
    bool authorized;
    int level;
};

// Only the unencrypted row is authorized, as the step is run without a password; the encrypted
// ones still report their level.
const OpenedLevel kOpenedLevels[] = {
    {"NoEncryption", FixtureEncryption::None, true, 0},       {"Rc4With40Bits", FixtureEncryption::Rc4_40, false, 1},
    {"Rc4With128Bits", FixtureEncryption::Rc4_128, false, 2}, {"Aes128", FixtureEncryption::Aes128, false, 2},
    {"Aes256", FixtureEncryption::Aes256, false, 2},
};

// Takes WithParamInterface rather than TestWithParam because the engine fixture already brings the
// test base class. A suite of its own is needed as GoogleTest does not let TEST_F and TEST_P share
// one.
class SecurityLevelOpened : public SecurityLevel, public ::testing::WithParamInterface<OpenedLevel> {};

} // namespace

TEST_P(SecurityLevelOpened, WithoutPasswordRecordsTheLevel)
{
    const OpenedLevel& c = GetParam();
    // No row expects 7, so a step that left the old value in place would fail below, even for the
    // unencrypted document that expects 0.
    qv::core::setEncryptionLevel(7); // the step resets it
    tk::Document doc = tk::Document::openMemory(encryptedPdf(c.encryption));
    qv::core::SecurityStep step = qv::core::runSecurityStepWithoutPassword(doc);
    EXPECT_EQ(step.authorized, c.authorized);
    EXPECT_EQ(step.level, c.level);
    EXPECT_EQ(qv::core::encryptionLevel(), c.level);
    if (c.encryption != FixtureEncryption::None) {
        EXPECT_EQ(doc.encryption().filter, "Standard");
    }
}

INSTANTIATE_TEST_SUITE_P(Encryptions, SecurityLevelOpened, ::testing::ValuesIn(kOpenedLevels),
                         kestrova::test::RowName());

TEST_F(SecurityLevel, PasswordsOpenTheDocument)
{
    for (FixtureEncryption e : {FixtureEncryption::Rc4_40, FixtureEncryption::Rc4_128, FixtureEncryption::Aes128,
                                FixtureEncryption::Aes256}) {
        std::string pdf = encryptedPdf(e);
        for (const char* password : {"user", "owner"}) {
            // Opened afresh for each password, so that "owner" is not tried on a document "user"
            // has already unlocked.
            tk::Document doc = tk::Document::openMemory(pdf);
            EXPECT_TRUE(tk::initStdSecurityHandler(doc, password));
            EXPECT_FALSE(doc.needsPassword());
            // Another try must not spoil the key of the opened document.
            EXPECT_TRUE(doc.authenticate("wrong"));
            EXPECT_EQ(doc.pageCount(), 2);
            // Finding the page's text shows that the streams still decrypt with the right key
            // after the failed try, which a page count alone would not prove.
            EXPECT_EQ(contentsOf(doc, 2).find("(Page 2)") != std::string::npos, true) << password;
        }
        // A new document is needed here, because one already opened accepts "wrong", as checked
        // above.
        tk::Document doc = tk::Document::openMemory(pdf);
        EXPECT_FALSE(tk::initStdSecurityHandler(doc, "wrong"));
        EXPECT_TRUE(doc.needsPassword());
    }
}

TEST_F(SecurityLevel, WithoutARegisteredHandlerNothingIsRecorded)
{
    // Must come before the step. The same encryption gives level 2 in the table above, so a 0 here
    // shows that the level comes from the handler.
    tk::unregisterSecurityHandlers();
    tk::Document doc = tk::Document::openMemory(encryptedPdf(FixtureEncryption::Aes256));
    qv::core::SecurityStep step = qv::core::runSecurityStepWithoutPassword(doc);
    EXPECT_FALSE(step.authorized);
    EXPECT_EQ(step.level, 0);
}

// Two opens at once on two threads each get their own level, whatever the
// process-wide value says at the time.
TEST_F(SecurityLevel, ConcurrentOpensKeepTheirOwnLevel)
{
    // The two encryptions have different levels, 1 and 2, so a level taken from the other thread
    // shows up as a mismatch.
    std::string weak = encryptedPdf(FixtureEncryption::Rc4_40);
    std::string strong = encryptedPdf(FixtureEncryption::Aes256);
    std::atomic<int> wrong{0};
    // Compares the level the step returns, not encryptionLevel(), which the other thread may have
    // just overwritten. Mismatches are counted in an atomic and checked once both threads have
    // ended.
    auto opener = [&](const std::string& pdf, int expected) {
        for (int i = 0; i < 40; ++i) {
            tk::Document doc = tk::Document::openMemory(pdf);
            if (qv::core::runSecurityStepWithoutPassword(doc).level != expected)
                ++wrong;
        }
    };
    // std::cref avoids copying the PDF into the thread; the strings stay alive because both
    // threads are joined before the test returns.
    std::thread a(opener, std::cref(weak), 1);
    std::thread b(opener, std::cref(strong), 2);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
