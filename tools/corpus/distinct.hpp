// The count of distinct input texts in one corpus file, kept without a string or a node
// allocated per text: a file holds up to 20000 rows and the generator counts them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::corpus {

class DistinctTexts {
public:
    // Room for `expected` distinct texts before the table grows.
    explicit DistinctTexts(std::size_t expected = 0);

    // Forgets every text added, keeping the storage for the next count.
    void clear();

    // Counts `text` unless an equal text was added before.
    void add(std::string_view text);

    // The number of distinct texts added.
    std::size_t size() const { return spans_.size(); }

private:
    struct Span {
        std::size_t offset;
        std::size_t length;
    };

    std::string_view text_of(std::uint32_t index) const;
    void grow();

    std::string bytes_;                 // every distinct text, one after another
    std::vector<Span> spans_;           // where each distinct text lies in bytes_
    std::vector<std::uint32_t> slots_;  // open addressing by hash: index + 1 into spans_, 0 empty
    std::vector<std::size_t> hashes_;   // the hash of each distinct text, for probing and growing
};

}  // namespace vantrel::corpus
