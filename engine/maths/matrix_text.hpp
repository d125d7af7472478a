// The text forms of matrices and vectors: rows separated by ';', entries by ',' or whitespace,
// every entry one arithmetic expression without blanks. Read by the linear-algebra solver and
// by the C++ tracer's number lists; written into every matrix answer and step.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

using Matrix = std::vector<std::vector<double>>;

// The matrix written in `text`: 1 to 16 rows of one width of 1 to 17 finite entries.
// Throws, in reading order, "A matrix row is empty", "Matrix input is limited to 17 columns",
// "Matrix rows must have equal widths", "Matrix input is limited to 16 rows",
// "Provide matrix rows separated by ';'" (no row at all), or the arithmetic evaluator's
// message for a bad entry.
Matrix parse_matrix(std::string text);

// The entry texts of the matrix written in `text`, row by row, exactly as parse_matrix reads
// them (so that a solver can read the numbers as typed once more at a wider precision). Checks
// nothing: call it on a text that parse_matrix has accepted.
std::vector<std::vector<std::string>> matrix_entry_texts(std::string text);

// The entry texts of the vector written in `text`, as parse_vector reads them.
std::vector<std::string> vector_entry_texts(std::string text);

// The values listed in `text` (commas count as blanks; ';' has no meaning), at least one.
// Throws "Vector must contain at least one value" or the arithmetic evaluator's message.
std::vector<double> parse_vector(std::string text);

// Each row as "[" + its entries written with pretty() and joined by ", " + "]", the rows
// joined by "; " inside one more pair of brackets: "[[1, 2]; [3, 4]]". Throws pretty()'s
// message for an entry that is not finite.
std::string matrix_text(const Matrix& m);

// A figure measured by a check, for its evidence: pretty(value), or "overflow" when the
// measurement itself left the finite range (so a failed check can still be reported).
std::string check_figure(double value);

}  // namespace vantrel
