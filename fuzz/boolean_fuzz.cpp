// Feeds arbitrary bytes to the Boolean expression reader and, when it reads them, to the
// truth-table solver; only the documented runtime errors may come out.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/logic/boolean_expression.hpp"
#include "engine/logic/truth_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<vantrel::BoolToken> postfix = vantrel::bool_rpn(vantrel::bool_tokens(text));
        vantrel::BoolAssignment values;
        bool next = false;
        for (const vantrel::BoolToken& token : postfix) {
            if (token.kind != 0) continue;
            values.emplace(token.text, next);
            next = !next;
        }
        vantrel::bool_eval(postfix, values);
        if (values.size() <= 6) {
            const vantrel::ProblemSpec spec{"logic", "sop_pos", std::string(text), "", "manual"};
            const vantrel::SolutionBundle bundle = vantrel::solve_truth_table(spec, spec.topic);
            if (bundle.verification.evidence != std::to_string(1u << values.size()) + " rows checked") __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
