/*
 * Solves netlists of resistors and ideal DC voltage sources by modified nodal analysis. Items
 * split on ';' are parsed into parts, and each non-ground node gets an index in order of first
 * appearance; the parts are then checked against the size limits and for unique identifiers.
 * Resistors stamp conductances into the node block of a dense matrix, and each voltage source adds
 * one unknown for its current and one constraint row. The shared Gauss–Jordan solver returns node
 * voltages followed by source currents, which are substituted back into A·x = b for the check.
 */
#include "engine/circuit/nodal.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/circuit/keyword_reader.hpp"
#include "engine/circuit/tolerance.hpp"
#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

constexpr const char* item_message = "Netlist item must be 'R id from to ohms' or 'V id plus minus volts'";
constexpr std::size_t max_nodes = 32;
constexpr std::size_t max_sources = 16;
constexpr std::size_t max_parts = 128;

struct CircuitPart {
    char type = 'R';  // 'R' or 'V'
    std::string id;
    std::string positive;
    std::string negative;
    double value = 0.0;  // ohms or volts
};

// The netlist's items as a line reader with ';' as the line end gives them: a final ';'
// closes the last item, so it adds no empty one.
std::vector<std::string_view> split_items(std::string_view text) {
    std::vector<std::string_view> items;
    // An empty item between two separators, as in "a;;b", is kept and then refused by read_item.
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        items.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return items;
}

// Only "gnd" is compared case-insensitively; "0" must match exactly, so "00" is an ordinary node.
bool is_ground(const std::string& node) { return node == "0" || lower(node) == "gnd"; }

// One item: the type is its first non-blank byte (so "R1 a b 100" is a resistor named "1"),
// then identifier, two nodes and a value, which must be the item's last token.
CircuitPart read_item(std::string_view raw) {
    const std::string item = trim(std::string(raw));
    const std::size_t start = item.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos) throw std::runtime_error(item_message);
    CircuitPart part;
    part.type = item[start];
    KeywordReader rest(std::string_view(item).substr(start + 1));
    std::optional<std::string> id = rest.word();
    std::optional<std::string> positive = rest.word();
    std::optional<std::string> negative = rest.word();
    std::optional<double> value = rest.number();
    // at_end makes the value the last token, so trailing text such as a unit is refused.
    if (!id || !positive || !negative || !value || !rest.at_end()) throw std::runtime_error(item_message);
    // Uppercasing and the type test come after the tokens are read, so a malformed item gets the
    // generic item message whatever its type letter.
    part.type = static_cast<char>(std::toupper(static_cast<unsigned char>(part.type)));
    if (part.type != 'R' && part.type != 'V') {
        throw std::runtime_error("Only independent voltage sources and resistors are supported in DC nodal analysis");
    }
    if (part.type == 'R' && !(*value > 0.0)) throw std::runtime_error("Resistance must be positive");
    part.id = std::move(*id);
    part.positive = std::move(*positive);
    part.negative = std::move(*negative);
    part.value = *value;
    return part;
}

}  // namespace

std::vector<double> solve_numeric_system(std::vector<std::vector<double>> a, std::vector<double> b) {
    if (a.size() != b.size()) throw std::runtime_error("Invalid linear system");
    const std::size_t n = b.size();
    // Each pass scales pivot row k to a leading 1 and clears column k from every other row, above
    // and below. After n passes A is the identity and b holds x; row k is already zero left of
    // column k, hence the inner loops start at j = k.
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t row = k + 1; row < n; ++row) {
            if (std::fabs(a[row][k]) > std::fabs(a[pivot][k])) pivot = row;
        }
        // A node with no path to ground or to a source leaves the matrix singular and is reported
        // here. Because the threshold is absolute rather than scaled to the matrix, very small
        // conductances can also trip it.
        if (std::fabs(a[pivot][k]) < 1e-12) throw std::runtime_error("Circuit matrix is singular or disconnected");
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        const double divisor = a[k][k];
        for (std::size_t j = k; j < n; ++j) a[k][j] /= divisor;
        b[k] /= divisor;
        for (std::size_t row = 0; row < n; ++row) {
            if (row == k) continue;
            const double factor = a[row][k];
            for (std::size_t j = k; j < n; ++j) a[row][j] -= a[k][j] * factor;
            b[row] -= factor * b[k];
        }
    }
    return b;
}

SolutionBundle solve_nodal_netlist(const ProblemSpec& spec) {
    std::vector<CircuitPart> parts;
    std::map<std::string, std::size_t> nodes;
    for (const std::string_view raw : split_items(spec.input)) {
        CircuitPart part = read_item(raw);
        for (const std::string* node : {&part.positive, &part.negative}) {
            // emplace keeps an existing node's index, so nodes.size() is always the next free
            // index and indices run 0..n−1 in first-appearance order.
            if (!is_ground(*node)) nodes.emplace(*node, nodes.size());
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) throw std::runtime_error("Enter a semicolon-separated resistor/voltage-source netlist");
    std::vector<const CircuitPart*> sources;
    for (const CircuitPart& part : parts) {
        if (part.type == 'V') sources.push_back(&part);
    }
    if (nodes.empty() || nodes.size() > max_nodes || sources.size() > max_sources || parts.size() > max_parts) {
        throw std::runtime_error(
            "DC netlist budget: 1–32 non-ground nodes, at most 16 voltage sources and 128 components");
    }
    std::set<std::string> ids;
    for (const CircuitPart& part : parts) {
        if (!ids.insert(part.id).second) throw std::runtime_error("Circuit component identifiers must be unique");
    }

    const std::size_t n = nodes.size();
    const std::size_t size = n + sources.size();
    std::vector<std::vector<double>> a(size, std::vector<double>(size, 0.0));
    std::vector<double> b(size, 0.0);
    const auto index = [&nodes](const std::string& node) -> std::optional<std::size_t> {
        if (is_ground(node)) return std::nullopt;
        return nodes.at(node);
    };
    for (const CircuitPart& part : parts) {
        if (part.type != 'R') continue;
        // Ground ends stamp nothing. R2 vout 0 2000 adds only 0.0005 to vout's diagonal, and a
        // resistor between two ground names adds nothing at all.
        const double g = 1.0 / part.value;
        const auto ia = index(part.positive);
        const auto ib = index(part.negative);
        if (ia) a[*ia][*ia] += g;
        if (ib) a[*ib][*ib] += g;
        if (ia && ib) {
            a[*ia][*ib] -= g;
            a[*ib][*ia] -= g;
        }
    }
    // Source k owns row and column n+k. Its current enters the plus node's KCL row with +1 and the
    // minus node's with −1, and its row states V(plus) − V(minus) = volts. For V1 vin 0 12 with
    // vin at index 0 and n = 2, a[0][2] = a[2][0] = 1 and b[2] = 12; with R1 1000 and R2 2000 this
    // solves to V(vin) = 12 and V(vout) = 8.
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const std::size_t m = n + k;
        const auto ia = index(sources[k]->positive);
        const auto ib = index(sources[k]->negative);
        if (ia) {
            a[*ia][m] += 1.0;
            a[m][*ia] += 1.0;
        }
        if (ib) {
            a[*ib][m] -= 1.0;
            a[m][*ib] -= 1.0;
        }
        b[m] = sources[k]->value;
    }

    // The solver takes its arguments by value, so a and b stay unreduced for the residual below.
    const std::vector<double> x = solve_numeric_system(a, b);
    // The residual is judged against the size of the terms that cancel in each row.
    double residual = 0.0;
    double scale = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
        double row = -b[i];
        double magnitude = std::fabs(b[i]);
        for (std::size_t j = 0; j < size; ++j) {
            row += a[i][j] * x[j];
            magnitude += std::fabs(a[i][j] * x[j]);
        }
        if (!(std::fabs(row) <= residual)) residual = std::fabs(row);  // keeps a NaN
        scale = std::max(scale, magnitude);
    }

    std::string answer;
    // std::map iterates names in sorted order, so the answer lists nodes alphabetically while x is
    // indexed by first appearance. Source currents at index n and above are not reported.
    for (const auto& [name, at] : nodes) {
        if (!answer.empty()) answer += "; ";
        answer += "V(" + name + ") = " + pretty(x[at]) + " V";
    }
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "dc_nodal_analysis";
    bundle.answer = answer;
    bundle.steps.push_back({"MNA_STAMP",
                            "Stamp every resistor conductance and voltage-source constraint into the modified nodal matrix.",
                            "unknown node voltages: " + std::to_string(n)});
    bundle.steps.push_back({"MNA_SOLVE", "Solve the KCL equations and source constraints.", answer});
    bundle.verification = residual_record("MNA/KCL residual", "max |A·x-b| = " + pretty(residual), residual, scale);
    JsonWriter chart = bundle.visual.writer();
    chart.begin_object().member("kind", "circuit").key("components").unsigned_integer(parts.size()).end_object();
    return bundle;
}

}  // namespace vantrel
