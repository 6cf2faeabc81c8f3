/*
 * Implements the code conversions declared in tax_rules.h as functions of their arguments alone;
 * only cstFromCsosn can throw, and only through zeroFill.
 */
#include "nfe/tax_rules.h"

#include "nfe/nfe_error.h"
#include "nfe/nfe_values.h"

namespace nfe {

std::string entryCfopFromSupplier(std::string_view cfop) {
    std::string out;
    if (!cfop.empty() && cfop[0] == '5') out = "1";
    else if (!cfop.empty() && cfop[0] == '6') out = "2";
    else out = "3";
    // substr(1, 3) takes at most three characters after the first: "51" keeps "1" and gives "11",
    // "5" keeps "" and gives "1", and "54051" keeps "405" and gives "1403".
    std::string_view rest = cfop.empty() ? cfop : cfop.substr(1, 3);
    if (rest == "405" || rest == "404") out += "403";
    else out += rest;
    return out;
}

std::string exitDigitToEntry(std::string_view cfop) {
    // Only the first character can change: "5102" gives "1102", while "1102" and "" come back as
    // they are.
    std::string out(cfop);
    if (!out.empty()) {
        if (out[0] == '5') out[0] = '1';
        else if (out[0] == '6') out[0] = '2';
        else if (out[0] == '7') out[0] = '3';
    }
    return out;
}

std::string cfopDotted(std::string_view fourDigits) {
    // "5" comes back as is, and "51" gives "5.1".
    if (fourDigits.size() < 2) return std::string(fourDigits);
    std::string out(fourDigits.substr(0, 1));
    out += '.';
    out += fourDigits.substr(1, 3);
    return out;
}

std::string cfopFourDigits(std::string_view dotted) {
    if (dotted.size() < 3) return std::string(dotted);
    // The second character is dropped whatever it is, so "1x102" gives "1102"; only three
    // characters after it are kept.
    std::string out(dotted.substr(0, 1));
    out += dotted.substr(2, 3);
    return out;
}

std::string cstFromCsosn(std::string_view csosn, std::string_view path) {
    std::string digits = zeroFill(csosn, 0, path);  // throws on anything but whole digits
    int code = 0;
    for (char c : digits) {
        code = code * 10 + (c - '0');
        // Accumulation stops once the code passes 100000, so a long digit string cannot overflow
        // int; the capped value matches no case and gives "". "0101" reads as 101 and gives "00".
        if (code > 100000) break;
    }
    switch (code) {
        case 101: case 102: case 103: return "00";
        case 201: case 202: case 203: return "10";
        case 400: return "41";
        case 500: return "60";
        case 900: return "90";
        default: return "";
    }
}

std::string icmsCreditFlag(std::string_view cst) {
    return cst == "00" || cst == "20" || cst == "10" || cst == "70" ? "S" : "N";
}

double keptBasePercent(double reduction) {
    // For example, a reduction of 30 keeps 70.0.
    if (reduction > 0.01) return 100.0 - reduction;
    if (reduction > 0) return 1.0 - reduction / 100.0;
    return 0;
}

int ownUseCfop(int cst, bool otherState) {
    bool substitution = cst == 10 || cst == 30 || cst == 60 || cst == 70;
    // CST 60 from another state gives 2407; CST 20 in the same state gives 1556.
    if (substitution) return otherState ? 2407 : 1407;
    return otherState ? 2556 : 1556;
}

}  // namespace nfe
