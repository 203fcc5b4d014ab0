/*
 * Checks how typed text is turned into a number or a string of digits.
 */
#include "core/typed_text.h"

#include <gtest/gtest.h>

TEST(TypedText, LeadingNumberAndDigits) {
  struct Case {
    const char* text;
    std::optional<double> n;
  } cases[] = {{"800", 800},
               {"  42 ", 42},
               {"7a", 7},
               {"-5", -5},
               {"+3", 3},
               {"2.25", 2.25},
               {".5", 0.5},
               {"3.", 3},
               {"a7", std::nullopt},
               {"", std::nullopt},
               {"-", std::nullopt},
               {".", std::nullopt},
               {"inf", std::nullopt},
               {"1e3", 1},
               {"0x10", 0}};
  // Reading stops at the first character that does not fit. Exponents and hex are not understood,
  // so "1e3" gives 1 and "0x10" gives 0, while text without a leading digit gives no value.
  for (const Case& c : cases) EXPECT_EQ(core::leading_number(c.text), c.n) << '"' << c.text << '"';
  EXPECT_EQ(core::digits_of("a1-2.3 b"), "123");
}
