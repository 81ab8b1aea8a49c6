// Numerical core of the free-end cubic spline: partition checks, the
// tridiagonal slope system, per-interval coefficients, interval search and
// evaluation. No argument checking beyond what the numbers need: callers
// validate sizes and pointers first.
#ifndef DATAFIT_CUBIC_SPLINE_HPP
#define DATAFIT_CUBIC_SPLINE_HPP

#include <cstddef>
#include <span>

namespace datafit::detail {

// True when x holds at least two finite, strictly ascending knots whose
// spacings are finite and positive. Written so that NaN fails every test.
bool is_valid_partition(std::span<const double> x) noexcept;

// True when every element of v is finite.
bool all_finite(std::span<const double> v) noexcept;

// What bounds the coefficients of a spline: the largest magnitude among
// its divided differences and slopes (infinity if one overflowed), and
// the smallest spacing.
struct SlopeBound {
    double max_magnitude;
    double min_spacing;
};

// Solves for the slopes m at the knots of the free-end splines of ny
// functions on partition x (a valid one): y and m hold ny blocks of
// x.size() values, function after function. Returns what bounds all
// their coefficients. Throws std::bad_alloc when its work space cannot be
// had.
SlopeBound solve_slopes(std::span<const double> x, std::span<const double> y,
                        std::size_t ny, std::span<double> m);

// The four coefficients of one interval: S = c0 + c1 t + c2 t^2 + c3 t^3.
struct Cubic {
    double c0, c1, c2, c3;
};

// The cubic of interval l (0 <= l < x.size() - 1) with end slopes m[l],
// m[l+1]: Hermite form, in the local offset t = s - x[l].
Cubic interval_cubic(std::span<const double> x, std::span<const double> y,
                     std::span<const double> m, std::size_t l) noexcept;

// True when no coefficient can overflow, judged from the bound alone. The
// test is cheap and errs on the side of false; then check each interval
// with coefficients_finite.
bool coefficients_surely_finite(const SlopeBound &bound) noexcept;

// True when every coefficient of every interval is finite.
bool coefficients_finite(std::span<const double> x, std::span<const double> y,
                         std::span<const double> m) noexcept;

// Writes the 4 * (x.size() - 1) coefficients, interval after interval.
void write_coefficients(std::span<const double> x, std::span<const double> y,
                        std::span<const double> m,
                        std::span<double> coeff) noexcept;

// The most sites find_intervals takes in one call.
inline constexpr std::size_t search_block = 16;

// For each site s (at most search_block of them), the interval l in
// [0, x.size() - 2] whose cubic serves it: the one with
// x[l] <= s < x[l+1], the first for sites left of x[0] and the last for
// sites at or right of the last knot. A NaN site gets 0, which callers
// must not use. The intervals from guess on are tried first, which makes
// runs of ascending sites cheap; guess is left at the interval of the
// last site that is not NaN.
void find_intervals(std::span<const double> x, std::span<const double> sites,
                    std::size_t *out, std::size_t &guess) noexcept;

// Horner's rule for one interval's cubic at local offset t.
inline double evaluate_cubic(const double *c, double t) noexcept
{
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
}

} // namespace datafit::detail

#endif // DATAFIT_CUBIC_SPLINE_HPP
