// Field values: numbers rounded and right-aligned or refused, dates, logicals, code pages.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "dbf_test_support.h"
#include "store/codepage.h"
#include "store/date.h"

namespace {

using store::DbfTable;

// The numeric fields cover widths from 4 to 18 so that rounding, signs and overflow can be tried
// at each edge. The table is opened under a lowercase name.
class FieldWrites : public ::testing::Test {
protected:
    dbftest::ScratchFolder scratch;
    DbfTable table;
    void SetUp() override {
        dbftest::createTable(scratch.path, "VALORES",
                             {{"N10_2", 'N', 10, 2}, {"N12_2", 'N', 12, 2}, {"N5_0", 'N', 5, 0},
                              {"N6_2", 'N', 6, 2}, {"N4_2", 'N', 4, 2}, {"N18_4", 'N', 18, 4},
                              {"DATA", 'D', 8, 0}, {"ATIVO", 'L', 1, 0}, {"NOME", 'C', 12, 0}});
        table.open(scratch.path, "valores");
    }
};

struct NumberCase {
    const char* field;
    // The active alternative chooses the setter: a double goes to setNumber, an integer to
    // setInteger and text to setText.
    std::variant<double, std::int64_t, const char*> value;
    const char* stored;  // nullptr: the write must be refused
};

TEST_F(FieldWrites, NumbersAreRoundedHalfAwayFromZeroAndNeverCut) {
    // The value 1.005 stores as 1.01 even though it is not exact as a double, and -0.004 rounds to
    // zero without a sign. 999.995 rounds to 1000.00, which needs seven characters in a width of
    // six, so it is refused. In N4_2, -0.5 drops the leading zero to fit. In text, "1.234,56"
    // reads dots as thousands and the comma as decimal, an empty string leaves the field blank,
    // and "12345678.9" needs eleven characters.
    const NumberCase cases[] = {
        {"N10_2", 12.34, "     12.34"},
        {"N12_2", -3.0, "       -3.00"},
        {"N10_2", 1.005, "      1.01"},
        {"N10_2", -1.005, "     -1.01"},
        {"N5_0", 2.5, "    3"},
        {"N5_0", -2.5, "   -3"},
        {"N6_2", -0.004, "  0.00"},
        {"N12_2", 0.1 + 0.2, "        0.30"},
        {"N6_2", 999.994, "999.99"},
        {"N6_2", 999.995, nullptr},  // rounds to 1000.00: seven characters
        {"N6_2", 1000.0, nullptr},
        {"N5_0", 123456.0, nullptr},
        {"N5_0", 99999.4, "99999"},
        {"N4_2", -0.5, "-.50"},
        {"N4_2", 0.5, "0.50"},
        {"N18_4", 123456789.12345, "    123456789.1235"},
        {"N5_0", std::int64_t{99999}, "99999"},
        {"N5_0", std::int64_t{-9999}, "-9999"},
        {"N5_0", std::int64_t{-99999}, nullptr},
        {"N10_2", std::int64_t{7}, "      7.00"},
        {"N10_2", "1.234,56", "   1234.56"},
        {"N10_2", "1,5", "      1.50"},
        {"N10_2", " -12.345 ", "    -12.35"},
        {"N10_2", "1.234.567", "1234567.00"},
        {"N10_2", "", "          "},
        {"N10_2", "12a", nullptr},
        {"N10_2", "12345678.9", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- case stored as " + (c.stored ? c.stored : "(refused)"));
        // Each case appends a fresh blank record and the cancel discards it, so refusals can be
        // checked against a blank field.
        table.append();
        auto write = [&] {
            if (auto* d = std::get_if<double>(&c.value)) table.setNumber(c.field, *d);
            else if (auto* i = std::get_if<std::int64_t>(&c.value)) table.setInteger(c.field, *i);
            else table.setText(c.field, std::get<const char*>(c.value));
        };
        int index = table.fieldIndex(c.field);
        if (c.stored) {
            write();
            EXPECT_EQ(table.raw(index), c.stored);
        } else {
            EXPECT_THROW(write(), store::ValueError);
            EXPECT_TRUE(table.isBlank(index)) << "a refused value must leave the field as it was";
        }
        table.cancel();
    }
}

TEST_F(FieldWrites, TooWideNumberNamesFieldAndTable) {
    table.append();
    try {
        // The field name is given in lowercase; the message must still carry the field's stored
        // name and the table's name.
        table.setNumber("n5_0", 123456);
        FAIL() << "no error";
    } catch (const store::ValueError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("N5_0"), std::string::npos) << what;
        EXPECT_NE(what.find("VALORES"), std::string::npos) << what;
    }
}

TEST_F(FieldWrites, NumbersReadBackAsWritten) {
    table.append();
    table.setNumber("N12_2", -1234.5);
    table.setInteger("N5_0", 4321);
    table.post();
    table.first();
    EXPECT_DOUBLE_EQ(table.number("N12_2"), -1234.5);
    EXPECT_EQ(table.text("N12_2"), "-1234.50");
    EXPECT_EQ(table.integer("N5_0"), 4321);
    // A blank numeric field reads as empty text and as zero, and only isBlank tells it apart from
    // a stored 0.
    EXPECT_EQ(table.text("N10_2"), "");
    EXPECT_EQ(table.number("N10_2"), 0.0);
    EXPECT_TRUE(table.isBlank("N10_2"));
}

TEST_F(FieldWrites, DatesAndLogicals) {
    struct DateCase {
        const char* input;
        const char* stored;  // nullptr: refused
        const char* shown;
    };
    // Day-first, ISO and eight-digit forms are accepted, single-digit day and month are padded,
    // and empty input stores eight spaces. 29/02/2023 is refused because 2023 is not a leap year.
    const DateCase cases[] = {
        {"31/01/2024", "20240131", "31/01/2024"}, {"2024-02-29", "20240229", "29/02/2024"},
        {"20231231", "20231231", "31/12/2023"},   {"1/2/2024", "20240201", "01/02/2024"},
        {"", "        ", ""},                     {"29/02/2023", nullptr, ""},
        {"32/01/2024", nullptr, ""},              {"2024-13-01", nullptr, ""},
        {"ontem", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        table.append();
        if (c.stored) {
            table.setText("DATA", c.input);
            EXPECT_EQ(table.raw(table.fieldIndex("DATA")), c.stored);
            EXPECT_EQ(table.text("DATA"), c.shown);
        } else {
            EXPECT_THROW(table.setText("DATA", c.input), store::ValueError);
        }
        table.cancel();
    }
    table.append();
    table.setDate("DATA", store::Date{2024, 3, 1});
    table.setLogical("ATIVO", true);
    table.post();
    table.first();
    ASSERT_TRUE(table.date("DATA").has_value());
    EXPECT_EQ(table.date("DATA")->toIso(), "2024-03-01");
    // A date field also reads as a date-time whose date part is the stored date.
    EXPECT_EQ(table.dateTime("DATA")->date, (store::Date{2024, 3, 1}));
    EXPECT_TRUE(table.logical("ATIVO"));
    EXPECT_EQ(table.text("ativo"), "T");
    table.edit();
    table.setText("ATIVO", "N");
    // Passing nullopt clears the date, which then reads as absent.
    table.setDate("DATA", std::nullopt);
    table.post();
    EXPECT_FALSE(table.logical("ATIVO"));
    EXPECT_FALSE(table.date("DATA").has_value());
    table.append();
    EXPECT_THROW(table.setText("ATIVO", "talvez"), store::ValueError);
    // setDate checks the calendar as setText does.
    EXPECT_THROW(table.setDate("DATA", store::Date{2023, 2, 29}), store::ValueError);
    table.cancel();
}

TEST_F(FieldWrites, MissingFieldNamesFieldAndTable) {
    EXPECT_FALSE(table.hasField("PRECO"));
    EXPECT_TRUE(table.hasField("nome"));
    try {
        (void)table.text("PRECO");
        FAIL() << "no error";
    } catch (const store::MissingFieldError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("PRECO"), std::string::npos) << what;
        EXPECT_NE(what.find("VALORES"), std::string::npos) << what;
    }
    EXPECT_THROW(table.setText("PRECO", "x"), store::MissingFieldError);
}

TEST(Dates, ParseAndJulianDays) {
    struct Case {
        const char* text;
        bool valid;
        long julian;
    };
    // 29/02/1900 is refused because 1900 is not a leap year, while 2000 is. Unlike setText,
    // parseDate refuses "2024-1-31" and two-digit years.
    const Case cases[] = {
        {"01/01/1970", true, 2440588}, {"1999-12-31", true, 2451544}, {"20240131", true, 2460341},
        {"29/02/2000", true, 2451604}, {"29/02/1900", false, 0},      {"00/01/2024", false, 0},
        {"2024-1-31", false, 0},       {"31/01/24", false, 0},        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = store::parseDate(c.text);
        ASSERT_EQ(d.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(d->julianDay(), c.julian);
        EXPECT_EQ(store::Date::fromJulianDay(c.julian), *d);
    }
    // Every 97th day from 1900 to 2100 must convert to a valid date and back to the same day.
    for (long jd = 2415021; jd < 2488070; jd += 97) {  // 1900 to 2100
        store::Date d = store::Date::fromJulianDay(jd);
        ASSERT_TRUE(d.valid()) << jd;
        ASSERT_EQ(d.julianDay(), jd);
    }
}

TEST(CodePages, EveryByteSurvivesTheRoundTripAndAccentsLandRight) {
    for (auto page : {store::CodePage::Cp850, store::CodePage::Cp1252}) {
        // Every byte from 1 to 255 must come back unchanged after converting to UTF-8 and back, in
        // both pages.
        for (int b = 1; b < 256; ++b) {
            std::string byte(1, static_cast<char>(b));
            ASSERT_EQ(store::fromUtf8(store::toUtf8(byte, page), page), byte) << "byte " << b;
        }
    }
    struct Case {
        const char* utf8;
        const char* cp850;
        const char* cp1252;
    };
    // A character that a page lacks becomes "?".
    const Case cases[] = {
        {"Ç", "\x80", "\xC7"}, {"ã", "\xC6", "\xE3"}, {"õ", "\xE4", "\xF5"}, {"é", "\x82", "\xE9"},
        {"Á", "\xB5", "\xC1"}, {"º", "\xA7", "\xBA"}, {"€", "?", "\x80"},   {"日", "?", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(store::fromUtf8(c.utf8, store::CodePage::Cp850), c.cp850);
        EXPECT_EQ(store::fromUtf8(c.utf8, store::CodePage::Cp1252), c.cp1252);
        // The reverse conversion is checked only where the page has the character.
        if (std::string(c.cp850) != "?") {
            EXPECT_EQ(store::toUtf8(c.cp850, store::CodePage::Cp850), c.utf8);
        }
    }
    EXPECT_EQ(store::codePageFromMark(store::codePageMark(store::CodePage::Cp850)), store::CodePage::Cp850);
    EXPECT_EQ(store::codePageMark(store::CodePage::Cp1252), 0x03);
    EXPECT_EQ(store::codePageFromName("OEM"), store::CodePage::Cp850);
}

TEST_F(FieldWrites, CharacterFieldsConvertToTheTablePageAndCutAtTheWidth) {
    table.append();
    // The text is converted to CP850 and cut at the field's twelve characters, so " demais" is
    // dropped.
    table.setText("NOME", "AÇÃO é ótima demais");
    EXPECT_EQ(table.raw(table.fieldIndex("NOME")), "A\x80\xC7O \x82 \xA2tima");
    EXPECT_EQ(table.text("NOME"), "AÇÃO é ótima");
    table.setText("NOME", "Zé");
    // A shorter value is padded with spaces to the full width.
    EXPECT_EQ(table.raw(table.fieldIndex("NOME")), "Z\x82          ");
    table.cancel();
}

}  // namespace
