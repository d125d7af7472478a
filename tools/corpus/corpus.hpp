// The regression corpus tools: the generator writes a deterministic, solver-backed corpus of
// JSON-lines files with its manifest; the comparison re-solves a corpus with the current
// engine and reports every row whose answer or verification word changed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantrel::corpus {

// `vantrel-generate-tests [DIRECTORY [COUNT]]` (`args` without the program name): writes
// COUNT rows (default 5000, 1..20000, in decimal digits alone) per topic and difficulty under
// DIRECTORY (default "test-data"), a progress line per file and a closing summary on `out`,
// each flushed. Returns 0; 2 after refusing the count or a third argument on `err` before
// writing anything; 1 after a fixture that does not solve, a directory or file that cannot be
// created or written completely, or a line that cannot be written to `out`, with the reason on
// `err` and no summary. Every line on `err` is one line of valid UTF-8 (see tell()).
int generate_tests(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `vantrel-golden-compare [DIRECTORY [MAXIMUM [REPORT]]]`: re-solves every row of the corpus
// under DIRECTORY (default "test-data"), stopping after MAXIMUM compared rows when it is not
// 0, writes the report document to REPORT when given and the summary line on `out`. A row that
// does not match is listed with each field that differs (status, answer, verification word),
// expected against actual. Returns 0 when every compared row matched; 1 when a row did not
// match or none was compared; 2 when the corpus is unusable (missing directory, unreadable
// tree, a manifest.json that is missing, unreadable or does not list every file the generator
// writes, a malformed row, a file missing or short against the manifest), the maximum is not
// decimal digits alone or a fourth argument is given; 3 when the report cannot be written
// completely (then no summary line) or the summary line cannot be written to `out`. Every line
// on `err` is one line of valid UTF-8 (see tell()).
int golden_compare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel::corpus
