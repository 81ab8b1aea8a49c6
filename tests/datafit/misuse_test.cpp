// Every refused argument value and every call out of order, one table row
// each. A row changes one thing against a valid, constructed task and must
// get its own named status, write nothing to any output and leave the task
// as it was: still constructed, still evaluating to the same values.
#include "spline_test_support.hpp"

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace datafit_test {
namespace {

// NaN and both infinities are the non-finite knots and data the rows try; kMaxInt drives the rows
// whose sizes overflow a df_int.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr df_int kMaxInt = std::numeric_limits<df_int>::max();

// Six knots and two functions: each coefficient array holds 4*(6-1)*2 = 40 values, the result
// array 5*2 = 10.
constexpr std::size_t kNx = 6;
constexpr std::size_t kNy = 2;
constexpr std::size_t kNsite = 5;

// A handle value no creation may overwrite on refusal; never dereferenced.
df_task* foreign_handle()
{
    // The address of a static is non-null and the same on every call, so the test can compare
    // fresh against it after a row, and the destructor can recognise it and leave it alone.
    static int marker;
    return reinterpret_cast<df_task*>(&marker);
}

// A valid constructed task with canary-filled outputs, and the accepted
// arguments of every call, so that a case changes exactly one of them.
struct Bench {
    // Ascending knots with unequal steps of 0.5, 1.0, 0.25, 1.25 and 1.0; y holds two functions of
    // six values, function j at y[6*j] to y[6*j+5].
    std::vector<double> x = {0.0, 0.5, 1.5, 1.75, 3.0, 4.0};
    std::vector<double> y = {1.0, -2.0, 0.5, 3.0, 2.5, -1.0, 10.0, 20.0, 15.0, -5.0, 0.0, 7.0};
    // One site beyond each end, one on the knot 1.75, and one inside each of the first and last
    // intervals.
    std::vector<double> sites = {-1.0, 0.25, 1.75, 3.5, 5.0};
    std::vector<double> scratch;      // an altered copy of x or y a case passes instead
    std::vector<double> other_x;      // knots and values of a second task
    std::vector<double> other_y;
    // The dorder rows overwrite entry 0 in place; each test gets a new fixture, and so a new
    // Bench, so the change reaches no other row.
    df_int dorder[2] = {DF_DERIVATIVE_VALUE, DF_DERIVATIVE_VALUE};
    // After each row the test checks untouched() on every Guarded array, so a write anywhere in
    // one, by any row, fails that row.
    Guarded<double> coeff{4 * (kNx - 1) * kNy, kCanary};       // the constructed task's
    Guarded<double> other_coeff{4 * (kNx - 1) * kNy, kCanary}; // offered by refused descriptions
    Guarded<double> result{kNsite * kNy, kCanary};
    Guarded<df_int> cell{kNsite, kCellCanary};
    // Taken before build() refills coeff with canaries, so the test can put the constructed
    // coefficients back before it evaluates again.
    std::vector<double> good_coeff;
    std::vector<double> reference;    // the constructed task's values at the sites

    df_task* task = nullptr;             // created, described, constructed
    // Starting at the marker rather than null lets the test see a refused creation that stores
    // null or a new task here.
    df_task* fresh = foreign_handle();   // where creations go
    df_task* extra = nullptr;            // a second task for the out-of-order cases

    Bench() = default;
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    // Deletes what a row left behind: extra from the out-of-order rows, and fresh only if a
    // creation replaced the marker; null handles are skipped.
    ~Bench()
    {
        for (df_task** t : {&task, &extra, &fresh}) {
            if (*t != nullptr && *t != foreign_handle()) {
                dfDeleteTask(t);
            }
        }
    }

    // Its ASSERTs return only from build(); SetUp wraps it in ASSERT_NO_FATAL_FAILURE so a failed
    // step also stops the test.
    void build()
    {
        ASSERT_EQ(dfdNewTask1D(&task, kNx, x.data(), DF_PARTITION_NON_UNIFORM, kNy, y.data(),
                               DF_FUNCTION_DEFAULT_STORAGE),
                  DF_STATUS_OK);
        ASSERT_EQ(describe(task, coeff.data()), DF_STATUS_OK);
        ASSERT_EQ(construct(task), DF_STATUS_OK);
        good_coeff.assign(coeff.inner().begin(), coeff.inner().end());
        reference.assign(kNsite * kNy, kCanary);
        ASSERT_EQ(interpolate(task, sites, reference.data()), DF_STATUS_OK);
        // The task still reads coeff, but filling it with canaries after the reference is taken
        // means any coefficient a row writes shows up as a changed canary.
        coeff.fill();
    }

    // Each call's arguments as a struct: a row takes the accepted set, overwrites one member and
    // invokes it, so the row differs from a valid call in that member alone.
    struct NewTask {
        df_task** task;
        df_int nx;
        const double* x;
        df_int xhint;
        df_int ny;
        const double* y;
        df_int yhint;
        df_status operator()() const { return dfdNewTask1D(task, nx, x, xhint, ny, y, yhint); }
    };
    NewTask new_task()
    {
        // Creations target fresh, never task, so no row can replace the constructed handle by
        // creating.
        return {&fresh, kNx, x.data(), DF_PARTITION_NON_UNIFORM, kNy, y.data(), DF_FUNCTION_DEFAULT_STORAGE};
    }
    // Creation over a copy of x with one knot replaced.
    df_status new_task_with_knot(std::size_t i, double value)
    {
        // The altered knots go into a copy; b.x stays as it is, since construction of the bench's
        // task reads it again, as the knots-stopped-ascending row shows.
        scratch = x;
        scratch[i] = value;
        NewTask a = new_task();
        a.x = scratch.data();
        return a();
    }

    struct Edit {
        df_task* task;
        df_int order;
        df_int type;
        df_int bc_type;
        const double* bc;
        df_int ic_type;
        const double* ic;
        double* coeff;
        df_int coeff_hint;
        df_status operator()() const
        {
            return dfdEditPPSpline1D(task, order, type, bc_type, bc, ic_type, ic, coeff, coeff_hint);
        }
    };
    Edit edit()
    {
        // Only the coefficient array differs from the description in build(), so a refused
        // description that was applied anyway shows as a write to other_coeff.
        return {task,    DF_SPLINE_ORDER_CUBIC, DF_SPLINE_TYPE_C2_CUBIC, DF_BC_FREE_END,          nullptr,
                DF_IC_NONE, nullptr,           other_coeff.data(),      DF_COEFF_DEFAULT_STORAGE};
    }

    // Construction of the task after one value of y was replaced; y is put
    // back afterwards, as the task must keep evaluating over the same data.
    df_status construct_with_value(std::size_t i, double value)
    {
        const double kept = y[i];
        y[i] = value;
        const df_status status = construct(task);
        y[i] = kept;
        return status;
    }

    // A second task over other_x and other_y, described into this task's
    // coefficient array, then constructed.
    df_status construct_other(std::vector<double> knots, std::vector<double> values)
    {
        // Kept in members because the task works from their addresses until it is deleted; a local
        // vector would be gone before the construction reads it.
        other_x = std::move(knots);
        other_y = std::move(values);
        const df_int n = count(other_x.size());
        if (const df_status s = dfdNewTask1D(&extra, n, other_x.data(), DF_PARTITION_NON_UNIFORM, 1,
                                             other_y.data(), DF_FUNCTION_DEFAULT_STORAGE);
            s != DF_STATUS_OK) {
            return s;
        }
        // The second task describes into coeff, one function of at most four knots, well inside
        // its 40 values; every row using this expects a refused construction, and the test then
        // requires coeff's canaries intact.
        if (const df_status s = describe(extra, coeff.data()); s != DF_STATUS_OK) {
            return s;
        }
        return construct(extra);
    }

    struct Interpolate {
        df_task* task;
        df_int type;
        df_int method;
        df_int nsite;
        const double* site;
        df_int sitehint;
        df_int ndorder;
        const df_int* dorder;
        const double* datahint;
        double* r;
        df_int rhint;
        df_int* cell;
        df_status operator()() const
        {
            return dfdInterpolate1D(task, type, method, nsite, site, sitehint, ndorder, dorder, datahint, r, rhint,
                                    cell);
        }
    };
    Interpolate interpolate_args()
    {
        // Results and cell indices go to canary-filled Guarded arrays, so a refused evaluation
        // that wrote any of them is caught.
        return {task, DF_COMPUTE_VALUES, DF_METHOD_PP,  kNsite, sites.data(),
                DF_SITES_NON_UNIFORM, 1, dorder, nullptr, result.data(), DF_RESULT_DEFAULT_LAYOUT, cell.data()};
    }
};

// call returns the status the row actually got; expected is the only status the row accepts.
struct MisuseCase {
    const char* name;
    df_status expected;
    df_status (*call)(Bench&);
    // The bench's task must still be constructed and evaluate as before.
    bool keeps_construction = true;
};

// Lets googletest print a failing parameter by its row name rather than as raw bytes.
void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

// Any non-null array: free ends and no internal conditions take no values, so offering some is
// refused.
const double kSomeValues[2] = {0.0, 0.0};

const MisuseCase kCases[] = {
    // Creation: each refused value of each argument.
    {"CreateIntoNullAddress", DF_ERR_NULL_TASK, [](Bench& b) { auto a = b.new_task(); a.task = nullptr; return a(); }},
    {"CreateNx1", DF_ERR_BAD_NX, [](Bench& b) { auto a = b.new_task(); a.nx = 1; return a(); }},
    {"CreateNx0", DF_ERR_BAD_NX, [](Bench& b) { auto a = b.new_task(); a.nx = 0; return a(); }},
    {"CreateNxMinus1", DF_ERR_BAD_NX, [](Bench& b) { auto a = b.new_task(); a.nx = -1; return a(); }},
    {"CreateNullX", DF_ERR_BAD_X, [](Bench& b) { auto a = b.new_task(); a.x = nullptr; return a(); }},
    {"CreateNaNFirstKnot", DF_ERR_BAD_X, [](Bench& b) { return b.new_task_with_knot(0, kNaN); }},
    {"CreateNaNInteriorKnot", DF_ERR_BAD_X, [](Bench& b) { return b.new_task_with_knot(3, kNaN); }},
    {"CreatePlusInfLastKnot", DF_ERR_BAD_X, [](Bench& b) { return b.new_task_with_knot(kNx - 1, kInf); }},
    {"CreateMinusInfFirstKnot", DF_ERR_BAD_X, [](Bench& b) { return b.new_task_with_knot(0, -kInf); }},
    {"CreateDescendingKnots", DF_ERR_BAD_X, [](Bench& b) { return b.new_task_with_knot(2, 0.25); }},
    {"CreateDuplicateKnots", DF_ERR_BAD_X, [](Bench& b) { return b.new_task_with_knot(3, b.x[2]); }},
    {"CreateOverflowingSpacing", DF_ERR_BAD_X,
     [](Bench& b) {
         // Each knot is finite, but their difference of 2e308 is above the largest double, so the
         // spacing overflows to infinity.
         b.scratch = {-1e308, 1e308};
         auto a = b.new_task();
         a.nx = 2;
         a.x = b.scratch.data();
         return a();
     }},
    {"CreatePartitionHint0", DF_ERR_BAD_X_HINT, [](Bench& b) { auto a = b.new_task(); a.xhint = 0; return a(); }},
    {"CreatePartitionHint2", DF_ERR_BAD_X_HINT, [](Bench& b) { auto a = b.new_task(); a.xhint = 2; return a(); }},
    {"CreateNy0", DF_ERR_BAD_NY, [](Bench& b) { auto a = b.new_task(); a.ny = 0; return a(); }},
    {"CreateNyMinus1", DF_ERR_BAD_NY, [](Bench& b) { auto a = b.new_task(); a.ny = -1; return a(); }},
    {"CreateNullY", DF_ERR_BAD_Y, [](Bench& b) { auto a = b.new_task(); a.y = nullptr; return a(); }},
    {"CreateFunctionHint1", DF_ERR_BAD_Y_HINT, [](Bench& b) { auto a = b.new_task(); a.yhint = 1; return a(); }},
    // nx*ny itself overflows a df_int.
    {"CreateValueCountOverflow", DF_ERR_SIZE_OVERFLOW,
     [](Bench& b) { auto a = b.new_task(); a.ny = kMaxInt; return a(); }},
    // The nx*ny values still span fewer bytes than a pointer difference can
    // hold, the 4*(nx-1)*ny coefficients do not.
    {"CreateCoefficientCountOverflow", DF_ERR_SIZE_OVERFLOW,
     [](Bench& b) { auto a = b.new_task(); a.ny = kMaxInt / 100; return a(); }},

    // Description of the constructed task, offering another coefficient
    // array: a half-applied description would redirect the evaluation.
    {"DescribeNullTask", DF_ERR_NULL_TASK, [](Bench& b) { auto a = b.edit(); a.task = nullptr; return a(); }},
    {"DescribeOrder0", DF_ERR_BAD_SPLINE_ORDER, [](Bench& b) { auto a = b.edit(); a.order = 0; return a(); }},
    {"DescribeOrder2", DF_ERR_BAD_SPLINE_ORDER, [](Bench& b) { auto a = b.edit(); a.order = 2; return a(); }},
    {"DescribeOrder3", DF_ERR_BAD_SPLINE_ORDER, [](Bench& b) { auto a = b.edit(); a.order = 3; return a(); }},
    {"DescribeOrder6", DF_ERR_BAD_SPLINE_ORDER, [](Bench& b) { auto a = b.edit(); a.order = 6; return a(); }},
    {"DescribeType0", DF_ERR_BAD_SPLINE_TYPE, [](Bench& b) { auto a = b.edit(); a.type = 0; return a(); }},
    {"DescribeType1", DF_ERR_BAD_SPLINE_TYPE, [](Bench& b) { auto a = b.edit(); a.type = 1; return a(); }},
    {"DescribeType3", DF_ERR_BAD_SPLINE_TYPE, [](Bench& b) { auto a = b.edit(); a.type = 3; return a(); }},
    {"DescribeBcType0", DF_ERR_BAD_BC_TYPE, [](Bench& b) { auto a = b.edit(); a.bc_type = 0; return a(); }},
    {"DescribeBcType1", DF_ERR_BAD_BC_TYPE, [](Bench& b) { auto a = b.edit(); a.bc_type = 1; return a(); }},
    {"DescribeBcType4", DF_ERR_BAD_BC_TYPE, [](Bench& b) { auto a = b.edit(); a.bc_type = 4; return a(); }},
    {"DescribeBcValuesGiven", DF_ERR_BAD_BC, [](Bench& b) { auto a = b.edit(); a.bc = kSomeValues; return a(); }},
    {"DescribeIcType1", DF_ERR_BAD_IC_TYPE, [](Bench& b) { auto a = b.edit(); a.ic_type = 1; return a(); }},
    {"DescribeIcValuesGiven", DF_ERR_BAD_IC, [](Bench& b) { auto a = b.edit(); a.ic = kSomeValues; return a(); }},
    {"DescribeNullCoefficients", DF_ERR_BAD_COEFF, [](Bench& b) { auto a = b.edit(); a.coeff = nullptr; return a(); }},
    {"DescribeCoefficientHint1", DF_ERR_BAD_COEFF_HINT,
     [](Bench& b) { auto a = b.edit(); a.coeff_hint = 1; return a(); }},

    // Construction.
    {"ConstructNullTask", DF_ERR_NULL_TASK,
     [](Bench&) { return dfdConstruct1D(nullptr, DF_CONSTRUCT_PP_SPLINE, DF_CONSTRUCT_METHOD_STD); }},
    {"ConstructType1", DF_ERR_BAD_CONSTRUCT_TYPE,
     [](Bench& b) { return dfdConstruct1D(b.task, 1, DF_CONSTRUCT_METHOD_STD); }},
    {"ConstructMethod1", DF_ERR_BAD_CONSTRUCT_METHOD,
     [](Bench& b) { return dfdConstruct1D(b.task, DF_CONSTRUCT_PP_SPLINE, 1); }},
    {"ConstructBeforeDescription", DF_ERR_NOT_DESCRIBED,
     [](Bench& b) {
         // Created into extra and never described, so the construction that follows has no
         // description to work from.
         auto a = b.new_task();
         a.task = &b.extra;
         // A failed creation returns its own status, which differs from the expected one, so the
         // row fails rather than passing vacuously.
         if (const df_status s = a(); s != DF_STATUS_OK) {
             return s;
         }
         return construct(b.extra);
     }},
    {"ConstructNaNValue", DF_ERR_BAD_Y_VALUE, [](Bench& b) { return b.construct_with_value(kNx + 2, kNaN); }},
    {"ConstructPlusInfValue", DF_ERR_BAD_Y_VALUE, [](Bench& b) { return b.construct_with_value(0, kInf); }},
    {"ConstructMinusInfValue", DF_ERR_BAD_Y_VALUE,
     [](Bench& b) { return b.construct_with_value(2 * kNx - 1, -kInf); }},
    {"ConstructAfterKnotsStoppedAscending", DF_ERR_BAD_X,
     [](Bench& b) {
         // Knot 3 made equal to knot 2 after creation; the expected refusal shows construction
         // checks the knots it reads through their address, and the old value is put back so the
         // later evaluation sees the original knots.
         const double kept = b.x[3];
         b.x[3] = b.x[2];
         const df_status status = construct(b.task);
         b.x[3] = kept;
         return status;
     }},
    // A chord slope of 1e400 on a tiny interval.
    {"ConstructCoefficientOverflowOnTinyInterval", DF_ERR_COEFF_OVERFLOW,
     [](Bench& b) { return b.construct_other({0.0, 1e-200, 1.0}, {0.0, 1e200, 0.0}); }},
    // Steep neighbours pull the slopes at both ends of a tiny interval to
    // 1.5e100 against its chord slope of 1e100. Chord slopes, slopes and c2
    // stay finite (at most 1.5e210); only that interval's c3, 1e100 / h^2
    // = 1e320, overflows.
    {"ConstructCoefficientOverflowOfCubicTerm", DF_ERR_COEFF_OVERFLOW,
     [](Bench& b) { return b.construct_other({-1.0, 0.0, 1e-110, 1.0}, {-1e210, 0.0, 1e-10, 1e210}); }},
    // Finite values whose differences overflow.
    {"ConstructCoefficientOverflowOfHugeValues", DF_ERR_COEFF_OVERFLOW,
     [](Bench& b) { return b.construct_other({0.0, 1.0, 2.0}, {1.7e308, -1.7e308, 1.7e308}); }},

    // Evaluation.
    {"InterpolateNullTask", DF_ERR_NULL_TASK,
     [](Bench& b) { auto a = b.interpolate_args(); a.task = nullptr; return a(); }},
    {"InterpolateType0", DF_ERR_BAD_COMPUTE_TYPE,
     [](Bench& b) { auto a = b.interpolate_args(); a.type = 0; return a(); }},
    {"InterpolateType2", DF_ERR_BAD_COMPUTE_TYPE,
     [](Bench& b) { auto a = b.interpolate_args(); a.type = 2; return a(); }},
    {"InterpolateMethod0", DF_ERR_BAD_METHOD,
     [](Bench& b) { auto a = b.interpolate_args(); a.method = 0; return a(); }},
    {"InterpolateMethod2", DF_ERR_BAD_METHOD,
     [](Bench& b) { auto a = b.interpolate_args(); a.method = 2; return a(); }},
    {"InterpolateNsite0", DF_ERR_BAD_NSITE,
     [](Bench& b) { auto a = b.interpolate_args(); a.nsite = 0; return a(); }},
    {"InterpolateNsiteMinus1", DF_ERR_BAD_NSITE,
     [](Bench& b) { auto a = b.interpolate_args(); a.nsite = -1; return a(); }},
    {"InterpolateNullSites", DF_ERR_BAD_SITE,
     [](Bench& b) { auto a = b.interpolate_args(); a.site = nullptr; return a(); }},
    {"InterpolateSiteHint0", DF_ERR_BAD_SITE_HINT,
     [](Bench& b) { auto a = b.interpolate_args(); a.sitehint = 0; return a(); }},
    {"InterpolateSiteHint2", DF_ERR_BAD_SITE_HINT,
     [](Bench& b) { auto a = b.interpolate_args(); a.sitehint = 2; return a(); }},
    {"InterpolateSiteHint4", DF_ERR_BAD_SITE_HINT,
     [](Bench& b) { auto a = b.interpolate_args(); a.sitehint = 4; return a(); }},
    {"InterpolateNdorder0", DF_ERR_BAD_DORDER,
     [](Bench& b) { auto a = b.interpolate_args(); a.ndorder = 0; return a(); }},
    {"InterpolateNdorder2", DF_ERR_BAD_DORDER,
     [](Bench& b) { auto a = b.interpolate_args(); a.ndorder = 2; return a(); }},
    {"InterpolateNullDorder", DF_ERR_BAD_DORDER,
     [](Bench& b) { auto a = b.interpolate_args(); a.dorder = nullptr; return a(); }},
    {"InterpolateDorder0", DF_ERR_BAD_DORDER,
     [](Bench& b) { b.dorder[0] = 0; return b.interpolate_args()(); }},
    {"InterpolateDorder2", DF_ERR_BAD_DORDER,
     [](Bench& b) { b.dorder[0] = 2; return b.interpolate_args()(); }},
    {"InterpolateNullResult", DF_ERR_BAD_RESULT,
     [](Bench& b) { auto a = b.interpolate_args(); a.r = nullptr; return a(); }},
    {"InterpolateResultHint0", DF_ERR_BAD_RESULT_HINT,
     [](Bench& b) { auto a = b.interpolate_args(); a.rhint = 0; return a(); }},
    {"InterpolateResultHint1", DF_ERR_BAD_RESULT_HINT,
     [](Bench& b) { auto a = b.interpolate_args(); a.rhint = 1; return a(); }},
    // nsite fits, nsite*ny does not.
    {"InterpolateResultCountOverflow", DF_ERR_SIZE_OVERFLOW,
     [](Bench& b) { auto a = b.interpolate_args(); a.nsite = kMaxInt / 2 + 1; return a(); }},
    {"InterpolateBeforeConstruction", DF_ERR_NOT_CONSTRUCTED,
     [](Bench& b) {
         // extra is created and described into coeff but never constructed, so evaluating it must
         // be refused.
         auto a = b.new_task();
         a.task = &b.extra;
         if (const df_status s = a(); s != DF_STATUS_OK) {
             return s;
         }
         if (const df_status s = describe(b.extra, b.coeff.data()); s != DF_STATUS_OK) {
             return s;
         }
         // The accepted evaluation arguments with only the task swapped, so the missing
         // construction is the one thing wrong.
         auto e = b.interpolate_args();
         e.task = b.extra;
         return e();
     }},
    {"InterpolateAfterNewDescription", DF_ERR_NOT_CONSTRUCTED,
     [](Bench& b) {
         // Describing the constructed task again drops its construction; that is why this row does
         // not expect the task to still evaluate afterwards.
         if (const df_status s = describe(b.task, b.coeff.data()); s != DF_STATUS_OK) {
             return s;
         }
         return b.interpolate_args()();
     },
     false},

    // Deletion.
    {"DeleteNullAddress", DF_ERR_NULL_TASK, [](Bench&) { return dfDeleteTask(nullptr); }},
    {"DeleteNullHandle", DF_ERR_NULL_TASK,
     [](Bench&) {
         // A null handle behind a valid address is refused with the same status as a null address.
         df_task* none = nullptr;
         return dfDeleteTask(&none);
     }},
    {"DeleteTwice", DF_ERR_NULL_TASK,
     [](Bench& b) -> df_status {
         auto a = b.new_task();
         a.task = &b.extra;
         if (const df_status s = a(); s != DF_STATUS_OK) {
             return s;
         }
         // The first deletion must null extra; the second call then meets a null handle instead of
         // one whose task was freed.
         if (dfDeleteTask(&b.extra) != DF_STATUS_OK || b.extra != nullptr) {
             return 1; // the first deletion must succeed and null the handle
         }
         return dfDeleteTask(&b.extra);
     }},
};

class Misuse : public ::testing::TestWithParam<MisuseCase> {
protected:
    // Stops the test if any step of build() failed, as its ASSERTs leave only build() itself.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(b.build()); }

    Bench b;
};

TEST_P(Misuse, IsRefusedWithItsStatusAndChangesNothing)
{
    const MisuseCase& c = GetParam();
    // Kept so the test can tell whether any row, deletion rows included, replaced or nulled the
    // constructed handle.
    df_task* const constructed = b.task;

    EXPECT_EQ(c.call(b), c.expected);

    EXPECT_EQ(b.task, constructed) << "the constructed task's handle changed";
    EXPECT_EQ(b.fresh, foreign_handle()) << "a refused creation wrote the handle";
    EXPECT_TRUE(b.coeff.untouched()) << "coefficients written";
    EXPECT_TRUE(b.other_coeff.untouched()) << "coefficients written to the array of a refused description";
    EXPECT_TRUE(b.result.untouched()) << "results written";
    EXPECT_TRUE(b.cell.untouched()) << "cell indices written";

    if (c.keeps_construction) {
        // coeff was refilled with canaries but the task still evaluates from it, so the
        // constructed coefficients go back first; otherwise the evaluation would read canaries.
        std::copy(b.good_coeff.begin(), b.good_coeff.end(), b.coeff.data());
        std::vector<double> r(kNsite * kNy, kCanary);
        ASSERT_EQ(interpolate(b.task, b.sites, r.data()), DF_STATUS_OK) << "the task lost its construction";
        // Exact equality: the same constructed task over the same data and sites must give the
        // same values bit for bit.
        EXPECT_EQ(r, b.reference);
    }
}

// One test per row, named after the row's name field.
INSTANTIATE_TEST_SUITE_P(Calls, Misuse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace datafit_test
