// The one JSON writer: compact text (or a readable layout for the corpus summaries), object
// members in the order they are written. Every document the system answers (bundles, charts,
// catalog, records, corpus files) is written through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/plain_text.hpp"

namespace vantrel {

class JsonWriter {
public:
    // A member name fixed when the program is built (a chart's "real", "imag"), its quoted forms
    // made then: writing it copies a few bytes, where a name known only at run time is checked
    // for bytes to escape each time. Only plain short names (at most 16 bytes of ASCII that need
    // no escape) can be made, as a constant: any other fails to compile.
    class Name {
    public:
        template <std::size_t N>
        explicit consteval Name(const char (&text)[N]) : text_(text, N - 1) {
            if (N - 1 > 16) throw "a Name is at most 16 bytes";
            for (std::size_t i = 0; i + 1 < N; ++i) {
                const char c = text[i];
                if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') throw "a Name needs no escape";
            }
            quoted_size_ = fill(quoted_, false);
            escaped_size_ = fill(escaped_, true);
        }
        std::string_view text() const { return text_; }

    private:
        friend class JsonWriter;
        // "<name>": in a document, \"<name>\": in a string body.
        consteval std::uint8_t fill(std::array<char, 24>& out, bool body) const {
            std::size_t n = 0;
            if (body) out[n++] = '\\';
            out[n++] = '"';
            for (const char c : text_) out[n++] = c;
            if (body) out[n++] = '\\';
            out[n++] = '"';
            out[n++] = ':';
            return static_cast<std::uint8_t>(n);
        }

        std::string_view text_;
        std::array<char, 24> quoted_{};
        std::array<char, 24> escaped_{};
        std::uint8_t quoted_size_ = 0;
        std::uint8_t escaped_size_ = 0;
    };

    // Appends to `out`. With `as_string_body` every byte is escaped once more, as inside a JSON
    // string, so that a whole document can be written straight into a string member of another
    // (a chart inside a bundle) without a second pass over it.
    //
    // Small pieces are gathered in the writer and moved to `out` in blocks: `out` holds all that
    // was written whenever no container is open (after each complete value) and once the writer
    // is gone; read it in between only after flush().
    explicit JsonWriter(std::string& out, bool as_string_body = false) : JsonWriter(out, as_string_body, false) {}
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // A readable document for people and line-based tools: a blank after every colon and
    // comma, and the containers opened with begin_object_lines/begin_array_lines put each
    // element on a line of its own, indented two blanks per level; their closing bracket
    // follows a line feed when they hold anything and is indented to their own level.
    static JsonWriter readable(std::string& out) { return JsonWriter(out, false, true); }

    // Moves what is gathered to the string.
    void flush() {
        if (pos_ != stage_.data()) {
            out_.append(stage_.data(), static_cast<std::size_t>(pos_ - stage_.data()));
            pos_ = stage_.data();
        }
    }

    // Containers; at most 64 levels deep (a deeper one is a programming error: std::logic_error).
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // Containers of a readable writer that put each element on a line of its own.
    JsonWriter& begin_object_lines();
    JsonWriter& begin_array_lines();
    // The name of the next member of the open object.
    JsonWriter& key(std::string_view name) {
        value_start();
        if (name.size() <= 16 && !readable_ && is_plain_short_text(name)) {
            // The common key (a short name in a compact document): quotes and colon in one piece.
            char* p = quoted_plain(room(22), name);
            *p++ = ':';
            pos_ = p;
            after_key_ = true;
            return *this;
        }
        return escaped_key(name);
    }
    JsonWriter& key(const Name& name) {
        if (readable_) return key(name.text());
        // The separator and the name in one piece.
        pos_ = name_block(compact_separator(room(25)), name);
        after_key_ = true;
        return *this;
    }

    // A string value, escaped as json_escape does (invalid UTF-8 becomes U+FFFD).
    JsonWriter& string(std::string_view text) {
        if (text.size() > 16 || !is_plain_short_text(text)) return escaped_string_value(text);
        // The common string (a short name): quotes and text in one piece.
        value_start();
        pos_ = quoted_plain(room(20), text);
        value_end();
        return *this;
    }
    // A number in general notation with `digits` significant digits (as %.<digits>g), negative
    // zero as 0; 17 digits read back exactly. Throws "Non-finite numerical result" for NaN and
    // infinities.
    JsonWriter& number(double value, int digits = 17);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& unsigned_integer(std::uint64_t value);
    // A number the caller has already written in JSON number syntax (the engine's 12-digit
    // form, a count), copied as it is.
    JsonWriter& number_text(std::string_view digits);
    // A member of number_object: its name and its value, a number the caller has already
    // written in JSON number syntax.
    struct NumberMember {
        const Name* name;
        std::string_view digits;
    };
    // An object of such members, as begin_object, key(name).number_text(digits) for each member
    // and end_object write it: in one piece where the document is compact and the object small
    // (at most four members of at most 32 bytes each), which a chart's quantities are.
    JsonWriter& number_object(std::initializer_list<NumberMember> members);
    // A string whose body the caller has escaped by a contract of its own (the corpus rows),
    // written between quotes as it is (in a string body, escaped once more like the rest).
    JsonWriter& escaped_string(std::string_view body);
    // A finished JSON value written by another JsonWriter (a record kept as text), copied as
    // it is (in a string body, escaped once more like the rest).
    JsonWriter& json_text(std::string_view json);
    JsonWriter& boolean(bool flag);
    JsonWriter& null();
    // A string whose text is the JSON document that `write` writes, written straight in as the
    // string's body (not in a writer that is itself writing a string body).
    JsonWriter& document_string(const std::function<void(JsonWriter&)>& write);

    // Writes the elements [0, count) of the open array, element i by write(w, i), one after
    // another on the calling thread: `write` is called only from that thread, may touch what the
    // caller owns, and its exceptions pass straight on. Long arrays are written no differently:
    // each request is served on one thread, and helper threads cost more than they saved once
    // several requests are served at a time.
    JsonWriter& elements(std::size_t count, const std::function<void(JsonWriter&, std::size_t)>& write);

    // Shorthands for key(name) followed by the value.
    JsonWriter& member(std::string_view name, std::string_view text) { return key(name).string(text); }
    JsonWriter& member(std::string_view name, const char* text) { return key(name).string(text); }
    JsonWriter& member(std::string_view name, double value, int digits = 17) { return key(name).number(value, digits); }
    JsonWriter& member(std::string_view name, bool flag) { return key(name).boolean(flag); }
    JsonWriter& member(const Name& name, std::string_view text) {
        if (readable_ || text.size() > 16 || !is_plain_short_text(text)) return key(name).string(text);
        // The common member of a chart (a part's name, a node's): separator, name and string in
        // one piece.
        pos_ = quoted_plain(name_block(compact_separator(room(45)), name), text);
        value_end();
        return *this;
    }

private:
    static constexpr std::size_t stage_size = 1024;
    // The largest piece put whole into the gathering buffer; longer texts go straight to the string.
    static constexpr std::size_t piece_limit = 192;

    JsonWriter(std::string& out, bool as_string_body, bool readable)
        : out_(out), body_(as_string_body), readable_(readable) {}

    // Room for `n` (at most piece_limit) more bytes at pos_.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(stage_.data() + stage_size - pos_) < n) flush();
        return pos_;
    }
    void put(char c) {
        room(1);
        *pos_++ = c;
    }
    void put(std::string_view text);
    // Writes from `p` a plain short text (is_plain_short_text) between quotes, as the document
    // needs them (escaped in a string body); returns the end. Always inlined into key() and
    // string(): a call would cost more than the few bytes it writes.
    [[gnu::always_inline]] char* quoted_plain(char* p, std::string_view text) const {
        if (body_) *p++ = '\\';
        *p++ = '"';
        p = copy_short(p, text);
        if (body_) *p++ = '\\';
        *p++ = '"';
        return p;
    }
    // Writes from `p` the quoted name and its colon, as the document needs them: whole blocks,
    // the padding past the name overwritten by what follows; returns the end.
    [[gnu::always_inline]] char* name_block(char* p, const Name& name) const {
        std::memcpy(p, body_ ? name.escaped_.data() : name.quoted_.data(), 24);
        return p + (body_ ? name.escaped_size_ : name.quoted_size_);
    }
    // value_start() for a compact document, writing its comma (if any) from `p`, which has room
    // for it; returns the end.
    [[gnu::always_inline]] char* compact_separator(char* p) {
        if (after_key_) {
            after_key_ = false;
        } else if (depth_ > 0) {
            bool& filled = filled_[static_cast<std::size_t>(depth_)];
            if (filled) *p++ = ',';
            filled = true;
        }
        return p;
    }
    // Copies `text` (at most 32 bytes) to `p` in two pieces of a fixed size that overlap where
    // the text is not twice their size, without reading past it; returns the end. A copy of a
    // size known only at run time would be a call.
    [[gnu::always_inline]] static char* copy_short(char* p, std::string_view text) {
        const std::size_t n = text.size();
        const char* from = text.data();
        if (n >= 16) {
            std::memcpy(p, from, 16);
            std::memcpy(p + n - 16, from + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(p, from, 8);
            std::memcpy(p + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(p, from, 4);
            std::memcpy(p + n - 4, from + n - 4, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) p[i] = from[i];
        }
        return p + n;
    }
    // After every value: a complete document goes to the string.
    void value_end() {
        if (depth_ == 0) flush();
    }
    // Before every value and key: the separator the open container needs, if any.
    void value_start() {
        if (after_key_) {
            after_key_ = false;
        } else if (readable_) {
            separate_readably();
        } else if (depth_ > 0) {
            bool& filled = filled_[static_cast<std::size_t>(depth_)];
            if (filled) put(',');
            filled = true;
        }
    }
    JsonWriter& escaped_key(std::string_view name);
    // string(text) for any text.
    JsonWriter& escaped_string_value(std::string_view text);
    void separate_readably();
    void open(char bracket, bool lines);
    void close(char bracket);
    void quote_mark();
    // `text` escaped as a string body, once or `twice`, without quotes.
    void put_json_escaped(std::string_view text, bool twice);
    // `text` escaped as a string body (twice in a string-body writer), without quotes.
    void put_escaped(std::string_view text);
    // Text already in JSON form, copied (escaped once more in a string body).
    void put_written(std::string_view text);
    // Two blanks a level: the indentation of a readable document.
    void put_indent(int depth);
    void new_line(int depth);

    std::string& out_;
    bool body_;
    bool readable_;
    bool after_key_ = false;
    int depth_ = 0;
    // Whether the container at each depth already holds an element (a comma comes next), and
    // whether it puts its elements on lines of their own.
    std::array<bool, 64> filled_{};
    std::array<bool, 64> lines_{};
    std::array<char, stage_size> stage_;
    char* pos_ = stage_.data();
};

// A bundle's picture: a JSON document carried as the text of the bundle's "visual" string. It
// is kept escaped, as it stands in the bundle, so that writing the bundle copies it as it is;
// or, for the large charts, kept as the function that writes it, so that it is written once,
// straight into the bundle's text, and not at all for a bundle nobody writes.
class Visual {
public:
    using Write = std::function<void(JsonWriter&)>;

    Visual() = default;
    // The document `json` (finished JSON text), escaped once.
    static Visual from_json(std::string_view json);
    // The document `write` writes whenever the visual's text is needed. `write` must not throw
    // (its caller checks beforehand what it will write) and must write the same document each
    // time. `size_hint` estimates the escaped text's length, for the buffer of the bundle.
    static Visual deferred(Write write, std::size_t size_hint);

    // A writer that writes a document straight into the visual, replacing what it held;
    // `size_hint` estimates the escaped text's length, so that the text is not moved as it grows.
    JsonWriter writer(std::size_t size_hint = 0);
    // The document as JSON text; empty when there is none.
    std::string json() const;
    // The escaped text: the body of the bundle's "visual" string.
    std::string escaped() const;
    // Writes the visual as the string value of the member `w` has just named.
    void write(JsonWriter& w) const;
    bool empty() const { return body_.empty() && !deferred_; }
    // The escaped text's length (the estimate for a deferred document).
    std::size_t size() const { return deferred_ ? size_hint_ : body_.size(); }

    bool operator==(const Visual& other) const { return escaped() == other.escaped(); }

private:
    // The deferred document written out, escaped or as JSON text.
    std::string written(bool escaped) const;

    std::string body_;
    std::shared_ptr<const Write> deferred_;
    std::size_t size_hint_ = 0;
};

// The text a JSON string body stands for: the inverse of json_escape for every escape it writes
// (\" \\ \/ \b \f \n \r \t and \uXXXX, surrogate pairs included). Throws "Invalid JSON string
// escape" for any other backslash sequence or a lone low surrogate, and the Unicode-escape
// messages of decode_escape for a malformed \u escape.
std::string json_unescape(std::string_view body);

}  // namespace vantrel
