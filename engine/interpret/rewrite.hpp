// Canonical input rewriting: once a question's domain and topic are chosen, its text is
// rewritten into the exact input that the topic's solver reads (polynomials and equations,
// matrix rows, calculus forms, Boolean expressions, K-map text, tracer commands, equation
// parameters and circuit values).
#pragma once

#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/interpret/resolve.hpp"

namespace vantrel::interpret {

// The working texts of one resolution, as the resolver hands them over.
struct Reading {
    std::string question;  // the question after the Unicode normaliser
    std::string clean;     // courtesy words, and a matched phrase with all before it, removed
    std::string math;      // the clean text in expression syntax
    std::vector<std::string> math_readings;  // the readings `math` chose where words allow two
    std::string matched;   // the command phrase that hit, else empty
    bool named = false;    // a command phrase hit or the "convert" form was read
};

// Sets `result.spec.input` for its domain and topic; may correct the topic and fill
// `result.variables`. `caller` is the problem as the caller sent it.
// Throws std::runtime_error with the reader's or builder's message when the text does not
// fit the topic.
void rewrite(InputResolution& result, const ProblemSpec& caller, const Reading& reading);

// Boolean expression text for the truth-table and product-of-sums topics: a leading "F =" or
// "F(A,B) =" dropped, the words not, and, xor, or as ! & ^ |, and, when the text holds an
// apostrophe, primes as prefix negation with the implied ANDs written out. A name that mixes
// capital and small letters ("Cin") is one variable; other letter runs are single letters.
std::string boolean_input(std::string text);

// Parameter text for the differential-equation `topic` from the clean text.
// Throws the messages of the tuple, field and named-value builders.
std::string ode_input(const std::string& topic, const std::string& clean);

}  // namespace vantrel::interpret
