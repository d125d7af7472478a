// Random linear networks within the laboratory's budgets, written as netlists, and a reference
// DC/AC solution that shares no code with the laboratory: each element current is written as a
// linear form of the unknowns, KCL and the voltage laws are assembled from those forms, and the
// dense system is solved by Gaussian elimination with complete pivoting, in double or, from the
// values as the netlist writes them, in long double.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace vantrel::workbench::circuit_testing {

using Complex = std::complex<double>;

struct Element {
    char type = 'R';
    std::string name;
    std::string a;
    std::string b;
    std::string control_positive;
    std::string control_negative;
    std::string control;  // F and H: controlling element
    double value = 0.0;
    double phase = 0.0;  // degrees, AC sources only
};

struct Circuit {
    std::vector<Element> elements;
    int nodes = 0;

    std::string netlist() const {
        std::string text;
        const auto word = [&text](const std::string& piece) {
            if (!text.empty() && text.back() != '\n') text += ' ';
            text += piece;
        };
        for (const Element& e : elements) {
            if (!text.empty()) text += '\n';
            word(std::string(1, e.type));
            word(e.name);
            word(e.a);
            word(e.b);
            if (e.type == 'E' || e.type == 'G') {
                word(e.control_positive);
                word(e.control_negative);
            }
            if (e.type == 'F' || e.type == 'H') word(e.control);
            char value[64];
            if (e.phase != 0.0) {
                std::snprintf(value, sizeof value, "%.17g@%.17g", e.value, e.phase);
            } else {
                std::snprintf(value, sizeof value, "%.17g", e.value);
            }
            word(value);
        }
        return text;
    }
};

inline bool branch_owner(char type) { return type == 'V' || type == 'E' || type == 'H' || type == 'L'; }

// A random network of `nodes` non-ground nodes (1–32) and at most `statements` elements
// (<= 48, at least `nodes`). A resistor tree reaches every node; voltage-defined elements (V,
// E, H and L, which is a short in DC) never close a loop among themselves; gains are moderate.
// With `ac` the sources get phases.
inline Circuit random_circuit(std::mt19937_64& random, int nodes, int statements, bool ac) {
    Circuit circuit;
    circuit.nodes = nodes;
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const auto log_uniform = [&](double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); };
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    // Ground is written in all three accepted spellings.
    const auto label = [&](int k) {
        static const char* const ground[] = {"0", "gnd", "GND"};
        std::string text = k == 0 ? ground[pick(3)] : "n";
        if (k > 0) text += std::to_string(k);
        return text;
    };
    std::vector<int> forest(static_cast<std::size_t>(nodes) + 1);
    for (int i = 0; i <= nodes; ++i) forest[static_cast<std::size_t>(i)] = i;
    const auto root = [&](int i) {
        while (forest[static_cast<std::size_t>(i)] != i) i = forest[static_cast<std::size_t>(i)];
        return i;
    };
    std::vector<std::string> owners;
    int serial = 0;
    const auto add = [&](Element e) {
        e.name = std::string(1, e.type);
        e.name += std::to_string(++serial);
        if (branch_owner(e.type)) owners.push_back(e.name);
        circuit.elements.push_back(e);
    };
    for (int k = 1; k <= nodes; ++k) {
        Element r;
        r.type = 'R';
        r.a = label(k);
        r.b = label(pick(k));
        r.value = log_uniform(10, 1e5);
        add(r);
    }
    for (int tries = 0; static_cast<int>(circuit.elements.size()) < statements && tries < 400; ++tries) {
        Element e;
        e.type = "RCLVIGEFHV"[pick(10)];
        const int a = pick(nodes + 1);
        const int b = pick(nodes + 1);
        if (a == b) continue;
        e.a = label(a);
        e.b = label(b);
        if (branch_owner(e.type)) {
            if (root(a) == root(b)) continue;
            forest[static_cast<std::size_t>(root(a))] = root(b);
        }
        if ((e.type == 'F' || e.type == 'H') && owners.empty()) continue;
        switch (e.type) {
        case 'R': e.value = log_uniform(10, 1e5); break;
        case 'C': e.value = log_uniform(1e-9, 1e-5); break;
        case 'L': e.value = log_uniform(1e-6, 1e-2); break;
        case 'V':
        case 'I':
            e.value = uniform(-10, 10) * (e.type == 'I' ? 1e-3 : 1.0);
            if (ac) e.phase = uniform(-180, 180);
            break;
        case 'E':
        case 'G':
            e.control_positive = label(pick(nodes + 1));
            e.control_negative = label(pick(nodes + 1));
            e.value = uniform(-0.9, 0.9) * (e.type == 'G' ? 1e-3 : 1.0);
            break;
        default:
            e.control = owners[static_cast<std::size_t>(pick(static_cast<int>(owners.size())))];
            e.value = uniform(-0.9, 0.9) * (e.type == 'H' ? 100.0 : 1.0);
            break;
        }
        add(e);
    }
    return circuit;
}

template <class Real>
struct BasicReference {
    std::map<std::string, std::complex<Real>> voltages;  // by node name; ground "0" is 0
    std::map<std::string, std::complex<Real>> currents;  // by element name, first terminal to second
};
using Reference = BasicReference<double>;

// Solves A·x = b with complete pivoting; nothing when the largest remaining pivot is below
// 1e-13 of the largest entry.
template <class Complex>
std::optional<std::vector<Complex>> dense_solve(std::vector<std::vector<Complex>> a, std::vector<Complex> b) {
    const std::size_t n = b.size();
    std::vector<std::size_t> column(n);
    for (std::size_t i = 0; i < n; ++i) column[i] = i;
    using Real = typename Complex::value_type;
    Real largest = 0;
    for (const auto& row : a)
        for (const Complex& z : row) largest = std::max(largest, std::abs(z));
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pr = k, pc = k;
        Real best = -1;
        for (std::size_t r = k; r < n; ++r)
            for (std::size_t c = k; c < n; ++c)
                if (std::abs(a[r][c]) > best) best = std::abs(a[r][c]), pr = r, pc = c;
        if (best < 1e-13 * largest) return std::nullopt;
        std::swap(a[k], a[pr]);
        std::swap(b[k], b[pr]);
        for (auto& row : a) std::swap(row[k], row[pc]);
        std::swap(column[k], column[pc]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const Complex m = a[r][k] / a[k][k];
            for (std::size_t c = k; c < n; ++c) a[r][c] -= m * a[k][c];
            b[r] -= m * b[k];
        }
    }
    std::vector<Complex> y(n), x(n);
    for (std::size_t i = n; i-- > 0;) {
        Complex s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) s -= a[i][j] * y[j];
        y[i] = s / a[i][i];
    }
    for (std::size_t i = 0; i < n; ++i) x[column[i]] = y[i];
    return x;
}

// An element's value and phase as Real: the double itself, or in long double the decimal the
// netlist writes for it.
template <class Real>
Real as_written(double value) {
    if constexpr (std::is_same_v<Real, double>) {
        return value;
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        return std::strtold(text, nullptr);
    }
}

// The DC (`frequency` ignored) or AC steady state; nothing for a (near) singular network.
template <class Real = double>
std::optional<BasicReference<Real>> reference_solution(const Circuit& circuit, bool ac, double frequency) {
    using Complex = std::complex<Real>;
    const Real omega = 2 * std::numbers::pi_v<Real> * as_written<Real>(frequency);
    std::map<std::string, std::size_t> unknown;
    for (const Element& e : circuit.elements) {
        for (const std::string* node : {&e.a, &e.b, &e.control_positive, &e.control_negative}) {
            if (!node->empty() && *node != "0" && *node != "gnd" && *node != "GND") unknown.emplace(*node, 0);
        }
    }
    std::size_t n = 0;
    for (auto& [name, k] : unknown) k = n++;
    std::map<std::string, std::size_t> branch;
    for (const Element& e : circuit.elements) {
        if (branch_owner(e.type)) branch.emplace(e.name, n++);
    }
    // A linear form: coefficients over the unknowns and a constant.
    struct Form {
        std::vector<Complex> c;
        Complex k;
    };
    const auto node_form = [&](const std::string& node) {
        Form f{std::vector<Complex>(n), 0.0};
        const auto found = unknown.find(node);
        if (found != unknown.end()) f.c[found->second] = 1.0;
        return f;
    };
    const auto combine = [&](const Form& x, Complex wx, const Form& y, Complex wy) {
        Form f{std::vector<Complex>(n), wx * x.k + wy * y.k};
        for (std::size_t i = 0; i < n; ++i) f.c[i] = wx * x.c[i] + wy * y.c[i];
        return f;
    };
    const auto value = [](const Element& e) { return as_written<Real>(e.value); };
    const auto phasor = [&](const Element& e) {
        return ac ? std::polar(value(e), as_written<Real>(e.phase) * std::numbers::pi_v<Real> / 180) : Complex(value(e));
    };
    std::vector<std::vector<Complex>> a;
    std::vector<Complex> b;
    std::vector<Form> kcl(unknown.size());
    for (auto& f : kcl) f = Form{std::vector<Complex>(n), 0.0};
    std::vector<Form> current_of;
    for (const Element& e : circuit.elements) {
        const Form across = combine(node_form(e.a), 1.0, node_form(e.b), -1.0);
        Form current{std::vector<Complex>(n), 0.0};
        if (branch_owner(e.type)) {
            current.c[branch.at(e.name)] = 1.0;
            Form law = across;  // law = 0
            if (e.type == 'V') law.k -= phasor(e);
            if (e.type == 'E') {
                law = combine(law, 1.0, combine(node_form(e.control_positive), 1.0, node_form(e.control_negative), -1.0), -value(e));
            }
            if (e.type == 'H') law.c[branch.at(e.control)] -= value(e);
            if (e.type == 'L' && ac) law.c[branch.at(e.name)] -= Complex(0, omega * value(e));
            a.push_back(law.c);
            b.push_back(-law.k);
        } else if (e.type == 'R') {
            current = combine(across, Real(1) / value(e), across, 0.0);
        } else if (e.type == 'C') {
            if (ac) current = combine(across, Complex(0, omega * value(e)), across, 0.0);
        } else if (e.type == 'G') {
            current = combine(node_form(e.control_positive), value(e), node_form(e.control_negative), -value(e));
        } else if (e.type == 'F') {
            current.c[branch.at(e.control)] = value(e);
        } else if (e.type == 'I') {
            current.k = phasor(e);
        }
        for (const auto& [node, sign] : {std::pair{&e.a, 1.0}, std::pair{&e.b, -1.0}}) {
            const auto found = unknown.find(*node);
            if (found != unknown.end()) kcl[found->second] = combine(kcl[found->second], 1.0, current, sign);
        }
        current_of.push_back(current);
    }
    for (const Form& f : kcl) {
        a.push_back(f.c);
        b.push_back(-f.k);
    }
    const auto x = dense_solve(a, b);
    if (!x) return std::nullopt;
    const auto evaluate = [&](const Form& f) {
        Complex s = f.k;
        for (std::size_t i = 0; i < n; ++i) s += f.c[i] * (*x)[i];
        return s;
    };
    BasicReference<Real> reference;
    reference.voltages["0"] = 0.0;
    for (const auto& [name, k] : unknown) reference.voltages[name] = (*x)[k];
    for (std::size_t i = 0; i < circuit.elements.size(); ++i) {
        reference.currents[circuit.elements[i].name] = evaluate(current_of[i]);
    }
    return reference;
}

}  // namespace vantrel::workbench::circuit_testing
