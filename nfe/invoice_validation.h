#pragma once
// What an NF-e may hold before any of it reaches the ERP's books. Files come from suppliers and
// portals, so anything in them may be hostile or broken: the reader runs validateInvoice on the
// whole document before it writes a single field, and a refusal leaves every table as it was.
//
// Checked: identifiers (CNPJ, CPF, the access key and the parts of it the document repeats),
// fixed-digit codes, numbers (never negative, within the layout's digits), and every text
// (valid UTF-8, no control characters). Each refusal is an NfeError in Portuguese naming the
// element and showing its value, cut for display.
#include <string>
#include <string_view>

#include "nfe/nfe_document.h"

namespace nfe {

// 14 digits whose last two are the check digits (modulus 11) of the first twelve.
bool isValidCnpj(std::string_view cnpj);
// 11 digits whose last two are the check digits of the first nine.
bool isValidCpf(std::string_view cpf);

// A value as a message shows it: at most 40 characters, then "..."; control characters as
// "&#N;" and bytes that are not UTF-8 as "\xNN", so what was refused can be seen.
std::string displayValue(std::string_view text);

// Throws NfeError at the first value the ERP must not hold. portalKey is the key the portal
// supplied for this run (empty when none); it replaces the Id's key, which is then not checked.
void validateInvoice(const Invoice& invoice, std::string_view portalKey);

// The element and value of a refusal: "<what> em <path>: \"<value>\"".
[[noreturn]] void refuseValue(const Value& value, std::string_view what);

// The refusal of a code or identifier longer than the field that keeps it (width characters):
// cut, two different ones could be stored as the same. Names and descriptions are cut instead.
[[noreturn]] void refuseLongerThanField(const Value& value, std::string_view field, int width);

}  // namespace nfe
