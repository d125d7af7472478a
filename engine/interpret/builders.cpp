#include "engine/interpret/builders.hpp"

#include "engine/core/chars.hpp"
#include "engine/core/scan.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/forms.hpp"
#include "engine/interpret/normalise.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vantrel::interpret {
namespace {

// True when the bracket that the first byte opens is closed by the last byte.
bool closes_at_end(const std::string& text, char open, char close) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == open) ++depth;
        if (text[i] == close) --depth;
        if (depth == 0) return i + 1 == text.size();
    }
    return false;
}

// Replaces every "]" and "[" with only white space and at most one ',' or ';' between them
// by ";" (the rows "[1, 2], [3, 4]" meet there), as the pattern \]\s*[,;]?\s*\[ would with a
// replace-all, in one linear pass; a backtracking matcher is quadratic in a long run of
// blanks after a "]".
std::string join_bracketed_rows(const std::string& text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ']') continue;
        std::size_t p = skip_spaces(text, i + 1);
        if (p < text.size() && (text[p] == ',' || text[p] == ';')) p = skip_spaces(text, p + 1);
        if (p >= text.size() || text[p] != '[') continue;
        out.append(text, copied, i - copied);
        out += ';';
        copied = p + 1;
        i = p;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// True when every byte is a blank or one of `allowed`.
bool only(const std::string& text, std::string_view allowed) {
    for (const char c : text) {
        if (!is_blank(c) && allowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// One bound of an index or range: one or two decimal digits.
int read_index(const std::string& part) {
    if (part.empty()) fail("Minterm indices must be nonnegative integers");
    for (const char c : part) {
        if (!is_digit(c)) fail("Minterm indices must be nonnegative integers");
    }
    if (part.size() > 2) fail("K-map index exceeds the 6-variable range");
    return std::stoi(part);
}

}  // namespace

std::string matrix(std::string text) {
    text = fillers(trim(std::move(text)));
    text.erase(0, matrix_name(text));
    for (const char* environment : {"\\begin{bmatrix}", "\\end{bmatrix}", "\\begin{pmatrix}", "\\end{pmatrix}"}) {
        replace(text, environment, "");
    }
    replace(text, "\\\\", ";");
    replace(text, "&", ",");

    if (!text.empty()) {
        int depth = 0;
        for (const char c : text) {
            if (c == '[' && ++depth > 3) fail("Matrix brackets are nested too deeply");
            if (c == ']' && --depth < 0) fail("Unbalanced matrix brackets");
        }
        if (depth != 0) fail("Unbalanced matrix brackets");
    }

    while (text.size() >= 2) {
        if (text.front() == '[' && text.back() == ']' && closes_at_end(text, '[', ']')) {
            text = trim(text.substr(1, text.size() - 2));
            continue;
        }
        // A single row in parentheses keeps them: only a parenthesised matrix loses its pair.
        if (text.front() == '(' && text.back() == ')' && closes_at_end(text, '(', ')') &&
            text.find(';') != std::string::npos) {
            text = trim(text.substr(1, text.size() - 2));
        }
        break;
    }

    text = join_bracketed_rows(text);
    replace(text, "[", "");
    replace(text, "]", "");
    replace(text, "\r", "");
    replace(text, "\n", ";");
    while (text.find(";;") != std::string::npos) replace(text, ";;", ";");
    text = trim(std::move(text));
    if (!text.empty() && text.back() == ';') text.pop_back();
    return text;
}

std::string numeric_tuple(std::string text, std::size_t count) {
    replace(text, ",", " ");
    std::istringstream in(text);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        double value = 0.0;
        if (!(in >> value) || !std::isfinite(value)) {
            fail("Expected exactly " + std::to_string(count) + " finite numeric parameters");
        }
        if (i != 0) out += ' ';
        out += number(value);
    }
    std::string extra;
    if (in >> extra) fail("Unexpected trailing parameter or condition: " + extra);
    return out;
}

std::map<std::string, std::string> fields(std::string text) {
    text = number_words(std::move(text));
    const std::size_t size = text.size();

    std::map<std::string, std::string> result;
    std::size_t value_end = 0;
    // Names are found one after another, each after the end of the previous name's sign;
    // a name inside the previous value is passed over.
    for (std::optional<FormMatch> match = next_field(text, 0); match; match = next_field(text, match->end)) {
        const std::size_t start = match->begin;
        if (start < value_end) continue;
        const std::size_t after = match->end;

        const char* number_start = text.c_str() + after;
        char* number_stop = nullptr;
        const double value = std::strtod(number_start, &number_stop);
        if (number_stop == number_start || !std::isfinite(value)) fail("Each named parameter needs a finite number");
        const std::size_t number_end = after + static_cast<std::size_t>(number_stop - number_start);

        // A word after the number is its unit unless it begins the next parameter's name.
        std::size_t end = number_end;
        std::size_t word = number_end;
        while (word < size && is_blank(text[word])) ++word;
        std::size_t word_end = word;
        while (word_end < size && is_letter(text[word_end])) ++word_end;
        if (word_end > word && text.compare(word, word_end - word, "and") != 0) {
            std::size_t next = word_end;
            while (next < size && is_blank(text[next])) ++next;
            const bool names_next = next < size && (text[next] == '=' || text[next] == ':' || is_digit(text[next]));
            if (!names_next) end = word_end;
        }

        std::string key = lower(std::string(match->part));
        if (result.contains(key)) fail("A parameter is supplied more than once");
        std::string gap = lower(text.substr(value_end, start - value_end));
        for (const char* ignorable : {"and", "with", "given"}) words(gap, ignorable, "");
        if (!only(gap, ",:;")) fail("Unrecognized text between named parameters: " + trim(gap));

        result.emplace(std::move(key), trim(text.substr(after, end - after)));
        value_end = end;
    }
    if (!result.empty()) {
        std::string rest = lower(text.substr(value_end));
        words(rest, "and", "");
        if (!only(rest, ",;")) fail("Unrecognized text after named parameters: " + trim(rest));
    }
    return result;
}

std::vector<int> index_list(std::string text) {
    replace(text, ",", " ");
    replace(text, ";", " ");
    std::istringstream in(text);
    std::vector<int> indices;
    std::string word;
    while (in >> word) {
        const std::size_t dash = word.find('-', 1);
        const int start = read_index(dash == std::string::npos ? word : word.substr(0, dash));
        const int end = dash == std::string::npos ? start : read_index(word.substr(dash + 1));
        if (end > 63 || end < start) fail("K-map ranges must be increasing and between 0 and 63");
        for (int index = start; index <= end; ++index) indices.push_back(index);
    }
    return indices;
}

std::string join_indices(const std::vector<int>& indices) {
    std::string out;
    for (const int index : indices) {
        if (!out.empty()) out += ',';
        out += std::to_string(index);
    }
    return out;
}

}  // namespace vantrel::interpret
