// Exact DC solutions of netlists for the tests, sharing no code with the laboratory: every value
// as typed is a rational m·10^e, the modified nodal equations are solved modulo many primes of 62
// bits, and Cramer's numerators and the determinant of the row-scaled integer system are
// rebuilt from their residues (Garner's mixed radix, enough primes for Hadamard's bound), each
// exactly zero or within a few units of a Wide's last place.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/precision.hpp"

namespace vantrel::workbench::exact_rational {

using Residue = std::uint64_t;
__extension__ using Product = unsigned __int128;

inline Residue multiply(Residue a, Residue b, Residue p) {
    return static_cast<Residue>((static_cast<Product>(a) * b) % p);
}

inline Residue power(Residue a, std::uint64_t k, Residue p) {
    Residue result = 1 % p;
    for (a %= p; k > 0; k >>= 1, a = multiply(a, a, p)) {
        if (k & 1) result = multiply(result, a, p);
    }
    return result;
}

inline Residue inverse(Residue a, Residue p) { return power(a, p - 2, p); }

// Deterministic for 64-bit numbers.
inline bool prime(std::uint64_t n) {
    if (n < 2) return false;
    for (const std::uint64_t q : {2ull, 3ull, 5ull, 7ull, 11ull, 13ull, 17ull, 19ull, 23ull, 29ull, 31ull, 37ull}) {
        if (n % q == 0) return n == q;
    }
    std::uint64_t d = n - 1;
    int s = 0;
    for (; d % 2 == 0; d /= 2) ++s;
    for (const std::uint64_t a : {2ull, 325ull, 9375ull, 28178ull, 450775ull, 9780504ull, 1795265022ull}) {
        Residue x = power(a % n, d, n);
        if (x == 0 || x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int r = 1; r < s && composite; ++r) {
            x = multiply(x, x, n);
            composite = x != n - 1;
        }
        if (composite) return false;
    }
    return true;
}

// The primes below 2^62, downward.
inline const std::vector<Residue>& primes(std::size_t count) {
    static std::vector<Residue> list;
    for (std::uint64_t candidate = list.empty() ? (1ull << 62) - 1 : list.back() - 2; list.size() < count; candidate -= 2) {
        if (prime(candidate)) list.push_back(candidate);
    }
    return list;
}

// ±digits·10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;  // without leading zeros; empty for 0
    int exponent = 0;

    Residue modulo(Residue p) const {
        Residue m = 0;
        for (const char c : digits) m = (multiply(m, 10, p) + static_cast<Residue>(c - '0')) % p;
        const Residue ten = exponent >= 0 ? power(10, static_cast<std::uint64_t>(exponent), p)
                                          : inverse(power(10, static_cast<std::uint64_t>(-exponent), p), p);
        const Residue value = multiply(m, ten, p);
        return negative && value != 0 ? p - value : value;
    }
    // Its digits alone as an integer, modulo p, and their log2.
    Residue digits_modulo(Residue p) const {
        Residue m = 0;
        for (const char c : digits) m = (multiply(m, 10, p) + static_cast<Residue>(c - '0')) % p;
        return m;
    }
    double digits_log2() const { return digits.empty() ? 0.0 : std::log2(std::stod("0." + digits)) + digits.size() * std::log2(10.0); }
    // log2 of its magnitude (−inf for 0).
    double log2() const {
        if (digits.empty()) return -INFINITY;
        return std::log2(std::stod("0." + digits)) + (static_cast<double>(digits.size()) + exponent) * std::log2(10.0);
    }
    bool zero() const { return digits.empty(); }
    Wide wide() const {
        Wide value = 0, ten = 1;
        for (const char c : digits) value = value * 10 + (c - '0');
        for (int k = 0; k < std::abs(exponent); ++k) ten *= 10;
        value = exponent >= 0 ? value * ten : value / ten;
        return negative ? -value : value;
    }
};

// A value token of the laboratory's grammar (a number and an SI suffix), exactly.
inline Decimal decimal(std::string_view token) {
    static const std::pair<const char*, int> suffixes[] = {{"meg", 6}, {"p", -12}, {"n", -9}, {"u", -6},
                                                           {"m", -3},  {"k", 3},   {"K", 3},  {"M", 6}, {"G", 9}};
    token = token.substr(0, token.find('@'));
    int shift = 0;
    for (const auto& [suffix, power10] : suffixes) {
        const std::string_view s(suffix);
        if (token.size() > s.size() && token.substr(token.size() - s.size()) == s &&
            std::string_view("0123456789.").find(token[token.size() - s.size() - 1]) != std::string_view::npos) {
            token.remove_suffix(s.size());
            shift = power10;
            break;
        }
    }
    Decimal d;
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) d.negative = token[i++] == '-';
    int after_point = -1;
    for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
        if (token[i] == '.') {
            after_point = 0;
            continue;
        }
        d.digits += token[i];
        if (after_point >= 0) ++after_point;
    }
    int exponent = 0;
    if (i < token.size()) exponent = std::stoi(std::string(token.substr(i + 1)));
    d.exponent = exponent + shift - std::max(after_point, 0);
    d.digits.erase(0, std::min(d.digits.find_first_not_of('0'), d.digits.size()));
    return d;
}

// An element of a DC netlist.
struct Element {
    char type = 'R';
    std::string name, a, b, control_positive, control_negative, control;
    Decimal value;
};

inline std::string node_of(const std::string& label) { return label == "gnd" || label == "GND" ? "0" : label; }

inline std::vector<Element> elements(std::string_view netlist) {
    std::vector<Element> out;
    std::size_t start = 0;
    while (start <= netlist.size()) {
        const std::size_t end = std::min(netlist.find_first_of(";\n", start), netlist.size());
        std::vector<std::string> words;
        std::string word;
        for (const char c : netlist.substr(start, end - start)) {
            if (c == ' ' || c == '\t' || c == '\r') {
                if (!word.empty()) words.push_back(word), word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
        start = end + 1;
        if (words.empty()) continue;
        Element e;
        e.type = words[0][0];
        e.name = words[1];
        e.a = node_of(words[2]);
        e.b = node_of(words[3]);
        if (e.type == 'E' || e.type == 'G') {
            e.control_positive = node_of(words[4]);
            e.control_negative = node_of(words[5]);
            e.value = decimal(words[6]);
        } else if (e.type == 'F' || e.type == 'H') {
            e.control = words[4];
            e.value = decimal(words[5]);
        } else {
            e.value = decimal(words[4]);
        }
        out.push_back(e);
    }
    return out;
}

// A number N/D exactly: N and D from their residues, as Wide values (exact zero flagged).
struct Exact {
    Wide value = 0;
    bool zero = true;
};

// The DC node voltages (ground "0" included) and element currents; nothing for a singular
// network.
struct Solution {
    std::map<std::string, Exact> voltages;
    std::map<std::string, Exact> currents;
};

namespace detail {

// A linear combination of unknowns with rational coefficients, kept as the terms that make it:
// coefficient·unknown, each coefficient a product of decimals and their reciprocals.
struct Term {
    int unknown;          // -1 for the constant
    Decimal numerator;    // value = ±numerator / denominator
    Decimal denominator;  // digits "1" for none
    bool negative = false;
};

inline Decimal one() { return decimal("1"); }

// Garner's mixed radix of residues and its value in Wide; the smaller in magnitude of the
// residue and its negative (the bound leaves room for the sign).
inline Wide reconstructed(const std::vector<Residue>& residues, const std::vector<Residue>& moduli) {
    const auto from = [&](bool negate) {
        const std::size_t k = residues.size();
        std::vector<Residue> digits(k);
        for (std::size_t i = 0; i < k; ++i) {
            Residue x = negate ? (moduli[i] - residues[i]) % moduli[i] : residues[i];
            for (std::size_t j = 0; j < i; ++j) {
                x = multiply((x + moduli[i] - digits[j] % moduli[i]) % moduli[i], inverse(moduli[j] % moduli[i], moduli[i]),
                             moduli[i]);
            }
            digits[i] = x;
        }
        Wide value = 0;
        for (std::size_t i = k; i-- > 0;) value = value * static_cast<Wide>(moduli[i]) + static_cast<Wide>(digits[i]);
        return value;
    };
    const Wide positive = from(false), negative = from(true);
    return positive <= negative ? positive : -negative;
}

}  // namespace detail

// The exact DC solution of a netlist of R, C (open), L (short), V, I, E, F, G and H elements.
inline std::optional<Solution> solve_dc(std::string_view netlist) {
    const std::vector<Element> parts = elements(netlist);
    std::map<std::string, int> unknown;
    for (const Element& e : parts) {
        for (const std::string* node : {&e.a, &e.b, &e.control_positive, &e.control_negative}) {
            if (!node->empty() && *node != "0") unknown.emplace(*node, 0);
        }
    }
    int n = 0;
    for (auto& [name, k] : unknown) k = n++;
    std::map<std::string, int> branch;
    for (const Element& e : parts) {
        if (e.type == 'V' || e.type == 'E' || e.type == 'H' || e.type == 'L') branch.emplace(e.name, n++);
    }
    const auto at = [&](const std::string& node) { return node == "0" ? -1 : unknown.at(node); };
    // Rows of terms: KCL at every node, then the voltage law of every branch element; the
    // constant of a row is moved to its right-hand side.
    std::vector<std::vector<detail::Term>> rows(static_cast<std::size_t>(n));
    const auto put = [&](int row, int column, const Decimal& numerator, const Decimal& denominator, bool negative) {
        if (row >= 0 && (column >= 0 || column == -1)) rows[static_cast<std::size_t>(row)].push_back({column, numerator, denominator, negative});
    };
    const Decimal one = detail::one();
    for (const Element& e : parts) {
        const int a = at(e.a), b = at(e.b);
        // A current from a to b: `+` at row a, `−` at row b, as a combination of terms.
        const auto current = [&](int column, const Decimal& numerator, const Decimal& denominator, bool negative) {
            if (column == -2) return;
            put(a, column, numerator, denominator, negative);
            put(b, column, numerator, denominator, !negative);
        };
        switch (e.type) {
        case 'R':
            if (a >= 0) current(a, one, e.value, false);
            if (b >= 0) current(b, one, e.value, true);
            break;
        case 'G':
            if (at(e.control_positive) >= 0) current(at(e.control_positive), e.value, one, false);
            if (at(e.control_negative) >= 0) current(at(e.control_negative), e.value, one, true);
            break;
        case 'F':
            current(branch.at(e.control), e.value, one, false);
            break;
        case 'I':
            current(-1, e.value, one, false);  // a constant current, moved to the right-hand side below
            break;
        case 'C':
            break;
        default: {
            const int k = branch.at(e.name);
            current(k, one, one, false);
            if (a >= 0) put(k, a, one, one, false);
            if (b >= 0) put(k, b, one, one, true);
            if (e.type == 'V') put(k, -1, e.value, one, true);
            if (e.type == 'E') {
                if (at(e.control_positive) >= 0) put(k, at(e.control_positive), e.value, one, true);
                if (at(e.control_negative) >= 0) put(k, at(e.control_negative), e.value, one, false);
            }
            if (e.type == 'H') put(k, branch.at(e.control), e.value, one, true);
        }
        }
    }
    // Row i is scaled into integers by the product of its denominators' digits and the power of
    // ten its terms need; Hadamard's bound of the determinant and of every Cramer numerator from
    // the rows' sizes.
    std::vector<int> tens(rows.size(), 0);
    double bits = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        double denominators = 0.0;
        for (const detail::Term& t : rows[i]) {
            denominators += t.denominator.digits_log2();
            tens[i] = std::max(tens[i], t.denominator.exponent - t.numerator.exponent);
        }
        const double scale = denominators + tens[i] * std::log2(10.0);
        double squares = 0.0, largest = -INFINITY;
        for (const detail::Term& t : rows[i]) largest = std::max(largest, t.numerator.log2() - t.denominator.log2() + scale);
        for (const detail::Term& t : rows[i]) {
            squares += std::exp2(2.0 * (t.numerator.log2() - t.denominator.log2() + scale - largest));
        }
        if (!rows[i].empty()) bits += largest + 0.5 * std::log2(std::max(squares, 1.0)) + 1.0;
    }
    const auto count = static_cast<std::size_t>(std::max(bits, 0.0) / 61.0) + 3;
    const std::vector<Residue>& moduli = primes(count + 8);
    std::vector<Residue> used;
    std::vector<std::vector<Residue>> numerators(static_cast<std::size_t>(n));
    std::vector<Residue> determinants;
    for (std::size_t q = 0; q < moduli.size() && used.size() < count; ++q) {
        const Residue p = moduli[q];
        const std::size_t size = static_cast<std::size_t>(n);
        std::vector<std::vector<Residue>> m(size, std::vector<Residue>(size + 1, 0));
        bool singular_modulus = false;
        for (std::size_t i = 0; i < size && !singular_modulus; ++i) {
            Residue scale = power(10, static_cast<std::uint64_t>(tens[i]), p);
            for (const detail::Term& t : rows[i]) scale = multiply(scale, t.denominator.digits_modulo(p), p);
            if (scale == 0) singular_modulus = true;
            for (const detail::Term& t : rows[i]) {
                Residue value = multiply(multiply(t.numerator.modulo(p), inverse(t.denominator.modulo(p), p), p), scale, p);
                // A constant belongs to the right-hand side, with its sign turned.
                const bool negative = t.unknown == -1 ? !t.negative : t.negative;
                if (negative && value != 0) value = p - value;
                const std::size_t column = t.unknown == -1 ? size : static_cast<std::size_t>(t.unknown);
                m[i][column] = (m[i][column] + value) % p;
            }
        }
        if (singular_modulus) continue;
        Residue determinant = 1;
        for (std::size_t c = 0; c < size && !singular_modulus; ++c) {
            std::size_t pivot = c;
            while (pivot < size && m[pivot][c] == 0) ++pivot;
            if (pivot == size) {
                singular_modulus = true;
                break;
            }
            if (pivot != c) {
                std::swap(m[pivot], m[c]);
                determinant = (p - determinant) % p;
            }
            determinant = multiply(determinant, m[c][c], p);
            const Residue inverse_pivot = inverse(m[c][c], p);
            for (std::size_t r = c + 1; r < size; ++r) {
                if (m[r][c] == 0) continue;
                const Residue f = multiply(m[r][c], inverse_pivot, p);
                for (std::size_t k = c; k <= size; ++k) m[r][k] = (m[r][k] + p - multiply(f, m[c][k], p)) % p;
            }
        }
        if (singular_modulus) continue;
        std::vector<Residue> x(size);
        for (std::size_t i = size; i-- > 0;) {
            Residue s = m[i][size];
            for (std::size_t j = i + 1; j < size; ++j) s = (s + p - multiply(m[i][j], x[j], p)) % p;
            x[i] = multiply(s, inverse(m[i][i], p), p);
        }
        // Cramer: the integer system's determinant, and x times it for the numerators, each
        // within Hadamard's bound.
        const Residue d = determinant;
        used.push_back(p);
        determinants.push_back(d);
        for (std::size_t i = 0; i < size; ++i) numerators[i].push_back(multiply(x[i], d, p));
    }
    if (used.size() < count) return std::nullopt;  // singular over the rationals
    const Wide denominator = detail::reconstructed(determinants, used);
    if (denominator == 0) return std::nullopt;
    std::vector<Exact> x(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const bool zero = std::all_of(numerators[i].begin(), numerators[i].end(), [](Residue r) { return r == 0; });
        x[i] = {zero ? Wide(0) : detail::reconstructed(numerators[i], used) / denominator, zero};
    }
    Solution solution;
    solution.voltages["0"] = {};
    for (const auto& [name, k] : unknown) solution.voltages[name] = x[static_cast<std::size_t>(k)];
    const auto v = [&](const std::string& node) { return solution.voltages.at(node); };
    for (const Element& e : parts) {
        Exact current;
        const auto difference = [&](const std::string& p, const std::string& q) {
            const Exact a = v(p), b = v(q);
            return Exact{a.value - b.value, a.zero && b.zero};
        };
        switch (e.type) {
        case 'R': {
            const Exact across = difference(e.a, e.b);
            current = {across.value / e.value.wide(), across.zero};
            break;
        }
        case 'G': {
            const Exact across = difference(e.control_positive, e.control_negative);
            current = {e.value.wide() * across.value, across.zero || e.value.zero()};
            break;
        }
        case 'F': {
            const Exact controlling = x[static_cast<std::size_t>(branch.at(e.control))];
            current = {e.value.wide() * controlling.value, controlling.zero || e.value.zero()};
            break;
        }
        case 'I':
            current = {e.value.wide(), e.value.zero()};
            break;
        case 'C':
            break;
        default:
            current = x[static_cast<std::size_t>(branch.at(e.name))];
        }
        solution.currents[e.name] = current;
    }
    return solution;
}

}  // namespace vantrel::workbench::exact_rational
