#include "cli/cli.hpp"

#include <cstddef>
#include <ostream>
#include <string_view>

#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"
#include "engine/interpret/interpret.hpp"

namespace vantrel {
namespace {

constexpr std::string_view usage_text =
    "Vantrel — verified offline solver\n"
    "\n"
    "Usage:\n"
    "  vantrel identify <question>\n"
    "  vantrel auto <natural question>\n"
    "  vantrel solve <domain> <topic> <input>\n"
    "  vantrel capabilities\n"
    "\n"
    "Examples:\n"
    "  vantrel solve algebra simplify '(x^2 - 1)/(x - 1)'\n"
    "  vantrel solve linear_algebra rref '1,2,5;3,4,11'\n"
    "  vantrel solve logic truth_table 'A & !B | C'\n"
    "  vantrel solve circuit voltage_divider '12 1000 2000'\n";

int usage(std::ostream& out, int status) {
    out << usage_text;
    return status;
}

// Words from `first` on, joined by single spaces; nothing trimmed, empty words kept.
std::string join_from(const std::vector<std::string>& args, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < args.size(); ++i) {
        if (i != first) text += ' ';
        text += args[i];
    }
    return text;
}

int solve_and_print(const ProblemSpec& spec, std::ostream& out) {
    const SolutionBundle bundle = Engine{}.solve(spec, SolveOptions{});
    out << bundle.to_json() << '\n';
    return bundle.status == "success" ? 0 : 1;
}

// The command's status, from writing its answer on `out`.
int answer(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) return usage(out, 0);
    if (args.size() == 1) {
        if (args[0] != "capabilities") return usage(out, 2);
        out << capabilities_document() << '\n';
        return 0;
    }
    if (args[0] == "identify") {
        out << identify(join_from(args, 1)).to_json() << '\n';
        return 0;
    }
    if (args[0] == "auto") return solve_and_print({"auto", "auto", join_from(args, 1), "", "auto"}, out);
    if (args.size() >= 4 && args[0] == "solve") {
        return solve_and_print({args[1], args[2], join_from(args, 3), "", "manual"}, out);
    }
    return usage(out, 2);
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const int status = answer(args, out);
    if (out.flush()) return status;
    err << "Could not write standard output\n" << std::flush;
    return 1;
}

}  // namespace vantrel
