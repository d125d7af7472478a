// Feeds arbitrary bytes to the matrix and vector readers and to the linear-algebra solver. The
// readers must either throw std::runtime_error or return a shape within the limits with finite
// entries; the solver, reached through the engine, must answer every topic with a bundle, and
// no decision its double computation leaves open reaches the answer.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/precision.hpp"
#include "engine/engine.hpp"
#include "engine/maths/matrix_text.hpp"

namespace {

void check_matrix(const std::string& text) {
    try {
        const vantrel::Matrix m = vantrel::parse_matrix(text);
        if (m.empty() || m.size() > 16) std::abort();
        for (const auto& row : m) {
            if (row.empty() || row.size() > 17 || row.size() != m.front().size()) std::abort();
            for (double v : row) {
                if (!std::isfinite(v)) std::abort();
            }
        }
    } catch (const std::runtime_error&) {
    }
}

void check_vector(const std::string& text) {
    try {
        const std::vector<double> v = vantrel::parse_vector(text);
        if (v.empty()) std::abort();
        for (double x : v) {
            if (!std::isfinite(x)) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4097) return 0;
    static constexpr std::array<std::string_view, 16> topics{
        "rref",  "linear_system", "inverse", "rank",     "determinant", "transpose", "trace",      "eigenvalues",
        "add",   "subtract",      "multiply", "vectors", "vector_dot",  "vector_cross", "vector_magnitude", "gauss"};
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    check_matrix(text);
    check_vector(text);
    const vantrel::ProblemSpec spec{"linear_algebra", std::string(topics[data[0] % topics.size()]), text, "", "manual"};
    const vantrel::SolutionBundle b = vantrel::Engine{}.solve(spec, vantrel::SolveOptions{});
    if (b.status != "success" && b.status != "error" && b.status != "verification_failed") std::abort();
    if (b.answer.empty()) std::abort();
    if (b.answer == vantrel::UndecidedInDouble().what()) std::abort();
    return 0;
}
