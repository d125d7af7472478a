#include "engine/interpret/kmap_conditions.hpp"

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/builders.hpp"
#include "engine/interpret/forms.hpp"
#include "engine/interpret/normalise.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vantrel::interpret {
namespace {

// One kind of condition: the finder of its next occurrence at or after a position.
using Finder = std::optional<FormMatch> (*)(std::string_view, std::size_t);

// The text without the occurrences that `next` finds, taken left to right, for which `read`
// holds; the others stay in the text.
template <typename Read>
std::string without_read(const std::string& text, Finder next, Read read) {
    std::string out;
    std::size_t copied = 0;
    for (std::optional<FormMatch> match = next(text, 0); match; match = next(text, match->end)) {
        if (!read(*match)) continue;
        out.append(text, copied, match->begin - copied);
        copied = match->end;
    }
    return out.append(text, copied, std::string::npos);
}

// Every F(...) list of the text.
std::vector<FormMatch> argument_lists(std::string_view text) {
    std::vector<FormMatch> lists;
    for (std::optional<FormMatch> args = next_variable_list(text, 0); args; args = next_variable_list(text, args->end)) {
        lists.push_back(*args);
    }
    return lists;
}

// Whether `dc` starts inside one of `lists`, where a lone "d" is a variable, not a don't-care.
bool in_arguments(const std::vector<FormMatch>& lists, const FormMatch& dc) {
    return std::any_of(lists.begin(), lists.end(),
                       [&dc](const FormMatch& args) { return dc.begin >= args.begin && dc.begin < args.end; });
}

// The variable names of one F(...) as written between its commas, trimmed.
std::vector<std::string> argument_names(std::string_view list) {
    std::istringstream pieces{std::string(list)};
    std::vector<std::string> names;
    for (std::string piece; std::getline(pieces, piece, ',');) names.push_back(trim(piece));
    return names;
}

// The set of indices of a list (each index_list entry lies between 0 and 63).
std::uint64_t index_set(const std::vector<int>& list) {
    std::uint64_t set = 0;
    for (const int index : list) set |= std::uint64_t{1} << index;
    return set;
}

bool has(std::uint64_t set, int index) { return ((set >> index) & 1U) != 0; }

// The question without the conditions it was read by and its ignorable words must hold only
// separators. Every variable count has been read (they agree), as has the one term list; of the
// F(...) lists only those naming the variables as the first does, and of the don't-care lists
// only the first, were read. Any other list stays in the text and is refused with it, rather
// than leaving out of the map what it says.
void refuse_leftovers(std::string text, const std::vector<std::string>& names) {
    static constexpr std::array<std::string_view, 14> ignorable{
        "karnaugh map", "k-map", "kmap", "karnaugh", "simplify", "minimize", "minimise",
        "with",         "using", "of",   "and",      "a",        "f",        "to",
    };
    const auto every = [](const FormMatch&) { return true; };
    text = without_read(text, next_variable_list,
                        [&names](const FormMatch& args) { return argument_names(args.part) == names; });
    text = without_read(text, next_variable_count, every);
    text = without_read(text, next_term_list, every);
    const std::vector<FormMatch> lists = argument_lists(text);
    bool first = true;
    text = without_read(text, next_dont_cares, [&](const FormMatch& dc) {
        if (!first || in_arguments(lists, dc)) return false;
        first = false;
        return true;
    });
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
    if (const std::optional<FormMatch> declared = next_variable_count(text, 0)) {
        count = std::stoul(std::string(declared->part));
        // A later count is read too: one that differs cannot be left out of the question.
        for (std::optional<FormMatch> again = next_variable_count(text, declared->end); again;
             again = next_variable_count(text, again->end)) {
            if (std::stoul(std::string(again->part)) != count) fail("Conflicting K-map variable counts");
        }
    }

    std::vector<std::string> names;
    if (const std::optional<FormMatch> args = next_variable_list(text, 0)) {
        for (const std::string& piece : argument_names(args->part)) {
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

    const std::optional<FormMatch> listed = next_term_list(text, 0);
    if (!listed) fail("Supply minterms or maxterms explicitly");
    // The list's word starts the match: "minterm" or "maxterm" in any case.
    const bool maxterms = lower(text.substr(listed->begin, 3)) == "max";
    const std::vector<int> terms = index_list(std::string(listed->part));
    if (next_term_list(text, listed->end)) fail("Supply one minterm or maxterm list, not conflicting lists");

    const std::vector<FormMatch> lists = argument_lists(text);
    std::vector<int> dont_cares;
    for (std::optional<FormMatch> dc = next_dont_cares(text, 0); dc; dc = next_dont_cares(text, dc->end)) {
        if (in_arguments(lists, *dc)) continue;
        dont_cares = index_list(std::string(dc->part));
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

    refuse_leftovers(text, names);

    std::string out = "vars=" + std::to_string(count) + "; minterms=" + join_indices(minterms);
    if (!dont_cares.empty()) out += "; dc=" + join_indices(dont_cares);
    return out;
}

}  // namespace vantrel::interpret
