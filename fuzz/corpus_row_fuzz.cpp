// The golden comparison's reader of corpus rows on arbitrary lines. A line it accepts must read
// back the same when its values are written out again as the generator writes them; a line it
// refuses must be refused with one of its own reasons.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/text.hpp"
#include "tools/corpus/text.hpp"

namespace {

constexpr std::array<std::string_view, 5> keys = {"domain", "topic", "input", "expected_answer",
                                                  "expected_verification"};

constexpr std::array<std::string_view, 11> reasons = {
    "is empty", "is not valid UTF-8", "does not begin with '{'", "ends before its closing '}'",
    "has bytes after its closing '}'", "lacks the member \"", "repeats the member \"", "has a member \"",
    "is not an object of string members (byte ", "has a malformed escape (byte ",
    "has an unescaped control character (byte "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::array<std::string, keys.size()> values;
    const std::string why = vantrel::corpus::read_row(line, keys, values);
    if (!why.empty()) {
        for (const std::string_view reason : reasons) {
            if (why.starts_with(reason)) return 0;
        }
        __builtin_trap();
    }
    std::string again = "{";
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k > 0) again += ',';
        again += '"';
        again += keys[k];
        again += "\":";
        vantrel::append_quoted(again, values[k]);
    }
    again += '}';
    std::array<std::string, keys.size()> reread;
    if (!vantrel::corpus::read_row(again, keys, reread).empty() || reread != values) __builtin_trap();
    return 0;
}
