#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/showing.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/circuit_lab/study_charts.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/circuit_lab/typed_system.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

struct SweepSettings {
    double low = 0.0;
    double high = 0.0;
    int count = 0;
    std::string observe;
};

struct SweepSample {
    double frequency = 0.0;
    std::complex<double> voltage;  // as shown
    double phase = 0.0;  // unwrapped against the previous sample, in degrees
    double residual = 0.0;
};

struct SweepResult {
    std::vector<SweepSample> samples;  // each voltage as shown
    double worst = 0.0;
    double peak = 0.0;  // as computed, and as shown
    double peak_shown = 0.0;
    double peak_frequency = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of every sample's solve
    DigitCount digits;
};

SweepSettings sweep_settings(const Network& network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "frequency_high", "count", "observe"});
    if (network.analysis != "ac") fail("A frequency sweep requires AC analysis");
    SweepSettings settings;
    settings.low = network.frequency;
    settings.high = study.numeric("frequency_high", 100000.0);
    const Json* counted = study.find("count");
    settings.count = counted == nullptr ? 64 : counted->integer(2, 256);
    if (!(settings.high > settings.low) || settings.high > 1e12) {
        fail("Sweep high frequency must exceed the starting frequency and be at most 1e12 Hz");
    }
    const std::uint64_t cube = network.unknowns * network.unknowns * network.unknowns;
    if (static_cast<double>(cube) * settings.count > 8e6) {
        fail("Frequency-sweep work budget exceeded. Reduce sample count or circuit size.");
    }
    settings.observe = node_name(study.text("observe", network.nodes.back()));
    require_node(network, settings.observe);
    return settings;
}

// A sample's observed voltage at one level, shown, and its magnitude with the bound it is known
// within.
struct SampleValue {
    std::complex<double> shown;
    Bounded magnitude;
};

// The observed voltage of an operating point shown in one step, on the scale of its solution.
SampleValue show_sample(int observed, OperatingPoint& point, std::complex<double> computed, DigitCount& count) {
    return shown_in_one_step(count, [&](Showing& show) {
        if (show.level() == Level::rounding && !rounding_at_scale(point.x(), point.solution.rounding()) &&
            show.give_up()) {
            return SampleValue{};
        }
        const BoundedSolution& x = point.solution.at(show.level());
        const BoundedComplex exact = at(x, observed);
        const std::complex<double> shown = show(exact, computed, solution_scale(x));
        // An attempt given up is shown again refined: its magnitude is not needed.
        if (show.given_up()) return SampleValue{};
        return SampleValue{shown, magnitude(exact)};
    });
}

// One verified operating point per logarithmically spaced frequency, its voltage shown within
// its bound; the first sample keeps its principal phase, each later one is unwrapped against the
// one before. The peak is shown from its own sample solved once more.
SweepResult sweep(Network network, const SweepSettings& settings) {
    SweepResult result;
    result.peak_frequency = settings.low;
    const double log_low = std::log(settings.low);
    const double log_span = std::log(settings.high) - log_low;
    const int observed = index(network, settings.observe);
    // One network at every frequency: its terminals and its double and typed coefficients are
    // found once.
    const std::vector<Terminals> ends = terminals(network);
    const FrequencyStamps stamps(network, ends);
    const std::vector<double> state = part_state(network, Memory{});
    // Every factorisation works in the same storage, and the equations of each frequency are
    // formed in those of the one before, whose point is gone by then.
    FactorizedSystem::Workspace workspace;
    std::shared_ptr<Equations> equations;
    const auto equations_now = [&] {
        renew_steady_equations(equations, network, ends, stamps, workspace);
        return equations;
    };
    const auto operating_point_now = [&] {
        return verified_point(solve_with(equations_now(), network, &stamps), network, ends, state, false);
    };
    Bounded peak_exact;
    // The peak's own point, shown again once the peak is known; its equations are left out of
    // the renewals while it holds them.
    std::optional<OperatingPoint> peak;
    // The samples whose conditioning was screened, by frequency: their estimates are formed only
    // where another sample is ill, whose warning shows the largest.
    std::vector<std::pair<double, double>> screened;
    result.samples.reserve(static_cast<std::size_t>(settings.count));
    for (int k = 0; k < settings.count; ++k) {
        const double f = std::exp((log_span * k) / (settings.count - 1) + log_low);
        network.frequency = f;
        OperatingPoint point = operating_point_now();
        const FactorizedSystem::Conditioning conditioning =
            point.solution.equations().factors().screened_conditioning();
        if (!conditioning.ill) {
            screened.emplace_back(f, conditioning.estimate);
        } else {
            result.conditioning = combined(result.conditioning, conditioning);
        }
        result.worst = worse(result.worst, point.worst);
        const std::complex<double> computed = voltage(network, point.x(), settings.observe);
        const SampleValue value = show_sample(observed, point, computed, result.digits);
        // A later sample is the peak only where its bounds tell it above the peak so far, so
        // that among equal magnitudes the lowest frequency wins whatever their rounding.
        const Bounded& m = value.magnitude;
        const bool highest = k == 0 || m.value - m.error > peak_exact.value + peak_exact.error;
        if (highest) {
            result.peak = modulus(computed);
            result.peak_frequency = f;
            peak_exact = m;
        }
        const std::complex<double> v = value.shown;
        double phase = std::atan2(v.imag(), v.real()) * 180.0 / std::numbers::pi;
        if (k > 0) {
            const double previous = result.samples.back().phase;
            while (phase - previous > 180.0) phase -= 360.0;
            while (phase - previous < -180.0) phase += 360.0;
        }
        result.samples.push_back({f, v, phase, point.worst});
        if (highest) peak.emplace(std::move(point));
    }
    for (const auto& [f, bound] : screened) {
        if (!result.conditioning.ill) {
            result.conditioning.estimate = std::max(result.conditioning.estimate, bound);
        } else if (bound > result.conditioning.estimate) {
            network.frequency = f;
            result.conditioning = combined(result.conditioning, equations_now()->factors().conditioning());
        }
    }
    // Its equations read the network's frequency when they form their typed matrix.
    network.frequency = result.peak_frequency;
    result.peak_shown = shown_in_one_step(result.digits, [&](Showing& show) {
        if (show.level() == Level::rounding && !rounding_at_scale(peak->x(), peak->solution.rounding()) &&
            show.give_up()) {
            return 0.0;
        }
        const BoundedSolution& x = peak->solution.at(show.level());
        return show(magnitude(at(x, observed)), result.peak, solution_scale(x));
    });
    return result;
}

// [[log10 f, value], ...] of every sample.
void write_curve(JsonWriter& out, const SweepResult& result, double (*value)(const SweepSample&)) {
    out.begin_array();
    for (const SweepSample& sample : result.samples) {
        out.begin_array();
        write_finite(out, std::log10(sample.frequency));
        write_finite(out, value(sample));
        out.end_array();
    }
    out.end_array();
}

void write_sweep_chart(JsonWriter out, const SweepResult& result) {
    out.begin_object().member("kind", "signal").member("label", "RMS node voltage versus log10(frequency in Hz)");
    // What the page draws, as every "signal" chart says it: the caption and each axis's title and unit.
    out.key("plot").begin_object().member("caption", "RMS node voltage versus log10(frequency in Hz)");
    out.key("x").begin_object().member("scale", "log10").member("title", "Frequency").member("unit", "Hz").end_object();
    out.key("y").begin_object().member("title", "RMS node voltage").member("unit", "V").end_object();
    out.key("y2").begin_object().member("title", "Phase").member("unit", "°").end_object().end_object();
    out.key("points");
    write_curve(out, result, [](const SweepSample& s) { return modulus(s.voltage); });
    out.member("secondary_label", "Phase in degrees versus log10(frequency in Hz)").key("secondary_points");
    write_curve(out, result, [](const SweepSample& s) { return s.phase; });
    out.key("sweep").begin_array();
    for (const SweepSample& sample : result.samples) {
        out.begin_object().key("frequency_hz");
        write_finite(out, sample.frequency);
        out.key("phase_deg");
        write_finite(out, sample.phase);
        out.key("residual");
        write_finite(out, sample.residual);
        out.key("voltage");
        write_complex(out, sample.voltage);
        out.end_object();
    }
    out.end_array().end_object();
}

SolutionBundle sweep_report(const SweepSettings& settings, const SweepResult& result) {
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "ac_frequency_sweep";
    const std::string samples = std::to_string(settings.count);
    bundle.answer = "V(" + settings.observe + ") swept at " + samples +
                    " frequencies.\nLargest sampled RMS magnitude = " +
                    format(result.peak_shown, 12) + " V at " +
                    format(result.peak_frequency, 12) + " Hz.";
    bundle.steps = {
        {"AC_LOG_SWEEP", "Choose logarithmically spaced frequencies between the specified endpoints.",
         "f[k] = exp(log(fmin) + k*(log(fmax)\u2212log(fmin))/(N\u22121))"},
        {"AC_DYNAMIC_STAMPS",
         "At each frequency, update capacitor admittance j\u03c9C and inductor impedance j\u03c9L; keep the same "
         "topology and RMS source phasors.",
         "\u03c9 = 2\u03c0f; independent source magnitude and phase do not vary with f"},
        {"AC_SWEEP_REPLAY",
         "Solve each complex system and independently replay branch laws, KCL and complex-power balance.",
         samples + " separately checked frequency points"},
    };
    bundle.assumptions = {
        "A sampled frequency sweep, not a pole/root calculation. A narrow resonance between samples can be missed. "
        "Refine the sweep near peaks.",
        "The plotted voltage is absolute RMS magnitude, not a transfer gain unless the chosen excitation is a 1 V "
        "source.",
        "The horizontal axis is log10(frequency in Hz). Phase is unwrapped between sampled points; phase of an exact "
        "zero is conventional.",
    };
    warn_if_ill_conditioned(bundle, result.conditioning);
    warn_fewer_digits(bundle, result.digits, result.conditioning);
    study_verification(bundle, result.worst, "branch laws at every sweep frequency",
                       samples + " frequency points checked", 1e-7);
    write_sweep_chart(bundle.visual.writer(), result);
    return bundle;
}

}  // namespace

SolutionBundle sweep_study(Network network, const Json& study) {
    const SweepSettings settings = sweep_settings(network, study);
    return sweep_report(settings, sweep(std::move(network), settings));
}

}  // namespace vantrel::workbench
