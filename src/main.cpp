// Spline coefficient test driver.
//
// Builds the free-end (natural) cubic spline through the ten knots x = 0..9
// with y = x^3, evaluates it at twenty sites, prints its 36 piecewise
// polynomial coefficients (c0..c3 of each of the nine intervals), waits for
// one key and ends. Any refused operation, a lack of memory or lost output
// is reported on standard error and turns the exit status into a failure;
// standard output carries nothing but the coefficient lines.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "datafit/datafit.h"

int main()
{
    // Knots, one function sampled on them, and 4 coefficients per interval.
    constexpr df_int nx = 10;
    constexpr df_int ny = 1;
    constexpr df_int ncoeff = 4 * nx - 4;
    constexpr std::int32_t nsite = 20;
    // Coefficients the construction leaves unwritten print as this value.
    constexpr double unwritten = -9999.0;
    // Evaluate S itself, not one of its derivatives.
    const df_int dorder[1] = {DF_DERIVATIVE_VALUE};
    constexpr df_int ndorder = 1;

    int exit_status = EXIT_SUCCESS;
    // A refused operation must not pass for success: name it and its status.
    const auto report_refusal = [&exit_status](const char *operation, df_status status) {
        std::fprintf(stderr, "spline_driver: %s failed with status %d\n", operation,
                     static_cast<int>(status));
        exit_status = EXIT_FAILURE;
    };

    // The task keeps the addresses of the knots, the values and the
    // coefficient array, so all three live in this frame until the task is
    // deleted.
    double x[nx];
    double y[nx];
    double scoeff[ncoeff];

    std::unique_ptr<double[]> site;
    std::unique_ptr<double[]> result;
    try {
        site = std::make_unique<double[]>(nsite);
        result = std::make_unique<double[]>(nsite);
    } catch (const std::bad_alloc &) {
        std::fputs("spline_driver: out of memory for the site and result arrays\n", stderr);
        exit_status = EXIT_FAILURE;
    }

    if (site && result) {
        for (int i = 0; i < nx; ++i) {
            x[i] = i;
            y[i] = std::pow(i, 3.0);
        }
        // Sites 10..19 lie beyond the last knot: the end interval's cubic
        // is extrapolated there.
        for (int i = 0; i < nsite; ++i) {
            site[i] = i;
        }
        for (int i = 0; i < ncoeff; ++i) {
            scoeff[i] = unwritten;
        }

        df_task *task = nullptr;
        df_status status = dfdNewTask1D(&task, nx, x, DF_PARTITION_NON_UNIFORM, ny, y,
                                        DF_FUNCTION_DEFAULT_STORAGE);
        if (status != DF_STATUS_OK) {
            report_refusal("dfdNewTask1D", status);
        } else {
            // C2 cubic with S'' = 0 at both ends: the free-end boundary type
            // takes no boundary values, and there are no internal conditions.
            status = dfdEditPPSpline1D(task, DF_SPLINE_ORDER_CUBIC, DF_SPLINE_TYPE_C2_CUBIC,
                                       DF_BC_FREE_END, nullptr, DF_IC_NONE, nullptr, scoeff,
                                       DF_COEFF_DEFAULT_STORAGE);
            if (status != DF_STATUS_OK) {
                // Without a description there is nothing to construct; the
                // task is left to the end of the process.
                report_refusal("dfdEditPPSpline1D", status);
            } else {
                // A refused construction still prints: the sentinel shows
                // which coefficients were never written.
                status = dfdConstruct1D(task, DF_CONSTRUCT_PP_SPLINE, DF_CONSTRUCT_METHOD_STD);
                if (status != DF_STATUS_OK) {
                    report_refusal("dfdConstruct1D", status);
                }

                // The values at the sites exercise the evaluation only; they
                // are not printed.
                status = dfdInterpolate1D(task, DF_COMPUTE_VALUES, DF_METHOD_PP,
                                          static_cast<df_int>(nsite), site.get(),
                                          DF_SITES_NON_UNIFORM, ndorder, dorder, nullptr,
                                          result.get(), DF_RESULT_DEFAULT_LAYOUT, nullptr);
                if (status != DF_STATUS_OK) {
                    report_refusal("dfdInterpolate1D", status);
                }

                // Line 4*l + k holds c_k of interval l.
                for (int i = 0; i < ncoeff; ++i) {
                    std::printf("scoeff[%d] = %f \n", i, scoeff[i]);
                }

                status = dfDeleteTask(&task);
                if (status != DF_STATUS_OK) {
                    report_refusal("dfDeleteTask", status);
                }
            }
        }
    }

    // Standard output may be a pipe or a file and so fully buffered: the
    // coefficients must reach the reader before the key wait, and a write
    // that failed (a full device, a closed stream) must not pass for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("spline_driver: writing to standard output failed");
        exit_status = EXIT_FAILURE;
    }

    static_cast<void>(std::getchar());
    return exit_status;
}
