/*
 * Checks the conversion between Windows-1252 bytes and UTF-8 in both directions. The forward
 * direction is driven by a parameterised fixture that turns one byte at a time into UTF-8, with
 * three value lists covering ASCII, the range that differs from Latin-1, and samples of the
 * Latin-1 part. The reverse direction is checked by a round trip through both functions, so it
 * relies on the forward tests to pin down the actual characters. A second parameterised fixture
 * feeds texts that have to be rejected as a whole.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "xdfs/Cp1252.h"

namespace zarn {
namespace {

struct TByteCase {
  uint8_t Byte;
  const char* Utf8;
};

// Prints the number instead of the raw text, since values such as 0x01 and 0x81 stand for control
// characters that would be unreadable in a test log.
void PrintTo(const TByteCase& c, std::ostream* os) { *os << "byte " << int(c.Byte); }

// Builds the test name from the two hex digits, so 0xE9 gives "xE9". Test names have to be unique
// within a suite and made of letters, digits and underscores, which rules out using the character
// itself.
std::string ByteName(const ::testing::TestParamInfo<TByteCase>& info) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("x") + digits[info.param.Byte >> 4] + digits[info.param.Byte & 15];
}

class Cp1252ByteTest : public ::testing::TestWithParam<TByteCase> {};

TEST_P(Cp1252ByteTest, ConvertsToUtf8) {
  const std::string in(1, char(GetParam().Byte));
  EXPECT_EQ(Cp1252ToUtf8(in), std::string(GetParam().Utf8));
}

INSTANTIATE_TEST_SUITE_P(Ascii, Cp1252ByteTest,
                         ::testing::Values(TByteCase{0x01, "\x01"}, TByteCase{0x20, " "}, TByteCase{0x41, "A"},
                                           TByteCase{0x7F, "\x7F"}),
                         ByteName);

// Every byte of the range where the code page departs from Latin-1; the five
// unassigned ones stay the C1 control of the same value.
INSTANTIATE_TEST_SUITE_P(High, Cp1252ByteTest,
                         ::testing::Values(TByteCase{0x80, "€"}, TByteCase{0x81, "\xC2\x81"}, TByteCase{0x82, "‚"},
                                           TByteCase{0x83, "ƒ"}, TByteCase{0x84, "„"}, TByteCase{0x85, "…"},
                                           TByteCase{0x86, "†"}, TByteCase{0x87, "‡"}, TByteCase{0x88, "ˆ"},
                                           TByteCase{0x89, "‰"}, TByteCase{0x8A, "Š"}, TByteCase{0x8B, "‹"},
                                           TByteCase{0x8C, "Œ"}, TByteCase{0x8D, "\xC2\x8D"}, TByteCase{0x8E, "Ž"},
                                           TByteCase{0x8F, "\xC2\x8F"}, TByteCase{0x90, "\xC2\x90"},
                                           TByteCase{0x91, "‘"}, TByteCase{0x92, "’"}, TByteCase{0x93, "“"},
                                           TByteCase{0x94, "”"}, TByteCase{0x95, "•"}, TByteCase{0x96, "–"},
                                           TByteCase{0x97, "—"}, TByteCase{0x98, "˜"}, TByteCase{0x99, "™"},
                                           TByteCase{0x9A, "š"}, TByteCase{0x9B, "›"}, TByteCase{0x9C, "œ"},
                                           TByteCase{0x9D, "\xC2\x9D"}, TByteCase{0x9E, "ž"}, TByteCase{0x9F, "Ÿ"}),
                         ByteName);

INSTANTIATE_TEST_SUITE_P(Latin1, Cp1252ByteTest,
                         ::testing::Values(TByteCase{0xA0, "\xC2\xA0"}, TByteCase{0xBF, "¿"}, TByteCase{0xC0, "À"},
                                           TByteCase{0xE9, "é"}, TByteCase{0xFF, "ÿ"}),
                         ByteName);

TEST(Cp1252Test, ConvertsEachByteOfAMixedName) {
  // The literal is split after \x80 because a hex escape takes in each hex digit that follows;
  // joined up, the "5" would become part of the escape.
  EXPECT_EQ(Cp1252ToUtf8("Caf\xE9 \x80"
                         "5\x99!"),
            "Café €5™!");
}

TEST(Cp1252Test, EmptyStaysEmpty) { EXPECT_EQ(Cp1252ToUtf8(""), ""); }

// --- Back from UTF-8 ---

TEST(Utf8ToCp1252Test, EveryByteRoundTrips) {
  // Starts at 1, so the zero byte is not covered by this loop.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, char(b));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(byte)), byte) << "byte " << b;
  }
}

TEST(Utf8ToCp1252Test, ConvertsAMixedName) {
  EXPECT_EQ(Utf8ToCp1252("Café €5™!"), std::string("Caf\xE9 \x80"
                                                   "5\x99!"));
}

struct TRejectCase {
  const char* Name;
  const char* Utf8;
};

void PrintTo(const TRejectCase& c, std::ostream* os) { *os << c.Name; }

class Utf8RejectTest : public ::testing::TestWithParam<TRejectCase> {};

TEST_P(Utf8RejectTest, GivesNothing) { EXPECT_FALSE(Utf8ToCp1252(GetParam().Utf8).has_value()); }

// Some of these are broken UTF-8 and some are well formed but have no byte in the code page. C0 AF
// is "/" spread over two bytes, E0 81 BF is U+007F spread over three, and ED A0 80 decodes to the
// surrogate U+D800. F0 9F 98 80 is valid and simply lies outside the code page. The last case
// shows that a good beginning is not returned on its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8RejectTest,
    ::testing::Values(TRejectCase{"LoneContinuation", "a\x80"}, TRejectCase{"CutTwoByteForm", "a\xC3"},
                      TRejectCase{"CutThreeByteForm", "\xE2\x82"}, TRejectCase{"BadContinuation", "\xC3\x28"},
                      TRejectCase{"OverlongSlash", "\xC0\xAF"}, TRejectCase{"OverlongThreeByte", "\xE0\x81\xBF"},
                      TRejectCase{"Surrogate", "\xED\xA0\x80"}, TRejectCase{"FourByteForm", "\xF0\x9F\x98\x80"},
                      // U+0080 and U+0100: near the code page's range, not in it.
                      TRejectCase{"C1ThatTheCodePageLacks", "\xC2\x80"}, TRejectCase{"BeyondLatin1", "\xC4\x80"},
                      TRejectCase{"ValidThenInvalid", "abc\xFF"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zarn
