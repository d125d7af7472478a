#include "engine/interpret/kmap_conditions.hpp"

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/builders.hpp"
#include "engine/interpret/normalise.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vantrel::interpret {
namespace {

constexpr auto kIcase = std::regex::ECMAScript | std::regex::icase;

const std::regex& vars_pattern() {
    static const std::regex pattern(R"(\bvars\s*=\s*([0-9]+)|\b([0-9]+)[ -]+variables?\b)", kIcase);
    return pattern;
}

const std::regex& args_pattern() {
    static const std::regex pattern(R"(\bF\s*\(([A-Za-z0-9_, ]+)\))", kIcase);
    return pattern;
}

const std::regex& terms_pattern() {
    static const std::regex pattern(R"(\b(minterms?|maxterms?)\s*(?:=|:|are)?\s*[\(\[\{]?\s*([0-9, \t\r\n-]*))", kIcase);
    return pattern;
}

const std::regex& dc_pattern() {
    static const std::regex pattern(
        R"(\b(?:dc|don't[ -]?cares?|dont[ -]?cares?|d)\s*(?:=|:|are)?\s*[\(\[\{]?\s*([0-9, \t\r\n-]*))", kIcase);
    return pattern;
}

// The set of indices of a list (each index_list entry lies between 0 and 63).
std::uint64_t index_set(const std::vector<int>& list) {
    std::uint64_t set = 0;
    for (const int index : list) set |= std::uint64_t{1} << index;
    return set;
}

bool has(std::uint64_t set, int index) { return ((set >> index) & 1U) != 0; }

// The question without its conditions and ignorable words must hold only separators.
void refuse_leftovers(std::string text) {
    static constexpr std::array<std::string_view, 14> ignorable{
        "karnaugh map", "k-map", "kmap", "karnaugh", "simplify", "minimize", "minimise",
        "with",         "using", "of",   "and",      "a",        "f",        "to",
    };
    for (const std::regex* pattern : {&args_pattern(), &vars_pattern(), &terms_pattern(), &dc_pattern()}) {
        text = std::regex_replace(text, *pattern, "");
    }
    text = lower(polite(std::move(text)));
    for (const std::string_view word : ignorable) words(text, std::string(word), "");
    constexpr std::string_view separators = " =:;,()[]{}\t\r\n";
    if (text.find_first_not_of(separators) != std::string::npos) {
        fail("Unrecognized K-map condition: " + trim(text) +
             ". Supply an exact term list; additional conditions cannot be ignored.");
    }
}

}  // namespace

std::string kmap_input(const std::string& question, std::vector<std::string>& variables) {
    std::string text = question;
    replace(text, "\u03A3m", "minterms(");
    replace(text, "\u03A0M", "maxterms(");
    replace(text, "minterms((", "minterms(");
    replace(text, "maxterms((", "maxterms(");

    unsigned long count = 0;
    std::smatch match;
    if (std::regex_search(text, match, vars_pattern())) {
        count = std::stoul(match[1].matched ? match[1].str() : match[2].str());
    }

    // Span of the F(...) that named the variables; a variable d inside it is no don't-care.
    std::size_t args_begin = std::string::npos;
    std::size_t args_end = std::string::npos;
    if (std::regex_search(text, match, args_pattern())) {
        args_begin = static_cast<std::size_t>(match.position(0));
        args_end = args_begin + static_cast<std::size_t>(match.length(0));
        std::istringstream pieces(match[1].str());
        std::string piece;
        std::vector<std::string> names;
        while (std::getline(pieces, piece, ',')) {
            piece = trim(piece);
            if (piece.size() != 1 || !is_letter(piece[0])) fail("Use distinct single-letter K-map variables");
            names.push_back(piece);
            variables.push_back(piece);
        }
        if (std::set<std::string>(names.begin(), names.end()).size() != names.size()) {
            fail("K-map variable names must be distinct");
        }
        if (count != 0 && count != names.size()) fail("Conflicting K-map variable counts");
        count = names.size();
    }
    if (count < 2 || count > 6) {
        fail("Specify 2\u2013" "6 K-map variables, for example F(A,B,C) or vars=3; do not infer missing high-order "
             "variables from the largest minterm");
    }

    if (!std::regex_search(text, match, terms_pattern())) fail("Supply minterms or maxterms explicitly");
    const bool maxterms = lower(match[1].str()).starts_with("max");
    const std::vector<int> terms = index_list(match[2].str());
    auto term_matches = std::sregex_iterator(text.begin(), text.end(), terms_pattern());
    if (++term_matches != std::sregex_iterator()) fail("Supply one minterm or maxterm list, not conflicting lists");

    std::vector<int> dont_cares;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), dc_pattern()); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position(0));
        if (args_begin != std::string::npos && at >= args_begin && at < args_end) continue;
        dont_cares = index_list((*it)[1].str());
        break;
    }

    const int size = 1 << count;
    for (const int index : terms) {
        if (index >= size) fail("Index exceeds the declared K-map variable count");
    }
    const std::uint64_t term_set = index_set(terms);
    for (const int index : dont_cares) {
        if (index >= size || has(term_set, index)) {
            fail("Don't-cares must be in range and disjoint from the specified terms");
        }
    }

    std::vector<int> minterms = terms;
    if (maxterms) {
        const std::uint64_t excluded = term_set | index_set(dont_cares);
        minterms.clear();
        for (int index = 0; index < size; ++index) {
            if (!has(excluded, index)) minterms.push_back(index);
        }
    }

    refuse_leftovers(text);

    std::string out = "vars=" + std::to_string(count) + "; minterms=" + join_indices(minterms);
    if (!dont_cares.empty()) out += "; dc=" + join_indices(dont_cares);
    return out;
}

}  // namespace vantrel::interpret
