// The structured value that every workbench tool reads its request documents into and builds
// its answers from, with a strict bounded reader and a compact writer.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/json_writer.hpp"

namespace vantrel::workbench {

class Json {
public:
    using Array = std::vector<Json>;
    // Members in ascending byte order of their names; the transparent comparator allows
    // lookups by std::string_view without building a string.
    using Object = std::map<std::string, Json, std::less<>>;
    // The alternatives in this order: null, boolean, number (always finite), text, list, object.
    using Value = std::variant<std::nullptr_t, bool, double, std::string, Array, Object>;

    // The value held; open to callers that test the alternative and read it directly.
    Value value;

    // The byte limit that every caller passes to parse.
    static constexpr unsigned long byte_limit = 32768;

    Json() = default;
    // Copies and moves are defined out of line: inlined into callers that build objects from
    // brace lists, the variant's copy trips a false uninitialised-use warning of some compilers.
    Json(const Json& other);
    Json(Json&& other) noexcept;
    Json& operator=(const Json& other);
    Json& operator=(Json&& other) noexcept;
    ~Json();

    Json(std::nullptr_t) {}
    Json(bool flag) : value(flag) {}
    // Throws "Non-finite number in structured result" for NaN and infinities.
    Json(double number);
    // Integers are stored as numbers (through Json(double)).
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Json(T number) : Json(static_cast<double>(number)) {}
    Json(const char* text) : value(std::string(text)) {}
    Json(const std::string& text) : value(text) {}
    Json(std::string&& text) : value(std::move(text)) {}
    Json(const Array& list) : value(list) {}
    Json(Array&& list) : value(std::move(list)) {}
    Json(const Object& object) : value(object) {}
    Json(Object&& object) : value(std::move(object)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool is_boolean() const { return std::holds_alternative<bool>(value); }
    bool is_number() const { return std::holds_alternative<double>(value); }
    bool is_string() const { return std::holds_alternative<std::string>(value); }
    bool is_array() const { return std::holds_alternative<Array>(value); }
    bool is_object() const { return std::holds_alternative<Object>(value); }

    // Strict accessors; each throws std::runtime_error when the value is of another kind.
    // Throws "Expected text".
    const std::string& string() const;
    // Throws "Expected a finite number".
    double number() const;
    // A number in [lo, hi] without fractional part. Throws "Expected a finite number" for a
    // non-number and "Integer must be between <lo> and <hi>" otherwise (range tested first).
    int integer(int lo, int hi) const;
    // Throws "Expected true or false".
    bool boolean() const;
    // Throws "Expected a list".
    const Array& array() const;
    // Throw "Expected an object".
    const Object& object() const;
    Object& object();

    // The member named `key`, or nullptr when absent. Throws "Expected an object" for a
    // non-object (never nullptr for one).
    const Json* find(std::string_view key) const;
    // Throws "Expected an object"; "Missing field: <key>" when absent.
    const Json& at(std::string_view key) const;
    // The member's text, or `fallback` when absent; a present member of another kind
    // (null included) throws "Expected text".
    std::string text(std::string_view key, std::string fallback) const;
    // The member's number, or `fallback` when absent; a present member of another kind
    // (null included) throws "Expected a finite number".
    double numeric(std::string_view key, double fallback) const;
    // Requires an object whose every member name is listed; the smallest unlisted name throws
    // "Unknown field: <name>". Listed names may be absent.
    void only(std::initializer_list<std::string_view> keys) const;

    // Reads one strict JSON document of at most `limit` bytes, 12,000 values and 16 levels of
    // nesting below the top value. Throws std::runtime_error with a fixed message on refusal.
    static Json parse(std::string_view text, unsigned long limit = byte_limit);

    // Compact JSON without whitespace; numbers with 17 significant digits, object members in
    // ascending byte order of their names.
    std::string dump() const;
    // The same text, written as the writer's next value.
    void write(JsonWriter& out) const;

    bool operator==(const Json& other) const = default;
};

}  // namespace vantrel::workbench
