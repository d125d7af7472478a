// Gate-level blocks of the logic domain: fixed-width two's-complement addition and four
// combinational components (full adder, 4:1 multiplexer, comparator, 2:4 decoder).
// Both read the lower-cased input as white-space-separated fields.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/model.hpp"

namespace vantrel {

// Reads "twos_add bits left_binary right_binary" (2–31 bits) and adds the two patterns.
// Throws "Signed input: twos_add bits left_binary right_binary (2–31 bits)" or
// "Two's-complement operands must be binary".
SolutionBundle solve_signed_arithmetic(const ProblemSpec& spec);

// Reads "full_adder A B Cin", "mux4 S1 S0 D0 D1 D2 D3", "comparator A B" or
// "decoder2 select" and evaluates that component once. Throws "Combinational input is empty",
// "Supported combinational kinds: full_adder, mux4, comparator, decoder2" or the component's
// own input message.
SolutionBundle solve_combinational(const ProblemSpec& spec);

// The records of the checks behind each answer, exposed so that a disagreement can be shown
// to come out as verification_failed. Each recomputes the answer by a separate route (bit
// arithmetic, gate equations, a one-hot vector, a sign of the difference) and compares it
// with what the solver reported.

// `sum_bits` is the reported sum pattern's value, `overflow` the reported flag.
Verification twos_add_check(int width, std::int64_t left, std::int64_t right, std::uint64_t sum_bits, bool overflow);
Verification full_adder_check(int a, int b, int carry_in, int sum, int carry_out);
Verification mux4_check(int s1, int s0, const std::array<int, 4>& data, int index, int output);
// `relation` is "A > B", "A < B" or "A = B".
Verification comparator_check(std::int64_t a, std::int64_t b, std::string_view relation);
Verification decoder2_check(int select, int active_output);

}  // namespace vantrel
