#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    switch (waveform) {
        case Waveform::sine: return amplitude * std::sin(theta);
        case Waveform::cosine: return amplitude * std::cos(theta);
        case Waveform::square: return std::sin(theta) >= 0.0 ? amplitude : -amplitude;
        case Waveform::triangle: return amplitude * (2.0 / std::numbers::pi) * std::asin(std::sin(theta));
        case Waveform::impulse: return n == 0 ? amplitude : amplitude * 0.0;
        case Waveform::step: return amplitude;
    }
    return 0.0;
}

}  // namespace

SolutionBundle generator(const Json& request) {
    request.only({"operation", "waveform", "count", "fs", "frequency", "amplitude", "phase", "offset"});
    const Json* count_member = request.find("count");
    const int count = count_member ? count_member->integer(1, 4096) : 128;
    const double fs = analog::bounded(request, "fs", 1000.0, 1e-9, 1e12);
    const double frequency = analog::bounded(request, "frequency", 50.0, 0.0, 1e12);
    const double amplitude = analog::bounded(request, "amplitude", 1.0, -1e9, 1e9);
    const double phase = analog::bounded(request, "phase", 0.0, -360000.0, 360000.0);
    const double offset = analog::bounded(request, "offset", 0.0, -1e9, 1e9);
    const std::string name = request.text("waveform", "sine");
    const WaveformName* chosen = nullptr;
    for (const WaveformName& w : kWaveforms) {
        if (w.name == name) chosen = &w;
    }
    if (chosen == nullptr) fail("Choose sine, cosine, square, triangle, impulse or step");
    const Waveform waveform = chosen->waveform;

    // Only the fractional cycles per sample matter; reducing them first keeps n·delta small.
    const double delta = 2.0 * std::numbers::pi * std::remainder(frequency / fs, 1.0);
    const double phi = phase * std::numbers::pi / 180.0;
    const auto total = static_cast<std::size_t>(count);
    std::vector<double> s(total);
    double excess = 0.0;
    for (std::size_t n = 0; n < total; ++n) {
        s[n] = value(waveform, amplitude, static_cast<double>(n) * delta + phi, n) + offset;
        excess = std::fmax(excess, std::fabs(s[n] - offset) - std::fabs(amplitude));
    }
    // Measured against the amplitude itself, so a small wave on a large offset reports the
    // rounding that the offset costs it.
    const double residual = relative_error(excess, std::fabs(amplitude));

    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = "generator";
    bundle.answer = std::to_string(count) + " " + name + " samples at " + format(fs, 12) +
                    " samples/second. Duration between first and last sample: " +
                    format(static_cast<double>(count - 1) / fs, 12) + " s.";
    bundle.steps = {
        {"SAMPLE_CLOCK", "Evaluate the selected waveform on the uniform sample clock.",
         "t[n] = n / fs, n = 0.." + std::to_string(count - 1)},
        {"SIGNAL_SCALE",
         "Scale by amplitude and add the DC offset. Phase is in degrees; step/impulse ignore frequency and phase.",
         "amplitude=" + format(amplitude, 12) + "; offset=" + format(offset, 12)},
        {"NYQUIST",
         "The sampling theorem requires band-limited input. A sampled square/triangle wave contains aliased higher "
         "harmonics unless separately band-limited.",
         "Nyquist frequency=" + format(fs / 2.0, 12) + " Hz"},
    };
    bundle.verification.status = VerificationStatus::not_verified;
    bundle.verification.method = "range check only";
    bundle.verification.evidence =
        "Generated samples satisfy the requested amplitude bounds; no independent waveform oracle is claimed. "
        "Residual=" +
        format(residual, 12);
    if (fs / 2.0 <= frequency && waveform != Waveform::step && waveform != Waveform::impulse) {
        bundle.warnings.emplace_back(
            "The requested fundamental is at or above Nyquist and aliases or degenerates at this sample rate.");
    }

    Json::Object chart = signal_chart(name + " amplitude versus seconds", plot_points(s, 1.0 / fs, 0.0));
    chart["fs"] = Json(fs);
    chart["samples"] = array_json(s);
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
