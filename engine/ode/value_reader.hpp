// Blank-separated values read from a text as formatted extraction from a string stream in the
// "C" locale reads them, without a stream's set-up: the ODE forms read a few numbers and words
// from every input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

class ValueReader {
public:
    explicit ValueReader(std::string_view text) : text_(text) {}

    // After the classic locale's white space, the longest run of the form
    // [+-]digits[.digits][(e|E)[+-]digits] (a mantissa digit needed before the exponent), read
    // whole by strtod; a run strtod does not read to its end, or an infinite value, fails (the
    // value is then 0 or the largest finite double of the sign).
    ValueReader& operator>>(double& value);

    // After white space, the bytes up to the next white space; fails when there are none.
    ValueReader& operator>>(std::string& word);

    // False once any read has failed; every later read then fails too.
    explicit operator bool() const { return !failed_; }

private:
    void skip_space();
    // The run a number is read from, starting at pos_, which it moves past the run.
    std::string number_run();

    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace vantrel
