// The independent check of every circuit answer: element currents rebuilt from their own laws,
// Kirchhoff's current law at every node, the voltage law of every voltage-defined element and
// the balance of complex power, plus the one-call verified DC or AC operating point.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// Each residual is relative: a node's current mismatch to the currents meeting there, a voltage
// law to the voltages involved, the power sum to the element powers. Floors keep quantities with
// almost no signal from dominating: a millionth of the largest node voltage or element current,
// and a millionth of what the compared terms would be at the network's largest node voltage and
// branch current, the scales at which the solver's rounding shows in every unknown. Given a
// bound of each unknown's rounding (FactorizedSystem::rounding_bounds), a residual above the
// tolerance is measured again within the allowance those bounds give its equation's terms
// (measured_residual). So rounding is never reported as a broken law, an exactly zero voltage
// included, while a mismatch beyond the terms and their allowance is.
struct ReplayResult {
    double kcl = 0.0;            // largest node current mismatch
    double branch_law = 0.0;     // largest voltage-law mismatch of V, E, H and L
    double power_balance = 0.0;  // total complex power of all elements
    std::vector<Json> rows;      // branch rows, when requested
};

struct OperatingPoint {
    Solution solution;   // x within the bound of its rounding, refined when a value asks for it
    double worst = 0.0;  // largest of the solver residual and the three replay residuals
    double kcl = 0.0;
    double branch_law = 0.0;
    double power_balance = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of its matrix

    const ComplexVector& x() const { return solution.x(); }
};

// Measures the solution `x` (computed with `memory`, empty for DC and AC); a wrong x is
// measured, never refused. With `with_rows`, one row per element in statement order:
// {"component", "current", "negative", "positive", "power", "type", "voltage"}, the power being
// S = (V(a) - V(b))·conj(I), absorbed. A residual is NaN when an overflow made it unmeasurable.
ReplayResult replay(const Network& network, const ComplexVector& x, const Memory& memory, bool with_rows);

// The same from the parts' resolved terminals and their transient state (part_state), for
// callers that replay many solutions of one network; `bound` (per unknown, or empty for an x
// taken as exact) bounds how far each unknown of x may be from the exact solution.
ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const ComplexVector& x,
                    const std::vector<double>& state, bool with_rows, const std::vector<double>& bound = {});

// The node sums of a replay, kept by a caller that replays many solutions so that no replay
// allocates once they have reached the network's size.
template <class Number>
struct ReplayScratch {
    std::vector<double> node_size;
    std::vector<Number> sum;
    std::vector<double> scale;
    std::vector<double> reach;
    std::vector<double> allowance;
};

// The same for a real solution (a transient step), with the caller's scratch: no rows and no
// power balance (left 0; a transient step does not check it). `kcl` and `branch_law` are the
// doubles the complex replay gives for the same values.
ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& x,
                    const std::vector<double>& state, ReplayScratch<double>& scratch,
                    const std::vector<double>& bound = {});

// Whether a replay finds Kirchhoff's current law and the voltage laws within the tolerance of
// 1e-7 (a NaN figure does not).
bool laws_hold(const ReplayResult& check);

// replay() of the real solutions of one transient network's steps, with no bound: the same
// doubles, each part's law and coefficients read from the network once, so that a step does
// no more than its arithmetic and allocates nothing once it has run. Keeps the network and
// `ends` by reference; not for concurrent use.
class StepReplay {
public:
    StepReplay(const Network& network, const std::vector<Terminals>& ends);

    ReplayResult operator()(const std::vector<double>& x, const std::vector<double>& state);

    // laws_hold(operator()(x, state)), the reaches of the currents and the laws formed only where
    // the other sizes each figure is compared with cannot grant it: for a run that keeps the
    // decision and not the figures.
    bool holds(const std::vector<double>& x, const std::vector<double>& state);

    // The largest |x_i| of the solution last replayed or decided.
    double largest() const { return largest_; }

private:
    // A part's unknowns and the coefficients its law and its reach use.
    struct Law {
        char type = 'R';
        bool voltage_defined = false;
        std::size_t a = 0, b = 0;  // slots of the solution and the sums, ground's past the unknowns
        std::size_t control_positive = 0, control_negative = 0;
        int control_branch = -1;
        int branch = -1;
        double value = 0.0;      // as the element laws read it
        double size = 0.0;       // |value|
        double rate = 0.0;       // value / h
        double size_rate = 0.0;  // |value| / h
        double source = 0.0;     // the size of an independent source's excitation
    };

    const Network* network_;
    const std::vector<Terminals>* ends_;
    bool general_ = false;  // laws the parts' table does not hold: replayed by replay()
    bool unmodelled_ = false;  // a part with neither a branch nor a law for its current
    std::size_t nodes_ = 0;
    std::size_t ground_ = 0;  // the slot of ground: the number of unknowns
    std::vector<Law> laws_;
    // The parts (by index into laws_) whose currents one law gives: a resistor's, a capacitor's
    // companion, a branch current, a controlled source's gain times its input, an independent
    // source's excitation; and the voltage-defined parts, in statement order.
    std::vector<std::uint32_t> branches_, controlled_, sources_, voltage_laws_;
    // A resistor's or a capacitor's companion, its current read from the voltage across it: the
    // part, its slots, and its law's coefficient and that coefficient's size (1/R as value and
    // |value|; C/h as rate and size_rate), kept beside each other for the loop over them.
    struct Across {
        std::uint32_t part;
        std::size_t a, b;
        double value, size;
    };
    std::vector<Across> resistors_, capacitors_;
    // Per node, the parts whose currents meet there, in statement order, each with the sign its
    // current enters the node's sum with (+1 leaving by its first terminal): node i's from
    // meeting_start_[i] to meeting_start_[i + 1].
    struct Meeting {
        std::uint32_t part;
        double sign;
    };
    std::vector<std::uint32_t> meeting_start_;
    std::vector<Meeting> meetings_;
    ReplayScratch<double> scratch_;
    std::vector<double> solution_;  // the solution replayed, with ground's 0 after it
    std::vector<double> current_;        // per part, its current in the solution replayed
    std::vector<double> current_size_;   // per part, |current|
    std::vector<double> current_reach_;  // per part, the reach of that current
    double largest_ = 0.0;

    // The figures of x with the reaches, or without them whether every figure is within the
    // tolerance (laws_hold of them).
    template <bool Reach>
    using Figures = std::conditional_t<Reach, ReplayResult, bool>;
    // The figures of x: measured(), compiled for the processor (fused_multiply_add).
    template <bool Reach>
    Figures<Reach> figures(const std::vector<double>& x, const std::vector<double>& state);
    template <bool Reach>
    [[gnu::always_inline]] inline Figures<Reach> measured(const std::vector<double>& x, const std::vector<double>& state);
    template <bool Reach>
    Figures<Reach> measured_plain(const std::vector<double>& x, const std::vector<double>& state);
    template <bool Reach>
    [[gnu::target("fma")]] Figures<Reach> measured_fused(const std::vector<double>& x, const std::vector<double>& state);
};

// The network's largest node voltage and largest branch current, in magnitude.
struct Scales {
    double volts = 0.0;
    double amperes = 0.0;
};

Scales network_scales(const Network& network, const ComplexVector& x);

// The size of the part's current at the network's scales: its terms with every node voltage at
// `volts` and every branch current at `amperes` (`previous` is its transient state). A check of
// Kirchhoff's law with further currents measures against a millionth of these reaches, as the
// replay does, so that rounding far below them is never reported.
double current_reach(const Network& network, const Part& part, const Terminals& ends, const Scales& scales,
                     double previous);
// The same with the network's law context and its number of nodes, for a caller that reads many
// parts' reaches.
double current_reach(const LawContext& context, std::size_t nodes, const Part& part, const Terminals& ends,
                     const Scales& scales, double previous);

// How far the part's current from unknowns each within its bound (per unknown) may be from the
// current of the exact unknowns: the bounds carried through its law. For a check of
// Kirchhoff's law with further currents, measured as the replay measures its own.
double current_allowance(const Network& network, const Part& part, const Terminals& ends,
                         const std::vector<double>& bound);
// The same with the network's law context.
double current_allowance(const LawContext& context, const Part& part, const Terminals& ends,
                         const std::vector<double>& bound);

// A residual measured against the terms and floors it is `compared` with, and, where that leaves
// it above the tolerance of 1e-7, against its `allowance` too (how far the rounding bounds of
// the solution let the terms be off), 1e8 times over: a residual within its allowance is
// rounding and counts at most 1e-8. Every residual that passes without it keeps its figure. 0 for
// no residual at all, however small the rest is.
double measured_residual(double residual, double compared, double allowance);

// The solution a replay checks and the bound of each unknown it allows: the double solution within
// the bound of its rounding where that bound is certified, else the refined solution in doubles
// within its bound and that rounding (what the answer then shows).
struct Replayed {
    ComplexVector x;
    std::vector<double> bound;
};
Replayed replayed(Solution& solution);

// The verified solution of a "dc" or "ac" network: stamp, factorise, solve, replay within the
// bounds of its rounding; the conditioning of its matrix only `with_conditioning`. Throws the
// solver's messages and "An operating point failed its branch-law verification" when the worst
// residual exceeds 1e-7.
OperatingPoint operating_point(const Network& network, bool with_conditioning = true);

// `value` when it is larger than `worst` or NaN; a NaN once kept stays.
inline double worse(double worst, double value) {
    if (worst != worst) return worst;
    return (value != value || value > worst) ? value : worst;
}

}  // namespace vantrel::workbench
