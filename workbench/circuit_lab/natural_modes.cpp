// The natural frequencies of a transient network: the finite roots s of det(G + s·E), G the
// network's equations as a DC analysis stamps them (an inductor a short, a capacitor open) and
// E its capacitances and inductances. The algebraic part of the equations, such as a node held
// by KCL alone or a source law, is eliminated by rank rather than told apart by the size of a
// one-step factor, so that a mode of any speed counts and a constraint never does.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/transient.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {
namespace {

using Matrix = std::vector<std::vector<double>>;

// An algebraic entry is what rounding left of a zero when it is below this share of the
// magnitudes of the terms that formed it, or of its row and column once both are scaled to a
// largest magnitude of 1. The rounding of an elimination of at most 96 unknowns stays two orders
// below it; an entry that is nonzero in exact arithmetic lies above it unless it is the
// difference of conductances twelve decades apart, which the network's answers cannot resolve
// either.
constexpr double kRounding = 1e-12;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

Matrix square(std::size_t n) { return Matrix(n, std::vector<double>(n, 0.0)); }

// The pencil s·[I 0; 0 0] + a with the identity over its `states` leading coordinates, and per
// entry of a the magnitudes of the terms it was formed from, which bound its rounding.
struct Pencil {
    std::size_t states = 0;
    Matrix a;
    Matrix size;
};

// Coordinates in which capacitance and inductance act on the states alone: each node voltage is
// the voltage of its capacitor group's root (0 in ground's group) plus the capacitor voltages
// along the group's spanning tree. The states lead: the tree capacitors' voltages, then the
// inductor currents; the roots' voltages and the other branch currents follow.
struct Coordinates {
    std::size_t capacitors = 0;            // tree capacitor voltages: [0, capacitors)
    std::size_t states = 0;                // and inductor currents: [capacitors, states)
    std::size_t size = 0;
    std::vector<std::vector<double>> node;  // per node: its voltage over the coordinates
    std::vector<std::size_t> branch;        // per branch unknown (from N): its coordinate
    std::vector<std::size_t> tree;          // per part: its tree capacitor coordinate, or kNone
};

std::size_t group_of(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

Coordinates coordinates_of(const Network& network, const std::vector<Terminals>& ends) {
    const std::size_t n = network.nodes.size(), ground = n;
    const auto vertex = [&](int unknown) { return unknown < 0 ? ground : static_cast<std::size_t>(unknown); };
    Coordinates c;
    c.size = network.unknowns;
    c.tree.assign(network.parts.size(), kNone);
    // The largest capacitors span each group, so that a capacitor off the tree is at most as large
    // as each one on its loop and the tree's capacitance matrix keeps its own values as pivots.
    std::vector<std::size_t> order;
    std::size_t inductors = 0;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        if (network.parts[p].type == 'C') order.push_back(p);
        if (network.parts[p].type == 'L') ++inductors;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return network.parts[x].value > network.parts[y].value; });
    std::vector<std::size_t> parent(n + 1);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    std::vector<std::vector<std::size_t>> touching(n + 1);  // the tree capacitors at each vertex
    for (const std::size_t p : order) {
        const std::size_t a = vertex(ends[p].a), b = vertex(ends[p].b);
        const std::size_t group_a = group_of(parent, a), group_b = group_of(parent, b);
        if (group_a == group_b) continue;
        parent[group_a] = group_b;
        c.tree[p] = c.capacitors++;
        touching[a].push_back(p);
        touching[b].push_back(p);
    }
    c.states = c.capacitors + inductors;
    // Walk each group from its root, ground's group first, writing each node's voltage.
    Matrix voltage(n + 1, std::vector<double>(c.size, 0.0));
    std::vector<bool> seen(n + 1, false);
    std::size_t next = c.states;  // the next algebraic coordinate
    const auto walk = [&](std::size_t root) {
        std::vector<std::size_t> queue{root};
        seen[root] = true;
        for (std::size_t k = 0; k < queue.size(); ++k) {
            const std::size_t from = queue[k];
            for (const std::size_t p : touching[from]) {
                const std::size_t a = vertex(ends[p].a), b = vertex(ends[p].b);
                const std::size_t to = a == from ? b : a;
                if (seen[to]) continue;
                seen[to] = true;
                voltage[to] = voltage[from];  // then across the capacitor, whose voltage is V(a) - V(b)
                voltage[to][c.tree[p]] += a == from ? -1.0 : 1.0;
                queue.push_back(to);
            }
        }
    };
    walk(ground);
    for (std::size_t i = 0; i < n; ++i) {
        if (seen[i]) continue;
        voltage[i][next++] = 1.0;
        walk(i);
    }
    c.node.assign(voltage.begin(), voltage.begin() + static_cast<std::ptrdiff_t>(n));
    c.branch.assign(network.unknowns - n, kNone);
    std::size_t inductor = c.capacitors;
    for (const Part& part : network.parts) {
        if (part.branch < 0) continue;
        c.branch[static_cast<std::size_t>(part.branch) - n] = part.type == 'L' ? inductor++ : next++;
    }
    return c;
}

// A linear form over the coordinates by its nonzero coefficients.
using Form = std::vector<std::pair<std::size_t, double>>;

// The sum of the unknowns (-1 for ground) with their signs, over the coordinates. Coefficients
// are small integers, so a node pair in one group loses its root exactly.
Form form(const Coordinates& c, std::size_t nodes, std::initializer_list<std::pair<int, double>> terms) {
    std::vector<double> dense(c.size, 0.0);
    for (const auto& [unknown, sign] : terms) {
        if (unknown < 0) continue;
        const std::size_t u = static_cast<std::size_t>(unknown);
        if (u < nodes) {
            for (std::size_t j = 0; j < c.size; ++j) dense[j] += sign * c.node[u][j];
        } else {
            dense[c.branch[u - nodes]] += sign;
        }
    }
    Form result;
    for (std::size_t j = 0; j < c.size; ++j) {
        if (dense[j] != 0.0) result.emplace_back(j, dense[j]);
    }
    return result;
}

// Adds value · rows · columnsᵀ.
void add(Pencil& pencil, const Form& rows, const Form& columns, double value) {
    for (const auto& [i, x] : rows) {
        for (const auto& [j, y] : columns) {
            const double term = value * x * y;
            pencil.a[i][j] += term;
            pencil.size[i][j] += std::fabs(term);
        }
    }
}

// Makes the capacitance and inductance of the states the identity: the capacitor rows by R⁻ᵀ and
// columns by R⁻¹ (Rᵀ·R the tree's capacitance matrix), an inductor's row by -1/√L and its column
// by 1/√L. Every state then measures √energy, so that orthogonal changes of the states keep
// their units.
void normalise_states(Pencil& pencil, const Coordinates& c, const Matrix& capacitance,
                      const std::vector<double>& own, const std::vector<double>& inductance) {
    const std::size_t m = c.capacitors, n = c.size;
    // Cholesky: with the largest capacitors on the tree, the exact pivot of a tree capacitor is at
    // least its own capacitance, which bounds what rounding may take from it.
    Matrix r = square(m);
    for (std::size_t k = 0; k < m; ++k) {
        double pivot = capacitance[k][k];
        for (std::size_t l = 0; l < k; ++l) pivot -= r[l][k] * r[l][k];
        r[k][k] = std::sqrt(std::max(pivot, own[k]));
        for (std::size_t j = k + 1; j < m; ++j) {
            double entry = capacitance[k][j];
            for (std::size_t l = 0; l < k; ++l) entry -= r[l][k] * r[l][j];
            r[k][j] = entry / r[k][k];
        }
    }
    Matrix inverse = square(m);  // R⁻¹, upper triangular
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t i = j + 1; i-- > 0;) {
            double entry = i == j ? 1.0 : 0.0;
            for (std::size_t l = i + 1; l <= j; ++l) entry -= r[i][l] * inverse[l][j];
            inverse[i][j] = entry / r[i][i];
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = m; j-- > 0;) {  // column j of the product needs only columns l <= j
            double entry = 0.0, size = 0.0;
            for (std::size_t l = 0; l <= j; ++l) {
                entry += pencil.a[i][l] * inverse[l][j];
                size += pencil.size[i][l] * std::fabs(inverse[l][j]);
            }
            pencil.a[i][j] = entry;
            pencil.size[i][j] = size;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = m; i-- > 0;) {
            double entry = 0.0, size = 0.0;
            for (std::size_t l = 0; l <= i; ++l) {
                entry += inverse[l][i] * pencil.a[l][j];
                size += std::fabs(inverse[l][i]) * pencil.size[l][j];
            }
            pencil.a[i][j] = entry;
            pencil.size[i][j] = size;
        }
    }
    for (std::size_t k = 0; k < inductance.size(); ++k) {
        const std::size_t s = m + k;
        const double scale = 1.0 / std::sqrt(inductance[k]);
        for (std::size_t j = 0; j < n; ++j) {
            pencil.a[s][j] *= -scale;
            pencil.size[s][j] *= scale;
        }
        for (std::size_t i = 0; i < n; ++i) {
            pencil.a[i][s] *= scale;
            pencil.size[i][s] *= scale;
        }
    }
}

// The network's pencil in normalised coordinates.
Pencil pencil_of(const Network& network, const std::vector<Terminals>& ends) {
    const Coordinates c = coordinates_of(network, ends);
    const std::size_t nodes = network.nodes.size();
    Pencil pencil{c.states, square(c.size), square(c.size)};
    Matrix capacitance = square(c.capacitors);
    std::vector<double> own(c.capacitors), inductance(c.states - c.capacitors);
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const Form across = form(c, nodes, {{t.a, 1.0}, {t.b, -1.0}});
        const double g = part.value;
        switch (part.type) {
        case 'R':
            add(pencil, across, across, 1.0 / g);
            break;
        case 'C':
            // Both terminals lie in one group, so the form holds tree capacitor voltages alone.
            for (const auto& [i, x] : across) {
                for (const auto& [j, y] : across) capacitance[i][j] += g * x * y;
            }
            if (c.tree[p] != kNone) own[c.tree[p]] = g;
            break;
        case 'G':
            add(pencil, across, form(c, nodes, {{t.control_positive, 1.0}, {t.control_negative, -1.0}}), g);
            break;
        case 'F':
            add(pencil, across, form(c, nodes, {{t.control_branch, 1.0}}), g);
            break;
        case 'V':
        case 'E':
        case 'H':
        case 'L': {
            const Form own_current = form(c, nodes, {{part.branch, 1.0}});
            add(pencil, across, own_current, 1.0);
            add(pencil, own_current, across, 1.0);
            if (part.type == 'E') {
                add(pencil, own_current, form(c, nodes, {{t.control_positive, 1.0}, {t.control_negative, -1.0}}), -g);
            } else if (part.type == 'H') {
                add(pencil, own_current, form(c, nodes, {{t.control_branch, 1.0}}), -g);
            } else if (part.type == 'L') {
                inductance[own_current.front().first - c.capacitors] = g;
            }
            break;
        }
        default:
            break;  // 'I' forces only the right-hand side
        }
    }
    normalise_states(pencil, c, capacitance, own, inductance);
    return pencil;
}

// An orthogonal d × d matrix whose first q columns span the columns of x (d × q, q <= d) and
// whose others are orthogonal to them: the product of the Householder reflections of x.
Matrix orthogonal_split(Matrix x, std::size_t d, std::size_t q) {
    Matrix q_matrix = square(d);
    for (std::size_t i = 0; i < d; ++i) q_matrix[i][i] = 1.0;
    std::vector<double> v(d);
    for (std::size_t k = 0; k < q; ++k) {
        double norm = 0.0;
        for (std::size_t i = k; i < d; ++i) norm = std::hypot(norm, x[i][k]);
        if (norm == 0.0) continue;
        for (std::size_t i = k; i < d; ++i) v[i] = x[i][k];
        v[k] += x[k][k] < 0.0 ? -norm : norm;
        double length = 0.0;
        for (std::size_t i = k; i < d; ++i) length += v[i] * v[i];
        for (std::size_t j = k; j < q; ++j) {
            double dot = 0.0;
            for (std::size_t i = k; i < d; ++i) dot += v[i] * x[i][j];
            for (std::size_t i = k; i < d; ++i) x[i][j] -= 2.0 * dot / length * v[i];
        }
        for (std::size_t r = 0; r < d; ++r) {
            double dot = 0.0;
            for (std::size_t i = k; i < d; ++i) dot += q_matrix[r][i] * v[i];
            for (std::size_t i = k; i < d; ++i) q_matrix[r][i] -= 2.0 * dot / length * v[i];
        }
    }
    return q_matrix;
}

// Reduces `a` to upper Hessenberg form by a similarity (stabilised elimination).
void hessenberg(ComplexMatrix& a) {
    const std::size_t n = a.size();
    for (std::size_t k = 1; k + 1 < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (modulus(a[i][k - 1]) > modulus(a[p][k - 1])) p = i;
        }
        if (a[p][k - 1] == 0.0) continue;
        if (p != k) {
            std::swap(a[p], a[k]);
            for (ComplexVector& row : a) std::swap(row[p], row[k]);
        }
        for (std::size_t i = k + 1; i < n; ++i) {
            const std::complex<double> m = a[i][k - 1] / a[k][k - 1];
            if (m == 0.0) continue;
            for (std::size_t j = k - 1; j < n; ++j) a[i][j] -= m * a[k][j];
            for (std::size_t r = 0; r < n; ++r) a[r][k] += m * a[r][i];
        }
    }
}

// The eigenvalue of the trailing 2 × 2 block of [lo, hi) nearer its last diagonal entry.
std::complex<double> wilkinson_shift(const ComplexMatrix& h, std::size_t hi) {
    const std::complex<double> a = h[hi - 2][hi - 2], b = h[hi - 2][hi - 1], c = h[hi - 1][hi - 2], d = h[hi - 1][hi - 1];
    const std::complex<double> half = (a - d) / 2.0;
    const std::complex<double> root = std::sqrt(half * half + b * c);
    const std::complex<double> one = (a + d) / 2.0 + root, other = (a + d) / 2.0 - root;
    return std::abs(one - d) < std::abs(other - d) ? one : other;
}

// One shifted QR step on the Hessenberg block [lo, hi): H - µI = QR, H <- RQ + µI, by rotations.
void qr_step(ComplexMatrix& h, std::size_t lo, std::size_t hi, std::complex<double> shift) {
    std::vector<std::pair<std::complex<double>, std::complex<double>>> turns;
    for (std::size_t k = lo; k < hi; ++k) h[k][k] -= shift;
    for (std::size_t k = lo; k + 1 < hi; ++k) {
        const double r = std::hypot(std::abs(h[k][k]), std::abs(h[k + 1][k]));
        const std::complex<double> c = r == 0.0 ? 1.0 : h[k][k] / r, s = r == 0.0 ? 0.0 : h[k + 1][k] / r;
        for (std::size_t j = k; j < hi; ++j) {
            const std::complex<double> top = h[k][j], bottom = h[k + 1][j];
            h[k][j] = std::conj(c) * top + std::conj(s) * bottom;
            h[k + 1][j] = -s * top + c * bottom;
        }
        turns.emplace_back(c, s);
    }
    for (std::size_t k = lo; k + 1 < hi; ++k) {
        const auto [c, s] = turns[k - lo];
        for (std::size_t i = lo; i <= std::min(k + 1, hi - 1); ++i) {
            const std::complex<double> left = h[i][k], right = h[i][k + 1];
            h[i][k] = left * c + right * s;
            h[i][k + 1] = -left * std::conj(s) + right * std::conj(c);
        }
    }
    for (std::size_t k = lo; k < hi; ++k) h[k][k] += shift;
}

// The eigenvalues of a square matrix: Hessenberg form, then shifted QR with deflation.
ComplexVector eigenvalues(ComplexMatrix h) {
    hessenberg(h);
    double size = 0.0;
    for (const ComplexVector& row : h) {
        for (const std::complex<double> z : row) size = std::max(size, std::abs(z));
    }
    const double eps = 1e-15;
    ComplexVector found;
    std::size_t hi = h.size();
    int iterations = 0;
    while (hi > 0) {
        std::size_t lo = hi - 1;
        while (lo > 0) {
            const double local = std::abs(h[lo][lo]) + std::abs(h[lo - 1][lo - 1]);
            if (std::abs(h[lo][lo - 1]) <= eps * (local > 0.0 ? local : size)) break;
            --lo;
        }
        if (lo + 1 == hi || iterations > 100) {  // one converged, or give the diagonal as it stands
            found.push_back(h[hi - 1][hi - 1]);
            --hi;
            iterations = 0;
            continue;
        }
        ++iterations;
        // Now and then an exceptional shift breaks a cycle.
        const std::complex<double> shift =
            iterations % 11 == 10 ? h[hi - 1][hi - 1] + std::abs(h[hi - 1][hi - 2]) : wilkinson_shift(h, hi);
        qr_step(h, lo, hi, shift);
    }
    return found;
}

// The finite eigenvalues s of the pencil: those of -(a₁₁ - a₁₂·a₂₂⁻¹·a₂₁) when its algebraic
// block a₂₂ is nonsingular. Where it is not (a capacitor across a source, an inductor whose
// current KCL fixes), the algebraic equations left over constrain the states: each constraint
// removes a state, and the unknown its row leaves undetermined becomes an algebraic unknown of
// a smaller pencil with the same finite eigenvalues.
ComplexVector finite_modes(Pencil pencil) {
    while (true) {
        const std::size_t d = pencil.states, n = pencil.a.size();
        Matrix& a = pencil.a;
        Matrix& size = pencil.size;
        // Pivots are compared with their row and column scaled to a largest magnitude of 1, so the
        // choice does not depend on the units of the equations.
        std::vector<double> row_scale(n, 0.0), column_scale(n, 0.0);
        for (std::size_t i = d; i < n; ++i) {
            for (std::size_t j = d; j < n; ++j) row_scale[i] = std::max(row_scale[i], size[i][j]);
        }
        for (std::size_t i = d; i < n; ++i) {
            for (std::size_t j = d; j < n; ++j) {
                if (size[i][j] > 0.0) column_scale[j] = std::max(column_scale[j], size[i][j] / row_scale[i]);
            }
        }
        for (std::size_t i = d; i < n; ++i) {  // as factors; a zero scale has nothing to scale
            row_scale[i] = row_scale[i] > 0.0 ? 1.0 / row_scale[i] : 0.0;
            column_scale[i] = column_scale[i] > 0.0 ? 1.0 / column_scale[i] : 0.0;
        }
        std::vector<std::size_t> rows, columns;  // the live algebraic ones
        for (std::size_t i = d; i < n; ++i) {
            rows.push_back(i);
            columns.push_back(i);
        }
        std::vector<std::size_t> live_columns;  // all of them, the states' too
        for (std::size_t j = 0; j < n; ++j) live_columns.push_back(j);
        std::vector<std::size_t> reached;  // the pivot row's nonzero live columns
        while (true) {
            std::size_t pivot_row = kNone, pivot_column = kNone;
            double best = kRounding;
            for (const std::size_t i : rows) {
                const std::vector<double>& values = a[i];
                for (const std::size_t j : columns) {
                    const double entry = std::fabs(values[j]);
                    if (entry == 0.0 || !(entry > kRounding * size[i][j])) continue;
                    const double score = entry * row_scale[i] * column_scale[j];
                    if (score > best) {
                        best = score;
                        pivot_row = i;
                        pivot_column = j;
                    }
                }
            }
            if (pivot_row == kNone) break;
            rows.erase(std::find(rows.begin(), rows.end(), pivot_row));
            columns.erase(std::find(columns.begin(), columns.end(), pivot_column));
            live_columns.erase(std::find(live_columns.begin(), live_columns.end(), pivot_column));
            reached.clear();
            for (const std::size_t j : live_columns) {
                if (size[pivot_row][j] != 0.0) reached.push_back(j);
            }
            const std::vector<double>& pivot_values = a[pivot_row];
            const std::vector<double>& pivot_sizes = size[pivot_row];
            const double pivot = pivot_values[pivot_column];
            const auto eliminate = [&](std::size_t r) {
                if (a[r][pivot_column] == 0.0) return;
                const double factor = a[r][pivot_column] / pivot, reach = std::fabs(factor);
                for (const std::size_t j : reached) {
                    a[r][j] -= factor * pivot_values[j];
                    size[r][j] += reach * pivot_sizes[j];
                }
            };
            for (std::size_t r = 0; r < d; ++r) eliminate(r);
            for (const std::size_t r : rows) eliminate(r);
        }
        const std::size_t q = rows.size();
        if (q == 0) {
            ComplexMatrix state(d, ComplexVector(d));
            for (std::size_t i = 0; i < d; ++i) {
                for (std::size_t j = 0; j < d; ++j) state[i][j] = -a[i][j];
            }
            return eigenvalues(std::move(state));
        }
        // More constraints than states: a pencil singular within rounding, which the solver's
        // factorisation refuses before this is reached; no finite mode is left to report.
        if (q > d) return {};
        Matrix constraints(d, std::vector<double>(q));
        for (std::size_t i = 0; i < d; ++i) {
            for (std::size_t k = 0; k < q; ++k) constraints[i][k] = a[rows[k]][i];
        }
        // w = [Q₁ Q₂], Q₂ spanning the states that keep the constraints. The new pencil's
        // coordinates: Q₂'s, then the left-over algebraic unknowns; its rows: the state rows by
        // Q₂ᵀ (still states, with the identity), then by Q₁ᵀ (algebraic).
        const Matrix w = orthogonal_split(std::move(constraints), d, q);
        const std::size_t kept = d - q;
        const auto basis = [&](std::size_t k) { return k < kept ? q + k : k - kept; };
        // The rounding of w is a share of its columns' unit length, not of each entry, so each new
        // entry may carry the rounding of every term that the change mixes into it.
        Matrix right = square(d), right_size = square(d);
        std::vector<double> state_row_size(d, 0.0);
        for (std::size_t l = 0; l < d; ++l) {
            for (std::size_t m = 0; m < d; ++m) state_row_size[l] += size[l][m];
            for (std::size_t j = 0; j < d; ++j) {
                if (j < kept) {
                    for (std::size_t m = 0; m < d; ++m) right[l][j] += a[l][m] * w[m][q + j];
                    right_size[l][j] = state_row_size[l];
                } else {
                    right[l][j] = a[l][columns[j - kept]];
                    right_size[l][j] = size[l][columns[j - kept]];
                }
            }
        }
        Pencil next{kept, square(d), square(d)};
        for (std::size_t j = 0; j < d; ++j) {
            double column_size = 0.0;
            for (std::size_t l = 0; l < d; ++l) column_size += right_size[l][j];
            for (std::size_t i = 0; i < d; ++i) {
                for (std::size_t l = 0; l < d; ++l) next.a[i][j] += w[l][basis(i)] * right[l][j];
                next.size[i][j] = column_size;
            }
        }
        pencil = std::move(next);
    }
}

}  // namespace

ComplexVector natural_frequencies(const Network& network) {
    const std::vector<Terminals> ends = terminals(network);
    // The run's refusals. A companion matrix that the solver accepts makes det(G + s·E) nonzero
    // at s = 1/h: the pencil is regular and its finite modes are well defined.
    const Memory memory = initial_memory(network, Json(Json::Object{}));
    static_cast<void>(FactorizedSystem(stamp_sparse(network, ends, memory).matrix));
    return finite_modes(pencil_of(network, ends));
}

double step_resolution(const Network& network) {
    double fastest = 0.0;
    for (const std::complex<double> s : natural_frequencies(network)) fastest = std::max(fastest, std::abs(s));
    return network.step * fastest;
}

}  // namespace vantrel::workbench
