// Throughput of the free-end cubic spline: construction per knot and
// evaluation per site, from a hundred to ten million knots.
//
// Task creation and description happen outside the timed loop; each
// benchmark checks its statuses once before timing and skips on failure,
// so a refused call never passes for a fast one.

#include <datafit/datafit.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMinKnots = 100;
constexpr std::int64_t kMaxKnots = 10'000'000;
// Enough sites per call that the cost of the call itself vanishes and, at
// large nx, that the sites really spread over the whole coefficient array.
constexpr df_int kSites = 1'000'000;

struct Samples {
    std::vector<double> x;
    std::vector<double> y;
};

// Random but strictly ascending knots: every spacing lies in [0.25, 1.75),
// far above the spacing of doubles near 1e7, so no two knots coincide.
// The values vary on a scale of a few intervals, so every interval gets
// non-trivial slopes and curvatures.
Samples make_samples(df_int nx) {
    std::mt19937_64 rng(20240611U + static_cast<std::uint64_t>(nx));
    std::uniform_real_distribution<double> spacing(0.25, 1.75);
    Samples s;
    s.x.resize(static_cast<std::size_t>(nx));
    s.y.resize(static_cast<std::size_t>(nx));
    double xi = 0.0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        s.x[i] = xi;
        s.y[i] = std::sin(0.37 * xi) + 0.25 * std::cos(1.9 * xi);
        xi += spacing(rng);
    }
    return s;
}

// Ten million samples take a good fraction of a second to build, and
// Google Benchmark calls each function several times per size (more with
// repetitions); keep the last size built. Sizes run in ascending order within each
// family, so one entry is enough.
const Samples& samples(df_int nx) {
    static df_int cached_nx = 0;
    static Samples cached;
    if (cached_nx != nx) {
        cached = Samples{};  // release the old arrays before the new ones
        cached = make_samples(nx);
        cached_nx = nx;
    }
    return cached;
}

// Skips the benchmark, naming the refused call and its status. The message
// also goes straight to stderr: Google Benchmark 1.7.1 crashes when every
// run of a family that fits a complexity is skipped, and the buffered
// console report dies with it.
void skip(benchmark::State& state, const char* call, df_status status) {
    const std::string message = "nx " + std::to_string(state.range(0)) +
                                ": " + call + " returned " +
                                std::to_string(status);
    std::fprintf(stderr, "spline_bench: %s\n", message.c_str());
    state.SkipWithError(message.c_str());
}

struct TaskDeleter {
    void operator()(df_task* task) const { dfDeleteTask(&task); }
};
using TaskPtr = std::unique_ptr<df_task, TaskDeleter>;

df_status construct(df_task* task) {
    return dfdConstruct1D(task, DF_CONSTRUCT_PP_SPLINE,
                          DF_CONSTRUCT_METHOD_STD);
}

// A task for one function on the samples, with the free-end cubic spline
// constructed once into coeff; that first construction also faults in the
// coefficient pages, so timed loops see only the work itself. Returns null
// and skips the benchmark when the library refuses any step.
TaskPtr constructed_task(benchmark::State& state, const Samples& s,
                         std::vector<double>& coeff) {
    const auto nx = static_cast<df_int>(s.x.size());
    df_task* raw = nullptr;
    df_status st = dfdNewTask1D(&raw, nx, s.x.data(), DF_PARTITION_NON_UNIFORM,
                                1, s.y.data(), DF_FUNCTION_DEFAULT_STORAGE);
    if (st != DF_STATUS_OK) {
        skip(state, "dfdNewTask1D", st);
        return nullptr;
    }
    TaskPtr task(raw);
    st = dfdEditPPSpline1D(task.get(), DF_SPLINE_ORDER_CUBIC,
                           DF_SPLINE_TYPE_C2_CUBIC, DF_BC_FREE_END, nullptr,
                           DF_IC_NONE, nullptr, coeff.data(),
                           DF_COEFF_DEFAULT_STORAGE);
    if (st != DF_STATUS_OK) {
        skip(state, "dfdEditPPSpline1D", st);
        return nullptr;
    }
    if (st = construct(task.get()); st != DF_STATUS_OK) {
        skip(state, "dfdConstruct1D", st);
        return nullptr;
    }
    return task;
}

// Reports throughput both ways: items per second, and time per item
// (printed as e.g. "12.3ns"), which reads directly as cost per knot or site.
void report_per_item(benchmark::State& state, const char* name,
                     std::int64_t items_per_call) {
    state.SetItemsProcessed(state.iterations() * items_per_call);
    state.counters[name] = benchmark::Counter(
        static_cast<double>(items_per_call),
        benchmark::Counter::kIsIterationInvariantRate |
            benchmark::Counter::kInvert);
}

void BM_Construct(benchmark::State& state) {
    const df_int nx = state.range(0);
    const Samples& s = samples(nx);
    std::vector<double> coeff(static_cast<std::size_t>(4 * (nx - 1)));
    const TaskPtr task = constructed_task(state, s, coeff);
    if (!task) {
        return;
    }

    for (auto _ : state) {
        benchmark::DoNotOptimize(construct(task.get()));
        benchmark::ClobberMemory();  // the coefficients are the output
    }

    report_per_item(state, "per_knot", nx);
    state.SetComplexityN(nx);
}

enum class SiteOrder { random, ascending };

// kSites sites uniform over [x0, x_{nx-1}], optionally sorted, so both
// orders probe exactly the same intervals.
std::vector<double> make_sites(const Samples& s, SiteOrder order) {
    std::mt19937_64 rng(7U + s.x.size());
    std::uniform_real_distribution<double> where(s.x.front(), s.x.back());
    std::vector<double> sites(static_cast<std::size_t>(kSites));
    std::generate(sites.begin(), sites.end(), [&] { return where(rng); });
    if (order == SiteOrder::ascending) {
        std::sort(sites.begin(), sites.end());
    }
    return sites;
}

void BM_Interpolate(benchmark::State& state, SiteOrder order) {
    const df_int nx = state.range(0);
    const Samples& s = samples(nx);
    std::vector<double> coeff(static_cast<std::size_t>(4 * (nx - 1)));
    const TaskPtr task = constructed_task(state, s, coeff);
    if (!task) {
        return;
    }
    const std::vector<double> sites = make_sites(s, order);
    std::vector<double> r(sites.size());
    const df_int dorder[] = {DF_DERIVATIVE_VALUE};
    auto interpolate = [&] {
        return dfdInterpolate1D(task.get(), DF_COMPUTE_VALUES, DF_METHOD_PP,
                                kSites, sites.data(), DF_SITES_NON_UNIFORM, 1,
                                dorder, nullptr, r.data(),
                                DF_RESULT_DEFAULT_LAYOUT, nullptr);
    };
    if (const df_status st = interpolate(); st != DF_STATUS_OK) {
        skip(state, "dfdInterpolate1D", st);
        return;
    }

    for (auto _ : state) {
        benchmark::DoNotOptimize(interpolate());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();  // the values are the output
    }

    report_per_item(state, "per_site", kSites);
}

BENCHMARK(BM_Construct)
    ->RangeMultiplier(10)
    ->Range(kMinKnots, kMaxKnots)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

BENCHMARK_CAPTURE(BM_Interpolate, random, SiteOrder::random)
    ->RangeMultiplier(10)
    ->Range(kMinKnots, kMaxKnots)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_Interpolate, ascending, SiteOrder::ascending)
    ->RangeMultiplier(10)
    ->Range(kMinKnots, kMaxKnots)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
