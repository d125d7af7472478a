#include "engine/core/text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/plain_text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {
namespace {

// What a lead byte promises: the sequence length (0 for a byte that cannot lead one) and the
// range allowed for the second byte, which rules out overlong forms, surrogates and code
// points above U+10FFFF.
struct Lead {
    std::size_t length = 0;
    int low = 0x80;
    int high = 0xBF;
};

Lead lead_of(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF) return {3, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF};
    if (lead >= 0xF0 && lead <= 0xF4) return {4, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF};
    return {};
}

// How many bytes from text[i] (at most `length`) continue the sequence its lead byte starts.
std::size_t continued(std::string_view text, std::size_t i, const Lead& lead) {
    std::size_t n = 1;
    while (n < lead.length && i + n < text.size()) {
        const int b = static_cast<unsigned char>(text[i + n]);
        const bool ok = n == 1 ? (b >= lead.low && b <= lead.high) : (b >= 0x80 && b <= 0xBF);
        if (!ok) break;
        ++n;
    }
    return n;
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes there do not
// start one.
std::size_t valid_sequence_length(std::string_view text, std::size_t i) {
    const Lead lead = lead_of(static_cast<unsigned char>(text[i]));
    if (lead.length == 0) return 0;
    return continued(text, i, lead) == lead.length ? lead.length : 0;
}

// Bytes of an invalid sequence that form one maximal subpart (replaced by a single U+FFFD):
// the lead byte plus the continuation bytes that could still have completed it.
std::size_t invalid_subpart_length(std::string_view text, std::size_t i) {
    const Lead lead = lead_of(static_cast<unsigned char>(text[i]));
    return lead.length == 0 ? 1 : continued(text, i, lead);
}

// Appends text[i..] up to the next ASCII byte, replacing invalid sequences; returns the new i.
std::size_t append_non_ascii(std::string& out, std::string_view text, std::size_t i) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
        if (const std::size_t n = valid_sequence_length(text, i); n != 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += invalid_subpart_length(text, i);
        }
    }
    return i;
}

// An index from i on up to which no byte needs escaping or is non-ASCII ('"', '\\', below
// 0x20, 0x80 and above): the text's end when there is none, else at most the first such byte.
// Tested sixteen bytes at a time, then eight; the caller finishes byte by byte from there.
std::size_t plain_run_end(std::string_view text, std::size_t i) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (i + 16 <= text.size()) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Compared as signed bytes, 0x80 and above are negative: one test finds them and controls.
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash));
        const __m128i special = _mm_or_si128(marks, _mm_cmplt_epi8(block, space));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found));
        i += 16;
    }
#endif
    while (i + 8 <= text.size()) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + i, 8);
        if (has_special_byte(block)) return i;
        i += 8;
    }
    if (i == text.size()) return i;
    return is_plain_short_text(text.substr(i)) ? text.size() : i;
}

// Writes one escape sequence; `twice` escapes its backslash and quote once more, as inside a
// document that is itself the body of a JSON string.
template <bool twice>
void put_escape(std::string& out, std::string_view escape) {
    if constexpr (twice) {
        for (const char c : escape) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
    } else {
        out += escape;
    }
}

// json_escape(text) appended to `out`, escaped once more when `twice`. Bytes that need no
// escape need none the second time either, so only the escape sequences differ.
template <bool twice>
void escape_into(std::string& out, std::string_view text) {
    if (text.size() <= 16 && is_plain_short_text(text)) {  // keys and names
        out.append(text.data(), text.size());
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < text.size()) {
        // Bulk-copy the run of printable ASCII that needs no escape: nearly all of a bundle.
        std::size_t j = plain_run_end(text, i);
        while (j < text.size()) {
            const auto c = static_cast<unsigned char>(text[j]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++j;
        }
        out.append(text.data() + i, j - i);
        i = j;
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            i = append_non_ascii(out, text, i);
            continue;
        }
        switch (c) {
            case '\t': put_escape<twice>(out, "\\t"); break;
            case '\n': put_escape<twice>(out, "\\n"); break;
            case '\r': put_escape<twice>(out, "\\r"); break;
            case '"': put_escape<twice>(out, "\\\""); break;
            case '\\': put_escape<twice>(out, "\\\\"); break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
                put_escape<twice>(out, std::string_view(escape, sizeof escape));
            }
        }
        ++i;
    }
}

}  // namespace

void fail(const std::string& message) { throw std::runtime_error(message); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    for (const std::string_view w : words) {
        if (w == word) return true;
    }
    return false;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else if (const std::size_t n = valid_sequence_length(text, i); n != 0) {
            i += n;
        } else {
            return false;
        }
    }
    return true;
}

std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) ++j;
        out.append(text.substr(i, j - i));
        i = append_non_ascii(out, text, j);
    }
    return out;
}

void append_json_escaped(std::string& out, std::string_view text) { escape_into<false>(out, text); }

void append_json_escaped_twice(std::string& out, std::string_view text) { escape_into<true>(out, text); }

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    append_json_escaped(out, text);
    return out;
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    append_json_escaped(out, text);
    out += '"';
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 10);
    append_quoted(out, text);
    return out;
}

std::string one_line(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto put_hex = [&](std::string& out, std::uint32_t value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0x0F];
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += text[i++];
            continue;
        }
        const std::size_t length = c < 0x80 ? 1 : valid_sequence_length(text, i);
        if (length == 0) {
            // Each byte on its own: the next one is examined afresh, as a lead or a stray byte.
            out += "\\x";
            put_hex(out, c, 2);
            ++i;
            continue;
        }
        const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        const auto third = length > 2 ? static_cast<unsigned char>(text[i + 2]) : 0;
        std::uint32_t code = 0;
        if (length == 1) {
            code = c;
        } else if (c == 0xC2 && second < 0xA0) {
            code = second;  // U+0080 to U+009F
        } else if (c == 0xE2 && second == 0x80 && (third == 0xA8 || third == 0xA9)) {
            code = 0x2000u + third - 0x80;  // U+2028, U+2029
        } else {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else {
            out += "\\u";
            put_hex(out, code, 4);
        }
        i += length;
    }
    return out;
}

double finite_result(double value) {
    if (std::isnan(value) || std::fabs(value) > std::numeric_limits<double>::max()) {
        throw std::runtime_error("Result is not finite; check the domain or reduce the input magnitude");
    }
    return value;
}

std::string pretty(double value) {
    // %.12g already drops trailing zeros; negative zero is written "0".
    std::string text;
    append_general(text, finite_result(value), 12);
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string trim(std::string text) {
    constexpr std::string_view blanks = " \t\n\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // Step back over continuation bytes so the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(trim(std::string(text.substr(start))));
            return pieces;
        }
        pieces.push_back(trim(std::string(text.substr(start, end - start))));
        start = end + 1;
    }
}

}  // namespace vantrel
