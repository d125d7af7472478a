/*
 * Tests the analog request readers. samples reads numbers from either a text or a JSON list,
 * enforcing a count limit, the 1e12 magnitude bound and finiteness. bounded reads an optional
 * number field, substituting a fallback when the field is absent, and enforces an inclusive range.
 * Each refusal test pins down which rule is reported first.
 */
#include "workbench/signals/request.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"

namespace vantrel::workbench::analog {
namespace {

using test_support::failure_message;
using testing::request;

// Builds a JSON list text holding count copies of entry, separated by commas.
std::string many(std::size_t count, const std::string& entry) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + entry;
    return text + "]";
}

TEST(SignalsSamples, ReadsTextsAndLists) {
    const struct {
        std::string json;
        std::vector<double> expected;
    } rows[] = {
        {R"("1,2;[3] 4")", {1, 2, 3, 4}},
        {R"(" 5 ")", {5}},
        {"[1, -2.5, 0]", {1, -2.5, 0}},
        {"[1e12, -1e12]", {1e12, -1e12}},
        {many(8, "0.5"), std::vector<double>(8, 0.5)},
    };
    // The second argument, 8, is the most samples accepted; the eight-entry list is exactly at
    // that limit.
    for (const auto& row : rows) EXPECT_EQ(samples(request(row.json), 8), row.expected) << row.json;
}

TEST(SignalsSamples, RefusesWithTheFirstRuleBroken) {
    const struct {
        std::string json;
        std::string message;
    } rows[] = {
        {"[]", "Enter at least one sample or coefficient"},
        {R"("")", "At least one numeric sample is required"},
        {R"(" ;, ")", "At least one numeric sample is required"},
        {R"("1 x")", "Invalid finite number: x"},
        {R"("1 2 3 4 5 6 7 8 9")", "Too many samples; maximum 8; 9 given, 1 over: remove 1 of them"},
        {many(9, "1"), "Sample count exceeds this operation's budget; maximum 8; 9 given, 1 over: remove 1 of them"},
        // Over budget is found before any entry is looked at.
        {many(9, "\"a\""), "Sample count exceeds this operation's budget; maximum 8; 9 given, 1 over: remove 1 of them"},
        {R"([1, "2"])", "Expected a finite number"},
        {"[1, null]", "Expected a finite number"},
        {"5", "Expected a list"},
        {"{}", "Expected a list"},
        {"[1.0000001e12]", "Samples must be finite and at most 1e12 in magnitude"},
        {"[-2e12]", "Samples must be finite and at most 1e12 in magnitude"},
        {R"("1 1e13")", "Samples must be finite and at most 1e12 in magnitude"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { samples(request(row.json), 8); }), row.message) << row.json;
    }
}

TEST(SignalsBounded, AcceptsBothBoundsAndTheFallback) {
    const Json r = request(R"({"lo": 1, "hi": 10, "mid": 5})");
    // Both bounds are inclusive, and an absent key returns the fallback 7.
    EXPECT_EQ(bounded(r, "lo", 7, 1, 10), 1);
    EXPECT_EQ(bounded(r, "hi", 7, 1, 10), 10);
    EXPECT_EQ(bounded(r, "mid", 7, 1, 10), 5);
    EXPECT_EQ(bounded(r, "absent", 7, 1, 10), 7);
}

TEST(SignalsBounded, RefusesOutsideTheRangeAndNonNumbers) {
    // fs is below the lower bound of 1 and big above the upper bound of 10; the text "3" is not
    // converted to a number, and null is refused; an absent key with fallback 11 fails the same
    // range check.
    const Json r = request(R"({"fs": 0, "big": 10.5, "text": "3", "nothing": null})");
    const struct {
        std::string key;
        double fallback;
        std::string message;
    } rows[] = {
        {"fs", 1, "fs is outside its supported range"},
        {"big", 1, "big is outside its supported range"},
        {"text", 1, "Expected a finite number"},
        {"nothing", 1, "Expected a finite number"},
        // The fallback is tested like a supplied value.
        {"absent", 11, "absent is outside its supported range"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { bounded(r, row.key, row.fallback, 1, 10); }), row.message) << row.key;
    }
}

}  // namespace
}  // namespace vantrel::workbench::analog
