// The one table of how each element enters the modified nodal equations, written once for every
// arithmetic the laboratory stamps in: the double system that is factorised and the system of
// the values as typed that a refinement measures residuals against. `Laws` gives an element's
// coefficients in its arithmetic; `add(y, row, column, value)` puts one into a sink y (a row
// or column of -1, ground, is skipped by the sink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/network.hpp"

namespace vantrel::workbench::stamps {

template <class Matrix, class Value>
void admit(Matrix& y, int a, int b, const Value& value) {
    add(y, a, a, value);
    add(y, b, b, value);
    if (a >= 0 && b >= 0) {
        add(y, a, b, -value);
        add(y, b, a, -value);
    }
}

// Its current leaves node a and enters node b; its law starts with V(a) - V(b).
template <class Matrix, class Laws>
void branch_stamp(Matrix& y, const Laws& laws, const Terminals& ends, int k) {
    const auto one = laws.unit();
    add(y, ends.a, k, one);
    add(y, ends.b, k, -one);
    add(y, k, ends.a, one);
    add(y, k, ends.b, -one);
}

// Laws: unit(), conductance(part) = 1/R, gain(part), capacitance(part) (jωC in AC, C/h in a
// transient step) and inductance(part) (-jωL in AC, -L/h in a transient step), with the
// analysis in `ac` and `transient`.
template <class Matrix, class Laws>
void stamp_matrix(const Network& network, const std::vector<Terminals>& ends, const Laws& laws, Matrix& y) {
    for (std::size_t i = 0; i < network.parts.size(); ++i) {
        const Part& part = network.parts[i];
        const Terminals& t = ends[i];
        const int k = part.branch;
        switch (part.type) {
        case 'R':
            admit(y, t.a, t.b, laws.conductance(part));
            break;
        case 'C':
            if (laws.ac || laws.transient) admit(y, t.a, t.b, laws.capacitance(part));
            break;
        case 'G': {
            const auto g = laws.gain(part);
            add(y, t.a, t.control_positive, g);
            add(y, t.a, t.control_negative, -g);
            add(y, t.b, t.control_positive, -g);
            add(y, t.b, t.control_negative, g);
            break;
        }
        case 'F': {
            const auto g = laws.gain(part);
            add(y, t.a, t.control_branch, g);
            add(y, t.b, t.control_branch, -g);
            break;
        }
        case 'V':
            branch_stamp(y, laws, t, k);
            break;
        case 'E': {
            const auto g = laws.gain(part);
            branch_stamp(y, laws, t, k);
            add(y, k, t.control_positive, -g);
            add(y, k, t.control_negative, g);
            break;
        }
        case 'H':
            branch_stamp(y, laws, t, k);
            add(y, k, t.control_branch, -laws.gain(part));
            break;
        case 'L':
            branch_stamp(y, laws, t, k);
            if (laws.ac || laws.transient) add(y, k, k, laws.inductance(part));
            break;
        default:
            break;  // 'I' forces only the right-hand side
        }
    }
}

// A coefficient tagged with the capacitor or inductor whose coefficient it is (-1 for none) and
// whether it enters negated, so that matrices which differ in nothing but their frequency can
// form those coefficients again.
template <class Value>
struct Tagged {
    Value value;
    std::int32_t part = -1;
    bool negated = false;

    friend Tagged operator-(const Tagged& t) { return {-t.value, t.part, !t.negated}; }
};

// `Laws` with the capacitances and inductances tagged with their parts.
template <class Laws>
struct TaggedLaws {
    using Value = decltype(std::declval<const Laws&>().unit());

    const Network& network;
    Laws laws;
    bool ac = laws.ac;
    bool transient = laws.transient;

    std::int32_t index(const Part& part) const { return static_cast<std::int32_t>(&part - network.parts.data()); }
    Tagged<Value> unit() const { return {laws.unit()}; }
    Tagged<Value> conductance(const Part& part) const { return {laws.conductance(part)}; }
    Tagged<Value> gain(const Part& part) const { return {laws.gain(part)}; }
    Tagged<Value> capacitance(const Part& part) const { return {laws.capacitance(part), index(part)}; }
    Tagged<Value> inductance(const Part& part) const { return {laws.inductance(part), index(part)}; }
};

// The value of a tagged coefficient under `laws` (those of the network's frequency now).
template <class Laws, class Value>
Value at_frequency(const Network& network, const Laws& laws, const Tagged<Value>& t) {
    if (t.part < 0) return t.value;
    const Part& part = network.parts[static_cast<std::size_t>(t.part)];
    const Value value = part.type == 'C' ? laws.capacitance(part) : laws.inductance(part);
    return t.negated ? -value : value;
}

}  // namespace vantrel::workbench::stamps
