// Text and number helpers shared by every engine solver; their output appears byte for byte
// in answers, steps and stored corpora.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// True iff `part` occurs in `text`.
bool contains(std::string_view text, std::string_view part);

// True iff `word` equals one of `words`: the membership test of the domain and topic tables.
bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words);

// Throws std::runtime_error carrying `message`: how readers and solvers refuse input.
[[noreturn]] void fail(const std::string& message);

// The body of a JSON string for `text` (no surrounding quotes). Control bytes are escaped;
// valid UTF-8 is copied unchanged and each invalid byte sequence becomes U+FFFD, so the
// result is always valid UTF-8.
std::string json_escape(std::string_view text);

// True iff `text` is valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with each invalid UTF-8 byte sequence replaced by U+FFFD; valid UTF-8 unchanged.
std::string repair_utf8(std::string_view text);

// Appends json_escape(text) to `out` without building it apart.
void append_json_escaped(std::string& out, std::string_view text);

// Appends json_escape(json_escape(text)): a string inside a document that is itself written as
// the body of a JSON string.
void append_json_escaped_twice(std::string& out, std::string_view text);

// Appends the UTF-8 encoding of the code point `code` (at most U+10FFFF; the caller has
// checked it), for readers that decode \u escapes.
void append_utf8(std::string& out, std::uint32_t code);

// A double quote, json_escape(text), a double quote.
std::string quote(std::string_view text);

// Appends quote(text) to `out` without building it apart.
void append_quoted(std::string& out, std::string_view text);

// `text` fit to stand in a one-line message on standard error, whatever input it quotes: LF,
// CR and TAB written as \n, \r and \t; every other control character (below U+0020, U+007F
// to U+009F) and the line and paragraph separators (U+2028, U+2029) as \u and four hex
// digits; each byte of an invalid UTF-8 sequence (overlong forms and surrogates included) as
// \x and two hex digits. Everything else, backslashes included, is kept, so a text that is
// already one line of valid UTF-8 comes back unchanged and the result always is one.
std::string one_line(std::string_view text);

// `value` itself when finite; otherwise throws pretty()'s "Result is not finite; check the
// domain or reduce the input magnitude", for numbers written beside pretty()'s texts.
double finite_result(double value);

// 12 significant digits in general notation (as %.12g), negative zero as "0".
// Throws "Result is not finite; check the domain or reduce the input magnitude" for NaN and
// infinities.
std::string pretty(double value);

// Appends `value` with `digits` significant digits in general notation (as %.<digits>g in the
// "C" locale), negative zero as "0". Throws "Non-finite numerical result" for NaN and
// infinities.
void append_general(std::string& out, double value, int digits);
// The same text written from `p` on, which has room for 48 bytes; returns its end. Throws as
// append_general does, writing nothing. For a number written into a buffer of the caller's,
// where a string would be grown and filled first.
char* write_general(char* p, double value, int digits);

// ASCII capitals lowered; every other byte unchanged.
std::string lower(std::string text);

// Without leading and trailing space, TAB, LF and CR.
std::string trim(std::string text);

// The pieces between `separator` bytes, each trimmed; empty pieces are kept, so an empty text
// gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator);

// The longest prefix of `text` of at most `max_bytes` bytes that does not end inside a UTF-8
// sequence; for excerpts of user text quoted in messages.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace vantrel
