#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/element_laws.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr std::size_t kMaxParts = 48;
constexpr std::size_t kMaxNodes = 32;
constexpr std::size_t kMaxLabelBytes = 24;

// ASCII letters, digits and '_' only, whatever the process locale.
bool identifier(std::string_view text) {
    if (text.empty() || text.size() > kMaxLabelBytes) return false;
    for (const char byte : text) {
        const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        const bool digit = byte >= '0' && byte <= '9';
        if (!letter && !digit && byte != '_') return false;
    }
    return true;
}

bool digit(char byte) { return byte >= '0' && byte <= '9'; }

// finite_number(text), with the plain decimal forms (optional sign, digits with an optional
// point, optional exponent) converted directly: a classic-locale stream reads these to the same
// correctly rounded double. Anything else, and any range problem, goes to finite_number, which
// decides it and words the message.
double decimal(std::string_view text) {
    std::size_t pos = 0;
    const bool plus = !text.empty() && text[0] == '+';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && digit(text[pos])) ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && digit(text[pos])) ++pos, ++digits;
    }
    bool plain = digits > 0;
    if (plain && pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const std::size_t first = pos;
        while (pos < text.size() && digit(text[pos])) ++pos;
        plain = pos > first;
    }
    if (plain && pos == text.size()) {
        const std::string_view number = plus ? text.substr(1) : text;
        double value = 0.0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error == std::errc() && end == number.data() + number.size()) return value;
    }
    return finite_number(text);
}

// ' ', TAB, LF, VT, FF or CR: one test of a bit mask.
bool blank(char byte) {
    constexpr std::uint64_t blanks = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') | (std::uint64_t{1} << '\n') |
                                     (std::uint64_t{1} << '\v') | (std::uint64_t{1} << '\f') | (std::uint64_t{1} << '\r');
    const auto code = static_cast<unsigned char>(byte);
    return code <= ' ' && ((blanks >> code) & 1u) != 0;
}

// The white-space-separated words of a statement: the first eight kept, all counted (no
// statement form has more than seven).
// Each word is kept as its place in the statement, and only the places of the words found are
// ever set.
struct Words {
    struct Place {
        std::size_t start;
        std::size_t size;
    };
    std::string_view statement;
    std::array<Place, 8> place;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    std::string_view operator[](std::size_t i) const { return statement.substr(place[i].start, place[i].size); }
};

Words tokens(std::string_view statement) {
    Words found;
    found.statement = statement;
    std::size_t i = 0;
    while (i < statement.size()) {
        while (i < statement.size() && blank(statement[i])) ++i;
        const std::size_t start = i;
        while (i < statement.size() && !blank(statement[i])) ++i;
        if (i == start) continue;
        if (found.count < found.place.size()) found.place[found.count] = {start, i - start};
        ++found.count;
    }
    return found;
}

// Calls visit(statement) for each statement: the pieces between semicolons and line feeds,
// trimmed of blanks, TABs, CRs and LFs, empty ones left out.
template <class Visit>
void each_statement(std::string_view text, Visit&& visit) {
    const auto trimmed = [](char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != ';' && text[end] != '\n') ++end;
        std::size_t first = start, last = end;
        while (first < last && trimmed(text[first])) ++first;
        while (last > first && trimmed(text[last - 1])) --last;
        if (last > first) visit(text.substr(first, last - first));
        start = end + 1;
    }
}

// A suffix's multiplier, and its power of ten as a whole number: 10^|exponent|, the multiplier
// itself or its reciprocal.
struct Multiplier {
    double factor;
    int exponent;
    long long whole;
};

Multiplier suffix_multiplier(std::string_view suffix) {
    static constexpr std::array<std::pair<std::string_view, Multiplier>, 9> suffixes = {{
        {"p", {1e-12, -12, 1000000000000}},
        {"n", {1e-9, -9, 1000000000}},
        {"u", {1e-6, -6, 1000000}},
        {"m", {1e-3, -3, 1000}},
        {"k", {1e3, 3, 1000}},
        {"K", {1e3, 3, 1000}},
        {"M", {1e6, 6, 1000000}},
        {"meg", {1e6, 6, 1000000}},
        {"G", {1e9, 9, 1000000000}},
    }};
    for (const auto& [name, multiplier] : suffixes) {
        if (name == suffix) return multiplier;
    }
    fail("Unknown SI suffix: " + std::string(suffix) + ". Use p, n, u, m, k, M, meg or G.");
}

// The decimal `text` as typed, read to 113 bits; `read` where the text is a form that only
// finite_number reads.
Wide typed_decimal(std::string_view text, double read) {
    // A whole number of at most 15 digits is read exactly, to the double and to the Wide alike.
    const std::size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (text.size() > first && text.size() - first <= 15 &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), digit)) {
        return static_cast<Wide>(read);
    }
    const std::optional<Wide> typed = read_wide(!text.empty() && text[0] == '+' ? text.substr(1) : text);
    return typed ? *typed : static_cast<Wide>(read);
}

// One value token without its "@phase" part, as engineering_value reads it and as typed.
Typed read_value(std::string_view text) {
    if (text.empty()) fail("Missing component value");
    std::size_t end = text.size();
    while (end > 0 && !(digit(text[end - 1]) || text[end - 1] == '.')) --end;
    if (end == 0) fail("Missing component value");
    const std::string_view suffix = text.substr(end);
    const Multiplier multiplier = suffix.empty() ? Multiplier{1.0, 0, 1} : suffix_multiplier(suffix);
    const std::string_view number = text.substr(0, end);
    const double read = decimal(number);
    const double value = read * multiplier.factor;
    if (!(std::fabs(value) <= 1e12)) fail("Component magnitude exceeds 1e12 SI units");
    Wide exact = typed_decimal(number, read);
    if (multiplier.exponent != 0) {
        const auto power = static_cast<Wide>(multiplier.whole);
        exact = multiplier.exponent < 0 ? exact / power : exact * power;
    }
    return {value, exact};
}

// x < y in byte order, as std::string compares: byte by byte, for labels of a few bytes that a
// call of the library's comparison would cost more than.
bool byte_order(std::string_view x, std::string_view y) {
    const std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
    }
    return x.size() < y.size();
}

// x == y, byte by byte: names of a few bytes, for which a call of the library's comparison
// costs more than the comparison.
bool same_name(std::string_view x, std::string_view y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] != y[i]) return false;
    }
    return true;
}

// The FNV-1a hash of a name's bytes, for the tables of names.
std::uint32_t name_hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char byte : name) hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    return hash;
}

// A set of texts that outlive it (views into the netlist): at most four labels or one name per
// statement, in a table open-addressed by a hash of their bytes, cheaper for a few dozen short
// texts than any ordered structure. The members are listed in the order they came in.
class NameSet {
public:
    NameSet() { members_.reserve(kMaxParts); }

    bool contains(std::string_view name) const { return slots_[find(name)].data() != nullptr; }
    void insert(std::string_view name) {
        std::string_view& slot = slots_[find(name)];
        if (slot.data() != nullptr) return;
        slot = name;
        members_.push_back(name);
    }
    const std::vector<std::string_view>& members() const { return members_; }

private:
    // Four labels of each of 48 statements leave a quarter of the table empty.
    static constexpr std::size_t kSlots = 256;
    static_assert(4 * kMaxParts < kSlots);

    // The slot of `name`, or the empty slot where it would go.
    std::size_t find(std::string_view name) const {
        std::size_t at = name_hash(name) & (kSlots - 1);
        while (slots_[at].data() != nullptr && !same_name(slots_[at], name)) at = (at + 1) & (kSlots - 1);
        return at;
    }

    std::array<std::string_view, kSlots> slots_{};
    std::vector<std::string_view> members_;
};

// node_name without a copy: "0" for ground, else the label itself.
std::string_view node_label(std::string_view label) {
    if (label == "gnd" || label == "GND") return "0";
    if (!identifier(label)) fail("Node labels use 1–24 letters, digits or underscores");
    return label;
}

bool transient_state(const Network& network, const Part& part) {
    return network.analysis == "transient" && (part.type == 'C' || part.type == 'L');
}

void read_options(const Json& options, Network& network) {
    options.only({"analysis", "frequency", "step", "steps", "initial", "observe"});
    network.analysis = options.text("analysis", "dc");
    if (network.analysis != "dc" && network.analysis != "ac" && network.analysis != "transient") {
        fail("Choose dc, ac or transient analysis");
    }
    network.frequency = options.numeric("frequency", 1000.0);
    network.step = options.numeric("step", 1e-4);
    if (network.analysis == "ac" && !(network.frequency > 0.0 && network.frequency <= 1e12)) {
        fail("AC frequency must be in (0, 1e12] Hz");
    }
    if (network.analysis == "transient" && !(network.step > 0.0 && network.step <= 1e6 && network.step >= 1e-12)) {
        fail("Transient step must be between 1e-12 and 1e6 seconds");
    }
}

// Reads one statement into `part`, a new default Part.
void read_part(std::string_view statement, const Network& network, NameSet& labels, NameSet& names, Part& part) {
    const Words words = tokens(statement);
    if (words.size() < 5 || words[0].size() > 1) fail("Component syntax: R R1 node1 node2 1k; V V1 plus minus 12");
    part.type = words[0][0];
    const std::string_view name = words[1];
    part.name.assign(name);
    // Node labels are checked before the element letter.
    const std::string_view a = node_label(words[2]);
    const std::string_view b = node_label(words[3]);
    part.a.assign(a);
    part.b.assign(b);
    if (std::string_view("RCLVIGEFH").find(part.type) == std::string_view::npos) {
        fail("Unsupported component: " + std::string(words[0]) +
             ". Linear R, C, L, V, I, G, E, F and H models are supported; nonlinear devices need a separate model.");
    }
    if (!identifier(name) || names.contains(name)) fail("Component labels must be unique identifiers");
    names.insert(name);
    labels.insert(a);
    labels.insert(b);

    std::string_view value_text;
    if (part.type == 'E' || part.type == 'G') {
        if (words.size() != 7) fail("Controlled-voltage syntax: E/G name out+ out- control+ control- gain");
        const std::string_view positive = node_label(words[4]);
        const std::string_view negative = node_label(words[5]);
        part.control_positive.assign(positive);
        part.control_negative.assign(negative);
        labels.insert(positive);
        labels.insert(negative);
        value_text = words[6];
    } else if (part.type == 'F' || part.type == 'H') {
        if (words.size() != 6) {
            fail("Controlled-current syntax: F/H name out+ out- controlling_voltage_source gain");
        }
        part.control_source.assign(words[4]);
        value_text = words[5];
    } else {
        if (words.size() != 5) fail("Unexpected component parameters for " + part.name);
        value_text = words[4];
    }

    const std::size_t at_sign = value_text.find('@');
    if (at_sign != std::string_view::npos) {
        if (network.analysis != "ac" || (part.type != 'V' && part.type != 'I')) {
            fail("Only independent AC sources accept magnitude@phase_degrees");
        }
        part.phase_degrees = decimal(value_text.substr(at_sign + 1));
        part.typed_phase = {part.phase_degrees, typed_decimal(value_text.substr(at_sign + 1), part.phase_degrees)};
        if (std::fabs(part.phase_degrees) > 360000.0) fail("Source phase is outside the supported range");
        value_text = value_text.substr(0, at_sign);
    }
    part.typed_value = read_value(value_text);
    part.value = part.typed_value.read;
    if ((part.type == 'R' || part.type == 'C' || part.type == 'L') && !(part.value > 0.0 && part.value >= 1e-15)) {
        fail("R, C and L require positive values of at least 1e-15 SI units; draw a wire for a short");
    }
}

void number_unknowns(Network& network, const NameSet& labels) {
    if (!labels.contains("0")) fail("The circuit needs a reference ground (node 0)");
    std::vector<std::string_view> names;
    names.reserve(labels.members().size());
    for (const std::string_view label : labels.members()) {
        if (label != "0") names.push_back(label);
    }
    if (names.empty() || names.size() > kMaxNodes) fail("The circuit needs 1–32 non-ground nodes");
    std::sort(names.begin(), names.end(), byte_order);
    network.nodes.assign(names.begin(), names.end());
    std::vector<std::pair<std::string_view, int>> node_entries;
    node_entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) node_entries.emplace_back(names[i], static_cast<int>(i));
    network.node_index = NameIndex(node_entries);
    network.unknowns = network.nodes.size();
    std::vector<std::pair<std::string_view, int>> branch_entries;
    branch_entries.reserve(network.parts.size());
    for (Part& part : network.parts) {
        if (part.type != 'E' && part.type != 'H' && part.type != 'L' && part.type != 'V') continue;
        part.branch = static_cast<int>(network.unknowns);
        branch_entries.emplace_back(part.name, part.branch);
        ++network.unknowns;
    }
    network.branch_index = NameIndex(branch_entries);
}

int control_branch(const Network& network, const Part& part) {
    const int* found = network.branch_index.find(part.control_source);
    if (found == nullptr) {
        fail("Current control " + part.control_source +
             " must name V, E, H or L. Insert a 0 V sensing source when needed.");
    }
    return *found;
}

Terminals resolve(const Network& network, const Part& part) {
    Terminals ends;
    ends.a = index(network, part.a);
    ends.b = index(network, part.b);
    if (part.type == 'E' || part.type == 'G') {
        ends.control_positive = index(network, part.control_positive);
        ends.control_negative = index(network, part.control_negative);
    }
    if (part.type == 'F' || part.type == 'H') ends.control_branch = control_branch(network, part);
    return ends;
}

}  // namespace

Network read_network(const ProblemSpec& spec, const Json& options) {
    Network network;
    read_options(options, network);
    NameSet labels;
    NameSet names;
    network.parts.reserve(kMaxParts);
    each_statement(spec.input, [&](std::string_view statement) {
        // Counted before the statement is looked at, so a malformed 49th statement reports the limit.
        if (network.parts.size() == kMaxParts) fail("Interactive networks are limited to 48 components");
        read_part(statement, network, labels, names, network.parts.emplace_back());
    });
    if (network.parts.empty()) fail("Add at least one component");
    number_unknowns(network, labels);
    for (const Part& part : network.parts) {
        if (!part.control_source.empty()) control_branch(network, part);
    }
    return network;
}

NameIndex::NameIndex(const std::vector<std::pair<std::string_view, int>>& entries) {
    if (entries.size() >= kSlots / 2) throw std::length_error("Too many names for a network index");
    slots_.fill(kEmpty);
    entries_.reserve(entries.size());
    for (const auto& [name, index] : entries) {
        slots_[slot(name)] = static_cast<std::uint8_t>(entries_.size());
        entries_.emplace_back(std::string(name), index);
    }
}

std::size_t NameIndex::slot(std::string_view name) const {
    std::size_t at = name_hash(name) & (kSlots - 1);
    while (slots_[at] != kEmpty && !same_name(entries_[slots_[at]].first, name)) at = (at + 1) & (kSlots - 1);
    return at;
}

const int* NameIndex::find(std::string_view name) const {
    const std::uint8_t entry = slots_[slot(name)];
    return entry == kEmpty ? nullptr : &entries_[entry].second;
}

int NameIndex::at(std::string_view name) const {
    const int* found = find(name);
    if (found == nullptr) throw std::out_of_range("No such name in the network");
    return *found;
}

std::string node_name(std::string_view label) { return std::string(node_label(label)); }

double engineering_value(std::string_view text) { return read_value(text).read; }

Wide exact_value(const Part& part) {
    return part.value == part.typed_value.read ? part.typed_value.exact : static_cast<Wide>(part.value);
}

Wide exact_phase(const Part& part) {
    return part.phase_degrees == part.typed_phase.read ? part.typed_phase.exact : static_cast<Wide>(part.phase_degrees);
}

int index(const Network& network, std::string_view node) {
    if (node == "0") return -1;
    const int* found = network.node_index.find(node);
    if (found == nullptr) fail("Unknown node: " + std::string(node) + ". Use the labels shown on the schematic.");
    return *found;
}

std::complex<double> voltage(const Network& network, const ComplexVector& x, std::string_view node) {
    return value_at(x, index(network, node));
}

LawContext law_context(const Network& network) {
    return {network.analysis == "ac", network.analysis == "transient", 2.0 * std::numbers::pi * network.frequency,
            network.step};
}

void missing_current_model() { fail("Missing component current model"); }

std::complex<double> excitation(const Network& network, const Part& part) {
    return source_value<std::complex<double>>(law_context(network), part);
}

std::vector<Terminals> terminals(const Network& network) {
    std::vector<Terminals> ends;
    ends.reserve(network.parts.size());
    for (const Part& part : network.parts) ends.push_back(resolve(network, part));
    return ends;
}

std::complex<double> element_current(const Network& network, const Part& part, const Terminals& ends,
                                     const ComplexVector& x, double previous) {
    return element_current(law_context(network), part, ends, x, previous);
}

std::complex<double> current(const Network& network, const Part& part, const ComplexVector& x, const Memory& memory) {
    const double previous = transient_state(network, part) && part.type == 'C' ? memory.at(part.name) : 0.0;
    return element_current(network, part, resolve(network, part), x, previous);
}

std::vector<double> part_state(const Network& network, const Memory& memory) {
    std::vector<double> state(network.parts.size(), 0.0);
    for (std::size_t i = 0; i < network.parts.size(); ++i) {
        const Part& part = network.parts[i];
        if (transient_state(network, part)) state[i] = memory.at(part.name);
    }
    return state;
}

}  // namespace vantrel::workbench
