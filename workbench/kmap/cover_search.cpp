#include "workbench/kmap/cover_search.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <string>
#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr std::uint64_t kWorkLimit = 200'000;
constexpr std::size_t kMemoCapacity = 100'000;

// Population count written out, so that the search's inner loops stay inline on targets
// built without a population-count instruction.
int count(std::uint64_t set) {
    set = set - ((set >> 1) & 0x5555555555555555u);
    set = (set & 0x3333333333333333u) + ((set >> 2) & 0x3333333333333333u);
    set = (set + (set >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((set * 0x0101010101010101u) >> 56);
}

// Every cube free of '0' cells that holds at least one '1' cell, by mask, then by value.
std::vector<Cube> candidate_cubes(int cells, std::uint64_t required, std::uint64_t allowed) {
    std::vector<Cube> cubes;
    for (int mask = 0; mask < cells; ++mask) {
        for (int value = 0; value < cells; ++value) {
            if ((value & mask) != 0) continue;
            std::uint64_t members = 0;
            // Walk the submasks of `mask`: each one added to `value` is one member.
            for (int sub = mask;; sub = (sub - 1) & mask) {
                members |= std::uint64_t{1} << (value | sub);
                if (sub == 0) break;
            }
            if ((members & ~allowed) != 0) continue;
            const std::uint64_t ones = members & required;
            if (ones != 0) cubes.push_back(Cube{value, mask, ones});
        }
    }
    return cubes;
}

// Keeps a candidate unless another one at least as large covers all of its '1' cells and
// is strictly better (more '1' cells or larger) or, being equal, comes earlier.
std::vector<Cube> undominated(const std::vector<Cube>& cubes) {
    std::vector<int> size;
    for (const Cube& cube : cubes) size.push_back(std::popcount(static_cast<unsigned>(cube.mask)));
    // Possible dominators are looked for largest first; the first smaller one ends the look.
    std::vector<std::size_t> largest_first(cubes.size());
    for (std::size_t i = 0; i < cubes.size(); ++i) largest_first[i] = i;
    std::stable_sort(largest_first.begin(), largest_first.end(),
                     [&size](std::size_t a, std::size_t b) { return size[a] > size[b]; });
    std::vector<Cube> kept;
    for (std::size_t j = 0; j < cubes.size(); ++j) {
        const Cube& b = cubes[j];
        bool dropped = false;
        for (const std::size_t i : largest_first) {
            if (size[i] < size[j] || dropped) break;
            if (i == j) continue;
            const Cube& a = cubes[i];
            dropped = (b.ones & ~a.ones) == 0 && (a.ones != b.ones || size[i] > size[j] || i < j);
        }
        if (!dropped) kept.push_back(b);
    }
    return kept;
}

// The search memo: for each uncovered set met (never the empty one), the cheapest partial
// cover {terms, literals} seen for it. An open-addressing table that starts small and doubles,
// so that small maps pay little and large searches avoid a node allocation per entry.
class Memo {
public:
    struct Entry {
        std::uint64_t key = 0;  // 0 marks a free slot
        std::uint32_t terms = 0;
        int literals = 0;
    };

    // The entry of `key`, or the free slot where it would go.
    Entry& slot(std::uint64_t key) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);
        while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & mask;
        return slots_[at];
    }

    std::size_t size() const { return size_; }

    // Requires `key` absent.
    void insert(std::uint64_t key, std::size_t terms, int literals) {
        if (2 * (size_ + 1) > slots_.size()) grow();
        slot(key) = Entry{key, static_cast<std::uint32_t>(terms), literals};
        ++size_;
    }

private:
    void grow() {
        std::vector<Entry> old(slots_.size() * 2);
        old.swap(slots_);
        --shift_;
        for (const Entry& entry : old) {
            if (entry.key != 0) slot(entry.key) = entry;
        }
    }

    std::vector<Entry> slots_ = std::vector<Entry>(1024);
    int shift_ = 64 - 10;  // the hash's top bits index the table
    std::size_t size_ = 0;
};

class CoverSearch {
public:
    CoverSearch(int variables, std::uint64_t required, std::vector<Cube> candidates)
        : candidates_(std::move(candidates)) {
        for (std::size_t c = 0; c < candidates_.size(); ++c) {
            const Cube& cube = candidates_[c];
            cost_.push_back(literals(cube, variables));
            reach_.push_back(count(cube.ones));
            for (std::uint64_t rest = cube.ones; rest != 0; rest &= rest - 1) {
                const int cell = std::countr_zero(rest);
                by_cell_[static_cast<std::size_t>(cell)].push_back(c);
            }
            by_reach_.push_back(c);
        }
        // Largest '1' count first, so the widest reach over an uncovered set is found early.
        std::stable_sort(by_reach_.begin(), by_reach_.end(), [this](std::size_t a, std::size_t b) {
            return reach_[a] > reach_[b];
        });
        greedy(required);
    }

    Minimized run(std::uint64_t required) {
        step(required, 0);
        return std::move(best_);
    }

private:
    // The first bound: repeatedly the candidate with most uncovered '1' cells, then the larger,
    // then the earlier one.
    void greedy(std::uint64_t required) {
        std::uint64_t remaining = required;
        while (remaining != 0) {
            std::size_t pick = 0;
            int pick_gain = -1;
            int pick_size = -1;
            for (std::size_t c = 0; c < candidates_.size(); ++c) {
                const int gain = count(candidates_[c].ones & remaining);
                const int size = std::popcount(static_cast<unsigned>(candidates_[c].mask));
                if (gain > pick_gain || (gain == pick_gain && size > pick_size)) {
                    pick = c;
                    pick_gain = gain;
                    pick_size = size;
                }
            }
            best_.cubes.push_back(candidates_[pick]);
            best_literals_ += cost_[pick];
            remaining &= ~candidates_[pick].ones;
        }
        best_terms_ = best_.cubes.size();
    }

    void step(std::uint64_t uncovered, int literal_count) {
        if (++best_.search_states > kWorkLimit) {
            best_.optimal = false;
            return;
        }
        const std::size_t terms = current_.size();
        if (uncovered == 0) {
            if (terms < best_terms_ || (terms == best_terms_ && literal_count < best_literals_)) {
                best_.cubes = current_;
                best_terms_ = terms;
                best_literals_ = literal_count;
            }
            return;
        }
        if (terms >= best_terms_) return;
        if (Memo::Entry& seen = memo_.slot(uncovered); seen.key != 0) {
            if (seen.terms < terms || (seen.terms == terms && seen.literals <= literal_count)) return;
            if (memo_.size() < kMemoCapacity) {
                seen.terms = static_cast<std::uint32_t>(terms);
                seen.literals = literal_count;
            }
        } else if (memo_.size() < kMemoCapacity) {
            memo_.insert(uncovered, terms, literal_count);
        }

        int branch = -1;
        std::size_t fewest = 0;
        for (std::uint64_t rest = uncovered; rest != 0; rest &= rest - 1) {
            const int cell = std::countr_zero(rest);
            const std::size_t covering = by_cell_[static_cast<std::size_t>(cell)].size();
            if (branch < 0 || covering < fewest) {
                branch = cell;
                fewest = covering;
            }
        }
        const int left = count(uncovered);
        int max_cover = 1;
        for (const std::size_t c : by_reach_) {
            if (reach_[c] <= max_cover || max_cover == left) break;
            max_cover = std::max(max_cover, count(candidates_[c].ones & uncovered));
        }
        const std::size_t lower = static_cast<std::size_t>((max_cover + left - 1) / max_cover);
        if (terms + lower > best_terms_) return;

        for (const std::size_t c : by_cell_[static_cast<std::size_t>(branch)]) {
            current_.push_back(candidates_[c]);
            step(uncovered & ~candidates_[c].ones, literal_count + cost_[c]);
            current_.pop_back();
            if (!best_.optimal) return;
        }
    }

    std::vector<Cube> candidates_;
    std::vector<int> cost_;                           // literal count per candidate
    std::vector<int> reach_;                          // '1' count per candidate
    std::array<std::vector<std::size_t>, 64> by_cell_; // candidates holding each '1' cell, in order
    std::vector<std::size_t> by_reach_;               // candidates by descending '1' count
    Minimized best_;
    std::size_t best_terms_ = 0;
    int best_literals_ = 0;
    std::vector<Cube> current_;
    Memo memo_;
};

}  // namespace

Minimized minimize(const Map& map) {
    const int cells = 1 << map.variables;
    std::uint64_t required = 0;
    std::uint64_t allowed = 0;
    for (int i = 0; i < cells; ++i) {
        const char cell = map.cells[static_cast<std::size_t>(i)];
        if (cell == '1') required |= std::uint64_t{1} << i;
        if (cell != '0') allowed |= std::uint64_t{1} << i;
    }
    if (required == 0) return Minimized{};
    CoverSearch search(map.variables, required, undominated(candidate_cubes(cells, required, allowed)));
    return search.run(required);
}

}  // namespace vantrel::workbench
