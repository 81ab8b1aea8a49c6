// The C interface: argument checks, the task's life cycle, and the calls
// into the numerical core. Every check runs before anything is allocated
// or written, so a refused call leaves outputs and task as they were.
#include "datafit/datafit.h"

#include "cubic_spline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <span>

struct df_task {
    enum class Stage { created, described, constructed };

    std::size_t nx;
    std::size_t ny;
    const double *x; // nx knots, owned by the caller
    const double *y; // nx * ny values, owned by the caller
    double *scoeff = nullptr; // 4 * (nx - 1) * ny, owned by the caller
    Stage stage = Stage::created;

    std::span<const double> knots() const noexcept { return {x, nx}; }
    std::span<const double> values(std::size_t j) const noexcept
    {
        return {y + j * nx, nx};
    }
    std::size_t coeff_per_function() const noexcept { return 4 * (nx - 1); }
};

namespace {

using datafit::detail::all_finite;
using datafit::detail::coefficients_finite;
using datafit::detail::coefficients_surely_finite;
using datafit::detail::evaluate_cubic;
using datafit::detail::find_intervals;
using datafit::detail::search_block;
using datafit::detail::solve_slopes;
using datafit::detail::is_valid_partition;
using datafit::detail::write_coefficients;

// True when a * b elements of double (a, b >= 1) can be addressed.
bool fits_in_memory(df_int a, df_int b) noexcept
{
    constexpr auto max_elements = static_cast<df_int>(
        std::numeric_limits<std::ptrdiff_t>::max() / sizeof(double));
    return a <= max_elements / b;
}

} // namespace

extern "C" df_status dfdNewTask1D(df_task **task, df_int nx, const double *x,
                                  df_int xhint, df_int ny, const double *y,
                                  df_int yhint)
{
    if (task == nullptr)
        return DF_ERR_NULL_TASK;
    if (nx < 2)
        return DF_ERR_BAD_NX;
    if (xhint != DF_PARTITION_NON_UNIFORM)
        return DF_ERR_BAD_X_HINT;
    if (ny < 1)
        return DF_ERR_BAD_NY;
    if (y == nullptr)
        return DF_ERR_BAD_Y;
    if (yhint != DF_FUNCTION_DEFAULT_STORAGE)
        return DF_ERR_BAD_Y_HINT;
    // The largest arrays the task will address: nx * ny values and
    // 4 * (nx - 1) * ny coefficients.
    if (!fits_in_memory(nx, ny) || !fits_in_memory(4 * (nx - 1), ny))
        return DF_ERR_SIZE_OVERFLOW;
    if (x == nullptr ||
        !is_valid_partition({x, static_cast<std::size_t>(nx)}))
        return DF_ERR_BAD_X;

    auto *created = new (std::nothrow)
        df_task{static_cast<std::size_t>(nx), static_cast<std::size_t>(ny), x, y};
    if (created == nullptr)
        return DF_ERR_MEMORY;
    *task = created;
    return DF_STATUS_OK;
}

extern "C" df_status dfdEditPPSpline1D(df_task *task, df_int s_order,
                                       df_int s_type, df_int bc_type,
                                       const double *bc, df_int ic_type,
                                       const double *ic, double *scoeff,
                                       df_int scoeff_hint)
{
    if (task == nullptr)
        return DF_ERR_NULL_TASK;
    if (s_order != DF_SPLINE_ORDER_CUBIC)
        return DF_ERR_BAD_SPLINE_ORDER;
    if (s_type != DF_SPLINE_TYPE_C2_CUBIC)
        return DF_ERR_BAD_SPLINE_TYPE;
    if (bc_type != DF_BC_FREE_END)
        return DF_ERR_BAD_BC_TYPE;
    // Free ends fix S'' = 0 themselves; values passed here would be
    // silently ignored, which hides a caller's mistake.
    if (bc != nullptr)
        return DF_ERR_BAD_BC;
    if (ic_type != DF_IC_NONE)
        return DF_ERR_BAD_IC_TYPE;
    if (ic != nullptr)
        return DF_ERR_BAD_IC;
    if (scoeff == nullptr)
        return DF_ERR_BAD_COEFF;
    if (scoeff_hint != DF_COEFF_DEFAULT_STORAGE)
        return DF_ERR_BAD_COEFF_HINT;

    task->scoeff = scoeff;
    // Coefficients built for an earlier description are not in this array.
    task->stage = df_task::Stage::described;
    return DF_STATUS_OK;
}

extern "C" df_status dfdConstruct1D(df_task *task, df_int s_format,
                                    df_int method)
{
    if (task == nullptr)
        return DF_ERR_NULL_TASK;
    if (s_format != DF_CONSTRUCT_PP_SPLINE)
        return DF_ERR_BAD_CONSTRUCT_TYPE;
    if (method != DF_CONSTRUCT_METHOD_STD)
        return DF_ERR_BAD_CONSTRUCT_METHOD;
    if (task->stage == df_task::Stage::created)
        return DF_ERR_NOT_DESCRIBED;
    // The caller keeps x and y; check them as they are now, so that the
    // solve never divides by a bad spacing or spreads a NaN.
    const auto x = task->knots();
    if (!is_valid_partition(x))
        return DF_ERR_BAD_X;
    if (!all_finite({task->y, task->nx * task->ny}))
        return DF_ERR_BAD_Y_VALUE;

    try {
        // Slopes of every function are solved and checked before the
        // first coefficient is written, so an overflow writes nothing.
        const std::size_t values = task->nx * task->ny;
        const auto slopes = std::make_unique_for_overwrite<double[]>(values);
        const auto bound =
            solve_slopes(x, {task->y, values}, task->ny, {slopes.get(), values});
        if (!coefficients_surely_finite(bound))
            for (std::size_t j = 0; j < task->ny; ++j)
                if (!coefficients_finite(x, task->values(j),
                                         {slopes.get() + j * task->nx, task->nx}))
                    return DF_ERR_COEFF_OVERFLOW;
        const std::size_t per_function = task->coeff_per_function();
        for (std::size_t j = 0; j < task->ny; ++j)
            write_coefficients(
                x, task->values(j), {slopes.get() + j * task->nx, task->nx},
                {task->scoeff + j * per_function, per_function});
    } catch (const std::bad_alloc &) {
        return DF_ERR_MEMORY;
    }
    task->stage = df_task::Stage::constructed;
    return DF_STATUS_OK;
}

extern "C" df_status dfdInterpolate1D(df_task *task, df_int type,
                                      df_int method, df_int nsite,
                                      const double *site, df_int sitehint,
                                      df_int ndorder, const df_int *dorder,
                                      const double * /*datahint*/, double *r,
                                      df_int rhint, df_int * /*cell*/)
{
    if (task == nullptr)
        return DF_ERR_NULL_TASK;
    if (type != DF_COMPUTE_VALUES)
        return DF_ERR_BAD_COMPUTE_TYPE;
    if (method != DF_METHOD_PP)
        return DF_ERR_BAD_METHOD;
    if (nsite < 1)
        return DF_ERR_BAD_NSITE;
    if (site == nullptr)
        return DF_ERR_BAD_SITE;
    if (sitehint != DF_SITES_NON_UNIFORM)
        return DF_ERR_BAD_SITE_HINT;
    if (ndorder != 1 || dorder == nullptr || dorder[0] != DF_DERIVATIVE_VALUE)
        return DF_ERR_BAD_DORDER;
    if (r == nullptr)
        return DF_ERR_BAD_RESULT;
    if (rhint != DF_RESULT_DEFAULT_LAYOUT)
        return DF_ERR_BAD_RESULT_HINT;
    if (!fits_in_memory(nsite, static_cast<df_int>(task->ny)))
        return DF_ERR_SIZE_OVERFLOW;
    if (task->stage != df_task::Stage::constructed)
        return DF_ERR_NOT_CONSTRUCTED;

    const auto x = task->knots();
    const auto n = static_cast<std::size_t>(nsite);
    const std::size_t per_function = task->coeff_per_function();
    std::size_t guess = 0;
    std::size_t interval[search_block];
    for (std::size_t first = 0; first < n; first += search_block) {
        const std::span<const double> block{
            site + first, std::min(search_block, n - first)};
        find_intervals(x, block, interval, guess);
        for (std::size_t b = 0; b < block.size(); ++b) {
            const double s = block[b];
            const std::size_t i = first + b;
            // A NaN site has no interval, and its value is NaN.
            const double t = std::isnan(s)
                                 ? std::numeric_limits<double>::quiet_NaN()
                                 : s - x[interval[b]];
            for (std::size_t j = 0; j < task->ny; ++j)
                r[j * n + i] = evaluate_cubic(
                    task->scoeff + j * per_function + 4 * interval[b], t);
        }
    }
    return DF_STATUS_OK;
}

extern "C" df_status dfDeleteTask(df_task **task)
{
    if (task == nullptr || *task == nullptr)
        return DF_ERR_NULL_TASK;
    delete *task;
    *task = nullptr;
    return DF_STATUS_OK;
}
