// Evaluation of a constructed spline: which interval's cubic each site
// takes, inside and beyond the knots, the result layout of several
// functions, order independence, NaN sites, and that nothing but the
// nsite*ny results is written.
#include "spline_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace datafit_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Evaluation : public ::testing::TestWithParam<std::size_t> {
protected:
    static constexpr std::size_t kNy = 3;

    void SetUp() override
    {
        // Irregular knots; three functions of different character, so a
        // value taken from the wrong function or interval cannot pass.
        const std::size_t nx = GetParam();
        std::mt19937_64 rng(42 + nx);
        std::uniform_real_distribution<double> step(0.125, 1.5);
        x.push_back(-2.0);
        while (x.size() < nx) {
            x.push_back(x.back() + step(rng));
        }
        std::uniform_real_distribution<double> noise(-50.0, 50.0);
        for (std::size_t j = 0; j < kNy; ++j) {
            for (std::size_t i = 0; i < nx; ++i) {
                const double alternating = (i % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(i + 1);
                y.push_back(j == 0 ? std::exp(x[i] / 3.0) : j == 1 ? alternating : noise(rng));
            }
        }
        // Exactly the coefficient count, so a read past the last interval
        // of the last function is an out-of-bounds read under ASan.
        coeff.assign(4 * (nx - 1) * kNy, kCanary);
        ASSERT_EQ(create(task, x, y), DF_STATUS_OK);
        ASSERT_EQ(describe(task.get(), coeff.data()), DF_STATUS_OK);
        ASSERT_EQ(construct(task.get()), DF_STATUS_OK);
    }

    std::vector<double> random_sites(std::size_t count, double below, double above, std::uint64_t seed) const
    {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> site(x.front() - below, x.back() + above);
        std::vector<double> sites(count);
        std::generate(sites.begin(), sites.end(), [&] { return site(rng); });
        return sites;
    }

    std::vector<double> evaluate(const std::vector<double>& sites)
    {
        std::vector<double> r(sites.size() * kNy, kCanary);
        EXPECT_EQ(interpolate(task.get(), sites, r.data()), DF_STATUS_OK);
        return r;
    }

    // Each result against the cubic of the interval the site belongs to,
    // evaluated here from the library's own coefficients.
    void expect_interval_cubics(const std::vector<double>& sites, const std::vector<double>& r) const
    {
        ASSERT_EQ(r.size(), sites.size() * kNy);
        for (std::size_t j = 0; j < kNy; ++j) {
            const double* block = coeff.data() + j * 4 * (x.size() - 1);
            for (std::size_t i = 0; i < sites.size(); ++i) {
                const std::size_t l = interval_of(x, sites[i]);
                const CubicValue expected = cubic_at(block + 4 * l, static_cast<long double>(sites[i]) - x[l]);
                // A double evaluation of the cubic rounds about six times,
                // each within half an ulp of a partial sum no larger than
                // the sum of the terms: 16 ulps of that sum.
                EXPECT_LE(std::fabs(r[j * sites.size() + i] - expected.value), 16 * kEps * expected.magnitude)
                    << "function " << j << ", site " << sites[i] << " (interval " << l << ")";
            }
        }
    }

    std::vector<double> x, y, coeff;
    Task task;
};

TEST_P(Evaluation, InsideSitesTakeTheirIntervalsCubic)
{
    // Several dozen sites, so that they span more than one batch of work.
    std::vector<double> sites = random_sites(60, 0.0, 0.0, 1);
    // Just either side of a knot.
    const double knot = x[x.size() / 2];
    sites.push_back(std::nextafter(knot, -INFINITY));
    sites.push_back(std::nextafter(knot, INFINITY));
    expect_interval_cubics(sites, evaluate(sites));
}

TEST_P(Evaluation, SitesBeyondBothEndsExtendTheEndCubics)
{
    const double span = x.back() - x.front();
    const std::vector<double> sites = {x.front() - 10 * span, x.front() - 1.0, std::nextafter(x.front(), -INFINITY),
                                       std::nextafter(x.back(), INFINITY), x.back() + 1.0, x.back() + 10 * span};
    expect_interval_cubics(sites, evaluate(sites));
}

TEST_P(Evaluation, AtTheKnotsTheValuesAreTheData)
{
    const std::vector<double> r = evaluate(x);
    // At interior knots t = 0 leaves c0 = y; the last knot sums the last
    // interval's terms, a few times the size of the data here: 64 ulps of
    // the largest data value.
    double largest = 0;
    for (double v : y) {
        largest = std::max(largest, std::fabs(v));
    }
    for (std::size_t j = 0; j < kNy; ++j) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(r[j * x.size() + i], y[j * x.size() + i], 64 * kEps * largest)
                << "function " << j << ", knot " << i;
        }
    }
}

TEST_P(Evaluation, TheLastKnotBelongsToTheLastInterval)
{
    // Taking interval nx-1 would read the next function's first cubic, or
    // run past the coefficient array for the last function.
    const std::vector<double> sites = {x.back()};
    expect_interval_cubics(sites, evaluate(sites));
}

TEST_P(Evaluation, SiteOrderDoesNotChangeTheValues)
{
    // The knots themselves are among the sites: a knot must land in the
    // same interval whether it comes in order or not.
    std::vector<double> sorted = random_sites(40, 1.0, 1.0, 2);
    sorted.insert(sorted.end(), x.begin(), x.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> order(sorted.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937_64 rng(3);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<double> shuffled;
    for (std::size_t i : order) {
        shuffled.push_back(sorted[i]);
    }

    const std::vector<double> by_sorted = evaluate(sorted);
    const std::vector<double> by_shuffled = evaluate(shuffled);
    const std::size_t n = sorted.size();
    for (std::size_t j = 0; j < kNy; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            // Bitwise: the same site must take the same cubic the same way.
            EXPECT_EQ(by_shuffled[j * n + i], by_sorted[j * n + order[i]]) << "function " << j << ", site " << i;
        }
    }
}

TEST_P(Evaluation, NaNSitesGiveNaNAndLeaveTheOtherSitesAlone)
{
    const std::vector<double> clean = random_sites(30, 1.0, 1.0, 4);
    // NaNs first, last, and on both sides of position 16, where work on
    // long site arrays is likely to be split.
    const std::vector<std::size_t> nan_at = {0, 15, 16, 33};
    std::vector<double> sites = clean;
    for (std::size_t at : nan_at) {
        sites.insert(sites.begin() + static_cast<std::ptrdiff_t>(at), kNaN);
    }
    ASSERT_EQ(sites.size(), nan_at.back() + 1);

    const std::vector<double> expected = evaluate(clean);
    const std::vector<double> r = evaluate(sites);
    for (std::size_t j = 0; j < kNy; ++j) {
        std::size_t next_clean = 0;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            const double value = r[j * sites.size() + i];
            if (std::find(nan_at.begin(), nan_at.end(), i) != nan_at.end()) {
                EXPECT_TRUE(std::isnan(value)) << "function " << j << ", site " << i << " gave " << value;
            } else {
                EXPECT_EQ(value, expected[j * clean.size() + next_clean++]) << "function " << j << ", site " << i;
            }
        }
    }
}

TEST_P(Evaluation, WritesOnlyTheResultsAndLeavesCellsHintsAndCoefficientsAlone)
{
    const std::vector<double> sites = {-2.5, -2.0, 0.0, 0.625, 3.0, 5.0, 7.5};
    const std::vector<double> before = coeff;
    Guarded<double> r(sites.size() * kNy, kCanary);
    Guarded<df_int> cell(sites.size(), kCellCanary);
    Guarded<double> datahint(8, kCanary);

    ASSERT_EQ(interpolate(task.get(), sites, r.data(), datahint.data(), cell.data()), DF_STATUS_OK);

    EXPECT_TRUE(r.guards_intact());
    EXPECT_TRUE(std::none_of(r.inner().begin(), r.inner().end(), [](double v) { return v == kCanary; }))
        << "a result was not written";
    EXPECT_TRUE(cell.untouched());
    EXPECT_TRUE(datahint.untouched());
    EXPECT_EQ(coeff, before);
    expect_interval_cubics(sites, std::vector<double>(r.inner().begin(), r.inner().end()));
}

// Two knots leave no interior knot to search, three leave one; the larger
// partitions take several steps of any search, and the largest has
// ascending sites many intervals apart as well as a knot or less apart.
INSTANTIATE_TEST_SUITE_P(Knots, Evaluation, ::testing::Values(2, 3, 4, 8, 40, 1000),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "nx" + std::to_string(info.param);
                         });

} // namespace
} // namespace datafit_test
