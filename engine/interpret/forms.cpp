#include "engine/interpret/forms.hpp"

#include "engine/core/chars.hpp"
#include "engine/core/scan.hpp"

#include <algorithm>
#include <initializer_list>

namespace vantrel::interpret {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Any byte but the two that end a line, which a "." of a pattern does not match.
constexpr bool is_line_break(char c) { return c == '\n' || c == '\r'; }

constexpr char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// `word` (written in lower case) at `at`, in any case.
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (folded(text[at + i]) != word[i]) return false;
    }
    return true;
}

// A word may start at `at`: nothing before it, or a byte that is no part of a word.
bool word_starts(std::string_view text, std::size_t at) { return at == 0 || !is_word(text[at - 1]); }

// A word ends before `at`: the text ends there, or a byte that is no part of a word follows.
bool word_ends(std::string_view text, std::size_t at) { return at >= text.size() || !is_word(text[at]); }

// Digits, then a '.' and digits: `fraction_digits` 0 takes the '.' even with no digit after it,
// 1 only with at least one. False when no digit came first.
bool decimal(Cursor& c, int fraction_digits) {
    const std::size_t start = c.at;
    c.at = skip_digits(c.text, c.at);
    if (c.at == start) return false;
    if (c.at_byte('.') && (fraction_digits == 0 || (c.at + 1 < c.text.size() && is_digit(c.text[c.at + 1])))) {
        c.at = skip_digits(c.text, c.at + 1);
    }
    return true;
}

// A number with an optional sign: digits with an optional fraction (taking a bare '.' when
// `bare_point`), or a '.' and digits. False when there is none.
bool signed_decimal(Cursor& c, bool bare_point) {
    c.optional_sign();
    if (decimal(c, bare_point ? 0 : 1)) return true;
    if (!c.at_byte('.') || c.at + 1 >= c.text.size() || !is_digit(c.text[c.at + 1])) return false;
    c.at = skip_digits(c.text, c.at + 1);
    return true;
}

// The white space, the optional "=", ":" or "are", bracket and the list of digits, commas,
// dashes and blanks after a K-map condition's word, which ends at `at`.
FormMatch condition_list(std::string_view text, std::size_t begin, std::size_t at) {
    at = skip_spaces(text, at);
    if (byte_at(text, at, '=') || byte_at(text, at, ':')) {
        ++at;
    } else if (word_at(text, at, "are")) {
        at += 3;
    }
    at = skip_spaces(text, at);
    if (byte_at(text, at, '(') || byte_at(text, at, '[') || byte_at(text, at, '{')) ++at;
    at = skip_spaces(text, at);
    const std::size_t list = at;
    while (at < text.size()) {
        const char c = text[at];
        if (!is_digit(c) && c != ',' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '-') break;
        ++at;
    }
    return {begin, at, text.substr(list, at - list)};
}

// The end of "don't care", "dont-cares" and the like at `at`; 0 when none is there.
std::size_t dont_care_end(std::string_view text, std::size_t at) {
    for (const std::string_view dont : {"don't", "dont"}) {
        if (!word_at(text, at, dont)) continue;
        std::size_t end = at + dont.size();
        if (byte_at(text, end, ' ') || byte_at(text, end, '-')) ++end;
        if (!word_at(text, end, "care")) return 0;
        end += 4;
        if (byte_at(text, end, 's') || byte_at(text, end, 'S')) ++end;
        return end;
    }
    return 0;
}

// After "equation", "equations" or "value" (ending at `at`): an optional "of" with white space,
// an optional ':', and white space before the rest. The match ends after the last white-space
// run it can take, as the leftmost of the pattern's own choices does; 0 when there is none.
std::size_t after_equation_word(std::string_view text, std::size_t at) {
    const std::size_t word_blank = skip_spaces(text, at);
    if (word_at(text, word_blank, "of")) {
        const std::size_t of_blank = skip_spaces(text, word_blank + 2);
        if (of_blank > word_blank + 2) {
            if (byte_at(text, of_blank, ':')) {
                const std::size_t colon_blank = skip_spaces(text, of_blank + 1);
                if (colon_blank > of_blank + 1) return colon_blank;
            }
            // A run of two or more blanks after "of" serves both "of" and the closing blank.
            if (of_blank >= word_blank + 4) return of_blank;
        }
    }
    if (byte_at(text, word_blank, ':')) {
        const std::size_t colon_blank = skip_spaces(text, word_blank + 1);
        if (colon_blank > word_blank + 1) return colon_blank;
    }
    return word_blank > at ? word_blank : 0;
}

}  // namespace

std::optional<Conversion> conversion(std::string_view text) {
    const std::size_t size = text.size();
    const auto back_over = [&](std::size_t at, bool (*in_run)(char)) {
        while (at > 0 && in_run(text[at - 1])) --at;
        return at;
    };
    // The target, "to" and the source are whole runs at the end, so they are read backwards.
    const std::size_t target = back_over(size, is_letter);
    const std::size_t to_blank = back_over(target, is_space);
    if (target == size || to_blank == target || to_blank < 2 || !word_at(text, to_blank - 2, "to")) {
        return std::nullopt;
    }
    const std::size_t source_end = back_over(to_blank - 2, is_space);
    const std::size_t source = back_over(source_end, is_letter);
    const std::size_t source_blank = back_over(source, is_space);
    if (source_end == to_blank - 2 || source == source_end || source_blank == source) return std::nullopt;
    if (!word_at(text, 0, "convert") || size == 7 || !is_space(text[7])) return std::nullopt;

    // The quantity ends in the blanks before the source, or in those before a "from" there.
    std::size_t from = npos;
    std::size_t from_blank = npos;
    if (source_blank >= 4 && word_at(text, source_blank - 4, "from")) {
        from = source_blank - 4;
        from_blank = back_over(from, is_space);
        if (from_blank == from) from = npos;
    }
    // The shortest quantity wins, first after all the blanks that follow "convert", then
    // starting ever earlier among them; it holds no line break.
    const std::size_t lead = skip_spaces(text, 7);
    std::size_t line_break = lead;
    while (line_break < size && !is_line_break(text[line_break])) ++line_break;
    for (std::size_t start = lead; start > 7; --start) {
        if (start < lead && is_line_break(text[start])) line_break = start;
        std::size_t end = npos;
        if (from != npos && std::max(start + 1, from_blank) <= std::min(from - 1, line_break)) {
            end = std::max(start + 1, from_blank);
        } else if (std::max(start + 1, source_blank) <= std::min(source - 1, line_break)) {
            end = std::max(start + 1, source_blank);
        }
        if (end != npos) {
            return Conversion{text.substr(start, end - start), text.substr(source, source_end - source),
                              text.substr(target)};
        }
    }
    return std::nullopt;
}

std::optional<FormMatch> tangent_point(std::string_view text) {
    const std::size_t size = text.size();
    // The point runs to the end without a line break, so it starts at `tail` or later.
    std::size_t tail = size;
    while (tail > 0 && !is_line_break(text[tail - 1])) --tail;
    for (std::size_t at = 1; at + 2 <= size; ++at) {
        if (text[at] != 'a' || text[at + 1] != 't' || !is_space(text[at - 1])) continue;
        const std::size_t after = at + 2;
        const std::size_t blank_end = skip_spaces(text, after);
        if (blank_end == after) continue;
        std::size_t begin = at;
        while (begin > 0 && is_space(text[begin - 1])) --begin;
        // The point's start, in the order the pattern tries it: after "x =" and all its
        // blanks (or one blank short, when nothing else is left), after all the blanks that
        // follow "at", then one blank short of that.
        std::size_t point = npos;
        Cursor equals{text, blank_end};
        equals.byte('x').white().byte('=');
        if (equals.ok) {
            const std::size_t candidate = std::min(skip_spaces(text, equals.at), size - 1);
            if (candidate >= equals.at && candidate >= tail) point = candidate;
        }
        if (point == npos && blank_end < size && blank_end >= tail) point = blank_end;
        if (point == npos && blank_end - 1 > after && blank_end - 1 >= tail) point = blank_end - 1;
        if (point != npos) return FormMatch{begin, size, text.substr(point)};
    }
    return std::nullopt;
}

std::size_t function_prefix(std::string_view text) {
    Cursor cursor{text};
    cursor.byte('f').white().byte('(').white().byte('x').white().byte(')').white().byte('=').white();
    return cursor.ok ? cursor.at : 0;
}

std::size_t boolean_assignment(std::string_view text) {
    Cursor cursor{text};
    cursor.white();
    if (!byte_at(text, cursor.at, 'F') && !byte_at(text, cursor.at, 'f')) return 0;
    ++cursor.at;
    if (byte_at(text, cursor.at, '(')) {
        const std::size_t close = text.find(')', cursor.at + 1);
        if (close == npos) return 0;
        cursor.at = close + 1;
    }
    cursor.white().byte('=').white();
    return cursor.ok ? cursor.at : 0;
}

std::size_t matrix_name(std::string_view text) {
    if (text.empty() || !is_letter(text[0])) return 0;
    Cursor cursor{text, 1};
    while (cursor.at < text.size() && is_word(text[cursor.at])) ++cursor.at;
    cursor.white().byte('=').white();
    return cursor.ok ? cursor.at : 0;
}

std::optional<FormMatch> next_field(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!is_letter(text[at]) || !word_starts(text, at)) continue;
        std::size_t name_end = at + 1;
        while (name_end < text.size() && is_word(text[name_end])) ++name_end;
        Cursor sign{text, name_end};
        sign.white();
        if (byte_at(text, sign.at, '=') || byte_at(text, sign.at, ':')) {
            ++sign.at;
            sign.white();
            return FormMatch{at, sign.at, text.substr(at, name_end - at)};
        }
        at = name_end - 1;  // no other word starts inside this one
    }
    return std::nullopt;
}

std::optional<FormMatch> growth_equation(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        Cursor cursor{text};
        if (text_at(text, at, "dy/dx")) {
            cursor.at = at + 5;
        } else if (text_at(text, at, "y'")) {
            cursor.at = at + 2;
        } else {
            continue;
        }
        cursor.white().byte('=').white();
        if (!cursor.ok) continue;
        const std::size_t factor = cursor.at;
        cursor.optional_sign();
        decimal(cursor, 1);
        const std::size_t factor_end = cursor.at;
        cursor.white().optional('*');
        cursor.white().byte('y');
        if (cursor.ok && word_ends(text, cursor.at)) return FormMatch{at, cursor.at, text.substr(factor, factor_end - factor)};
    }
    return std::nullopt;
}

std::string initial_values(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != 'y') continue;
        Cursor cursor{text, at + 1};
        cursor.white().byte('(').white().byte('0').white().byte(')').white().byte('=').white();
        const std::size_t value = cursor.at;
        if (!cursor.ok || !signed_decimal(cursor, true)) continue;
        if (byte_at(text, cursor.at, 'e')) {
            Cursor exponent{text, cursor.at + 1};
            exponent.optional_sign();
            const std::size_t digits = exponent.at;
            if (skip_digits(text, digits) > digits) cursor.at = skip_digits(text, digits);
        }
        out.append(text.substr(copied, at - copied)).append("y0=").append(text.substr(value, cursor.at - value)) += ' ';
        copied = cursor.at;
        at = cursor.at - 1;
    }
    return out.append(text.substr(copied));
}

std::string xy_products(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!is_digit(text[at])) continue;
        Cursor cursor{text, at + 1};
        cursor.white().optional('*');
        cursor.white().byte('x').white().optional('*');
        cursor.white().byte('y');
        if (!cursor.ok || !word_ends(text, cursor.at)) continue;
        out.append(text.substr(copied, at + 1 - copied)).append("*x*y");
        copied = cursor.at;
        at = cursor.at - 1;
    }
    return out.append(text.substr(copied));
}

std::size_t equation_prefix(std::string_view text) {
    if (word_at(text, 0, "for")) {
        const std::size_t letter = skip_spaces(text, 3);
        if (letter == 3 || letter == text.size() || !is_letter(text[letter])) return 0;
        Cursor cursor{text, letter + 1};
        cursor.white().optional(':');
        return cursor.white().at;
    }
    for (const std::string_view word : {"equation", "equations", "value"}) {
        if (!word_at(text, 0, word)) continue;
        if (const std::size_t end = after_equation_word(text, word.size())) return end;
    }
    return 0;
}

std::string degrees_to_radians(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!word_starts(text, at) || !(text_at(text, at, "sin") || text_at(text, at, "cos") || text_at(text, at, "tan"))) {
            continue;
        }
        Cursor cursor{text, at + 3};
        cursor.white().byte('(').white();
        const std::size_t angle = cursor.at;
        if (!cursor.ok || !signed_decimal(cursor, true)) continue;
        const std::size_t angle_end = cursor.at;
        cursor.white().byte(')').white();
        if (!cursor.ok) continue;
        std::size_t end = npos;
        for (const std::string_view unit : {"degrees", "degree", "deg", "\u00B0"}) {
            if (text_at(text, cursor.at, unit)) {
                end = cursor.at + unit.size();
                break;
            }
        }
        if (end == npos) continue;
        out.append(text.substr(copied, at - copied)).append(text.substr(at, 3)).append("((");
        out.append(text.substr(angle, angle_end - angle)).append(")*pi/180)");
        copied = end;
        at = end - 1;
    }
    return out.append(text.substr(copied));
}

std::optional<FormMatch> next_variable_count(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!word_starts(text, at)) continue;
        if (word_at(text, at, "vars")) {
            Cursor cursor{text, at + 4};
            cursor.white().byte('=').white();
            const std::size_t count = cursor.at;
            if (cursor.ok && skip_digits(text, count) > count) {
                const std::size_t end = skip_digits(text, count);
                return FormMatch{at, end, text.substr(count, end - count)};
            }
        } else if (is_digit(text[at])) {
            const std::size_t count_end = skip_digits(text, at);
            std::size_t word = count_end;
            while (byte_at(text, word, ' ') || byte_at(text, word, '-')) ++word;
            if (word > count_end && word_at(text, word, "variable")) {
                std::size_t end = word + 8;
                if ((byte_at(text, end, 's') || byte_at(text, end, 'S'))) ++end;
                if (word_ends(text, end)) return FormMatch{at, end, text.substr(at, count_end - at)};
            }
            at = count_end - 1;  // no other word starts inside the number
        }
    }
    return std::nullopt;
}

std::optional<FormMatch> next_variable_list(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if ((text[at] != 'F' && text[at] != 'f') || !word_starts(text, at)) continue;
        Cursor cursor{text, at + 1};
        cursor.white().byte('(');
        if (!cursor.ok) continue;
        const std::size_t inside = cursor.at;
        while (cursor.at < text.size() && (is_word(text[cursor.at]) || text[cursor.at] == ',' || text[cursor.at] == ' ')) {
            ++cursor.at;
        }
        if (cursor.at > inside && byte_at(text, cursor.at, ')')) {
            return FormMatch{at, cursor.at + 1, text.substr(inside, cursor.at - inside)};
        }
    }
    return std::nullopt;
}

std::optional<FormMatch> next_term_list(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (!word_starts(text, at) || !(word_at(text, at, "minterm") || word_at(text, at, "maxterm"))) continue;
        std::size_t end = at + 7;
        if (byte_at(text, end, 's') || byte_at(text, end, 'S')) ++end;
        return condition_list(text, at, end);
    }
    return std::nullopt;
}

std::optional<FormMatch> next_dont_cares(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if ((text[at] != 'D' && text[at] != 'd') || !word_starts(text, at)) continue;
        std::size_t end = at + 1;
        if (byte_at(text, end, 'c') || byte_at(text, end, 'C')) {
            ++end;
        } else if (const std::size_t care = dont_care_end(text, at)) {
            end = care;
        }
        return condition_list(text, at, end);
    }
    return std::nullopt;
}

}  // namespace vantrel::interpret
