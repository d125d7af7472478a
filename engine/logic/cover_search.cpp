#include "engine/logic/cover_search.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <utility>

namespace vantrel {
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

// ceil(a / b) for 0 <= a <= 64 and 1 <= b <= 64, looked up since the search divides once per
// step and a division costs more than the rest of the bound.
constexpr auto kCeilingQuotient = [] {
    std::array<std::array<std::uint8_t, 65>, 65> table{};
    for (int a = 0; a <= 64; ++a) {
        for (int b = 1; b <= 64; ++b) {
            table[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = static_cast<std::uint8_t>((a + b - 1) / b);
        }
    }
    return table;
}();

int size(const Cube& cube) { return std::popcount(static_cast<unsigned>(cube.mask)); }

// Every cube free of '0' cells that holds at least one '1' cell, by mask, then by value.
std::vector<Cube> candidate_cubes(int cells, std::uint64_t required, std::uint64_t allowed) {
    std::vector<Cube> cubes;
    for (int mask = 0; mask < cells; ++mask) {
        // The members of the cube at value 0: one per submask of `mask`. Since a value shares
        // no bit with the mask, adding it to a member's index shifts the whole set.
        std::uint64_t base = 0;
        for (int sub = mask;; sub = (sub - 1) & mask) {
            base |= std::uint64_t{1} << sub;
            if (sub == 0) break;
        }
        for (int value = 0; value < cells; ++value) {
            if ((value & mask) != 0) continue;
            const std::uint64_t members = base << value;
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
    std::vector<int> sizes;
    for (const Cube& cube : cubes) sizes.push_back(size(cube));
    // Possible dominators are looked for largest first; the first smaller one ends the look.
    std::vector<std::size_t> largest_first(cubes.size());
    for (std::size_t i = 0; i < cubes.size(); ++i) largest_first[i] = i;
    std::stable_sort(largest_first.begin(), largest_first.end(),
                     [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<Cube> kept;
    for (std::size_t j = 0; j < cubes.size(); ++j) {
        const Cube& b = cubes[j];
        bool dropped = false;
        for (const std::size_t i : largest_first) {
            if (sizes[i] < sizes[j] || dropped) break;
            if (i == j) continue;
            const Cube& a = cubes[i];
            dropped = (b.ones & ~a.ones) == 0 && (a.ones != b.ones || sizes[i] > sizes[j] || i < j);
        }
        if (!dropped) kept.push_back(b);
    }
    return kept;
}

// A partial cover's cost {terms, literals} in one number that orders like the pair: a search
// path holds at most 63 terms when it reaches the memo and at most 6 literals per term, so
// the literals stay below 512.
std::uint16_t cost_key(std::size_t terms, int literals) {
    return static_cast<std::uint16_t>(terms * 512 + static_cast<std::size_t>(literals));
}

// The search memo: for each uncovered set met (never the empty one), the cheapest partial
// cover seen for it. Open addressing with linear probing over two parallel arrays: per slot a
// 32-bit word with sixteen bits of the key's hash (never all zero in a used slot, so 0 marks a
// free one) beside its packed cost, and the key itself. A probe walks sixteen words per cache
// line and reads a key only where the hash bits match, which keeps the memory a long search
// touches per step small. It starts small and grows sixteenfold, so that small maps pay little
// and a long search rehashes only twice.
class Memo {
public:
    // Enough slots for the capacity at the highest load allowed, one in two.
    static constexpr std::size_t kMostSlots = std::bit_ceil(kMemoCapacity * 2);

    // True when `key` is held with a cost at most `cost`. Otherwise `cost` is recorded for
    // `key`, inserting or overwriting, unless the memo already holds its capacity.
    bool holds_no_dearer(std::uint64_t key, std::uint16_t cost) {
        if (size_ < kMemoCapacity && 2 * (size_ + 1) > tags_.size()) grow(tags_.size() * 16);
        const std::uint64_t hash = key * 0x9E3779B97F4A7C15u;
        const std::uint32_t tag = tag_of(hash);
        const std::size_t mask = tags_.size() - 1;
        auto at = static_cast<std::size_t>(hash >> shift_);
        for (;; at = (at + 1) & mask) {
            const std::uint32_t slot = tags_[at];
            if (slot == 0) break;
            if ((slot & 0xffff0000u) == tag && keys_[at] == key) {
                if ((slot & 0xffffu) <= cost) return true;
                if (size_ < kMemoCapacity) tags_[at] = tag | cost;
                return false;
            }
        }
        if (size_ < kMemoCapacity) {
            tags_[at] = tag | cost;
            keys_[at] = key;
            ++size_;
        }
        return false;
    }

private:
    // Bits 17 to 31 of the hash, apart from the top bits that index the table, with bit 16
    // set so that a used slot never reads 0.
    static std::uint32_t tag_of(std::uint64_t hash) {
        return static_cast<std::uint32_t>(hash & 0xffff0000u) | 0x10000u;
    }

    void grow(std::size_t slots) {
        slots = std::min(slots, kMostSlots);
        std::vector<std::uint32_t> old_tags(slots);
        std::vector<std::uint64_t> old_keys(slots);
        old_tags.swap(tags_);
        old_keys.swap(keys_);
        shift_ = 64 - std::countr_zero(slots);
        const std::size_t mask = slots - 1;
        for (std::size_t i = 0; i < old_tags.size(); ++i) {
            if (old_tags[i] == 0) continue;
            auto at = static_cast<std::size_t>((old_keys[i] * 0x9E3779B97F4A7C15u) >> shift_);
            while (tags_[at] != 0) at = (at + 1) & mask;
            tags_[at] = old_tags[i];
            keys_[at] = old_keys[i];
        }
    }

    std::vector<std::uint32_t> tags_ = std::vector<std::uint32_t>(1024);
    std::vector<std::uint64_t> keys_ = std::vector<std::uint64_t>(1024);
    int shift_ = 64 - 10;  // the hash's top bits index the table
    std::size_t size_ = 0;
};

class CoverSearch {
public:
    CoverSearch(int variables, std::uint64_t required, std::vector<Cube> candidates)
        : candidates_(std::move(candidates)) {
        const std::size_t total = candidates_.size();
        std::vector<int> reach(total);
        std::array<std::uint16_t, 64> covering{};
        for (std::size_t c = 0; c < total; ++c) {
            reach[c] = count(candidates_[c].ones);
            for (std::uint64_t rest = candidates_[c].ones; rest != 0; rest &= rest - 1) {
                ++covering[static_cast<std::size_t>(std::countr_zero(rest))];
            }
        }

        // The options of each cell, contiguous and in candidate order.
        std::size_t next = 0;
        for (std::size_t cell = 0; cell < 64; ++cell) {
            first_option_[cell] = next;
            next += covering[cell];
        }
        first_option_[64] = next;
        options_.resize(next);
        std::array<std::size_t, 64> filled{};
        for (std::size_t c = 0; c < total; ++c) {
            const Option option{candidates_[c].ones, static_cast<std::uint16_t>(literals(candidates_[c], variables)),
                                static_cast<std::uint16_t>(c)};
            for (std::uint64_t rest = option.ones; rest != 0; rest &= rest - 1) {
                const auto cell = static_cast<std::size_t>(std::countr_zero(rest));
                options_[first_option_[cell] + filled[cell]++] = option;
            }
        }

        // The '1' cells grouped by how many candidates hold them, fewest first: the first group
        // meeting an uncovered set holds its branch cell, the lowest one of the meeting.
        std::vector<std::uint16_t> counts;
        for (std::uint64_t rest = required; rest != 0; rest &= rest - 1) {
            counts.push_back(covering[static_cast<std::size_t>(std::countr_zero(rest))]);
        }
        std::sort(counts.begin(), counts.end());
        counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
        for (const std::uint16_t holders : counts) {
            std::uint64_t cells = 0;
            for (std::uint64_t rest = required; rest != 0; rest &= rest - 1) {
                const int cell = std::countr_zero(rest);
                if (covering[static_cast<std::size_t>(cell)] == holders) cells |= std::uint64_t{1} << cell;
            }
            levels_.push_back(cells);
        }

        // The candidates' '1' sets by ascending '1' count, and where each count starts.
        std::vector<std::size_t> order(total);
        for (std::size_t c = 0; c < total; ++c) order[c] = c;
        std::stable_sort(order.begin(), order.end(), [&reach](std::size_t a, std::size_t b) {
            return reach[a] < reach[b];
        });
        for (const std::size_t c : order) by_reach_.push_back(candidates_[c].ones);
        for (std::size_t r = 0; r < reach_start_.size(); ++r) {
            reach_start_[r] = static_cast<std::size_t>(
                std::count_if(reach.begin(), reach.end(), [r](int held) { return held < static_cast<int>(r); }));
        }
        greedy(variables, required);
    }

    Minimized run(std::uint64_t required) {
        step(required, 0);
        best_.cubes.clear();
        for (std::size_t k = 0; k < best_terms_; ++k) best_.cubes.push_back(candidates_[best_path_[k]]);
        return std::move(best_);
    }

private:
    struct Option {
        std::uint64_t ones = 0;
        std::uint16_t literals = 0;
        std::uint16_t candidate = 0;
    };

    // The first bound: repeatedly the candidate with most uncovered '1' cells, then the larger,
    // then the earlier one.
    void greedy(int variables, std::uint64_t required) {
        std::uint64_t remaining = required;
        while (remaining != 0) {
            std::size_t pick = 0;
            int pick_gain = -1;
            int pick_size = -1;
            for (std::size_t c = 0; c < candidates_.size(); ++c) {
                const int gain = count(candidates_[c].ones & remaining);
                const int cube_size = size(candidates_[c]);
                if (gain > pick_gain || (gain == pick_gain && cube_size > pick_size)) {
                    pick = c;
                    pick_gain = gain;
                    pick_size = cube_size;
                }
            }
            best_path_[best_terms_++] = static_cast<std::uint16_t>(pick);
            best_literals_ += literals(candidates_[pick], variables);
            remaining &= ~candidates_[pick].ones;
        }
    }

    // Whether some candidate holds at least `wanted` cells of `uncovered`. The candidate that
    // answered last is asked first, since neighbouring steps meet similar sets. A candidate
    // with r '1' cells holds enough of them when at most r - wanted of its cells are covered
    // already, which for the usual margins of 0 to 2 is tested without counting.
    bool some_candidate_holds(std::uint64_t uncovered, int wanted) {
        const auto first = reach_start_[static_cast<std::size_t>(wanted)];
        if (witness_ >= first && witness_ < by_reach_.size() && count(by_reach_[witness_] & uncovered) >= wanted) {
            return true;
        }
        const std::uint64_t covered = ~uncovered;
        for (auto r = static_cast<std::size_t>(wanted); r < 65 && reach_start_[r] < by_reach_.size(); ++r) {
            const std::size_t begin = reach_start_[r];
            const std::size_t end = reach_start_[r + 1];
            const std::size_t margin = r - static_cast<std::size_t>(wanted);
            const std::size_t found = margin == 0   ? find_within<0>(begin, end, covered)
                                      : margin == 1 ? find_within<1>(begin, end, covered)
                                      : margin == 2 ? find_within<2>(begin, end, covered)
                                                    : find_counted(begin, end, uncovered, wanted);
            if (found != end) {
                witness_ = found;
                return true;
            }
        }
        return false;
    }

    // The first of the '1' sets [begin, end) with at most `kMargin` cells in `covered`, or end.
    template <int kMargin>
    std::size_t find_within(std::size_t begin, std::size_t end, std::uint64_t covered) const {
        for (std::size_t c = begin; c < end; ++c) {
            std::uint64_t outside = by_reach_[c] & covered;
            for (int cleared = 0; cleared < kMargin; ++cleared) outside &= outside - 1;
            if (outside == 0) return c;
        }
        return end;
    }

    // The first of the '1' sets [begin, end) with at least `wanted` cells in `uncovered`, or end.
    std::size_t find_counted(std::size_t begin, std::size_t end, std::uint64_t uncovered, int wanted) const {
        for (std::size_t c = begin; c < end; ++c) {
            if (count(by_reach_[c] & uncovered) >= wanted) return c;
        }
        return end;
    }

    void step(std::uint64_t uncovered, int literal_count) {
        if (++best_.search_states > kWorkLimit) {
            best_.optimal = false;
            return;
        }
        const std::size_t terms = depth_;
        if (uncovered == 0) {
            if (terms < best_terms_ || (terms == best_terms_ && literal_count < best_literals_)) {
                best_path_ = path_;
                best_terms_ = terms;
                best_literals_ = literal_count;
            }
            return;
        }
        if (terms >= best_terms_) return;
        if (memo_.holds_no_dearer(uncovered, cost_key(terms, literal_count))) return;

        // The bound ceil(left / widest) on the terms still needed, where widest is the most
        // uncovered cells one candidate holds, allows the path to go on exactly when some
        // candidate holds at least ceil(left / spare) of them.
        const int left = count(uncovered);
        const int spare = static_cast<int>(best_terms_ - terms);
        const int wanted = kCeilingQuotient[static_cast<std::size_t>(left)][static_cast<std::size_t>(spare)];
        if (wanted > 1 && !some_candidate_holds(uncovered, wanted)) return;

        std::uint64_t branch_group = 0;
        for (const std::uint64_t level : levels_) {
            branch_group = level & uncovered;
            if (branch_group != 0) break;
        }
        const auto branch = static_cast<std::size_t>(std::countr_zero(branch_group));

        for (std::size_t o = first_option_[branch]; o < first_option_[branch + 1]; ++o) {
            const Option& option = options_[o];
            path_[depth_++] = option.candidate;
            step(uncovered & ~option.ones, literal_count + option.literals);
            --depth_;
            if (!best_.optimal) return;
        }
    }

    std::vector<Cube> candidates_;
    std::vector<Option> options_;                   // per '1' cell, the candidates holding it
    std::array<std::size_t, 65> first_option_{};    // cell c's options are [first[c], first[c + 1])
    std::vector<std::uint64_t> levels_;             // '1' cells by ascending number of holders
    std::vector<std::uint64_t> by_reach_;           // candidates' '1' sets by ascending count
    std::array<std::size_t, 66> reach_start_{};     // where the sets with r '1' cells start
    std::size_t witness_ = 0;
    Minimized best_;
    std::array<std::uint16_t, 64> best_path_{};     // the best cover's candidates
    std::size_t best_terms_ = 0;
    int best_literals_ = 0;
    std::array<std::uint16_t, 64> path_{};          // the candidates of the search path
    std::size_t depth_ = 0;
    Memo memo_;
};

}  // namespace

int literals(const Cube& cube, int variables) {
    return variables - std::popcount(static_cast<unsigned>(cube.mask));
}

Minimized minimize(const KmapCells& map) {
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

}  // namespace vantrel
