/*
 * Checks and builds NF-e access keys. accessKeyCheckDigit computes the modulo-11 digit over the
 * first 43 digits, and isValidAccessKey compares it with the 44th. isValidPortalAccessKey also
 * checks the state code, the month and the CNPJ inside the key. chooseAccessKey takes the portal's
 * key when there is one, and otherwise cuts the key out of the infNFe Id.
 */
#include "nfe/access_key.h"

#include "nfe/invoice_validation.h"
#include "nfe/nfe_error.h"

namespace nfe {

// Accepts a 43- or 44-digit key but reads only the first 43 digits, with weights 2 to 9 applied
// from the right.
std::optional<int> accessKeyCheckDigit(std::string_view key) {
    if (key.size() != 43 && key.size() != 44) return std::nullopt;
    for (char c : key)
        if (c < '0' || c > '9') return std::nullopt;
    int sum = 0;
    int weight = 2;
    for (int i = 42; i >= 0; --i) {
        sum += (key[i] - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    int rest = sum % 11;
    // For example, a sum of 100 leaves 1 and gives digit 0, while a sum of 105 leaves 6 and gives
    // 5.
    return rest < 2 ? 0 : 11 - rest;
}

bool isValidAccessKey(std::string_view key) {
    if (key.size() != 44) return false;
    auto digit = accessKeyCheckDigit(key);
    return digit && *digit == key[43] - '0';
}

namespace {

bool isStateCode(int code) {
    return (code >= 11 && code <= 17) || (code >= 21 && code <= 29) || (code >= 31 && code <= 33) || code == 35 ||
           (code >= 41 && code <= 43) || (code >= 50 && code <= 53) || code == 90 || code == 91;
}

}  // namespace

bool isValidPortalAccessKey(std::string_view key) {
    if (!isValidAccessKey(key)) return false;
    const int state = (key[0] - '0') * 10 + (key[1] - '0');
    const int month = (key[4] - '0') * 10 + (key[5] - '0');
    return isStateCode(state) && month >= 1 && month <= 12 && isValidCnpj(key.substr(6, 14));
}

std::string accessKeyFromId(std::string_view id) {
    if (id.size() <= 3) return {};
    // Drops the three leading characters. A shorter id gives a shorter key, and substr does not
    // throw.
    return std::string(id.substr(3, 44));
}

std::string chooseAccessKey(std::string_view portalKey, std::string_view id) {
    if (!portalKey.empty()) return std::string(portalKey);
    if (id.empty()) throw NfeError("Elemento obrigatório não encontrado no XML: infNFe/@Id");
    return accessKeyFromId(id);
}

}  // namespace nfe
