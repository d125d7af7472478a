// Feeds arbitrary questions to the resolver and to auto mode. The first byte picks the
// caller's selection. Resolution never throws; a resolved question names a catalog topic in
// manual mode; the interpretation record, the identification document and the bundle are
// valid JSON whatever bytes the question holds (the JSON reader refuses an escaped NUL by
// design, so texts holding one are solved but not read back).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/engine.hpp"
#include "engine/interpret/interpret.hpp"
#include "engine/interpret/resolve.hpp"
#include "workbench/toolkit/json.hpp"

namespace {

const vantrel::ProblemSpec selections[] = {
    {"auto", "auto", "", "", "auto"},
    {"circuit", "source_transformation", "", "", "auto"},
    {"linear_algebra", "determinant", "", "", "auto"},
    {"differential_equations", "euler", "", "", "auto"},
    {"calculus", "tangent_line", "", "", "auto"},
    {"logic", "truth_table", "", "", "auto"},
};

void must_parse(const std::string& text, bool readable) {
    if (!readable) return;
    try {
        (void)vantrel::workbench::Json::parse(text, 1u << 20);
    } catch (const std::exception&) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4097) return 0;
    vantrel::ProblemSpec spec = selections[data[0] % (sizeof selections / sizeof selections[0])];
    spec.input.assign(reinterpret_cast<const char*>(data) + 1, size - 1);

    const vantrel::InputResolution r = vantrel::resolve_input(spec);
    if (r.spec.mode != "manual") std::abort();
    if (r.status == "resolved") {
        if (!vantrel::interpret::known(r.spec)) std::abort();
    } else if (r.status != "needs_clarification") {
        std::abort();
    }
    if (r.confidence != "selected" && r.confidence != "explicit" && r.confidence != "structural") std::abort();
    const bool readable = spec.input.find('\0') == std::string::npos;
    must_parse(r.to_json(spec), readable);
    must_parse(vantrel::identify(spec.input).to_json(), readable);
    must_parse(vantrel::Engine{}.solve(spec, vantrel::SolveOptions{}).to_json(), readable);
    return 0;
}
