// Token reading shared by the engine's circuit solvers: a word token is a run of non-blank
// bytes, and a number token must be one whole decimal number, so "1k" is refused, never read
// as 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The value of `token` iff the whole token is a decimal floating-point number (optional sign,
// digits with an optional fraction, optional exponent) whose magnitude is finite. A value
// too small for a double reads as its nearest representable value.
std::optional<double> decimal_number(std::string_view token);

// Reads tokens one at a time from the front of a text; blanks are the C white-space bytes.
class KeywordReader {
public:
    explicit KeywordReader(std::string_view text) : rest_(text) {}

    // The next token, or nothing at the end of the text.
    std::optional<std::string> word();

    // The next token as a number; nothing when the token is missing or not a whole number.
    std::optional<double> number();

    // True iff only blanks remain.
    bool at_end() const;

private:
    std::string_view rest_;
};

}  // namespace vantrel
