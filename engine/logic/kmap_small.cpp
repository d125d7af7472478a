#include "engine/logic/kmap_small.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <set>
#include <stdexcept>

#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"
#include "engine/logic/kmap_cover.hpp"

namespace vantrel {
namespace {

// The standard decimal conversion with its failures reported under one fixed message,
// whichever standard library is underneath.
int to_int(const std::string& text, std::size_t* used) {
    try {
        return std::stoi(text, used);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("stoi");
    } catch (const std::out_of_range&) {
        throw std::runtime_error("stoi");
    }
}

int popcount(std::int32_t bits) { return std::popcount(static_cast<std::uint32_t>(bits)); }

// One state of the cover programme: the cheapest cover of a set of required minterms found
// so far, and the state and implicant it was reached by.
struct Choice {
    std::int32_t terms;
    std::int32_t literals;
    std::int32_t previous;
    std::int32_t implicant;
};

struct MapFunction {
    int n = 4;
    std::set<std::int32_t> on;
    std::set<std::int32_t> allowed;
    // The same cells as bit sets (bit c for cell c), filled once both sets are known; a map
    // minimised here has at most 16 cells.
    std::uint32_t on_bits = 0;
    std::uint32_t allowed_bits = 0;
};

std::uint32_t cell_bits(const std::set<std::int32_t>& cells) {
    std::uint32_t bits = 0;
    for (const std::int32_t c : cells) bits |= std::uint32_t{1} << c;
    return bits;
}

bool has_cell(std::uint32_t bits, std::int32_t c) { return ((bits >> c) & 1u) != 0; }

// Every cube of the map that stays inside the allowed cells and holds at least one ON cell,
// by mask, then by value.
std::vector<Implicant> candidate_cubes(const MapFunction& f) {
    const std::int32_t cells = 1 << f.n;
    std::vector<Implicant> candidates;
    std::size_t cubes = 1;  // 3^n in all: each variable fixed at 0, at 1, or free
    for (int i = 0; i < f.n; ++i) cubes *= 3;
    candidates.reserve(cubes);
    for (std::int32_t mask = 0; mask < cells; ++mask) {
        for (std::int32_t value = 0; value < cells; ++value) {
            if ((value & mask) != 0) continue;
            // The cells value | s for every subset s of mask.
            std::uint32_t members = 0;
            std::int32_t s = mask;
            do {
                members |= std::uint32_t{1} << (value | s);
                s = (s - 1) & mask;
            } while (s != mask);
            const std::uint32_t on = members & f.on_bits;
            if ((members & ~f.allowed_bits) != 0 || on == 0) continue;
            Implicant cube{value, mask, {}};
            for (std::int32_t c = 0; c < cells; ++c) {
                if (has_cell(on, c)) cube.covered.push_back(c);
            }
            candidates.push_back(std::move(cube));
        }
    }
    return candidates;
}

// Drops a candidate when another one at least as large covers every ON cell it covers
// (and at least as many); of two equal groups with equal coverage the earlier one stays.
std::vector<Implicant> undominated(const std::vector<Implicant>& candidates) {
    std::vector<int> size(candidates.size());
    std::vector<std::uint32_t> covered(candidates.size(), 0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        size[i] = popcount(candidates[i].mask);
        for (const std::int32_t c : candidates[i].covered) covered[i] |= std::uint32_t{1} << c;
    }
    auto dominates = [&](std::size_t j, std::size_t i) {
        if (size[j] < size[i]) return false;
        if ((covered[i] & ~covered[j]) != 0) return false;
        if (size[j] == size[i] && covered[j] == covered[i]) return j < i;
        return true;
    };
    std::vector<Implicant> kept;
    kept.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        bool dropped = false;
        for (std::size_t j = 0; j < candidates.size() && !dropped; ++j) {
            if (j != i) dropped = dominates(j, i);
        }
        if (!dropped) kept.push_back(candidates[i]);
    }
    return kept;
}

// Fewest terms, then fewest literals, over sets of required minterms; the first cover met
// in state order wins a tie.
std::vector<Implicant> minimum_cover(const MapFunction& f, const std::vector<Implicant>& implicants) {
    const std::vector<std::int32_t> required(f.on.begin(), f.on.end());
    const std::size_t m = required.size();
    std::vector<std::uint32_t> cover(implicants.size(), 0);
    std::vector<std::int32_t> literal_count(implicants.size(), 0);
    for (std::size_t i = 0; i < implicants.size(); ++i) {
        literal_count[i] = f.n - popcount(implicants[i].mask);
        for (std::size_t k = 0; k < m; ++k) {
            if (std::binary_search(implicants[i].covered.begin(), implicants[i].covered.end(), required[k])) {
                cover[i] |= 1u << k;
            }
        }
    }
    // The table has an entry for every subset of the required minterms, but only the
    // subsets reachable as unions of cover masks are ever written; a bitset marks them so
    // that the walk skips the rest and the table needs no initialisation. Every move goes to
    // a superset, a larger number, so an ascending walk meets each state after all of the
    // states that lead to it and the first cover found keeps a tie.
    const std::uint32_t states = 1u << m;
    const std::uint32_t full = states - 1;
    const auto table = std::make_unique_for_overwrite<Choice[]>(states);
    std::vector<std::uint64_t> reached((states + 63) / 64, 0);
    table[0] = {0, 0, -1, -1};
    reached[0] = 1;
    for (std::uint32_t s = 0; s < states;) {
        const std::uint64_t ahead = reached[s / 64] >> (s % 64);
        if (ahead == 0) {
            s = (s | 63u) + 1;
            continue;
        }
        s += static_cast<std::uint32_t>(std::countr_zero(ahead));
        const Choice current = table[s];
        for (std::size_t i = 0; i < implicants.size(); ++i) {
            const std::uint32_t next = s | cover[i];
            if (next == s) continue;
            const std::int32_t terms = current.terms + 1;
            const std::int32_t literals = current.literals + literal_count[i];
            const bool known = ((reached[next / 64] >> (next % 64)) & 1u) != 0;
            Choice& entry = table[next];
            if (!known || terms < entry.terms || (terms == entry.terms && literals < entry.literals)) {
                entry = {terms, literals, static_cast<std::int32_t>(s), static_cast<std::int32_t>(i)};
                reached[next / 64] |= std::uint64_t{1} << (next % 64);
            }
        }
        ++s;
    }
    if (((reached[full / 64] >> (full % 64)) & 1u) == 0) {
        throw std::runtime_error("Could not cover every required minterm");
    }
    std::vector<Implicant> selection;
    for (std::uint32_t s = full; s != 0; s = static_cast<std::uint32_t>(table[s].previous)) {
        selection.push_back(implicants[static_cast<std::size_t>(table[s].implicant)]);
    }
    std::reverse(selection.begin(), selection.end());
    return selection;
}

void replay(const MapFunction& f, const std::vector<Implicant>& selection) {
    for (std::int32_t a = 0; a < (1 << f.n); ++a) {
        const bool covered = std::any_of(selection.begin(), selection.end(),
                                         [a](const Implicant& cube) { return (a & ~cube.mask) == cube.value; });
        const bool on = has_cell(f.on_bits, a);
        if (on != covered && (on || !has_cell(f.allowed_bits, a))) {
            throw std::runtime_error("K-map equivalence check failed");
        }
    }
}

void write_kmap_visual(JsonWriter w, const MapFunction& f) {
    w.begin_object().member("kind", "kmap").key("variables").integer(f.n).key("cells").begin_array();
    for (std::int32_t c = 0; c < (1 << f.n); ++c) {
        w.string(has_cell(f.on_bits, c) ? "1" : (has_cell(f.allowed_bits, c) ? "X" : "0"));
    }
    w.end_array().end_object();
}

}  // namespace

std::vector<std::int32_t> number_list(std::string_view text) {
    std::vector<std::int32_t> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string piece = trim(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (piece.empty()) continue;
        std::size_t used = 0;
        const int value = to_int(piece, &used);
        if (used != piece.size()) throw std::runtime_error("Expected an integer without trailing characters");
        numbers.push_back(value);
    }
    return numbers;
}

std::string implicant_text(const Implicant& implicant, int n) {
    std::string term;
    for (int i = 0; i < n; ++i) {
        const int bit = n - 1 - i;
        if (((implicant.mask >> bit) & 1) != 0) continue;
        if (!term.empty()) term += " & ";
        if (((implicant.value >> bit) & 1) == 0) term += "!";
        term += static_cast<char>('A' + i);
    }
    return term.empty() ? "1" : term;
}

SolutionBundle solve_kmap(const ProblemSpec& spec) {
    // The same field reading as the larger maps', so that a field this reader does not know
    // is refused rather than passed over.
    const KmapFields fields = kmap_fields(spec.input);
    const auto value_of = [&fields](const std::string& key) {
        const auto at = fields.find(key);
        return at == fields.end() ? std::string() : at->second;
    };
    MapFunction f;
    const std::string vars = value_of("vars");
    if (!vars.empty()) {
        std::size_t used = 0;
        f.n = to_int(vars, &used);
    }
    if (f.n < 2 || f.n > 6) throw std::runtime_error("Offline K-map minimization supports 2\xE2\x80\x93" "6 variables");
    // Exact dynamic programming over 2^m states stops being cheap beyond 16 cells; larger
    // maps go to the bounded minimiser, whose bundle is the answer as it stands.
    if (f.n > 4) return kmap_text_cover(spec.input);
    if (!fields.contains("minterms")) throw std::runtime_error("K-map input: vars=4; minterms=0,1,2; dc=3");
    refuse_unknown_kmap_fields(fields);
    const std::vector<std::int32_t> minterms = number_list(value_of("minterms"));
    const std::vector<std::int32_t> dont_cares = number_list(value_of("dc"));
    f.on.insert(minterms.begin(), minterms.end());
    f.allowed = f.on;
    f.allowed.insert(dont_cares.begin(), dont_cares.end());
    for (const std::int32_t index : f.allowed) {
        if (index < 0 || index >= (1 << f.n)) throw std::runtime_error("Minterm is outside the chosen variable range");
    }
    for (const std::int32_t index : dont_cares) {
        if (f.on.count(index) != 0) throw std::runtime_error("Minterms and don't-cares must be disjoint");
    }
    f.on_bits = cell_bits(f.on);
    f.allowed_bits = cell_bits(f.allowed);

    const std::vector<Implicant> selection = minimum_cover(f, undominated(candidate_cubes(f)));

    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "kmap_minimization";
    bundle.steps.push_back(
        {"KMAP_ON_SET", "Place each minterm on the Gray-code grid. Don't-care cells may be either value.", spec.input});
    std::string cover_text;
    for (const Implicant& cube : selection) {
        const std::string term = implicant_text(cube, f.n);
        bundle.steps.push_back({"KMAP_GROUP",
                                "Group " + std::to_string(1 << popcount(cube.mask)) +
                                    " adjacent cells; eliminate the variables that change inside this group.",
                                term});
        if (!cover_text.empty()) cover_text += " | ";
        cover_text += term;
    }
    replay(f, selection);
    bundle.answer = "F = " + (cover_text.empty() ? std::string("0") : cover_text);
    bundle.steps.push_back({"KMAP_MINIMUM_COVER",
                            "Combine the selected groups. Dynamic programming minimizes terms, then literals.",
                            bundle.answer});
    bundle.verification = {VerificationStatus::verified_exhaustive, "truth-table equivalence",
                           std::to_string(1 << f.n) +
                               " assignments replayed against the selected implicants; don't-cares excluded from equality"};
    write_kmap_visual(bundle.visual.writer(), f);
    return bundle;
}

}  // namespace vantrel
