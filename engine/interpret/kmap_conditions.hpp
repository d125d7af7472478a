// K-map questions ("Minimize F(A,B,C) = Σm(1,3,5) with dc 2") turned into the K-map text form
// "vars=N; minterms=...; dc=...". Every part of the question must be a recognised condition or
// an ignorable word; anything else is refused rather than dropped.
#pragma once

#include <string>
#include <vector>

namespace vantrel::interpret {

// The K-map text form of the question `text` (after the Unicode normaliser, in the case the
// user wrote it). The names of F(...) are appended to `variables` one by one as each is
// accepted, so a later failure leaves those already appended.
// Throws std::runtime_error with the reader's message on a missing or conflicting variable
// count (every count stated is read), a missing or repeated term list, indices out of range
// and any unrecognised text. Only the first don't-care list, and only F(...) lists naming the
// same variables as the first, are read; any other stays in the text and is refused with it.
std::string kmap_input(const std::string& text, std::vector<std::string>& variables);

}  // namespace vantrel::interpret
