// Key expressions and filters over one record: the key bytes the CDX tags store and the
// conditions the screens filter by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/expression.h"

using store::Expression;
using store::ExpressionError;
using store::FieldDef;
using store::RecordLayout;

namespace {

// Renders bytes as upper-case hex pairs with single blanks between them, so a key holding zero or
// high bytes compares and prints readably; the bytes 0xC0 0x25 become "C0 25".
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Lays the fields one after another starting at offset 1, so byte 0 stays before the first field;
// with widths 6 and 12 the offsets are 1 and 7, and recordLength is 19.
RecordLayout makeLayout(std::vector<FieldDef> fields) {
    RecordLayout layout;
    layout.codePage = store::CodePage::Cp850;
    int offset = 1;
    for (const auto& f : fields) {
        layout.offsets.push_back(offset);
        offset += f.width;
    }
    layout.recordLength = offset;
    layout.fields = std::move(fields);
    return layout;
}

// A record of the layout from field values already in their stored form.
std::vector<std::uint8_t> makeRecord(const RecordLayout& layout, const std::vector<std::string>& values) {
    // Starts from an all-blank record, so a field given no value, and every field of blankRecord,
    // reads as blanks.
    std::vector<std::uint8_t> rec(static_cast<std::size_t>(layout.recordLength), ' ');
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto& f = layout.fields[i];
        std::string v = values[i];
        // Each value is padded or cut to its field width, which is why "Jose da Silva" is stored
        // in the 12-byte NOME as "Jose da Silv".
        v.resize(static_cast<std::size_t>(f.width), ' ');
        std::memcpy(rec.data() + layout.offsets[i], v.data(), v.size());
    }
    return rec;
}

class Expressions : public ::testing::Test {
protected:
    RecordLayout layout = makeLayout({{"CODIGO", 'C', 6, 0},
                                      {"NOME", 'C', 12, 0},
                                      {"VALOR", 'N', 10, 2},
                                      {"DATA", 'D', 8, 0},
                                      {"ATIVO", 'L', 1, 0},
                                      {"CODIGO_CFS", 'C', 4, 0},
                                      {"TIPO_CFS", 'C', 1, 0},
                                      {"QTD", 'N', 5, 0}});
    // Numeric fields hold right-aligned text: VALOR is 1234.56 in 10 bytes and QTD is -7 in 5.
    std::vector<std::uint8_t> record =
        makeRecord(layout, {"000123", "Jose da Silva", "   1234.56", "20240131", "T", "5102", "E", "   -7"});
    std::vector<std::uint8_t> blankRecord = makeRecord(layout, {});

    // Besides returning the key, it checks that the key's size equals the keyLength the compiled
    // expression announces, so every case that calls it also tests that invariant.
    std::string key(const std::string& text, const std::vector<std::uint8_t>& rec) {
        Expression e = Expression::compile(text, layout);
        std::string out;
        e.key(rec.data(), out);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(e.keyLength())) << text;
        return out;
    }
};

// A non-negative value gets its sign bit set (10.5 is 40 25 00.. and becomes C0 25 00..), and a
// negative one has every bit inverted (-3.0 is C0 08 00.. and becomes 3F F7 FF..). -0.0 gives the
// same key as 0.0.
TEST(NumericKeys, EncodeAsSortableBigEndianDoubles) {
    struct Case {
        double value;
        const char* bytes;
    } cases[] = {
        {10.5, "C0 25 00 00 00 00 00 00"},
        {0.0, "80 00 00 00 00 00 00 00"},
        {-0.0, "80 00 00 00 00 00 00 00"},
        {-3.0, "3F F7 FF FF FF FF FF FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(store::encodeNumericKey(c.value)), c.bytes) << c.value;
        // Decoding must give back the same value, so the transform loses nothing.
        EXPECT_EQ(store::decodeNumericKey(store::encodeNumericKey(c.value)), c.value);
    }
    // Byte order is numeric order, negatives included.
    std::vector<double> ascending = {-1e9, -3, -0.5, 0, 0.25, 3, 10.5, 1e12};
    // Keys compare as std::string, byte by byte, so each pair in the list must already be in
    // ascending order.
    for (std::size_t i = 1; i < ascending.size(); ++i)
        EXPECT_LT(store::encodeNumericKey(ascending[i - 1]), store::encodeNumericKey(ascending[i]));
}

// A date key is the numeric key of its Julian day: 31 January 2024 is 2440588 + 19753 = 2460341,
// whose double 41 42 C5 5A 80.. gets its sign bit set. An empty date and an impossible one both
// give the key of 0.
TEST(DateKeys, JulianDayAsNumericKeyAndEmptyDateAsZero) {
    EXPECT_EQ(hex(store::encodeDateKey({2024, 1, 31})), "C1 42 C5 5A 80 00 00 00");
    EXPECT_EQ(store::decodeNumericKey(store::encodeDateKey({1970, 1, 1})), 2440588.0);
    EXPECT_EQ(store::decodeNumericKey(store::encodeDateKey({1999, 12, 31})), 2451544.0);
    EXPECT_EQ(hex(store::encodeDateKey({})), "80 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(store::encodeDateKey({2023, 2, 29})), "80 00 00 00 00 00 00 00");  // not a date
}

// SUBSTR counts from 1, so SUBSTR(NOME,6,2) takes "da" from "Jose da Silv". STR with no width uses
// 10 and no decimals, rounding 1234.56 to 1235, and STR(VALOR,3) cannot fit the value, so it gives
// stars. DTOS(DATA+1) crosses the month end.
TEST_F(Expressions, KeysOfFieldsAndFunctions) {
    struct Case {
        const char* expression;
        std::string key;
    } cases[] = {
        {"CODIGO", "000123"},
        {"codigo", "000123"},
        {"UPPER(NOME)", "JOSE DA SILV"},
        {"upper(left(nome,4))", "JOSE"},
        {"LEFT(NOME,20)", "Jose da Silv"},  // never wider than its argument
        {"SUBSTR(NOME,6,2)", "da"},
        {"SUBSTRING(NOME,9)", "Silv"},
        {"SUBSTR(CODIGO,7,3)", ""},  // width 0 -> one blank of padding
        {"RIGHT(CODIGO,2)", "23"},
        {"CODIGO+NOME", "000123Jose da Silv"},
        {"RTRIM(TIPO_CFS)+CODIGO", "E000123"},
        {"TRIM(UPPER(TIPO_CFS))+CODIGO_CFS", "E5102"},
        {"ALLTRIM(NOME)", "Jose da Silv"},
        {"LTRIM(STR(QTD,4))", "-7"},
        {"STR(VALOR,10,2)", "   1234.56"},
        {"STR(VALOR)", "      1235"},
        {"STR(VALOR,3)", "***"},
        {"STR(QTD,4)", "  -7"},
        {"STR(QTD,6,1)", "  -7.0"},
        {"DTOS(DATA)", "20240131"},
        {"DTOS(DATA+1)", "20240201"},
        {"DTOS(DATA)+CODIGO", "20240131000123"},
        {"TABELA->CODIGO", "000123"},
    };
    for (const auto& c : cases) {
        Expression e = Expression::compile(c.expression, layout);
        // The cases list only the significant bytes, so the expected key is padded with blanks up
        // to keyLength. SUBSTR(CODIGO,7,3) starts past CODIGO's 6 bytes, so its key is a single
        // blank.
        std::string want = c.key;
        if (want.size() < static_cast<std::size_t>(e.keyLength())) want.resize(static_cast<std::size_t>(e.keyLength()), ' ');
        EXPECT_EQ(key(c.expression, record), want) << c.expression;
        EXPECT_EQ(e.type(), Expression::Type::Character) << c.expression;
        EXPECT_EQ(e.padByte(), ' ');
    }
    // keyLength is fixed at compile time from the layout, not from a record's contents: 1 + 6 = 7
    // even when RTRIM removes nothing, and 6 + 12 = 18.
    EXPECT_EQ(Expression::compile("RTRIM(TIPO_CFS)+CODIGO", layout).keyLength(), 7);
    EXPECT_EQ(Expression::compile("CODIGO+NOME", layout).keyLength(), 18);
}

// Numeric and date keys are 8 bytes padded with zero bytes rather than blanks. A blank VALOR or
// DATA reads as 0, DTOS of a blank date gives eight blanks, and a blank logical reads as "F".
TEST_F(Expressions, KeysOfNumbersDatesAndLogicals) {
    EXPECT_EQ(hex(key("VALOR", record)), hex(store::encodeNumericKey(1234.56)));
    EXPECT_EQ(hex(key("QTD", record)), hex(store::encodeNumericKey(-7)));
    EXPECT_EQ(hex(key("VALOR", blankRecord)), "80 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(key("DATA", record)), "C1 42 C5 5A 80 00 00 00");
    EXPECT_EQ(hex(key("DATA", blankRecord)), "80 00 00 00 00 00 00 00");
    EXPECT_EQ(key("DTOS(DATA)", blankRecord), "        ");
    EXPECT_EQ(key("ATIVO", record), "T");
    EXPECT_EQ(key("ATIVO", blankRecord), "F");
    Expression n = Expression::compile("VALOR", layout);
    EXPECT_EQ(n.keyLength(), 8);
    EXPECT_EQ(n.padByte(), '\0');
}

// Concatenation is cut at 240 bytes: 1000 + 5 would make 1005, and only the first 240 bytes of OBS
// survive, so COD never reaches the key.
TEST_F(Expressions, CharacterKeysAreCutAt240Bytes) {
    RecordLayout wide = makeLayout({{"OBS", 'C', 1000, 0}, {"COD", 'C', 5, 0}});
    Expression e = Expression::compile("OBS+COD", wide);
    EXPECT_EQ(e.keyLength(), 240);
    auto rec = makeRecord(wide, {std::string(1000, 'x'), "ABCDE"});
    std::string out;
    e.key(rec.data(), out);
    EXPECT_EQ(out, std::string(240, 'x'));
}

// The = operator ignores trailing blanks but is not a prefix match, so '' equals a blank TIPO_CFS
// while 'Jose' does not equal NOME. Both the dotted forms (.AND., .NOT., #, $) and the word forms
// (and, not in, <>) are accepted.
TEST_F(Expressions, FiltersOfTheScreens) {
    struct Case {
        const char* filter;
        bool onRecord;
        bool onBlank;
    } cases[] = {
        {" substring(CODIGO_CFS,1,1) in ('5','6','7') ", true, false},
        {" substring(CODIGO_CFS,1,1) in ('1','2','3') ", false, false},
        {"substring(CODIGO_CFS,1,1) not in ('1','2')", true, true},
        {"tipo_cfs = 'E' ", true, false},
        {"tipo_cfs = 'E  '", true, false},  // trailing blanks do not count
        {"tipo_cfs = 'S'", false, false},
        {"tipo_cfs <> 'S'", true, true},
        {"tipo_cfs != 'E'", false, true},
        {"tipo_cfs # 'E'", false, true},
        {"TIPO_CFS = ''", false, true},
        {"NOME = 'Jose'", false, false},  // not a prefix match
        {"NOME == 'Jose da Silv'", true, false},
        {"'Silv' $ NOME", true, false},
        {"CODIGO >= '000100' AND CODIGO < '000200'", true, false},
        {"CODIGO > '000123' OR TIPO_CFS = 'E'", true, false},
        {"NOT (TIPO_CFS = 'E')", false, true},
        {".NOT. TIPO_CFS = 'E' .AND. .T.", false, true},
        {"!ATIVO", false, true},
        {"ATIVO .OR. QTD < 0", true, false},
        {"VALOR > 1000 and VALOR <= 1234.56", true, false},
        {"VALOR = 0", false, true},
        {"QTD in (1, -7, 3)", true, false},
        {"DATA >= CTOD('01/01/2024')", true, false},
        {"(TIPO_CFS = 'E' or TIPO_CFS = 'S') and CODIGO_CFS <> ''", true, false},
        {"VAL(CODIGO) = 123", true, false},
    };
    for (const auto& c : cases) {
        Expression e = Expression::compile(c.filter, layout);
        // This is an ASSERT because test() throws on a non-logical expression, and the checks
        // below would then fail with an exception instead.
        ASSERT_EQ(e.type(), Expression::Type::Logical) << c.filter;
        EXPECT_EQ(e.test(record.data()), c.onRecord) << c.filter;
        EXPECT_EQ(e.test(blankRecord.data()), c.onBlank) << c.filter;
    }
}

TEST_F(Expressions, LiteralsTravelInTheTablesCodePage) {
    auto rec = makeRecord(layout, {"", "S\xC6o Jo\xC6o"});  // "São João" in CP850 bytes
    Expression e = Expression::compile("UPPER(NOME) = 'S\xC3\xA3O JO\xC3\xA3O'", layout);  // UTF-8 literal
    // UPPER maps a-z only, so the accented lower-case letters stay as they are.
    EXPECT_TRUE(e.test(rec.data()));
}

// Each bad text must throw an ExpressionError whose message contains the text; the all-blank text
// is only required to throw.
TEST_F(Expressions, ErrorsNameTheExpression) {
    const char* bad[] = {
        "FOO",                 // no such field
        "NOPE(CODIGO)",        // unknown function
        "UPPER(CODIGO",        // unclosed
        "CODIGO +",            // dangling operator
        "CODIGO + VALOR",      // text + number
        "CODIGO = 1",          // comparison across types
        "LEFT(CODIGO, QTD)",   // length must be literal
        "SUBSTR(CODIGO,0,1)",  // positions start at 1
        "'abc",                // unterminated literal
        "CODIGO ; NOME",       // stray character
        "   ",
    };
    for (const char* text : bad) {
        try {
            Expression::compile(text, layout);
            // Reached only when compile accepted a bad text.
            ADD_FAILURE() << "compiled: " << text;
        } catch (const ExpressionError& e) {
            if (std::string(text) != "   ")
                EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
    // A character expression compiles as a key but cannot serve as a condition.
    Expression key = Expression::compile("CODIGO", layout);
    EXPECT_THROW(key.test(record.data()), ExpressionError);  // not a condition
}

// Character text is not padded, so "0001" stays a 4-byte prefix, and longer text is cut to the 6
// bytes of CODIGO. Numbers accept a decimal comma, and dates accept dd/mm/yyyy or yyyymmdd.
// Unreadable text and impossible dates throw ValueError.
TEST_F(Expressions, SeekKeysFromTypedText) {
    EXPECT_EQ(Expression::compile("CODIGO", layout).seekKeyFromText("0001"), "0001");  // prefix
    EXPECT_EQ(Expression::compile("CODIGO", layout).seekKeyFromText("00012345"), "000123");
    EXPECT_EQ(hex(Expression::compile("VALOR", layout).seekKeyFromText("10,5")), "C0 25 00 00 00 00 00 00");
    EXPECT_EQ(hex(Expression::compile("VALOR", layout).seekKeyFromText("-3")), "3F F7 FF FF FF FF FF FF");
    EXPECT_EQ(hex(Expression::compile("DATA", layout).seekKeyFromText("31/01/2024")), "C1 42 C5 5A 80 00 00 00");
    EXPECT_EQ(hex(Expression::compile("DATA", layout).seekKeyFromText("20240131")), "C1 42 C5 5A 80 00 00 00");
    EXPECT_THROW(Expression::compile("VALOR", layout).seekKeyFromText("dez"), store::ValueError);
    EXPECT_THROW(Expression::compile("DATA", layout).seekKeyFromText("31/02/2024"), store::ValueError);
}

}  // namespace
