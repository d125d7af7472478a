#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/transient.hpp"
#include "workbench/circuit_lab/typed_system.hpp"

namespace vantrel::workbench {
namespace {

bool same_double(double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) || (std::isnan(x) && std::isnan(y));
}

Network read(const std::string& netlist, const std::string& options) {
    return read_network(ProblemSpec{"", "network", netlist, "", ""}, Json::parse(options));
}

// Factors to bound with, each with the distance the equations as typed lie from them (none for
// a matrix given directly: the rounding of the stamps then).
struct Bounded {
    std::string name;
    std::optional<FactorizedSystem> factors;
    std::vector<Cancellation> distance;
    bool typed = false;
};

// An LC ladder of `sections` (an oscillating network), driven through a resistor.
std::string ladder(int sections) {
    const auto node = [](int k) {
        std::string name("n");
        name += std::to_string(k);
        return name;
    };
    std::string text = "V V1 n0 0 1; R R0 n0 n1 50";
    for (int k = 1; k <= sections; ++k) {
        const std::string serial = std::to_string(k);
        text += "; L L";
        text += serial + " " + node(k) + " " + node(k + 1) + " 1m; C C";
        text += serial + " " + node(k + 1) + " 0 " + (k % 2 == 0 ? "1u" : "2.2u");
    }
    text += "; R R9 ";
    return text + node(sections + 1) + " 0 1e9";
}

std::vector<Bounded> systems() {
    std::vector<Bounded> out;
    const auto network = [&](const std::string& name, const std::string& netlist, const std::string& options) {
        const Network net = read(netlist, options);
        const std::vector<Terminals> ends = terminals(net);
        const TypedMatrix typed = typed_matrix(net, ends);
        Bounded stamped{name + " stamped", std::nullopt, {}, false};
        stamped.factors.emplace(stamp_sparse(net, ends, initial_memory(net, Json(Json::Object{}))).matrix);
        out.push_back(std::move(stamped));
        Bounded nearest{name + " typed", std::nullopt, {}, true};
        nearest.factors.emplace(typed.nearest());
        nearest.distance = distance_between(*nearest.factors, typed);
        out.push_back(std::move(nearest));
    };
    const char* const transient = R"({"analysis":"transient","step":1e-6})";
    network("ladder 22", ladder(22), transient);
    network("ladder 3", ladder(3), transient);
    // A loop of gains, whose comparison matrices overstate the inverse by decades.
    network("gains",
            "V V1 a 0 1; R R1 a b 1k; E E1 c 0 b 0 -1000; R R2 c b 1k; G G1 d 0 c b 0.5; R R3 d 0 10; "
            "H H1 e 0 V1 100; R R4 e b 1",
            "{}");
    // Inductors between controlled sources, each current-controlled voltage source driven by its
    // own current: no element bounds the inverse but the computed one.
    {
        const auto node = [](int k) {
            std::string name(k == 0 ? "" : "n");
            name += std::to_string(k);
            return name;
        };
        std::string text = "V V1 n1 0 5";
        for (int k = 2; k <= 16; ++k) {
            const std::string serial = std::to_string(k);
            if (k % 2 == 0) {
                text += "; L L";
                text += serial + " " + node(k) + " " + node(k - 1) + " " + serial + "m";
            } else {
                text += "; E E";
                text += serial + " " + node(k) + " " + node(k - 1) + " " + node(k - 2) + " 0 0.05";
            }
        }
        for (int j = 1; j <= 8; ++j) {
            const std::string serial = std::to_string(j);
            text += "; H H";
            text += serial + " " + node(2 * j) + " " + node((2 * j + 7) % 17) + " H" + serial + " " + std::to_string(10 * j);
        }
        network("branches", text, R"({"analysis":"transient","step":1e-5})");
    }
    // Resistors twelve decades apart: the elimination rounds the small conductances away beside
    // the large, and the dominance of the conductances bounds the inverse.
    network("resistors",
            "R R1 n1 0 913e3; R R2 n2 n1 865e3; R R3 n3 n1 105e-5; R R4 n4 0 972e4; R R5 n5 n3 953e5; R R6 n6 n5 807e2; "
            "R R7 n7 n5 409e1; R R8 n8 n5 204e0; R R9 n9 n8 160e-3; I Ix10 n9 n8 339e-5",
            "{}");
    network("chain", "I I1 0 a 1m; R R1 a 0 1e9; R R2 a b 1e-3; R R3 b 0 1e9; R R4 b c 1e-3; R R5 c 0 2e9", "{}");
    // Conductances twenty decades apart.
    network("spread", "V V1 a 0 1; R R1 a b 1e-9; R R2 b 0 1e11; R R3 b c 1; C C1 c 0 1e-15; L L1 c 0 1e3", transient);
    std::mt19937_64 random(5507);
    for (int trial = 0; trial < 12; ++trial) {
        const int nodes = std::array{3, 12, 30}[static_cast<std::size_t>(trial % 3)];
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + 14, trial % 4 == 1);
        const std::string options = trial % 4 == 0 ? "{}" : trial % 4 == 1 ? R"({"analysis":"ac","frequency":1e3})" : transient;
        try {
            std::string name("random ");
            network(name + std::to_string(trial), circuit.netlist(), options);
        } catch (const std::runtime_error&) {
            // A singular random network has no factors to bound with.
        }
    }
    // Matrices given directly, at scales from near the subnormals to near overflow: dominant, and
    // with large entries off the diagonal.
    for (const double scale : {1e-300, 1e-150, 1.0, 1e150, 1e300}) {
        for (const double off : {0.3, 3.0}) {
            const std::size_t n = 13;
            ComplexMatrix a(n, ComplexVector(n));
            for (std::size_t i = 0; i < n; ++i) {
                a[i][i] = scale * (1.0 + 0.1 * static_cast<double>(i));
                a[i][(i + 1) % n] = -off * scale;
                a[i][(i + 5) % n] = off * 0.5 * scale;
            }
            try {
                std::string name("matrix ");
                Bounded given{name + std::to_string(scale) + " " + std::to_string(off), std::nullopt, {}, false};
                given.factors.emplace(a);
                out.push_back(std::move(given));
            } catch (const std::runtime_error&) {
            }
        }
    }
    // A network of conductances (an M-matrix) whose equations lie a share of each entry from the
    // factorised ones: near a third, the comparison matrices' certificate no longer converges in
    // its steps while the matrix less that distance stays dominant.
    for (const double share : {0.05, 0.3, 0.32, 0.33}) {
        const std::size_t n = 17;
        ComplexMatrix a(n, ComplexVector(n));
        Bounded near{"conductances " + std::to_string(share), std::nullopt, {}, true};
        for (std::size_t i = 0; i < n; ++i) {
            a[i][i] = 4.0;
            if (i > 0) a[i][i - 1] = -1.0;
            if (i + 1 < n) a[i][i + 1] = -1.0;
            for (std::size_t j = 0; j < n; ++j) {
                if (a[i][j] != 0.0) near.distance.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), share * std::abs(a[i][j])});
            }
        }
        near.factors.emplace(a);
        out.push_back(std::move(near));
    }
    // Dominant rows of conductances decades apart, whose pivots are taken across the rows: the
    // factors' comparison matrices overstate the inverse far beyond the matrix's own.
    for (const double leak : {1e-3, 1e-9}) {
        const std::size_t n = 20;
        ComplexMatrix a(n, ComplexVector(n));
        std::uniform_real_distribution<double> decade(-8.0, 8.0);
        for (std::size_t i = 0; i < n; ++i) {
            double off = 0.0;
            for (int t = 0; t < 3; ++t) {
                const std::size_t j = (i + 1 + random() % (n - 1)) % n;
                const double g = std::pow(10.0, decade(random));
                a[i][j] -= g;
                off += g;
            }
            a[i][i] = off * (1.0 + leak);
        }
        Bounded given{"dominant rows", std::nullopt, {}, false};
        given.factors.emplace(a);
        out.push_back(std::move(given));
    }
    return out;
}

// Vectors of every kind a bound is asked for: zeros, units, rows at scales from subnormal to
// beyond what any bound keeps finite, and mixed, more than a few groups wide.
std::vector<std::vector<double>> vectors(std::size_t n, std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<double>> ws;
    ws.emplace_back(n, 0.0);
    for (const std::size_t i : {std::size_t{0}, n / 2, n - 1}) {
        ws.emplace_back(n, 0.0);
        ws.back()[i] = 1.0;
    }
    for (const double scale : {0x1p-1070, 1e-200, 1.0, 1e200, 1e307}) ws.emplace_back(n, scale);
    while (ws.size() < 21) {
        const double scale = std::pow(10.0, 600.0 * unit(random) - 300.0);
        std::vector<double> w(n);
        for (double& value : w) value = unit(random) < 0.3 ? 0.0 : scale * unit(random);
        ws.push_back(std::move(w));
    }
    return ws;
}

// Each w's bound from the pass over all of them is its bound on its own, to the bit: through
// the comparison matrices' certificate, where it overstates, the dominance bound and the computed
// inverse, and where none is found.
TEST(InverseBounds, AreEachVectorsOwnBoundBitForBit) {
    std::mt19937_64 random(20261214);
    int compared = 0, infinite = 0, finite = 0;
    for (const Bounded& system : systems()) {
        const FactorizedSystem& factors = *system.factors;
        const std::size_t n = factors.matrix().size();
        const std::vector<Cancellation>* distance = system.typed ? &system.distance : nullptr;
        const std::vector<std::vector<double>> ws = vectors(n, random);
        for (const std::size_t count : {ws.size(), std::size_t{1}, std::size_t{8}, std::size_t{11}}) {
            const std::vector<std::vector<double>> some(ws.end() - static_cast<std::ptrdiff_t>(count), ws.end());
            const std::vector<std::vector<double>> bounds = factors.inverse_bounds(some, distance);
            ASSERT_EQ(bounds.size(), count) << system.name;
            for (std::size_t c = 0; c < count; ++c) {
                const std::vector<double> own = factors.inverse_bound(some[c], distance);
                ASSERT_EQ(bounds[c].size(), n) << system.name;
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(same_double(bounds[c][i], own[i])) << system.name << " " << c << " " << i << ": " << bounds[c][i] << " " << own[i];
                }
                ++(std::isinf(own[0]) ? infinite : finite);
                ++compared;
            }
        }
        EXPECT_TRUE(factors.inverse_bounds({}, distance).empty());
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(infinite, 20);
    EXPECT_GT(finite, 500);
}

// A block of the inverse's columns, of any width and from any first column, is the solves of
// their unit vectors, to the bit, at every scale of the matrix.
TEST(InverseColumns, AreTheSolvesOfTheirUnitVectors) {
    int compared = 0;
    for (const Bounded& system : systems()) {
        const FactorizedSystem& factors = *system.factors;
        if (!factors.real()) continue;
        const std::size_t n = factors.matrix().size();
        for (const std::size_t width : {1, 3, 8, 9, 17}) {
            for (const std::size_t first : {std::size_t{0}, n > width ? n - width : 0}) {
                FactorizedSystem::Columns block;
                factors.inverse_columns(first, std::min(width, n - first), block);
                ASSERT_EQ(block.value.size(), n * block.width) << system.name;
                for (std::size_t c = 0; c < block.width; ++c) {
                    std::vector<double> unit(n, 0.0), y, x;
                    unit[first + c] = 1.0;
                    factors.substitute(unit, y, x, false);
                    for (std::size_t i = 0; i < n; ++i) {
                        EXPECT_TRUE(same_double(block.row(i)[c], x[i])) << system.name << " " << first + c << " " << i;
                    }
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 300);
}

// Right-hand sides solved side by side are each one's own substitution, to the bit: of every
// width around the groups the pass carries together, at scales from subnormal to overflowing.
TEST(SubstituteColumns, AreEachRightHandSidesOwnSubstitution) {
    std::mt19937_64 random(5508);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int compared = 0;
    for (const Bounded& system : systems()) {
        const FactorizedSystem& factors = *system.factors;
        if (!factors.real()) continue;
        const std::size_t n = factors.matrix().size();
        for (const std::size_t width : {1, 2, 7, 16, 19}) {
            FactorizedSystem::Columns b, x;
            b.resize(n, width);
            for (std::size_t c = 0; c < width; ++c) {
                const double scale = std::array{0x1p-1070, 1e-200, 1.0, 1e200, 1e308}[c % 5];
                for (std::size_t i = 0; i < n; ++i) b.row(i)[c] = unit(random) < -0.5 ? 0.0 : scale * unit(random);
            }
            factors.substitute_columns(b, x);
            ASSERT_EQ(x.value.size(), n * width) << system.name;
            for (std::size_t c = 0; c < width; ++c) {
                std::vector<double> column(n), y, own;
                for (std::size_t i = 0; i < n; ++i) column[i] = b.row(i)[c];
                factors.substitute(column, y, own, false);
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(same_double(x.row(i)[c], own[i])) << system.name << " " << width << " " << c << " " << i;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 500);
}

// The computed inverse is the solves of the unit vectors, and its residual each row of
// |I − R·A| summed on its own over the entries of A in order, with the rounding of that
// product: the same doubles at every scale, real and complex, dense and sparse inverses.
TEST(DenseInverse, IsTheSolvesOfTheUnitVectorsAndTheirProductWithTheMatrix) {
    int compared = 0, zeros = 0;
    for (const Bounded& system : systems()) {
        const FactorizedSystem& factors = *system.factors;
        const std::size_t n = factors.matrix().size();
        const bool real = factors.real();
        std::vector<std::complex<double>> inverse(n * n);
        for (std::size_t j = 0; j < n; ++j) {
            if (real) {
                std::vector<double> unit(n, 0.0), y, x;
                unit[j] = 1.0;
                factors.substitute(unit, y, x, false);
                for (std::size_t i = 0; i < n; ++i) inverse[i * n + j] = x[i];
            } else {
                ComplexVector unit(n), y, x;
                unit[j] = 1.0;
                factors.substitute(unit, y, x, false);
                for (std::size_t i = 0; i < n; ++i) inverse[i * n + j] = x[i];
            }
        }
        std::vector<std::uint32_t> column_terms(n, 0);
        for (std::size_t k = 0; k < n; ++k) {
            const FactorizedSystem::GivenRow row = factors.given_row(k);
            for (std::uint32_t e = 0; e < row.count; ++e) ++column_terms[row.column[e]];
        }
        const double terms = static_cast<double>(*std::max_element(column_terms.begin(), column_terms.end())) + 2.0;
        const double gamma = (real ? 2.0 : 3.5) * terms * 0x1p-53;
        const FactorizedSystem::DenseInverse& dense = factors.dense_inverse();
        ASSERT_EQ(dense.magnitude.size(), n * n) << system.name;
        ASSERT_EQ(dense.residual.size(), n * n) << system.name;
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<std::complex<double>> product(n);
            std::vector<double> size(n, 0.0);
            for (std::size_t k = 0; k < n; ++k) {
                const std::complex<double> r = inverse[i * n + k];
                const double magnitude = real ? std::fabs(r.real()) : modulus(r);
                EXPECT_TRUE(same_double(dense.magnitude[i * n + k], magnitude)) << system.name << " " << i << "," << k;
                if (magnitude == 0.0) {
                    ++zeros;
                    continue;
                }
                const FactorizedSystem::GivenRow row = factors.given_row(k);
                for (std::uint32_t e = 0; e < row.count; ++e) {
                    product[row.column[e]] += real ? std::complex<double>(r.real() * row.value[e].real()) : r * row.value[e];
                    size[row.column[e]] += magnitude * modulus(row.value[e]);
                }
            }
            for (std::size_t j = 0; j < n; ++j) {
                const double identity = i == j ? 1.0 : 0.0;
                const double off = real ? std::fabs(identity - product[j].real()) : modulus(std::complex<double>(identity) - product[j]);
                const double expected = off * (1.0 + 2.0 * 0x1p-53) + gamma * size[j];
                EXPECT_TRUE(same_double(dense.residual[i * n + j], expected)) << system.name << " " << i << "," << j;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(zeros, 500);  // entries of R that the rows' sums leave out
}

}  // namespace
}  // namespace vantrel::workbench
