#pragma once
// Text folded for filtering a grid: lower case, accents dropped (Latin letters), other text
// unchanged, so "acucar" finds "AÇÚCAR". Every grid's filter row folds through here.
#include <string>
#include <string_view>

namespace ui {

std::string foldForFilter(std::string_view utf8);

}  // namespace ui
