// Conversions of NF-e values and the code rules that need no tables.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <cmath>

#include "nfe/access_key.h"
#include "nfe/nfe_error.h"
#include "nfe/nfe_values.h"
#include "nfe/tax_rules.h"
#include "store/text.h"
#include "startup/erp_code.h"

namespace {

struct DecimalCase {
    const char* text;
    bool ok;
    double value;
};

// Switches the whole process to a Brazilian locale, whose decimal separator is a comma, and checks
// that tryParseDecimal still reads only point-decimal text. A parser that followed the locale
// would reject "1234.5" or accept "1,5" here.
TEST(NfeValues, DecimalsReadWithAPointWhateverTheLocale) {
    // A machine set to Brazilian Portuguese writes 1,5; the NF-e still means 1.5.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // setlocale with a null name only queries the locale. The result is copied into a std::string
    // because the returned pointer may be overwritten by the next setlocale call. "C" is the
    // fallback when the query gives null.
    std::string saved = previous ? previous : "C";
#ifdef _WIN32
    const char* brazil = "Portuguese_Brazil.1252";  // Windows names locales so
#else
    const char* brazil = "pt_BR.UTF-8";
#endif
    // A failing setlocale leaves the locale unchanged, so the ASSERT can end the test here with
    // nothing to restore.
    ASSERT_NE(std::setlocale(LC_ALL, brazil), nullptr)
        << "a localidade pt_BR.UTF-8 não está instalada: rode scripts/install-deps.sh";
    // Guards against a locale that exists but still uses a point, where every row would pass
    // without showing anything. The saved locale is restored first because FAIL returns from the
    // test at once.
    if (std::string(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_ALL, saved.c_str());
        FAIL() << "pt_BR.UTF-8 não usa vírgula decimal: o caso não prova nada";
    }
    // Accepted forms are an optional leading minus, digits on either side of one point, and
    // surrounding spaces: ".5" gives 0.5 and "5." gives 5. Rejected forms are empty text, a comma,
    // an exponent, inf, nan, two points, a lone sign, an inner space and a leading plus.
    const DecimalCase cases[] = {
        {"1234.5", true, 1234.5},  {"1234.50", true, 1234.5},   {"0", true, 0},
        {"10.123456", true, 10.123456}, {"-3.10", true, -3.1}, {" 7.25 ", true, 7.25},
        {".5", true, 0.5},         {"5.", true, 5},             {"", false, 0},
        {"1,5", false, 0},         {"1e3", false, 0},           {"inf", false, 0},
        {"nan", false, 0},         {"12.3.4", false, 0},        {"abc", false, 0},
        {"-", false, 0},           {"1 000", false, 0},         {"+1", false, 0},
    };
    for (const auto& c : cases) {
        auto value = nfe::tryParseDecimal(c.text);
        EXPECT_EQ(value.has_value(), c.ok) << c.text;
        // The value is compared only when the row expects success and the parse gave one. A
        // wrongly rejected row is then reported once, by the has_value check, and no empty
        // optional is dereferenced.
        if (c.ok && value) {
            EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
        }
    }
    // Puts the caller's locale back so later tests in the same process run under their original
    // settings.
    std::setlocale(LC_ALL, saved.c_str());
}

// parseDecimal throws NfeError instead of returning an empty value, and its message must contain
// both the element path and the rejected text.
TEST(NfeValues, BadNumberErrorNamesTheElement) {
    try {
        nfe::parseDecimal("12,50", "det[3]/prod/qCom");
        FAIL() << "no error";
    } catch (const nfe::NfeError& e) {
        EXPECT_NE(std::string(e.what()).find("det[3]/prod/qCom"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("12,50"), std::string::npos) << e.what();
    }
}

// Each row runs its conversion while the array is built. shortestCommaText drops trailing zeros,
// and the separator too for whole numbers ("3.000" gives "3"). twoDecimalsComma turns -0.001 into
// "0,00" with no minus. zeroFill pads to the width but leaves longer input untouched.
// freightModeToErp swaps 0→1, 1→2 and 2→0, keeps 9 and sends 3 to 9. plateText puts a hyphen after
// the third character and gives "-" for empty input.
TEST(NfeValues, TextForms) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {nfe::shortestCommaText(12.345), "12,345"},
        {nfe::shortestCommaText("12.500", "p"), "12,5"},
        {nfe::shortestCommaText("3.000", "p"), "3"},
        {nfe::shortestCommaText("0.000", "p"), "0"},
        {nfe::shortestCommaText("1234.56", "p"), "1234,56"},
        {nfe::twoDecimalsComma(10), "10,00"},
        {nfe::twoDecimalsComma(12.5), "12,50"},
        {nfe::twoDecimalsComma(-0.001), "0,00"},
        {nfe::zeroFill("1", 3, "ide/serie"), "001"},
        {nfe::zeroFill("123", 9, "ide/nNF"), "000000123"},
        {nfe::zeroFill("1234567890", 9, "ide/nNF"), "1234567890"},
        {startup::rightAlignedCode("12", 5), "   12"},
        {nfe::isoDateToDmy("2010-04-15", "ide/dEmi"), "15/04/2010"},
        {nfe::isoDateToDmy("2019-08-20T10:15:00-03:00", "ide/dhEmi"), "20/08/2019"},
        {nfe::isoDateToDmy("2024-02-29", "d"), "29/02/2024"},
        {nfe::freightModeToErp("0"), "1"},
        {nfe::freightModeToErp("1"), "2"},
        {nfe::freightModeToErp("2"), "0"},
        {nfe::freightModeToErp("9"), "9"},
        {nfe::freightModeToErp("3"), "9"},
        {nfe::plateText("ABC1234"), "ABC-1234"},
        {nfe::plateText("ABC1D23"), "ABC-1D23"},
        {nfe::plateText(""), "-"},
        {store::upperCase("cx"), "CX"},
        {store::upperLatin("ferragens são joão ç"), "FERRAGENS SÃO JOÃO Ç"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Each call must throw NfeError whose message names the element it was given. The cases are a
// letter in a number to pad, empty input, a day-first date, 29 February in a non-leap year, month
// 13, text after the date, a letter O inside a CSOSN and a comma decimal.
TEST(NfeValues, ConversionsThatMustFail) {
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[] { nfe::zeroFill("1A", 3, "ide/serie"); }, "ide/serie"},
        {[] { nfe::zeroFill("", 9, "ide/nNF"); }, "ide/nNF"},
        {[] { nfe::isoDateToDmy("15/04/2010", "ide/dEmi"); }, "ide/dEmi"},
        {[] { nfe::isoDateToDmy("2023-02-29", "ide/dEmi"); }, "ide/dEmi"},
        {[] { nfe::isoDateToDmy("2010-13-01", "ide/dEmi"); }, "ide/dEmi"},
        {[] { nfe::isoDateToDmy("2010-04-15X", "ide/dEmi"); }, "ide/dEmi"},
        {[] { nfe::cstFromCsosn("1O1", "det[1]/imposto/ICMS/ICMSSN101/CSOSN"); }, "CSOSN"},
        {[] { nfe::shortestCommaText("12,5", "transp/vol/pesoB"); }, "pesoB"},
    };
    // A call that returns normally is recorded by ADD_FAILURE, which does not abort, so the
    // remaining rows still run.
    for (const auto& [run, named] : cases) {
        try {
            run();
            ADD_FAILURE() << "no error for " << named;
        } catch (const nfe::NfeError& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    }
}

// Each supplier CFOP goes through two conversions that can differ. For example, 6405 gives 2403 as
// the item's entry CFOP but 2405 as the proposal, and an empty CFOP gives "3" from the first and
// empty text from the second.
TEST(TaxRules, CfopConversions) {
    struct Case {
        const char* in;
        const char* entry;  // item entry CFOP
        const char* digit;  // movement-type proposal
    };
    const Case cases[] = {
        {"5102", "1102", "1102"}, {"6405", "2403", "2405"}, {"5405", "1403", "1405"},
        {"5404", "1403", "1404"}, {"6101", "2101", "2101"}, {"1102", "3102", "1102"},
        {"7101", "3101", "3101"}, {"", "3", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nfe::entryCfopFromSupplier(c.in), c.entry) << c.in;
        EXPECT_EQ(nfe::exitDigitToEntry(c.in), c.digit) << c.in;
    }
    EXPECT_EQ(nfe::cfopDotted("2102"), "2.102");
    EXPECT_EQ(nfe::cfopFourDigits("1.403"), "1403");
}

// In cstFromCsosn, 101–103 give 00, 201–203 give 10, 300 gives empty text, and a leading zero
// ("0101") is still read as 101. icmsCreditFlag answers S only for 00, 10, 20 and 70 here; "0",
// 30, 60 and empty text give N.
TEST(TaxRules, CsosnToCstAndCreditFlag) {
    const std::pair<const char*, const char*> csosn[] = {
        {"101", "00"}, {"102", "00"}, {"103", "00"}, {"201", "10"}, {"202", "10"}, {"203", "10"},
        {"300", ""},   {"400", "41"}, {"500", "60"}, {"900", "90"}, {"0101", "00"},
    };
    for (const auto& [in, want] : csosn) EXPECT_EQ(nfe::cstFromCsosn(in, "x"), want) << in;
    const std::pair<const char*, const char*> flag[] = {
        {"00", "S"}, {"10", "S"}, {"20", "S"}, {"70", "S"}, {"0", "N"}, {"30", "N"}, {"60", "N"}, {"", "N"},
    };
    for (const auto& [cst, want] : flag) EXPECT_EQ(nfe::icmsCreditFlag(cst), want) << cst;
}

// keptBasePercent(41.67) is 58.33 and a zero reduction gives exactly 0, not 100. ownUseCfop gives
// x407 for CST 60, 10, 70 and 30, and x556 for 0, 20 and 41. The flag chooses the 2xxx form over
// the 1xxx one.
TEST(TaxRules, ReductionsAndOwnUseCfops) {
    EXPECT_NEAR(nfe::keptBasePercent(41.67), 58.33, 1e-9);
    EXPECT_NEAR(nfe::keptBasePercent(0.01), 0.9999, 1e-12);
    EXPECT_EQ(nfe::keptBasePercent(0), 0);
    const std::tuple<int, bool, int> cases[] = {
        {60, false, 1407}, {60, true, 2407}, {10, false, 1407}, {70, true, 2407}, {30, false, 1407},
        {0, false, 1556},  {0, true, 2556},  {20, true, 2556},  {41, false, 1556},
    };
    for (const auto& [cst, other, want] : cases) EXPECT_EQ(nfe::ownUseCfop(cst, other), want) << cst;
}

#ifndef NOTADESK_WITHOUT_XML  // the key's checks read documents, left out of that build
// A key must be 44 digits whose last digit equals the check digit computed from the first 43.
// Changing that digit, dropping a character or ending in a letter makes the key invalid. An empty
// portal key with an empty Id throws.
TEST(AccessKey, CheckDigitAndSource) {
    EXPECT_TRUE(nfe::isValidAccessKey("35100412345678000195550010000001231000001234"));
    EXPECT_FALSE(nfe::isValidAccessKey("35100412345678000195550010000001231000001235"));
    EXPECT_FALSE(nfe::isValidAccessKey("3510041234567800019555001000000123100000123"));
    EXPECT_FALSE(nfe::isValidAccessKey("3510041234567800019555001000000123100000123X"));
    EXPECT_EQ(nfe::accessKeyCheckDigit("3510041234567800019555001000000123100000123"), 4);
    // The portal's key wins over the file's Id; without one the Id gives characters 4 to 47.
    EXPECT_EQ(nfe::chooseAccessKey("11111111111111111111111111111111111111111111", "NFe222"),
              "11111111111111111111111111111111111111111111");
    EXPECT_EQ(nfe::chooseAccessKey("", "NFe35100412345678000195550010000001231000001234"),
              "35100412345678000195550010000001231000001234");
    EXPECT_THROW(nfe::chooseAccessKey("", ""), nfe::NfeError);
}
#endif

}  // namespace
