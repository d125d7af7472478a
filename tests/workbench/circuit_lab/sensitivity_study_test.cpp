#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/precision.hpp"
#include "workbench/circuit_lab/exact_answers.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/circuit_lab/study_support.hpp"

namespace vantrel::workbench {
namespace {

using namespace study_testing;
using C = std::complex<double>;

Json::Array rows_of(const SolutionBundle& bundle) { return chart(bundle).at("sensitivities").array(); }

TEST(SensitivityStudy, DcDividerDerivatives) {
    const SolutionBundle bundle = run("V V1 a 0 12; R R1 a b 1k; R R2 b 0 2k", R"({"operation":"sensitivity"})");
    EXPECT_EQ(bundle.topic, "component_sensitivity");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    const Json::Array rows = rows_of(bundle);
    ASSERT_EQ(rows.size(), 3u);
    // V(b) = 12·R2/(R1 + R2): dV/dV1 = 2/3, dV/dR1 = −12·R2/(R1+R2)², dV/dR2 = 12·R1/(R1+R2)².
    const double expected[] = {2.0 / 3, -12 * 2000 / 9e6, 12 * 1000 / 9e6};
    for (std::size_t k = 0; k < 3; ++k) {
        const Json& row = rows[k];
        EXPECT_NEAR(complex_of(row.at("absolute_derivative")).real(), expected[k], 1e-12 * std::fabs(expected[k]));
        EXPECT_NEAR(complex_of(row.at("finite_difference")).real(), expected[k], 1e-8 * std::fabs(expected[k]));
    }
    EXPECT_NEAR(complex_of(rows[0].at("normalized_sensitivity")).real(), 1, 1e-12);
    EXPECT_EQ(rule_ids(bundle), (std::vector<std::string>{"IMPLICIT_SENSITIVITY", "REUSED_SENSITIVITY_LU",
                                                          "SENSITIVITY_FOUR_POINT_CHECK", "FIRST_ORDER_TOLERANCE"}));
    EXPECT_NE(bundle.answer.find("\n\nFirst-order worst-direction voltage-change estimate for simultaneous \u00b11% "
                                 "parameter changes: "),
              std::string::npos);
}

// A capacitor cannot move a DC solution: both estimates are exactly zero and the study passes.
TEST(SensitivityStudy, DcCapacitorIsExactlyZero) {
    for (const char* netlist : {"V V1 a 0 10; R R1 a b 1k; R R2 b 0 2k; C C1 b 0 1u",
                                "V V1 a 0 5; R R1 a b 1k; C C1 b 0 1u; L L1 b c 1m; R R2 c 0 3.3k"}) {
        const SolutionBundle bundle = run(netlist, R"({"operation":"sensitivity"})");
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << netlist << "\n" << bundle.verification.evidence;
        for (const Json& row : rows_of(bundle)) {
            const char type = row.at("component").string()[0];
            if (type != 'C' && type != 'L') continue;
            EXPECT_EQ(complex_of(row.at("absolute_derivative")), C()) << netlist;
            EXPECT_EQ(complex_of(row.at("finite_difference")), C()) << netlist;
            EXPECT_EQ(row.at("cross_check").number(), 0) << netlist;
        }
    }
}

TEST(SensitivityStudy, ZeroValuedPartAndGroundObserved) {
    const SolutionBundle sensing = run("V V1 a 0 10; V Vs a b 0; R R1 b 0 1k", R"({"operation":"sensitivity","observe":"b"})");
    EXPECT_EQ(sensing.verification.status, VerificationStatus::verified_numerical) << sensing.verification.evidence;
    const Json row = rows_of(sensing)[1];
    EXPECT_EQ(row.at("parameter").number(), 0);
    EXPECT_EQ(row.at("first_order_bound_v").number(), 0);
    EXPECT_NEAR(complex_of(row.at("absolute_derivative")).real(), -1, 1e-12);

    const SolutionBundle ground = run("V V1 a 0 10; R R1 a b 1k; R R2 b 0 1k", R"({"operation":"sensitivity","observe":"0"})");
    for (const Json& r : rows_of(ground)) {
        EXPECT_TRUE(r.at("normalized_sensitivity").is_null());
        EXPECT_EQ(complex_of(r.at("absolute_derivative")), C());
    }
    EXPECT_EQ(ground.verification.status, VerificationStatus::verified_numerical);
}

TEST(SensitivityStudy, FailureRows) {
    const char* const netlist = "V V1 a 0 12; R R1 a b 1k; R R2 b 0 2k";
    const std::string tolerance = "Component tolerance must be a fraction in (0, 0.5]";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"operation":"sensitivity","count":3})", "Unknown field: count"},
        {R"({"operation":"sensitivity","observe":"q","tolerance":0})", "Unknown node: q. Use the labels shown on the schematic."},
        {R"({"operation":"sensitivity","tolerance":"x"})", "Expected a finite number"},
        {R"({"operation":"sensitivity","tolerance":0.6})", tolerance},
        {R"({"operation":"sensitivity","tolerance":0})", tolerance},
        {R"({"operation":"sensitivity","tolerance":-0.1})", tolerance},
        {R"({"operation":"sensitivity","tolerance":0.5})", "(no failure)"},
    };
    for (const auto& [payload, message] : rows) EXPECT_EQ(failure(netlist, payload), message) << payload;
    // 32 nodes and 13 branch unknowns: 33 parts · 4 · 45³ · 4 · 41³ exceeds 1.2e7.
    EXPECT_EQ(failure(chain(12), R"({"operation":"sensitivity"})"), "Sensitivity cross-check budget exceeded. Use a smaller network.");
    EXPECT_EQ(failure(chain(12), R"({"operation":"sensitivity","tolerance":0})"), tolerance);
}

// The reference derivative of V(observe) in element k: a central difference of the reference
// solver with its own small step; nothing where a perturbed network is singular.
std::optional<C> reference_derivative(const circuit_testing::Circuit& circuit, std::size_t k, bool ac,
                                      const std::string& observe, double& scale) {
    const double p = circuit.elements[k].value;
    const double h = 1e-6 * std::fabs(p);
    const auto at = [&](double value) {
        circuit_testing::Circuit changed = circuit;
        changed.elements[k].value = value;
        return circuit_testing::reference_solution(changed, ac, 500);
    };
    const auto up = at(p + h);
    const auto down = at(p - h);
    if (!up || !down) return std::nullopt;
    scale = 1e-300;
    for (const auto& [name, v] : up->voltages) scale = std::max(scale, std::abs(v));
    return (up->voltages.at(observe) - down->voltages.at(observe)) / (2 * h);
}

// Random networks pass the study's own check, and each derivative agrees with a central
// difference of the reference solver taken here with its own step.
TEST(SensitivityStudy, DerivativesMatchAnIndependentDifference) {
    std::mt19937_64 random(90210);
    int verified = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const bool ac = trial % 2 == 1;
        const int nodes = 2 + static_cast<int>(random() % 10);
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + static_cast<int>(random() % 10), ac);
        const std::string observe = node_label(1 + random() % static_cast<unsigned>(nodes));
        const std::string payload = std::string(R"({"operation":"sensitivity","frequency":500,"observe":")") + observe +
                                    R"(","analysis":")" + (ac ? "ac" : "dc") + "\"}";
        SolutionBundle bundle;
        try {
            bundle = run(circuit.netlist(), payload);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(circuit_testing::reference_solution(circuit, ac, 500)) << circuit.netlist() << "\n" << e.what();
            continue;
        }
        const auto nominal = circuit_testing::reference_solution(circuit, ac, 500);
        ASSERT_TRUE(nominal);
        double volts = 0;
        for (const auto& [name, v] : nominal->voltages) volts = std::max(volts, std::abs(v));
        // Sources whose currents only circulate through voltage-defined elements leave every
        // node at exactly zero volts; the derivatives are then rounding with no voltage scale
        // to compare them at here (RoundingOverTheStepIsNoFailure covers such a network).
        if (volts == 0) continue;
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist() << "\n" << payload << "\n" << bundle.verification.evidence;
        ++verified;
        const Json::Array rows = rows_of(bundle);
        for (std::size_t k = 0; k < circuit.elements.size(); ++k) {
            double scale = 0;
            const auto expected = reference_derivative(circuit, k, ac, observe, scale);
            if (!expected) continue;
            const C derivative = complex_of(rows[k].at("absolute_derivative"));
            EXPECT_LT(std::abs(derivative - *expected), 1e-5 * (std::abs(*expected) + scale / std::fabs(circuit.elements[k].value)))
                << circuit.netlist() << "\n" << circuit.elements[k].name;
        }
    }
    EXPECT_GT(verified, 20);
}

// How far a printed number may lie from the value it shows: half a unit of its last digit, the
// digits being the fewest that write it back.
double printed_rounding(double printed) {
    for (int digits = 1; digits < 17; ++digits) {
        if (round_to_digits(printed, digits) == printed) return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(printed))) - digits + 1);
    }
    return 0.0;
}

double printed_rounding(C printed) { return printed_rounding(printed.real()) + printed_rounding(printed.imag()); }

// Wherever every analytic derivative equals the reference derivative, the study verifies,
// networks whose node voltages are all exactly zero included; and each row's cross-check is the
// relative difference of its two values, not of their printed forms: the printed relative
// difference to within what rounding to the digits shown moves them, and no larger than its own
// tolerance.
TEST(SensitivityStudy, AnExactDerivativeNeverFailsItsCheck) {
    struct Scale {
        std::uint64_t seed;
        int trials;
        int least_nodes;
        int more_nodes;
    };
    int exact = 0;
    for (const Scale scale : {Scale{90210, 120, 2, 10}, Scale{4711, 40, 12, 10}, Scale{77, 300, 2, 3}}) {
        std::mt19937_64 random(scale.seed);
        for (int trial = 0; trial < scale.trials; ++trial) {
            const bool ac = trial % 2 == 1;
            const int nodes = scale.least_nodes + static_cast<int>(random() % static_cast<unsigned>(scale.more_nodes));
            const auto circuit =
                circuit_testing::random_circuit(random, nodes, nodes + static_cast<int>(random() % 10), ac);
            const std::string observe = node_label(1 + random() % static_cast<unsigned>(nodes));
            const std::string payload = std::string(R"({"operation":"sensitivity","frequency":500,"observe":")") +
                                        observe + R"(","analysis":")" + (ac ? "ac" : "dc") + "\"}";
            SolutionBundle bundle;
            try {
                bundle = run(circuit.netlist(), payload);
            } catch (const std::runtime_error&) {
                continue;
            }
            const Json::Array rows = rows_of(bundle);
            bool all_exact = true;
            for (std::size_t k = 0; k < circuit.elements.size(); ++k) {
                const Json& row = rows[k];
                const C d = complex_of(row.at("absolute_derivative"));
                const C f = complex_of(row.at("finite_difference"));
                const double largest = std::max(std::abs(d), std::abs(f));
                EXPECT_NEAR(row.at("cross_check").number(), largest == 0 ? 0 : std::abs(d - f) / largest,
                            1e-12 * row.at("cross_check").number() + 1e-300 +
                                (largest == 0 ? 0 : 2 * (printed_rounding(d) + printed_rounding(f)) / largest));
                double volts = 0;
                const auto expected = reference_derivative(circuit, k, ac, observe, volts);
                const double p = std::fabs(circuit.elements[k].value);
                all_exact = all_exact && expected && std::abs(d - *expected) < 1e-5 * (std::abs(*expected) + volts / p);
            }
            if (!all_exact) continue;
            ++exact;
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
                << circuit.netlist() << "\n" << payload << "\n" << bundle.verification.evidence;
            for (const Json& row : rows) {
                EXPECT_LE(row.at("cross_check").number(), row.at("cross_check_tolerance").number())
                    << circuit.netlist() << "\n" << row.at("component").string();
            }
        }
    }
    EXPECT_GT(exact, 300);
}

// A derivative the difference cannot tell from rounding: every node voltage is exactly zero, the
// analytic derivatives are exactly zero, and the differences are rounding over a small step.
TEST(SensitivityStudy, RoundingOverTheStepIsNoFailure) {
    const char* const netlist =
        "R R1 n1 0 4287.9104175171824; R R2 n2 GND 1560.5074192498657; R R3 n3 n2 672.19392355201001; "
        "I I4 n1 n2 0.0078584280768908537; I I5 n3 gnd -0.0070798700518750479; "
        "E E6 n1 n2 0 n2 -0.83121520891196876; E E7 GND n3 n3 gnd 0.09731030596978274";
    const SolutionBundle bundle = run(netlist, R"({"operation":"sensitivity","observe":"n2"})");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    for (const Json& row : rows_of(bundle)) {
        EXPECT_LE(row.at("cross_check").number(), row.at("cross_check_tolerance").number()) << row.dump();
        EXPECT_LT(std::abs(complex_of(row.at("finite_difference"))), 1e-9) << row.dump();
    }
}

// Differences of voltages many orders of magnitude larger than themselves (derivatives down to
// 1e-18 V per unit on volt-scale networks, found among random ones, DC and AC): each difference
// is resolved to its derivative, so every row keeps the base tolerance of 2e-5 and agrees far
// within it, instead of a difference shown as 0 that no derivative could fail against.
TEST(SensitivityStudy, EveryDifferenceIsResolvedToItsDerivative) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"R R1 n1 0 1432.7791623263565; R R2 n2 n1 217.76197527775619; R R3 n3 n1 1061.5289600781844; "
         "R R4 n4 0 1632.806786420648; R R5 n5 n1 17.073702972954862; R R6 n6 n1 3434.5585747000232; "
         "R R7 n7 n2 80539.720162455633; R R8 n8 n6 10.728112032335078; R R9 n9 n8 100.17236278710271; "
         "L L10 n6 n1 0.0012518673813116975; R R11 n3 n1 2667.1390527675376; R R12 n5 n8 22030.085234436508; "
         "I I13 n1 n2 0.0033249283930703033; V V14 n4 0 -6.0762016757209008; L L15 n7 n5 0.00050729694864483767",
         R"({"operation":"sensitivity","analysis":"dc","observe":"n7"})"},
        {"R R1 n1 0 1.8; R R2 n2 n1 5.6k; R R3 n3 n1 2.7k; R R4 n4 n3 1.2meg; R R5 n5 n3 1; R R6 n6 n3 4.7m; "
         "R R7 n7 n6 2.2; R R8 n8 n2 6.8k; R R9 n9 n3 1.8meg; R R10 n10 n2 4.7k; G G11 n1 n4 n2 n2 0.01; "
         "I I12 n3 n4 1; I I13 n10 n4 2m; L L14 0 n6 5.6u; C C15 n6 n4 6.8u; H H16 n10 n5 L14 2; "
         "H H17 n7 n4 H16 0.001",
         R"({"operation":"sensitivity","analysis":"dc","observe":"n7"})"},
        {"R R1 n1 0 2.7; R R2 n2 n1 3.3meg; R R3 n3 0 3.3k; R R4 n4 0 3.9k; R R5 n5 0 5.6; R R6 n6 n5 3.3m; "
         "R R7 n7 n3 1.5; R R8 n8 n1 1.2meg; R R9 n9 n3 3.9; R R10 n8 n1 4.7m; I I11 n8 n4 3.3m@180; "
         "V V12 n9 n5 10; R R13 n5 n3 3.9; R R14 n7 n4 2.7; L L15 0 n1 2.2; G G16 n7 n6 n2 n2 -0.5; "
         "R R17 n9 n1 4.7meg",
         R"({"operation":"sensitivity","analysis":"ac","frequency":1000,"observe":"n9"})"},
    };
    for (const auto& [netlist, payload] : cases) {
        const SolutionBundle bundle = run(netlist, payload);
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
        for (const Json& row : rows_of(bundle)) {
            EXPECT_LE(row.at("cross_check_tolerance").number(), 2e-5 * (1 + 1e-12)) << netlist << "\n" << row.dump();
            EXPECT_LE(row.at("cross_check").number(), 1e-8) << netlist << "\n" << row.dump();
        }
    }
}

// Whether a printed part of a derivative is right: the exact value correctly rounded to 12
// digits, or to the digits it shows under the fewer-digits warning; a 0 only for a value below
// the 12th digit of `scale`.
bool printed_right(const std::string& printed, const std::string& exact, double scale, bool warned) {
    if (*read_wide(printed) == 0) return std::fabs(static_cast<double>(*read_wide(exact))) <= 1e-12 * scale;
    return exact_answers::rounded(printed, exact, 12) ||
           (warned && exact_answers::rounded(printed, exact, std::max(1, exact_answers::digits_of(printed))));
}

// The derivative rows of a study against their exact values: the study verifies, and every
// printed part is right. A part printed 0 is zero on the scale of the network's values over the
// part's value.
void expect_exact_derivatives(const std::string& netlist, const std::string& payload,
                              const std::vector<exact_answers::Exact>& derivatives) {
    const SolutionBundle bundle = run(netlist, payload);
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
        << netlist << "\n" << bundle.verification.evidence;
    const bool warned = std::any_of(bundle.warnings.begin(), bundle.warnings.end(), [](const std::string& w) {
        return w.find("significant digit") != std::string::npos;
    });
    const Json document = chart(bundle);
    double values = 0;
    for (const Json& row : document.at("nodes").array()) values = std::max(values, std::abs(complex_of(row.at("voltage"))));
    for (const Json& row : document.at("branches").array()) values = std::max(values, std::abs(complex_of(row.at("current"))));
    const Json::Array rows = rows_of(bundle);
    ASSERT_EQ(rows.size(), derivatives.size()) << netlist;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const exact_answers::Exact& exact = derivatives[k];
        ASSERT_EQ(rows[k].at("component").string(), exact.label) << netlist;
        const auto printed = exact_answers::value_of(bundle.answer, "dV/d(" + exact.label + ")");
        ASSERT_TRUE(printed.has_value()) << bundle.answer;
        const double p = std::fabs(rows[k].at("parameter").number());
        const double scale = p > 0 ? values / p : values;
        EXPECT_TRUE(printed_right(printed->first, exact.real, scale, warned))
            << netlist << "\n" << exact.label << " shows " << printed->first << " for " << exact.real;
        EXPECT_TRUE(printed_right(printed->second, exact.imag, scale, warned))
            << netlist << "\n" << exact.label << " shows j" << printed->second << " for j" << exact.imag;
    }
}

// Networks the study failed though every derivative it printed was right (a check that compared
// printed forms, a difference whose step did not suit its parameter, a bound too coarse for an
// exact zero): the issue's examples, among them a finite difference 0.74 % off its derivative,
// and random ones, against their exact derivatives (worked out beforehand in 150-digit
// arithmetic). Each verifies and prints only right digits.
TEST(SensitivityStudy, FalseAlarmsVerifyWithExactDerivatives) {
    const struct {
        const char* netlist;
        const char* payload;
        std::vector<exact_answers::Exact> derivatives;
    } rows[] = {
    {"V V1 n1 0 1; R R1 n2 n1 2.2meg; R R2 n3 n2 82k; R R3 n4 n2 10meg; R R4 n5 n4 5.6; R R5 n5 n3 47meg; R R6 n3 n4 2.7; R R7 n4 n5 3.3k; I I1 0 n2 10m; C C1 n4 0 4.7u",
     R"({"operation":"sensitivity","observe":"n4","analysis":"ac","frequency":10000})",
     {
         {"V1", "2.203262001563049e-12", "-1.484338910612463e-6"},
         {"R1", "-2.046350781254924e-14", "-5.285559086111867e-10"},
         {"R2", "-4.180764848547755e-14", "1.408291872778663e-8"},
         {"R3", "-2.811331411468146e-18", "9.469978154435618e-13"},
         {"R4", "-1.37503793630642e-28", "4.631819345532742e-23"},
         {"R5", "-1.379708691431816e-28", "4.647552797953823e-23"},
         {"R6", "-4.180764368204658e-14", "1.408291710974949e-8"},
         {"R7", "-3.959705205010957e-34", "1.33382786662908e-28"},
         {"I1", "4.847176403438708e-6", "-3.26554560334742"},
         {"C1", "-2.062722012607738e-2", "6.948285185583171e3"},
     }},
    {"R R1 q_5_z GND 443.9821K; R R2 Q_3_Z q_5_z 1.248175e+04; R R3 q_3_z q_5_z 7.51178342; E e_Q1 q_8_z q_3_z gnd q_5_z -10.79236m; R R4 q_1_z q_3_z 1.497588K; R R5 q_7_z q_1_z 5.075612e+02; E E2 Q_1_Z q_3_z q_7_z q_1_z 4.10179905; E E3 q_6_z Q_1_Z q_1_z q_7_z 0.0974458315; V V1 q_5_z 0 1.20608977@-30.4654; L L1 q_7_z 0 0.0252334627; F f_src1 q_8_z 0 E3 -2.41176339; R r_load6 q_6_z q_8_z 18.2668227; E e_x4 q_8_z Q_3_Z q_3_z q_1_z -4.995833e-02; R R7 q_8_z q_3_z 14.9130317",
     R"({"operation":"sensitivity","observe":"Q_3_Z","tolerance":0.5,"analysis":"ac","frequency":58.388})",
     {
         {"R1", "0", "0"},
         {"R2", "-1.735594681924274e-3", "2.268437399485327e-3"},
         {"R3", "-4.619508703615798e3", "6.038310370374992e3"},
         {"e_Q1", "1.731036609527144e2", "1.981521335551963e2"},
         {"R4", "1.720987784910601e1", "-2.271704757247846e1"},
         {"R5", "-5.144881866376521e1", "6.704847500090331e1"},
         {"E2", "-8.703129226912126e3", "1.137729404527662e4"},
         {"E3", "8.703129226912126e3", "-1.137729404527662e4"},
         {"V1", "-1.473085569639413e2", "-1.671165418316598e2"},
         {"L1", "8.332017395238341e3", "6.315043748066018e3"},
         {"f_src1", "1.44509549456282e4", "-1.888932015177047e4"},
         {"r_load6", "1.907955458964713e3", "-2.493951550973846e3"},
         {"e_x4", "1.129906193738226e2", "1.649158686920763e2"},
         {"R7", "0", "0"},
     }},
    {"V V1 n1 0 1; R R1 n2 n1 4.41e+06; R R2 n3 n1 237; R R3 n4 n3 4.03e+04; R R4 0 n4 2.67e+05; L L5 n4 n1 1.44e-05; C C6 n4 n2 7.16e-06",
     R"({"operation": "sensitivity", "observe": "n3", "analysis": "ac", "frequency": 447.45})",
     {
         {"V1", "9.99999999999999e-1", "-8.864869619331025e-10"},
         {"R1", "1.845364010068152e-24", "3.729593691023961e-29"},
         {"R2", "-4.289883629444176e-18", "-3.718582727922422e-12"},
         {"R3", "4.719695765658707e-20", "2.186858825100647e-14"},
         {"R4", "4.35319539181561e-21", "3.320175887388729e-15"},
         {"L5", "-1.427622359918896e-10", "-6.15615945785285e-5"},
         {"C6", "-2.587683139633036e-22", "1.280358594243527e-17"},
     }},
    {"V V1 n1 0 1; R R1 n2 n1 464; R R2 n3 n2 19.2; R R3 n4 n2 1.23e+06; R R4 n5 n4 1.03; R R5 n6 n5 1.74e+07; C C6 n6 n3 2.26e-05; C C7 0 n1 1.08e-05; R R8 n4 n2 1.19; I I9 n1 n5 1.23e-06",
     R"({"operation": "sensitivity", "observe": "n6", "analysis": "ac", "frequency": 87080.0})",
     {
         {"V1", "1.0", "0"},
         {"R1", "1.23e-6", "0"},
         {"R2", "1.569305867458501e-13", "1.458750719981935e-21"},
         {"R3", "1.270396712979652e-24", "-5.350950402869233e-27"},
         {"R4", "1.357239535363359e-12", "-5.716735067354459e-15"},
         {"R5", "-1.731647632880872e-19", "7.293745551630868e-22"},
         {"C6", "-5.219944871437547e-18", "5.61555171993903e-10"},
         {"C7", "0", "0"},
         {"R8", "1.357236909163841e-12", "-5.716724005720544e-15"},
         {"I9", "4.640000024496509e2", "-1.031800559923757e-8"},
     }},
    {"V V1 n1 0 1; R R1 n2 n1 1.23e+06; R R2 n3 n1 6.21e+07; R R3 n4 n1 25.5; R R4 n5 n4 1.97; R R5 n6 n5 9.26e+05; R R6 n7 n2 1.43; L L7 n5 0 0.00817; L L8 n3 n7 1.85e-06; R R9 n7 n5 4.86e+07",
     R"({"operation": "sensitivity", "observe": "n6", "analysis": "ac", "frequency": 8439.9})",
     {
         {"V1", "9.959959824280131e-1", "6.315049813952461e-2"},
         {"R1", "-8.492604435770589e-17", "6.670252496144556e-16"},
         {"R2", "-3.331723236723456e-20", "2.616798646955208e-19"},
         {"R3", "-2.903518904800068e-4", "2.280478783402135e-3"},
         {"R4", "-2.903518904800068e-4", "2.280478783402135e-3"},
         {"R5", "0", "0"},
         {"R6", "-8.492604435770589e-17", "6.670252496144556e-16"},
         {"L7", "9.762510196499636e-1", "-7.667660554597778"},
         {"L8", "-1.387674078566645e-14", "-1.766794697000788e-15"},
         {"R9", "-8.832358557423099e-17", "6.937101826526426e-16"},
     }},
    {"V V1 n1 0 1; R R1 n2 n1 1.91e+06; R R2 n3 n2 3.98e+07; R R3 n4 n3 5.35e+07; R R4 n5 n4 40.8; R R5 n6 n3 1.34; R R6 n7 n1 9.39e+07; R R7 0 n6 4.8e+05; R R8 n6 n2 1.12e+03; R R9 n6 n3 14.6; C C10 n6 n4 7.21e-05",
     R"({"operation": "sensitivity", "observe": "n5", "analysis": "ac", "frequency": 55.302})",
     {
         {"V1", "2.007427508141578e-1", "-1.077657917168146e-17"},
         {"R1", "-8.395344167590638e-8", "4.50691697352003e-24"},
         {"R2", "-6.647891715578696e-17", "2.707606967191975e-25"},
         {"R3", "-3.35558870024283e-31", "2.014313817652476e-25"},
         {"R4", "0", "0"},
         {"R5", "-5.577158043397e-17", "-7.3661514000803e-18"},
         {"R6", "0", "0"},
         {"R7", "3.342606225202558e-7", "4.506916973522939e-24"},
         {"R8", "-8.394871685766962e-8", "-9.617168264978301e-21"},
         {"R9", "-4.69804136926424e-19", "-6.205039150865166e-20"},
         {"C10", "-2.230313390716634e-19", "1.49467117498883e-13"},
     }},
    {"V V1 n1 0 1; R R1 n2 n1 3.18e+07; R R2 n3 n2 3.62e+04; R R3 n4 n1 2.79e+07; R R4 n5 n4 2.73; R R5 n6 n4 2.76e+06; R R6 n7 n3 1.06e+04; R R7 n8 n6 1.01e+03; I I8 n6 n2 0.0892",
     R"({"operation": "sensitivity", "observe": "n4", "analysis": "ac", "frequency": 515.17})",
     {
         {"V1", "1.0", "0"},
         {"R1", "0", "0"},
         {"R2", "0", "0"},
         {"R3", "-8.92e-2", "0"},
         {"R4", "0", "0"},
         {"R5", "0", "0"},
         {"R6", "0", "0"},
         {"R7", "0", "0"},
         {"I8", "-2.79e7", "0"},
     }},
    {"V V1 n1 0 1; R R1 n2 n1 9.6e+07; R R2 n3 n1 6.21e+05; R R3 n4 n2 4.77; R R4 n5 n4 1.33e+05; R R5 n6 n4 9.98; R R6 n7 n4 5.99e+05; R R7 n8 n3 1.98e+07; R R8 n8 n7 233",
     R"({"operation": "sensitivity", "observe": "n2", "analysis": "ac", "frequency": 5244.3})",
     {
         {"V1", "1.0", "0"},
         {"R1", "0", "0"},
         {"R2", "0", "0"},
         {"R3", "0", "0"},
         {"R4", "0", "0"},
         {"R5", "0", "0"},
         {"R6", "0", "0"},
         {"R7", "0", "0"},
         {"R8", "0", "0"},
     }},
    };
    for (const auto& row : rows) expect_exact_derivatives(row.netlist, row.payload, row.derivatives);
    // The difference for E2 is resolved to its derivative, not 0.74 % away.
    const SolutionBundle e2 = run(rows[1].netlist, rows[1].payload);
    for (const Json& row : rows_of(e2)) {
        if (row.at("component").string() != "E2") continue;
        const C exact(-8.703129226912126e3, 1.137729404527662e4);
        EXPECT_LT(std::abs(complex_of(row.at("finite_difference")) - exact), 1e-7 * std::abs(exact)) << row.dump();
    }
}

// A Wide complex number and one carried with its derivative in one parameter, for an RC ladder
// solved stage by stage.
struct WideComplex {
    Wide re = 0, im = 0;
};
WideComplex operator+(WideComplex a, WideComplex b) { return {a.re + b.re, a.im + b.im}; }
WideComplex operator*(WideComplex a, WideComplex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
WideComplex reciprocal(WideComplex a) {
    const Wide norm = a.re * a.re + a.im * a.im;
    return {a.re / norm, -a.im / norm};
}
struct Dual {
    WideComplex value, slope;
};
Dual operator+(Dual a, Dual b) { return {a.value + b.value, a.slope + b.slope}; }
Dual operator*(Dual a, Dual b) { return {a.value * b.value, a.value * b.slope + a.slope * b.value}; }
Dual reciprocal(Dual a) {
    const WideComplex r = reciprocal(a.value);
    return {r, WideComplex{-1, 0} * r * r * a.slope};
}

// dV(n<observed>)/dp of a ladder of `stages` sections (R = 1 kΩ in series, C = 1 µF to ground)
// from a 12 V source at 1 kHz, p the k-th part in the netlist's order (V1, R1, C1, R2, C2, …):
// each node's impedance to ground looking down the ladder, then the divider of every stage.
WideComplex ladder_derivative(int stages, int observed, int k) {
    const Wide omega = 2 * wide_pi * 1000;
    const auto parameter = [&](int index, WideComplex value) { return Dual{value, {index == k ? Wide(1) : Wide(0), 0}}; };
    std::vector<Dual> resistance(static_cast<std::size_t>(stages + 1)), admittance(resistance.size());
    for (int s = 1; s <= stages; ++s) {
        resistance[static_cast<std::size_t>(s)] = parameter(2 * s - 1, {1000, 0});
        // jωC: its slope in C is jω.
        Dual c = parameter(2 * s, {Wide(1) / 1000000, 0});
        admittance[static_cast<std::size_t>(s)] = Dual{WideComplex{0, omega} * c.value, WideComplex{0, omega} * c.slope};
    }
    // Impedance to ground at node s, looking away from the source.
    std::vector<Dual> below(static_cast<std::size_t>(stages + 1));
    below[static_cast<std::size_t>(stages)] = reciprocal(admittance[static_cast<std::size_t>(stages)]);
    for (int s = stages - 1; s >= 1; --s) {
        below[static_cast<std::size_t>(s)] = reciprocal(
            admittance[static_cast<std::size_t>(s)] +
            reciprocal(resistance[static_cast<std::size_t>(s + 1)] + below[static_cast<std::size_t>(s + 1)]));
    }
    Dual v = parameter(0, {12, 0});
    for (int s = 1; s <= observed; ++s) {
        const Dual z = below[static_cast<std::size_t>(s)];
        v = v * z * reciprocal(resistance[static_cast<std::size_t>(s)] + z);
    }
    return v.slope;
}

// RC ladders of 15 to 23 stages observed at their first three nodes, which the study failed with
// right derivatives (the far stages move the first nodes by 1e-39 V per ohm): each verifies and
// prints every derivative right, against the ladder solved stage by stage in Wide arithmetic
// with each parameter's derivative carried along.
TEST(SensitivityStudy, LongLaddersVerifyWithExactDerivatives) {
    for (int stages = 15; stages <= 23; ++stages) {
        std::string netlist = "V V1 n0 0 12";
        for (int s = 1; s <= stages; ++s) {
            const std::string here = node_label(static_cast<unsigned long>(s));
            const std::string before = node_label(static_cast<unsigned long>(s - 1));
            const std::string index = std::to_string(s);
            for (const std::string& piece : {std::string("; R R"), index, std::string(" "), before, std::string(" "), here,
                                             std::string(" 1k; C C"), index, std::string(" "), here, std::string(" 0 1u")}) {
                netlist += piece;
            }
        }
        for (int observed = 1; observed <= 3; ++observed) {
            std::vector<exact_answers::Exact> derivatives;
            for (int k = 0; k <= 2 * stages; ++k) {
                std::string name = k == 0 ? "V" : (k % 2 == 1 ? "R" : "C");
                name += std::to_string(k == 0 ? 1 : (k + 1) / 2);
                const WideComplex d = ladder_derivative(stages, observed, k);
                derivatives.push_back({name, format_wide(d.re, 30), format_wide(d.im, 30)});
            }
            std::string payload = R"({"operation":"sensitivity","analysis":"ac","frequency":1000,"observe":")";
            payload += node_label(static_cast<unsigned long>(observed));
            payload += "\"}";
            expect_exact_derivatives(netlist, payload, derivatives);
        }
    }
}

// The difference of part k's row within its bound: from its double solves where their rounding
// is at their scale, refined otherwise.
struct DifferenceValue {
    C estimate;
    double noise = 0.0;
};

DifferenceValue difference_of(const Network& network, std::size_t k, const std::string& observe) {
    Difference difference(network, k, observe);
    Difference::Value value = difference.at(Level::rounding);
    if (value.undecided) value = difference.at(Level::refined);
    return {{static_cast<double>(value.value.re.value), static_cast<double>(value.value.im.value)},
            static_cast<double>(value.value.re.error + value.value.im.error)};
}

// The same comparison refuses a derivative that is wrong by a thousandth (where the exact one is
// zero: a thousandth of the network's largest derivative, or 1e-9 where all are zero), at
// several scales.
TEST(SensitivityStudy, AWrongDerivativeStillFails) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"V V1 a 0 12; R R1 a b 1k; R R2 b 0 2k; C C1 b 0 1u", R"({"analysis":"dc","frequency":1000})"},
        {"V V1 a 0 1@45; R R1 a b 10meg; C C1 b 0 2p; L L1 b c 1m; R R2 c 0 1meg",
         R"({"analysis":"ac","frequency":1e6})"},
        {"I I1 0 a 30u; R R1 a 0 0.01; G G1 b 0 a 0 2; R R2 b 0 5m; E E1 c 0 b 0 3; R R3 c 0 1",
         R"({"analysis":"dc","frequency":1000})"},
        {"R R1 n1 0 4287.9104175171824; R R2 n2 GND 1560.5074192498657; R R3 n3 n2 672.19392355201001; "
         "I I4 n1 n2 0.0078584280768908537; I I5 n3 gnd -0.0070798700518750479; "
         "E E6 n1 n2 0 n2 -0.83121520891196876; E E7 GND n3 n3 gnd 0.09731030596978274",
         R"({"analysis":"dc","frequency":1000})"},
    };
    for (const auto& [netlist, options] : cases) {
        const Network network =
            read_network(ProblemSpec{"workbench", "network_study", netlist, "", "manual"}, Json::parse(options));
        const std::string observe = network.nodes.back();
        const Json::Array rows =
            rows_of(run(netlist, R"({"operation":"sensitivity",)" + options.substr(1, options.size() - 2) + "}"));
        double largest = 0;
        for (const Json& row : rows) largest = std::max(largest, std::abs(complex_of(row.at("absolute_derivative"))));
        for (std::size_t k = 0; k < network.parts.size(); ++k) {
            const DifferenceValue difference = difference_of(network, k, observe);
            const C d = complex_of(rows[k].at("absolute_derivative"));
            const C wrong = d != C() ? d * 1.001 : C(largest > 0 ? 1e-3 * largest : 1e-9);
            EXPECT_TRUE(cross_check(d, 0.0, difference.estimate, difference.noise).passed()) << netlist << " " << network.parts[k].name;
            EXPECT_FALSE(cross_check(wrong, 0.0, difference.estimate, difference.noise).passed()) << netlist << " " << network.parts[k].name;
        }
    }
}

// Networks where derivatives are exactly zero and their differences are rounding: node voltages
// that are all exactly zero (the source currents circulate through a controlled source), a
// current source whose current returns through one resistor beside the observed node, a voltage
// source whose current a controlled conductance cancels, and a divider with a loop of its own. With the sources
// at 1e-6, 1 and 1e6 times their values each study verifies and every row passes its check;
// every derivative that rounding does not blur (its row keeps the base tolerance of 2e-5) still
// fails when it is off by a thousandth.
TEST(SensitivityStudy, ZeroDerivativesAgainstRoundingPassAtEveryScale) {
    const struct {
        const char* netlist;  // "{name}" stands for a source value, scaled
        std::vector<std::pair<std::string, double>> sources;
        const char* options;
    } networks[] = {
        {"R R1 n1 gnd 62128.931225244203; R R2 n2 gnd 151.29841845860363; R R3 n3 n2 22.238894058679524; "
         "E E4 n2 n1 n3 0 -0.62261759724442023; C C5 n2 gnd 4.2618045135667956e-07; "
         "R R6 n2 n1 20.342593937266074; G G7 n3 n2 n2 n1 -0.00010836268624114154; I I8 n1 n2 {I8}; "
         "C C9 n3 n1 1.2732668717101826e-08; I I10 n1 n2 {I10}; C C11 n2 n3 1.8175543770227189e-08; "
         "C C12 n2 n1 9.1055185858197651e-07",
         {{"I8", -0.0039092123907521308}, {"I10", -0.005087392579830023}},
         R"("observe":"n2","analysis":"dc")"},
        {"R R1 n1 gnd 107.91426876352286; R R2 n2 n1 6760.2839349556352; R R3 n3 n1 213.36044575041277; "
         "R R4 n4 n2 99666.234614971807; R R5 n5 n4 28.937796073632793; R R6 n6 n3 10.716287552648962; "
         "R R7 n7 n1 9498.1903547812399; R R8 n8 n7 2517.1872043322637; R R9 n9 n2 64751.433342256438; "
         "R R10 n10 n7 228.76334314268249; R R11 n11 n9 14.202592294603201; I I12 n4 n5 {I12}@-105.23295685504453",
         {{"I12", 0.0014595928210577043}},
         R"("observe":"n4","analysis":"ac","frequency":500)"},
        {"R R1 n1 GND 25639.971511097396; R R2 n2 n1 164.87735052181245; V V3 n1 n2 {V3}; "
         "R R4 n1 n2 35.862457248524969; G G5 n2 n1 n2 n2 -0.00068353619324864506; "
         "C C6 n2 n1 8.0605745331072213e-08; R R7 n2 n1 18122.953979410748",
         {{"V3", 0.79274171630548906}},
         R"("observe":"n1","analysis":"dc")"},
        // A divider with a loop hung from its middle node b and driven by I1 within the loop:
        // V(b) follows V1, R1 and R2 and none of the loop's parts.
        {"V V1 a 0 {V1}; R R1 a b 1k; R R2 b 0 2k; R R3 b c 470; R R4 c d 3.3k; I I1 c d {I1}; R R5 d b 1.5k",
         {{"V1", 12.0}, {"I1", 0.0037}},
         R"("observe":"b","analysis":"dc")"},
    };
    int resolved = 0;
    for (const auto& network : networks) {
        for (const double scale : {1e-6, 1.0, 1e6}) {
            std::string netlist = network.netlist;
            for (const auto& [name, value] : network.sources) {
                const std::string mark = "{" + name + "}";
                netlist.replace(netlist.find(mark), mark.size(), Json(value * scale).dump());
            }
            const SolutionBundle bundle = run(netlist, std::string(R"({"operation":"sensitivity",)") + network.options + "}");
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
                << netlist << "\n" << bundle.verification.evidence;
            const Json::Array rows = rows_of(bundle);
            for (const Json& row : rows) {
                EXPECT_LE(row.at("cross_check").number(), row.at("cross_check_tolerance").number())
                    << netlist << "\n" << row.dump();
            }
            const Json options = Json::parse(std::string("{") + network.options + "}");
            const Network parsed =
                read_network(ProblemSpec{"workbench", "network_study", netlist, "", "manual"}, options);
            const std::string observe = options.at("observe").string();
            for (std::size_t k = 0; k < parsed.parts.size(); ++k) {
                const C d = complex_of(rows[k].at("absolute_derivative"));
                if (d == C() || rows[k].at("cross_check_tolerance").number() > 2e-5 * (1 + 1e-12)) continue;
                ++resolved;
                const DifferenceValue difference = difference_of(parsed, k, observe);
                EXPECT_FALSE(cross_check(d * 1.001, 0.0, difference.estimate, difference.noise).passed()) << netlist << " " << parsed.parts[k].name;
            }
        }
    }
    EXPECT_EQ(resolved, 9);  // V1, R1 and R2 of the divider at each scale
}

}  // namespace
}  // namespace vantrel::workbench
