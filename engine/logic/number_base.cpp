/*
 * Converts an unsigned 64-bit value typed as text between bases 2, 8, 10 and 16. solve_number_base
 * splits the input into a value and two base names and maps each name to a radix through
 * base_table. read_digits reads the value and stops on a bad digit or on overflow, and
 * write_digits writes it in the target radix. number_base_round_trip then reads the result back,
 * rewrites it in the source radix and compares that with canonical_digits of the typed value.
 */
#include "engine/logic/number_base.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

const std::map<std::string, int>& base_table() {
    static const std::map<std::string, int> table{
        {"binary", 2}, {"bin", 2}, {"octal", 8}, {"oct", 8}, {"decimal", 10}, {"dec", 10}, {"hex", 16}, {"hexadecimal", 16},
    };
    return table;
}

// Any character that is not a digit or a letter maps to the largest int, so read_digits rejects it
// for every radix. Letters of either case count from 10, so 'f' and 'F' are both 15, and 'g' is
// 16, which is too large for hex.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return std::numeric_limits<int>::max();
}

// The value of `word` in `radix`, or nothing when a character is not a digit of the radix
// (`bad_digit`) or the value does not fit in 64 bits (`overflow`).
struct Reading {
    std::uint64_t value = 0;
    bool bad_digit = false;
    bool overflow = false;
};

Reading read_digits(std::string_view word, int radix) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    const auto base = static_cast<std::uint64_t>(radix);
    Reading reading;
    for (const char c : word) {
        const int digit = digit_value(c);
        if (digit >= radix) {
            reading.bad_digit = true;
            return reading;
        }
        const auto d = static_cast<std::uint64_t>(digit);
        // Checks that value * base + d stays within 2^64 - 1 before computing it: value may grow
        // only while value <= (limit - d) / base. An empty word gives 0 with neither flag set.
        if (reading.value > (limit - d) / base) {
            reading.overflow = true;
            return reading;
        }
        reading.value = reading.value * base + d;
    }
    return reading;
}

std::string write_digits(std::uint64_t value, int radix) {
    if (value == 0) return "0";
    const auto base = static_cast<std::uint64_t>(radix);
    std::string digits;
    while (value > 0) {
        // Remainders come out least significant first, so each one is inserted at the front: 255
        // in base 16 gives 'F' then 'F', making "FF". Only a radix of at most 16 stays inside the
        // digit string.
        digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
        value /= base;
    }
    return digits;
}

// Upper-case letters, leading zeros dropped, "0" for an all-zero word.
std::string canonical_digits(std::string_view word) {
    std::string text;
    for (const char c : word) {
        // Zeros are skipped only while nothing has been kept yet, so "0070" becomes "70" and not
        // "7".
        if (text.empty() && c == '0') continue;
        text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text.empty() ? "0" : text;
}

int radix_of(const std::string& name) {
    const auto found = base_table().find(lower(name));
    if (found == base_table().end()) throw std::runtime_error("Bases: binary, octal, decimal, hexadecimal");
    return found->second;
}

}  // namespace

Verification number_base_round_trip(std::string_view value_word, int source_radix, std::string_view result,
                                    int target_radix) {
    const Reading back = read_digits(result, target_radix);
    const std::string expected = canonical_digits(value_word);
    // The placeholder holds lower-case letters, which canonical_digits never returns, so an
    // unreadable or empty result always fails the comparison.
    std::string rebuilt = "(unreadable)";
    if (!back.bad_digit && !back.overflow && !result.empty()) rebuilt = write_digits(back.value, source_radix);
    if (rebuilt == expected) {
        return {VerificationStatus::verified_exact, "round-trip conversion", "source base reconstructed from result"};
    }
    return {VerificationStatus::verification_failed, "round-trip conversion",
            "result read back gives " + rebuilt + " in base " + std::to_string(source_radix) + ", not " + expected};
}

SolutionBundle solve_number_base(const ProblemSpec& spec) {
    std::istringstream in(spec.input);
    std::string word;
    std::string from;
    std::string to;
    if (!(in >> word >> from >> to)) {
        throw std::runtime_error("Conversion input: value from_base to_base, e.g. FF hex decimal");
    }
    const int source = radix_of(from);
    const int target = radix_of(to);
    const Reading reading = read_digits(word, source);
    if (reading.bad_digit) throw std::runtime_error("Digit is invalid for the source base");
    if (reading.overflow) throw std::runtime_error("Unsigned 64-bit conversion overflow");
    const std::string result = write_digits(reading.value, target);

    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "number_systems";
    bundle.answer = word + " (base " + std::to_string(source) + ") = " + result + " (base " + std::to_string(target) + ")";
    bundle.steps.push_back(
        {"BASE_CONVERSION", "Repeatedly divide by the target base and read remainders in reverse order.", bundle.answer});
    bundle.verification = number_base_round_trip(word, source, result, target);
    return bundle;
}

}  // namespace vantrel
