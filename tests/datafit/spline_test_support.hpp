// Shared helpers of the datafit tests: an owning task handle, the accepted
// call arguments, guarded output buffers and an extended-precision
// evaluation of one interval's cubic.
#ifndef DATAFIT_TESTS_SPLINE_TEST_SUPPORT_HPP
#define DATAFIT_TESTS_SPLINE_TEST_SUPPORT_HPP

#include <datafit/datafit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace datafit_test {

inline constexpr double kEps = std::numeric_limits<double>::epsilon();

// Written into every output element before a call, so that a stray write shows.
inline constexpr double kCanary = -9999.0;
inline constexpr df_int kCellCanary = -77;

// Owns a task handle and deletes the task when the test leaves its scope.
class Task {
public:
    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task()
    {
        if (handle_ != nullptr) {
            dfDeleteTask(&handle_);
        }
    }

    df_task** address() { return &handle_; }
    df_task* get() const { return handle_; }

private:
    df_task* handle_ = nullptr;
};

inline df_int count(std::size_t n) { return static_cast<df_int>(n); }

// The calls with the only argument values the library accepts.
inline df_status create(Task& task, const std::vector<double>& x, const std::vector<double>& y)
{
    return dfdNewTask1D(task.address(), count(x.size()), x.data(), DF_PARTITION_NON_UNIFORM,
                        count(y.size() / x.size()), y.data(), DF_FUNCTION_DEFAULT_STORAGE);
}

inline df_status describe(df_task* task, double* coeff)
{
    return dfdEditPPSpline1D(task, DF_SPLINE_ORDER_CUBIC, DF_SPLINE_TYPE_C2_CUBIC, DF_BC_FREE_END,
                             nullptr, DF_IC_NONE, nullptr, coeff, DF_COEFF_DEFAULT_STORAGE);
}

inline df_status construct(df_task* task)
{
    return dfdConstruct1D(task, DF_CONSTRUCT_PP_SPLINE, DF_CONSTRUCT_METHOD_STD);
}

inline df_status interpolate(df_task* task, std::span<const double> sites, double* r,
                             const double* datahint = nullptr, df_int* cell = nullptr)
{
    static const df_int value_only[1] = {DF_DERIVATIVE_VALUE};
    return dfdInterpolate1D(task, DF_COMPUTE_VALUES, DF_METHOD_PP, count(sites.size()), sites.data(),
                            DF_SITES_NON_UNIFORM, 1, value_only, datahint, r,
                            DF_RESULT_DEFAULT_LAYOUT, cell);
}

// Coefficients of the splines through the functions stacked in y (nx values
// each) on the knots x, built in a task of their own.
inline std::vector<double> spline_coefficients(const std::vector<double>& x,
                                               const std::vector<double>& y)
{
    const std::size_t ny = y.size() / x.size();
    std::vector<double> coeff(4 * (x.size() - 1) * ny, kCanary);
    Task task;
    EXPECT_EQ(create(task, x, y), DF_STATUS_OK);
    EXPECT_EQ(describe(task.get(), coeff.data()), DF_STATUS_OK);
    EXPECT_EQ(construct(task.get()), DF_STATUS_OK);
    return coeff;
}

// An output array with canary elements on both sides of the part a call may
// write.
template <typename T>
class Guarded {
public:
    static constexpr std::size_t kGuard = 4;

    Guarded(std::size_t size, T canary) : canary_(canary), buffer_(size + 2 * kGuard, canary) {}

    T* data() { return buffer_.data() + kGuard; }
    std::span<T> inner() { return {data(), buffer_.size() - 2 * kGuard}; }
    void fill() { std::fill(buffer_.begin(), buffer_.end(), canary_); }

    bool guards_intact() const
    {
        const auto is_canary = [this](T v) { return v == canary_; };
        return std::all_of(buffer_.begin(), buffer_.begin() + kGuard, is_canary) &&
               std::all_of(buffer_.end() - kGuard, buffer_.end(), is_canary);
    }
    bool untouched() const
    {
        return std::all_of(buffer_.begin(), buffer_.end(), [this](T v) { return v == canary_; });
    }

private:
    T canary_;
    std::vector<T> buffer_;
};

// The interval whose cubic the spline uses at the site s (not NaN): the last
// knot and everything right of it take the last interval, everything left of
// x[0] the first.
inline std::size_t interval_of(std::span<const double> x, double s)
{
    const auto above = std::upper_bound(x.begin() + 1, x.end() - 1, s);
    return static_cast<std::size_t>(above - x.begin()) - 1;
}

// c0 + c1 t + c2 t^2 + c3 t^3 in extended precision, together with the sum
// of the magnitudes of its terms: the scale of the rounding a double
// evaluation of the same cubic may make.
struct CubicValue {
    long double value;
    long double magnitude;
};

inline CubicValue cubic_at(const double* c, long double t)
{
    const long double terms[4] = {c[0], c[1] * t, c[2] * t * t, c[3] * t * t * t};
    return {terms[0] + terms[1] + terms[2] + terms[3],
            std::fabs(terms[0]) + std::fabs(terms[1]) + std::fabs(terms[2]) + std::fabs(terms[3])};
}

} // namespace datafit_test

#endif // DATAFIT_TESTS_SPLINE_TEST_SUPPORT_HPP
