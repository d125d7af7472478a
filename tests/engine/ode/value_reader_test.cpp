/*
 * Checks that ValueReader, built over a text, gives the same results as std::istringstream over
 * that text when reading numbers and words with operator>>. read_all drives either reader through
 * a pattern of 'd' and 'w' reads and records each outcome. expect_as_stream runs both readers and
 * compares them read by read. The texts come from a fixed list of edge cases and from a seeded
 * generator, so any failure repeats.
 */
#include "engine/ode/value_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// One read of a pattern: 'd' a number, 'w' a word.
struct Read {
    bool ok = false;
    double number = 0;
    std::string word;
};

template <class Reader>
std::vector<Read> read_all(Reader& in, const std::string& pattern) {
    std::vector<Read> reads;
    for (const char kind : pattern) {
        Read r;
        if (kind == 'd') {
            // Once a read fails the stream stays failed, so every later read in the pattern must
            // also fail in the reader.
            r.ok = static_cast<bool>(in >> r.number);
        } else {
            r.ok = static_cast<bool>(in >> r.word);
        }
        reads.push_back(r);
    }
    return reads;
}

// Each read must succeed or fail as a string stream's does and, when it succeeds, give the same
// bits or the same word.
void expect_as_stream(const std::string& text, const std::string& pattern) {
    std::istringstream stream(text);
    ValueReader reader(text);
    const std::vector<Read> expected = read_all(stream, pattern);
    const std::vector<Read> read = read_all(reader, pattern);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        ASSERT_EQ(read[i].ok, expected[i].ok) << '"' << text << "\" read " << i << " of " << pattern;
        // A failed read is compared only by its outcome, not by the value it leaves behind.
        if (!expected[i].ok) continue;
        if (pattern[i] == 'd') {
            // Comparing bytes rather than values tells -0.0 from 0.0 and lets two identical NaNs
            // count as equal.
            EXPECT_EQ(std::memcmp(&read[i].number, &expected[i].number, sizeof(double)), 0)
                << '"' << text << "\" read " << i << ": " << read[i].number << " vs " << expected[i].number;
        } else {
            EXPECT_EQ(read[i].word, expected[i].word) << '"' << text << "\" read " << i;
        }
    }
}

TEST(ValueReader, ReadsAsAStringStreamDoes) {
    const std::vector<std::string> texts{
        "", " ", "1", "-1", "+1", "1.", ".5", "-.5", "+.5", ".", "-", "+", "+-3", "--3", "1e5", "1E5", "1e", "1e+",
        "1e-", "1e+5", "1e-5", "1e--5", "e5", ".e5", "0e5", "00012", "-00.5", "1.2.3", "1e5e3", "1e5.3", "0x10",
        "inf", "nan", "-inf", "1e999", "-1e999", "1e-999", "4.9e-324", "1.7976931348623157e308",
        "0.1 0.2\t0.3\n4 \v5\f6\r7", "1.5x 2", "exact 1 2 3", "bernoulli 2 3 2 junk", "homogeneous 5",
        "\xC2\xA0" "1", "1\xC2\xA0" "2", std::string("1\0 2", 4), "12345678901234567890123456789",
        "0.000000000000000000000000000001e30", "3 4 5 6 7 8", "  7  ",
    };
    for (const std::string& text : texts) {
        // Mixing word and number reads checks what is left after a number read that failed or
        // stopped partway, as in "1.5x 2".
        for (const std::string pattern : {"dddd", "wddd", "ddwd", "wwww", "dwdw", "d"}) expect_as_stream(text, pattern);
    }
}

// Random texts over the bytes numbers are made of, blanks and a few others, at several lengths.
TEST(ValueReader, RandomTextsReadAsAStringStreamDoes) {
    const std::string alphabet = "0123456789+-.eE .\t\nx5e-";
    std::uint64_t state = 99;
    for (const std::size_t length : {1u, 3u, 8u, 20u, 60u}) {
        for (int trial = 0; trial < 400; ++trial) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i) {
                // A 64-bit linear congruential step: unsigned overflow wraps modulo 2^64. Shifting
                // by 33 keeps the high bits, which vary more than the low ones.
                state = state * 6364136223846793005u + 1442695040888963407u;
                text += alphabet[(state >> 33) % alphabet.size()];
            }
            expect_as_stream(text, "dddd");
            expect_as_stream(text, "wdwd");
        }
    }
}

}  // namespace
}  // namespace vantrel
