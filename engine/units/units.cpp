#include "engine/units/units.hpp"

#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

struct BaseUnit {
    std::string_view symbol;
    std::string_view dimension;
};

constexpr std::array<BaseUnit, 11> base_units{{
    {"Ohm", "resistance"},
    {"ohm", "resistance"},
    {"\xCE\xA9", "resistance"},  // Ω
    {"V", "voltage"},
    {"A", "current"},
    {"F", "capacitance"},
    {"H", "inductance"},
    {"s", "time"},
    {"Hz", "frequency"},
    {"W", "power"},
    {"m", "length"},
}};

struct Prefix {
    std::string_view spelling;
    double factor;
};

// Micro is also spelled with the micro sign or the Greek mu, which the question interpreter
// reads as 'u'.
constexpr std::array<Prefix, 9> prefixes{{
    {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"\xC2\xB5", 1e-6}, {"\xCE\xBC", 1e-6},
    {"m", 1e-3},  {"k", 1e3},  {"M", 1e6},  {"G", 1e9},
}};

const BaseUnit* find_base(std::string_view symbol) {
    for (const BaseUnit& unit : base_units) {
        if (unit.symbol == symbol) return &unit;
    }
    return nullptr;
}

}  // namespace

UnitScale lookup_unit(std::string symbol) {
    if (const BaseUnit* unit = find_base(symbol)) return {std::string(unit->dimension), 1.0};
    double factor = 1.0;
    std::string_view rest = symbol;
    for (const Prefix& prefix : prefixes) {
        // A prefix needs a symbol after it.
        if (rest.size() > prefix.spelling.size() && rest.starts_with(prefix.spelling)) {
            factor = prefix.factor;
            rest.remove_prefix(prefix.spelling.size());
            break;
        }
    }
    if (const BaseUnit* unit = find_base(rest)) return {std::string(unit->dimension), factor};
    throw std::runtime_error("Unsupported unit. Use case-sensitive SI prefixes, such as mV or MOhm.");
}

SolutionBundle solve_conversion(const ProblemSpec& spec) {
    std::istringstream in(spec.input);
    double value = 0.0;
    std::string source;
    std::string destination;
    std::string extra;
    if (!(in >> value >> source >> destination) || (in >> extra)) {
        throw std::runtime_error("Use: value from_unit to_unit, e.g. 2.2 kOhm Ohm");
    }
    const UnitScale from = lookup_unit(source);
    const UnitScale to = lookup_unit(destination);
    if (from.dimension != to.dimension) {
        throw std::runtime_error("Cannot convert between different physical dimensions");
    }
    const double result = from.factor * value / to.factor;

    SolutionBundle bundle;
    bundle.domain = "engineering";
    bundle.topic = "unit_conversion";
    bundle.answer = pretty(value) + " " + source + " = " + pretty(result) + " " + destination;
    bundle.steps.push_back({"UNIT_DIMENSION", "Check that the source and destination measure the same physical quantity.",
                            from.dimension});
    bundle.steps.push_back({"UNIT_TO_BASE", "Multiply by the source prefix to obtain the base SI value.",
                            pretty(value) + " × " + pretty(from.factor) + " = " + pretty(from.factor * value)});
    bundle.steps.push_back({"UNIT_FROM_BASE", "Divide by the destination prefix.", bundle.answer});

    const double back = result * to.factor / from.factor;
    const double error = std::fabs(back - value);
    const double tolerance = std::fabs(value) > 1.0 ? std::fabs(value) * 1e-10 : 1e-10;
    bundle.verification.method = "SI prefix round-trip";
    // Below the normal range of doubles a product keeps fewer digits, down to none (0): the
    // absolute tolerance for small values cannot see that, so the round trip is judged at the
    // value's own scale there, and a result that lost digits is left unverified.
    const double base = from.factor * value;
    const bool underflow = value != 0.0 && (!std::isnormal(base) || !std::isnormal(result));
    if (underflow && !(error <= std::fabs(value) * 1e-10)) {
        bundle.verification.status = VerificationStatus::not_verified;
        bundle.verification.evidence =
            "Result underflows below the normal floating-point range; converted back, error = " + pretty(error);
        return bundle;
    }
    bundle.verification.status =
        error <= tolerance ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.evidence = "Returned value converted back; error = " + pretty(error);
    // Every topic word is read as a conversion, the only topic of this domain.
    const std::string topic = lower(spec.topic);
    if (!topic.empty() && topic != "unit_conversion") warn_unknown_topic(bundle, spec.topic, "unit_conversion");
    return bundle;
}

}  // namespace vantrel
