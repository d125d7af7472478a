/*
 * Turns the K-map text form into a cell string and builds a cover's solution bundle from it.
 * kmap_from_text splits the fields with kmap_fields, refuses unknown keys, and then marks each
 * listed cell '1' or 'X' on a map that starts as all '0'. kmap_cover_bundle renders each cube as a
 * product term and a JSON group, replays every cell against the cubes, and only then fills the
 * bundle and its "kmap" visual. The cube-membership test (index & ~mask) == value is shared by
 * covered, write_group and replay.
 */
#include "engine/logic/kmap_cover.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

// A stands for the most significant bit; the six letters match the six-variable maximum that
// kmap_from_text accepts.
constexpr std::string_view kLetters = "ABCDEF";

// The trimmed text read whole as a finite number by a classic-locale stream, then as an
// integer from lo to hi.
int read_integer(const std::string& text, int lo, int hi) {
    const std::string t = trim(text);
    if (t.empty()) fail("A numeric value is required");
    std::istringstream stream(t);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    // The eof test makes trailing text fail: "3x" reads 3 but leaves "x" unread.
    if (stream.fail() || !stream.eof() || !std::isfinite(value)) fail("Invalid finite number: " + t.substr(0, 60));
    // The bounds are compared as doubles before the cast, so a value such as 1e10 never reaches
    // the int conversion; "2.0" passes as 2, while "2.5" fails the floor test.
    if (static_cast<double>(lo) > value || value > static_cast<double>(hi) || std::floor(value) != value) {
        fail("Integer must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    }
    return static_cast<int>(value);
}

void mark_cells(KmapCells& map, const std::string& list, char mark) {
    // An empty list marks nothing, so "minterms=" yields a map with no 1 cells.
    if (list.empty()) return;
    const int cells = 1 << map.variables;
    for (const std::string& piece : split(list, ',')) {
        // The range read keeps the index inside the map; with vars=3 the allowed cells are 0 to 7.
        char& cell = map.cells[static_cast<std::size_t>(read_integer(piece, 0, cells - 1))];
        // Minterms are marked before don't-cares, so a cell listed in both lists, or twice in one
        // list, is already non-'0' when it comes round again.
        if (cell != '0') fail("Minterms and don't-cares must be disjoint and must not repeat");
        cell = mark;
    }
}

bool covered(int index, const std::vector<Cube>& cubes) {
    // A cell lies in a cube when its bits outside the mask equal the fixed bits; with mask 0b010
    // and value 0b100, cells 4 and 6 match.
    return std::any_of(cubes.begin(), cubes.end(),
                       [index](const Cube& cube) { return (index & ~cube.mask) == cube.value; });
}

// The group object {"cells", "id" (index + 1), "literals", "term"}.
void write_group(JsonWriter& out, const Cube& cube, int variables, std::size_t index) {
    out.begin_object().key("cells").begin_array();
    // Every cell is tested in index order, so the "cells" array comes out ascending.
    for (int i = 0; i < (1 << variables); ++i) {
        if ((i & ~cube.mask) == cube.value) out.integer(i);
    }
    out.end_array();
    // Ids count from 1, which matches the "Group k+1" text of the KMAP_GROUP steps.
    out.key("id").integer(static_cast<std::int64_t>(index) + 1);
    out.key("literals").integer(literals(cube, variables));
    out.member("term", term(cube, variables));
    out.end_object();
}

std::string group_text(const Cube& cube, int variables, std::size_t index) {
    std::string text;
    JsonWriter out(text);
    write_group(out, cube, variables, index);
    return text;
}

// The "kmap" visual: {"cells", "groups", "kind", "optimal", "search_states", "variables"}.
void write_visual(JsonWriter out, const KmapCells& map, const Minimized& cover) {
    out.begin_object().key("cells").begin_array();
    // Each cell is written as a one-character string: "0", "1" or "X".
    for (const char cell : map.cells) out.string(std::string_view(&cell, 1));
    out.end_array().key("groups").begin_array();
    for (std::size_t k = 0; k < cover.cubes.size(); ++k) write_group(out, cover.cubes[k], map.variables, k);
    out.end_array();
    out.member("kind", "kmap").member("optimal", cover.optimal);
    out.key("search_states").integer(static_cast<std::int64_t>(cover.search_states));
    out.key("variables").integer(map.variables);
    out.end_object();
}

// The promise of the verification record: every specified row agrees with the cover.
void replay(const KmapCells& map, const Minimized& cover) {
    const int cells = 1 << map.variables;
    for (int i = 0; i < cells; ++i) {
        const char cell = map.cells[static_cast<std::size_t>(i)];
        // Don't-care cells are skipped, and every other cell must be covered exactly when it is
        // '1'. An empty cover therefore passes only a map with no '1' cell.
        if (cell != 'X' && (cell == '1') != covered(i, cover.cubes)) {
            fail("The groups do not cover every required 1, or cover a required 0");
        }
    }
}

}  // namespace

KmapFields kmap_fields(const std::string& text) {
    KmapFields fields;
    for (const std::string& piece : split(text, ';')) {
        // Empty pieces, such as the one after a trailing ';', are skipped.
        if (piece.empty()) continue;
        // Only the first '=' splits the piece, so the value may itself contain '='.
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos) fail("Invalid or duplicate K-map field");
        std::string key = trim(piece.substr(0, equals));
        std::string value = trim(piece.substr(equals + 1));
        // emplace fails on a key that is already present, and keys are compared after trimming, so
        // "vars=2; vars =3" is refused.
        if (!fields.emplace(std::move(key), std::move(value)).second) fail("Invalid or duplicate K-map field");
    }
    return fields;
}

void refuse_unknown_kmap_fields(const KmapFields& fields) {
    for (const auto& [key, value] : fields) {
        // The comparison is case-sensitive, so "VARS" is refused as unknown.
        if (key != "vars" && key != "minterms" && key != "dc") fail("Unknown K-map field: " + key);
    }
}

KmapCells kmap_from_text(const std::string& text) {
    const KmapFields fields = kmap_fields(text);
    refuse_unknown_kmap_fields(fields);
    const auto vars = fields.find("vars");
    const auto minterms = fields.find("minterms");
    if (vars == fields.end() || minterms == fields.end()) fail("Use vars=2..6; minterms=...; dc=...");

    KmapCells map;
    map.variables = read_integer(vars->second, 2, 6);
    // Every cell starts as a forbidden 0, and the two lists are marked over it, minterms first.
    map.cells.assign(static_cast<std::size_t>(1 << map.variables), '0');
    mark_cells(map, minterms->second, '1');
    if (const auto dc = fields.find("dc"); dc != fields.end()) mark_cells(map, dc->second, 'X');
    return map;
}

std::string canonical(const KmapCells& map) {
    std::string minterms;
    std::string dont_cares;
    for (std::size_t i = 0; i < map.cells.size(); ++i) {
        // Cells are visited in index order, so both lists come out ascending; '0' cells go into
        // neither list.
        std::string* list = map.cells[i] == '1' ? &minterms : map.cells[i] == 'X' ? &dont_cares : nullptr;
        if (list == nullptr) continue;
        if (!list->empty()) list->push_back(',');
        *list += std::to_string(i);
    }
    // An empty list keeps its key, as in "vars=2; minterms=; dc=", and kmap_from_text reads that
    // text back to the same map.
    return "vars=" + std::to_string(map.variables) + "; minterms=" + minterms + "; dc=" + dont_cares;
}

std::string term(const Cube& cube, int variables) {
    std::string text;
    // The loop runs from the most significant bit down, so that bit becomes A. Over three
    // variables, mask 0b001 and value 0b100 give "A & !B".
    for (int bit = variables - 1; bit >= 0; --bit) {
        if ((cube.mask >> bit) & 1) continue;
        if (!text.empty()) text += " & ";
        if (((cube.value >> bit) & 1) == 0) text += '!';
        text += kLetters[static_cast<std::size_t>(variables - 1 - bit)];
    }
    // A cube with every bit masked covers every cell, so its term is the constant "1".
    return text.empty() ? "1" : text;
}

SolutionBundle kmap_cover_bundle(const KmapCells& map, const Minimized& cover, bool manual) {
    std::string answer;
    std::vector<std::string> groups;
    for (std::size_t k = 0; k < cover.cubes.size(); ++k) {
        if (k > 0) answer += " | ";
        answer += term(cover.cubes[k], map.variables);
        groups.push_back(group_text(cover.cubes[k], map.variables, k));
    }
    // With no cubes the function is constant 0.
    if (answer.empty()) answer = "0";
    // The replay runs before any bundle field is set, so a failing cover throws and no bundle is
    // returned.
    replay(map, cover);

    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "kmap_minimization";
    bundle.answer = answer;
    bundle.steps.push_back({"KMAP_ON_DC",
                            "Treat 1 cells as required outputs, 0 cells as forbidden, and X cells as optional "
                            "enlargement opportunities.",
                            canonical(map)});
    for (std::size_t k = 0; k < groups.size(); ++k) {
        bundle.steps.push_back({"KMAP_GROUP",
                                "Group " + std::to_string(k + 1) +
                                    ": eliminate every variable that changes within this Boolean cube.",
                                groups[k]});
    }
    bundle.steps.push_back({"KMAP_COVER",
                            cover.optimal ? "Minimize product-term count, then literal count, using a bounded "
                                            "exhaustive cover search."
                                          : "Use the shown valid cover. A minimum-size proof is not claimed for "
                                            "manual groups or a search that reached its work limit.",
                            answer});
    bundle.verification.status = VerificationStatus::verified_exhaustive;
    bundle.verification.method = "all specified truth-table rows replayed";
    // The count covers every assignment, for example 32 when there are five variables.
    bundle.verification.evidence =
        std::to_string(1 << map.variables) + " input assignments checked; don't-care outputs unrestricted";
    if (!cover.optimal) {
        // The flag only chooses the warning's wording; cover.optimal alone decides whether a
        // warning is given.
        bundle.warnings.push_back(manual ? "Manual grouping is functionally checked, not certified minimum."
                                         : "Exact-cover work limit reached. The function is verified, but this "
                                           "cover is not certified minimum.");
    }
    // The visual lists the groups in the same order, with the same ids, as the KMAP_GROUP steps.
    write_visual(bundle.visual.writer(), map, cover);
    return bundle;
}

SolutionBundle kmap_text_cover(const std::string& text) {
    const KmapCells map = kmap_from_text(text);
    // The cubes come from minimize, so manual is false; cover.optimal still reports whether the
    // search finished.
    return kmap_cover_bundle(map, minimize(map), false);
}

}  // namespace vantrel
