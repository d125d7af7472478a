#include "workbench/circuit_lab/transient.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;
// A mode whose BE amplification is below this is a constraint in effect (a capacitor across a
// source, an inductor in series with a current source): it has no time scale to resolve.
constexpr double kConstraintMode = 1e-12;

Memory memory_of(const Network& network, const std::vector<double>& state) {
    Memory memory;
    for (std::size_t i = 0; i < network.parts.size(); ++i) {
        const Part& part = network.parts[i];
        if (part.type == 'C' || part.type == 'L') memory.emplace(part.name, state[i]);
    }
    return memory;
}

bool recorded(int i, int steps, int stride) {
    // steps < 400 is tested before the stride, which is 0 below 200 steps.
    return i == 1 || i == steps || steps < 400 || i % stride == 0;
}

std::size_t recorded_count(int steps) {
    int count = 0;
    const int stride = steps / 200;
    for (int i = 1; i <= steps; ++i) count += recorded(i, steps, stride) ? 1 : 0;
    return static_cast<std::size_t>(count);
}

// The capacitor voltages and inductor currents of a step's solution.
void update_state(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& x,
                  std::vector<double>& state) {
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        if (part.type == 'C') {
            state[p] = value_at(x, ends[p].a) - value_at(x, ends[p].b);
        } else if (part.type == 'L') {
            state[p] = x[static_cast<std::size_t>(part.branch)];
        }
    }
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

}  // namespace

Memory initial_memory(const Network& network, const Json& options) {
    Memory memory;
    for (const Part& part : network.parts) {
        if (part.type == 'C' || part.type == 'L') memory.emplace(part.name, 0.0);
    }
    const Json* initial = options.find("initial");
    if (initial == nullptr) return memory;
    for (const auto& [key, value] : initial->object()) {
        if (network.analysis != "transient") fail("Initial conditions apply only to transient analysis");
        const auto entry = memory.find(key);
        if (entry == memory.end()) {
            fail("Initial condition must name a capacitor voltage or inductor current: " + key);
        }
        entry->second = value.number();
        if (std::fabs(entry->second) > 1e9) fail("Initial condition is too large");
    }
    return memory;
}

Transient integrate(const Network& network, const Json& options, int steps, std::string_view observe, bool record) {
    Transient result;
    const Memory memory = initial_memory(network, options);
    const std::vector<Terminals> ends = terminals(network);
    const LawContext context = law_context(network);
    std::vector<double> state = part_state(network, memory);
    // Sources and the step are fixed, so the companion matrix is the same at every step; every
    // transient quantity is real, and so is the arithmetic of each step.
    const FactorizedSystem system(stamp_sparse(network, ends, memory).matrix);
    const int observed = index(network, observe);
    const int stride = steps / 200;
    const double h = network.step;
    std::vector<double> rhs, x;
    FactorizedSystem::RealScratch solving;
    ReplayScratch<double> replaying;
    if (record) {
        result.points.reserve(recorded_count(steps));
        result.ill_conditioned = system.ill_conditioned();
    }
    for (int i = 1; i <= steps; ++i) {
        stamp_rhs(network, context, ends, state, rhs);
        result.max_residual = system.solve(rhs, x, solving, result.max_residual);
        const ReplayResult check = replay(network, ends, x, state, replaying);
        result.max_kcl = worse(result.max_kcl, check.kcl);
        if (!(check.kcl <= kTolerance) || !(check.branch_law <= kTolerance)) {
            fail("Transient branch-law replay failed; reduce scaling or review the circuit");
        }
        if (record && recorded(i, steps, stride)) result.points.push_back({i * h, value_at(x, observed)});
        if (i == steps) result.memory = memory_of(network, state);
        update_state(network, ends, x, state);
    }
    result.x.assign(x.begin(), x.end());
    return result;
}

double step_resolution(const Network& network) {
    // One backward-Euler step maps the state x to K⁻¹·S·x, K the companion matrix and S = U·D·Uᵀ
    // its reactive part (a column u per capacitor or inductor, d = C/h or -L/h). Its nonzero
    // eigenvalues µ = 1/(1 - h·s), s a natural frequency, are those of the m × m matrix
    // |D|^½·sign(D)·Uᵀ·K⁻¹·U·|D|^½, whose entries carry no units.
    const std::vector<Terminals> ends = terminals(network);
    const FactorizedSystem system(stamp_sparse(network, ends, initial_memory(network, Json(Json::Object{}))).matrix);
    std::vector<ComplexVector> columns, responses;
    std::vector<double> weights;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        if (part.type != 'C' && part.type != 'L') continue;
        ComplexVector u(network.unknowns);
        if (part.type == 'C') {
            if (ends[p].a >= 0) u[static_cast<std::size_t>(ends[p].a)] = 1.0;
            if (ends[p].b >= 0) u[static_cast<std::size_t>(ends[p].b)] -= 1.0;
        } else {
            u[static_cast<std::size_t>(part.branch)] = 1.0;
        }
        ComplexVector y, z;
        system.substitute(u, y, z, false);
        columns.push_back(std::move(u));
        responses.push_back(std::move(z));
        weights.push_back((part.type == 'C' ? 1.0 : -1.0) * part.value / network.step);
    }
    const std::size_t m = columns.size();
    ComplexMatrix step(m, ComplexVector(m));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            std::complex<double> product;
            for (std::size_t k = 0; k < network.unknowns; ++k) product += columns[i][k] * responses[j][k];
            step[i][j] = (weights[i] < 0.0 ? -1.0 : 1.0) * std::sqrt(std::fabs(weights[i])) * product *
                         std::sqrt(std::fabs(weights[j]));
        }
    }
    double fastest = 0.0;
    for (const std::complex<double> mu : eigenvalues(std::move(step))) {
        if (std::abs(mu) > kConstraintMode) fastest = std::max(fastest, std::abs(1.0 - mu) / std::abs(mu));
    }
    return fastest;
}

}  // namespace vantrel::workbench
