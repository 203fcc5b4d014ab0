#pragma once
// Reading numbers from what the user typed: the load bar's frame count and the
// number entry's window size and effect number read the typed text one way.

#include <optional>
#include <string>

namespace core {

// The digits of a typed text, in order, everything else left out.
std::string digits_of(const std::string& text);
// A typed text read as a number: blanks around it are ignored, then an optional
// sign, digits and an optional point with more digits, as far as they go ("800px"
// reads 800, "-20" reads -20, "1.5" reads 1.5). Empty when the text does not
// start with a number ("a7", "", "."); exponents, hex and words such as "inf"
// are not numbers here.
std::optional<double> leading_number(const std::string& text);

}  // namespace core
