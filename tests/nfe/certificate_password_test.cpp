// Where the certificate's password comes from: the keyring, else the person once per run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "nfe/certificate_password.h"

namespace {

// Plays the person: counts prompts and returns whatever answer holds at call time. The callable
// keeps this, so the Asker must outlive it.
struct Asker {
    int asked = 0;
    std::optional<std::string> answer;
    nfe::CertificatePasswords::Ask fn() {
        return [this] {
            ++asked;
            return answer;
        };
    }
};

TEST(CertificatePasswords, AskedOncePerRunAndAgainOnlyAfterARefusal) {
    // A keyring that never has a password, so every answer comes from the person.
    nfe::CertificatePasswords passwords([](std::string_view) { return std::nullopt; });
    Asker person{0, "segredo"};
    EXPECT_EQ(passwords.get("ABC", person.fn()), "segredo");
    EXPECT_EQ(passwords.get("ABC", person.fn()), "segredo");
    EXPECT_EQ(person.asked, 1);
    // A refusal forgets the remembered password, so the next get prompts again.
    passwords.refused("ABC");
    person.answer = "outra";
    EXPECT_EQ(passwords.get("ABC", person.fn()), "outra");
    EXPECT_EQ(person.asked, 2);
    // Another certificate has its own password.
    EXPECT_EQ(passwords.get("DEF", person.fn()), "outra");
    EXPECT_EQ(person.asked, 3);
}

TEST(CertificatePasswords, CancelRemembersNothing) {
    nfe::CertificatePasswords passwords([](std::string_view) { return std::nullopt; });
    Asker person{0, std::nullopt};
    // A cancelled prompt isn't stored, so the second get prompts again and asked reaches 2.
    EXPECT_EQ(passwords.get("ABC", person.fn()), std::nullopt);
    person.answer = "segredo";
    EXPECT_EQ(passwords.get("ABC", person.fn()), "segredo");
    EXPECT_EQ(person.asked, 2);
}

TEST(CertificatePasswords, TheKeyringAnswersFirstUntilTheCertificateRefusesIt) {
    std::string askedFor;
    // Records which serial the keyring was asked for and always answers.
    nfe::CertificatePasswords passwords([&](std::string_view serial) -> std::optional<std::string> {
        askedFor = serial;
        return "do-chaveiro";
    });
    Asker person{0, "digitada"};
    EXPECT_EQ(passwords.get("ABC", person.fn()), "do-chaveiro");
    EXPECT_EQ(askedFor, "ABC");
    EXPECT_EQ(person.asked, 0);
    passwords.refused("ABC");
    // After a refusal the keyring is passed over and the person is asked.
    EXPECT_EQ(passwords.get("ABC", person.fn()), "digitada");
    EXPECT_EQ(person.asked, 1);
}

TEST(CertificatePasswords, NoSessionBusMeansNoKeyring) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because the pointer from getenv may not survive unsetenv.
    const std::string saved = bus ? bus : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(nfe::passwordFromKeyring("ABC"), std::nullopt);
    // Restored only when it was set before.
    if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

}  // namespace
