#include "workbench/forms/form_budget.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {
namespace {

const std::string kStart = "Form text exceeds the interactive input budget: ";

// A plain decimal [sign]digits[.digits] rounded half up to at most `digits` decimals, digit by
// digit as a person does it: the check of the figures, apart from the arithmetic they use.
std::string rounded(const std::string& value, std::size_t digits) {
    const std::size_t sign = value[0] == '-' ? 1 : 0;
    const std::size_t point = value.find('.');
    if (point == std::string::npos || value.size() - point - 1 <= digits) return value;
    std::string kept = value.substr(sign, point - sign) + value.substr(point + 1, digits);
    if (value[point + 1 + digits] >= '5') {
        std::size_t at = kept.size();
        while (at > 0 && kept[at - 1] == '9') kept[--at] = '0';
        if (at == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[at - 1];
        }
    }
    std::string head = kept.substr(0, kept.size() - digits);
    if (head.empty()) head = "0";
    return value.substr(0, sign) + head + (digits ? "." + kept.substr(kept.size() - digits) : "");
}

std::string joined(const std::vector<std::string>& values, std::size_t count, std::size_t digits, bool round) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += round ? rounded(values[i], digits) : values[i];
    }
    return text;
}

// The two figures the message states, read back from it.
struct Figures {
    std::size_t fitting = 0;
    std::size_t digits = 0;
};

Figures figures_of(const std::string& message) {
    Figures f;
    const std::size_t first = message.find("the first ");
    f.fitting = std::stoul(message.substr(first + 10));
    const std::size_t most = message.find("at most ");
    f.digits = most == std::string::npos ? 0 : std::stoul(message.substr(most + 8));
    return f;
}

TEST(FormBudget, RoundingOfTheCheckIsRightItself) {
    EXPECT_EQ(rounded("9.96", 1), "10.0");
    EXPECT_EQ(rounded("-0.96", 1), "-1.0");
    EXPECT_EQ(rounded("0.94", 0), "1");
    EXPECT_EQ(rounded("0.44", 0), "0");
    EXPECT_EQ(rounded("12.3456", 2), "12.35");
    EXPECT_EQ(rounded("12.3", 2), "12.3");
}

// A sample list of every size from a few values to the form's whole budget: the values that
// fit at the digits typed are the longest prefix within the limit, and the digits stated are
// the most at which the whole list, rounded, still fits.
TEST(FormBudget, FiguresOfASampleListAreTheMostThatFit) {
    const struct {
        std::size_t count;
        std::size_t decimals;
        std::size_t limit;
    } rows[] = {
        {4096, 3, 24000}, {4096, 6, 24000}, {3000, 9, 24000}, {40, 4, 200}, {7, 2, 34}, {1000, 12, 6000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.count) + " values, " + std::to_string(row.decimals) + " decimals");
        std::vector<std::string> values;
        for (std::size_t i = 0; i < row.count; ++i) {
            // Digits that vary from value to value, nines and signs included, so that
            // rounding carries into new leading digits here and there.
            std::string v = i % 3 == 0 ? "-" : "";
            v += std::to_string(i % 11) + ".";
            for (std::size_t d = 0; d < row.decimals; ++d) {
                v += static_cast<char>('0' + (i * 7 + d * 3 + (i % 5 == 0 ? 9 : 0)) % 10);
            }
            if (i % 7 == 0) v[v.size() - row.decimals] = '9';
            values.push_back(v);
        }
        const std::string text = joined(values, row.count, 0, false);
        ASSERT_GT(text.size(), row.limit);
        const std::string message = over_form_budget("Samples x", text, row.limit);
        const std::string over = std::to_string(text.size() - row.limit);
        EXPECT_EQ(message.rfind(kStart + "Samples x is " + std::to_string(text.size()) + " bytes, " + over +
                                    " over the limit of " + std::to_string(row.limit) + " bytes. At the digits given,",
                                0),
                  0u)
            << message;
        const Figures f = figures_of(message);
        EXPECT_LE(joined(values, f.fitting, 0, false).size(), row.limit);
        EXPECT_GT(joined(values, f.fitting + 1, 0, false).size(), row.limit);
        EXPECT_NE(message.find("of its " + std::to_string(row.count) + " values fit"), std::string::npos) << message;
        ASSERT_NE(message.find("; to keep all " + std::to_string(row.count) + ", write each with at most "),
                  std::string::npos)
            << message;
        EXPECT_LT(f.digits, row.decimals);
        EXPECT_LE(joined(values, row.count, f.digits, true).size(), row.limit);
        EXPECT_GT(joined(values, row.count, f.digits + 1, true).size(), row.limit);
    }
}

TEST(FormBudget, SaysWhatToChangeForEachKindOfText) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string tail;  // after "<label> is <n> bytes, <over> over the limit of <limit> bytes."
    } rows[] = {
        // Rounding 9.96 to one decimal gives 10.0, no shorter: only whole numbers fit.
        {"9.96 9.96 9.96", 13, " At the digits given, the first 2 of its 3 values fit; to keep all 3, write each with "
                                "at most 0 digits after the decimal point."},
        // Without an integer digit a value rounded to none is still one digit: .4 is 0.
        {".44,.44,.44", 6, " At the digits given, the first 1 of its 3 values fit; to keep all 3, write each with at "
                           "most 0 digits after the decimal point."},
        {".44,.44,.44", 4, " At the digits given, the first 1 of its 3 values fit."},
        // A mantissa's digits count as typed: 2.5e-3 to none is 3e-3.
        {"[1.25; 2.5e-3]", 12, " At the digits given, the first 1 of its 2 values fit; to keep all 2, write each with "
                               "at most 0 digits after the decimal point."},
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

// The form operation refuses a text one byte over its budget with these figures, and takes one
// at the budget; a 4,096-sample list at 3 decimals is told how to fit.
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
                       "given, the first 3428 of its 4096 values fit; to keep all 4096, write each with at most 1 "
                       "digits after the decimal point.");
}

}  // namespace
}  // namespace vantrel::workbench
