#include "engine/programming/snippets.hpp"

#include <array>
#include <cstddef>

namespace vantrel {
namespace {

// A form is written as the statement itself with five marks: ' ' stands for any run of white
// space, none included; '_' for a run of at least one; 'N' for a captured integer with an
// optional minus sign; 'U' for a captured integer without one; 'L' for a captured run of bytes
// other than ']' (at least one). Every other byte stands for itself. Each blank run and each
// capture is followed by a byte that cannot continue it, so taking the longest run is the only
// way to go on and one pass decides the match. A snippet with two spellings has two forms.
struct Form {
    std::array<std::string_view, 2> spellings;
    bool ignore_case;
};

Form form_of(Snippet snippet) {
    switch (snippet) {
        case Snippet::branch: return {{" int_x = N ; if ( x > N ) x += N ; else x += N ; "}, false};
        case Snippet::loop:
            return {{" int_sum = 0 ; for ( int_i = 1 ; i <= U ; ++i ) sum += i ; ",
                     " int_sum = 0 ; for ( int_i = 1 ; i <= U ; i++ ) sum += i ; "},
                    false};
        case Snippet::factorial: return {{" fact ( U ) ", " factorial ( U ) "}, true};
        case Snippet::array: return {{" sum [L] "}, true};
        case Snippet::function: return {{" int_f ( int_x ) { return_x * N ; } f ( N ) "}, false};
        case Snippet::assignment: break;
    }
    return {{" int_x = N ; x += N ; ", " int_x = N ; x += N "}, false};
}

// White space as the classic locale has it: blank, TAB, LF, VT, FF and CR.
bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_decimal(char c) { return c >= '0' && c <= '9'; }

char folded(char c, bool ignore_case) { return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::optional<std::vector<std::string>> read_form(std::string_view form, bool ignore_case, std::string_view input) {
    std::vector<std::string> captures;
    std::size_t at = 0;
    const auto white_run = [&] {
        const std::size_t start = at;
        while (at < input.size() && is_white(input[at])) ++at;
        return at - start;
    };
    const auto digit_run = [&] {
        const std::size_t start = at;
        while (at < input.size() && is_decimal(input[at])) ++at;
        return at - start;
    };
    for (const char mark : form) {
        const std::size_t start = at;
        switch (mark) {
            case ' ': white_run(); break;
            case '_':
                if (white_run() == 0) return std::nullopt;
                break;
            case 'N':
            case 'U':
                if (mark == 'N' && at < input.size() && input[at] == '-') ++at;
                if (digit_run() == 0) return std::nullopt;
                captures.emplace_back(input.substr(start, at - start));
                break;
            case 'L':
                while (at < input.size() && input[at] != ']') ++at;
                if (at == start) return std::nullopt;
                captures.emplace_back(input.substr(start, at - start));
                break;
            default:
                if (at == input.size() || folded(input[at], ignore_case) != mark) return std::nullopt;
                ++at;
        }
    }
    if (at != input.size()) return std::nullopt;
    return captures;
}

}  // namespace

std::optional<std::vector<std::string>> read_snippet(Snippet snippet, std::string_view input) {
    const Form form = form_of(snippet);
    for (const std::string_view spelling : form.spellings) {
        if (spelling.empty()) continue;
        if (auto captures = read_form(spelling, form.ignore_case, input)) return captures;
    }
    return std::nullopt;
}

}  // namespace vantrel
