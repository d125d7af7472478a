/*
 * Turns a topic, a difficulty and a row index into one problem input text for the corpus. One
 * table lists the 55 topics, and another pairs topic names with builder functions. ProblemTemplate
 * picks a builder once, when it is constructed, and falls back to the unit-conversion builder when
 * no name matches. For each row, write derives a Row of numbers from difficulty, index and two
 * draws from the caller's engine, and the builder prints them through the put overloads. The only
 * state carried from row to row is the engine, which advances by two draws per row.
 */
#include "tools/corpus/templates.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::corpus {
namespace {

// Built before main runs (constant initialisation) and never changed.
constexpr std::array<Topic, 55> topic_table{{
    {"algebra", "numeric_evaluation"},
    {"algebra", "simplification"},
    {"algebra", "factorisation"},
    {"algebra", "linear_equations"},
    {"algebra", "quadratic_equations"},
    {"algebra", "trigonometry"},
    {"algebra", "logarithms"},
    {"calculus", "differentiation"},
    {"calculus", "tangent_line"},
    {"calculus", "integration"},
    {"calculus", "definite_integral"},
    {"calculus", "limits"},
    {"calculus", "curve_analysis"},
    {"linear_algebra", "rref"},
    {"linear_algebra", "determinant"},
    {"linear_algebra", "inverse"},
    {"linear_algebra", "linear_system"},
    {"linear_algebra", "multiply"},
    {"linear_algebra", "transpose"},
    {"linear_algebra", "rank"},
    {"linear_algebra", "eigenvalues"},
    {"linear_algebra", "vectors"},
    {"differential_equations", "separable"},
    {"differential_equations", "first_order_linear"},
    {"differential_equations", "exact"},
    {"differential_equations", "bernoulli"},
    {"differential_equations", "homogeneous"},
    {"differential_equations", "second_order_constant_coefficient"},
    {"differential_equations", "initial_value"},
    {"differential_equations", "euler"},
    {"differential_equations", "rk4"},
    {"logic", "number_systems"},
    {"logic", "signed_arithmetic"},
    {"logic", "truth_table"},
    {"logic", "canonical_pos"},
    {"logic", "kmap"},
    {"logic", "combinational"},
    {"logic", "sequential"},
    {"circuit", "voltage_divider"},
    {"circuit", "dc_nodal"},
    {"circuit", "mesh"},
    {"circuit", "source_transform"},
    {"circuit", "superposition"},
    {"circuit", "thevenin"},
    {"circuit", "norton"},
    {"circuit", "maximum_power"},
    {"circuit", "rc_transient"},
    {"circuit", "rl_transient"},
    {"programming", "cpp_trace"},
    {"programming", "branches"},
    {"programming", "loops"},
    {"programming", "arrays"},
    {"programming", "functions"},
    {"programming", "recursion"},
    {"engineering", "unit_conversion"},
}};

}  // namespace

// The numbers one row's template may use.
struct ProblemTemplate::Row {
    int d;  // difficulty index
    int i;  // row index
    int n;  // i + 1
    int f;  // draw bound 10, 20 or 30
    int a;  // first draw
    int b;  // second draw
    // a and n + f act as roots: s is their sum and p their product, so factorisation,
    // quadratic_equations and second_order_constant_coefficient always get whole-number roots.
    int s;  // a + n + f
    int p;  // a * (n + f)
    int k;  // n + d
    int v;  // Boolean variables: 2, 3 or 4
    int w;  // word width: 8, 12 or 16
};

namespace {

using Row = ProblemTemplate::Row;

// n / 1000 with exactly six decimals.
struct Fixed {
    // put_one prints n / 1000.0: n = 5 gives "0.005000", and n = 1234 gives "1.234000".
    int n;
};

// The w low bits of x, most significant first.
struct Bits {
    int w;
    std::uint32_t x;
};

void put_one(std::string& out, std::string_view text) { out += text; }

// Any int fits in 11 characters, so 16 suffices.
void put_one(std::string& out, int value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void put_one(std::string& out, Fixed value) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value.n / 1000.0, std::chars_format::fixed, 6).ptr;
    out.append(buffer, end);
}

// Example: w = 8 and x = 111 give "01101111"; bits of x above w are ignored.
void put_one(std::string& out, Bits bits) {
    for (int bit = bits.w - 1; bit >= 0; --bit) out += ((bits.x >> bit) & 1u) != 0 ? '1' : '0';
}

// Prints each piece left to right through the put_one overload its type selects; string literals
// and std::string both go to the string_view overload.
template <class... Pieces>
void put(std::string& out, const Pieces&... pieces) {
    (put_one(out, pieces), ...);
}

// The disjunction of the minterms of a mask drawn from the row index over the first v letters
// of "ABCD" ("0" when the mask is empty).
void boolean_expression(std::string& out, const Row& r) {
    // Example: v = 2 and i = 0 give rows = 4 and mask = 17 & 15 = 1, so only row 0 is kept and the
    // text is "(!A & !B)".
    const std::uint32_t rows = 1u << r.v;
    // rows is at most 16, so the mask's modulus 2^rows fits in 32 bits.
    const std::uint32_t mask = (7919u * static_cast<std::uint32_t>(r.i) + 17u) & ((1u << rows) - 1u);
    if (mask == 0) {
        out += '0';
        return;
    }
    bool first = true;
    for (std::uint32_t row = 0; row < rows; ++row) {
        if (((mask >> row) & 1u) == 0) continue;
        if (!first) out += " | ";
        first = false;
        out += '(';
        for (int j = 0; j < r.v; ++j) {
            if (j != 0) out += " & ";
            // Letter j reads bit v-1-j of the row number, so A is the most significant bit; a 0
            // bit prints the letter negated.
            if (((row >> (r.v - 1 - j)) & 1u) == 0) out += '!';
            out += "ABCD"[j];
        }
        out += ')';
    }
}

// Each cell takes one base-3 digit of a number drawn from the row index: 1 a minterm, 2 a
// don't-care, 0 neither.
void kmap_text(std::string& out, const Row& r) {
    // Unsigned arithmetic, so a large index wraps modulo 2^32 instead of overflowing.
    std::uint32_t s = 7919u * static_cast<std::uint32_t>(r.i) + 17u;
    std::string minterms;
    std::string dont_care;
    // Digits are taken least significant first for cells 0, 1, 2 and so on, and once s reaches 0
    // the remaining cells get digit 0. Example: v = 2 and i = 0 give s = 17, digits 2, 2, 1, 0,
    // and the text "vars=2; minterms=2; dc=0,1".
    for (int cell = 0; cell < (1 << r.v); ++cell) {
        const std::uint32_t digit = s % 3;
        s /= 3;
        std::string* list = digit == 1 ? &minterms : digit == 2 ? &dont_care : nullptr;
        if (list == nullptr) continue;
        if (!list->empty()) *list += ',';
        put(*list, cell);
    }
    put(out, "vars=", r.v, "; minterms=", minterms, "; dc=", dont_care);
}

void euler_text(std::string& out, const Row& r) { put(out, Fixed{r.n}, " ", r.a, " 0.1 ", r.d + 2); }

// One entry of the lookup table: a topic name and a builder that appends that topic's input for a
// Row.
struct Template {
    std::string_view topic;
    void (*build)(std::string&, const Row&);
};

// Looked up by exact topic name, first match wins; the unit-conversion template follows.
constexpr Template templates[] = {
    {"numeric_evaluation", [](std::string& o, const Row& r) { put(o, r.n, "*(", r.a, "+", r.b, ")"); }},
    {"simplification", [](std::string& o, const Row& r) { put(o, "(", r.n, "x^2-", r.n, ")/(x-1)"); }},
    {"factorisation", [](std::string& o, const Row& r) { put(o, "factor x^2-", r.s, "x+", r.p); }},
    {"linear_equations", [](std::string& o, const Row& r) { put(o, r.n, "x + ", r.a, " = ", r.b); }},
    {"quadratic_equations", [](std::string& o, const Row& r) { put(o, "x^2 - ", r.s, "x + ", r.p, " = 0"); }},
    {"trigonometry",
     [](std::string& o, const Row& r) {
         // d = 0 picks sin, d = 1 picks cos, and any other d picks tan; the argument is n
         // thousandths.
         put(o, r.d == 0 ? "sin(" : r.d == 1 ? "cos(" : "tan(", r.n, "/1000)");
     }},
    {"logarithms",
     [](std::string& o, const Row& r) {
         // d = 0 gives log(n), d = 1 gives ln(n), and any other d gives ln of n thousandths.
         if (r.d == 0) put(o, "log(", r.n, ")");
         else if (r.d == 1) put(o, "ln(", r.n, ")");
         else put(o, "ln(", r.n, "/1000)");
     }},
    {"differentiation", [](std::string& o, const Row& r) { put(o, r.n, "x^", r.d + 2); }},
    {"tangent_line", [](std::string& o, const Row& r) { put(o, r.n, "x^2;at=", r.a); }},
    {"integration", [](std::string& o, const Row& r) { put(o, "integrate ", r.n, "x^", r.d + 1, " dx"); }},
    {"definite_integral", [](std::string& o, const Row& r) { put(o, "integrate ", r.n, "x^2 from 0 to ", r.d + 2); }},
    {"limits",
     [](std::string& o, const Row& r) { put(o, "limit (x^2-", r.k * r.k, ")/(x-", r.k, ") as x -> ", r.k); }},
    {"curve_analysis", [](std::string& o, const Row& r) { put(o, r.n, "x^", r.d + 2); }},
    {"rref",
     [](std::string& o, const Row& r) {
         // In each matrix row, the third column is the sum of the first two.
         put(o, r.n, ",", r.a, ",", r.n + r.a, ";", r.a, ",", r.b, ",", r.a + r.b);
     }},
    {"determinant", [](std::string& o, const Row& r) { put(o, r.n, ",", r.a, ";", r.b, ",", r.n); }},
    {"inverse", [](std::string& o, const Row& r) { put(o, r.n, ",1;-1,", r.a); }},
    {"linear_system", [](std::string& o, const Row& r) { put(o, "1,1,", r.n + r.a, ";1,-1,", r.n - r.a); }},
    {"multiply", [](std::string& o, const Row& r) { put(o, r.n, ",2;3,", r.a, "|2,0;1,", r.b); }},
    {"transpose", [](std::string& o, const Row& r) { put(o, r.n, ",", r.a, ";", r.b, ",", r.n); }},
    {"rank", [](std::string& o, const Row& r) { put(o, r.n, ",", r.a, ";", 2 * r.n, ",", 2 * r.a); }},
    {"eigenvalues", [](std::string& o, const Row& r) { put(o, r.n, ",0;0,", r.a); }},
    {"vectors",
     [](std::string& o, const Row& r) { put(o, "dot:", r.n, ",", r.a, ",", r.b, "|", r.b, ",", r.n, ",", r.a); }},
    {"separable", [](std::string& o, const Row& r) { put(o, "dy/dx = ", r.n, "*x*y"); }},
    {"first_order_linear", [](std::string& o, const Row& r) { put(o, "dy/dx + ", r.n, "*y = ", r.a, "*x"); }},
    {"exact", [](std::string& o, const Row& r) { put(o, "exact ", r.n, " ", r.a, " ", r.b); }},
    {"bernoulli", [](std::string& o, const Row& r) { put(o, "bernoulli ", r.n, " ", r.a, " 2"); }},
    {"homogeneous", [](std::string& o, const Row& r) { put(o, "homogeneous ", r.n); }},
    {"second_order_constant_coefficient",
     [](std::string& o, const Row& r) { put(o, "y'' + ", r.s, "*y' + ", r.p, "*y = 0"); }},
    {"initial_value", [](std::string& o, const Row& r) { put(o, Fixed{r.n}, " ", r.a, " ", r.d + 1); }},
    {"euler", euler_text},
    {"rk4", euler_text},
    {"number_systems", [](std::string& o, const Row& r) { put(o, 64 * r.n + r.a, " decimal binary"); }},
    {"signed_arithmetic",
     [](std::string& o, const Row& r) {
         // The first operand is 37·i cut to w bits, and the second is the index bits above w,
         // which stay zero until i reaches 2^w. Example: i = 3 and w = 8 give "twos_add 8 01101111
         // 00000000".
         const auto i = static_cast<std::uint32_t>(r.i);
         put(o, "twos_add ", r.w, " ", Bits{r.w, 37u * i}, " ", Bits{r.w, i >> r.w});
     }},
    {"truth_table", boolean_expression},
    {"canonical_pos", boolean_expression},
    {"kmap", kmap_text},
    {"combinational",
     [](std::string& o, const Row& r) { put(o, "full_adder ", r.n % 2, " ", r.a % 2, " ", r.b % 2); }},
    {"sequential", [](std::string& o, const Row& r) { put(o, "jkff ", r.n % 2, " ", r.a % 2, " ", r.b % 2); }},
    {"voltage_divider", [](std::string& o, const Row& r) { put(o, r.i + 6, " ", 100 * r.a, " ", 100 * r.b); }},
    {"dc_nodal",
     [](std::string& o, const Row& r) {
         // The same numbers as voltage_divider, written as a netlist: a source between vin and
         // ground, R1 from vin to vout, and R2 from vout to ground.
         put(o, "V V1 vin 0 ", r.i + 6, "; R R1 vin vout ", 100 * r.a, "; R R2 vout 0 ", 100 * r.b);
     }},
    {"mesh",
     [](std::string& o, const Row& r) {
         put(o, "mesh ", r.i + 6, " ", r.a + 3, " ", 100 * r.a, " ", 100 * r.b, " ", 100 * (r.n % 5 + 1));
     }},
    {"source_transform", [](std::string& o, const Row& r) { put(o, "thevenin ", r.i + 6, " ", 100 * r.a); }},
    {"superposition",
     [](std::string& o, const Row& r) {
         put(o, "superposition ", r.i + 6, " ", 100 * r.a, " ", r.b + 3, " ", 100 * r.n, " ", 100 * (r.a + r.b));
     }},
    {"thevenin", [](std::string& o, const Row& r) { put(o, "thevenin ", r.i + 6, " ", 100 * r.a, " ", 100 * r.b); }},
    {"norton", [](std::string& o, const Row& r) { put(o, "norton ", Fixed{r.n}, " ", 100 * r.a, " ", 100 * r.b); }},
    {"maximum_power", [](std::string& o, const Row& r) { put(o, "maximum_power ", r.i + 6, " ", 100 * r.a); }},
    {"rc_transient", [](std::string& o, const Row& r) { put(o, "RC ", r.i + 6, " ", 100 * r.a, " 0.000001 0.001"); }},
    {"rl_transient", [](std::string& o, const Row& r) { put(o, "RL ", r.i + 6, " ", 100 * r.a, " 0.001 0.001"); }},
    {"cpp_trace", [](std::string& o, const Row& r) { put(o, "int x=", r.n, "; x += ", r.a, ";"); }},
    {"branches",
     [](std::string& o, const Row& r) {
         // Example: n = 5, a = 3 and b = 4 give "int x=5; if (x > 3) x += 4; else x += -4;".
         put(o, "int x=", r.n, "; if (x > ", r.a, ") x += ", r.b, "; else x += ", -r.b, ";");
     }},
    {"loops", [](std::string& o, const Row& r) { put(o, "int sum=0; for (int i=1; i<=", r.k, "; ++i) sum += i;"); }},
    {"arrays", [](std::string& o, const Row& r) { put(o, "sum [", r.n, ",", r.a, ",", r.b, "]"); }},
    {"functions",
     [](std::string& o, const Row& r) { put(o, "int f(int x){ return x*", r.n, "; } f(", r.a, ")"); }},
    {"recursion", [](std::string& o, const Row& r) { put(o, "fact(", r.n % 13, ")"); }},
};

// The default builder for any topic name the table lacks; of topic_table's entries, only
// unit_conversion has no entry there.
void unit_conversion_text(std::string& out, const Row& r) { put(out, r.n, " kOhm Ohm"); }

}  // namespace

// Positions in this span are the topic indexes that generate passes to file_seed, so moving an
// entry changes the seed input of its files.
std::span<const Topic> topics() { return topic_table; }

// Builds a fresh ProblemTemplate on each call, so the name lookup runs every time; generate
// instead keeps one template per file.
std::string problem_for(const Topic& topic, std::mt19937_64& engine, int difficulty, int index) {
    std::string text;
    text.reserve(64);
    ProblemTemplate(topic).write(text, engine, difficulty, index);
    return text;
}

// The lookup uses the topic name alone and ignores the domain; the first match in templates wins,
// and no match keeps the unit-conversion builder.
ProblemTemplate::ProblemTemplate(const Topic& topic) : build_(unit_conversion_text) {
    for (const Template& t : templates) {
        if (t.topic == topic.topic) {
            build_ = t.build;
            break;
        }
    }
}

void ProblemTemplate::write(std::string& out, std::mt19937_64& engine, int difficulty, int index) const {
    Row r{};
    r.d = difficulty;
    r.i = index;
    r.n = index + 1;
    r.f = 10 * (difficulty + 1);
    // Both draws are taken for every row, whatever the template uses, so the engine advances by
    // exactly two per row; skipping a draw for one topic would shift every later row of its file.
    r.a = static_cast<int>(bounded_draw(engine, static_cast<std::uint32_t>(r.f)));
    r.b = static_cast<int>(bounded_draw(engine, static_cast<std::uint32_t>(r.f)));
    // Example: d = 1, index 4 and a = 7 give n = 5, f = 20, s = 32 and p = 175, so factorisation
    // gives "factor x^2-32x+175", whose roots are 7 and 25.
    r.s = r.a + r.n + r.f;
    r.p = r.a * (r.n + r.f);
    // The limits template then asks for (x^2-k·k)/(x-k) as x tends to k; with n = 5 and d = 1, k
    // is 6 and the numerator is x^2-36.
    r.k = r.n + difficulty;
    r.v = difficulty + 2;
    r.w = 8 + 4 * difficulty;
    // The caller's buffer is cleared rather than appended to, so a reused string holds only this
    // row's input.
    out.clear();
    build_(out, r);
}

}  // namespace vantrel::corpus
