#include "cli/cli.hpp"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/catalog.hpp"
#include "engine/core/text.hpp"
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

// The status of a command and, when it is not 0, why.
struct Outcome {
    int status = 0;
    std::string reason;
};

Outcome usage(std::ostream& out, int status, std::string reason) {
    out << usage_text;
    return {status, std::move(reason)};
}

// Why the command line is none of the commands.
std::string unreadable(const std::vector<std::string>& args) {
    const std::string& word = args[0];
    if (word == "capabilities") return "Command \"capabilities\" takes no further words";
    if (word == "identify" || word == "auto") return "Command " + quote(word) + " needs a question";
    if (word == "solve") return "Command \"solve\" needs a domain, a topic and an input";
    return "Unknown command " + quote(word) + "; the commands are identify, auto, solve and capabilities";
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

Outcome solve_and_print(const ProblemSpec& spec, std::ostream& out) {
    const SolutionBundle bundle = Engine{}.solve(spec, SolveOptions{});
    out << bundle.to_json() << '\n';
    if (bundle.status == "success") return {};
    // The bundle says why; the line on standard error says it where the JSON is not read.
    const std::string why =
        bundle.status == "error" ? bundle.answer : "the answer failed its check: " + bundle.verification.evidence;
    return {1, "Solve ended with status " + quote(bundle.status) + ": " + why};
}

// The command's outcome, from writing its answer on `out`.
Outcome answer(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) return usage(out, 0, "");
    if (args.size() == 1) {
        if (args[0] != "capabilities") return usage(out, 2, unreadable(args));
        out << capabilities_document() << '\n';
        return {};
    }
    if (args[0] == "identify") {
        out << identify(join_from(args, 1)).to_json() << '\n';
        return {};
    }
    if (args[0] == "auto") return solve_and_print({"auto", "auto", join_from(args, 1), "", "auto"}, out);
    if (args.size() >= 4 && args[0] == "solve") {
        return solve_and_print({args[1], args[2], join_from(args, 3), "", "manual"}, out);
    }
    return usage(out, 2, unreadable(args));
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Outcome outcome = answer(args, out);
    // A lost answer is the failure that counts, whatever the command's own outcome.
    const Outcome told = out.flush() ? outcome : Outcome{1, "Could not write standard output"};
    // The reason quotes what it was given, which may hold any bytes: it is kept to one line.
    if (told.status != 0) err << one_line(told.reason) << '\n' << std::flush;
    return told.status;
}

}  // namespace vantrel
