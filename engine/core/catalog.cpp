/*
 * Holds the fixed table of supported topics and renders two JSON documents, one from that table
 * and one from a separate hand-written list. topic_catalog builds its vector once on first call,
 * and write_catalog_document walks it in order. catalog_document and capabilities_document each
 * cache their rendered string in a function-local static, so each is built at most once per
 * process and later calls return the same reference. The capabilities document never reads the
 * catalog, so the two must be kept in step by hand.
 */
#include "engine/core/catalog.hpp"

#include <initializer_list>

#include "engine/core/json_writer.hpp"

namespace vantrel {

// The function-local static is initialised on the first call; the language guarantees that this
// happens once even when threads race on that call.
const std::vector<TopicInfo>& topic_catalog() {
    // Circuit topic ids here match the topics the circuit solvers write into their bundles, such
    // as dc_nodal_analysis and mesh_analysis, while rc_transient and rl_transient both lead to the
    // single first_order_transient topic solve_transient sets. The examples fit those solvers:
    // "mesh 12 6 1000 1000 1000" has the five numbers solve_mesh reads. In the nodal example each
    // item begins with a separate type letter, so "V V1 vin 0 12" is read as type V with id V1.
    static const std::vector<TopicInfo> catalog{
        {"algebra", "numeric_evaluation", "Scientific calculator", "2*(3+4)^2", "Numbers, + − * / ^, parentheses, sin, cos, tan, sqrt, ln, log, pi, e", "Real-valued arithmetic; angles in radians. Powers associate to the right."},
        {"algebra", "simplify", "Simplify an expression", "(x^2 - 1)/(x - 1)", "Polynomial sums/products/powers; a(x²−1)/(x−1); numeric expressions", "Polynomial expansion and collection through degree 32; supported cancellation retains its excluded point. Not a general symbolic algebra system."},
        {"algebra", "factorisation", "Factor a quadratic", "x^2-5x+6", "x^2 + bx + c", "Real quadratic factors in the supported coefficient syntax."},
        {"algebra", "linear_equation", "Linear equations", "2x+3=11", "Linear polynomials on either side, e.g. 2(x+3)=x+11", "One real variable; parentheses and coefficients on both sides. Natural multi-variable equations route to the linear-system solver."},
        {"algebra", "quadratic_equation", "Quadratic equations", "x^2-5x+6=0", "ax^2+bx+c=0", "Real roots using the quadratic formula; complex roots are outside this module."},
        {"algebra", "trigonometry", "Trigonometry", "sin(pi/6)", "sin(expression), cos(expression), tan(expression)", "Numeric radian evaluation and the sin(x)^2+cos(x)^2 identity."},
        {"algebra", "logarithms", "Logarithms", "log(1000)", "log(value) or ln(value)", "Positive real arguments; log is base 10 and ln is base e."},
        {"calculus", "differentiation", "Differentiate", "3x^4-2x+7", "Polynomial: sums, products, parentheses and nonnegative integer powers", "Real univariate polynomials of degree at most 32; numerical derivative cross-check and term-by-term working."},
        {"calculus", "tangent_line", "Tangent lines", "3x^2;at=2", "polynomial;at=x0", "Slope and intercept at a real point on a polynomial; degree at most 32."},
        {"calculus", "integration", "Indefinite integrals", "integrate 3x^2-2x+7 dx", "integrate polynomial dx", "Polynomial antiderivatives with an integration constant and coefficient reconstruction check."},
        {"calculus", "definite_integral", "Definite integrals", "integrate (x+1)^2 from 0 to 2", "integrate polynomial from lower to upper", "Signed area from polynomial antiderivatives; real constant bounds and expanded degree at most 32."},
        {"calculus", "limits", "Removable limits", "limit (x^2-25)/(x-5) as x -> 5", "limit (x^2-a^2)/(x-a) as x -> a", "Difference-of-squares removable discontinuities."},
        {"calculus", "curve_analysis", "Curve analysis", "-2x^4", "a*x^n with n >= 2", "Stationary point and classification for a nonzero monomial."},
        {"linear_algebra", "rref", "Row reduction", "1,2,5;3,4,11", "Comma-separated entries; semicolon-separated rows", "Gauss–Jordan elimination with partial pivoting; up to 16 rows and 17 columns."},
        {"linear_algebra", "determinant", "Determinants", "1,2;3,4", "A square matrix", "Real square matrices up to 16 by 16. Floating-point pivot tolerance applies."},
        {"linear_algebra", "inverse", "Matrix inverses", "1,2;3,4", "A nonsingular square matrix", "Gauss–Jordan inversion with an actual A times inverse residual check."},
        {"linear_algebra", "linear_system", "Linear systems", "1,1,3;2,-1,0", "Augmented matrix, or automatic input: x+y=3 and 2x-y=0", "Unique, inconsistent and dependent systems; named-variable columns are shown when equations are translated to a matrix."},
        {"linear_algebra", "multiply", "Matrix multiplication", "1,2;3,4|2,0;1,2", "A|B with columns(A) = rows(B)", "Rectangular real matrix products within the matrix budget."},
        {"linear_algebra", "transpose", "Transpose", "1,2,3;4,5,6", "A rectangular matrix", "Exchange row and column indices."},
        {"linear_algebra", "rank", "Matrix rank", "1,2;2,4", "A rectangular matrix", "Numerical rank through row reduction; near-singular inputs can depend on tolerance."},
        {"linear_algebra", "eigenvalues", "Eigenvalues · 2 × 2", "2,0;0,3", "A real 2 by 2 matrix", "Real eigenvalues only. Eigenvectors and larger eigensystems are not implemented."},
        {"linear_algebra", "vectors", "Vector operations", "dot:1,2,3|4,5,6", "dot:v|w, cross:v|w, magnitude:v", "Real dot products, three-dimensional cross products and Euclidean norms."},
        {"differential_equations", "separable", "Separable ODEs", "dy/dx = 2*x*y", "dy/dx = a*x*y", "This separable family only, with arbitrary constant C."},
        {"differential_equations", "first_order_linear", "First-order linear ODEs", "dy/dx + 2*y = 4", "dy/dx + a*y = b, or b*x", "Constant nonzero a; constant or linear forcing."},
        {"differential_equations", "exact", "Exact equations", "exact 1 3 2", "exact a b c", "(2axy+b)dx + (ax^2+2cy)dy = 0; potential function and mixed-partial check."},
        {"differential_equations", "bernoulli", "Bernoulli equations", "bernoulli 2 4 2", "bernoulli p q n", "y'+py=q*y^n with constant p != 0 and integer n != 1; nonzero-solution branch."},
        {"differential_equations", "homogeneous", "Homogeneous first-order", "homogeneous 3", "homogeneous k", "y'=k*y/x on a domain excluding x=0; not every homogeneous ODE."},
        {"differential_equations", "second_order_constant_coefficient", "Second-order ODEs", "y'' + 3*y' + 2*y = 0", "y'' + a*y' + b*y = 0", "Homogeneous constant coefficients; distinct, repeated and complex characteristic roots."},
        {"differential_equations", "initial_value", "Initial-value problems", "2 3 1", "a y0 x", "Evaluate y'=a*y, y(0)=y0 using its analytic exponential solution."},
        {"differential_equations", "euler", "Euler's method", "1 1 0.1 10", "a y0 h steps", "y'=a*y; 1–10000 positive-size steps. Approximation error is shown, not hidden."},
        {"differential_equations", "rk4", "Runge–Kutta · RK4", "1 1 0.1 10", "a y0 h steps", "Classical four-stage RK4 for y'=a*y, with analytic-reference error and a trajectory."},
        {"logic", "number_systems", "Number systems", "FF hex decimal", "value source_base target_base", "Unsigned 64-bit binary, octal, decimal and hexadecimal integers; overflow rejected."},
        {"logic", "signed_arithmetic", "Two's-complement addition", "twos_add 4 0111 0001", "twos_add bits left_binary right_binary", "2–31 bit signed addition, retained bits and overflow."},
        {"logic", "truth_table", "Truth tables", "A & !B | C", "! NOT, & AND, | OR, ^ XOR, parentheses", "Up to six distinct Boolean variables; every assignment enumerated."},
        {"logic", "canonical_pos", "Canonical product of sums", "A & B", "A Boolean expression", "Canonical maxterm indices from a complete truth table."},
        {"logic", "kmap_minimization", "Karnaugh maps", "vars=3; minterms=1,3,5,7", "vars=2..6; minterms=...; dc=...", "2–6 variables with disjoint don't-cares and Gray-code maps. Exact minimum for 2–4 variables; 5–6 use bounded exact-cover search with explicit warning if optimality is not certified. Guided input has clickable cells and manual groups."},
        {"logic", "combinational_logic", "Combinational circuits", "full_adder 1 1 1", "full_adder A B Cin; mux4 S1 S0 D0 D1 D2 D3; comparator A B; decoder2 select", "Selected combinational components, not arbitrary gate-netlist synthesis."},
        {"logic", "sequential_logic", "Flip-flops", "jkff 1 1 0", "dff D Qprev; tff T Qprev; jkff J K Qprev", "One active clock edge for D, T and JK flip-flops; no arbitrary state-machine synthesis."},
        {"circuit", "voltage_divider", "Voltage dividers", "12 1000 2000", "Vin R1 R2", "Two positive resistors, unloaded output, DC ideal source. SI units."},
        {"circuit", "dc_nodal_analysis", "DC nodal analysis", "V V1 vin 0 12; R R1 vin vout 1000; R R2 vout 0 2000", "V name node+ node- volts; R name node1 node2 ohms", "Ground node 0 or gnd; ideal DC voltage sources and positive resistors in a bounded netlist."},
        {"circuit", "mesh_analysis", "Mesh analysis", "mesh 12 6 1000 1000 1000", "mesh Vleft Vright Rleft Rright Rshared", "Two coupled resistive meshes with the stated source polarity; not arbitrary mesh topology."},
        {"circuit", "source_transformation", "Source transformations", "thevenin 12 1000", "thevenin V R, or norton I R", "Ideal source conversion with a positive equivalent resistance."},
        {"circuit", "superposition", "Superposition", "superposition 10 1000 5 1000 1000", "superposition V1 R1 V2 R2 Rload", "Two sources feeding one loaded node through their series resistances."},
        {"circuit", "thevenin", "Thévenin equivalents", "thevenin 12 1000 2000", "thevenin Vth Rth Rload", "Load response from an already supplied equivalent; not automatic network reduction."},
        {"circuit", "norton", "Norton equivalents", "norton 0.012 1000 2000", "norton In Rn Rload", "Load response from an already supplied Norton equivalent."},
        {"circuit", "maximum_power", "Maximum power transfer", "maximum_power 12 1000", "maximum_power Vth Rth", "Resistive DC load match; Rload=Rth."},
        {"circuit", "rc_transient", "RC transients", "RC 10 1000 0.000001 0.001", "RC Vin R C t", "Zero-initial-voltage capacitor charging from a DC step. SI units."},
        {"circuit", "rl_transient", "RL transients", "RL 10 1000 0.001 0.001", "RL Vin R L t", "Zero-initial-current inductor driven by a DC step. SI units."},
        {"engineering", "unit_conversion", "Engineering units", "2.2 kOhm Ohm", "value from_unit to_unit", "Compatible SI dimensions only; case-sensitive m (milli) and M (mega)."},
        {"programming", "cpp_trace", "Trace assignments", "int x=4; x += 9;", "int x=N; x += M;", "Restricted teaching syntax only. No user code is compiled or executed."},
        {"programming", "branches", "Conditional branches", "int x=4; if (x > 2) x += 3; else x += 9;", "int x=N; if (x > M) x += A; else x += B;", "A single greater-than branch in the bounded C++ teaching interpreter."},
        {"programming", "loops", "For-loop tracing", "int sum=0; for (int i=1; i<=5; ++i) sum += i;", "int sum=0; for (int i=1; i<=N; ++i) sum += i;", "Inclusive integer summation, N <= 100000. Not general C++ execution."},
        {"programming", "arrays", "Array traversal", "sum [1,2,3,4]", "sum [comma-separated numbers]", "Bounded numeric array accumulation."},
        {"programming", "functions", "Function calls", "int f(int x){ return x*3; } f(4)", "int f(int x){ return x*N; } f(M)", "One restricted integer multiplier function; checked integer range."},
        {"programming", "recursion", "Factorial recursion", "fact(5)", "fact(N), or factorial(N)", "Integer factorial for 0 <= N <= 12, with a base case and unwind explanation."},
    };
    // The vector lives until program exit, so callers may keep the returned reference.
    return catalog;
}

namespace {

// Emits one object per catalog row, in vector order, each with the same six string members; topics
// come out grouped by domain only because the table is written grouped.
std::string write_catalog_document() {
    // The writer appends into out, which is returned once the outer object is closed.
    std::string out;
    JsonWriter w(out);
    // This version literal is separate from the capabilities document's schema_version and from
    // the bundle's schema_version.
    w.begin_object().member("version", "0.5.0").key("topics").begin_array();
    for (const TopicInfo& row : topic_catalog()) {
        w.begin_object().member("domain", row.domain).member("topic", row.topic).member("title", row.title);
        w.member("example", row.example).member("syntax", row.syntax).member("scope", row.scope).end_object();
    }
    // The topics array is closed before the outer object, in reverse order of opening.
    w.end_array().end_object();
    return out;
}

// Both members are views over string literals.
struct DomainTopics {
    std::string_view id;
    std::initializer_list<std::string_view> topics;
};

// A fixed list, not derived from the catalog: three algebra ids differ on purpose.
std::string write_capabilities_document() {
    // Three algebra ids differ from the catalog: simplification, linear_equations and
    // quadratic_equations here versus simplify, linear_equation and quadratic_equation there.
    // Every other domain lists the same topics in the same order as the catalog, and a topic added
    // to the catalog appears here only when added by hand.
    const DomainTopics domains[] = {
        {"algebra", {"numeric_evaluation", "simplification", "factorisation", "linear_equations", "quadratic_equations",
                     "trigonometry", "logarithms"}},
        {"calculus",
         {"differentiation", "tangent_line", "integration", "definite_integral", "limits", "curve_analysis"}},
        {"linear_algebra", {"rref", "determinant", "inverse", "linear_system", "multiply", "transpose", "rank",
                            "eigenvalues", "vectors"}},
        {"differential_equations", {"separable", "first_order_linear", "exact", "bernoulli", "homogeneous",
                                    "second_order_constant_coefficient", "initial_value", "euler", "rk4"}},
        {"logic", {"number_systems", "signed_arithmetic", "truth_table", "canonical_pos", "kmap_minimization",
                   "combinational_logic", "sequential_logic"}},
        {"circuit", {"voltage_divider", "dc_nodal_analysis", "mesh_analysis", "source_transformation", "superposition",
                     "thevenin", "norton", "maximum_power", "rc_transient", "rl_transient"}},
        {"engineering", {"unit_conversion"}},
        {"programming", {"cpp_trace", "branches", "loops", "arrays", "functions", "recursion"}},
    };
    // Unlike to_json, no space is reserved; the string grows as the writer appends.
    std::string out;
    JsonWriter w(out);
    // offline is a constant true, and the document holds no per-request data, which is why it can
    // be built once and shared.
    w.begin_object().member("schema_version", "2.0").member("offline", true).key("domains").begin_array();
    // Domains come out in array order, each as an object with its id and a plain array of topic
    // strings.
    for (const DomainTopics& domain : domains) {
        w.begin_object().member("id", domain.id).key("topics").begin_array();
        for (const std::string_view topic : domain.topics) w.string(topic);
        w.end_array().end_object();
    }
    // The limits mirror the catalog's scope text: up to six truth-table and K-map variables,
    // 100000 loop iterations and a factorial N of at most 12. Matrix dimensions are given as prose
    // rather than a number.
    w.end_array().key("limits").begin_object();
    w.key("truth_table_variables").integer(6).key("kmap_variables").integer(6);
    w.member("matrix_dimensions", "bounded by validated input budget");
    w.key("programming_loop_iterations").integer(100000).key("recursion_factorial_n").integer(12);
    // Closes limits and then the outer object; the per-domain objects carry no limits of their
    // own.
    w.end_object().end_object();
    return out;
}

}  // namespace

// Rendered on the first call and then shared. Because write_catalog_document calls topic_catalog,
// the catalog vector is built no later than this document.
const std::string& catalog_document() {
    static const std::string document = write_catalog_document();
    return document;
}

// Cached the same way as the catalog document, but rendering it never calls topic_catalog.
const std::string& capabilities_document() {
    static const std::string document = write_capabilities_document();
    return document;
}

}  // namespace vantrel
