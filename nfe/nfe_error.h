#pragma once
// The error an NF-e read fails with. Its text is Portuguese and names the element (a path such as
// "det[2]/prod/qCom") so the screen can show it after its own words.
#include <stdexcept>
#include <string>

namespace nfe {

class NfeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace nfe
