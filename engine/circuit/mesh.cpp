/*
 * Solves a two-mesh resistive circuit. It reads a keyword and five numbers, builds the 2×2
 * mesh-resistance system and hands it to the dense solver shared with nodal analysis. It then puts
 * the currents back into both KVL equations to get a residual, and packs the answer, two working
 * steps and the residual-based verification into one bundle.
 */
#include "engine/circuit/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/circuit/keyword_reader.hpp"
#include "engine/circuit/nodal.hpp"
#include "engine/circuit/tolerance.hpp"
#include "engine/core/text.hpp"

namespace vantrel {

SolutionBundle solve_mesh(const ProblemSpec& spec) {
    KeywordReader in(spec.input);
    const std::optional<std::string> word = in.word();
    const std::optional<double> v_left = in.number();
    const std::optional<double> v_right = in.number();
    const std::optional<double> r_left = in.number();
    const std::optional<double> r_right = in.number();
    const std::optional<double> r_shared = in.number();
    // Rshared may be zero; the matrix is then diagonal and the two meshes are solved
    // independently.
    if (!word || !v_left || !v_right || !r_left || !r_right || !r_shared || lower(*word) != "mesh" ||
        !(*r_left > 0.0) || !(*r_right > 0.0) || !(*r_shared >= 0.0)) {
        throw std::runtime_error("Mesh input: mesh Vleft Vright Rleft Rright Rshared (SI values)");
    }
    const double vl = *v_left;
    const double vr = *v_right;
    const double rl = *r_left;
    const double rr = *r_right;
    const double rs = *r_shared;
    // The rows are (Rl+Rs)I1 − Rs·I2 = Vl and −Rs·I1 + (Rs+Rr)I2 = Vr. Example: mesh 12 6 1000
    // 1000 1000 gives [[2000, −1000], [−1000, 2000]] with determinant 3e6, so I1 = 30000/3e6 =
    // 0.01 A and I2 = 24000/3e6 = 0.008 A.
    const std::vector<double> current = solve_numeric_system({{rl + rs, -rs}, {-rs, rs + rr}}, {vl, vr});
    const double i1 = current[0];
    const double i2 = current[1];
    // Each residual is one KVL equation rearranged to left side minus right side and evaluated
    // directly from the inputs, not through the solver. So zero means the currents satisfy that
    // loop.
    const double r1 = (vl - (rl + rs) * i1) + rs * i2;
    const double r2 = (rs * i1 + vr) - (rs + rr) * i2;
    const double residual = std::max(std::fabs(r2), std::fabs(r1));
    // Each equation's residual is judged against the size of the terms that cancel in it.
    const double scale = std::max(std::fabs(vl) + std::fabs((rl + rs) * i1) + std::fabs(rs * i2),
                                  std::fabs(rs * i1) + std::fabs(vr) + std::fabs((rs + rr) * i2));

    const std::string answer = "I1 = " + pretty(i1) + " A; I2 = " + pretty(i2) + " A";
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "mesh_analysis";
    bundle.answer = answer;
    bundle.steps.push_back(
        {"MESH_KVL",
         "Write one KVL equation for each clockwise mesh; the shared-resistor drop is Rshared(I1−I2).",
         "(" + pretty(rl + rs) + ")I1 − " + pretty(rs) + "I2 = " + pretty(vl)});
    bundle.steps.push_back({"MESH_SOLVE", "Solve the two simultaneous mesh equations.", answer});
    bundle.verification = residual_record("KVL residual", "max residual = " + pretty(residual), residual, scale);
    return bundle;
}

}  // namespace vantrel
