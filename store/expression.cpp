#include "store/expression.h"

namespace store {

struct Expression::Impl {
    std::string text;
};

namespace {
[[noreturn]] void notImplemented() { throw StoreError("não implementado"); }
}  // namespace

Expression Expression::compile(std::string_view, const RecordLayout&) { notImplemented(); }
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
const std::string& Expression::text() const { notImplemented(); }
Expression::Type Expression::type() const { notImplemented(); }
int Expression::keyLength() const { notImplemented(); }
char Expression::padByte() const { notImplemented(); }
void Expression::key(const std::uint8_t*, std::string&) const { notImplemented(); }
bool Expression::test(const std::uint8_t*) const { notImplemented(); }
std::string Expression::seekKeyFromText(std::string_view) const { notImplemented(); }

std::string encodeNumericKey(double) { notImplemented(); }
std::string encodeDateKey(const Date&) { notImplemented(); }
double decodeNumericKey(std::string_view) { notImplemented(); }

}  // namespace store
