/*
 * datafit: one-dimensional cubic spline fitting.
 *
 * A task names a partition x[0] < x[1] < ... < x[nx-1] and ny functions
 * sampled on it. The caller describes the spline, constructs it (the
 * coefficients are written into the caller's array) and evaluates it at
 * any number of sites.
 *
 * The task keeps the addresses, not copies, of x, y and the coefficient
 * array: they must stay valid until the task is deleted, and x and y must
 * not change while the task uses them.
 *
 * Every integer argument is a df_int (signed 64 bits); every operation
 * returns a df_status: DF_STATUS_OK (0) on success, a negative DF_ERR_*
 * code on failure. A failed call writes nothing to any output argument
 * and leaves the task as it was. All work is done in the calling thread;
 * one task must not be used by two threads at once.
 */
#ifndef DATAFIT_DATAFIT_H
#define DATAFIT_DATAFIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t df_int;
typedef int32_t df_status;

/* Opaque data-fitting task. */
typedef struct df_task df_task;

/* Status codes. Each names the condition that returns it. */
enum {
    DF_STATUS_OK = 0,

    /* The task handle, or the address of the handle, is null. */
    DF_ERR_NULL_TASK = -1,
    /* Memory for the task or for the construction's work space ran out. */
    DF_ERR_MEMORY = -2,
    /* The sizes are too large: 4*(nx-1)*ny coefficients, nx*ny values or
     * nsite*ny results cannot be addressed. */
    DF_ERR_SIZE_OVERFLOW = -3,

    /* nx < 2. */
    DF_ERR_BAD_NX = -10,
    /* x is null, not finite, not strictly ascending, or two neighbouring
     * knots are so far apart that their spacing overflows. */
    DF_ERR_BAD_X = -11,
    /* The partition hint is not DF_PARTITION_NON_UNIFORM. */
    DF_ERR_BAD_X_HINT = -12,
    /* ny < 1. */
    DF_ERR_BAD_NY = -13,
    /* y is null. */
    DF_ERR_BAD_Y = -14,
    /* The function hint is not DF_FUNCTION_DEFAULT_STORAGE. */
    DF_ERR_BAD_Y_HINT = -15,

    /* The spline order is not DF_SPLINE_ORDER_CUBIC. */
    DF_ERR_BAD_SPLINE_ORDER = -20,
    /* The spline type is not DF_SPLINE_TYPE_C2_CUBIC. */
    DF_ERR_BAD_SPLINE_TYPE = -21,
    /* The boundary-condition type is not DF_BC_FREE_END. */
    DF_ERR_BAD_BC_TYPE = -22,
    /* Boundary values were given for a boundary type that takes none. */
    DF_ERR_BAD_BC = -23,
    /* The internal-condition type is not DF_IC_NONE. */
    DF_ERR_BAD_IC_TYPE = -24,
    /* Internal-condition values were given with DF_IC_NONE. */
    DF_ERR_BAD_IC = -25,
    /* The coefficient array is null. */
    DF_ERR_BAD_COEFF = -26,
    /* The coefficient hint is not DF_COEFF_DEFAULT_STORAGE. */
    DF_ERR_BAD_COEFF_HINT = -27,

    /* The construction type is not DF_CONSTRUCT_PP_SPLINE. */
    DF_ERR_BAD_CONSTRUCT_TYPE = -30,
    /* The construction method is not DF_CONSTRUCT_METHOD_STD. */
    DF_ERR_BAD_CONSTRUCT_METHOD = -31,
    /* The spline has not been described since the task was created. */
    DF_ERR_NOT_DESCRIBED = -32,
    /* A function value is NaN or infinite. */
    DF_ERR_BAD_Y_VALUE = -33,
    /* The data are finite but a coefficient of the spline through them
     * is not: it overflows double precision. */
    DF_ERR_COEFF_OVERFLOW = -34,

    /* The computation type is not DF_COMPUTE_VALUES. */
    DF_ERR_BAD_COMPUTE_TYPE = -40,
    /* The evaluation method is not DF_METHOD_PP. */
    DF_ERR_BAD_METHOD = -41,
    /* nsite < 1. */
    DF_ERR_BAD_NSITE = -42,
    /* The site array is null. */
    DF_ERR_BAD_SITE = -43,
    /* The site hint is not DF_SITES_NON_UNIFORM. */
    DF_ERR_BAD_SITE_HINT = -44,
    /* The derivative-order array is null, or ndorder is not 1, or its
     * entry is not 1 (the value itself). */
    DF_ERR_BAD_DORDER = -45,
    /* The result array is null. */
    DF_ERR_BAD_RESULT = -46,
    /* The result hint is not DF_RESULT_DEFAULT_LAYOUT. */
    DF_ERR_BAD_RESULT_HINT = -47,
    /* The spline has not been constructed since it was last described. */
    DF_ERR_NOT_CONSTRUCTED = -48
};

/* Argument values that the operations accept. */
enum {
    /* dfdNewTask1D */
    DF_PARTITION_NON_UNIFORM = 1, /* x: any strictly ascending knots */
    DF_FUNCTION_DEFAULT_STORAGE = 0, /* function j starts at y[j*nx] */

    /* dfdEditPPSpline1D */
    DF_SPLINE_ORDER_CUBIC = 4,   /* four coefficients per interval */
    DF_SPLINE_TYPE_C2_CUBIC = 2, /* C2 cubic; ends set by the boundary type */
    DF_BC_FREE_END = 2,          /* S'' = 0 at both ends; no values */
    DF_IC_NONE = 0,              /* no internal conditions; no values */
    DF_COEFF_DEFAULT_STORAGE = 0, /* function j: 4*(nx-1) doubles from
                                     scoeff[j*4*(nx-1)] */

    /* dfdConstruct1D */
    DF_CONSTRUCT_PP_SPLINE = 0,
    DF_CONSTRUCT_METHOD_STD = 0,

    /* dfdInterpolate1D */
    DF_COMPUTE_VALUES = 1,         /* spline values, no cell indices */
    DF_METHOD_PP = 1,              /* piecewise-polynomial evaluation */
    DF_SITES_NON_UNIFORM = 1,      /* sites in any order, no shortcut */
    DF_DERIVATIVE_VALUE = 1,       /* derivative-order entry: S itself */
    DF_RESULT_DEFAULT_LAYOUT = 16  /* function j at site i: r[j*nsite+i] */
};

/*
 * Creates a task for ny functions on the partition x of nx knots and
 * stores it in *task. y holds nx*ny values: function j at knot i is
 * y[j*nx + i].
 *
 * Returns DF_STATUS_OK, DF_ERR_NULL_TASK (task is null), DF_ERR_BAD_NX,
 * DF_ERR_BAD_X, DF_ERR_BAD_X_HINT, DF_ERR_BAD_NY, DF_ERR_BAD_Y,
 * DF_ERR_BAD_Y_HINT, DF_ERR_SIZE_OVERFLOW or DF_ERR_MEMORY. On failure
 * *task is left as it was.
 */
df_status dfdNewTask1D(df_task **task, df_int nx, const double *x,
                       df_int xhint, df_int ny, const double *y,
                       df_int yhint);

/*
 * Describes the spline to construct: its order, type, boundary and
 * internal conditions, and the array scoeff that receives the
 * 4*(nx-1)*ny coefficients. Replaces any earlier description; a spline
 * constructed before must be constructed again.
 *
 * In interval l of function j, starting at j*4*(nx-1) + 4*l, the four
 * coefficients c0..c3 give S(s) = c0 + c1*t + c2*t^2 + c3*t^3 with
 * t = s - x[l].
 *
 * Returns DF_STATUS_OK, DF_ERR_NULL_TASK, DF_ERR_BAD_SPLINE_ORDER,
 * DF_ERR_BAD_SPLINE_TYPE, DF_ERR_BAD_BC_TYPE, DF_ERR_BAD_BC,
 * DF_ERR_BAD_IC_TYPE, DF_ERR_BAD_IC, DF_ERR_BAD_COEFF or
 * DF_ERR_BAD_COEFF_HINT.
 */
df_status dfdEditPPSpline1D(df_task *task, df_int s_order, df_int s_type,
                            df_int bc_type, const double *bc,
                            df_int ic_type, const double *ic,
                            double *scoeff, df_int scoeff_hint);

/*
 * Constructs the described spline of every function and writes its
 * 4*(nx-1)*ny coefficients into the described array, and nothing else.
 *
 * Returns DF_STATUS_OK, DF_ERR_NULL_TASK, DF_ERR_BAD_CONSTRUCT_TYPE,
 * DF_ERR_BAD_CONSTRUCT_METHOD, DF_ERR_NOT_DESCRIBED, DF_ERR_BAD_X (x was
 * changed since creation and is no longer valid), DF_ERR_BAD_Y_VALUE,
 * DF_ERR_COEFF_OVERFLOW or DF_ERR_MEMORY.
 */
df_status dfdConstruct1D(df_task *task, df_int s_format, df_int method);

/*
 * Evaluates the constructed spline of every function at the nsite sites,
 * which may come in any order and lie anywhere: a site left of x[0] or
 * right of x[nx-1] takes the cubic of the nearest end interval, and
 * x[nx-1] itself belongs to the last interval. A NaN site gives NaN.
 * Writes nsite*ny values into r (function j at site i: r[j*nsite + i])
 * and nothing else; the coefficients are only read.
 *
 * datahint and cell are not used for these values and may be null;
 * they are not read or written.
 *
 * Returns DF_STATUS_OK, DF_ERR_NULL_TASK, DF_ERR_BAD_COMPUTE_TYPE,
 * DF_ERR_BAD_METHOD, DF_ERR_BAD_NSITE, DF_ERR_BAD_SITE,
 * DF_ERR_BAD_SITE_HINT, DF_ERR_BAD_DORDER, DF_ERR_BAD_RESULT,
 * DF_ERR_BAD_RESULT_HINT, DF_ERR_SIZE_OVERFLOW or DF_ERR_NOT_CONSTRUCTED.
 */
df_status dfdInterpolate1D(df_task *task, df_int type, df_int method,
                           df_int nsite, const double *site,
                           df_int sitehint, df_int ndorder,
                           const df_int *dorder, const double *datahint,
                           double *r, df_int rhint, df_int *cell);

/*
 * Releases *task and sets *task to null.
 *
 * Returns DF_STATUS_OK, or DF_ERR_NULL_TASK when task or *task is null
 * (nothing is done then).
 */
df_status dfDeleteTask(df_task **task);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DATAFIT_DATAFIT_H */
