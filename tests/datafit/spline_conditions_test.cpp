// The conditions that define the free-end cubic spline, checked on the
// coefficients the library constructs over a table of partitions and data:
// it passes through every point, S, S' and S'' are continuous at interior
// knots, S'' vanishes at both ends, lines come back as lines, and functions
// sharing a task are built as if each were alone.
#include "spline_test_support.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace datafit_test {
namespace {

enum class Spacing { kUniform, kRandom, kSixDecades, kNear1e9 };
enum class Shape { kSmooth, kOscillating, kRandom, kLinear };

constexpr std::array kShapes = {Shape::kSmooth, Shape::kOscillating, Shape::kRandom, Shape::kLinear};

// Slope of the linear data. A power of two times x is exact, so every chord
// slope of these data is exactly this value, whatever the knots.
constexpr double kLineSlope = -0.5;

const char* name(Spacing s)
{
    switch (s) {
    case Spacing::kUniform: return "Uniform";
    case Spacing::kRandom: return "RandomSpacing";
    case Spacing::kSixDecades: return "SixDecades";
    case Spacing::kNear1e9: return "Near1e9";
    }
    return "?";
}

const char* name(Shape s)
{
    switch (s) {
    case Shape::kSmooth: return "smooth";
    case Shape::kOscillating: return "oscillating";
    case Shape::kRandom: return "random";
    case Shape::kLinear: return "linear";
    }
    return "?";
}

std::vector<double> make_knots(Spacing spacing, std::size_t nx, std::mt19937_64& rng)
{
    std::vector<double> x(nx);
    switch (spacing) {
    case Spacing::kUniform:
        for (std::size_t i = 0; i < nx; ++i) {
            x[i] = -3.0 + 0.5 * static_cast<double>(i);
        }
        break;
    case Spacing::kRandom: {
        std::uniform_real_distribution<double> step(0.05, 2.0);
        x[0] = -1.7;
        for (std::size_t i = 1; i < nx; ++i) {
            x[i] = x[i - 1] + step(rng);
        }
        break;
    }
    case Spacing::kSixDecades: {
        // The first two steps are the extremes 1e-3 and 1e3, the rest
        // log-uniform between them.
        std::uniform_real_distribution<double> decade(-3.0, 3.0);
        x[0] = 0.25;
        for (std::size_t i = 1; i < nx; ++i) {
            const double e = i == 1 ? -3.0 : i == 2 ? 3.0 : decade(rng);
            x[i] = x[i - 1] + std::pow(10.0, e);
        }
        break;
    }
    case Spacing::kNear1e9: {
        std::uniform_real_distribution<double> step(0.25, 4.0);
        x[0] = 1e9;
        for (std::size_t i = 1; i < nx; ++i) {
            x[i] = x[i - 1] + step(rng);
        }
        break;
    }
    }
    return x;
}

std::vector<double> make_values(Shape shape, const std::vector<double>& x, std::mt19937_64& rng)
{
    std::vector<double> y(x.size());
    const double span = x.back() - x.front();
    std::uniform_real_distribution<double> noise(-1e3, 1e3);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double u = (x[i] - x.front()) / span;
        switch (shape) {
        case Shape::kSmooth: y[i] = 100.0 * std::exp(u) - 40.0 * u * u; break;
        case Shape::kOscillating: y[i] = 1e3 * std::sin(2.3 * static_cast<double>(i)); break;
        case Shape::kRandom: y[i] = noise(rng); break;
        case Shape::kLinear: y[i] = kLineSlope * x[i]; break;
        }
    }
    return y;
}

struct Partition {
    Spacing spacing;
    std::size_t nx;
};

void PrintTo(const Partition& p, std::ostream* os) { *os << name(p.spacing) << " nx=" << p.nx; }

// One function's data and spline, with the quantities the tolerances scale by.
struct Fit {
    std::vector<double> y;
    std::vector<double> c;

    const double* interval(std::size_t l) const { return c.data() + 4 * l; }
};

class SplineConditions : public ::testing::TestWithParam<Partition> {
protected:
    void SetUp() override
    {
        const Partition p = GetParam();
        std::mt19937_64 rng(0x5eed0000u + 16u * p.nx + static_cast<unsigned>(p.spacing));
        x = make_knots(p.spacing, p.nx, rng);
        for (Shape shape : kShapes) {
            Fit fit;
            fit.y = make_values(shape, x, rng);
            fit.c = spline_coefficients(x, fit.y);
            fits.push_back(fit);
        }
    }

    std::size_t intervals() const { return x.size() - 1; }
    long double step(std::size_t l) const { return static_cast<long double>(x[l + 1]) - x[l]; }
    long double chord(const Fit& f, std::size_t l) const
    {
        return (static_cast<long double>(f.y[l + 1]) - f.y[l]) / step(l);
    }
    // S' at the right end of interval l, from that interval's cubic.
    long double right_slope(const Fit& f, std::size_t l) const
    {
        const double* c = f.interval(l);
        const long double h = step(l);
        return c[1] + 2.0L * c[2] * h + 3.0L * c[3] * h * h;
    }
    // The slopes around interval l: its chord and the spline's slopes at
    // both its knots. Every coefficient of the interval times the matching
    // power of h is a small multiple of this (c2 h = 3d - 2m_l - m_{l+1},
    // c3 h^2 = m_l + m_{l+1} - 2d), so it is the scale of their rounding.
    long double slope_scale(const Fit& f, std::size_t l) const
    {
        return std::max({std::fabs(chord(f, l)), std::fabs(static_cast<long double>(f.interval(l)[1])),
                         std::fabs(right_slope(f, l))});
    }

    std::vector<double> x;
    std::vector<Fit> fits;
};

TEST_P(SplineConditions, PassesThroughEveryPoint)
{
    for (std::size_t k = 0; k < fits.size(); ++k) {
        SCOPED_TRACE(name(kShapes[k]));
        const Fit& f = fits[k];
        for (std::size_t l = 0; l < intervals(); ++l) {
            // c0 is the data value itself, not a computed one.
            EXPECT_EQ(f.interval(l)[0], f.y[l]) << "interval " << l;
            // S(x_{l+1}) adds four terms, each at most |y| or a dozen slope
            // scales times h, each rounded a few times: 64 ulps of that.
            const long double tolerance =
                64 * kEps * (std::fabs(f.y[l]) + std::fabs(f.y[l + 1]) + 12 * slope_scale(f, l) * step(l));
            const long double value = cubic_at(f.interval(l), step(l)).value;
            EXPECT_LE(std::fabs(value - f.y[l + 1]), tolerance) << "right end of interval " << l;
        }
    }
}

TEST_P(SplineConditions, SlopesStayWithinThreeTimesTheSteepestChord)
{
    // The free-end slope system is diagonally dominant with the weights of
    // each row summing to 3 on the chord side, so max|m| <= 3 max|d|. This
    // also bounds the slope scales the other tolerances rest on.
    for (std::size_t k = 0; k < fits.size(); ++k) {
        SCOPED_TRACE(name(kShapes[k]));
        const Fit& f = fits[k];
        long double steepest = 0;
        for (std::size_t l = 0; l < intervals(); ++l) {
            steepest = std::max(steepest, std::fabs(chord(f, l)));
        }
        const long double bound = 3 * steepest * (1 + 64 * kEps);
        for (std::size_t l = 0; l < intervals(); ++l) {
            EXPECT_LE(std::fabs(static_cast<long double>(f.interval(l)[1])), bound) << "knot " << l;
        }
        EXPECT_LE(std::fabs(right_slope(f, intervals() - 1)), bound) << "last knot";
    }
}

TEST_P(SplineConditions, FirstAndSecondDerivativesAreContinuousAtInteriorKnots)
{
    for (std::size_t k = 0; k < fits.size(); ++k) {
        SCOPED_TRACE(name(kShapes[k]));
        const Fit& f = fits[k];
        for (std::size_t i = 1; i < intervals(); ++i) {
            const double* left = f.interval(i - 1);
            const double* right = f.interval(i);
            const long double h = step(i - 1);
            const long double slopes = slope_scale(f, i - 1) + slope_scale(f, i);
            // S' from the left sums terms of up to a dozen slope scales; a
            // stable solve and the coefficient formulas stay within a few
            // ulps of each: 256 ulps of the slopes on both sides.
            EXPECT_LE(std::fabs(right_slope(f, i - 1) - right[1]), 256 * kEps * slopes) << "S' at knot " << i;
            // The S'' jump is the residual of row i of the slope system over
            // h_{i-1} h_i; its terms are slopes over h, each solved to a few
            // ulps: 256 ulps of slope scale over h on either side.
            const long double curvatures = slope_scale(f, i - 1) / h + slope_scale(f, i) / step(i);
            const long double from_left = 2.0L * left[2] + 6.0L * left[3] * h;
            EXPECT_LE(std::fabs(from_left - 2.0L * right[2]), 256 * kEps * curvatures)
                << "S'' at knot " << i;
        }
    }
}

TEST_P(SplineConditions, SecondDerivativeVanishesAtBothEnds)
{
    for (std::size_t k = 0; k < fits.size(); ++k) {
        SCOPED_TRACE(name(kShapes[k]));
        const Fit& f = fits[k];
        const std::size_t last = intervals() - 1;
        // As for S'' at interior knots: slopes over h, solved to a few ulps.
        EXPECT_LE(std::fabs(2.0L * f.interval(0)[2]), 256 * kEps * slope_scale(f, 0) / step(0))
            << "S'' at x[0]";
        const double* c = f.interval(last);
        EXPECT_LE(std::fabs(2.0L * c[2] + 6.0L * c[3] * step(last)),
                  256 * kEps * slope_scale(f, last) / step(last))
            << "S'' at x[nx-1]";
    }
}

TEST_P(SplineConditions, LinearDataComeBackAsTheLine)
{
    const Fit& f = fits[static_cast<std::size_t>(std::find(kShapes.begin(), kShapes.end(), Shape::kLinear) -
                                                 kShapes.begin())];
    // Every chord slope is exactly the line's slope, so the exact spline is
    // the line: what is left is the solver's own rounding, a few ulps of the
    // slope in each of c1, c2 h and c3 h^2.
    const long double tolerance = 32 * kEps * std::fabs(kLineSlope);
    for (std::size_t l = 0; l < intervals(); ++l) {
        const double* c = f.interval(l);
        const long double h = step(l);
        EXPECT_LE(std::fabs(c[1] - kLineSlope), tolerance) << "c1 of interval " << l;
        EXPECT_LE(std::fabs(c[2] * h), tolerance) << "c2 of interval " << l;
        EXPECT_LE(std::fabs(c[3] * h * h), tolerance) << "c3 of interval " << l;
    }
}

TEST_P(SplineConditions, FunctionsSharingATaskMatchEachBuiltAlone)
{
    std::vector<double> stacked;
    for (const Fit& f : fits) {
        stacked.insert(stacked.end(), f.y.begin(), f.y.end());
    }
    const std::vector<double> together = spline_coefficients(x, stacked);
    const std::size_t block = 4 * intervals();
    ASSERT_EQ(together.size(), block * fits.size());
    for (std::size_t k = 0; k < fits.size(); ++k) {
        SCOPED_TRACE(name(kShapes[k]));
        // Bitwise: the functions are independent systems on the same knots.
        const std::vector<double> block_k(together.begin() + static_cast<std::ptrdiff_t>(k * block),
                                          together.begin() + static_cast<std::ptrdiff_t>((k + 1) * block));
        EXPECT_EQ(block_k, fits[k].c);
    }
}

// The free-end spline solved in extended precision, whose exponent range
// no double data can exhaust. Returns the slopes at the knots.
std::vector<long double> extended_slopes(const std::vector<double>& x, const std::vector<double>& y)
{
    const std::size_t n = x.size();
    std::vector<long double> h(n - 1), d(n - 1);
    for (std::size_t l = 0; l + 1 < n; ++l) {
        h[l] = static_cast<long double>(x[l + 1]) - x[l];
        d[l] = (static_cast<long double>(y[l + 1]) - y[l]) / h[l];
    }
    std::vector<long double> sub(n), diag(n), super(n), m(n);
    diag[0] = 2;
    super[0] = 1;
    m[0] = 3 * d[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        sub[i] = h[i];
        diag[i] = 2 * (h[i - 1] + h[i]);
        super[i] = h[i - 1];
        m[i] = 3 * (h[i] * d[i - 1] + h[i - 1] * d[i]);
    }
    sub[n - 1] = 1;
    diag[n - 1] = 2;
    m[n - 1] = 3 * d[n - 2];
    for (std::size_t i = 1; i < n; ++i) {
        const long double factor = sub[i] / diag[i - 1];
        diag[i] -= factor * super[i - 1];
        m[i] -= factor * m[i - 1];
    }
    m[n - 1] /= diag[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        m[i] = (m[i] - super[i] * m[i + 1]) / diag[i];
    }
    return m;
}

TEST(SplineAtExtremeScales, FiniteSplineBesideAHugeSpacingIsBuiltNotRefused)
{
    // A steep unit interval next to one of width 1e200: the products of
    // spacing and chord slope reach 1e308, yet every coefficient of the
    // spline is an ordinary double and Horner's rule stays finite on it.
    const std::vector<std::vector<double>> knots = {{0.0, 1.0, 1.0 + 1e200}, {-1e200, 0.0, 1.0}};
    const std::vector<std::vector<double>> values = {{0.0, 1e108, 0.0}, {0.0, 0.0, 1e108}};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        SCOPED_TRACE(k == 0 ? "steep interval first" : "steep interval last");
        const std::vector<double>& x = knots[k];
        const std::vector<double>& y = values[k];
        std::vector<double> c(4 * (x.size() - 1), kCanary);
        Task task;
        ASSERT_EQ(create(task, x, y), DF_STATUS_OK);
        ASSERT_EQ(describe(task.get(), c.data()), DF_STATUS_OK);
        ASSERT_EQ(construct(task.get()), DF_STATUS_OK);

        const std::vector<long double> m = extended_slopes(x, y);
        for (std::size_t l = 0; l + 1 < x.size(); ++l) {
            const long double h = static_cast<long double>(x[l + 1]) - x[l];
            const long double d = (static_cast<long double>(y[l + 1]) - y[l]) / h;
            const long double exact[4] = {y[l], m[l], (3 * d - 2 * m[l] - m[l + 1]) / h,
                                          (m[l] + m[l + 1] - 2 * d) / h / h};
            const long double slopes = std::max({std::fabs(d), std::fabs(m[l]), std::fabs(m[l + 1])});
            EXPECT_EQ(c[4 * l], y[l]) << "c0 of interval " << l;
            // As in the table above: each c_k h^(k-1) within a few ulps of
            // the slopes around the interval.
            long double power = 1;
            for (std::size_t j = 1; j < 4; ++j, power *= h) {
                EXPECT_LE(std::fabs(c[4 * l + j] - exact[j]) * power, 256 * kEps * slopes)
                    << "c" << j << " of interval " << l << ": " << c[4 * l + j] << " vs "
                    << static_cast<double>(exact[j]);
            }
        }
    }
}

std::vector<Partition> partitions()
{
    std::vector<Partition> table;
    for (Spacing spacing : {Spacing::kUniform, Spacing::kRandom, Spacing::kSixDecades, Spacing::kNear1e9}) {
        for (std::size_t nx : {2, 3, 4, 10, 1000}) {
            table.push_back({spacing, nx});
        }
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Partitions, SplineConditions, ::testing::ValuesIn(partitions()),
                         [](const ::testing::TestParamInfo<Partition>& info) {
                             return std::string(name(info.param.spacing)) + "_nx" +
                                    std::to_string(info.param.nx);
                         });

} // namespace
} // namespace datafit_test
