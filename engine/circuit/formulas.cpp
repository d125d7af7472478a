/*
 * Solves closed-form resistor circuits from white-space-separated keyword inputs. Each public
 * solver reads its tokens in order with a KeywordReader, rejects missing or non-positive
 * resistances with a usage message, computes the answer by formula and then replays a circuit law
 * (KVL, KCL or a derivative condition) on the computed values to fill the verification. Every
 * bundle starts from circuit_bundle, so its domain is "circuit", and tokens after the ones a
 * solver reads are never looked at.
 */
#include "engine/circuit/formulas.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/circuit/keyword_reader.hpp"
#include "engine/circuit/tolerance.hpp"
#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

// Steps, verification and visual are added by each caller after this.
SolutionBundle circuit_bundle(std::string topic, std::string answer) {
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = std::move(topic);
    bundle.answer = std::move(answer);
    return bundle;
}

// Power delivered into a load R by a source Vth behind Rth, as load current times load
// voltage: neither factor exceeds the scale of Vth or Pmax, so the check stays finite for
// every finite answer (Vth² · R overflows long before the power does).
double load_power(double vth, double rth, double r) { return (vth / (rth + r)) * (vth * (r / (rth + r))); }

// A central difference quotient is good to about the square of its relative step, far above
// rounding, so the slope test has its own tolerance.
constexpr double slope_step = 1e-4;
constexpr double slope_tolerance = 1e-6;

SolutionBundle maximum_power(double vth, double rth) {
    // Written as !(rth > 0) so NaN is refused along with zero and negatives; the caller only
    // ensures Rth ≥ 0.
    if (!(rth > 0.0)) throw std::runtime_error("Rth must be positive for maximum-power transfer");
    // The power at the matched load; for example Vth = 10, Rth = 5 gives 100/20 = 5 W, and a
    // negative Vth gives the same.
    const double pmax = vth * vth / (rth * 4.0);
    SolutionBundle bundle =
        circuit_bundle("network_theorems", "Rload = " + pretty(rth) + " Ω; Pmax = " + pretty(pmax) + " W");
    bundle.steps.push_back({"MAX_POWER_MATCH",
                            "For a resistive Thevenin source, maximum power occurs at Rload = Rth.", bundle.answer});
    // The step scales with Rth, so the quotient samples Rth·(1 ± 1e-4) whatever the units.
    const double h = rth * slope_step;
    const double slope = (load_power(vth, rth, rth + h) - load_power(vth, rth, rth - h)) / (2.0 * h);
    // Multiplying the slope by Rth makes it a power comparable with Pmax; the second test checks
    // that P at Rload = Rth matches the closed form.
    const bool passed = std::fabs(slope) * rth <= slope_tolerance * pmax &&
                        within_tolerance(load_power(vth, rth, rth) - pmax, pmax);
    // The evidence is empty on success and carries the measured slope only on failure.
    bundle.verification = check_record("maximum-power derivative condition", "dP/dRload = 0 at Rload=Rth", passed,
                                       passed ? "" : "dP/dRload = " + pretty(slope) + " at Rload=Rth");
    return bundle;
}

SolutionBundle thevenin_load(double vth, double rth, double rload) {
    // Rth ≥ 0 from the caller and Rload > 0 keep the sum positive; for example Vth = 12, Rth = 2,
    // Rload = 4 gives I = 2 A and Vload = 8 V.
    const double current = vth / (rth + rload);
    const double vload = rload * current;
    SolutionBundle bundle =
        circuit_bundle("network_theorems", "Vload = " + pretty(vload) + " V; Iload = " + pretty(current) + " A");
    bundle.steps.push_back({"THEVENIN_EQUIVALENT", "Use the supplied open-circuit Vth and equivalent Rth.",
                            "Rtotal = Rth + Rload = " + pretty(rth + rload) + " Ω"});
    bundle.steps.push_back({"THEVENIN_LOAD", "Solve the series equivalent with Ohm's law.", bundle.answer});
    // KVL around the loop, with the drops taken separately from the answer's single division.
    const double residual = vth - current * rth - vload;
    // The residual is judged against the sum of the three terms' magnitudes; in the example it is
    // 12 − 4 − 8 = 0.
    const bool passed = within_tolerance(residual, std::fabs(vth) + std::fabs(current * rth) + std::fabs(vload));
    bundle.verification = check_record("equivalent-network KVL", "Vth - I(Rth+Rload) = 0", passed,
                                       passed ? "" : "Vth - I(Rth+Rload) = " + pretty(residual));
    return bundle;
}

SolutionBundle norton_load(double in, double rn, double rload) {
    // Checked here because the caller accepts zero for the second number, and Rn = 0 would reach
    // vload / rn in the KCL replay.
    if (!(rn > 0.0)) throw std::runtime_error("Rn must be positive");
    // For example In = 3 A, Rn = 6 Ω, Rload = 3 Ω gives Req = 2 Ω, Vload = 6 V, Iload = 2 A, I(Rn)
    // = 1 A and a residual of 3 − (1 + 2) = 0.
    const double vload = (rload * rn / (rn + rload)) * in;
    const double iload = vload / rload;
    SolutionBundle bundle =
        circuit_bundle("network_theorems", "Vload = " + pretty(vload) + " V; Iload = " + pretty(iload) + " A");
    bundle.steps.push_back({"NORTON_PARALLEL", "Combine Rn and Rload in parallel across the Norton source.",
                            "Req = " + pretty(rn * rload / (rn + rload)) + " Ω"});
    bundle.steps.push_back({"NORTON_LOAD", "Use V = In·Req and Iload = V/Rload.", bundle.answer});
    // KCL at the top node: the source current splits into Rn and the load.
    const double in_rn = vload / rn;
    const double residual = in - (in_rn + iload);
    const bool passed = within_tolerance(residual, std::fabs(in) + std::fabs(in_rn) + std::fabs(iload));
    bundle.verification = check_record("KCL current split", "In = I(Rn) + Iload", passed,
                                       passed ? "" : "In - I(Rn) - Iload = " + pretty(residual));
    return bundle;
}

}  // namespace

SolutionBundle solve_voltage_divider(const ProblemSpec& spec) {
    KeywordReader in(spec.input);
    // The input is not lowered since only numbers are read, and anything after R2 is ignored.
    const std::optional<double> vin = in.number();
    const std::optional<double> r1 = in.number();
    const std::optional<double> r2 = in.number();
    // Vin may be zero or negative; a missing or non-numeric token and a non-positive resistance
    // all give the same usage message.
    if (!vin || !r1 || !r2 || !(*r1 > 0.0) || !(*r2 > 0.0)) {
        throw std::runtime_error("For a voltage divider use: Vin R1 R2 (all values positive)");
    }
    // For example Vin = 10, R1 = 1000, R2 = 4000: I = 10/5000 = 0.002 A and Vout = 4000 · 0.002 =
    // 8 V.
    const double current = *vin / (*r1 + *r2);
    const double vout = *r2 * current;
    // Subtracting the two drops in turn from Vin is zero in exact arithmetic, so what remains is
    // rounding.
    const double residual = std::fabs((*vin - *r1 * current) - current * *r2);

    SolutionBundle bundle = circuit_bundle(spec.topic.empty() ? "voltage_divider" : spec.topic,
                                           "Vout = " + pretty(vout) + " V; I = " + pretty(current) + " A");
    const std::string total = pretty(*r1 + *r2);
    bundle.steps.push_back({"CIRCUIT_SERIES", "The resistors are in series, so Rtotal = R1 + R2 = " + total + " Ω.",
                            "Rtotal = " + total + " Ω"});
    bundle.steps.push_back({"CIRCUIT_OHM", "Apply Ohm's law to the series path.", "I = Vin / Rtotal = " + pretty(current) + " A"});
    bundle.steps.push_back({"CIRCUIT_DIVIDER", "Find the output drop across R2.", "Vout = I × R2 = " + pretty(vout) + " V"});
    bundle.verification = residual_record("KVL residual", "|Vin - I·R1 - I·R2| = " + pretty(residual), residual,
                                          std::fabs(*vin) + std::fabs(*r1 * current) + std::fabs(current * *r2));
    // The chart is the same three components for every input; no values are written into it.
    JsonWriter chart = bundle.visual.writer();
    chart.begin_object().member("kind", "circuit").key("components").begin_array();
    chart.string("V1").string("R1").string("R2").end_array().end_object();
    return bundle;
}

SolutionBundle solve_source_transformation(const ProblemSpec& spec) {
    // Lowering lets THEVENIN or Norton match; the reader is built on this local copy, which lives
    // until the function returns.
    const std::string text = lower(spec.input);
    KeywordReader in(text);
    const std::optional<std::string> word = in.word();
    const std::optional<double> a = in.number();
    const std::optional<double> r = in.number();
    // Any finite source value is accepted, zero and negatives included; the kind word is checked
    // only after both numbers are read.
    if (!word || !a || !r || !(*r > 0.0)) throw std::runtime_error("Source transform input: thevenin V R or norton I R");
    SolutionBundle bundle;
    if (*word == "thevenin") {
        // For example "thevenin 10 5" gives In = 2 A and Rn = 5 Ω.
        bundle = circuit_bundle("source_transformation",
                                "In = " + pretty(*a / *r) + " A; Rn = " + pretty(*r) + " Ω");
        bundle.steps.push_back({"SOURCE_TRANSFORM",
                                "Convert Vth in series with Rth to In = Vth/Rth in parallel with the same resistance.",
                                bundle.answer});
        // verified_exact is set directly here; no residual is computed for either kind.
        bundle.verification = {VerificationStatus::verified_exact, "open/short equivalence", "Vth/Rth = In"};
    } else if (*word == "norton") {
        bundle = circuit_bundle("source_transformation",
                                "Vth = " + pretty(*a * *r) + " V; Rth = " + pretty(*r) + " Ω");
        bundle.steps.push_back({"SOURCE_TRANSFORM",
                                "Convert In in parallel with Rn to Vth = In·Rn in series with the same resistance.",
                                bundle.answer});
        bundle.verification = {VerificationStatus::verified_exact, "open/short equivalence", "In·Rn = Vth"};
    } else {
        throw std::runtime_error("Source transform kind must be thevenin or norton");
    }
    return bundle;
}

SolutionBundle solve_superposition(const ProblemSpec& spec) {
    const std::string text = lower(spec.input);
    KeywordReader in(text);
    const std::optional<std::string> word = in.word();
    const std::optional<double> v1 = in.number();
    const std::optional<double> r1 = in.number();
    const std::optional<double> v2 = in.number();
    const std::optional<double> r2 = in.number();
    const std::optional<double> rload = in.number();
    // A wrong leading word and a missing number give the same usage message; the word matches in
    // any case since the input was lowered.
    if (!word || !v1 || !r1 || !v2 || !r2 || !rload || *word != "superposition" || !(*r1 > 0.0) || !(*r2 > 0.0) ||
        !(*rload > 0.0)) {
        throw std::runtime_error("Superposition input: superposition V1 R1 V2 R2 Rload");
    }
    // With one loaded node fed from V1 through R1 and V2 through R2, each share is that source's
    // short-circuit current over the total conductance; for example V1 = 10, R1 = 10, V2 = 5, R2 =
    // 5, Rload = 10 gives g = 0.4, c1 = c2 = 2.5 V and V = 5 V.
    const double g = 1.0 / *r1 + 1.0 / *r2 + 1.0 / *rload;
    const double c1 = (*v1 / *r1) / g;
    const double c2 = (*v2 / *r2) / g;
    const double v = c1 + c2;

    SolutionBundle bundle = circuit_bundle("superposition", "Vload = " + pretty(v) + " V (V1 contribution = " +
                                                                pretty(c1) + " V; V2 contribution = " + pretty(c2) +
                                                                " V)");
    bundle.steps.push_back({"SUPERPOSITION_SOURCE_1", "Zero V2 (short it) and solve V1's nodal contribution.",
                            "V1 contribution = " + pretty(c1) + " V"});
    bundle.steps.push_back({"SUPERPOSITION_SOURCE_2", "Zero V1 (short it) and solve V2's nodal contribution.",
                            "V2 contribution = " + pretty(c2) + " V"});
    bundle.steps.push_back({"SUPERPOSITION_SUM", "Add linear-circuit responses.", bundle.answer});
    // Replay KCL at the loaded node with both sources present.
    const double into_node = (*v1 - v) / *r1 + (*v2 - v) / *r2;
    const double residual = into_node - v / *rload;
    // |V|·g bounds the three V terms together; in the example the replay is 0.5 − 0.5 = 0.
    const double scale = std::fabs(*v1) / *r1 + std::fabs(*v2) / *r2 + std::fabs(v) * g;
    const bool passed = within_tolerance(residual, scale);
    bundle.verification = check_record("nodal KCL replay", "(V1−V)/R1 + (V2−V)/R2 = V/Rload", passed,
                                       passed ? "" : "(V1−V)/R1 + (V2−V)/R2 − V/Rload = " + pretty(residual));
    return bundle;
}

SolutionBundle solve_network_theorems(const ProblemSpec& spec) {
    KeywordReader in(spec.input);
    const std::optional<std::string> word = in.word();
    const std::optional<double> a = in.number();
    const std::optional<double> b = in.number();
    // Zero is allowed for the second number here; maximum_power and norton_load refuse it
    // themselves, so only thevenin accepts a zero source resistance.
    if (!word || !a || !b || !(*b >= 0.0)) {
        throw std::runtime_error(
            "Network theorem input: thevenin Vth Rth Rload; norton In Rn Rload; maximum_power Vth Rth");
    }
    const std::string kind = lower(*word);
    if (kind == "maximum_power") return maximum_power(*a, *b);
    // The load is read before the kind is checked, so an unknown keyword with only two numbers
    // fails with the load-resistance message rather than the kind message.
    const std::optional<double> rload = in.number();
    if (!rload || !(*rload > 0.0)) throw std::runtime_error("A positive load resistance is required");
    if (kind == "thevenin") return thevenin_load(*a, *b, *rload);
    if (kind == "norton") return norton_load(*a, *b, *rload);
    throw std::runtime_error("Network theorem kind must be thevenin, norton, or maximum_power");
}

}  // namespace vantrel
