/*
 * Computes one clock-edge update of a D, T or JK flip-flop read from text, then verifies it. The
 * solver takes the next state from the characteristic tables. flip_flop_check recomputes it from
 * separately written characteristic equations: it first requires table and equation to agree in
 * every state of the kind, then requires the reported next state to match the equation.
 */
#include "engine/logic/flip_flops.hpp"

#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

bool is_bit(int value) { return value == 0 || value == 1; }

// The characteristic tables as looked up by the solver.
int d_table(int d, int) { return d; }
int t_table(int t, int q) { return t == 1 ? 1 - q : q; }
// J=K=0 holds, J=0 with K=1 resets, J=1 with K=0 sets, and J=K=1 toggles.
int jk_table(int j, int k, int q) {
    if (j == 0 && k == 0) return q;
    if (j == 0) return 0;
    if (k == 0) return 1;
    return 1 - q;
}

// The characteristic equations, written independently of the tables above.
int characteristic(std::string_view kind, int x, int k, int q) {
    if (kind == "dff") return x;
    if (kind == "tff") return x ^ q;
    // Any kind other than dff or tff gets the JK equation Qnext = J·Q' + K'·Q, and lookup falls
    // back to the JK table the same way.
    return (x & (1 - q)) | ((1 - k) & q);
}

int lookup(std::string_view kind, int x, int k, int q) {
    if (kind == "dff") return d_table(x, q);
    if (kind == "tff") return t_table(x, q);
    return jk_table(x, k, q);
}

struct Record {
    const char* method;
    const char* evidence;
};

Record record_of(std::string_view kind) {
    if (kind == "dff") return {"D flip-flop characteristic table", "Qnext = D for both Qprevious states"};
    if (kind == "tff") return {"T flip-flop characteristic table", "all T/Qprevious states checked"};
    return {"JK flip-flop characteristic table", "all J/K/Qprevious states checked"};
}

}  // namespace

Verification flip_flop_check(std::string_view kind, int x, int k, int previous, int next) {
    const Record record = record_of(kind);
    const bool two_inputs = kind == "jkff";
    // A JK state packs J, K and Q into bits 2, 1 and 0, giving states 0 to 7. The other kinds pack
    // their input and Q into bits 1 and 0, with K held at 0. For example, JK state 5 is J=1, K=0,
    // Q=1, where both table and equation give 1.
    for (int state = 0; state < (two_inputs ? 8 : 4); ++state) {
        const int sx = two_inputs ? (state >> 2) & 1 : (state >> 1) & 1;
        const int sk = two_inputs ? (state >> 1) & 1 : 0;
        const int sq = state & 1;
        if (lookup(kind, sx, sk, sq) != characteristic(kind, sx, sk, sq)) {
            return {VerificationStatus::verification_failed, record.method,
                    "table disagrees with the characteristic equation in state " + std::to_string(state)};
        }
    }
    const int expected = characteristic(kind, x, two_inputs ? k : 0, previous);
    if (next != expected) {
        return {VerificationStatus::verification_failed, record.method,
                "characteristic equation gives Qnext = " + std::to_string(expected)};
    }
    return {VerificationStatus::verified_exhaustive, record.method, record.evidence};
}

SolutionBundle solve_sequential(const ProblemSpec& spec) {
    std::istringstream in(lower(spec.input));
    std::string kind;
    int x = -1;
    int y = -1;
    // The second number is Qprevious for dff and tff, but K for jkff, whose Qprevious is read as a
    // third field below. Fields after the last one needed are never read.
    if (!(in >> kind >> x >> y) || !is_bit(x) || !is_bit(y)) {
        throw std::runtime_error("Sequential input: dff D Qprevious; jkff J K Qprevious; tff T Qprevious");
    }
    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "sequential_logic";
    int k = 0;
    int previous = y;
    int next = 0;
    std::string rule;
    std::string explanation;
    if (kind == "dff") {
        next = d_table(x, y);
        rule = "DFF_UPDATE";
        explanation = "At the active clock edge, a D flip-flop copies D to Q.";
    } else if (kind == "tff") {
        next = t_table(x, y);
        rule = "TFF_UPDATE";
        explanation = x == 1 ? "T=1 toggles the prior state." : "T=0 holds the prior state.";
    } else if (kind == "jkff") {
        k = y;
        previous = -1;
        if (!(in >> previous) || !is_bit(previous)) throw std::runtime_error("JK input: jkff J K Qprevious");
        next = jk_table(x, k, previous);
        rule = "JKFF_UPDATE";
        explanation = "Apply the JK characteristic table at the active clock edge.";
    } else {
        throw std::runtime_error("Sequential kinds: dff, tff, jkff");
    }
    bundle.answer = "Qnext = " + std::to_string(next);
    bundle.steps.push_back({rule, explanation, bundle.answer});
    bundle.verification = flip_flop_check(kind, x, k, previous, next);
    return bundle;
}

}  // namespace vantrel
