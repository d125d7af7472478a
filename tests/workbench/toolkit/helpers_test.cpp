/*
 * Exercises the shared text and number helpers: fail throws a runtime error carrying its message,
 * format writes doubles in general notation, trim and split tidy user text, finite_number and
 * numbers read one or many decimal samples, and complex_text, complex_json and array_json present
 * results. Reading and writing are pinned to a classic-locale stream, so randomized tests compare
 * finite_number, numbers and format against test_support's stream_number, stream_list and an
 * imbued ostringstream. Refusal texts are compared exactly through failure_message. Every random
 * generator is seeded, so any mismatch repeats on the next run.
 */
#include "workbench/toolkit/helpers.hpp"
#include "support/failure_message.hpp"
#include "support/stream_numbers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

using test_support::failure_message;

TEST(Fail, ThrowsTheMessageUnchanged) {
    EXPECT_EQ(failure_message([] { fail("Unknown K-map edit action"); }), "Unknown K-map edit action");
    // An empty message is passed through as it is, not replaced by a default.
    EXPECT_EQ(failure_message([] { fail(""); }), "");
}

TEST(Format, WritesGeneralNotationWithTheGivenDigits) {
    struct Row {
        double value;
        int digits;
        const char* text;
    };
    // Negative zero writes as "0" with no sign, and 17 digits expose the binary error in 0.1.
    // Exponents keep at least two digits, as in 1e-05. At 12 digits, 123456789012 stays plain
    // while 1234567890123 switches to exponent form.
    const Row rows[] = {
        {-0.0, 12, "0"},          {0.0, 17, "0"},         {1e21, 17, "1e+21"},
        {0.1, 17, "0.10000000000000001"},                 {2.5, 12, "2.5"},
        {1e-5, 12, "1e-05"},      {1e12, 12, "1e+12"},    {2e-8, 12, "2e-08"},
        {0.0001, 12, "0.0001"},   {123456789012.0, 12, "123456789012"},
        {1234567890123.0, 12, "1.23456789012e+12"},       {1.0 / 3.0, 12, "0.333333333333"},
        {-1.5e-300, 12, "-1.5e-300"},                     {100.0, 17, "100"},
        {1e100, 12, "1e+100"},    {640.0, 17, "640"},     {-2.0, 12, "-2"},
    };
    for (const Row& row : rows) EXPECT_EQ(format(row.value, row.digits), row.text) << row.text;
    const double huge = 1e308;
    // huge * 10 overflows to ±infinity; NaN and both infinities are refused rather than written.
    for (const double value : {std::nan(""), huge * 10, -huge * 10}) {
        EXPECT_EQ(failure_message([&] { format(value, 12); }), "Non-finite numerical result");
    }
}

// The writer's conversion must equal a classic-locale stream with the same precision, whatever
// the double; checked here against such a stream on random and boundary values.
TEST(Format, MatchesAClassicLocaleStream) {
    std::mt19937_64 random(31);
    std::vector<double> values = {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(), 0.5, 1e-4, 9.9999999999995e-5,
                                  999999999999.5, 1e16, 99999999999999999.0, 0.30000000000000004};
    // Whole numbers and rounding carries near each switch of notation.
    for (const double base : {1e-5, 1e-4, 1.0, 1e11, 1e12, 1e15, 1e16, 1e17, 9007199254740992.0}) {
        // Each base is a point where general notation changes form or where a rounding carry adds
        // a digit, for example 1e12 at 12 digits. The neighbouring doubles and base ±1 probe both
        // sides of each point.
        for (const double value : {base, std::nextafter(base, 0.0), std::nextafter(base, 1e300), base - 1, base + 1,
                                   base * 0.9999999999999, base * 0.99999999999999999}) {
            values.push_back(value);
            // Negated copies check that the sign is written the same way for every magnitude.
            values.push_back(-value);
        }
    }
    // Ties: values whose exact expansion ends in a 5 just past the last digit written.
    for (const double value : {0.5, 2.5, 1.25, 0.125, 1.5, 2.675, 1e-5 * 0.5, 4503599627370495.5, 1125899906842624.125,
                               12345678901.5, 123456789012.5}) {
        values.push_back(value);
    }
    for (int i = 0; i < 25000; ++i) {
        // Raw 64-bit patterns reach every exponent, subnormals included; NaN and infinity patterns
        // are dropped because format refuses them.
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) values.push_back(value);
        // Multiples of 1/1024 between −976.5625 and 976.5625, computed as (random mod 2000001 −
        // 1000000) / 1024.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) / 1024);
        // Uniform in the logarithm over the magnitudes that documents usually hold.
        const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-30, 30)(random));
        values.push_back(random() % 2 ? magnitude : -magnitude);
        // Dyadic fractions, whose expansions are short and can tie.
        values.push_back(std::ldexp(static_cast<double>(random() % (1ULL << 53)), -static_cast<int>(random() % 80)));
    }
    for (const double value : values) {
        // Digit counts run from 1 to 17; 17 is the most any double needs.
        for (const int digits : {1, 6, 12, 15, 16, 17}) {
            std::ostringstream stream;
            stream.imbue(std::locale::classic());
            stream.precision(digits);
            // A stream writes negative zero as "-0" while format writes "0", so the reference
            // stream is given positive zero instead.
            stream << (value == 0.0 ? 0.0 : value);
            ASSERT_EQ(format(value, digits), stream.str()) << value;
        }
    }
}

TEST(Trim, RemovesOnlySpaceTabLineFeedAndCarriageReturn) {
    // Only space, tab, line feed and carriage return are stripped, and only from the two ends;
    // inner spaces stay.
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim(" \t\r\n"), "");
    EXPECT_EQ(trim(""), "");
    // Form feed and vertical tab are kept, as are the non-ASCII bytes in the next row.
    EXPECT_EQ(trim("\fx\v"), "\fx\v");
    EXPECT_EQ(trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    EXPECT_EQ(trim("x"), "x");
}

TEST(Split, KeepsEmptyPiecesAndTrimsEach) {
    using Pieces = std::vector<std::string>;
    // Each piece is trimmed after cutting, and a trailing separator leaves an empty last piece.
    EXPECT_EQ(split("a, b ,", ','), (Pieces{"a", "b", ""}));
    EXPECT_EQ(split("a,,b", ','), (Pieces{"a", "", "b"}));
    EXPECT_EQ(split("a,", ','), (Pieces{"a", ""}));
    // Empty input still gives one empty piece, never an empty vector.
    EXPECT_EQ(split("", ','), (Pieces{""}));
    EXPECT_EQ(split(" x ", ';'), (Pieces{"x"}));
    EXPECT_EQ(split(";", ';'), (Pieces{"", ""}));
    EXPECT_EQ(split("vars=3; minterms=1,2", ';'), (Pieces{"vars=3", "minterms=1,2"}));
    // Quotes give no protection: a separator inside them still cuts.
    EXPECT_EQ(split("\"a;b\"", ';'), (Pieces{"\"a", "b\""}));
}

TEST(FiniteNumber, ReadsWholeFiniteNumbersOnly) {
    struct Row {
        std::string text;
        double value;
    };
    // Accepted forms: surrounding whitespace, a leading plus, a missing integer or fraction part,
    // either exponent letter, leading zeros, and an underflow that reads as zero.
    const Row accepted[] = {
        {"  42 ", 42.0}, {"+5", 5.0},     {".5", 0.5},       {"5.", 5.0},     {"-1e3", -1000.0},
        {"1E-2", 0.01},  {"\t7\r\n", 7.0}, {"1e-400", 0.0},  {"0.1", 0.1},    {"00012", 12.0},
    };
    for (const Row& row : accepted) EXPECT_EQ(finite_number(row.text), row.value) << row.text;

    // 100 bytes, longer than the 60 bytes that the refusal message quotes.
    const std::string long_text(100, 'z');
    struct Failure {
        std::string text;
        std::string message;
    };
    // Blank input gets its own message. Every other refusal quotes the trimmed text, cut to its
    // first 60 bytes. Overflow in either direction, hex floats, inf, nan, grouping commas, units
    // and a second number are all refused.
    const Failure refused[] = {
        {"", "A numeric value is required"},
        {"\t", "A numeric value is required"},
        {" \r\n ", "A numeric value is required"},
        {"12abc", "Invalid finite number: 12abc"},
        {"1e400", "Invalid finite number: 1e400"},
        {"-1e400", "Invalid finite number: -1e400"},
        {"inf", "Invalid finite number: inf"},
        {"nan", "Invalid finite number: nan"},
        {"0x1p3", "Invalid finite number: 0x1p3"},
        {"1,000", "Invalid finite number: 1,000"},
        {"5 V", "Invalid finite number: 5 V"},
        {"1 2", "Invalid finite number: 1 2"},
        {"--1", "Invalid finite number: --1"},
        {"1e", "Invalid finite number: 1e"},
        {".", "Invalid finite number: ."},
        {"  abc  ", "Invalid finite number: abc"},
        {long_text, "Invalid finite number: " + long_text.substr(0, 60)},
    };
    for (const Failure& row : refused) {
        EXPECT_EQ(failure_message([&] { finite_number(row.text); }), row.message) << row.text;
    }
}

// Texts built from the pieces a number is made of, and from the bytes that come near numbers in
// typed samples, so that most are near misses of a valid number.
std::string random_number_text(std::mt19937_64& random) {
    // The pieces mix digits, signs, exponent parts near the double limits, whitespace, separators
    // and words that some readers take as numbers, so the joined texts land on both sides of what
    // is valid.
    static const std::vector<std::string> pieces = {
        "0", "1", "7", "9", "00", "12345678901234567890", ".", ".", "e", "E", "e", "-", "-", "+", "+", " ", "\t",
        "\v", "\f", "\n", ",", ";", "[", "]", "x", "0x", "p", "inf", "nan", "INF", "infinity", "(", ")", "_",
        "e308", "e309", "e-308", "e-324", "e-330", "e400", "e-400", "1.7976931348623157", "4.9406564584124654",
        "2.4703282292062328", "0.", "\0", "\xC2\xA0", "٣", "i", "d", "f", "'"};
    std::uniform_int_distribution<std::size_t> length(1, 7), pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t i = length(random); i > 0; --i) {
        const std::string& piece = pieces[pick(random)];
        // The "\0" literal builds an empty std::string, because construction from a char pointer
        // stops at the first NUL; that piece is therefore replaced by a real one-byte NUL.
        text += piece.empty() ? std::string(1, '\0') : piece;
    }
    return text;
}

TEST(FiniteNumber, AcceptsAndReadsExactlyWhatAClassicStreamDoes) {
    // Fixed seed; 200000 texts of one to seven pieces each.
    std::mt19937_64 random(20261212);
    std::size_t accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string text = random_number_text(random);
        // test_support::stream_number is the reference, and an empty optional means it refuses the
        // text.
        const std::optional<double> expected = test_support::stream_number(text);
        std::optional<double> read;
        try {
            // Any runtime error counts as a refusal here; the messages themselves are checked in
            // other tests.
            read = finite_number(text);
        } catch (const std::runtime_error&) {
        }
        // Both readers must first agree on whether the text is a number at all.
        ASSERT_EQ(read.has_value(), expected.has_value()) << '"' << text << '"';
        if (!read) continue;
        ++accepted;
        // Bit for bit: the sign of a zero read from an underflowing number included.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(*expected)) << '"' << text << '"';
    }
    // Guards the generator: without enough accepted texts, the bit comparison above would hardly
    // run.
    EXPECT_GT(accepted, 5000u);  // the texts reach both sides of the boundary
}

// Seventeen significant digits identify any double, so the text from format(value, 17) must read
// back as the same value through both readers.
TEST(FiniteNumber, ReadsEveryDoubleWrittenWithSeventeenDigitsBackExactly) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        const std::string text = format(value, 17);
        EXPECT_EQ(finite_number(text), value) << text;
        EXPECT_EQ(test_support::stream_number(text), value) << text;
    }
}

TEST(Numbers, SplitAndReadExactlyAsAStreamReader) {
    std::mt19937_64 random(1212);
    std::size_t read_lists = 0;
    for (int i = 0; i < 50000; ++i) {
        std::string text;
        // One to six random texts are joined without separators, so pieces run into each other and
        // form lists, junk, or both.
        for (int k = static_cast<int>(random() % 6); k >= 0; --k) text += random_number_text(random);
        const std::optional<std::vector<double>> expected = test_support::stream_list(text);
        std::optional<std::vector<double>> read;
        try {
            // The limit of 4096 is far above the at most 42 pieces a text can hold, so the limit
            // never decides the outcome here.
            read = numbers(text, 4096);
        } catch (const std::runtime_error&) {
        }
        // numbers refuses an empty list while the reference can return one, so an empty reference
        // list counts as a refusal.
        const bool oracle_reads = expected.has_value() && !expected->empty();
        ASSERT_EQ(read.has_value(), oracle_reads) << '"' << text << '"';
        if (!read) continue;
        ++read_lists;
        ASSERT_EQ(read->size(), expected->size()) << '"' << text << '"';
        for (std::size_t k = 0; k < read->size(); ++k) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>((*read)[k]), std::bit_cast<std::uint64_t>((*expected)[k])) << text;
        }
    }
    EXPECT_GT(read_lists, 300u);
}

TEST(FiniteNumber, IgnoresTheProcessLocale) {
    // A locale with a decimal comma and digit grouping must not change what is read or written.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the new facet, so nothing here deletes it; the previous global
    // locale is kept so it can be restored.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const double read = finite_number("1234.5");
    const std::string written = format(1234.5, 12);
    // Restored before the checks, so the tests that follow run under the old locale.
    std::locale::global(previous);
    EXPECT_EQ(read, 1234.5);
    EXPECT_EQ(written, "1234.5");
}

TEST(Numbers, ReadsSeparatedSamplesUpToTheLimit) {
    using Values = std::vector<double>;
    // Commas, semicolons, square brackets and all whitespace separate samples, form feed and
    // vertical tab included; brackets may nest and are otherwise ignored.
    EXPECT_EQ(numbers("[1, 2; 3]", 8), (Values{1, 2, 3}));
    EXPECT_EQ(numbers("1 2 3", 3), (Values{1, 2, 3}));
    EXPECT_EQ(numbers("[[1]],[2]\t\v\f\r\n3", 8), (Values{1, 2, 3}));
    EXPECT_EQ(numbers("-1.5e1,+2", 8), (Values{-15, 2}));
    struct Failure {
        std::string text;
        std::size_t max;
        std::string message;
    };
    // The limit is tested when a further token starts, before that token is read, so "1 2 x" with
    // a maximum of 2 reports the count and not the x. A maximum of 0 refuses any sample. A bad
    // token under the limit is quoted in its own message.
    const Failure refused[] = {
        {"1 2 3", 2, "Too many samples; maximum 2"},
        {"1 2 x", 2, "Too many samples; maximum 2"},  // the limit comes before the token is read
        {"1", 0, "Too many samples; maximum 0"},
        {" , ; ", 8, "At least one numeric sample is required"},
        {"[]", 8, "At least one numeric sample is required"},
        {"", 8, "At least one numeric sample is required"},
        {"1 x", 8, "Invalid finite number: x"},
        {"1 2e999", 8, "Invalid finite number: 2e999"},
    };
    for (const Failure& row : refused) {
        EXPECT_EQ(failure_message([&] { numbers(row.text, row.max); }), row.message) << row.text;
    }
    // Exactly max samples are accepted: 20 of 20.
    EXPECT_EQ(numbers("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", 20).size(), 20u);
    // The second token trips the limit of 1 before any of its 4096 bytes are read.
    EXPECT_EQ(failure_message([] { numbers("1 " + std::string(4096, 'x'), 1); }), "Too many samples; maximum 1");
}

TEST(ComplexText, WritesBothPartsWithTheSignOfTheImaginaryPart) {
    // The sign of the imaginary part picks " + " or " - ", and its magnitude follows the j. Both
    // parts use 12 significant digits, as 1/3 shows.
    EXPECT_EQ(complex_text({3, -4}), "3 - j4");
    EXPECT_EQ(complex_text({0.5, 2}), "0.5 + j2");
    EXPECT_EQ(complex_text({1, 0}), "1 + j0");
    // A negative-zero imaginary part still writes " + j0", and a negative-zero real part writes
    // "0".
    EXPECT_EQ(complex_text({1, -0.0}), "1 + j0");
    EXPECT_EQ(complex_text({-0.0, -1e-5}), "0 - j1e-05");
    EXPECT_EQ(complex_text({1.0 / 3.0, 1e12}), "0.333333333333 + j1e+12");
    EXPECT_EQ(failure_message([] { complex_text({std::nan(""), 0}); }), "Non-finite numerical result");
    EXPECT_EQ(failure_message([] { complex_text({0, std::numeric_limits<double>::infinity()}); }),
              "Non-finite numerical result");
}

TEST(ComplexJson, WritesPartsModulusAndPhaseInDegrees) {
    // Worked example: 3 + 4j has modulus 5 and phase atan2(4, 3) ≈ 53.1301°. The members appear in
    // the byte order of their names.
    EXPECT_EQ(complex_json({3, 4}).dump(), R"({"imag":4,"magnitude":5,"phase_deg":53.13010235415598,"real":3})");
    EXPECT_EQ(complex_json({-1, 0}).at("phase_deg").number(), 180.0);
    // On the negative real axis, the sign of the zero imaginary part picks +180 or −180.
    EXPECT_EQ(complex_json({-1, -0.0}).at("phase_deg").number(), -180.0);
    // A zero modulus gives phase 0, whatever the signs of its zero parts.
    EXPECT_EQ(complex_json({0, 0}).at("phase_deg").number(), 0.0);
    EXPECT_EQ(complex_json({-0.0, 0}).at("phase_deg").number(), 0.0);
    EXPECT_EQ(complex_json({0, -2}).at("phase_deg").number(), -90.0);
    // Independent check: the phase and modulus rebuild the number.
    for (const std::complex<double> z : {std::complex<double>(1.5, -2.25), {-7, 0.125}, {1e-3, 1e3}}) {
        const Json doc = complex_json(z);
        const std::complex<double> back =
            std::polar(doc.at("magnitude").number(), doc.at("phase_deg").number() * 3.14159265358979323846 / 180);
        EXPECT_NEAR(back.real(), z.real(), 1e-12 * std::abs(z));
        EXPECT_NEAR(back.imag(), z.imag(), 1e-12 * std::abs(z));
    }
    EXPECT_EQ(failure_message([] { complex_json({std::nan(""), 1}); }), "Non-finite number in structured result");
    // Both parts are finite, but the modulus √2·1.5e308 ≈ 2.12e308 exceeds the largest double
    // (about 1.80e308), so the Json number is refused.
    EXPECT_EQ(failure_message([] { complex_json({1.5e308, 1.5e308}); }), "Non-finite number in structured result");
}

TEST(ArrayJson, ListsTheValuesInOrder) {
    EXPECT_EQ(array_json({}).dump(), "[]");
    // Negative zero is written as 0 inside lists too.
    EXPECT_EQ(array_json({1, -0.0, 2.5}).dump(), "[1,0,2.5]");
    // A single non-finite value refuses the whole list.
    EXPECT_EQ(failure_message([] { array_json({1, std::numeric_limits<double>::infinity(), std::nan("")}); }),
              "Non-finite number in structured result");
}

}  // namespace
}  // namespace vantrel::workbench
