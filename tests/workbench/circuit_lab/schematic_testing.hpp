// Random schematics for the circuit editor's tests, and an independent reading of their
// connectivity: a breadth-first search over the graph of registered points and the wires that
// pass through them, sharing nothing with the editor's own net extraction.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/schematic.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::schematic_testing {

// One random edit action document, of the kinds that grow or trim a schematic: place a part,
// route a wire, toggle a ground, delete a part or a wire. `serial` keeps new ids fresh.
inline Json random_action(std::mt19937& random, int serial, const Schematic& now) {
    const auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    static const std::vector<std::string> kTypes = {"R", "C", "L", "V", "I"};
    static const std::vector<std::string> kPassive = {"1k", "2.2k", "470", "10u", "100n", "1meg", "2e3", "1.5m", "33"};
    static const std::vector<std::string> kSources = {"5", "-3", "0", "12", "1.5", "2e-3"};
    const int kind = pick(0, 9);
    if (kind <= 3) {
        const std::string type = kTypes[static_cast<std::size_t>(pick(0, 4))];
        const auto& values = (type == "V" || type == "I") ? kSources : kPassive;
        const int rotation = pick(0, 1);
        return Json::Object{{"action", "place"},
                            {"component", Json::Object{{"id", type + std::to_string(serial)},
                                                       {"type", type},
                                                       {"value", values[static_cast<std::size_t>(pick(0, static_cast<int>(values.size()) - 1))]},
                                                       {"x", pick(0, rotation == 0 ? 20 : 24)},
                                                       {"y", pick(0, rotation == 0 ? 18 : 14)},
                                                       {"rotation", rotation}}}};
    }
    // Wires end mostly on existing terminals, so that nets actually form.
    const auto somewhere = [&]() -> Json {
        if (!now.parts.empty() && pick(0, 3) != 0) {
            const SchematicPart& p = now.parts[static_cast<std::size_t>(pick(0, static_cast<int>(now.parts.size()) - 1))];
            return position(pick(0, 1) == 0 ? p.a : p.b);
        }
        return position({pick(0, 24), pick(0, 18)});
    };
    if (kind <= 6) return Json::Object{{"action", "wire"}, {"a", somewhere()}, {"b", somewhere()}};
    if (kind == 7) return Json::Object{{"action", "ground"}, {"position", somewhere()}};
    if (kind == 8 && !now.parts.empty()) {
        return Json::Object{{"action", "delete"},
                            {"id", now.parts[static_cast<std::size_t>(pick(0, static_cast<int>(now.parts.size()) - 1))].id}};
    }
    return Json::Object{{"action", "delete_wire"}, {"wire", pick(0, std::max(0, static_cast<int>(now.wires.size()) - 1))}};
}

// Connected components of the registered points (part terminals, wire ends, grounds): two
// points are linked when one wire passes through both. Returns a component number per point.
inline std::map<Point, int> components(const Schematic& schematic) {
    std::set<Point> points;
    for (const SchematicPart& p : schematic.parts) points.insert({p.a, p.b});
    for (const Wire& w : schematic.wires) points.insert({w.a, w.b});
    points.insert(schematic.grounds.begin(), schematic.grounds.end());
    const auto through = [](const Wire& w, Point p) {
        const int lo_x = std::min(w.a.x, w.b.x), hi_x = std::max(w.a.x, w.b.x);
        const int lo_y = std::min(w.a.y, w.b.y), hi_y = std::max(w.a.y, w.b.y);
        return lo_x <= p.x && p.x <= hi_x && lo_y <= p.y && p.y <= hi_y;
    };
    std::map<Point, int> label;
    int next = 0;
    for (const Point start : points) {
        if (label.count(start)) continue;
        std::queue<Point> queue;
        queue.push(start);
        label[start] = next;
        while (!queue.empty()) {
            const Point p = queue.front();
            queue.pop();
            for (const Wire& w : schematic.wires) {
                if (!through(w, p)) continue;
                for (const Point q : points) {
                    if (!label.count(q) && through(w, q)) {
                        label[q] = next;
                        queue.push(q);
                    }
                }
            }
        }
        ++next;
    }
    return label;
}

// Random parts, wires between their terminals and grounds, each kept only when the schematic
// still validates.
inline Schematic random_schematic(std::mt19937& random) {
    const auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Schematic schematic;
    const auto keep = [&schematic](const Schematic& before) {
        try {
            validate(schematic);
        } catch (const std::runtime_error&) {
            schematic = before;
        }
    };
    int serial = 0;
    for (int attempt = pick(1, 30); attempt > 0; --attempt) {
        Json action = random_action(random, ++serial, schematic);
        const Schematic before = schematic;
        const std::string kind = action.at("action").string();
        if (kind == "place") {
            schematic.parts.push_back(part(action.at("component")));
        } else if (kind == "wire") {
            const Point a = point(action.at("a")), b = point(action.at("b"));
            if (a == b) continue;
            if (a.x != b.x) schematic.wires.push_back({a, {b.x, a.y}});
            if (a.y != b.y) schematic.wires.push_back({{b.x, a.y}, b});
        } else if (kind == "ground") {
            schematic.grounds.push_back(point(action.at("position")));
        }
        keep(before);
    }
    return schematic;
}

// The netlist of `topology` read back by the laboratory's reader names the same parts, values
// and terminals, and its nodes join exactly the terminals that are connected on the sheet.
inline void expect_round_trip(const Schematic& schematic, const Topology& topology) {
    const std::map<Point, int> net = components(schematic);
    std::set<int> grounded;
    for (const Point g : schematic.grounds) grounded.insert(net.at(g));
    std::set<int> nets;
    bool touches_ground = false;
    for (const SchematicPart& p : schematic.parts) {
        for (const Point end : {p.a, p.b}) {
            if (grounded.count(net.at(end))) {
                touches_ground = true;
            } else {
                nets.insert(net.at(end));
            }
        }
    }
    Network network;
    std::string refusal;
    try {
        network = read_network(ProblemSpec{"workbench", "network", topology.netlist, "", "manual"}, Json(Json::Object{}));
    } catch (const std::runtime_error& e) {
        refusal = e.what();
    }
    if (schematic.parts.empty()) {
        EXPECT_EQ(refusal, "Add at least one component");
        return;
    }
    if (!touches_ground) {
        EXPECT_EQ(refusal, "The circuit needs a reference ground (node 0)") << topology.netlist;
        return;
    }
    if (nets.empty() || nets.size() > 32) {
        EXPECT_EQ(refusal, "The circuit needs 1–32 non-ground nodes") << topology.netlist;
        return;
    }
    ASSERT_EQ(refusal, "") << topology.netlist;
    ASSERT_EQ(network.parts.size(), schematic.parts.size());
    EXPECT_EQ(network.nodes.size(), nets.size());
    std::map<std::string, int> net_of_node;
    for (std::size_t i = 0; i < schematic.parts.size(); ++i) {
        const SchematicPart& drawn = schematic.parts[i];
        const Part& read = network.parts[i];
        EXPECT_EQ(std::string(1, read.type), drawn.type);
        EXPECT_EQ(read.name, drawn.id);
        EXPECT_EQ(read.value, engineering_value(drawn.value));
        const std::vector<std::pair<std::string, Point>> ends = {{read.a, drawn.a}, {read.b, drawn.b}};
        for (const auto& [node, end] : ends) {
            const int component = net.at(end);
            EXPECT_EQ(node == "0", grounded.count(component) == 1) << drawn.id;
            if (node == "0") continue;
            const auto [entry, added] = net_of_node.emplace(node, component);
            EXPECT_EQ(entry->second, component) << "node " << node << " joins two separate nets";
        }
    }
    // One node per net: no net is split over two names.
    std::set<int> named;
    for (const auto& [node, component] : net_of_node) named.insert(component);
    EXPECT_EQ(named.size(), net_of_node.size());
}

}  // namespace vantrel::workbench::schematic_testing
