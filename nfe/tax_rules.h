#pragma once
// Rules of the entry import that need nothing but the NF-e's own codes: CFOP forms and the
// exit-to-entry conversions, CSOSN to CST, the ICMS credit flag, base reductions and the
// own-use CFOPs.
#include <string>
#include <string_view>

namespace nfe {

// The entry CFOP of an item from the supplier's CFOP: first digit 5 -> 1, 6 -> 2, anything else
// -> 3; the other three digits stay, but 405 and 404 become 403 (5405 -> 1403, 1102 -> 3102).
// An item without CFOP gets "3".
std::string entryCfopFromSupplier(std::string_view cfop);

// The first digit turned from exit to entry (5 -> 1, 6 -> 2, 7 -> 3); any other first digit and
// the rest stay (the movement-type proposal).
std::string exitDigitToEntry(std::string_view cfop);

// "1102" -> "1.102"; "1.102" -> "1102". Texts too short to convert come back as they are.
std::string cfopDotted(std::string_view fourDigits);
std::string cfopFourDigits(std::string_view dotted);

// CST of a Simples Nacional CSOSN: 101/102/103 -> "00", 201/202/203 -> "10", 400 -> "41",
// 500 -> "60", 900 -> "90", any other whole number -> "". Throws NfeError naming path when the
// CSOSN is not a whole number.
std::string cstFromCsosn(std::string_view csosn, std::string_view path);

// "S" when the ICMS credit is taken: CST 00, 20, 10 or 70.
std::string icmsCreditFlag(std::string_view cst);

// Percent of a base kept after a reduction r: r > 0.01 -> 100 - r; 0 < r <= 0.01 -> 1 - r/100;
// otherwise 0 (no reduction).
double keptBasePercent(double reduction);

// The own-use ("Uso Consumo") entry CFOP for an ICMS CST: 10, 30, 60, 70 -> 1407 (2407 from
// another state); any other -> 1556 (2556).
int ownUseCfop(int cst, bool otherState);

}  // namespace nfe
