/*
 * Counts distinct texts with an open-addressing table of slot indices into spans over one shared
 * byte string. add probes linearly and appends any new text. grow doubles the table once it is
 * more than half full.
 */
#include "tools/corpus/distinct.hpp"

#include <algorithm>
#include <functional>

namespace vantrel::corpus {
namespace {

// The smallest power of two of at least 16 slots that keeps the table at most half full.
std::size_t slot_count_for(std::size_t texts) {
    std::size_t count = 16;
    while (count < 2 * texts) count *= 2;
    return count;
}

}  // namespace

DistinctTexts::DistinctTexts(std::size_t expected) : slots_(slot_count_for(expected), 0) {
    spans_.reserve(expected);
    hashes_.reserve(expected);
}

void DistinctTexts::clear() {
    bytes_.clear();
    spans_.clear();
    hashes_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
}

std::string_view DistinctTexts::text_of(std::uint32_t index) const {
    const Span& span = spans_[index];
    return std::string_view(bytes_).substr(span.offset, span.length);
}

void DistinctTexts::add(std::string_view text) {
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    // Probing always reaches an empty slot because the table is never more than half full.
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const std::uint32_t index = slots_[at] - 1;
        if (hashes_[index] == hash && text_of(index) == text) return;
    }
    // Stores the index plus one, so that zero keeps meaning empty.
    slots_[at] = static_cast<std::uint32_t>(spans_.size() + 1);
    spans_.push_back({bytes_.size(), text.size()});
    hashes_.push_back(hash);
    bytes_.append(text);
    if (2 * spans_.size() > slots_.size()) grow();
}

void DistinctTexts::grow() {
    slots_.assign(2 * slots_.size(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = 0; index < hashes_.size(); ++index) {
        // Reinserts each text from its stored hash, without rehashing its bytes.
        std::size_t at = hashes_[index] & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(index + 1);
    }
}

}  // namespace vantrel::corpus
