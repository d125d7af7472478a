// Reads arbitrary bytes as the ODE forms read their inputs, numbers and words in two orders,
// against a string stream in the classic locale: every read must succeed or fail alike and
// give the same bits or the same word.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/ode/value_reader.hpp"

namespace {

template <class Reader>
std::string trace(Reader& in, std::string_view pattern) {
    std::string out;
    for (const char kind : pattern) {
        if (kind == 'd') {
            double value = 0;
            const bool ok = static_cast<bool>(in >> value);
            out += ok ? "d" + std::to_string(std::bit_cast<std::uint64_t>(value)) : "!";
        } else {
            std::string word;
            const bool ok = static_cast<bool>(in >> word);
            out += ok ? "w" + word : "!";
        }
        out += '\n';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view pattern : {"dddd", "wdwd"}) {
        std::istringstream stream(text);
        vantrel::ValueReader reader(text);
        if (trace(reader, pattern) != trace(stream, pattern)) std::abort();
    }
    return 0;
}
