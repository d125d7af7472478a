// The laws of the elements, written once for every arithmetic the laboratory evaluates them in:
// each element's current from its own law, and the voltage a voltage-defined element's law
// expects across it. An arithmetic (`Laws`) is bound to one solution and gives the unknowns and
// an element's coefficients in its numbers: doubles or complex phasors as solved, bounded
// numbers from the values as typed, or magnitudes (how large a law's terms can be, or how far
// its result can move when each unknown moves within a bound).
#pragma once

#include <cmath>
#include <complex>
#include <type_traits>
#include <vector>

#include "workbench/circuit_lab/network.hpp"

namespace vantrel::workbench::laws {

// Laws provides:
//   at(unknown)                   the unknown's value, zero for ground (-1)
//   resistor(part, across)        the current of a resistance with `across` over it
//   capacitor(part, across, previous)  a capacitor's current (none in DC; `previous` is its
//                                 voltage of the step before in a transient)
//   gain(part, input)             a controlled source's output from its input
//   source(part)                  an independent source's excitation
//   reactance(part, current)      an inductor's voltage (none in DC; `previous` as for a capacitor)
// and the number type's own + and −.

// The current from `a` to `b` through the element, by its law; a voltage-defined element's is
// its branch unknown.
template <class Laws>
auto current(const Laws& laws, const Part& part, const Terminals& ends, double previous) {
    if (part.branch >= 0) return laws.at(part.branch);
    const auto across = laws.at(ends.a) - laws.at(ends.b);
    switch (part.type) {
    case 'R':
        return laws.resistor(part, across);
    case 'C':
        return laws.capacitor(part, across, previous);
    case 'G':
        return laws.gain(part, laws.at(ends.control_positive) - laws.at(ends.control_negative));
    case 'F':
        return laws.gain(part, laws.at(ends.control_branch));
    case 'I':
        return laws.source(part);
    default:
        missing_current_model();
    }
}

// The voltage V(a) − V(b) the law of a V, E, H or L element expects, given its current;
// requires one of them.
template <class Laws, class Number>
Number expected_voltage(const Laws& laws, const Part& part, const Terminals& ends, const Number& current,
                        double previous) {
    switch (part.type) {
    case 'V':
        return laws.source(part);
    case 'E':
        return laws.gain(part, laws.at(ends.control_positive) - laws.at(ends.control_negative));
    case 'H':
        return laws.gain(part, laws.at(ends.control_branch));
    default:  // 'L'
        return laws.reactance(part, current, previous);
    }
}

// Whether the part has a voltage law.
inline bool voltage_defined(const Part& part) {
    return part.type == 'V' || part.type == 'E' || part.type == 'H' || part.type == 'L';
}

// Sizes that only add: the magnitude arithmetic of reaches and allowances, in which a difference
// is as large as its terms together.
struct Magnitude {
    double size = 0.0;
};

inline Magnitude operator+(Magnitude x, Magnitude y) { return {x.size + y.size}; }
inline Magnitude operator-(Magnitude x, Magnitude y) { return {x.size + y.size}; }

// Laws in magnitudes: every unknown, ground (-1) included, at `unknown(i)`, each coefficient at
// its size; sources and a transient's previous state count only with `sources`.
template <class At>
struct MagnitudeLaws {
    const LawContext& context;
    At unknown;
    bool sources = true;

    Magnitude at(int i) const { return {unknown(i)}; }
    Magnitude resistor(const Part& part, Magnitude across) const { return {across.size / std::fabs(part.value)}; }
    Magnitude capacitor(const Part& part, Magnitude across, double previous) const {
        const double c = std::fabs(part.value);
        if (context.ac) return {context.omega * c * across.size};
        if (context.transient) return {c / context.step * (across.size + (sources ? std::fabs(previous) : 0.0))};
        return {};
    }
    Magnitude gain(const Part& part, Magnitude input) const { return {std::fabs(part.value) * input.size}; }
    Magnitude source(const Part& part) const {
        if (!sources) return {};
        return {modulus(source_value<std::complex<double>>(context, part))};
    }
    Magnitude reactance(const Part& part, Magnitude current, double previous) const {
        const double l = std::fabs(part.value);
        if (context.ac) return {context.omega * l * current.size};
        if (context.transient) return {l / context.step * (current.size + (sources ? std::fabs(previous) : 0.0))};
        return {};
    }
};

template <class At>
MagnitudeLaws<At> magnitudes(const LawContext& context, At unknown, bool sources = true) {
    return {context, unknown, sources};
}

}  // namespace vantrel::workbench::laws

namespace vantrel::workbench {

// The element laws in the arithmetic of a solution x of complex phasors, or of real values in a
// DC or transient network (the same doubles as the complex form's real parts).
template <class Number>
struct SolvedLaws {
    const LawContext& context;
    const std::vector<Number>& x;

    Number at(int unknown) const { return value_at(x, unknown); }
    Number resistor(const Part& part, const Number& across) const { return across / part.value; }
    Number capacitor(const Part& part, const Number& across, double previous) const {
        if constexpr (std::is_same_v<Number, std::complex<double>>) {
            if (context.ac) return std::complex<double>(0.0, context.omega * part.value) * across;
        }
        if (context.transient) return part.value / context.step * (across - previous);
        return {};
    }
    Number gain(const Part& part, const Number& input) const { return part.value * input; }
    Number source(const Part& part) const { return source_value<Number>(context, part); }
    Number reactance(const Part& part, const Number& current, double previous) const {
        if constexpr (std::is_same_v<Number, std::complex<double>>) {
            if (context.ac) return std::complex<double>(0.0, context.omega * part.value) * current;
        }
        if (context.transient) return part.value / context.step * (current - previous);
        return {};
    }
};

// element_current for a solution of complex phasors, or of real values in a DC or transient
// network: written here so that a replay of many steps compiles it inline.
template <class Number>
Number element_current(const LawContext& context, const Part& part, const Terminals& ends,
                       const std::vector<Number>& x, double previous) {
    return laws::current(SolvedLaws<Number>{context, x}, part, ends, previous);
}

}  // namespace vantrel::workbench
