// The free-end spline through the cube y = x^3 on the knots 0..9, against
// its exact coefficients and against their six-decimal print.
#include "spline_test_support.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace datafit_test {
namespace {

__extension__ typedef __int128 Wide;

// An exact rational. The slope system of ten small integer points keeps
// numerators and denominators far below 2^62, so every product of two fits
// in 128 bits; normalize() refuses anything larger instead of wrapping.
class Fraction {
public:
    Fraction(Wide num = 0, Wide den = 1) : num_(num), den_(den) { normalize(); }

    friend Fraction operator+(Fraction a, Fraction b)
    {
        return {a.num_ * b.den_ + b.num_ * a.den_, a.den_ * b.den_};
    }
    friend Fraction operator-(Fraction a, Fraction b)
    {
        return {a.num_ * b.den_ - b.num_ * a.den_, a.den_ * b.den_};
    }
    friend Fraction operator*(Fraction a, Fraction b) { return {a.num_ * b.num_, a.den_ * b.den_}; }
    friend Fraction operator/(Fraction a, Fraction b) { return {a.num_ * b.den_, a.den_ * b.num_}; }

    long double value() const
    {
        return static_cast<long double>(num_) / static_cast<long double>(den_);
    }

private:
    void normalize()
    {
        if (den_ == 0) {
            throw std::domain_error("division by zero");
        }
        if (den_ < 0) {
            num_ = -num_;
            den_ = -den_;
        }
        Wide a = num_ < 0 ? -num_ : num_;
        Wide b = den_;
        while (b != 0) {
            const Wide r = a % b;
            a = b;
            b = r;
        }
        num_ /= a;
        den_ /= a;
        const Wide limit = Wide{1} << 62;
        if (num_ >= limit || -num_ >= limit || den_ >= limit) {
            throw std::overflow_error("fraction outgrew its exact range");
        }
    }

    Wide num_;
    Wide den_;
};

// Exact coefficients of the free-end spline through integer data, from the
// tridiagonal slope system solved by elimination in rationals.
std::vector<long double> exact_coefficients(const std::vector<int>& x, const std::vector<int>& y)
{
    const std::size_t n = x.size();
    std::vector<Fraction> h(n - 1);
    std::vector<Fraction> d(n - 1);
    for (std::size_t l = 0; l + 1 < n; ++l) {
        h[l] = Fraction(x[l + 1] - x[l]);
        d[l] = Fraction(y[l + 1] - y[l]) / h[l];
    }
    // Row i: sub[i] m[i-1] + diag[i] m[i] + super[i] m[i+1] = rhs[i].
    std::vector<Fraction> sub(n), diag(n), super(n), rhs(n);
    diag[0] = 2;
    super[0] = 1;
    rhs[0] = Fraction(3) * d[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        sub[i] = h[i];
        diag[i] = Fraction(2) * (h[i - 1] + h[i]);
        super[i] = h[i - 1];
        rhs[i] = Fraction(3) * (h[i] * d[i - 1] + h[i - 1] * d[i]);
    }
    sub[n - 1] = 1;
    diag[n - 1] = 2;
    rhs[n - 1] = Fraction(3) * d[n - 2];

    for (std::size_t i = 1; i < n; ++i) {
        const Fraction factor = sub[i] / diag[i - 1];
        diag[i] = diag[i] - factor * super[i - 1];
        rhs[i] = rhs[i] - factor * rhs[i - 1];
    }
    std::vector<Fraction> m(n);
    m[n - 1] = rhs[n - 1] / diag[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        m[i] = (rhs[i] - super[i] * m[i + 1]) / diag[i];
    }

    std::vector<long double> c;
    for (std::size_t l = 0; l + 1 < n; ++l) {
        c.push_back(Fraction(y[l]).value());
        c.push_back(m[l].value());
        c.push_back(((Fraction(3) * d[l] - Fraction(2) * m[l] - m[l + 1]) / h[l]).value());
        c.push_back(((m[l] + m[l + 1] - Fraction(2) * d[l]) / (h[l] * h[l])).value());
    }
    return c;
}

// The coefficients as "%f" prints them.
constexpr std::array<const char*, 36> kPrinted = {
    "0.000000",   "0.000222",   "0.000000",  "0.999778",  "1.000000",   "2.999556",
    "2.999334",   "1.001110",   "8.000000",  "12.001554", "6.002664",   "0.995782",
    "27.000000",  "26.994229",  "8.990011",  "1.015760",  "64.000000",  "48.021532",
    "12.037292",  "0.941176",   "125.000000", "74.919645", "14.860821",  "1.219534",
    "216.000000", "108.299889", "18.519423", "0.180688",  "343.000000", "145.880799",
    "19.061487",  "4.057714",   "512.000000", "196.176915", "31.234628", "-10.411543"};

std::string six_decimals(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

class CubeOnTenKnots : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 10; ++i) {
            knots.push_back(i);
            cubes.push_back(i * i * i);
            x.push_back(i);
            y.push_back(std::pow(i, 3.0));
        }
        exact = exact_coefficients(knots, cubes);
        coeff = spline_coefficients(x, y);
    }

    std::vector<int> knots, cubes;
    std::vector<double> x, y;
    std::vector<long double> exact;
    std::vector<double> coeff;
};

TEST_F(CubeOnTenKnots, ExactCoefficientsPrintAsTheKnownList)
{
    // Guards the oracle itself: the exact values must round to the list.
    ASSERT_EQ(exact.size(), kPrinted.size());
    for (std::size_t k = 0; k < exact.size(); ++k) {
        EXPECT_EQ(six_decimals(static_cast<double>(exact[k])), kPrinted[k]) << "coefficient " << k;
    }
}

TEST_F(CubeOnTenKnots, CoefficientsMatchTheExactSpline)
{
    // The largest coefficient is 512; 1e-12 leaves about twenty ulps of the
    // larger slopes for the rounding of a stable tridiagonal solve.
    constexpr long double kTolerance = 1e-12L;
    ASSERT_EQ(coeff.size(), exact.size());
    for (std::size_t k = 0; k < coeff.size(); ++k) {
        EXPECT_LE(std::fabs(coeff[k] - exact[k]), kTolerance)
            << "coefficient " << k << ": " << coeff[k] << " vs exact " << static_cast<double>(exact[k]);
    }
}

TEST_F(CubeOnTenKnots, CoefficientsPrintAsTheKnownList)
{
    ASSERT_EQ(coeff.size(), kPrinted.size());
    for (std::size_t k = 0; k < coeff.size(); ++k) {
        const std::string printed = six_decimals(coeff[k]);
        // c2 of the first interval is zero; rounding may leave it a hair below.
        if (k == 2 && printed == "-0.000000") {
            continue;
        }
        EXPECT_EQ(printed, kPrinted[k]) << "coefficient " << k;
    }
}

} // namespace
} // namespace datafit_test
