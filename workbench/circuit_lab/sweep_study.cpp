#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

SolutionBundle sweep_study(Network network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "frequency_high", "count", "observe"});
    if (network.analysis != "ac") fail("A frequency sweep requires AC analysis");
    const double low = network.frequency;
    const double high = study.numeric("frequency_high", 100000.0);
    const Json* counted = study.find("count");
    const int count = counted == nullptr ? 64 : counted->integer(2, 256);
    if (!(high > low) || high > 1e12) {
        fail("Sweep high frequency must exceed the starting frequency and be at most 1e12 Hz");
    }
    const std::uint64_t cube = network.unknowns * network.unknowns * network.unknowns;
    if (static_cast<double>(cube) * count > 8e6) {
        fail("Frequency-sweep work budget exceeded. Reduce sample count or circuit size.");
    }
    const std::string observe = node_name(study.text("observe", network.nodes.back()));
    require_node(network, observe);

    double worst = 0.0;
    double peak = -1.0;
    double peak_frequency = low;
    double previous_phase = 0.0;
    const double log_low = std::log(low);
    const double log_span = std::log(high) - log_low;
    std::vector<Json> rows;
    std::vector<Json> magnitudes;
    std::vector<Json> phases;
    rows.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double f = std::exp((log_span * k) / (count - 1) + log_low);
        network.frequency = f;
        const OperatingPoint point = operating_point(network);
        worst = worse(worst, point.worst);
        const std::complex<double> v = voltage(network, point.x, observe);
        const double m = modulus(v);
        if (m > peak) {
            peak = m;
            peak_frequency = f;
        }
        double phase = std::atan2(v.imag(), v.real()) * 180.0 / std::numbers::pi;
        if (k > 0) {
            while (phase - previous_phase > 180.0) phase -= 360.0;
            while (phase - previous_phase < -180.0) phase += 360.0;
        }
        previous_phase = phase;

        Json::Object row;
        row.emplace("frequency_hz", Json(f));
        row.emplace("voltage", complex_json(v));
        row.emplace("phase_deg", Json(phase));
        row.emplace("residual", Json(point.worst));
        rows.emplace_back(std::move(row));
        const double axis = std::log10(f);
        magnitudes.emplace_back(Json::Array{Json(axis), Json(m)});
        phases.emplace_back(Json::Array{Json(axis), Json(phase)});
    }

    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "ac_frequency_sweep";
    const std::string samples = std::to_string(count);
    bundle.answer = "V(" + observe + ") swept at " + samples + " frequencies.\nLargest sampled RMS magnitude = " +
                    format(peak, 12) + " V at " + format(peak_frequency, 12) + " Hz.";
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
    study_verification(bundle, worst, "branch laws at every sweep frequency", samples + " frequency points checked",
                       1e-7);

    Json::Object chart;
    chart.emplace("kind", Json("signal"));
    chart.emplace("label", Json("RMS node voltage versus log10(frequency in Hz)"));
    chart.emplace("points", Json(std::move(magnitudes)));
    chart.emplace("secondary_label", Json("Phase in degrees versus log10(frequency in Hz)"));
    chart.emplace("secondary_points", Json(std::move(phases)));
    chart.emplace("sweep", Json(std::move(rows)));
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
