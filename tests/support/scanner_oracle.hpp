// Checks of a hand-written scanner against a regular expression that states the same shape:
// the texts to give both (random edits of examples, random runs of pieces, long texts) and the
// pattern's decision as a comparable value.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test_support {

// A decision as a comparable value: nothing, or each group's text (nothing for a group that
// took no part).
using Part = std::optional<std::string>;
using Groups = std::optional<std::vector<Part>>;

inline Part part(std::optional<std::string_view> text) { return text ? Part(*text) : std::nullopt; }

// The pattern's decision on the whole of `text`.
inline Groups oracle(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return std::nullopt;
    std::vector<Part> groups;
    for (std::size_t i = 1; i < m.size(); ++i) groups.push_back(m[i].matched ? Part(m[i].str()) : std::nullopt);
    return groups;
}

// `text` with one to three random edits: a piece inserted, a byte removed or a byte replaced
// by a piece. A piece is a string or a single byte.
template <class Pieces>
std::string randomly_edited(std::string text, const Pieces& pieces, std::mt19937& random) {
    const std::size_t edits = 1 + random() % 3;
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = random() % (text.size() + 1);
        const auto& piece = pieces[random() % pieces.size()];
        const std::size_t kind = random() % 3;
        const std::string head = text.substr(0, at);
        const std::string tail = at < text.size() ? text.substr(kind == 0 ? at : at + 1) : std::string();
        text = kind == 1 ? head + tail : head + piece + tail;
    }
    return text;
}

// Fewer than `bound` random pieces, one after another.
inline std::string random_pieces(const std::vector<std::string>& pieces, std::size_t bound, std::mt19937& random) {
    std::string text;
    const std::size_t count = random() % bound;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    return text;
}

// A maker of texts of exactly `n` bytes: a head, a run of one byte, and a tail.
inline auto sized_texts(std::size_t n) {
    return [n](const std::string& head, char fill, const std::string& tail) {
        return head + std::string(n - head.size() - tail.size(), fill) + tail;
    };
}

}  // namespace vantrel::test_support
