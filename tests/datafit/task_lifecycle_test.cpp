// The life of a task: it reads the caller's arrays in place, a new
// description redirects the coefficients, construction writes exactly its
// coefficients, and deletion releases the task and nulls the handle.
#include "spline_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace datafit_test {
namespace {

class Lifecycle : public ::testing::Test {
protected:
    std::vector<double> x = {0.0, 1.0, 2.5, 3.0, 4.5};
    std::vector<double> y = {2.0, -1.0, 0.5, 4.0, 3.0, /* second function */ 0.0, 1.0, 0.0, -1.0, 0.0};
    std::vector<double> sites = {-0.5, 0.5, 2.75, 4.5, 6.0};
    std::size_t coefficient_count() const { return 4 * (x.size() - 1) * (y.size() / x.size()); }
};

TEST_F(Lifecycle, ConstructionReadsTheCallersCurrentValues)
{
    std::vector<double> coeff(coefficient_count(), kCanary);
    Task task;
    ASSERT_EQ(create(task, x, y), DF_STATUS_OK);
    ASSERT_EQ(describe(task.get(), coeff.data()), DF_STATUS_OK);
    ASSERT_EQ(construct(task.get()), DF_STATUS_OK);

    // The task holds the address of y, not a copy: new values in place are
    // what the next construction sees.
    for (double& v : y) {
        v = 3.0 * v - 1.0;
    }
    ASSERT_EQ(construct(task.get()), DF_STATUS_OK);
    EXPECT_EQ(coeff, spline_coefficients(x, y));
}

TEST_F(Lifecycle, ANewDescriptionRedirectsTheCoefficients)
{
    Guarded<double> first(coefficient_count(), kCanary);
    Guarded<double> second(coefficient_count(), kCanary);
    Task task;
    ASSERT_EQ(create(task, x, y), DF_STATUS_OK);
    ASSERT_EQ(describe(task.get(), first.data()), DF_STATUS_OK);
    ASSERT_EQ(construct(task.get()), DF_STATUS_OK);
    const std::vector<double> built(first.inner().begin(), first.inner().end());
    std::vector<double> before(sites.size() * 2, kCanary);
    ASSERT_EQ(interpolate(task.get(), sites, before.data()), DF_STATUS_OK);

    first.fill();
    ASSERT_EQ(describe(task.get(), second.data()), DF_STATUS_OK);
    ASSERT_EQ(construct(task.get()), DF_STATUS_OK);
    EXPECT_TRUE(first.untouched()) << "the replaced array was written";
    EXPECT_EQ(std::vector<double>(second.inner().begin(), second.inner().end()), built);

    // The evaluation reads the new array: spoil the old one to be sure.
    std::fill(first.inner().begin(), first.inner().end(), 1e300);
    std::vector<double> after(sites.size() * 2, kCanary);
    ASSERT_EQ(interpolate(task.get(), sites, after.data()), DF_STATUS_OK);
    EXPECT_EQ(after, before);
}

TEST_F(Lifecycle, ConstructionWritesEveryCoefficientAndNothingBeyond)
{
    Guarded<double> coeff(coefficient_count(), kCanary);
    Task task;
    ASSERT_EQ(create(task, x, y), DF_STATUS_OK);
    ASSERT_EQ(describe(task.get(), coeff.data()), DF_STATUS_OK);
    EXPECT_TRUE(coeff.untouched()) << "the description wrote coefficients";
    ASSERT_EQ(construct(task.get()), DF_STATUS_OK);
    EXPECT_TRUE(coeff.guards_intact());
    EXPECT_TRUE(std::none_of(coeff.inner().begin(), coeff.inner().end(), [](double v) { return v == kCanary; }))
        << "a coefficient was not written";
}

TEST_F(Lifecycle, TwoKnotsGiveTheChord)
{
    const std::vector<double> c = spline_coefficients({1.0, 3.0}, {2.0, 7.0});
    ASSERT_EQ(c.size(), 4u);
    // The 2x2 slope system has the chord slope 2.5 as its solution; allow
    // the few ulps of its elimination.
    EXPECT_EQ(c[0], 2.0);
    EXPECT_NEAR(c[1], 2.5, 4 * kEps * 2.5);
    EXPECT_NEAR(c[2] * 2.0, 0.0, 4 * kEps * 2.5);
    EXPECT_NEAR(c[3] * 4.0, 0.0, 4 * kEps * 2.5);
}

TEST_F(Lifecycle, DeletionReleasesTheTaskAndNullsTheHandle)
{
    df_task* task = nullptr;
    ASSERT_EQ(dfdNewTask1D(&task, count(x.size()), x.data(), DF_PARTITION_NON_UNIFORM, 2, y.data(),
                           DF_FUNCTION_DEFAULT_STORAGE),
              DF_STATUS_OK);
    ASSERT_NE(task, nullptr);
    // Leak checking under ASan shows whether the task was released.
    EXPECT_EQ(dfDeleteTask(&task), DF_STATUS_OK);
    EXPECT_EQ(task, nullptr);
}

} // namespace
} // namespace datafit_test
