/*
 * Generates a uniformly sampled test waveform from a JSON request and turns it into a solution
 * bundle with answer text, steps, a range-check verification and a chart. generator runs three
 * stages in order: read_generator checks the request and fills a Generated record, solve computes
 * its samples and residual, and report only reads that record. Phase arrives in degrees and is
 * converted to radians once, in solve.
 */
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/request.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

enum class Waveform { sine, cosine, square, triangle, impulse, step };

struct WaveformName {
    std::string_view name;
    Waveform waveform;
};

// Request names are matched exactly, so case or spacing differences are rejected.
constexpr std::array<WaveformName, 6> kWaveforms{{
    {"sine", Waveform::sine},
    {"cosine", Waveform::cosine},
    {"square", Waveform::square},
    {"triangle", Waveform::triangle},
    {"impulse", Waveform::impulse},
    {"step", Waveform::step},
}};

// The waveform's value at angle theta before the offset; n is the sample index.
double value(Waveform waveform, double amplitude, double theta, std::size_t n) {
    // Triangle folds theta through asin(sin(theta)) into [−π/2, π/2], and the 2/π factor scales
    // that to [−1, 1]. For example, theta = π/2 gives the full amplitude. Square takes +amplitude
    // wherever sin is exactly zero. Step ignores theta and n.
    switch (waveform) {
        case Waveform::sine: return amplitude * std::sin(theta);
        case Waveform::cosine: return amplitude * std::cos(theta);
        case Waveform::square: return std::sin(theta) >= 0.0 ? amplitude : -amplitude;
        case Waveform::triangle: return amplitude * (2.0 / std::numbers::pi) * std::asin(std::sin(theta));
        case Waveform::impulse: return n == 0 ? amplitude : amplitude * 0.0;
        case Waveform::step: return amplitude;
    }
    // Reached only for a value outside the enumerators.
    return 0.0;
}

struct Generated {
    std::string name;  // the waveform's name as requested
    Waveform waveform = Waveform::sine;
    int count = 0;
    double fs = 0.0, frequency = 0.0, amplitude = 0.0, phase = 0.0, offset = 0.0;  // phase in degrees
    std::vector<double> samples;
    double residual = 0.0;  // how far the samples stray outside the amplitude band
};

Generated read_generator(const Json& request) {
    request.only({"operation", "waveform", "count", "fs", "frequency", "amplitude", "phase", "offset"});
    Generated g;
    const Json* count_member = request.find("count");
    // An absent count defaults to 128; a present one must lie in 1..4096. This guarantees at least
    // one sample, which report relies on for count − 1.
    g.count = count_member ? count_member->integer(1, 4096) : 128;
    // The positive lower bound on fs keeps the divisions by fs in solve and report finite.
    g.fs = analog::bounded(request, "fs", 1000.0, 1e-9, 1e12);
    g.frequency = analog::bounded(request, "frequency", 50.0, 0.0, 1e12);
    g.amplitude = analog::bounded(request, "amplitude", 1.0, -1e9, 1e9);
    g.phase = analog::bounded(request, "phase", 0.0, -360000.0, 360000.0);
    g.offset = analog::bounded(request, "offset", 0.0, -1e9, 1e9);
    g.name = request.text("waveform", "sine");
    const WaveformName* chosen = nullptr;
    for (const WaveformName& w : kWaveforms) {
        // There is no break, but the names are distinct, so at most one entry matches.
        if (w.name == g.name) chosen = &w;
    }
    // chosen stays null only when no name matched the request.
    if (chosen == nullptr) fail("Choose sine, cosine, square, triangle, impulse or step");
    g.waveform = chosen->waveform;
    return g;
}

Generated solve(const Json& request) {
    Generated g = read_generator(request);
    // Only the fractional cycles per sample matter; reducing them first keeps n·delta small.
    const double delta = 2.0 * std::numbers::pi * std::remainder(g.frequency / g.fs, 1.0);
    const double phi = g.phase * std::numbers::pi / 180.0;
    g.samples.resize(static_cast<std::size_t>(g.count));
    double excess = 0.0;
    for (std::size_t n = 0; n < g.samples.size(); ++n) {
        g.samples[n] = value(g.waveform, g.amplitude, static_cast<double>(n) * delta + phi, n) + g.offset;
        // excess is the largest amount by which any sample's distance from the offset exceeds
        // |amplitude|. It starts at 0, so it never goes negative.
        excess = std::fmax(excess, std::fabs(g.samples[n] - g.offset) - std::fabs(g.amplitude));
    }
    // Measured against the amplitude itself, so a small wave on a large offset reports the
    // rounding that the offset costs it.
    g.residual = relative_error(excess, std::fabs(g.amplitude));
    return g;
}

SolutionBundle report(const Generated& g) {
    const std::size_t count = g.samples.size();
    SolutionBundle bundle = signals_bundle("generator");
    // With a single sample the reported duration is 0/fs = 0.
    bundle.answer = std::to_string(count) + " " + g.name + " samples at " + format(g.fs, 12) +
                    " samples/second. Duration between first and last sample: " +
                    format(static_cast<double>(count - 1) / g.fs, 12) + " s.";
    bundle.steps = {
        {"SAMPLE_CLOCK", "Evaluate the selected waveform on the uniform sample clock.",
         "t[n] = n / fs, n = 0.." + std::to_string(count - 1)},
        {"SIGNAL_SCALE",
         "Scale by amplitude and add the DC offset. Phase is in degrees; step/impulse ignore frequency and phase.",
         "amplitude=" + format(g.amplitude, 12) + "; offset=" + format(g.offset, 12)},
        {"NYQUIST",
         "The sampling theorem requires band-limited input. A sampled square/triangle wave contains aliased higher "
         "harmonics unless separately band-limited.",
         "Nyquist frequency=" + format(g.fs / 2.0, 12) + " Hz"},
    };
    bundle.verification.status = VerificationStatus::not_verified;
    bundle.verification.method = "range check only";
    bundle.verification.evidence =
        "Generated samples satisfy the requested amplitude bounds; no independent waveform oracle is claimed. "
        "Residual=" +
        format(g.residual, 12);
    // For example, fs 1000 warns from frequency 500 upward. Step and impulse are exempt because
    // their values ignore frequency.
    if (g.fs / 2.0 <= g.frequency && g.waveform != Waveform::step && g.waveform != Waveform::impulse) {
        bundle.warnings.emplace_back(
            "The requested fundamental is at or above Nyquist and aliases or degenerates at this sample rate.");
    }
    JsonWriter w = bundle.visual.writer();
    w.begin_object().key("fs");
    write_finite(w, g.fs);
    const std::string label = g.name + " amplitude versus seconds";
    write_kind(w, label);
    std::string title = g.name + " amplitude";
    // Capitalises only a leading ASCII lowercase letter, so "sine amplitude" becomes "Sine
    // amplitude".
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    write_plot(w, Plot(label, {"Time", "s"}, {title, "signal units"}));
    w.key("points");
    // Points are spaced 1/fs apart on the time axis, starting at 0 s.
    write_points(w, g.samples, 1.0 / g.fs, 0.0);
    w.key("samples");
    write_values(w, g.samples);
    w.end_object();
    return bundle;
}

}  // namespace

// Entry point that runs the three stages in order.
SolutionBundle generator(const Json& request) { return report(solve(request)); }

}  // namespace vantrel::workbench
