/*
 * Checks the chart writers by running them into a string through a JsonWriter. Each test then
 * either compares the exact text or parses it back with Json::parse to check the numbers by value.
 * The cases cover thinning long series to at most 513 plotted points while keeping the last
 * sample, and the short preview of values. They also cover decibel floors placed under complex
 * gains, breaks in phase curves, the key order of written plots, refusal of non-finite numbers,
 * and agreement between the direct writers and dumps of a built Json tree.
 */
#include "workbench/signals/chart.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <complex>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/toolkit/helpers.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {
namespace {

// The points as write_points writes them, read back.
Json::Array plot_points(const std::vector<double>& values, double scale, double offset) {
    std::string text;
    JsonWriter w(text);
    write_points(w, values, scale, offset);
    // Parsing the text back lets the tests compare each [x, y] pair by value rather than by its
    // printed form.
    return Json::parse(text, 1u << 24).array();
}

// Each value is ten times its index, so a plotted y names the sample it came from: ramp(3) is {0,
// 10, 20}.
std::vector<double> ramp(std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i) * 10.0;
    return values;
}

TEST(SignalsPlotPoints, DecimatesToAtMost513PointsKeepingTheEnds) {
    const struct {
        std::size_t n;
        std::size_t points;
        // Worked row: 1025 values at stride 3 plot indices 0, 3, …, 1023, which is 342 points,
        // then add index 1024 for 343 in all. 513 values at stride 2 already end on index 512, so
        // they get no extra point.
        std::size_t stride;
    } rows[] = {
        {1, 1, 1}, {2, 2, 1}, {512, 512, 1}, {513, 257, 2}, {514, 258, 2}, {1025, 343, 3}, {4096, 513, 8}, {8191, 513, 16},
    };
    for (const auto& row : rows) {
        const std::vector<double> values = ramp(row.n);
        const Json::Array points = plot_points(values, 0.5, -3.0);
        ASSERT_EQ(points.size(), row.points) << row.n;
        EXPECT_LE(points.size(), 513u);
        // Every point but a trailing extra one sits on the stride, with x = i*scale + offset.
        for (std::size_t p = 0; p < points.size(); ++p) {
            // The trailing extra point falls past the stride grid and is clamped to the last
            // index. For example, p = 342 in the 1025 row gives 1026, so the index becomes 1024.
            const std::size_t index = p * row.stride < row.n ? p * row.stride : row.n - 1;
            const Json::Array& pair = points[p].array();
            ASSERT_EQ(pair.size(), 2u);
            // Exact equality holds because the test forms x with the same arithmetic as i*scale +
            // offset: index 1024 at scale 0.5 and offset -3 gives 509.
            EXPECT_EQ(pair[0].number(), static_cast<double>(index) * 0.5 - 3.0) << row.n << " point " << p;
            EXPECT_EQ(pair[1].number(), values[index]) << row.n << " point " << p;
        }
        // Whatever the stride, the last input value is the last plotted y.
        EXPECT_EQ(points.back().array()[1].number(), values.back()) << row.n;
    }
    // No values give an empty array rather than a lone point.
    EXPECT_TRUE(plot_points({}, 1, 0).empty());
}

TEST(SignalsPlotPoints, EdgeStridesEndWithoutDuplicates) {
    // 513 values at stride 2 end on index 512 with no extra point; 514 add index 513.
    EXPECT_EQ(plot_points(ramp(513), 1, 0).back().array()[0].number(), 512);
    const Json::Array p514 = plot_points(ramp(514), 1, 0);
    // Point 256 is index 512 on the stride-2 grid, and point 257 is the added last index.
    EXPECT_EQ(p514[256].array()[0].number(), 512);
    EXPECT_EQ(p514[257].array()[0].number(), 513);
    const Json::Array p4096 = plot_points(ramp(4096), 1, 0);
    // At stride 8, point 511 is 511·8 = 4088, and the trailing point jumps to the last index,
    // 4095.
    EXPECT_EQ(p4096[511].array()[0].number(), 4088);
    EXPECT_EQ(p4096[512].array()[0].number(), 4095);
}

TEST(SignalsPreview, ListsSixteenThenNotesTheRest) {
    std::vector<double> values;
    for (int i = 1; i <= 16; ++i) values.push_back(i / 4.0);
    const std::string sixteen = "0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75, 4";
    // Exactly sixteen values are listed with no suffix. A seventeenth adds the note but still
    // shows only the first sixteen.
    EXPECT_EQ(preview(values, 16), sixteen);
    values.push_back(99);
    EXPECT_EQ(preview(values, 16), sixteen + " … (all samples are included in the result data)");
    // One third is printed to twelve significant digits, and negative zero is printed as 0.
    EXPECT_EQ(preview({1.0 / 3.0, -0.0}, 16), "0.333333333333, 0");
    EXPECT_EQ(preview({}, 16), "");
}

TEST(SignalsChart, HoldsKindLabelAndPoints) {
    std::string chart;
    JsonWriter w(chart);
    w.begin_object();
    // write_kind writes both the fixed "kind":"signal" member and the label, so the caller adds
    // only the points key.
    write_kind(w, "label");
    w.key("points");
    write_points(w, {1, 2}, 1, 0);
    w.end_object();
    EXPECT_EQ(chart, R"({"kind":"signal","label":"label","points":[[0,1],[1,2]]})");
}

TEST(SignalsGainFloor, SitsBelowTheLowestNonzeroGainWithin120DecibelsOfTheHighest) {
    using C = std::complex<double>;
    // Each row is worked in decibels, 20·log10 of the magnitude. A gain of 1e-3 is -60 dB and
    // keeps -60, while 9e-4 is about -60.9 dB and drops to -80. Gains of 2 and 0.5 are ±6.02 dB
    // and give -20, and a lone 1e-7 gives -140. A gain of 1e-9 is -180 dB, more than 120 below the
    // 0 dB peak, so the floor stops at -120. Exact zeros are skipped, and with no nonzero gain
    // there is no floor.
    const struct {
        std::vector<C> values;
        std::optional<double> floor;
    } rows[] = {
        {{C(1, 0)}, 0.0},
        {{C(1, 0), C(0, 0)}, 0.0},
        {{C(1, 0), C(0, 1e-3)}, -60.0},
        {{C(1, 0), C(9e-4, 0)}, -80.0},
        {{C(1, 0), C(1e-9, 0), C(0, 0)}, -120.0},
        {{C(2, 0), C(0.5, 0)}, -20.0},
        {{C(1e-7, 0)}, -140.0},
        {{C(0, 0), C(0, 0)}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(gain_floor(row.values), row.floor) << row.values.size();
}

// Whatever the span of the gains, the floor is a whole decibel at most 120 dB below the
// highest gain: below the lowest gain and within 20 dB of it when that gain lies within the
// span (on a whole 20 dB step where one fits), and otherwise within 1 dB of the span's end.
TEST(SignalsGainFloor, NeverLiesMoreThan120DecibelsBelowThePeak) {
    using C = std::complex<double>;
    // Peaks run from 1e-15 to about 7e11 in linear terms, with some values just off whole and 20
    // dB steps.
    const double peaks[] = {-300, -100.5, -20, -0.1, 0, 6.0206, 8.6, 19.99, 40, 120, 237.3};
    // Depths are how far the second gain sits below the peak, and they straddle the 100 and 120 dB
    // limits that the assertions split on.
    const double depths[] = {0, 0.5, 19.9, 20, 60, 99.9, 100, 108.6, 119.5, 120, 126, 128.6, 140, 300};
    for (const double peak : peaks) {
        for (const double depth : depths) {
            // The second value is negative imaginary, so only its magnitude can count. The
            // trailing exact zero checks that zeros do not pull the floor down.
            const std::vector<C> values = {C(std::pow(10.0, peak / 20.0), 0), C(0, -std::pow(10.0, (peak - depth) / 20.0)),
                                           C(0, 0)};
            const std::optional<double> floor = gain_floor(values);
            ASSERT_TRUE(floor.has_value());
            // The gains are read back through plotted_gain rather than taken from peak and depth,
            // so pow rounding cannot push a case across a boundary.
            const double highest = plotted_gain(values[0]), lowest = plotted_gain(values[1]);
            SCOPED_TRACE("peak " + std::to_string(highest) + " dB, lowest " + std::to_string(lowest) + " dB, floor " +
                         std::to_string(*floor));
            EXPECT_LE(highest - *floor, 120.0);
            EXPECT_EQ(*floor, std::round(*floor));
            // The lowest gain counts as inside the span when it is no lower than ceil(highest -
            // 120). For a highest gain of 8.6 dB that bound is ceil(-111.4) = -111.
            if (lowest >= std::ceil(highest - 120.0)) {
                EXPECT_LE(*floor, lowest);
                EXPECT_GT(*floor, lowest - 20.0);
                // A whole 20 dB step below the lowest gain still lies inside the span.
                if (highest - lowest <= 100.0) {
                    // Example: a highest gain of 8.6 and a lowest of -91.4 lie 100 dB apart, and
                    // -100 is both a multiple of 20 and 108.6 below the peak. fmod of a negative
                    // multiple of 20 is -0, which compares equal to 0.0.
                    EXPECT_EQ(std::fmod(*floor, 20.0), 0.0);
                }
            } else {
                // When the lowest gain lies beyond the span, the floor must sit within the last
                // decibel above the 120 dB limit.
                EXPECT_GT(highest - *floor, 119.0);
            }
        }
    }
}

TEST(SignalsPhaseWithGaps, BreaksThePhaseOnlyAtExactZeros) {
    using C = std::complex<double>;
    // Values that are small but not exactly zero, such as -1 - 1e-3i, make no gaps, and with no
    // gap the result is empty.
    EXPECT_TRUE(phase_with_gaps({1, 2}, {-90, -170}, {C(0, -1), C(-1, -1e-3)}).empty());
    // The exact zero at x = 2 loses its phase, while 1e-300 is nonzero and keeps its phase of 10.
    const std::vector<DrawnPoint> drawn = phase_with_gaps({1, 2, 3}, {-90, 0, 10}, {C(0, -1), C(0, 0), C(1e-300, 0)});
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].x, 1);
    EXPECT_EQ(drawn[0].y, -90.0);
    EXPECT_EQ(drawn[1].x, 2);
    EXPECT_FALSE(drawn[1].y);
    EXPECT_EQ(drawn[2].y, 10.0);
}

TEST(SignalsPlot, WritesCaptionDrawnSeriesAndAxesInKeyOrder) {
    // The true flag on the x axis shows up as a log10 scale, and the y axis carries a -120 floor.
    Plot plot("Gain in dB versus log10(frequency in Hz)", {"Frequency", "Hz", true}, {"Gain", "dB", false, -120.0});
    plot.y2 = Axis("Unwrapped phase", "°");
    plot.points = {{0, 1}, {1, std::nullopt}};
    std::string text;
    {
        JsonWriter w(text);
        w.begin_object();
        write_plot(w, plot);
        w.end_object();
    }
    // Keys come out sorted at every level: caption, points, x, y, y2, and floor, scale, title,
    // unit within each axis. A missing y is written as null.
    EXPECT_EQ(text, R"x({"plot":{"caption":"Gain in dB versus log10(frequency in Hz)","points":[[0,1],[1,null]],)x"
                    R"("x":{"scale":"log10","title":"Frequency","unit":"Hz"},"y":{"floor":-120,"title":"Gain","unit":"dB"},)"
                    R"("y2":{"title":"Unwrapped phase","unit":"°"}}})");
    // Parsing and dumping the text gives back the same string, so the direct writer matches the
    // tree dump in key order and number format.
    EXPECT_EQ(Json::parse(text, 1u << 20).dump(), text);
}

TEST(SignalsPlotPoints, RefusesANonFiniteValue) {
    // An infinite y stops the writing with this message rather than producing a number that is not
    // valid JSON.
    EXPECT_EQ(test_support::failure_message([] { plot_points({1, std::numeric_limits<double>::infinity()}, 1, 0); }),
              "Non-finite number in structured result");
}

// Each piece written straight into text reads as the value tree that the charts were once built
// from, dumped.
TEST(SignalsChartPieces, WriteAsTheValueTreeDumps) {
    // The values cover a very small magnitude, a large one and negative zero, where number
    // formatting is most likely to differ.
    const std::vector<double> values = {0.1, -2.5e-300, 1e12, -0.0, 3};
    Json::Array list;
    for (const double v : values) list.emplace_back(v);
    std::string written;
    JsonWriter w(written);
    write_values(w, values);
    EXPECT_EQ(written, Json(list).dump());
    // Each complex value written by write_complex must match the dump of complex_json for the same
    // value, including zero and a tiny imaginary part.
    for (const std::complex<double> z : {std::complex<double>(0, 0), {1, -1}, {-0.5, 1e-9}, {-3, 0}}) {
        std::string text;
        JsonWriter c(text);
        write_complex(c, z);
        EXPECT_EQ(text, complex_json(z).dump()) << z;
    }
    // A NaN or negative infinity in the imaginary part is refused with the same message that
    // write_points gives.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        std::string text;
        JsonWriter c(text);
        EXPECT_EQ(test_support::failure_message([&] { write_complex(c, {1.0, bad}); }),
                  "Non-finite number in structured result");
    }
}

}  // namespace
}  // namespace vantrel::workbench
