// Feeds arbitrary question text to the question interpreter's normalisers and input builders.
// Each may refuse the text with an exception that carries a message; crashes, hangs, sanitizer
// reports and results that break the builders' own guarantees are faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/builders.hpp"
#include "engine/interpret/kmap_conditions.hpp"
#include "engine/interpret/linear_expression.hpp"
#include "engine/interpret/named_values.hpp"
#include "engine/interpret/normalise.hpp"

namespace {

using namespace vantrel::interpret;

// Runs one reader call and lets any std::exception through as a refusal, but traps if its what()
// is null; an exception not derived from std::exception escapes, so the fuzzer reports it.
template <typename F>
void attempt(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        if (error.what() == nullptr) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs over 4096 bytes are skipped with 0, so they never count as faults.
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    attempt([&] { vantrel::normalize_math_text(text); });
    attempt([&] { number_words(text); });
    // The cleanup chain runs in order, each step taking the last one's output; after words is
    // applied to copy with "and" and "&", phrase must find no "and" in it.
    attempt([&] {
        const std::string question = unicode(text);
        const std::string clean = polite(question);
        fillers(clean);
        canonical_unit(clean);
        std::string copy = clean;
        words(copy, "and", "&");
        if (phrase(copy, "and") != std::string::npos) __builtin_trap();
    });
    attempt([&] {
        std::vector<std::string> variables;
        const std::string rows = equations(text, variables);
        // Equations must name between 1 and 16 variables.
        if (variables.empty() || variables.size() > 16) __builtin_trap();
        // Cells are counted as separators plus one, and the count must be a multiple of variables
        // plus one: two variables as "1,2,3;4,5,6" give 4 + 1 + 1 = 6, and 6 % 3 is 0.
        const auto cells = static_cast<std::size_t>(std::count(rows.begin(), rows.end(), ',') +
                                                    std::count(rows.begin(), rows.end(), ';') + 1);
        if (cells % (variables.size() + 1) != 0) __builtin_trap();
    });
    attempt([&] {
        const std::string rows = matrix(text);
        if (rows.find_first_of("[]") != std::string::npos) __builtin_trap();
    });
    attempt([&] { numeric_tuple(text, 3); });
    attempt([&] {
        for (const auto& entry : fields(text)) {
            if (entry.first != vantrel::lower(entry.first)) __builtin_trap();
        }
    });
    attempt([&] {
        for (const int index : index_list(text)) {
            // Every index read must lie in 0 to 63.
            if (index < 0 || index > 63) __builtin_trap();
        }
    });
    // Each topic, "other" included, runs in its own attempt, so a refusal under one topic still
    // lets the later ones run.
    for (const char* topic : {"voltage_divider", "source_transformation", "rc_transient", "dc_nodal_analysis", "other"}) {
        attempt([&] {
            vantrel::ProblemSpec spec;
            spec.topic = topic;
            circuit_input(spec, text, text);
        });
    }
    attempt([&] {
        std::vector<std::string> variables;
        // rfind at position 0 tests for a prefix, so the result must start with "vars=".
        if (kmap_input(unicode(text), variables).rfind("vars=", 0) != 0) __builtin_trap();
    });
    return 0;
}
