/*
 * Turns typed text into digits or a number by scanning characters in place.
 */
#include "core/typed_text.h"

#include <cctype>

namespace core {

std::string digits_of(const std::string& text) {
  std::string out;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::optional<double> leading_number(const std::string& text) {
  std::size_t i = 0;
  // Both tests check the bounds first, so scans stop at the text's end; the cast matters because
  // isspace and isdigit are undefined for negative char values.
  auto blank = [&](std::size_t k) {
    return k < text.size() && std::isspace(static_cast<unsigned char>(text[k]));
  };
  auto digit = [&](std::size_t k) {
    return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]));
  };
  while (blank(i)) ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1 : 1;
  double value = 0;
  bool any = false;
  for (; digit(i); ++i, any = true) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; digit(i); ++i, scale /= 10, any = true) value += (text[i] - '0') * scale;
  }
  // One digit on either side of the point is enough: "5." reads 5 and "-.5" reads -0.5, but "-"
  // gives nothing.
  if (!any) return std::nullopt;
  return sign * value;
}

}  // namespace core
