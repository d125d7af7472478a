#include "engine/interpret/normalise.hpp"

#include "engine/core/chars.hpp"
#include "engine/core/scan.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/forms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::interpret {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Strips the first listed prefix that the lower-cased text starts with, trims, and starts
// over from the first prefix until none applies. `removed`, when given, is set when a prefix
// starting with `watched` was among those stripped.
template <std::size_t N>
std::string strip_prefixes(std::string text, const std::array<std::string_view, N>& prefixes,
                           std::string_view watched = {}, bool* removed = nullptr) {
    bool again = true;
    while (again) {
        again = false;
        const std::string lowered = lower(text);
        for (const std::string_view prefix : prefixes) {
            if (lowered.starts_with(prefix)) {
                if (removed != nullptr && !watched.empty() && prefix.starts_with(watched)) *removed = true;
                text = trim(text.substr(prefix.size()));
                again = true;
                break;
            }
        }
    }
    return text;
}

// Length of the superscript character that starts at text[i] and its ASCII form, or 0.
std::pair<std::size_t, char> superscript_at(const std::string& text, std::size_t i) {
    static constexpr std::array<std::pair<std::string_view, char>, 11> table{{
        {"\u2070", '0'}, {"\u00B9", '1'}, {"\u00B2", '2'}, {"\u00B3", '3'},
        {"\u2074", '4'}, {"\u2075", '5'}, {"\u2076", '6'}, {"\u2077", '7'},
        {"\u2078", '8'}, {"\u2079", '9'}, {"\u207B", '-'},
    }};
    const std::string_view rest = std::string_view(text).substr(i);
    for (const auto& [symbol, ascii] : table) {
        if (rest.starts_with(symbol)) return {symbol.size(), ascii};
    }
    return {0, '\0'};
}

// True when a word that ends at `end` ends on a word boundary.
bool word_ends_at(const std::string& text, std::size_t end) {
    return end >= text.size() || !is_word(text[end]);
}

// Rewrites percentages the way the patterns
//   ([0-9]+(?:\.[0-9]+)?)\s*(?:%|percent)\s*of\b   -> ($1/100)*   (with_of)
//   ([0-9]+(?:\.[0-9]+)?)\s*(?:%|percent\b)         -> ($1/100)
// would with a replace-all, but in one linear pass: a backtracking matcher spends quadratic
// time on a long run of digits that no percent sign follows.
std::string rewrite_percentages(const std::string& text, bool with_of) {
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        const std::size_t run_end = skip_digits(text, i);
        std::size_t number_end = run_end;
        if (number_end + 1 < text.size() && text[number_end] == '.' && is_digit(text[number_end + 1])) {
            number_end = skip_digits(text, number_end + 1);
        }
        const std::size_t p = skip_spaces(text, number_end);
        const std::string_view rest = std::string_view(text).substr(p);
        std::size_t match_end = std::string::npos;
        if (with_of) {
            std::size_t q = std::string::npos;
            if (rest.starts_with("%")) {
                q = p + 1;
            } else if (rest.starts_with("percent")) {
                q = p + 7;
            }
            if (q != std::string::npos) {
                q = skip_spaces(text, q);
                if (std::string_view(text).substr(q).starts_with("of") && word_ends_at(text, q + 2)) {
                    match_end = q + 2;
                }
            }
        } else if (rest.starts_with("%")) {
            match_end = p + 1;
        } else if (rest.starts_with("percent") && word_ends_at(text, p + 7)) {
            match_end = p + 7;
        }
        if (match_end == std::string::npos) {
            // A start inside the same digit run sees the same continuation, so it fails too.
            i = run_end;
            continue;
        }
        out.append(text, copied, i - copied);
        out += '(';
        out.append(text, i, number_end - i);
        out += with_of ? "/100)*" : "/100)";
        i = copied = match_end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// End of the number at i, written (\d+(\.\d*)?|\.\d+)(e[+-]?\d+)?, or i when none starts there.
std::size_t number_end(const std::string& text, std::size_t i) {
    std::size_t end = i;
    if (i < text.size() && is_digit(text[i])) {
        end = skip_digits(text, i);
        if (end < text.size() && text[end] == '.') end = skip_digits(text, end + 1);
    } else if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
        end = skip_digits(text, i + 1);
    } else {
        return i;
    }
    std::size_t exponent = end;
    if (exponent < text.size() && text[exponent] == 'e') {
        ++exponent;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < text.size() && is_digit(text[exponent])) return skip_digits(text, exponent);
    }
    return end;
}

// End of the name at i when a product may hold it (pi, e or a one-letter variable), else i.
// Longer words ("degrees", "and", another function's name) end a product.
std::size_t name_end(const std::string& text, std::size_t i) {
    std::size_t end = i;
    while (end < text.size() && is_letter(text[end])) ++end;
    const std::string_view name(text.data() + i, end - i);
    return name.size() == 1 || name == "pi" ? end : i;
}

// End of the parenthesised group that opens at i, or i when none is closed.
std::size_t group_end(const std::string& text, std::size_t i) {
    if (i >= text.size() || text[i] != '(') return i;
    std::size_t depth = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] == '(') {
            ++depth;
        } else if (text[j] == ')' && --depth == 0) {
            return j + 1;
        }
    }
    return i;
}

std::size_t atom_end(const std::string& text, std::size_t i) {
    if (const std::size_t end = number_end(text, i); end != i) return end;
    if (const std::size_t end = name_end(text, i); end != i) return end;
    return group_end(text, i);
}

std::size_t skip_sign(const std::string& text, std::size_t i) {
    return i < text.size() && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

// End of the atom at i with the powers that follow it (x^2, 2^-1^2), or i.
std::size_t factor_end(const std::string& text, std::size_t i) {
    std::size_t end = atom_end(text, i);
    if (end == i) return i;
    for (;;) {
        std::size_t next = skip_spaces(text, end);
        if (next >= text.size() || text[next] != '^') return end;
        next = skip_sign(text, skip_spaces(text, next + 1));
        const std::size_t after = atom_end(text, next);
        if (after == next) return end;
        end = after;
    }
}

// End of the product or quotient of factors that starts at i, or i. Factors are joined by '*'
// or '/' or, as the calculator multiplies implicitly, by a name or a parenthesis that follows
// directly; a top-level + or -, a comma, any other byte or the end closes the product.
std::size_t product_end(const std::string& text, std::size_t i) {
    std::size_t end = factor_end(text, i);
    if (end == i) return i;
    for (;;) {
        std::size_t next = skip_spaces(text, end);
        if (next < text.size() && (text[next] == '*' || text[next] == '/')) {
            next = skip_sign(text, skip_spaces(text, next + 1));
        } else if (next >= text.size() || (text[next] != '(' && name_end(text, next) == next)) {
            return end;
        }
        const std::size_t after = factor_end(text, next);
        if (after == next) return end;
        end = after;
    }
}

// End of the operand that starts at i, or i: a number, a name or a bracketed group with its
// powers, and the names and groups written against it without a blank. A coefficient written
// against its variable is one operand, as on paper and on a calculator's display: "sin 2x" is
// sin(2x) and "sqrt 2pi" is sqrt(2pi); a blank, '*' or '/' ends it ("sqrt 2 x" is sqrt(2) x).
std::size_t operand_end(const std::string& text, std::size_t i) {
    std::size_t end = factor_end(text, i);
    if (end == i) return i;
    while (end < text.size() && (text[end] == '(' || name_end(text, end) != end)) {
        const std::size_t after = factor_end(text, end);
        if (after == end) break;
        end = after;
    }
    return end;
}

// True when an argument that ends at `end` ends on a word boundary, as \b would test it.
bool ends_on_boundary(const std::string& text, std::size_t end) { return end >= text.size() || !is_word(text[end]); }

constexpr std::string_view radical = "\u221A";
constexpr std::array<std::string_view, 8> function_names{"sqrt", "sin", "cos", "tan", "ln", "log", "abs", "exp"};

bool is_function_name(std::string_view word) {
    for (const std::string_view name : function_names) {
        if (name == word) return true;
    }
    return false;
}

// Length of the function name that starts at i, else 0: one of the calculator's names as a
// whole word followed by white space, or the radical sign anywhere ("2√3").
std::size_t function_name_at(const std::string& text, std::size_t i) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with(radical)) return radical.size();
    if (i > 0 && is_word(text[i - 1])) return 0;
    for (const std::string_view name : function_names) {
        if (rest.starts_with(name) && name.size() < rest.size() && is_space(rest[name.size()])) return name.size();
    }
    return 0;
}

// True when the product from i to `end` is an angle written as a multiple or fraction of pi:
// numbers and one pi joined by '*', '/', blanks or juxtaposition, pi not divided by ("pi/2",
// "3pi/4", "2*pi/3", "pi / 6"). Textbooks write sin π/6 for the angle π/6, so a trigonometric
// name takes such a product whole.
bool is_pi_angle(const std::string& text, std::size_t i, std::size_t end) {
    int pis = 0;
    bool divided = false;
    while (i < end) {
        std::size_t after = number_end(text, i);
        if (after == i) {
            after = name_end(text, i);
            if (divided || std::string_view(text).substr(i, after - i) != "pi") return false;
            ++pis;
        }
        i = skip_spaces(text, after);
        divided = i < end && text[i] == '/';
        if (i < end && (text[i] == '*' || divided)) i = skip_spaces(text, i + 1);
    }
    return pis == 1;
}

bool is_trigonometric(std::string_view name) { return name == "sin" || name == "cos" || name == "tan"; }

// A question text being rewritten, with the span of `source` that each of its bytes was
// written for, so that a reading can quote the words it was made from.
struct Traced {
    struct Origin {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool spoken = false;  // written for a spoken function word ("square root of")
    };
    std::string source;
    std::string text;
    std::vector<Origin> origins;  // one per byte of `text`

    explicit Traced(std::string from) : source(std::move(from)), text(source) {
        origins.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) origins.push_back({i, i + 1, false});
    }

    // `words` over text that is already lower case: the bytes of each replacement stand for
    // the whole words they replace.
    void replace_words(const std::string& word, std::string_view replacement, bool spoken) {
        for (std::size_t at = phrase(text, word); at != std::string::npos; at = phrase(text, word)) {
            const Origin origin{origins[at].begin, origins[at + word.size() - 1].end, spoken};
            text.replace(at, word.size(), replacement);
            const auto first = origins.begin() + static_cast<std::ptrdiff_t>(at);
            origins.erase(first, first + static_cast<std::ptrdiff_t>(word.size()));
            origins.insert(origins.begin() + static_cast<std::ptrdiff_t>(at), replacement.size(), origin);
        }
    }
};

// How the function named at some position takes its argument.
struct Argument {
    std::size_t name = 0;     // length of the name (or of the radical sign)
    std::size_t start = 0;    // the argument's sign, else its first byte
    std::size_t first = 0;    // its first byte after the sign and blanks
    std::size_t operand = 0;  // end of the operand that follows the name
    std::size_t end = 0;      // end of the argument as read
    bool delimited = false;   // a parenthesis right after the name already delimits it
};

// The argument of the function named at i, ignoring a function named at its first byte.
Argument own_argument(const Traced& t, std::size_t i, std::size_t name) {
    const std::string& text = t.text;
    Argument a;
    a.name = name;
    a.start = skip_spaces(text, i + name);
    a.first = skip_spaces(text, skip_sign(text, a.start));
    a.delimited = a.first == a.start && byte_at(text, a.first, '(');
    // The calculator reads "sin (x)^2" as it reads "sin(x)^2": the group is the argument list.
    a.operand = a.delimited ? factor_end(text, a.first) : operand_end(text, a.first);
    // A spoken function word takes the whole product or quotient after it, as it is said:
    // "sine of pi over 6" is sin(pi/6).
    a.end = t.origins[i].spoken && !a.delimited && a.operand != a.first ? product_end(text, a.first) : a.operand;
    return a;
}

// The argument of the function named at i, or nothing when none is named there or it takes
// no argument that the calculator could read (then it is left as written). A function named at
// the argument's start takes the argument of that application ("sin cos x" is sin(cos(x))),
// so a chain of names shares the end of its innermost argument.
std::optional<Argument> argument_at(const Traced& t, std::size_t i) {
    const std::string& text = t.text;
    const std::size_t name = function_name_at(text, i);
    if (name == 0) return std::nullopt;
    Argument a = own_argument(t, i, name);
    std::size_t inner = a.first;
    Argument innermost = a;
    while (!innermost.delimited && inner < text.size()) {
        const std::size_t inner_name = function_name_at(text, inner);
        if (inner_name == 0) break;
        innermost = own_argument(t, inner, inner_name);
        inner = innermost.first;
    }
    if (innermost.operand == innermost.first || !ends_on_boundary(text, innermost.end)) return std::nullopt;
    if (inner != a.first) a.operand = a.end = innermost.end;
    return a;
}

// Puts the argument of every function name followed by blanks, and of the radical sign, in
// parentheses. A name written as on a calculator takes the operand after it (a number, a name
// or a bracketed group, with its powers and the coefficient's names written against it), and
// a leading sign belongs to the operand: "sqrt 2 / 2" is sqrt(2) / 2, "sin -x/2" is
// sin(-x)/2 and "sqrt 2^3" is sqrt(2^3). A spoken function word takes the whole product or
// quotient after it, and so does a trigonometric name whose argument is an angle in multiples
// of pi ("sin -pi/2" is sin(-pi/2), "cos 2pi/3" is cos(2pi/3)). Either way, where the other reading differs (a product or quotient goes
// on after the operand), `readings` gets a sentence naming both, since students write both
// meaning either. A parenthesis right after a name is left to the calculator ("sin (pi)/2"),
// and a function whose argument would end inside a word ("sin 30deg") is left as written. One
// pass with a stack of pending closing parentheses, so nested arguments ("sin 2(cos x)") close
// in order.
std::string parenthesise_arguments(const Traced& t, std::vector<std::string>& readings) {
    const std::string& text = t.text;
    constexpr std::size_t none = std::string::npos;
    // An argument with two readings: where its name, the end of its operand and the end of the
    // whole product landed in `out`, and the words it was read from. An argument read whole (a
    // spoken one, or a typed angle in multiples of pi) closes its parenthesis at the product's
    // end, any other typed one at the operand's.
    struct Reading {
        bool whole = false;
        std::size_t name = 0;
        std::size_t operand = none;
        std::size_t product = none;
        std::size_t quote_begin = 0;
        std::size_t quote_end = 0;
    };
    // A position still to come in the input, and the reading it settles. `order` counts the
    // arguments opened so far: an argument opened after a mark's own closes before the mark.
    struct Pending {
        std::size_t at;     // input position
        std::size_t note;   // index in `notes`, or none
        std::size_t order;  // the arguments opened before this one
    };
    std::vector<Reading> notes;
    std::vector<Pending> closes;  // ends of the open arguments, innermost last
    std::vector<Pending> marks;   // ends of the other readings' operands or products, innermost last
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    std::size_t opened = 0;
    // Closes the arguments that end at i, innermost first, and notes where the readings' other
    // ends fall: after the arguments opened inside the reading, before those around it.
    const auto settle = [&] {
        for (;;) {
            const bool close_here = !closes.empty() && closes.back().at == i;
            const bool mark_here = !marks.empty() && marks.back().at == i;
            if (close_here && (!mark_here || closes.back().order > marks.back().order)) {
                if (const std::size_t note = closes.back().note; note != none) {
                    (notes[note].whole ? notes[note].product : notes[note].operand) = out.size();
                }
                out += ')';
                closes.pop_back();
            } else if (mark_here) {
                Reading& r = notes[marks.back().note];
                (r.whole ? r.operand : r.product) = out.size();
                marks.pop_back();
            } else {
                return;
            }
        }
    };
    while (i < text.size()) {
        settle();
        const std::optional<Argument> a = argument_at(t, i);
        const bool is_radical = std::string_view(text).substr(i).starts_with(radical);
        if (!a || a->delimited) {
            if (a || is_radical) {
                out += is_radical ? "sqrt " : text.substr(i, a->name);
                i += is_radical ? radical.size() : a->name;
            } else {
                out += text[i++];
            }
            continue;
        }
        std::size_t note = none;
        const bool spoken = a->end != a->operand;
        // A typed name's operand that a product or quotient goes on from, within the arguments
        // around it (a chain of names shares its innermost operand and is left alone).
        const std::size_t product = product_end(text, a->first);
        const bool typed_product =
            !spoken && !t.origins[i].spoken && function_name_at(text, a->first) == 0 && product > a->end &&
            ends_on_boundary(text, product) &&
            std::all_of(closes.begin(), closes.end(), [&](const Pending& c) { return product <= c.at; });
        // A typed angle in multiples of pi is taken whole, as a spoken argument is.
        const bool angle = typed_product && is_trigonometric(std::string_view(text).substr(i, a->name)) &&
                           is_pi_angle(text, a->first, product);
        const bool whole = spoken || angle;
        const std::size_t end = angle ? product : a->end;
        if (spoken || typed_product) {
            note = notes.size();
            const std::size_t other = whole ? a->operand : product;
            notes.push_back({whole, out.size(), none, none, t.origins[i].begin, t.origins[(whole ? end : product) - 1].end});
            marks.push_back({other, note, opened});
        }
        out += is_radical ? "sqrt" : text.substr(i, a->name);
        out += '(';
        if (a->first != a->start) out += text[a->start];  // a leading sign keeps no blank after it
        closes.push_back({end, note, opened++});
        i = a->first;
    }
    settle();
    for (const Reading& r : notes) {
        // The two readings, with the closing parenthesis at the product's end or the operand's.
        const std::size_t after = r.operand + (r.whole ? 0 : 1);  // past a typed operand's ')'
        const std::string whole = out.substr(r.name, r.operand - r.name) + out.substr(after, r.product - after) + ")";
        const std::string part = r.whole ? out.substr(r.name, r.operand - r.name) + ")" + out.substr(r.operand, r.product - r.operand)
                                          : out.substr(r.name, r.product - r.name);
        const std::string& read = r.whole ? whole : part;
        const std::string& other = r.whole ? part : whole;
        readings.push_back("Read '" + t.source.substr(r.quote_begin, r.quote_end - r.quote_begin) + "' as " + read +
                           "; for " + other + " write " + other + ".");
    }
    return out;
}

}  // namespace

std::string trim(std::string text) { return vantrel::trim(std::move(text)); }

void replace(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    std::size_t at = text.find(from);
    while (at != std::string::npos) {
        text.replace(at, from.size(), to);
        at = text.find(from, at + to.size());
    }
}

std::string number(double value) {
    if (!std::isfinite(value)) throw std::runtime_error("Input quantity is outside the finite range");
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::size_t phrase(const std::string& text, const std::string& word) {
    std::size_t at = text.find(word);
    while (at != std::string::npos) {
        const bool starts = at == 0 || !is_word(text[at - 1]);
        const std::size_t end = at + word.size();
        if (starts && word_ends_at(text, end)) return at;
        at = text.find(word, at + 1);
    }
    return std::string::npos;
}

void words(std::string& text, const std::string& word, const std::string& replacement) {
    for (std::size_t at = phrase(lower(text), word); at != std::string::npos;
         at = phrase(lower(text), word)) {
        text.replace(at, word.size(), replacement);
    }
}

std::string unicode(std::string text) {
    static constexpr std::array<Pair, 23> symbols{{
        {"\u2212", "-"},   {"\u2013", "-"},   {"\u00D7", "*"},  {"\u00B7", "*"},
        {"\u00F7", "/"},   {"\u03C0", "pi"},  {"\u03B8", "theta"}, {"\u03A9", "Ohm"},
        {"\u00B5", "u"},   {"\u03BC", "u"},   {"\u2019", "'"},  {"\u2032", "'"},
        {"\u2033", "''"},  {"\u00AC", "!"},   {"\u2227", "&"},  {"\u2228", "|"},
        {"\u2295", "^"},   {"\u00A0", " "},   {"\\cdot", "*"},  {"\\times", "*"},
        {"\\pi", "pi"},    {"\\left", ""},    {"\\right", ""},
    }};
    for (const auto& [from, to] : symbols) replace(text, std::string(from), std::string(to));

    std::string out;
    out.reserve(text.size());
    bool in_run = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto [length, ascii] = superscript_at(text, i);
        if (length == 0) {
            in_run = false;
            out += text[i++];
            continue;
        }
        if (!in_run) out += '^';
        in_run = true;
        out += ascii;
        i += length;
    }
    replace(out, "**", "^");
    return out;
}

std::string polite(std::string text) {
    bool asked_to_solve = false;
    return polite(std::move(text), asked_to_solve);
}

std::string polite(std::string text, bool& asked_to_solve) {
    static constexpr std::array<std::string_view, 21> prefixes{
        "please ",  "can you ",  "could you ", "would you ",   "help me ",      "what is ",
        "what's ",  "what are ", "find ",      "calculate ",   "compute ",      "evaluate ",
        "give me ", "show me ",  "solve for x:", "solve for x ", "solve ",       "use ",
        "the following ", "this ", "the ",
    };
    static constexpr std::array<std::string_view, 6> suffixes{
        " step by step", " with steps", " please", " thanks", ", solve for x", " with respect to x",
    };
    text = trim(std::move(text));
    while (!text.empty() && text.back() == '?') text.pop_back();
    text = strip_prefixes(std::move(text), prefixes, "solve", &asked_to_solve);
    for (const std::string_view suffix : suffixes) {
        if (lower(text).ends_with(suffix)) text = trim(text.substr(0, text.size() - suffix.size()));
    }
    text.erase(0, equation_prefix(text));
    return text;
}

std::string fillers(std::string text) {
    static constexpr std::array<std::string_view, 15> prefixes{
        "of ",         "the ",       "following ", "this ",        "matrix ",
        "expression ", "polynomial ", "equation ", "function ",    "to solve ",
        "to simplify ", "with ",     "for ",       ":",            "=",
    };
    return strip_prefixes(trim(std::move(text)), prefixes);
}

std::string number_words(std::string text) {
    static const std::map<std::string, int> small{
        {"zero", 0},     {"one", 1},       {"two", 2},        {"three", 3},     {"four", 4},
        {"five", 5},     {"six", 6},       {"seven", 7},      {"eight", 8},     {"nine", 9},
        {"ten", 10},     {"eleven", 11},   {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14},
        {"fifteen", 15}, {"sixteen", 16},  {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19},
        {"twenty", 20},  {"thirty", 30},   {"forty", 40},     {"fifty", 50},    {"sixty", 60},
        {"seventy", 70}, {"eighty", 80},   {"ninety", 90},
    };
    constexpr std::int64_t largest = 999999999;
    const std::size_t size = text.size();
    const auto letters_end = [&](std::size_t p) {
        while (p < size && is_letter(text[p])) ++p;
        return p;
    };
    const auto word_at = [&](std::size_t from, std::size_t to) { return lower(text.substr(from, to - from)); };

    std::string out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        if (!is_letter(text[i])) {
            out += text[i++];
            continue;
        }
        const std::size_t first_end = letters_end(i);
        const auto first = small.find(word_at(i, first_end));
        if (first == small.end()) {
            out.append(text, i, first_end - i);
            i = first_end;
            continue;
        }
        // 64-bit arithmetic: a multiplier may lift a value just below the limit far beyond
        // 32 bits before the limit check sees it.
        std::int64_t current = first->second;
        std::int64_t total = 0;
        bool pending = false;
        std::size_t position = first_end;
        for (;;) {
            std::size_t start = position;
            while (start < size && (is_blank(text[start]) || text[start] == '-')) ++start;
            std::size_t end = letters_end(start);
            const std::string word = word_at(start, end);
            if (word == "hundred") {
                current = current == 0 ? 100 : current * 100;
                pending = true;
            } else if (word == "thousand") {
                total += current * 1000;
                current = 0;
                pending = true;
            } else if (word == "million") {
                total += current * 1000000;
                current = 0;
                pending = true;
            } else if (const auto unit = small.find(word); unit != small.end()) {
                if (!((current % 100 > 19 && unit->second <= 9) || pending)) break;
                current += unit->second;
                pending = false;
            } else if (word == "and" && pending) {
                std::size_t next = end;
                while (next < size && is_blank(text[next])) ++next;
                const std::size_t next_end = letters_end(next);
                const auto unit = small.find(word_at(next, next_end));
                if (unit == small.end()) break;
                current += unit->second;
                pending = false;
                end = next_end;
            } else {
                break;
            }
            if (total + current > largest) throw std::runtime_error("Spelled-out number exceeds 999999999");
            position = end;
        }
        out += std::to_string(total + current);
        i = position;
    }
    return out;
}

std::string canonical_unit(std::string unit) {
    static const std::map<std::string, std::string> names{
        {"ohm", "Ohm"},           {"ohms", "Ohm"},          {"kiloohm", "kOhm"},      {"kiloohms", "kOhm"},
        {"kilohm", "kOhm"},       {"kilohms", "kOhm"},      {"megohm", "MOhm"},       {"megohms", "MOhm"},
        {"megaohms", "MOhm"},     {"volt", "V"},            {"volts", "V"},           {"amp", "A"},
        {"amps", "A"},            {"ampere", "A"},          {"amperes", "A"},         {"farad", "F"},
        {"farads", "F"},          {"henry", "H"},           {"henries", "H"},         {"second", "s"},
        {"seconds", "s"},         {"sec", "s"},             {"hertz", "Hz"},          {"watt", "W"},
        {"watts", "W"},           {"meter", "m"},           {"meters", "m"},          {"metre", "m"},
        {"metres", "m"},          {"millivolts", "mV"},     {"milliamps", "mA"},      {"milliseconds", "ms"},
        {"microseconds", "us"},   {"microfarads", "uF"},    {"nanofarads", "nF"},     {"picofarads", "pF"},
        {"millihenries", "mH"},   {"microhenries", "uH"},   {"kilometers", "km"},     {"kilometres", "km"},
    };
    static constexpr std::array<std::string_view, 10> bases{
        "ohms", "ohm", "volts", "volt", "farads", "farad", "henries", "henry", "seconds", "second",
    };
    unit = trim(std::move(unit));
    const std::string key = lower(unit);
    if (const auto hit = names.find(key); hit != names.end()) return hit->second;
    for (const std::string_view base : bases) {
        if (!key.ends_with(base) || unit.size() <= base.size()) continue;
        const std::string prefix = unit.substr(0, unit.size() - base.size());
        if (prefix.size() != 1) continue;
        return (prefix == "K" ? std::string("k") : prefix) + canonical_unit(std::string(base));
    }
    return unit;
}

}  // namespace vantrel::interpret

namespace vantrel::interpret {

MathText read_math_text(std::string text) {
    static constexpr std::array<Pair, 28> spoken{{
        {"multiplied by", "*"},
        {"divided by", "/"},
        {"over", "/"},
        {"raised to the power of", "^"},
        {"raised to the power", "^"},
        {"to the power of", "^"},
        {"to the power", "^"},
        {"equals", "="},
        {"equal to", "="},
        {"plus", "+"},
        {"minus", "-"},
        {"negative", "-"},
        {"times", "*"},
        {"squared", "^2"},
        {"cubed", "^3"},
        {"square root of", "sqrt"},
        {"square root", "sqrt"},
        {"natural log of", "ln"},
        {"natural logarithm of", "ln"},
        {"sine of", "sin"},
        {"cosine of", "cos"},
        {"tangent of", "tan"},
        {"log of", "log"},
        {"sin of", "sin"},
        {"cos of", "cos"},
        {"tan of", "tan"},
        {"sqrt of", "sqrt"},
        {"ln of", "ln"},
    }};
    Traced traced(number_words(lower(unicode(std::move(text)))));
    // The function names written for spoken words are marked, so that their argument is read
    // as said.
    for (const auto& [word, symbol] : spoken) traced.replace_words(std::string(word), symbol, is_function_name(symbol));
    MathText result;
    result.text = parenthesise_arguments(traced, result.readings);
    result.text = degrees_to_radians(result.text);
    result.text = rewrite_percentages(result.text, true);
    result.text = rewrite_percentages(result.text, false);
    result.text = trim(std::move(result.text));
    return result;
}

}  // namespace vantrel::interpret

namespace vantrel {

std::string normalize_math_text(std::string text) { return interpret::read_math_text(std::move(text)).text; }

}  // namespace vantrel
