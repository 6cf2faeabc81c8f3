#pragma once
// The 44-digit access key of an NF-e: where it comes from and its check digit.
#include <optional>
#include <string>
#include <string_view>

namespace nfe {

// The check digit (modulus 11, weights 2 to 9 from the right) of the first 43 digits of a key.
// nullopt when the text is not 43 (or 44) digits.
std::optional<int> accessKeyCheckDigit(std::string_view key);
// 44 digits whose last one is the check digit of the others.
bool isValidAccessKey(std::string_view key);

// A key the user may ask the portal for: 44 digits with the right check digit, a state code of
// the federation (11-17, 21-29, 31-33, 35, 41-43, 50-53) or of the national environments (90,
// 91), a year and a month from 01 to 12 (digits 3 to 6), and the issuer's CNPJ (digits 7 to 20)
// with valid check digits.
bool isValidPortalAccessKey(std::string_view key);

// The key of the Id attribute of infNFe: "NFe" followed by the 44 digits; characters 4 to 47.
std::string accessKeyFromId(std::string_view id);

// The key an import stores: the portal's key when one was given in this run, otherwise the
// key of the file's Id. The Id is required only when there is no portal key; throws NfeError
// when it is needed and empty.
std::string chooseAccessKey(std::string_view portalKey, std::string_view id);

}  // namespace nfe
