#include "engine/linear_algebra/exact_elimination.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/core/decimal.hpp"
#include "engine/core/fraction.hpp"

namespace vantrel {
namespace {

// --- whole numbers of any size ---

// A magnitude in 32-bit limbs, the least significant first, with no zero limb on top (zero has
// none).
using Limbs = std::vector<std::uint32_t>;

void trim(Limbs& x) {
    while (!x.empty() && x.back() == 0) x.pop_back();
}

int compare(const Limbs& x, const Limbs& y) {
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    for (std::size_t i = x.size(); i-- > 0;) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

Limbs add(const Limbs& x, const Limbs& y) {
    Limbs sum(std::max(x.size(), y.size()) + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        carry += (i < x.size() ? x[i] : 0U) + static_cast<std::uint64_t>(i < y.size() ? y[i] : 0U);
        sum[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    trim(sum);
    return sum;
}

// x − y for x ≥ y.
Limbs subtract(const Limbs& x, const Limbs& y) {
    Limbs difference(x.size(), 0);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::int64_t d = static_cast<std::int64_t>(x[i]) - (i < y.size() ? y[i] : 0U) - borrow;
        borrow = d < 0 ? 1 : 0;
        if (d < 0) d += std::int64_t{1} << 32;
        difference[i] = static_cast<std::uint32_t>(d);
    }
    trim(difference);
    return difference;
}

Limbs multiply(const Limbs& x, const Limbs& y) {
    if (x.empty() || y.empty()) return {};
    Limbs product(x.size() + y.size(), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < y.size(); ++j) {
            carry += static_cast<std::uint64_t>(x[i]) * y[j] + product[i + j];
            product[i + j] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        product[i + y.size()] = static_cast<std::uint32_t>(carry);
    }
    trim(product);
    return product;
}

// x·factor + addend, in place.
void multiply_add(Limbs& x, std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : x) {
        carry += static_cast<std::uint64_t>(limb) * factor;
        limb = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    if (carry != 0) x.push_back(static_cast<std::uint32_t>(carry));
}

// x / divisor in place; returns the remainder.
std::uint32_t divide_small(Limbs& x, std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = x.size(); i-- > 0;) {
        const std::uint64_t current = (remainder << 32) | x[i];
        x[i] = static_cast<std::uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    trim(x);
    return static_cast<std::uint32_t>(remainder);
}

// x shifted right by `bits` (below 32 per limb step handled by the caller's loop).
Limbs shifted_right(const Limbs& x, std::size_t bits) {
    const std::size_t limbs = bits / 32, rest = bits % 32;
    if (limbs >= x.size()) return {};
    Limbs shifted(x.size() - limbs, 0);
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        std::uint64_t pair = x[i + limbs];
        if (i + limbs + 1 < x.size()) pair |= static_cast<std::uint64_t>(x[i + limbs + 1]) << 32;
        shifted[i] = static_cast<std::uint32_t>(pair >> rest);
    }
    trim(shifted);
    return shifted;
}

std::size_t trailing_zero_bits(const Limbs& x) {
    std::size_t bits = 0;
    for (std::uint32_t limb : x) {
        if (limb != 0) return bits + static_cast<std::size_t>(__builtin_ctz(limb));
        bits += 32;
    }
    return bits;
}

// x / y where y divides x exactly (y ≠ 0). With the powers of two taken out of both, y is odd and
// has an inverse modulo 2^32: each limb of the quotient, from the lowest, is the lowest limb of
// what is left times that inverse, and taking that multiple of y off clears the limb.
Limbs divide_exactly(const Limbs& x, const Limbs& y) {
    const std::size_t twos = trailing_zero_bits(y);
    Limbs rest = shifted_right(x, twos);
    const Limbs divisor = shifted_right(y, twos);
    if (rest.empty()) return {};
    std::uint32_t inverse = divisor[0];  // right to 3 bits for an odd number; each step doubles them
    for (int step = 0; step < 4; ++step) inverse *= 2 - divisor[0] * inverse;
    const std::size_t length = rest.size() - divisor.size() + 1;
    Limbs quotient(length, 0);
    rest.push_back(0);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t q = rest[i] * inverse;
        quotient[i] = q;
        std::uint64_t carry = 0;
        std::int64_t borrow = 0;
        for (std::size_t j = 0; i + j < rest.size(); ++j) {
            if (j < divisor.size()) carry += static_cast<std::uint64_t>(q) * divisor[j];
            std::int64_t d = static_cast<std::int64_t>(rest[i + j]) - static_cast<std::int64_t>(carry & 0xffffffffU) - borrow;
            carry >>= 32;
            borrow = d < 0 ? 1 : 0;
            if (d < 0) d += std::int64_t{1} << 32;
            rest[i + j] = static_cast<std::uint32_t>(d);
            if (j >= divisor.size() && carry == 0 && borrow == 0) break;
        }
    }
    trim(quotient);
    return quotient;
}

// A signed whole number.
struct Whole {
    bool negative = false;
    Limbs magnitude;
};

bool is_zero(const Whole& x) { return x.magnitude.empty(); }

Whole operator*(const Whole& x, const Whole& y) {
    Whole product{x.negative != y.negative, multiply(x.magnitude, y.magnitude)};
    if (is_zero(product)) product.negative = false;
    return product;
}

Whole operator-(const Whole& x, const Whole& y) {
    if (x.negative != y.negative) return {x.negative, add(x.magnitude, y.magnitude)};
    const int order = compare(x.magnitude, y.magnitude);
    if (order == 0) return {};
    if (order > 0) return {x.negative, subtract(x.magnitude, y.magnitude)};
    return {!x.negative, subtract(y.magnitude, x.magnitude)};
}

Whole divided_exactly(const Whole& x, const Whole& y) {
    Whole quotient{x.negative != y.negative, divide_exactly(x.magnitude, y.magnitude)};
    if (is_zero(quotient)) quotient.negative = false;
    return quotient;
}

std::string decimal_text(Whole x) {
    if (is_zero(x)) return "0";
    std::string digits;
    while (!x.magnitude.empty()) {
        std::uint32_t chunk = divide_small(x.magnitude, 1000000000U);
        for (int k = 0; k < 9 && (chunk != 0 || !x.magnitude.empty()); ++k, chunk /= 10) {
            digits.push_back(static_cast<char>('0' + chunk % 10));
        }
    }
    if (x.negative) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

Whole whole_number(FractionInteger x) {
    Whole w{x < 0, {}};
    auto m = x < 0 ? -static_cast<DecimalSignificand>(x) : static_cast<DecimalSignificand>(x);
    for (; m != 0; m >>= 32) w.magnitude.push_back(static_cast<std::uint32_t>(m & 0xffffffffU));
    return w;
}

Whole times_ten(Whole x) {
    multiply_add(x.magnitude, 10, 0);
    return x;
}

// The same operations on 128-bit integers, which hold most eliminations of typed entries and
// spare the allocations; any overflow throws Overflow and the elimination starts again in
// Whole.
struct Overflow {};

struct Small {
    FractionInteger value = 0;
};

bool is_zero(const Small& x) { return x.value == 0; }

Small operator*(const Small& x, const Small& y) {
    Small r;
    if (__builtin_mul_overflow(x.value, y.value, &r.value)) throw Overflow();
    return r;
}

Small operator-(const Small& x, const Small& y) {
    Small r;
    if (__builtin_sub_overflow(x.value, y.value, &r.value)) throw Overflow();
    return r;
}

Small divided_exactly(const Small& x, const Small& y) { return {x.value / y.value}; }

Small times_ten(const Small& x) { return x * Small{10}; }

std::string decimal_text(const Small& x) { return decimal_text(whole_number(x.value)); }

template <class Integer>
Integer integer(FractionInteger x) {
    if constexpr (std::is_same_v<Integer, Small>) {
        return {x};
    } else {
        return whole_number(x);
    }
}

// --- the typed entries as whole numbers ---

// The most decimal digits an entry of a row made whole may have.
constexpr long widest_entry = 60;

// The decimal digits of |x|.
long digit_count(FractionInteger x) {
    long digits = 0;
    for (auto m = x < 0 ? -static_cast<DecimalSignificand>(x) : static_cast<DecimalSignificand>(x); m != 0; m /= 10) ++digits;
    return digits;
}

template <class Integer>
std::optional<ExactElimination> eliminate(const std::vector<std::vector<Fraction>>& entries) {
    const std::size_t rows = entries.size();
    const std::size_t columns = rows == 0 ? 0 : entries.front().size();
    // Each row times 10^-lowest (its entries' lowest power of ten) and the product of its
    // denominators: whole numbers.
    std::vector<std::vector<Integer>> m(rows);
    long scale = 0;                  // the sum of the rows' powers of ten taken off
    Integer denominators = integer<Integer>(1);  // the product of every row's denominators
    for (std::size_t i = 0; i < rows; ++i) {
        const std::vector<Fraction>& row = entries[i];
        long lowest = 0, denominator_digits = 0;
        bool any = false;
        for (const Fraction& f : row) {
            if (f.numerator == 0) continue;
            lowest = any ? std::min(lowest, f.exponent) : f.exponent;
            any = true;
            denominator_digits += digit_count(f.denominator);
        }
        for (std::size_t j = 0; j < row.size(); ++j) {
            const Fraction& f = row[j];
            if (f.numerator == 0) {
                m[i].emplace_back();
                continue;
            }
            const long zeros = f.exponent - lowest;
            if (zeros + digit_count(f.numerator) + denominator_digits > widest_entry) return std::nullopt;
            Integer entry = integer<Integer>(f.numerator);
            for (long k = 0; k < zeros; ++k) entry = times_ten(entry);
            for (std::size_t k = 0; k < row.size(); ++k) {
                if (k != j && row[k].numerator != 0) entry = entry * integer<Integer>(row[k].denominator);
            }
            m[i].push_back(std::move(entry));
        }
        for (const Fraction& f : row) {
            if (f.numerator != 0) denominators = denominators * integer<Integer>(f.denominator);
        }
        scale += lowest;
    }
    // Fraction-free Gauss–Jordan elimination: after the pivot p of each step, every entry (i, j)
    // off its row and column becomes (p·a_ij − a_ic·a_rj) / previous pivot, which divides exactly
    // (every such entry is a minor of the scaled matrix). The reduced row echelon form is then each
    // pivot row over its pivot, and the last pivot the scaled matrix's determinant.
    ExactElimination exact;
    Integer previous = integer<Integer>(1);
    bool odd = false;
    std::size_t r = 0;
    for (std::size_t c = 0; c < columns && r < rows; ++c) {
        std::size_t p = r;
        while (p < rows && is_zero(m[p][c])) ++p;
        if (p == rows) continue;
        if (p != r) {
            std::swap(m[p], m[r]);
            odd = !odd;
        }
        for (std::size_t i = 0; i < rows; ++i) {
            if (i == r) continue;
            for (std::size_t j = 0; j < columns; ++j) {
                if (j == c || (i < r && j < c)) continue;
                m[i][j] = divided_exactly(m[r][c] * m[i][j] - m[i][c] * m[r][j], previous);
            }
            m[i][c] = {};
        }
        // The earlier pivot rows' entries before this column were left as they were; each is
        // carried to the new pivot's scale (zeros stay zeros, pivots follow the last one).
        for (std::size_t i = 0; i < r; ++i) {
            for (std::size_t j = 0; j < c; ++j) {
                if (!is_zero(m[i][j])) m[i][j] = divided_exactly(m[r][c] * m[i][j], previous);
            }
        }
        previous = m[r][c];
        exact.pivot_columns.push_back(c);
        ++r;
    }
    exact.zero.assign(rows, std::vector<bool>(columns, true));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j) exact.zero[i][j] = is_zero(m[i][j]);
    }
    if (rows == columns) {
        // The last pivot is the scaled matrix's determinant.
        if (exact.pivot_columns.size() < rows) {
            exact.determinant = "0e0";
        } else {
            const Integer det = odd ? integer<Integer>(0) - previous : previous;
            exact.determinant = decimal_text(det) + "e" + std::to_string(scale);
            exact.denominator = decimal_text(denominators);
        }
    }
    return exact;
}

}  // namespace

std::optional<ExactElimination> eliminate_exactly(const std::vector<std::vector<Fraction>>& entries) {
    try {
        return eliminate<Small>(entries);
    } catch (const Overflow&) {
        return eliminate<Whole>(entries);
    }
}

}  // namespace vantrel
