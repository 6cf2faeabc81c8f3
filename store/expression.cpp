/*
 * Compiles an xBase-style expression text against a table's record layout into a flat array of
 * typed nodes, then evaluates that array over raw record bytes to build index keys or test
 * filters. Parser reads tokens by recursive descent, checks operand types as each node is built,
 * resolves field names to byte offsets and widths, and reserves scratch string pairs for nodes
 * that need temporary text. Expression::Impl owns the nodes, the root index, the result type and
 * the key length. evalChar, evalNum and evalBool recurse over child indexes and read fields
 * straight from the record. key, test and seekKeyFromText need a compiled expression, and numeric
 * and date keys share one 8-byte encoding whose byte order follows numeric order.
 */
#include "store/expression.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "store/codepage.h"
#include "store/field_codec.h"
#include "store/text.h"

namespace store {

namespace {

// Upper bound on a character key's length; compile clamps a character expression's static width to
// between 1 and this value.
constexpr int kMaxKeyLength = 240;
// Julian day number of a D field's bytes; 0 for the empty date.
double julianOfDbfDate(const std::uint8_t* p) {
    // Bytes the codec cannot decode as a date also give 0, so an unreadable date sorts and
    // compares like the empty one.
    const auto date = codec::decodeDate(reinterpret_cast<const char*>(p));
    return date ? static_cast<double>(date->julianDay()) : 0.0;
}

// Reads a numeric field's width bytes through the codec and keeps only the value member of its
// result.
double numberOf(const std::uint8_t* p, int width) {
    return codec::readNumber(reinterpret_cast<const char*>(p), static_cast<std::size_t>(width)).value;
}
// The same reading applied to text: used by VAL(), by number tokens and by numeric seek text.
double numberOf(std::string_view text) { return codec::readNumber(text).value; }

// Powers of ten for scaling by a decimal count; appendStr clamps dec to 0..15, which keeps the
// index inside this table.
const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Identifier letters are ASCII only; outside a string, a byte of 0x80 or above fails as an
// unexpected character.
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
// Drops trailing spaces only, not tabs; comparisons and date parsing rely on it to ignore a
// field's blank padding.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// One operation per node; the parser picks the field, date and arithmetic variants from operand
// types, so evaluation never re-checks types.
enum class Op : std::uint8_t {
    FieldC, FieldN, FieldD, FieldL,
    LitC, LitN, LitL,
    Concat, Upper, Lower, Left, Right, Substr, Str, Dtos, Rtrim, Ltrim, Alltrim,
    Val, Ctod, Add, Sub, Mul, Div, Neg, DatePlus, DateMinus, DateDiff,
    Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains, In, NotIn,
    And, Or, Not,
};

using Type = Expression::Type;

// A node of the compiled expression; a and b carry per-op integers, for example a field's offset
// and width, the LEFT/RIGHT length, the SUBSTR start and length, or the STR length and decimals.
struct Node {
    explicit Node(Op o) : op(o) {}
    Op op;
    Type type = Type::Character;
    int width = 0;   // static width of a character value (its largest length)
    int a = 0;       // field offset / start / length, per op
    int b = 0;       // field width / length / decimals, per op
    // Index of the first of two consecutive strings in Impl::scratch, or -1 for nodes that
    // evaluate without temporary text.
    int scratch = -1;
    // A numeric literal's value; for a logical literal 1 means true and 0 false.
    double number = 0;
    std::string text;       // character literal, in the table's code page
    // Children are added before their parent, so each index here is smaller than the node's own
    // index.
    std::vector<int> kids;  // indexes into the node array
};

}  // namespace

// Compiled state behind Expression; compile fills nodes, root, type and keyLength once, and
// afterwards only the scratch buffers change.
struct Expression::Impl {
    std::string text;
    std::vector<Node> nodes;
    int root = -1;
    Type type = Type::Character;
    // Exact length of every key that key() produces: 8 for numeric and date, 1 for logical, the
    // clamped width for character.
    int keyLength = 0;
    // Code page of the table, used to convert UTF-8 seek text into the same bytes that the records
    // hold.
    CodePage codePage = CodePage::None;
    // Mutable so that const evaluation can reuse these buffers; each evaluation overwrites them,
    // so one Expression evaluates one record at a time.
    mutable std::vector<std::string> scratch;

    // ---- evaluation -------------------------------------------------------------------------
    void evalChar(int n, const std::uint8_t* rec, std::string& out) const;
    // Returns dates as Julian day numbers, so date arithmetic and date comparison are plain double
    // arithmetic.
    double evalNum(int n, const std::uint8_t* rec) const;
    bool evalBool(int n, const std::uint8_t* rec) const;
    // Three-way result (-1, 0, 1) for a comparison node, with the method chosen by the type of its
    // left operand.
    int compare(const Node& node, const std::uint8_t* rec) const;
    // Both sides of a character operator, each into one of the node's two scratch buffers.
    std::pair<const std::string*, const std::string*> evalCharPair(const Node& node, const std::uint8_t* rec) const;
    bool equalValues(int left, int right, const std::uint8_t* rec, int scratchA, int scratchB) const;
};

namespace {

void appendStr(double value, int len, int dec, std::string& out) {
    // Rounded half away from zero, right-aligned in len; asterisks when it does not fit, as
    // xBase's STR() does (the index key keeps its length).
    char buf[64];
    // Digits are written backwards from the end of buf; at most 18 digits, a point and a sign need
    // far less than 64 bytes.
    int pos = 64;
    // A non-positive length appends nothing at all, not even asterisks.
    if (len <= 0) return;
    if (dec < 0) dec = 0;
    if (dec > 15) dec = 15;
    bool negative = value < 0;
    // Example: 3.14159 with dec 2 scales to 314.159 and rounds to 314.
    double scaled = std::round(std::fabs(value) * kPow10[dec]);
    // Scaled values of 1e18 or more, and NaN, which fails every comparison, cannot be converted to
    // uint64, so they become asterisks.
    if (!(scaled < 1e18)) {
        out.append(static_cast<std::size_t>(len), '*');
        return;
    }
    auto v = static_cast<std::uint64_t>(scaled);
    // A value that rounds to zero loses its sign, so -0.001 with two decimals gives 0.00, not
    // -0.00.
    if (v == 0) negative = false;
    int written = 0;
    // Tracing 314 at dec 2: 4 and 1 go first, the point goes in once two digits are written, then
    // 3 gives 3.14; the written <= dec test keeps leading zeros, so 5 at dec 2 gives 0.05.
    do {
        if (written == dec && dec > 0) buf[--pos] = '.';
        buf[--pos] = static_cast<char>('0' + v % 10);
        v /= 10;
        ++written;
    } while (v != 0 || written <= dec);
    if (negative) buf[--pos] = '-';
    int size = 64 - pos;
    // Example: 12345.6 at len 6 and dec 2 needs the 8 characters of 12345.60, so it becomes six
    // asterisks and the key keeps its width.
    if (size > len) {
        out.append(static_cast<std::size_t>(len), '*');
        return;
    }
    // Right-aligned: 3.14 at len 8 becomes four spaces followed by 3.14.
    out.append(static_cast<std::size_t>(len - size), ' ');
    out.append(buf + pos, static_cast<std::size_t>(size));
}

// Writes YYYYMMDD for a Julian day; a day of 0 or less, which is how empty dates evaluate, becomes
// eight spaces.
void appendDtos(double julian, std::string& out) {
    if (julian <= 0) {
        out.append(8, ' ');
        return;
    }
    // Any fraction of a day is dropped by the conversion to long.
    const Date date = Date::fromJulianDay(static_cast<long>(julian));
    const int y = date.year, m = date.month, d = date.day;
    char buf[9];
    // Each digit is taken with a modulo, so the year always takes four digits, with leading zeros
    // when needed.
    buf[0] = static_cast<char>('0' + y / 1000 % 10);
    buf[1] = static_cast<char>('0' + y / 100 % 10);
    buf[2] = static_cast<char>('0' + y / 10 % 10);
    buf[3] = static_cast<char>('0' + y % 10);
    buf[4] = static_cast<char>('0' + m / 10);
    buf[5] = static_cast<char>('0' + m % 10);
    buf[6] = static_cast<char>('0' + d / 10);
    buf[7] = static_cast<char>('0' + d % 10);
    out.append(buf, 8);
}

}  // namespace

// Appends node n's value to out rather than returning it; Concat builds its result in one buffer,
// and each wrapping op notes out's size first and works only on the bytes after it.
void Expression::Impl::evalChar(int n, const std::uint8_t* rec, std::string& out) const {
    const Node& node = nodes[static_cast<std::size_t>(n)];
    switch (node.op) {
    case Op::FieldC:
        // Copies the field raw, trailing blanks included; the compiled width equals the field
        // width.
        out.append(reinterpret_cast<const char*>(rec + node.a), static_cast<std::size_t>(node.b));
        return;
    case Op::LitC:
        out.append(node.text);
        return;
    case Op::Concat:
        evalChar(node.kids[0], rec, out);
        evalChar(node.kids[1], rec, out);
        return;
    case Op::Upper:
    case Op::Lower: {
        // Only ASCII letters change case; code page bytes above 0x7F stay as they are.
        std::size_t start = out.size();
        evalChar(node.kids[0], rec, out);
        char* p = out.data();
        if (node.op == Op::Upper) {
            for (std::size_t i = start; i < out.size(); ++i)
                if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 32);
        } else {
            for (std::size_t i = start; i < out.size(); ++i)
                if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] + 32);
        }
        return;
    }
    case Op::Left: {
        std::size_t start = out.size();
        evalChar(node.kids[0], rec, out);
        // Cuts the text to the node's length a; shorter text is left alone, not padded.
        if (out.size() - start > static_cast<std::size_t>(node.a)) out.resize(start + static_cast<std::size_t>(node.a));
        return;
    }
    case Op::Right: {
        std::size_t start = out.size();
        evalChar(node.kids[0], rec, out);
        std::size_t len = out.size() - start;
        auto want = static_cast<std::size_t>(node.a);
        if (len > want) {
            // Moves the last want bytes down to start; memmove is needed because source and
            // destination overlap.
            std::memmove(out.data() + start, out.data() + start + (len - want), want);
            out.resize(start + want);
        }
        return;
    }
    case Op::Substr: {
        std::size_t start = out.size();
        evalChar(node.kids[0], rec, out);
        std::size_t len = out.size() - start;
        // Example: SUBSTR of ABCDEF from 2 for 3 gives from 1 and take min(5, 3) = 3, so the
        // result is BCD.
        auto from = static_cast<std::size_t>(node.a - 1);  // a >= 1, checked when compiled
        // A start past the end of the text yields an empty result.
        if (from >= len) {
            out.resize(start);
            return;
        }
        std::size_t take = std::min(len - from, static_cast<std::size_t>(node.b));
        if (from) std::memmove(out.data() + start, out.data() + start + from, take);
        out.resize(start + take);
        return;
    }
    case Op::Str:
        // STR always appends exactly a bytes, either the padded number or asterisks, which is why
        // its static width equals its length.
        appendStr(evalNum(node.kids[0], rec), node.a, node.b, out);
        return;
    case Op::Dtos: {
        const Node& arg = nodes[static_cast<std::size_t>(node.kids[0])];
        // A date field is copied straight from the record when it holds a readable date, since its
        // stored bytes already are the eight-digit form.
        if (arg.op == Op::FieldD) {
            const std::uint8_t* p = rec + arg.a;
            if (julianOfDbfDate(p) > 0)
                out.append(reinterpret_cast<const char*>(p), 8);
            else
                out.append(8, ' ');
            return;
        }
        // Any other date, such as a date plus days or a CTOD, is rebuilt from its Julian day.
        appendDtos(evalNum(node.kids[0], rec), out);
        return;
    }
    case Op::Rtrim: {
        std::size_t start = out.size();  // trim only what this argument appended
        evalChar(node.kids[0], rec, out);
        while (out.size() > start && out.back() == ' ') out.pop_back();
        return;
    }
    case Op::Ltrim:
    case Op::Alltrim: {
        std::size_t start = out.size();
        evalChar(node.kids[0], rec, out);
        // ALLTRIM strips the right side first, then shares the left-side loop below with LTRIM.
        if (node.op == Op::Alltrim)
            while (out.size() > start && out.back() == ' ') out.pop_back();
        std::size_t i = start;
        while (i < out.size() && out[i] == ' ') ++i;
        if (i > start) out.erase(start, i - start);
        return;
    }
    default:
        return;
    }
}

// Numeric value of node n; date nodes give Julian days, and the empty date gives 0.
double Expression::Impl::evalNum(int n, const std::uint8_t* rec) const {
    const Node& node = nodes[static_cast<std::size_t>(n)];
    switch (node.op) {
    case Op::FieldN:
        return numberOf(rec + node.a, node.b);
    case Op::FieldD:
        return julianOfDbfDate(rec + node.a);
    case Op::LitN:
        return node.number;
    case Op::Add:
    // Adding days to a date is addition of Julian days; DateMinus and DateDiff both subtract, and
    // the parser only gives them different result types.
    case Op::DatePlus:
        return evalNum(node.kids[0], rec) + evalNum(node.kids[1], rec);
    case Op::Sub:
    case Op::DateMinus:
    case Op::DateDiff:
        return evalNum(node.kids[0], rec) - evalNum(node.kids[1], rec);
    case Op::Mul:
        return evalNum(node.kids[0], rec) * evalNum(node.kids[1], rec);
    case Op::Div: {
        // A zero divisor gives 0 instead of infinity or NaN, and the dividend is then not
        // evaluated at all.
        double d = evalNum(node.kids[1], rec);
        return d == 0 ? 0.0 : evalNum(node.kids[0], rec) / d;
    }
    case Op::Neg:
        return -evalNum(node.kids[0], rec);
    case Op::Val:
    case Op::Ctod: {
        // Each VAL or CTOD node has its own scratch pair, so a nested call inside the argument
        // writes to other buffers; only the first string of the pair is used here.
        std::string& s = scratch[static_cast<std::size_t>(node.scratch)];
        s.clear();
        evalChar(node.kids[0], rec, s);
        if (node.op == Op::Val)
            return numberOf(s);
        // CTOD trims trailing blanks before parsing, and text that does not parse becomes the
        // empty date 0.
        auto date = parseDate(trimRight(s));
        return date ? static_cast<double>(date->julianDay()) : 0.0;
    }
    default:
        return 0.0;
    }
}

// The left side goes into the node's first scratch string and the right side into the second; the
// pointers stay valid until this node is evaluated again.
std::pair<const std::string*, const std::string*> Expression::Impl::evalCharPair(const Node& node,
                                                                                 const std::uint8_t* rec) const {
    std::string& a = scratch[static_cast<std::size_t>(node.scratch)];
    std::string& b = scratch[static_cast<std::size_t>(node.scratch + 1)];
    a.clear();
    b.clear();
    evalChar(node.kids[0], rec, a);
    evalChar(node.kids[1], rec, b);
    return {&a, &b};
}

int Expression::Impl::compare(const Node& node, const std::uint8_t* rec) const {
    const Node& left = nodes[static_cast<std::size_t>(node.kids[0])];
    // Numeric and date operands mixed together, which the parser allows, fall through to the
    // numeric branch at the end.
    if (left.type == Type::Character) {
        const auto [a, b] = evalCharPair(node, rec);
        // Trailing spaces are ignored on both sides, so AB followed by blanks equals AB; after a
        // common prefix the shorter text is smaller, so AB < ABC.
        std::string_view x = trimRight(*a), y = trimRight(*b);
        int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        if (c != 0) return c < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    if (left.type == Type::Logical) {
        bool x = evalBool(node.kids[0], rec), y = evalBool(node.kids[1], rec);
        // False orders before true.
        return x == y ? 0 : (x ? 1 : -1);
    }
    double x = evalNum(node.kids[0], rec), y = evalNum(node.kids[1], rec);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Truth value of node n; every comparison and IN node has Logical type, so filters enter
// evaluation here.
bool Expression::Impl::evalBool(int n, const std::uint8_t* rec) const {
    const Node& node = nodes[static_cast<std::size_t>(n)];
    switch (node.op) {
    case Op::FieldL:
        // A logical byte for which the codec returns no value counts as false.
        return codec::decodeLogical(static_cast<char>(rec[node.a])).value_or(false);
    case Op::LitL:
        return node.number != 0;
    case Op::And:
        // && and || short-circuit, so the right operand is skipped once the left one decides the
        // result.
        return evalBool(node.kids[0], rec) && evalBool(node.kids[1], rec);
    case Op::Or:
        return evalBool(node.kids[0], rec) || evalBool(node.kids[1], rec);
    case Op::Not:
        return !evalBool(node.kids[0], rec);
    case Op::Eq:
        return compare(node, rec) == 0;
    case Op::Ne:
        return compare(node, rec) != 0;
    case Op::Lt:
        return compare(node, rec) < 0;
    case Op::Le:
        return compare(node, rec) <= 0;
    case Op::Gt:
        return compare(node, rec) > 0;
    case Op::Ge:
        return compare(node, rec) >= 0;
    case Op::ExactEq: {
        const Node& left = nodes[static_cast<std::size_t>(node.kids[0])];
        // For non-character operands == is the same as =; for text it compares whole values,
        // trailing blanks included, so AB == AB followed by a space is false.
        if (left.type != Type::Character) return compare(node, rec) == 0;
        const auto [a, b] = evalCharPair(node, rec);
        return *a == *b;
    }
    case Op::Contains: {
        // a $ b is true when the left text occurs in the right one; nothing is trimmed, so padding
        // counts.
        const auto [a, b] = evalCharPair(node, rec);
        return b->find(*a) != std::string::npos;
    }
    case Op::In:
    case Op::NotIn: {
        const Node& left = nodes[static_cast<std::size_t>(node.kids[0])];
        bool found = false;
        // kids[0] is the tested value and kids[1..] is the list; each loop stops at the first
        // equal item.
        if (left.type == Type::Character) {
            std::string& a = scratch[static_cast<std::size_t>(node.scratch)];
            std::string& b = scratch[static_cast<std::size_t>(node.scratch + 1)];
            a.clear();
            evalChar(node.kids[0], rec, a);
            std::string_view x = trimRight(a);
            for (std::size_t i = 1; i < node.kids.size() && !found; ++i) {
                b.clear();
                evalChar(node.kids[i], rec, b);
                // Both sides lose their trailing spaces before comparing, as with =.
                found = trimRight(b) == x;
            }
        } else if (left.type == Type::Logical) {
            bool x = evalBool(node.kids[0], rec);
            for (std::size_t i = 1; i < node.kids.size() && !found; ++i) found = evalBool(node.kids[i], rec) == x;
        } else {
            double x = evalNum(node.kids[0], rec);
            for (std::size_t i = 1; i < node.kids.size() && !found; ++i) found = evalNum(node.kids[i], rec) == x;
        }
        return node.op == Op::In ? found : !found;
    }
    default:
        return false;
    }
}

// ---- parsing ------------------------------------------------------------------------------

namespace {

// Arrow is the -> between an alias and a field name; Op covers the one- and two-character
// operators.
enum class Tok { End, Ident, Number, String, LParen, RParen, Comma, Op, Arrow };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper case), operator, or string contents
    double number = 0;
    // Offset of the token in the text, used to quote it in error messages.
    std::size_t pos = 0;
};

// Recursive-descent parser that builds nodes as it reads; precedence from lowest: OR, AND, NOT,
// one comparison or IN, + and -, * and /, unary sign, primary.
class Parser {
public:
    Parser(std::string_view text, const RecordLayout& layout, std::vector<Node>& nodes,
           std::vector<std::string>& scratch)
        : text_(text), layout_(layout), nodes_(nodes), scratch_(scratch) {
        // Reads the first token, so every parse method starts with tok_ holding its current token.
        advance();
    }

    int parseAll() {
        int n = parseOr();
        // Anything left after a full expression fails; this also rejects a < b < c, because the
        // comparison level parses only one operator.
        if (tok_.kind != Tok::End) fail("texto inesperado '" + tokenText() + "'");
        return n;
    }

    // Throws with the whole expression text quoted; it never returns, so callers need no value
    // after it.
    [[noreturn]] void fail(const std::string& why) const {
        throw ExpressionError("Expressão inválida '" + std::string(text_) + "': " + why);
    }

private:
    std::string_view text_;
    const RecordLayout& layout_;
    std::vector<Node>& nodes_;
    std::vector<std::string>& scratch_;
    std::size_t pos_ = 0;
    Token tok_;

    std::string tokenText() const {
        if (tok_.kind == Tok::End) return "fim";
        // Quotes at most 12 characters from the start of the token.
        std::size_t end = std::min(text_.size(), tok_.pos + 12);
        return std::string(text_.substr(tok_.pos, end - tok_.pos));
    }

    void advance() {
        // Skips spaces, tabs and line breaks between tokens.
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                       text_[pos_] == '\n'))
            ++pos_;
        tok_ = Token{};
        tok_.pos = pos_;
        if (pos_ >= text_.size()) return;
        char c = text_[pos_];
        if (isIdentStart(c)) {
            std::size_t start = pos_;
            while (pos_ < text_.size() && isIdentChar(text_[pos_])) ++pos_;
            tok_.kind = Tok::Ident;
            // Identifiers are upper-cased here, so field names, function names and keywords match
            // in any case.
            for (std::size_t i = start; i < pos_; ++i) tok_.text.push_back(upperAscii(text_[i]));
            return;
        }
        // A digit, or a point followed by a digit as in .5, starts a number; digits and points are
        // taken together, and the codec reads the value.
        if ((c >= '0' && c <= '9') || (c == '.' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' &&
                                       text_[pos_ + 1] <= '9')) {
            std::size_t start = pos_;
            while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.')) ++pos_;
            tok_.kind = Tok::Number;
            tok_.text = std::string(text_.substr(start, pos_ - start));
            tok_.number = numberOf(tok_.text);
            return;
        }
        if (c == '.') {
            // .T. .F. .AND. .OR. .NOT.
            std::size_t end = text_.find('.', pos_ + 1);
            // Only the listed words are accepted between points; any other point, including one
            // with no closing point, fails.
            if (end != std::string_view::npos) {
                std::string word;
                for (std::size_t i = pos_ + 1; i < end; ++i) word.push_back(upperAscii(text_[i]));
                if (word == "T" || word == "F" || word == "Y" || word == "N" || word == "AND" || word == "OR" ||
                    word == "NOT") {
                    pos_ = end + 1;
                    tok_.kind = Tok::Ident;
                    // The token keeps its dotted form, so the parse methods test for .AND. and AND
                    // separately.
                    tok_.text = "." + word + ".";
                    return;
                }
            }
            fail("'.' inesperado");
        }
        // Strings are delimited by single quotes, double quotes or square brackets, with no
        // escape: the first closing character ends them.
        if (c == '\'' || c == '"' || c == '[') {
            char close = c == '[' ? ']' : c;
            std::size_t end = text_.find(close, pos_ + 1);
            if (end == std::string_view::npos) fail("texto sem fim");
            tok_.kind = Tok::String;
            tok_.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return;
        }
        // From here one character is consumed, plus a second one when the two form an operator.
        ++pos_;
        switch (c) {
        case '(':
            tok_.kind = Tok::LParen;
            return;
        case ')':
            tok_.kind = Tok::RParen;
            return;
        case ',':
            tok_.kind = Tok::Comma;
            return;
        case '-':
            // A minus followed directly by > is the alias arrow, not an operator.
            if (pos_ < text_.size() && text_[pos_] == '>') {
                ++pos_;
                tok_.kind = Tok::Arrow;
                return;
            }
            break;
        case '=':
            // Both = and == are accepted.
            if (pos_ < text_.size() && text_[pos_] == '=') ++pos_;
            break;
        case '<':
        case '>':
        case '!':
            // Accepts <=, >=, != and <>; a lone ! is the NOT operator.
            if (pos_ < text_.size() && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) ++pos_;
            break;
        case '+':
        case '*':
        case '/':
        case '#':
        case '$':
            break;
        default:
            fail(std::string("caractere inesperado '") + c + "'");
        }
        // The operator's text is the one or two characters consumed since the token's start.
        tok_.kind = Tok::Op;
        tok_.text = std::string(text_.substr(tok_.pos, pos_ - tok_.pos));
    }

    bool isOp(std::string_view op) const { return tok_.kind == Tok::Op && tok_.text == op; }
    bool isWord(std::string_view w) const { return tok_.kind == Tok::Ident && tok_.text == w; }

    // Requires the current token to be of the given kind and consumes it; what names the expected
    // token in the error.
    void expect(Tok kind, const char* what) {
        if (tok_.kind != kind) fail(std::string("esperado ") + what + " em '" + tokenText() + "'");
        advance();
    }

    // Appends a node and returns its index; indexes are kept rather than references because nodes_
    // may reallocate as it grows.
    int add(Node node) {
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size() - 1);
    }
    const Node& at(int n) const { return nodes_[static_cast<std::size_t>(n)]; }
    // Reserves two scratch strings for one node and returns the index of the first; later growth
    // of scratch_ does no harm because nodes hold the index.
    int scratchPair() {
        int s = static_cast<int>(scratch_.size());
        scratch_.emplace_back();
        scratch_.emplace_back();
        // With 256 bytes reserved, texts up to that size need no reallocation during evaluation.
        scratch_[static_cast<std::size_t>(s)].reserve(256);
        scratch_[static_cast<std::size_t>(s) + 1].reserve(256);
        return s;
    }

    int unary(Op op, Type type, int kid, int width = 0) {
        Node n{op};
        n.type = type;
        n.width = width;
        n.kids = {kid};
        return add(std::move(n));
    }
    // A unary node with its integer parameters (lengths, a position, decimals).
    int unaryWith(Op op, Type type, int kid, int width, int a, int b = 0) {
        const int n = unary(op, type, kid, width);
        nodes_[static_cast<std::size_t>(n)].a = a;
        nodes_[static_cast<std::size_t>(n)].b = b;
        return n;
    }
    int binary(Op op, Type type, int l, int r, int width = 0) {
        Node n{op};
        n.type = type;
        n.width = width;
        n.kids = {l, r};
        return add(std::move(n));
    }

    void needType(int n, Type t, const char* what) const {
        if (at(n).type != t) fail(std::string("esperado valor ") + what);
    }
    // Numeric and date values may be mixed in comparisons and IN lists, since both evaluate as
    // doubles.
    bool isNumberLike(int n) const { return at(n).type == Type::Numeric || at(n).type == Type::Date; }

    // OR over ANDs and AND over NOTs: logical operands joined left to right by `op`, written as
    // the word or its dotted form.
    int logicalChain(Op op, std::string_view word, std::string_view dotted, int (Parser::*operand)()) {
        // Types are checked only when an operator follows, so a lone operand of any type passes
        // through; chains fold to the left, so a OR b OR c becomes Or(Or(a, b), c).
        int l = (this->*operand)();
        while (isWord(word) || isWord(dotted)) {
            advance();
            int r = (this->*operand)();
            needType(l, Type::Logical, "lógico");
            needType(r, Type::Logical, "lógico");
            l = binary(op, Type::Logical, l, r);
        }
        return l;
    }
    int parseOr() { return logicalChain(Op::Or, "OR", ".OR.", &Parser::parseAnd); }
    int parseAnd() { return logicalChain(Op::And, "AND", ".AND.", &Parser::parseNot); }

    // A prefix NOT, .NOT. or ! applies to the whole NOT level below it, so NOT NOT x nests.
    int parseNot() {
        if (isWord("NOT") || isWord(".NOT.") || isOp("!")) {
            advance();
            int k = parseNot();
            needType(k, Type::Logical, "lógico");
            return unary(Op::Not, Type::Logical, k);
        }
        return parseComparison();
    }

    int parseComparison() {
        int l = parseAdditive();
        bool negated = false;
        // After an operand, NOT is valid only as the start of NOT IN.
        if (isWord("NOT")) {
            advance();
            if (!isWord("IN")) fail("esperado IN depois de NOT");
            negated = true;
        }
        if (isWord("IN")) {
            advance();
            expect(Tok::LParen, "'('");
            Node n{negated ? Op::NotIn : Op::In};
            n.type = Type::Logical;
            n.kids.push_back(l);
            // Each list item is a full additive expression and must have the left side's type,
            // unless both are numeric or date.
            for (;;) {
                int item = parseAdditive();
                if (at(item).type != at(l).type && !(isNumberLike(item) && isNumberLike(l)))
                    fail("valores de tipos diferentes na lista de IN");
                n.kids.push_back(item);
                if (tok_.kind == Tok::Comma) {
                    advance();
                    continue;
                }
                expect(Tok::RParen, "')'");
                break;
            }
            // IN uses its scratch pair only for text: the tested value goes in the first string
            // and each item in turn in the second.
            n.scratch = scratchPair();
            return add(std::move(n));
        }
        // An operator that is not a comparison, such as a stray !, is left for the caller, where
        // it fails as unexpected text.
        if (tok_.kind != Tok::Op) return l;
        Op op;
        const std::string& t = tok_.text;
        if (t == "=") op = Op::Eq;
        else if (t == "==") op = Op::ExactEq;
        else if (t == "<>" || t == "!=" || t == "#") op = Op::Ne;
        else if (t == "<") op = Op::Lt;
        else if (t == "<=") op = Op::Le;
        else if (t == ">") op = Op::Gt;
        else if (t == ">=") op = Op::Ge;
        else if (t == "$") op = Op::Contains;
        else return l;
        advance();
        int r = parseAdditive();
        // Both sides must have the same type, except numeric mixed with date; $ also requires
        // text, so with the first rule both of its sides are text.
        if (at(l).type != at(r).type && !(isNumberLike(l) && isNumberLike(r)))
            fail("comparação entre valores de tipos diferentes");
        if (op == Op::Contains && at(l).type != Type::Character) fail("'$' compara textos");
        Node n{op};
        n.type = Type::Logical;
        n.kids = {l, r};
        // Every comparison gets a scratch pair, used only when its operands are text.
        n.scratch = scratchPair();
        return add(std::move(n));
    }

    int parseAdditive() {
        int l = parseMultiplicative();
        while (isOp("+") || isOp("-")) {
            bool plus = tok_.text == "+";
            advance();
            int r = parseMultiplicative();
            Type lt = at(l).type, rt = at(r).type;
            // Text + text concatenates and adds the widths; a number with a number adds or
            // subtracts; a date plus or minus a number and a number plus a date give a date; a
            // date minus a date gives a number of days.
            if (plus && lt == Type::Character && rt == Type::Character)
                l = binary(Op::Concat, Type::Character, l, r, at(l).width + at(r).width);
            else if (lt == Type::Numeric && rt == Type::Numeric)
                l = binary(plus ? Op::Add : Op::Sub, Type::Numeric, l, r);
            else if (lt == Type::Date && rt == Type::Numeric)
                l = binary(plus ? Op::DatePlus : Op::DateMinus, Type::Date, l, r);
            else if (plus && lt == Type::Numeric && rt == Type::Date)
                l = binary(Op::DatePlus, Type::Date, l, r);
            else if (!plus && lt == Type::Date && rt == Type::Date)
                l = binary(Op::DateDiff, Type::Numeric, l, r);
            else
                fail(std::string("'") + (plus ? "+" : "-") + "' entre valores de tipos incompatíveis");
        }
        return l;
    }

    int parseMultiplicative() {
        int l = parseUnary();
        while (isOp("*") || isOp("/")) {
            bool times = tok_.text == "*";
            advance();
            int r = parseUnary();
            // * and / take numbers only, so dates are rejected here.
            needType(l, Type::Numeric, "numérico");
            needType(r, Type::Numeric, "numérico");
            l = binary(times ? Op::Mul : Op::Div, Type::Numeric, l, r);
        }
        return l;
    }

    int parseUnary() {
        if (isOp("-")) {
            advance();
            int k = parseUnary();
            needType(k, Type::Numeric, "numérico");
            return unary(Op::Neg, Type::Numeric, k);
        }
        // A leading + is dropped with no node and no type check.
        if (isOp("+")) {
            advance();
            return parseUnary();
        }
        return parsePrimary();
    }

    // A literal number argument of a function (LEFT(x, 3), STR(n, 10, 2)).
    int literalInt(int n, const char* function) const {
        // Accepts a numeric literal or a negated one, which is how -3 parses; any computed value,
        // even 1+2, fails.
        const Node& node = at(n);
        bool negative = false;
        const Node* lit = &node;
        if (node.op == Op::Neg) {
            negative = true;
            lit = &at(node.kids[0]);
        }
        if (lit->op != Op::LitN) fail(std::string(function) + ": o tamanho deve ser um número");
        double v = negative ? -lit->number : lit->number;
        // The value must be whole and within ±100000, so the int conversion cannot overflow.
        if (v != std::floor(v) || v < -100000 || v > 100000) fail(std::string(function) + ": número inválido");
        return static_cast<int>(v);
    }

    int parseFunction(const std::string& name) {
        std::vector<int> args;
        // Called with tok_ on the '(' after the name.
        advance();  // '('
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                // Arguments are full expressions that may hold comparisons or logic; each function
                // checks the types it needs.
                args.push_back(parseOr());
                if (tok_.kind == Tok::Comma) {
                    advance();
                    continue;
                }
                break;
            }
        }
        expect(Tok::RParen, "')'");
        auto argc = [&](std::size_t min, std::size_t max) {
            if (args.size() < min || args.size() > max) fail("número de argumentos errado em " + name + "()");
        };
        auto charArg = [&](std::size_t i) {
            if (at(args[i]).type != Type::Character) fail(name + "() espera texto");
            return args[i];
        };
        if (name == "UPPER" || name == "LOWER") {
            argc(1, 1);
            int k = charArg(0);
            // Case changes and trims keep the argument's width, the longest text they can produce.
            return unary(name == "UPPER" ? Op::Upper : Op::Lower, Type::Character, k, at(k).width);
        }
        if (name == "RTRIM" || name == "TRIM" || name == "LTRIM" || name == "ALLTRIM") {
            argc(1, 1);
            int k = charArg(0);
            Op op = name == "LTRIM" ? Op::Ltrim : (name == "ALLTRIM" ? Op::Alltrim : Op::Rtrim);
            return unary(op, Type::Character, k, at(k).width);
        }
        if (name == "LEFT" || name == "RIGHT") {
            argc(2, 2);
            int k = charArg(0);
            // A negative length counts as 0, and the width is the smaller of the length and the
            // argument's width; LEFT of a 30-byte field with 40 gives width 30 and length 40.
            int len = std::max(0, literalInt(args[1], name.c_str()));
            return unaryWith(name == "LEFT" ? Op::Left : Op::Right, Type::Character, k, std::min(len, at(k).width), len);
        }
        if (name == "SUBSTR" || name == "SUBSTRING") {
            argc(2, 3);
            int k = charArg(0);
            int start = literalInt(args[1], name.c_str());
            if (start < 1) fail(name + "(): a posição inicial começa em 1");
            int w = at(k).width;
            // Without a length SUBSTR runs to the end of the argument's width; for a 10-byte
            // field, from 4 gives length 7, with length 20 the width is still min(20, 7) = 7, and
            // from 12 the width is 0.
            int len = args.size() == 3 ? std::max(0, literalInt(args[2], name.c_str())) : std::max(0, w - start + 1);
            int width = std::max(0, std::min(len, w - start + 1));
            return unaryWith(Op::Substr, Type::Character, k, width, start, len);
        }
        if (name == "STR") {
            argc(1, 3);
            needType(args[0], Type::Numeric, "numérico em STR()");
            // STR defaults to length 10 and no decimals; lengths 1..40 and decimals 0..15 are
            // enforced below.
            int len = args.size() >= 2 ? literalInt(args[1], "STR") : 10;
            int dec = args.size() == 3 ? literalInt(args[2], "STR") : 0;
            if (len < 1 || len > 40 || dec < 0 || dec > 15) fail("STR(): tamanho inválido");
            return unaryWith(Op::Str, Type::Character, args[0], len, len, dec);
        }
        if (name == "DTOS") {
            argc(1, 1);
            needType(args[0], Type::Date, "data em DTOS()");
            // DTOS always gives eight characters.
            return unary(Op::Dtos, Type::Character, args[0], 8);
        }
        if (name == "VAL" || name == "CTOD") {
            argc(1, 1);
            int k = charArg(0);
            int n = unary(name == "VAL" ? Op::Val : Op::Ctod, name == "VAL" ? Type::Numeric : Type::Date, k);
            // VAL and CTOD need a scratch string for their argument's text.
            nodes_[static_cast<std::size_t>(n)].scratch = scratchPair();
            return n;
        }
        // Unknown names fail, and fail does not return, so no value is needed here.
        fail("função desconhecida " + name + "()");
    }

    int parsePrimary() {
        switch (tok_.kind) {
        case Tok::Number: {
            Node n{Op::LitN};
            n.type = Type::Numeric;
            n.number = tok_.number;
            advance();
            return add(std::move(n));
        }
        case Tok::String: {
            Node n{Op::LitC};
            n.type = Type::Character;
            // ASCII literals are kept as written; others are converted from UTF-8 into the table's
            // code page so that they compare byte for byte with field contents.
            bool ascii = std::all_of(tok_.text.begin(), tok_.text.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            n.text = ascii ? tok_.text : fromUtf8(tok_.text, layout_.codePage);
            // A literal's width is its byte count after conversion.
            n.width = static_cast<int>(n.text.size());
            advance();
            return add(std::move(n));
        }
        case Tok::LParen: {
            advance();
            // Parentheses restart at the OR level and produce no node of their own.
            int n = parseOr();
            expect(Tok::RParen, "')'");
            return n;
        }
        case Tok::Ident: {
            std::string name = tok_.text;
            if (name == ".T." || name == ".F." || name == ".Y." || name == ".N.") {
                Node n{Op::LitL};
                n.type = Type::Logical;
                n.number = (name == ".T." || name == ".Y.") ? 1 : 0;
                advance();
                return add(std::move(n));
            }
            advance();
            // An identifier followed by '(' is a function call; otherwise it names a field.
            if (tok_.kind == Tok::LParen) return parseFunction(name);
            if (tok_.kind == Tok::Arrow) {  // ALIAS->FIELD: the alias is this table
                advance();
                if (tok_.kind != Tok::Ident) fail("esperado campo depois de '->'");
                name = tok_.text;
                advance();
            }
            return field(name);
        }
        default:
            fail("esperado valor em '" + tokenText() + "'");
        }
    }

    // Finds the first field whose name matches in any case and builds its node from the field's
    // offset, width and type letter.
    int field(const std::string& name) {
        int index = -1;
        for (std::size_t i = 0; i < layout_.fields.size(); ++i)
            if (equalsNoCase(layout_.fields[i].name, name)) {
                index = static_cast<int>(i);
                break;
            }
        if (index < 0) fail("campo " + name + " não existe");
        const FieldDef& f = layout_.fields[static_cast<std::size_t>(index)];
        int offset;
        // Uses the layout's own offsets when it has one per field; otherwise sums the widths of
        // the earlier fields, starting at 1, after the record's leading deletion-flag byte.
        if (layout_.offsets.size() == layout_.fields.size()) {
            offset = layout_.offsets[static_cast<std::size_t>(index)];
        } else {
            offset = 1;
            for (int i = 0; i < index; ++i) offset += layout_.fields[static_cast<std::size_t>(i)].width;
        }
        // Starts as a character field; the type switch replaces op and type for the other letters.
        Node n{Op::FieldC};
        n.a = offset;
        n.b = f.width;
        n.width = f.width;
        switch (upperAscii(f.type)) {
        case 'N':
        case 'F':
            n.op = Op::FieldN;
            n.type = Type::Numeric;
            break;
        case 'D':
            // Dates must be 8 bytes, since evaluation always reads exactly 8.
            if (f.width != 8) fail("campo data " + name + " com tamanho diferente de 8");
            n.op = Op::FieldD;
            n.type = Type::Date;
            break;
        case 'L':
            n.op = Op::FieldL;
            n.type = Type::Logical;
            break;
        case 'C':
            break;
        // Any other type letter cannot be used in expressions.
        default:
            fail("campo " + name + " de tipo '" + std::string(1, f.type) + "' não serve para expressões");
        }
        return add(std::move(n));
    }
};

}  // namespace

// Builds an Expression in one pass: stores the text and code page, rejects blank text, parses,
// then takes the result type and key length from the root node.
Expression Expression::compile(std::string_view text, const RecordLayout& layout) {
    Expression e;
    e.impl_ = std::make_unique<Impl>();
    Impl& impl = *e.impl_;
    impl.text = std::string(text);
    impl.codePage = layout.codePage;
    // Only spaces and tabs count as blank here; text made only of line breaks reaches the parser
    // and fails there as a missing value.
    bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (blank) throw ExpressionError("Expressão vazia");
    Parser parser(text, layout, impl.nodes, impl.scratch);
    impl.root = parser.parseAll();
    const Node& root = impl.nodes[static_cast<std::size_t>(impl.root)];
    impl.type = root.type;
    switch (impl.type) {
    case Type::Character:
        // Example: UPPER of a 30-byte field plus DTOS of a date field has width 38, so its keys
        // are 38 bytes; a width of 0 still gets 1, and widths over 240 are cut.
        impl.keyLength = std::max(1, std::min(root.width, kMaxKeyLength));
        break;
    case Type::Numeric:
    case Type::Date:
        // Numbers and dates share the 8-byte key of writeNumericKey.
        impl.keyLength = 8;
        break;
    case Type::Logical:
        impl.keyLength = 1;
        break;
    }
    return e;
}

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

namespace {
const std::string kEmpty;
}

// A default-constructed or moved-from Expression answers with empty text, Character type and key
// length 0.
const std::string& Expression::text() const { return impl_ ? impl_->text : kEmpty; }
Expression::Type Expression::type() const { return impl_ ? impl_->type : Type::Character; }
int Expression::keyLength() const { return impl_ ? impl_->keyLength : 0; }
// Byte that fills keys: a space for text keys, a zero byte for the others.
char Expression::padByte() const { return type() == Type::Character ? ' ' : '\0'; }

namespace {

void writeNumericKey(double value, char* out) {
    if (value == 0) value = 0.0;  // -0 is stored as +0
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if (bits & 0x8000000000000000ull)
        bits = ~bits;
    else
        bits |= 0x8000000000000000ull;
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
}

}  // namespace

// Writes the record's key into out, always exactly keyLength bytes; throws when nothing has been
// compiled.
void Expression::key(const std::uint8_t* record, std::string& out) const {
    if (!impl_) throw ExpressionError("Expressão não compilada");
    const Impl& impl = *impl_;
    auto len = static_cast<std::size_t>(impl.keyLength);
    switch (impl.type) {
    case Type::Character: {
        const Node& root = impl.nodes[static_cast<std::size_t>(impl.root)];
        if (root.op == Op::FieldC && root.b >= impl.keyLength) {  // the common key: one field
            // A single text field at least as wide as the key is copied straight from the record,
            // with no evaluation.
            out.assign(reinterpret_cast<const char*>(record + root.a), len);
            return;
        }
        out.clear();
        impl.evalChar(impl.root, record, out);
        // Evaluated text is cut or space-padded to the key length, so every key of one index has
        // the same size.
        if (out.size() > len)
            out.resize(len);
        else if (out.size() < len)
            out.append(len - out.size(), ' ');
        return;
    }
    case Type::Numeric:
    case Type::Date:
        out.resize(8);
        writeNumericKey(impl.evalNum(impl.root, record), out.data());
        return;
    case Type::Logical:
        out.assign(1, impl.evalBool(impl.root, record) ? 'T' : 'F');
        return;
    }
}

// Evaluates a filter on one record; only logical expressions can be tested.
bool Expression::test(const std::uint8_t* record) const {
    if (!impl_) throw ExpressionError("Expressão não compilada");
    if (impl_->type != Type::Logical)
        throw ExpressionError("Expressão de filtro não é lógica: '" + impl_->text + "'");
    return impl_->evalBool(impl_->root, record);
}

// Turns text a user typed into the byte form that key() produces for this expression's type, so it
// can be compared with index keys.
std::string Expression::seekKeyFromText(std::string_view utf8) const {
    if (!impl_) throw ExpressionError("Expressão não compilada");
    switch (impl_->type) {
    case Type::Character: {
        std::string key = fromUtf8(utf8, impl_->codePage);
        // Text is converted to the code page and cut to the key length but not padded, so it may
        // be shorter than the stored keys.
        if (key.size() > static_cast<std::size_t>(impl_->keyLength)) key.resize(static_cast<std::size_t>(impl_->keyLength));
        return key;
    }
    case Type::Numeric: {
        std::string t(utf8);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        std::size_t i = 0;
        while (i < t.size() && t[i] == ' ') ++i;
        t.erase(0, i);
        // Brazilian thousands points ("1.234,56") go; a comma is the decimal point.
        if (t.find(',') != std::string::npos) {
            t.erase(std::remove(t.begin(), t.end(), '.'), t.end());
            std::replace(t.begin(), t.end(), ',', '.');
        }
        // Only digits, points and one leading sign pass, with at least one digit and at most one
        // point: 1.234,56 becomes 1234.56 and passes, 1.234.567 without a comma has two points and
        // fails, and - alone has no digit and fails.
        bool ok = !t.empty();
        bool digit = false;
        for (std::size_t k = 0; k < t.size() && ok; ++k) {
            char c = t[k];
            if (c >= '0' && c <= '9') digit = true;
            else if (!(c == '.' || (k == 0 && (c == '-' || c == '+')))) ok = false;
        }
        if (!ok || !digit || std::count(t.begin(), t.end(), '.') > 1)
            throw ValueError("Número inválido para pesquisa: '" + std::string(utf8) + "'");
        return encodeNumericKey(numberOf(t));
    }
    case Type::Date: {
        std::string_view t = trimRight(utf8);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        // Blank text and the slash-only placeholder give the key of a default Date.
        if (t.empty() || t == "/  /" || t == "  /  /") return encodeDateKey(Date{});
        auto d = parseDate(t);
        if (!d) throw ValueError("Data inválida para pesquisa: '" + std::string(utf8) + "'");
        return encodeDateKey(*d);
    }
    case Type::Logical: {
        std::string_view t = trimRight(utf8);
        // Only the first character counts: T, S or Y mean true, and anything else, or empty text,
        // means false.
        char c = t.empty() ? 'F' : upperAscii(t.front());
        return std::string(1, (c == 'T' || c == 'S' || c == 'Y') ? 'T' : 'F');
    }
    }
    // Reached only for a type value outside the enum.
    return {};
}

// Public form of the 8-byte numeric key, used for seek keys of numbers and dates.
std::string encodeNumericKey(double value) {
    std::string out(8, '\0');
    writeNumericKey(value, out.data());
    return out;
}

std::string encodeDateKey(const Date& date) {
    return encodeNumericKey(static_cast<double>(date.julianDay()));  // 0 for an invalid date
}

// Reverses writeNumericKey on the first 8 bytes: a set top bit marks an encoded non-negative
// value, so only that bit is cleared; otherwise every bit is inverted back.
double decodeNumericKey(std::string_view key) {
    if (key.size() < 8) throw ValueError("Chave numérica com menos de 8 bytes");
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<std::uint8_t>(key[static_cast<std::size_t>(i)]);
    if (bits & 0x8000000000000000ull)
        bits &= ~0x8000000000000000ull;
    else
        bits = ~bits;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

}  // namespace store
