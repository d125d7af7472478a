// The circuit laboratory's network model: the netlist grammar and analysis options read into a
// Network of Parts, and the accessors that read a solution vector back (node voltages, source
// phasors, element currents). Shared by every analysis and study of the laboratory.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/precision.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

using ComplexVector = std::vector<std::complex<double>>;

// A number as typed, to 113 bits, beside the double it was read into. It stands for a part's
// number only while that number is still the double: a study that sets or perturbs a value
// leaves it behind, and the double is then the value.
struct Typed {
    double read = 0.0;
    Wide exact = 0;
};

// One netlist element. Its current, and every branch unknown, is positive from `a` through
// the element to `b`.
struct Part {
    char type = 'R';               // 'R', 'C', 'L', 'V', 'I', 'G', 'E', 'F' or 'H'
    std::string name;              // unique in the netlist
    std::string a;                 // first terminal (normalised; "0" is ground)
    std::string b;                 // second terminal
    std::string control_positive;  // E and G: controlling node +
    std::string control_negative;  // E and G: controlling node -
    std::string control_source;    // F and H: element whose branch current controls this one
    double value = 0.0;            // SI value, gain, or RMS magnitude of an AC source
    double phase_degrees = 0.0;    // AC V and I only
    int branch = -1;               // branch-current unknown, -1 for R, C, I, G and F
    Typed typed_value;             // `value` as typed
    Typed typed_phase;             // `phase_degrees` as typed
};

// The part's value as typed while `value` is the double read from it, else `value` itself; the
// same for its phase.
Wide exact_value(const Part& part);
Wide exact_phase(const Part& part);

// A map from names to unknown indexes, found through a table open-addressed by a hash of the
// name: a network's few dozen names, read far more often than built. At most 127 entries.
class NameIndex {
public:
    NameIndex() { slots_.fill(kEmpty); }
    // The entries, each name once; the names are copied.
    explicit NameIndex(const std::vector<std::pair<std::string_view, int>>& entries);

    // The index of `name`, nullptr when it is absent.
    const int* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Throws std::out_of_range when `name` is absent.
    int at(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }

private:
    static constexpr std::size_t kSlots = 256;
    static constexpr std::uint8_t kEmpty = 0xFF;

    // The slot of `name`, or the empty slot where it would go.
    std::size_t slot(std::string_view name) const;

    std::vector<std::pair<std::string, int>> entries_;
    std::array<std::uint8_t, kSlots> slots_;  // entry number, or kEmpty
};

// A parsed circuit. Unknowns: the node voltages in `nodes` order, then one branch current per
// V, E, H and L element in statement order.
struct Network {
    std::vector<Part> parts;                                 // statement order
    std::vector<std::string> nodes;                          // non-ground, ascending byte order
    NameIndex node_index;                                    // name -> position in `nodes`
    NameIndex branch_index;                                  // V, E, H, L name -> branch unknown
    std::string analysis = "dc";                             // "dc", "ac" or "transient"
    double frequency = 1000.0;                               // Hz
    double step = 1e-4;                                      // s
    std::uint64_t unknowns = 0;
};

// Element name -> previous capacitor voltage or inductor current of a transient run.
using Memory = std::map<std::string, double, std::less<>>;

// The unknown indexes one part touches: its terminals, its controlling nodes (E, G) and its
// controlling branch (F, H); -1 for ground or for none.
struct Terminals {
    int a = -1;
    int b = -1;
    int control_positive = -1;
    int control_negative = -1;
    int control_branch = -1;
};

// Reads the analysis options (object with "analysis", "frequency", "step", "steps", "initial",
// "observe", all optional) and the netlist in `spec.input`. Throws the first violation, options
// first, then each statement in order, then the whole-network checks, with the messages of
// the laboratory ("Interactive networks are limited to 48 components", "Component syntax: ...",
// "Unsupported component: ...", "The circuit needs 1–32 non-ground nodes", ...).
Network read_network(const ProblemSpec& spec, const Json& options);

// "gnd" and "GND" become "0"; any other label must be 1–24 ASCII letters, digits or
// underscores. Throws "Node labels use 1–24 letters, digits or underscores".
std::string node_name(std::string_view label);

// One value token without its "@phase" part: a number with an optional SI suffix (p, n, u, m,
// k, K, M, meg, G). Throws "Missing component value", "Unknown SI suffix: ...", the
// finite_number messages, or "Component magnitude exceeds 1e12 SI units".
double engineering_value(std::string_view text);

// -1 for "0", else the node's unknown index. Requires "0" or a node of the network.
int index(const Network& network, std::string_view node);

// 0 for "0", else x[index(node)].
std::complex<double> voltage(const Network& network, const ComplexVector& x, std::string_view node);

// The source value as a phasor: magnitude at the phase in AC, the plain value otherwise.
std::complex<double> excitation(const Network& network, const Part& part);

// The current from `a` to `b` through the element. `memory` is read only for a transient
// capacitor, which must have an entry.
std::complex<double> current(const Network& network, const Part& part, const ComplexVector& x, const Memory& memory);

// The resolved unknown indexes of every part, in part order.
std::vector<Terminals> terminals(const Network& network);

// |z|, computed directly where the squares cannot overflow or underflow and with std::hypot
// elsewhere; NaN for a NaN part. DC and transient values are real, and cost no square root.
inline double modulus(std::complex<double> z) {
    if (z.imag() == 0.0) return std::fabs(z.real());
    if (z.real() == 0.0) return std::fabs(z.imag());
    const double squares = z.real() * z.real() + z.imag() * z.imag();
    if (squares > 1e-290 && squares < 1e290) return std::sqrt(squares);
    if (z.real() == 0.0 && z.imag() == 0.0) return 0.0;
    return std::hypot(z.real(), z.imag());
}

// |v| of a real quantity, for code written once for real and complex solutions.
inline double modulus(double value) { return std::fabs(value); }

// The value of x at an unknown index, 0 for ground (-1). x holds complex phasors, or real values
// in a transient run.
template <class Number>
Number value_at(const std::vector<Number>& x, int unknown) {
    return unknown < 0 ? Number() : x[static_cast<std::size_t>(unknown)];
}

// The facts of the analysis that every element law reads, looked up once for a whole run.
struct LawContext {
    bool ac = false;
    bool transient = false;
    double omega = 0.0;  // 2π·frequency
    double step = 0.0;   // h
};

LawContext law_context(const Network& network);

// current() from the part's resolved unknowns; `previous` is its transient memory (the previous
// capacitor voltage), unused otherwise. Throws "Missing component current model" for a letter
// the reader never produces.
std::complex<double> element_current(const Network& network, const Part& part, const Terminals& ends,
                                     const ComplexVector& x, double previous);

// The excitation as Number: the phasor, or the plain value outside AC.
template <class Number>
Number source_value(const LawContext& context, const Part& part) {
    if constexpr (std::is_same_v<Number, double>) {
        return part.value;
    } else {
        if (!context.ac) return {part.value, 0.0};
        const double theta = std::numbers::pi * part.phase_degrees / 180.0;
        return {part.value * std::cos(theta), part.value * std::sin(theta)};
    }
}

// Throws "Missing component current model".
[[noreturn]] void missing_current_model();

// Per part, its memory entry for a transient capacitor or inductor and 0 otherwise. Requires an
// entry for each of them when the analysis is transient.
std::vector<double> part_state(const Network& network, const Memory& memory);

}  // namespace vantrel::workbench
