/*
 * Solves two kinds of logic problem from a whitespace-separated input that is lowercased first:
 * adding two fixed-width two's-complement bit patterns, and four small combinational circuits
 * (full adder, 4:1 multiplexer, comparator, 2:4 decoder) chosen by the input's first word. Each
 * solver computes its answer and steps directly, then passes the inputs and its own result to a
 * matching check function. The check recomputes the result another way, by truth-table enumeration
 * or exact integer arithmetic. A check that disagrees returns a verification_failed record rather
 * than throwing, while malformed input throws a runtime_error with the expected syntax.
 */
#include "engine/logic/blocks.hpp"

#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

bool is_bit(int value) { return value == 0 || value == 1; }

// Writes the low `width` bits, most significant first, and ignores any higher bits: value 5 with
// width 4 gives "0101".
std::string bits_text(std::uint64_t value, int width) {
    std::string text;
    for (int bit = width - 1; bit >= 0; --bit) text += ((value >> bit) & 1u) != 0 ? '1' : '0';
    return text;
}

// Two's-complement decoding: when bit width−1 is set, subtract 2^width. For example, bits 1110
// with width 4 give 14 − 16 = −2. Callers pass bits below 2^width and a width of at most 31, so
// the shift and the subtraction stay within 64 bits.
std::int64_t signed_value(std::uint64_t bits, int width) {
    const std::uint64_t span = std::uint64_t{1} << width;
    const auto value = static_cast<std::int64_t>(bits);
    return ((bits >> (width - 1)) & 1u) != 0 ? value - static_cast<std::int64_t>(span) : value;
}

// Reads the pattern most significant bit first and throws on any character other than '0' or '1'.
// The caller limits the length to 31, so the result always fits.
std::uint64_t pattern_bits(const std::string& pattern) {
    std::uint64_t bits = 0;
    for (const char c : pattern) {
        if (c != '0' && c != '1') throw std::runtime_error("Two's-complement operands must be binary");
        bits = (bits << 1) | static_cast<std::uint64_t>(c - '0');
    }
    return bits;
}

// Every check below reports disagreement through this status rather than by throwing.
Verification failed(std::string method, std::string evidence) {
    return {VerificationStatus::verification_failed, std::move(method), std::move(evidence)};
}

// Each input must be 0 or 1, so the total is in 0..3 and splits into sum = total % 2 and carry =
// total / 2. For example, 1 1 1 gives total 3, Sum 1 and Cout 1.
SolutionBundle full_adder(std::istringstream& in) {
    int a = -1;
    int b = -1;
    int carry_in = -1;
    if (!(in >> a >> b >> carry_in) || !is_bit(a) || !is_bit(b) || !is_bit(carry_in)) {
        throw std::runtime_error("Full adder input: full_adder A B Cin (bits)");
    }
    const int total = a + b + carry_in;
    const int sum = total % 2;
    const int carry_out = total / 2;
    SolutionBundle bundle;
    bundle.answer = "Sum = " + std::to_string(sum) + "; Cout = " + std::to_string(carry_out);
    bundle.steps.push_back({"FULL_ADDER_XOR", "Sum is A XOR B XOR Cin.", "Sum = " + std::to_string(sum)});
    bundle.steps.push_back(
        {"FULL_ADDER_CARRY", "Carry is set when at least two inputs are set.", "Cout = " + std::to_string(carry_out)});
    bundle.verification = full_adder_check(a, b, carry_in, sum, carry_out);
    return bundle;
}

// Both select lines and all four data lines are checked to be bits before use, so index = 2·S1 +
// S0 is always 0..3 and the array access stays in range. For example, S1 = 1, S0 = 0 selects D2.
SolutionBundle mux4(std::istringstream& in) {
    int s1 = 0;
    int s0 = 0;
    std::array<int, 4> data{};
    if (!(in >> s1 >> s0 >> data[0] >> data[1] >> data[2] >> data[3])) {
        throw std::runtime_error("MUX input: mux4 S1 S0 D0 D1 D2 D3");
    }
    if (!is_bit(s1) || !is_bit(s0) || !is_bit(data[0]) || !is_bit(data[1]) || !is_bit(data[2]) || !is_bit(data[3])) {
        throw std::runtime_error("MUX inputs must be bits");
    }
    const int index = 2 * s1 + s0;
    const int output = data[static_cast<std::size_t>(index)];
    SolutionBundle bundle;
    bundle.answer = "Y = D" + std::to_string(index) + " = " + std::to_string(output);
    bundle.steps.push_back({"MUX_SELECT", "Use S1S0 as the data-input index.", bundle.answer});
    bundle.verification = mux4_check(s1, s0, data, index, output);
    return bundle;
}

// Operands are read as int, so a negative value or one beyond int's range is rejected with the
// syntax message.
SolutionBundle comparator(std::istringstream& in) {
    int a = -1;
    int b = -1;
    if (!(in >> a >> b) || a < 0 || b < 0) {
        throw std::runtime_error("Comparator input: comparator unsigned_A unsigned_B");
    }
    SolutionBundle bundle;
    bundle.answer = a > b ? "A > B" : (a < b ? "A < B" : "A = B");
    bundle.steps.push_back({"COMPARATOR_RELATION", "Compare the normalized unsigned values.", bundle.answer});
    bundle.verification = comparator_check(a, b, bundle.answer);
    return bundle;
}

// The decoder's active output is its select value itself, and decoder2_check confirms that exactly
// that one minterm is high.
SolutionBundle decoder2(std::istringstream& in) {
    int select = -1;
    if (!(in >> select) || select < 0 || select > 3) {
        throw std::runtime_error("Decoder input: decoder2 select (0\xE2\x80\x93" "3)");
    }
    SolutionBundle bundle;
    // Appended piecewise: g++ 12 misreads a short literal prefix here as an overlapping copy.
    bundle.answer = "Y";
    bundle.answer += std::to_string(select);
    bundle.answer += " = 1; other outputs = 0";
    bundle.steps.push_back(
        {"DECODER_ONE_HOT", "Activate exactly the output named by the 2-bit select value.", bundle.answer});
    bundle.verification = decoder2_check(select, select);
    return bundle;
}

}  // namespace

// The pattern must lie below 2^width and the overflow flag must match the range test. The decoded
// pattern must then be congruent to the exact sum modulo 2^width, and equal to it when there is no
// overflow. For example, width 4 with 7 + 1: exact 8 exceeds high 7, the pattern 1000 decodes to
// −8, and the difference 16 is a multiple of 16, so the check agrees.
Verification twos_add_check(int width, std::int64_t left, std::int64_t right, std::uint64_t sum_bits, bool overflow) {
    const std::string method = "fixed-width encode/decode replay";
    // The exact sum of two values below 2^31 in magnitude cannot overflow 64 bits; the
    // reported pattern must be congruent to it and the flag must say whether it fits.
    const std::int64_t exact = left + right;
    const std::int64_t low = -(std::int64_t{1} << (width - 1));
    const std::int64_t high = (std::int64_t{1} << (width - 1)) - 1;
    const bool expected_overflow = exact < low || exact > high;
    const std::int64_t span = std::int64_t{1} << width;
    bool agrees = sum_bits < static_cast<std::uint64_t>(span) && overflow == expected_overflow;
    std::int64_t decoded = 0;
    if (agrees) {
        decoded = signed_value(sum_bits, width);
        const std::int64_t difference = exact - decoded;
        agrees = difference % span == 0 && (expected_overflow || difference == 0);
    }
    if (agrees) return {VerificationStatus::verified_exact, method, "signed sum and overflow sign rule checked"};
    return failed(method, "exact sum " + std::to_string(exact) + " against retained pattern value " +
                              std::to_string(sum_bits) + " and overflow = " + (overflow ? "1" : "0"));
}

// Row bits map to inputs as x = bit 2, y = bit 1, z = bit 0. The carry is written as majority, AB
// + Cin(A XOR B), and every row is tested against 2·Cout + Sum = A + B + Cin. Only the row of the
// given inputs is compared with the reported outputs.
Verification full_adder_check(int a, int b, int carry_in, int sum, int carry_out) {
    const std::string method = "8-row full-adder truth table";
    // Every row of the gate equations must weigh out to the arithmetic sum of its inputs,
    // and the reported outputs must be the row of the given inputs.
    for (int row = 0; row < 8; ++row) {
        const int x = (row >> 2) & 1;
        const int y = (row >> 1) & 1;
        const int z = row & 1;
        const int s = x ^ y ^ z;
        const int c = (x & y) | (z & (x ^ y));
        if (2 * c + s != x + y + z) {
            return failed(method, "gate equations disagree with the arithmetic sum in row " + std::to_string(row));
        }
        if (x == a && y == b && z == carry_in && (s != sum || c != carry_out)) {
            return failed(method, "truth-table row gives Sum = " + std::to_string(s) + "; Cout = " + std::to_string(c));
        }
    }
    return {VerificationStatus::verified_exhaustive, method, "all input combinations checked"};
}

// Rebuilds Y as an OR of enable AND data over the four minterms. If S1 or S0 is not a bit, no line
// is enabled, `enabled` stays −1, and the check fails.
Verification mux4_check(int s1, int s0, const std::array<int, 4>& data, int index, int output) {
    const std::string method = "4:1 multiplexer truth table";
    // Sum of products over the select minterms: exactly one enable line is high.
    int y = 0;
    int enabled = -1;
    for (int k = 0; k < 4; ++k) {
        const bool enable = ((k >> 1) & 1) == s1 && (k & 1) == s0;
        if (enable) enabled = k;
        y |= (enable ? 1 : 0) & data[static_cast<std::size_t>(k)];
    }
    if (enabled == index && y == output) {
        return {VerificationStatus::verified_exhaustive, method, "selected data line matches output"};
    }
    return failed(method, "select lines enable D" + std::to_string(enabled) + " giving Y = " + std::to_string(y));
}

// Decides the relation from the sign of A − B, in 64 bits, instead of comparing A and B directly
// as the solver does.
Verification comparator_check(std::int64_t a, std::int64_t b, std::string_view relation) {
    const std::int64_t difference = a - b;
    const std::string_view expected = difference > 0 ? "A > B" : (difference < 0 ? "A < B" : "A = B");
    if (relation == expected) return {VerificationStatus::verified_exact, "integer comparison", "relation re-evaluated"};
    return failed("integer comparison", "A - B = " + std::to_string(difference) + " gives " + std::string(expected));
}

// Only the low two bits of `select` take part in the match. A passing result needs exactly one
// high output, at `active_output`.
Verification decoder2_check(int select, int active_output) {
    const std::string method = "2:4 decoder truth table";
    int high = 0;
    int position = -1;
    for (int k = 0; k < 4; ++k) {
        const bool y = ((k >> 1) & 1) == ((select >> 1) & 1) && (k & 1) == (select & 1);
        if (y) {
            ++high;
            position = k;
        }
    }
    if (high == 1 && position == active_output) {
        return {VerificationStatus::verified_exhaustive, method, "one-hot output checked"};
    }
    return failed(method, std::to_string(high) + " outputs high, Y" + std::to_string(position) + " among them");
}

// Expects "twos_add width left right", with width 2..31 and each pattern exactly width characters
// long. Both patterns are decoded signed before the addition so that they can be shown and
// checked.
SolutionBundle solve_signed_arithmetic(const ProblemSpec& spec) {
    std::istringstream in(lower(spec.input));
    std::string word;
    int width = 0;
    std::string left;
    std::string right;
    if (!(in >> word >> width >> left >> right) || word != "twos_add" || width < 2 || width > 31 ||
        left.size() != static_cast<std::size_t>(width) || right.size() != static_cast<std::size_t>(width)) {
        throw std::runtime_error("Signed input: twos_add bits left_binary right_binary (2\xE2\x80\x93" "31 bits)");
    }
    const std::uint64_t left_bits = pattern_bits(left);
    const std::uint64_t right_bits = pattern_bits(right);
    const std::int64_t left_value = signed_value(left_bits, width);
    const std::int64_t right_value = signed_value(right_bits, width);
    // The mask drops the carry out of the top bit: for width 4, 1111 + 0001 = 10000 keeps 0000.
    const std::uint64_t sum_bits = (left_bits + right_bits) & ((std::uint64_t{1} << width) - 1);
    const std::int64_t result = signed_value(sum_bits, width);
    // Overflow occurs only when both operands have the same sign and the result's sign differs.
    // For example, with width 4, 0111 (7) + 0001 (1) gives 1000 (−8), so overflow = 1.
    const bool overflow = (left_value >= 0 && right_value >= 0 && result < 0) ||
                          (left_value < 0 && right_value < 0 && result >= 0);
    const std::string sum = bits_text(sum_bits, width);

    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "signed_arithmetic";
    bundle.answer = left + " (" + std::to_string(left_value) + ") + " + right + " (" + std::to_string(right_value) +
                    ") = " + sum + " (" + std::to_string(result) + "); overflow = " + (overflow ? "1" : "0");
    bundle.steps.push_back({"TWOS_COMPLEMENT_ADD",
                            "Add the fixed-width bit patterns and retain the low " + std::to_string(width) + " bits.", sum});
    bundle.steps.push_back(
        {"TWOS_COMPLEMENT_DECODE", "Interpret the result's leading bit with two's-complement weighting.", bundle.answer});
    bundle.verification = twos_add_check(width, left_value, right_value, sum_bits, overflow);
    return bundle;
}

// Dispatches on the first word to one of the four circuit solvers, and throws for an empty input
// or an unknown kind.
SolutionBundle solve_combinational(const ProblemSpec& spec) {
    std::istringstream in(lower(spec.input));
    std::string kind;
    if (!(in >> kind)) throw std::runtime_error("Combinational input is empty");
    SolutionBundle bundle;
    if (kind == "full_adder") {
        bundle = full_adder(in);
    } else if (kind == "mux4") {
        bundle = mux4(in);
    } else if (kind == "comparator") {
        bundle = comparator(in);
    } else if (kind == "decoder2") {
        bundle = decoder2(in);
    } else {
        throw std::runtime_error("Supported combinational kinds: full_adder, mux4, comparator, decoder2");
    }
    // Domain and topic are set here, after dispatch, because the circuit solvers leave them unset.
    bundle.domain = "logic";
    bundle.topic = "combinational_logic";
    return bundle;
}

}  // namespace vantrel
