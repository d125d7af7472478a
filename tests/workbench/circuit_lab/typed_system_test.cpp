#include "workbench/circuit_lab/typed_system.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/refinement.hpp"

namespace vantrel::workbench {
namespace {

Network read(const std::string& netlist, const std::string& options) {
    return read_network(ProblemSpec{"", "network", netlist, "", ""}, Json::parse(options));
}

void expect_same(const std::vector<ExtendedComplex>& a, const std::vector<ExtendedComplex>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t e = 0; e < a.size(); ++e) {
        EXPECT_EQ(a[e].re.hi, b[e].re.hi) << e;
        EXPECT_EQ(a[e].re.lo, b[e].re.lo) << e;
        EXPECT_EQ(a[e].im.hi, b[e].im.hi) << e;
        EXPECT_EQ(a[e].im.lo, b[e].im.lo) << e;
    }
}

void expect_same(const TypedMatrix& a, const TypedMatrix& b) {
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.real, b.real);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.column, b.column);
    EXPECT_EQ(a.magnitude, b.magnitude);
    expect_same(a.value, b.value);
}

// The stamps of a sweep form, at each frequency, the very pairs typed_matrix forms: capacitors and
// inductors on and off the diagonal (negated there), beside every kind of element whose
// coefficients do not change, and entries whose terms cancel.
TEST(TypedStamps, FormTheTypedMatrixAtEveryFrequency) {
    const std::vector<std::string> netlists = {
        "V V1 a 0 1@30; R R1 a b 2.2k; C C1 b 0 4.7n; L L1 b c 10m; C C2 c a 1u; R R2 c 0 330",
        "I I1 0 a 1m; C C1 a b 3.3u; L L1 b 0 0.1; E E1 c 0 a b 2.5; G G1 c 0 b 0 1e-3; R R1 c 0 1k; "
        "H H1 d 0 L1 7; F F1 d 0 L1 0.5; R R2 d 0 47; C C3 d c 1p",
        "V V1 a 0 5; C C1 a b 1u; C C2 b 0 1u; C C3 a b 2u; L L1 b 0 1m; L L2 b 0 1m",
    };
    for (const std::string& netlist : netlists) {
        Network network = read(netlist, R"({"analysis":"ac","frequency":50})");
        const std::vector<Terminals> ends = terminals(network);
        const TypedStamps stamps(network, ends);
        // One matrix formed in place frequency after frequency, as a sweep's equations renew theirs.
        TypedMatrix renewed;
        for (const double frequency : {50.0, 1.0, 159.15494309189535, 1e6, 7.3e10}) {
            network.frequency = frequency;
            SCOPED_TRACE(netlist + " at " + std::to_string(frequency));
            const TypedMatrix expected = typed_matrix(network, ends);
            expect_same(stamps.matrix(), expected);
            stamps.matrix(renewed);
            expect_same(renewed, expected);
        }
    }
    // DC: the capacitors stamp nothing, the inductors their branch laws alone.
    const Network dc = read("V V1 a 0 1; R R1 a b 1k; C C1 b 0 1u; L L1 b 0 1m", "{}");
    const std::vector<Terminals> ends = terminals(dc);
    expect_same(TypedStamps(dc, ends).matrix(), typed_matrix(dc, ends));
}

// The entries of a network of real laws, negated coefficients among them, at scales across the
// range: the same pairs as the stamps of a sweep sum, each real one's imaginary part +0 bit for bit.
TEST(TypedStamps, FormRealEntriesWithImaginaryPartsOfPositiveZero) {
    for (const std::string scale : {"1p", "0.05", "3", "7.5k", "2.2G"}) {
        const std::string netlist = "V V1 a 0 " + scale + "; R R1 a b " + scale + "; R R2 b 0 " + scale +
                                    "; L L1 b c 1m; E E1 c 0 a b " + scale + "; G G1 c 0 b a " + scale +
                                    "; H H1 d 0 L1 " + scale + "; F F1 d 0 L1 " + scale + "; R R3 d c 1; R R4 c 0 2";
        for (const std::string options : {"{}", R"({"analysis":"ac","frequency":50})"}) {
            const Network network = read(netlist, options);
            const std::vector<Terminals> ends = terminals(network);
            const TypedMatrix typed = typed_matrix(network, ends);
            SCOPED_TRACE(netlist + " " + options);
            expect_same(TypedStamps(network, ends).matrix(), typed);
            // In AC the inductor's law alone is imaginary.
            EXPECT_EQ(typed.real, options == "{}");
            for (const ExtendedComplex& value : typed.value) {
                if (value.im.hi != 0.0) continue;
                EXPECT_FALSE(std::signbit(value.im.hi));
                EXPECT_EQ(value.im.lo, 0.0);
                EXPECT_FALSE(std::signbit(value.im.lo));
            }
        }
    }
}

// A forcing formed for one right-hand side gives it up as the one kept for many copies it, bit for
// bit: sources of both kinds, at phases, into nodes and branch rows.
TEST(TypedForcing, GivesTheSameSteadyRightHandSideKeptOrGivenUp) {
    const Network network = read("V V1 a 0 2.5@30; I I1 b a 1m@-45; R R1 a b 2.2k; I I2 0 b 0.3; L L1 b 0 10m",
                                 R"({"analysis":"ac","frequency":50})");
    const std::vector<Terminals> ends = terminals(network);
    const TypedForcing kept(network, ends);
    const TypedVector copied = kept.steady();
    const TypedVector given = TypedForcing(network, ends).steady();
    EXPECT_EQ(copied.real, given.real);
    EXPECT_EQ(copied.magnitude, given.magnitude);
    expect_same(copied.value, given.value);
    EXPECT_EQ(kept.steady().value.size(), given.value.size());  // the kept one still holds its own
}

// The distance of the typed equations from factorised ones, entry by entry against the dense
// matrix the factors hold: the double stamps (which round the values and leave out entries that
// sum to zero) and the nearest doubles of the typed entries, in AC and DC, with entries whose
// terms cancel and rows the factors hold fewer entries of.
TEST(DistanceBetween, MeasuresEveryTypedEntryAgainstTheFactorsEntry) {
    const char* const ac = R"({"analysis":"ac","frequency":50})";
    const std::pair<std::string, std::string> cases[] = {
        {"V V1 a 0 1@30; R R1 a b 2.2k; C C1 b 0 4.7n; L L1 b c 10m; C C2 c a 1u; R R2 c 0 330", ac},
        {"I I1 0 a 1m; C C1 a b 3.3u; L L1 b 0 0.1; E E1 c 0 a b 2.5; G G1 c 0 b 0 1e-3; R R1 c 0 1k; "
         "H H1 d 0 L1 7; F F1 d 0 L1 0.5; R R2 d 0 47; C C3 d c 1p",
         ac},
        {"V V1 a 0 1; R R1 a b 0.1; R R2 a b 0.7; R R3 b 0 0.3; G G1 b 0 a b 0.1; G G2 b 0 a b -0.1", ac},
        {"V V1 a 0 1; R R1 a b 0.1; R R2 a b 0.7; R R3 b 0 0.3; G G1 b 0 a b 0.1; G G2 b 0 a b -0.1", "{}"},
        {"V V1 a 0 1; R R1 a b 2.2k; C C1 b 0 4.7n; L L1 b c 10m; R R2 c 0 330", "{}"},
    };
    const auto part = [](const DoubleDouble& t, double g) { return (std::fabs(t.hi - g) + std::fabs(t.lo)) * (1.0 + 0x1p-50); };
    int measured = 0;
    for (const auto& [netlist, options] : cases) {
        const Network network = read(netlist, options);
        const std::vector<Terminals> ends = terminals(network);
        const TypedMatrix typed = typed_matrix(network, ends);
        for (const FactorizedSystem& factors :
             {FactorizedSystem(stamp_sparse(network, ends, Memory{}).matrix), FactorizedSystem(typed.nearest())}) {
            const ComplexMatrix given = factors.matrix();
            std::vector<Cancellation> expected;
            for (std::size_t i = 0; i < typed.size; ++i) {
                for (std::uint32_t e = typed.start[i]; e < typed.start[i + 1]; ++e) {
                    const std::complex<double> g = given[i][typed.column[e]];
                    const double size = part(typed.value[e].re, g.real()) + part(typed.value[e].im, g.imag());
                    if (size > 0.0) expected.push_back({static_cast<std::uint32_t>(i), typed.column[e], size});
                }
            }
            const std::vector<Cancellation> distance = distance_between(factors, typed);
            ASSERT_EQ(distance.size(), expected.size()) << netlist << options;
            for (std::size_t k = 0; k < distance.size(); ++k) {
                EXPECT_EQ(distance[k].row, expected[k].row);
                EXPECT_EQ(distance[k].column, expected[k].column);
                EXPECT_EQ(distance[k].stamped, expected[k].stamped) << netlist << options << " " << k;
            }
            measured += static_cast<int>(distance.size());
        }
    }
    EXPECT_GT(measured, 20);
}

}  // namespace
}  // namespace vantrel::workbench
