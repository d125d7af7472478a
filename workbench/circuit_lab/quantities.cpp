#include "workbench/circuit_lab/quantities.hpp"

#include "workbench/circuit_lab/unit_phasor.hpp"

namespace vantrel::workbench {
namespace {

// A value formed from typed numbers by a few Wide operations is within this many units of the
// Wide's last place.
constexpr Wide kTypedUnits = 8 * static_cast<Wide>(wide_unit_roundoff);

BoundedComplex real_part(const Bounded& x) { return {x, {}}; }

}  // namespace

BoundedComplex exact(std::complex<double> z) {
    return {{static_cast<Wide>(z.real()), 0}, {static_cast<Wide>(z.imag()), 0}};
}

BoundedComplex within(std::complex<double> z, double error) {
    const auto e = static_cast<Wide>(error);
    return {{static_cast<Wide>(z.real()), e}, {static_cast<Wide>(z.imag()), e}};
}

Bounded typed(Wide value) { return {value, kTypedUnits * wide_abs(value)}; }

namespace {

BoundedComplex unknown_of(const BoundedSolution& solution, std::size_t i) {
    const auto bound = static_cast<Wide>(solution.bound[i]);
    return {{wide(solution.x[i].re), bound}, {wide(solution.x[i].im), bound}};
}

}  // namespace

std::vector<BoundedComplex> bounded(const BoundedSolution& solution) {
    std::vector<BoundedComplex> x;
    x.reserve(solution.x.size());
    for (std::size_t i = 0; i < solution.x.size(); ++i) x.push_back(unknown_of(solution, i));
    return x;
}

BoundedComplex at(const std::vector<BoundedComplex>& x, int unknown) {
    return unknown < 0 ? BoundedComplex{} : x[static_cast<std::size_t>(unknown)];
}

BoundedComplex at(const BoundedSolution& solution, int unknown) {
    return unknown < 0 ? BoundedComplex{} : unknown_of(solution, static_cast<std::size_t>(unknown));
}

BoundedComplex bounded_excitation(const Network& network, const Part& part) {
    const Bounded value = typed(exact_value(part));
    if (network.analysis != "ac") return real_part(value);
    const WideComplex unit = unit_phasor(exact_phase(part));
    return {value * typed(unit.re), value * typed(unit.im)};
}

BoundedComplex bounded_current(const Network& network, const Part& part, const Terminals& ends,
                               const std::vector<BoundedComplex>& x, DoubleDouble state, double state_bound) {
    if (part.branch >= 0) return x[static_cast<std::size_t>(part.branch)];
    const BoundedComplex across = at(x, ends.a) - at(x, ends.b);
    const Bounded value = typed(exact_value(part));
    switch (part.type) {
    case 'R':
        return {across.re / value, across.im / value};
    case 'C':
        if (network.analysis == "ac") {
            const Bounded susceptance = typed(2 * wide_pi * typed_wide(network.frequency)) * value;
            return BoundedComplex{{}, susceptance} * across;
        }
        if (network.analysis == "transient") {
            const Bounded conductance = value / typed(typed_wide(network.step));
            return real_part(conductance) * (across - BoundedComplex{{wide(state), static_cast<Wide>(state_bound)}, {}});
        }
        return {};
    case 'G':
        return real_part(value) * (at(x, ends.control_positive) - at(x, ends.control_negative));
    case 'F':
        return real_part(value) * at(x, ends.control_branch);
    case 'I':
        return bounded_excitation(network, part);
    default:
        missing_current_model();
    }
}

}  // namespace vantrel::workbench
