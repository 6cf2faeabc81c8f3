// Which keys the user may ask the portal for.
#include <gtest/gtest.h>

#include <string>

#include "nfe/access_key.h"

namespace {

// The key with its last digit replaced by the check digit of the first 43.
std::string withCheckDigit(std::string key) {
    // Resizing to 43 characters drops the last digit, so a 44-digit key gets its check digit
    // recomputed. The digit returned is turned into its character by adding it to '0'.
    key.resize(43);
    return key + static_cast<char>('0' + *nfe::accessKeyCheckDigit(key));
}

// Most cases rebuild the key with a correct check digit, so a refusal comes from the one part the
// label names and not from the last digit.
TEST(PortalAccessKey, RefusesWhatTheStandardRefuses) {
    const std::string real = "35100412345678000195550010000001231000001234";
    // The real key has to pass the general check first. That way each refusal below comes from the
    // changed part, not from the starting key.
    ASSERT_TRUE(nfe::isValidAccessKey(real));
    struct Case {
        const char* label;
        std::string key;
        bool valid;
    };
    const Case cases[] = {
        {"a real key", real, true},
        {"another state, year and issuer", withCheckDigit("4111121122233300018155002000045678100004567"), true},
        {"the national environment 91", withCheckDigit("9110041234567800019555001000000123100000123"), true},
        {"wrong check digit", real.substr(0, 43) + "5", false},
        {"43 digits", real.substr(0, 43), false},
        {"a letter", real.substr(0, 10) + "A" + real.substr(11), false},
        {"state 10", withCheckDigit("1010041234567800019555001000000123100000123"), false},
        {"state 34", withCheckDigit("3410041234567800019555001000000123100000123"), false},
        {"state 54", withCheckDigit("5410041234567800019555001000000123100000123"), false},
        {"month 13", withCheckDigit("3510131234567800019555001000000123100000123"), false},
        {"month 00", withCheckDigit("3510001234567800019555001000000123100000123"), false},
        {"CNPJ with a wrong check digit", withCheckDigit("3510041234567800019655001000000123100000123"), false},
        {"CNPJ of one repeated digit", withCheckDigit("3510041111111111111155001000000123100000123"), false},
    };
    // The label goes into the failure message, so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(nfe::isValidPortalAccessKey(c.key), c.valid) << c.label;
}

}  // namespace
