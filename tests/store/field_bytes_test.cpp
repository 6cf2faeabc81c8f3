// Bytes of a field that are not a clean value (a comma, blanks, signs, overflow stars, an
// impossible date) read as one answer through the table, a key expression and SQL, under the C
// locale and under one with a decimal comma (the window switches LC_NUMERIC to the user's).
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "dbf_test_support.h"
#include "store/expression.h"
#include "store/field_codec.h"
#include "store/sql_connection.h"
#include "store/whole_file.h"

namespace {

using store::Date;
using store::codec::NumberForm;

#ifdef _WIN32
// The decimal-comma locale has a different name on each platform; useLocale later checks that it
// really uses a comma.
const std::string kDecimalCommaLocale = "Portuguese_Brazil.1252";  // Windows names locales so
#else
const std::string kDecimalCommaLocale = "pt_BR.UTF-8";
#endif

// One numeric case: the bytes of an N(8,2) field, the value every read path must give, and the
// form readNumber reports for them.
struct NumberBytes {
    const char* name;
    const char* bytes;  // an N(8,2) field
    double value;
    NumberForm form;
};

const NumberBytes kNumbers[] = {
    {"Clean", "    1.50", 1.5, NumberForm::Exact},
    {"CommaEndsTheNumber", "  1,50  ", 1.0, NumberForm::Trailing},
    {"Blank", "        ", 0.0, NumberForm::Blank},
    {"Negative", "   -2.25", -2.25, NumberForm::Exact},
    {"PlusSign", "   +2.25", 2.25, NumberForm::Exact},
    {"SignAlone", "       -", 0.0, NumberForm::Unreadable},
    {"BlankAfterTheSign", "-   2.25", 0.0, NumberForm::Unreadable},
    {"OverflowStars", "********", 0.0, NumberForm::Unreadable},
    {"ExponentIsNotRead", "   1e400", 1.0, NumberForm::Trailing},
    {"Garbage", "   abc12", 0.0, NumberForm::Unreadable},
    {"LeadingPoint", "     .75", 0.75, NumberForm::Exact},
    {"PointAlone", "       .", 0.0, NumberForm::Unreadable},
    {"TrailingGarbage", "  12.5xy", 12.5, NumberForm::Trailing},
    {"SecondPointEndsTheNumber", "  1.2.3 ", 1.2, NumberForm::Trailing},
};

// One date case: the bytes of a D field and the date they hold. There is no date for empty, partly
// blank, unreadable or impossible bytes such as 29 February 2023 or month 13.
struct DateBytes {
    const char* name;
    const char* bytes;  // a D field
    std::optional<Date> date;
};

const DateBytes kDates[] = {
    {"Plain", "20241215", Date{2024, 12, 15}},
    {"LeapDay", "20240229", Date{2024, 2, 29}},
    {"NoLeapDayIn2023", "20230229", std::nullopt},
    {"ThirtyFirstOfFebruary", "20230231", std::nullopt},
    {"MonthThirteen", "20241301", std::nullopt},
    {"DayZero", "20240100", std::nullopt},
    {"Empty", "        ", std::nullopt},
    {"PartlyBlank", "2024 101", std::nullopt},
    {"Garbage", "abcdefgh", std::nullopt},
};

// Test names and messages show the case's name, not its bytes.
void PrintTo(const NumberBytes& c, std::ostream* os) { *os << c.name; }
void PrintTo(const DateBytes& c, std::ostream* os) { *os << c.name; }

// Gives the locale a label that can be used in a test name.
std::string localeLabel(const std::string& locale) { return locale == "C" ? "C" : "DecimalComma"; }

// A number as the expression language writes it, whatever the process locale.
std::string literal(double value) {
    // std::to_chars ignores the locale, so the bound 0.875 stays "0.875" even under the
    // decimal-comma locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// One table with one record whose field holds the bytes of a case, under the locale of a case.
class FieldBytes : public ::testing::Test {
protected:
    dbftest::ScratchFolder scratch;
    // The locale in force before useLocale, which TearDown restores; it stays empty when useLocale
    // did not run.
    std::string previousLocale;

    void useLocale(const std::string& locale) {
        // The returned string may be overwritten by the next setlocale call, so it is copied
        // first.
        previousLocale = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr)
            << "a localidade " << locale << " não está instalada: rode scripts/install-deps.sh";
        if (locale != "C") {
            // Proof that the locale does what these cases guard against.
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
            // strtod follows LC_NUMERIC, so reading "1,5" as 1.5 shows the comma is in force for
            // the whole process.
            ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);
        }
    }
    void TearDown() override {
        if (!previousLocale.empty()) std::setlocale(LC_ALL, previousLocale.c_str());
    }

    // Writes the table with a blank record, then puts the bytes into its field directly.
    void tableWith(char type, int width, int decimals, const char* bytes) {
        // DbfTable writes the header and one blank record itself, so only the field's bytes are
        // patched afterwards.
        dbftest::createTable(scratch.path, "VALORES", {{"VALOR", type, width, decimals}});
        store::DbfTable table;
        table.open(scratch.path, "valores");
        table.append();
        table.post();
        table.close();
        const auto file = scratch.path / "VALORES.dbf";
        std::string content = store::readWholeFile(file);
        // The header length is a little-endian 16-bit value in bytes 8 and 9. The first record
        // starts there, and one byte precedes its first field, hence headerLength + 1.
        const std::size_t headerLength =
            static_cast<unsigned char>(content[8]) | static_cast<unsigned char>(content[9]) << 8;
        content.replace(headerLength + 1, static_cast<std::size_t>(width), bytes, static_cast<std::size_t>(width));
        dbftest::writeFile(file, content);
    }

#ifndef NOTADESK_WITHOUT_SQL
    // Reads VALOR of the single record through SQL; eof here would mean the SQL path dropped the
    // record.
    store::SqlValue sqlValue() {
        store::SqlConnection connection(scratch.path);
        store::SqlQuery query(connection);
        query.add("select valor from valores");
        query.open();
        EXPECT_FALSE(query.eof());
        return query.value("valor");
    }
#endif
};

class NumberFieldBytes : public FieldBytes,
                         public ::testing::WithParamInterface<std::tuple<NumberBytes, std::string>> {};

TEST_P(NumberFieldBytes, ReadAsOneNumberOnEveryPath) {
    const auto& [c, locale] = GetParam();
    useLocale(locale);
    tableWith('N', 8, 2, c.bytes);
    // The codec classifies the bytes on its own, apart from any table.
    EXPECT_EQ(store::codec::readNumber(std::string_view(c.bytes, 8)).form, c.form);

    store::DbfTable table;
    table.open(scratch.path, "valores");
    ASSERT_FALSE(table.eof());
    EXPECT_EQ(table.number("VALOR"), c.value) << "table";
    // The text of the field is the number it reads as.
    const std::string text = table.text("VALOR");
    // A blank field's text is empty. Any other text must read back, through the locale-free
    // from_chars, as the same value, so it never holds a decimal comma or the field's stray bytes.
    if (c.form == NumberForm::Blank) {
        EXPECT_EQ(text, "");
    } else {
        // -999 stays when from_chars reads nothing, so text that cannot be read fails the
        // comparison.
        double fromText = -999;
        std::from_chars(text.data(), text.data() + text.size(), fromText);
        EXPECT_EQ(fromText, c.value) << "text '" << text << "'";
    }

    const auto key = store::Expression::compile("VALOR", table.layout());
    std::string keyBytes;
    key.key(table.rawRecord(), keyBytes);
    EXPECT_EQ(store::decodeNumericKey(keyBytes), c.value) << "key expression";
    // The filter must compare the same value: for 1.5 it tests VALOR > 1.375, which holds, and
    // VALOR > 1.625, which does not. 0.125 is exact in binary, so both bounds print without
    // rounding.
    const auto above = store::Expression::compile("VALOR > " + literal(c.value - 0.125), table.layout());
    const auto below = store::Expression::compile("VALOR > " + literal(c.value + 0.125), table.layout());
    EXPECT_TRUE(above.test(table.rawRecord())) << "filter";
    EXPECT_FALSE(below.test(table.rawRecord())) << "filter";
    table.close();

#ifndef NOTADESK_WITHOUT_SQL
    const store::SqlValue sql = sqlValue();
    const double* real = std::get_if<double>(&sql);
    // SQL must give a double even for blank or unreadable bytes, read as 0, not NULL or text.
    ASSERT_NE(real, nullptr) << "SQL gave no REAL";
    EXPECT_EQ(*real, c.value) << "SQL";
#endif
}

class DateFieldBytes : public FieldBytes,
                       public ::testing::WithParamInterface<std::tuple<DateBytes, std::string>> {};

TEST_P(DateFieldBytes, ReadAsOneDateOnEveryPath) {
    const auto& [c, locale] = GetParam();
    useLocale(locale);
    tableWith('D', 8, 0, c.bytes);

    store::DbfTable table;
    table.open(scratch.path, "valores");
    ASSERT_FALSE(table.eof());
    EXPECT_EQ(table.date("VALOR"), c.date) << "table";
    EXPECT_EQ(table.text("VALOR"), c.date ? c.date->toDmy() : "");

    std::string keyBytes;
    store::Expression::compile("VALOR", table.layout()).key(table.rawRecord(), keyBytes);
    // The numeric key of a date is its Julian day number, and with no date it is 0.
    EXPECT_EQ(store::decodeNumericKey(keyBytes), c.date ? static_cast<double>(c.date->julianDay()) : 0.0)
        << "key expression";
    store::Expression::compile("DTOS(VALOR)", table.layout()).key(table.rawRecord(), keyBytes);
    // DTOS gives the yyyymmdd text, or eight blanks when there is no date.
    EXPECT_EQ(keyBytes, c.date ? c.date->toDbf() : std::string(8, ' ')) << "DTOS";
    table.close();

#ifndef NOTADESK_WITHOUT_SQL
    const store::SqlValue sql = sqlValue();
    // SQL gives a date as ISO text, and no date as an empty value rather than a made-up date.
    if (c.date) {
        ASSERT_TRUE(std::holds_alternative<std::string>(sql)) << "SQL";
        EXPECT_EQ(std::get<std::string>(sql), c.date->toIso()) << "SQL";
    } else {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(sql)) << "SQL gave a date for the empty date";
    }
#endif
}

// Every case runs under both the C locale and the decimal-comma one, in tests named like
// Clean_DecimalComma.
INSTANTIATE_TEST_SUITE_P(Cases, NumberFieldBytes,
                         ::testing::Combine(::testing::ValuesIn(kNumbers), ::testing::Values(std::string("C"), kDecimalCommaLocale)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    localeLabel(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Cases, DateFieldBytes,
                         ::testing::Combine(::testing::ValuesIn(kDates), ::testing::Values(std::string("C"), kDecimalCommaLocale)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    localeLabel(std::get<1>(info.param));
                         });

}  // namespace
