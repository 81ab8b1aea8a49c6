#include "cubic_spline.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace datafit::detail {

namespace {

// Spacing of interval i. Recomputed where needed: the subtraction is
// cheap and gives the same value every time.
inline double spacing(std::span<const double> x, std::size_t i) noexcept
{
    return x[i + 1] - x[i];
}

inline double divided_difference(std::span<const double> x,
                                 std::span<const double> y,
                                 std::size_t i) noexcept
{
    return (y[i + 1] - y[i]) / spacing(x, i);
}

// For each of the sites s[0..count), the number of knots in the ascending
// run k that are <= s[i]. The searches run in lockstep: every search over
// k takes the same number of halving steps, and the loads of one step are
// independent of each other, so their cache misses overlap instead of
// queueing. Branch-free, as random sites would mispredict half the steps.
void count_not_above(std::span<const double> k, const double *s,
                     std::size_t count, std::size_t *out) noexcept
{
    assert(count <= search_block);
    if (k.empty()) {
        std::fill_n(out, count, std::size_t{0});
        return;
    }
    const double *base[search_block];
    std::fill_n(base, count, k.data());
    // Invariant: knots before base[i] are <= s[i], and knots from
    // base[i] + len on are > s[i].
    for (std::size_t len = k.size(); len > 1;) {
        const std::size_t half = len / 2;
        for (std::size_t i = 0; i < count; ++i)
            base[i] += static_cast<std::size_t>(base[i][half] <= s[i]) * half;
        len -= half;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::size_t>(base[i] - k.data()) +
                 (*base[i] <= s[i] ? 1 : 0);
}

// The interval of s found by a short walk forward from guess, if s lies
// there: ascending sites, about a knot apart, need no search at all.
std::optional<std::size_t> walk_from(std::span<const double> x, double s,
                                     std::size_t guess) noexcept
{
    constexpr std::size_t steps = 4;
    const std::size_t last = x.size() - 2;
    if (guess != 0 && !(x[guess] <= s))
        return std::nullopt;
    const std::size_t stop = std::min(last, guess + steps);
    for (std::size_t l = guess; l < stop; ++l)
        if (s < x[l + 1])
            return l;
    if (stop == last)
        return last;
    return std::nullopt;
}

struct RowWeights {
    double lower, upper;
};

// h / (h_prev + h) and h_prev / (h_prev + h), the weights of an interior
// row of the slope system.
RowWeights row_weights(double h_prev, double h) noexcept
{
    const double sum = h_prev + h;
    if (std::isnormal(sum)) {
        // One division serves both weights; its rounding costs at most an
        // ulp more than two divisions would.
        const double r = 1.0 / sum;
        return {h * r, h_prev * r};
    }
    if (std::isinf(sum)) {
        // Both spacings are near the top of the double range; halving
        // them is exact and keeps their sum finite.
        const double half_sum = 0.5 * h_prev + 0.5 * h;
        return {0.5 * h / half_sum, 0.5 * h_prev / half_sum};
    }
    // Subnormal spacings, whose reciprocal overflows.
    return {h / sum, h_prev / sum};
}

} // namespace

bool is_valid_partition(std::span<const double> x) noexcept
{
    if (x.size() < 2 || !std::isfinite(x[0]))
        return false;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        // Rejects NaN, +-Inf, ties and descents; a spacing that overflows
        // (knots near -DBL_MAX and +DBL_MAX) would poison every row.
        const double h = spacing(x, i);
        if (!(h > 0.0) || !std::isfinite(h))
            return false;
    }
    return true;
}

bool all_finite(std::span<const double> v) noexcept
{
    return std::all_of(v.begin(), v.end(),
                       [](double e) { return std::isfinite(e); });
}

// The slope system, with h[i] the spacings and d[i] the divided
// differences. Interior row i, divided by h[i-1] + h[i] so that no product
// of a spacing and a slope can overflow, reads
//   lower[i] m[i-1] + 2 m[i] + upper[i] m[i+1]
//       = 3 (lower[i] d[i-1] + upper[i] d[i]),
//   lower[i] = h[i] / (h[i-1] + h[i]),  upper[i] = h[i-1] / (h[i-1] + h[i]).
// The end rows, S''(x[0]) = 0 and S''(x[n-1]) = 0 written in slopes,
//   2 m[0] + m[1] = 3 d[0]  and  m[n-2] + 2 m[n-1] = 3 d[n-2],
// take the same form with lower[0] = 0, upper[0] = 1, lower[n-1] = 1 and
// upper[n-1] = 0. Every row has lower + upper = 1 beside a diagonal of 2,
// so the system is strictly diagonally dominant whatever the spacings:
// elimination without pivoting is stable, and every pivot lies in [1, 2].
SlopeBound solve_slopes(std::span<const double> x, std::span<const double> y,
                        std::size_t ny, std::span<double> m)
{
    const std::size_t n = x.size();
    assert(n >= 2 && ny >= 1 && y.size() == n * ny && m.size() == n * ny);
    // Per row: the super-diagonal and the reciprocal pivot, kept for the
    // back substitution. Per function: the divided difference and the
    // swept right-hand side of the row above.
    const auto work = std::make_unique_for_overwrite<double[]>(2 * n + 2 * ny);
    double *const upper = work.get();
    double *const inv_pivot = upper + n;
    double *const d_prev = inv_pivot + n;
    double *const m_prev = d_prev + ny;
    // Row 0 has no row above: zero weights couple it to nothing. Likewise
    // the divided difference beyond either end is 0, as is its weight.
    std::fill_n(d_prev, 2 * ny, 0.0);
    double upper_prev = 0.0;
    double inv_pivot_prev = 0.0;
    double h_prev = 0.0;

    SlopeBound bound{0.0, spacing(x, 0)};
    // Elimination and forward sweep in one pass: the sweeps of row i need
    // only the pivots up to row i - 1, so they run in the shadow of the
    // pivot recurrence, the one sequential step of the elimination.
    for (std::size_t i = 0; i < n; ++i) {
        const bool last_row = i + 1 == n;
        const double h = last_row ? 0.0 : spacing(x, i);
        RowWeights w{0.0, 1.0}; // row 0: 2 m[0] + m[1]
        if (last_row) {
            w = {1.0, 0.0}; // row n-1: m[n-2] + 2 m[n-1]
        } else if (i > 0) {
            w = row_weights(h_prev, h);
            bound.min_spacing = std::min(bound.min_spacing, h);
        }

        const double multiplier = w.lower * inv_pivot_prev;
        inv_pivot_prev = inv_pivot[i] = 1.0 / (2.0 - multiplier * upper_prev);
        upper_prev = upper[i] = w.upper;
        for (std::size_t j = 0; j < ny; ++j) {
            const double *const yj = y.data() + j * n;
            const double d = last_row ? 0.0 : (yj[i + 1] - yj[i]) / h;
            bound.max_magnitude = std::max(bound.max_magnitude, std::abs(d));
            m_prev[j] = m[j * n + i] =
                3.0 * (w.lower * d_prev[j] + w.upper * d) - multiplier * m_prev[j];
            d_prev[j] = d;
        }
        h_prev = h;
    }
    // Back substitution.
    bool finite = true;
    for (std::size_t j = 0; j < ny; ++j) {
        double *const mj = m.data() + j * n;
        double m_next = 0.0;
        for (std::size_t i = n; i-- > 0;) {
            m_next = mj[i] = (mj[i] - upper[i] * m_next) * inv_pivot[i];
            finite = finite && std::isfinite(m_next);
            bound.max_magnitude = std::max(bound.max_magnitude, std::abs(m_next));
        }
    }
    // An overflowed divided difference shows as an infinite maximum; a
    // slope that became NaN would be dropped by std::max, hence the flag.
    if (!finite)
        bound.max_magnitude = std::numeric_limits<double>::infinity();
    return bound;
}

Cubic interval_cubic(std::span<const double> x, std::span<const double> y,
                     std::span<const double> m, std::size_t l) noexcept
{
    const double h = spacing(x, l);
    const double inv_h = 1.0 / h;
    if (std::isfinite(inv_h)) {
        // Multiplying by the reciprocal saves three divisions; the extra
        // rounding is far below the cancellation in the numerators.
        const double d = (y[l + 1] - y[l]) * inv_h;
        return Cubic{y[l], m[l], (3.0 * d - 2.0 * m[l] - m[l + 1]) * inv_h,
                     (m[l] + m[l + 1] - 2.0 * d) * inv_h * inv_h};
    }
    // A subnormal spacing: its reciprocal overflows, so divide, and by h
    // twice, as h * h is zero.
    const double d = divided_difference(x, y, l);
    return Cubic{y[l], m[l], (3.0 * d - 2.0 * m[l] - m[l + 1]) / h,
                 (m[l] + m[l + 1] - 2.0 * d) / h / h};
}

bool coefficients_surely_finite(const SlopeBound &bound) noexcept
{
    // With B bounding |d| and |m|: |c1| <= B, |c2| <= 6 B / h and
    // |c3| <= 4 B / h^2. A factor 8 covers those and the roundings on the
    // way; an infinite or NaN bound fails the test.
    const double scale = bound.min_spacing < 1.0 ? 1.0 / bound.min_spacing : 1.0;
    const double b = 8.0 * bound.max_magnitude * scale * scale;
    return b <= std::numeric_limits<double>::max();
}

bool coefficients_finite(std::span<const double> x, std::span<const double> y,
                         std::span<const double> m) noexcept
{
    // Finite knots and values can still give infinite coefficients: a
    // tiny spacing divides a large difference. c0 is a value, finite
    // already.
    for (std::size_t l = 0; l + 1 < x.size(); ++l) {
        const Cubic c = interval_cubic(x, y, m, l);
        if (!(std::isfinite(c.c1) && std::isfinite(c.c2) &&
              std::isfinite(c.c3)))
            return false;
    }
    return true;
}

void write_coefficients(std::span<const double> x, std::span<const double> y,
                        std::span<const double> m,
                        std::span<double> coeff) noexcept
{
    assert(coeff.size() == 4 * (x.size() - 1));
    for (std::size_t l = 0; l + 1 < x.size(); ++l) {
        const Cubic c = interval_cubic(x, y, m, l);
        double *out = coeff.data() + 4 * l;
        out[0] = c.c0;
        out[1] = c.c1;
        out[2] = c.c2;
        out[3] = c.c3;
    }
}

void find_intervals(std::span<const double> x, std::span<const double> sites,
                    std::size_t *out, std::size_t &guess) noexcept
{
    assert(sites.size() <= search_block && guess <= x.size() - 2);
    // Sites that the walk does not place are searched together.
    double pending_site[search_block];
    std::size_t pending_at[search_block];
    std::size_t pending = 0;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const double s = sites[i];
        out[i] = 0;
        if (std::isnan(s))
            continue;
        if (const auto l = walk_from(x, s, guess)) {
            out[i] = guess = *l;
        } else {
            pending_site[pending] = s;
            pending_at[pending++] = i;
        }
    }
    // Searching the interior knots only sends sites beyond either end to
    // the end intervals.
    std::size_t found[search_block] = {};
    count_not_above(x.subspan(1, x.size() - 2), pending_site, pending, found);
    for (std::size_t p = 0; p < pending; ++p)
        out[pending_at[p]] = found[p];
    // The next block starts where this one ends.
    for (std::size_t i = sites.size(); i-- > 0;) {
        if (!std::isnan(sites[i])) {
            guess = out[i];
            break;
        }
    }
}

} // namespace datafit::detail
