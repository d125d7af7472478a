/*
 * Reads numbers and words one at a time from a view over the text. Each read first skips white
 * space and then moves pos_ past what it took. A failed read sets failed_, which makes every later
 * read return at once, so a chain of >> stops at its first failure and the bool conversion reports
 * it.
 */
#include "engine/ode/value_reader.hpp"

#include <cstdlib>
#include <limits>

#include "engine/core/chars.hpp"

namespace vantrel {

void ValueReader::skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

std::string ValueReader::number_run() {
    std::string run;
    const auto at = [this](char c) { return pos_ < text_.size() && text_[pos_] == c; };
    // A sign is taken even when no digit follows it, so a run of just "+" reaches strtod and fails
    // there.
    if (at('+') || at('-')) run += text_[pos_++];
    bool mantissa = false;
    bool point = false;
    bool exponent = false;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (is_digit(c)) {
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && mantissa && !exponent) {
            exponent = true;
            run += 'e';
            ++pos_;
            // An exponent's sign is taken with it; anything else is looked at afresh.
            if (at('+') || at('-')) run += text_[pos_++];
            continue;
        } else {
            break;
        }
        run += c;
        ++pos_;
    }
    return run;
}

ValueReader& ValueReader::operator>>(double& value) {
    if (failed_) return *this;
    skip_space();
    if (pos_ == text_.size()) {
        failed_ = true;
        return *this;
    }
    const std::string run = number_run();
    char* end = nullptr;
    value = std::strtod(run.c_str(), &end);
    // A run strtod stops short of, such as "1e" taken from "1ex", fails; pos_ has still moved past
    // it.
    if (end == run.c_str() || *end != '\0') {
        value = 0;
        failed_ = true;
    } else if (value == std::numeric_limits<double>::infinity()) {
        value = std::numeric_limits<double>::max();
        failed_ = true;
    } else if (value == -std::numeric_limits<double>::infinity()) {
        value = -std::numeric_limits<double>::max();
        failed_ = true;
    }
    return *this;
}

ValueReader& ValueReader::operator>>(std::string& word) {
    if (failed_) return *this;
    skip_space();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    if (pos_ == start) {
        failed_ = true;
        return *this;
    }
    word.assign(text_.substr(start, pos_ - start));
    return *this;
}

}  // namespace vantrel
