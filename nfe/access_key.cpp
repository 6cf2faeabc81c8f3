#include "nfe/access_key.h"

#include "nfe/nfe_error.h"

namespace nfe {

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
    return rest < 2 ? 0 : 11 - rest;
}

bool isValidAccessKey(std::string_view key) {
    if (key.size() != 44) return false;
    auto digit = accessKeyCheckDigit(key);
    return digit && *digit == key[43] - '0';
}

std::string accessKeyFromId(std::string_view id) {
    if (id.size() <= 3) return {};
    return std::string(id.substr(3, 44));
}

std::string chooseAccessKey(std::string_view portalKey, std::string_view id) {
    if (!portalKey.empty()) return std::string(portalKey);
    if (id.empty()) throw NfeError("Elemento obrigatório não encontrado no XML: infNFe/@Id");
    return accessKeyFromId(id);
}

}  // namespace nfe
