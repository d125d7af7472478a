#include "workbench/forms/form_budget.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {
namespace {

const std::string kStart = "Form text exceeds the interactive input budget: ";

// One value of a test list: its digits before the decimal point and the digits its value
// needs after it, typed with trailing zeros up to `typed` digits.
struct Sample {
    std::string whole;
    std::string needed;
};

// The value written with `digits` digits after the point, never fewer than it needs: the
// check of the figures, built from the value's parts rather than from its text.
std::string written(const Sample& s, std::size_t digits) {
    std::string fraction = s.needed;
    fraction.resize(std::max(digits, s.needed.size()), '0');
    return fraction.empty() ? s.whole : s.whole + "." + fraction;
}

std::string joined(const std::vector<Sample>& values, std::size_t count, std::size_t digits) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += written(values[i], digits);
    }
    return text;
}

// A figure the message states after `words`, read back from it; nothing when it states none.
std::optional<std::size_t> figure(const std::string& message, const std::string& words) {
    const std::size_t at = message.find(words);
    if (at == std::string::npos) return std::nullopt;
    return std::stoul(message.substr(at + words.size()));
}

// Sample lists of every size from a few values to twice what a signals list holds: the values
// that fit at the digits typed are the longest prefix within the limit, and at most 4096; the
// digits stated are the most at which the values kept still fit, never fewer than a value
// needs, and are stated whenever the digits a value needs let them fit.
TEST(FormBudget, FiguresOfASampleListAreTheMostThatFit) {
    const struct {
        std::size_t count;
        std::size_t needed;  // the most digits a value needs
        std::size_t typed;   // the digits every value is typed with
        std::size_t limit;
    } rows[] = {
        {4096, 3, 3, 24000}, {4096, 1, 6, 24000}, {4096, 2, 6, 24000}, {3000, 4, 9, 24000}, {40, 1, 4, 200},
        {7, 0, 2, 20},       {1000, 6, 12, 6000}, {8192, 2, 2, 24000}, {5000, 1, 3, 24000}, {6000, 0, 3, 24000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.count) + " values needing " + std::to_string(row.needed) + " of " +
                     std::to_string(row.typed) + " digits");
        std::vector<Sample> values;
        for (std::size_t i = 0; i < row.count; ++i) {
            // Digits that vary from value to value, signs included; some values need fewer.
            Sample s{i % 3 == 0 ? "-" : "", ""};
            s.whole += std::to_string(i % 11);
            const std::size_t needs = i % 4 == 0 ? row.needed / 2 : row.needed;
            for (std::size_t d = 0; d < needs; ++d) s.needed += static_cast<char>('0' + (i * 7 + d * 3) % 10);
            if (needs > 0) s.needed.back() = static_cast<char>('1' + i % 9);
            values.push_back(s);
        }
        const std::string text = joined(values, row.count, row.typed);
        ASSERT_GT(text.size(), row.limit);
        const std::string message = over_form_budget("Samples x", text, row.limit);
        const std::string over = std::to_string(text.size() - row.limit);
        EXPECT_EQ(message.rfind(kStart + "Samples x is " + std::to_string(text.size()) + " bytes, " + over +
                                    " over the limit of " + std::to_string(row.limit) + " bytes. ",
                                0),
                  0u)
            << message;
        const std::size_t keep = std::min<std::size_t>(row.count, 4096);
        const std::string counted = row.count > 4096
            ? "It holds " + std::to_string(row.count) + " values, more than the 4096 a signals operation reads from "
              "one list; at the digits given, the first "
            : "At the digits given, the first ";
        const std::optional<std::size_t> fitting = figure(message, counted);
        ASSERT_TRUE(fitting) << message;
        EXPECT_LE(*fitting, keep);
        EXPECT_LE(joined(values, *fitting, row.typed).size(), row.limit);
        if (*fitting < keep) {
            EXPECT_GT(joined(values, *fitting + 1, row.typed).size(), row.limit);
        }
        if (row.count <= 4096) {
            EXPECT_NE(message.find("of its " + std::to_string(row.count) + " values fit"), std::string::npos) << message;
        }
        const std::string kept = keep == row.count ? "all " + std::to_string(row.count) : std::to_string(keep);
        const std::optional<std::size_t> digits =
            figure(message, "; to keep " + kept + ", write each with at most ");
        if (row.needed < row.typed && joined(values, keep, row.needed).size() <= row.limit) {
            ASSERT_TRUE(digits) << message;
            EXPECT_GE(*digits, row.needed);
            EXPECT_LT(*digits, row.typed);
            EXPECT_LE(joined(values, keep, *digits).size(), row.limit);
            if (*digits + 1 < row.typed) {
                EXPECT_GT(joined(values, keep, *digits + 1).size(), row.limit);
            }
        } else {
            EXPECT_FALSE(digits) << message;
            EXPECT_EQ(message.find("digits after the decimal point"), std::string::npos) << message;
        }
    }
}

TEST(FormBudget, SaysWhatToChangeForEachKindOfText) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string tail;  // after "<label> is <n> bytes, <over> over the limit of <limit> bytes."
    } rows[] = {
        // Fewer digits would change these values: only a count of them is advised.
        {"9.96 9.96 9.96", 13, " At the digits given, the first 2 of its 3 values fit."},
        {"1.50, -1.50, 0.75", 14, " At the digits given, the first 2 of its 3 values fit."},
        // Trailing zeros go; the digits each value needs stay.
        {"9.90 9.90 9.90", 13, " At the digits given, the first 2 of its 3 values fit; to keep all 3, write each with "
                               "at most 1 digits after the decimal point."},
        {".00,.40,.00", 8, " At the digits given, the first 2 of its 3 values fit; to keep all 3, write each with at "
                           "most 1 digits after the decimal point."},
        // Without an integer digit a value written with none is still one digit: .0 is 0.
        {".00,.00,.00", 5, " At the digits given, the first 1 of its 3 values fit; to keep all 3, write each with at "
                           "most 0 digits after the decimal point."},
        {".00,.00,.00", 4, " At the digits given, the first 1 of its 3 values fit."},
        // A mantissa's digits count as typed: 2.5000e-3 needs one.
        {"[1.250; 2.5000e-3]", 15, " At the digits given, the first 1 of its 2 values fit; to keep all 2, write each "
                                 "with at most 2 digits after the decimal point."},
        {"[1.250; 2.5000e-3]", 14, " At the digits given, the first 1 of its 2 values fit."},
        {"[1.25; 2.5e-3]", 13, " At the digits given, all its 2 values fit; shorten the separators around them by at "
                               "least 1 bytes."},
        // Whole numbers have no digits to give up.
        {"100 200 300", 8, " At the digits given, the first 2 of its 3 values fit."},
        {"1 2 x", 4, " Shorten it by at least 1 bytes."},
        {"1 2 3e", 5, " Shorten it by at least 1 bytes."},
        {"1 2 .", 4, " Shorten it by at least 1 bytes."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(over_form_budget("h", row.text, row.limit),
                  kStart + "h is " + std::to_string(row.text.size()) + " bytes, " +
                      std::to_string(row.text.size() - row.limit) + " over the limit of " + std::to_string(row.limit) +
                      " bytes." + row.tail)
            << row.text;
    }
}

// More values than a signals list holds: that limit is named first, whatever the bytes.
TEST(FormBudget, NamesTheMostValuesOfAListFirst) {
    const auto repeated = [](const std::string& value, std::size_t count, const std::string& separator) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += (i > 0 ? separator : "") + value;
        return text;
    };
    const struct {
        std::string text;
        std::size_t limit;
        std::string tail;
    } rows[] = {
        {repeated("1", 5000, " "), 9000,
         " It holds 5000 values, more than the 4096 a signals operation reads from one list; at the digits given, the "
         "first 4096 fit."},
        {repeated("0.37", 8192, ", "), 24000,
         " It holds 8192 values, more than the 4096 a signals operation reads from one list; at the digits given, the "
         "first 4000 fit."},
        {repeated("0.500", 5000, ", "), 24000,
         " It holds 5000 values, more than the 4096 a signals operation reads from one list; at the digits given, the "
         "first 3428 fit; to keep 4096, write each with at most 1 digits after the decimal point."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(over_form_budget("h", row.text, row.limit),
                  kStart + "h is " + std::to_string(row.text.size()) + " bytes, " +
                      std::to_string(row.text.size() - row.limit) + " over the limit of " + std::to_string(row.limit) +
                      " bytes." + row.tail)
            << row.text.substr(0, 20);
    }
}

// The form operation refuses a text one byte over its budget with these figures, and takes one
// at the budget; a 4,096-sample list at 3 decimals is told how many of its values fit.
TEST(FormBudget, TheFormOperationStatesItsFigures) {
    const auto fft = [](const std::string& x) {
        return engineering_input(Json::parse(R"({"operation":"fft","values":{"x":")" + x +
                                             R"(","fs":"1000","window":"rectangular","pad":"false"}})"));
    };
    const std::string at_limit = std::string(23999, ' ') + "1";
    EXPECT_EQ(fft(at_limit).at("input").at("x").string(), "1");
    std::string samples;
    for (int i = 0; i < 4096; ++i) {
        if (i > 0) samples += ", ";
        samples += "0." + std::to_string(100 + i % 900);
    }
    ASSERT_EQ(samples.size(), 4096u * 7 - 2);
    EXPECT_EQ(test_support::failure_message([&] { fft(samples); }),
              kStart + "Samples x (comma-separated) is 28670 bytes, 4670 over the limit of 24000 bytes. At the digits "
                       "given, the first 3428 of its 4096 values fit.");
}

}  // namespace
}  // namespace vantrel::workbench
