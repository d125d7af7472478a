// The corpus's topic table and its problem templates: each row of a corpus file gets an input
// text built from its row index, its difficulty and two bounded draws of the file's engine.
// The texts are part of every stored corpus, so they must never change by accident.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::corpus {

struct Topic {
    std::string_view domain;
    std::string_view topic;
};

// The 55 corpus topics in generation order. Several names are solver aliases rather than
// catalog names ("kmap", "dc_nodal"); they are written into the corpus as they stand here.
std::span<const Topic> topics();

// Difficulty texts by difficulty index 0, 1, 2.
inline constexpr std::array<std::string_view, 3> difficulties{"easy", "medium", "hard"};

// The seed of the engine that draws every row of one corpus file.
constexpr std::uint64_t file_seed(int topic_index, int difficulty) {
    return 0x56540000u + 1000u * static_cast<std::uint64_t>(topic_index) +
           100u * static_cast<std::uint64_t>(difficulty);
}

// An unbiased value in 1..bound (1 <= bound < 2^32) by multiply-and-reject on the engine's
// 64-bit outputs, so the corpus does not depend on a standard library's distribution code.
// Takes one output unless the low half of the product falls below (2^64 - bound) mod bound.
template <class Engine>
std::uint32_t bounded_draw(Engine& engine, std::uint32_t bound) {
    // The high and low 64-bit halves of x * bound, from two 32 x 32-bit partial products.
    const auto multiply = [bound](std::uint64_t x, std::uint64_t& low) {
        low = x * bound;
        const std::uint64_t low_part = (x & 0xffffffffu) * bound;
        const std::uint64_t high_part = (x >> 32) * bound;
        return (high_part + (low_part >> 32)) >> 32;
    };
    std::uint64_t low = 0;
    std::uint64_t high = multiply(engine(), low);
    if (low < bound) {
        const std::uint64_t threshold = (0 - std::uint64_t{bound}) % bound;
        while (low < threshold) high = multiply(engine(), low);
    }
    return static_cast<std::uint32_t>(high) + 1;
}

// The input text of row `index` (0-based) at `difficulty` (0..2). Always makes exactly two
// bounded draws, whatever the topic; a topic name outside the table gets the unit-conversion
// template.
std::string problem_for(const Topic& topic, std::mt19937_64& engine, int difficulty, int index);

// The template of one topic, looked up once for all the rows of a file.
class ProblemTemplate {
public:
    explicit ProblemTemplate(const Topic& topic);

    // problem_for(topic, engine, difficulty, index) written over `out`, whose storage is
    // reused from row to row.
    void write(std::string& out, std::mt19937_64& engine, int difficulty, int index) const;

    // The numbers a row's template may use, known to the templates alone.
    struct Row;

private:
    void (*build_)(std::string&, const Row&);
};

}  // namespace vantrel::corpus
