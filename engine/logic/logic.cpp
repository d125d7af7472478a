/*
 * Sends a logic request to one solver chosen by its lower-cased topic, where each family answers
 * to two names. Any other topic is solved as a truth table, with a warning unless the topic is
 * empty or one of the truth-table selectors.
 */
#include "engine/logic/logic.hpp"

#include <string>

#include "engine/core/text.hpp"
#include "engine/logic/blocks.hpp"
#include "engine/logic/flip_flops.hpp"
#include "engine/logic/kmap_small.hpp"
#include "engine/logic/number_base.hpp"
#include "engine/logic/truth_table.hpp"

namespace vantrel {

SolutionBundle solve_logic(const ProblemSpec& spec) {
    // Lower-casing lets "KMap" or "Sequential" match, while the warning still quotes the topic as
    // it was given.
    const std::string topic = lower(spec.topic);
    if (topic == "kmap_minimization" || topic == "kmap") return solve_kmap(spec);
    if (topic == "number_systems" || topic == "conversion") return solve_number_base(spec);
    if (topic == "signed_arithmetic" || topic == "twos_complement") return solve_signed_arithmetic(spec);
    if (topic == "combinational_logic" || topic == "combinational") return solve_combinational(spec);
    if (topic == "sequential_logic" || topic == "sequential") return solve_sequential(spec);
    // The truth table is solved before the topic check, so an unknown topic still receives a full
    // answer alongside its warning.
    SolutionBundle bundle = solve_truth_table(spec, topic);
    // The truth-table topics and answer selectors; any other word falls back to a truth table.
    if (topic != "" && topic != "truth_table" && topic != "canonical_pos" && topic != "pos" && topic != "sop_pos") {
        warn_unknown_topic(bundle, spec.topic, "truth_table");
    }
    return bundle;
}

}  // namespace vantrel
