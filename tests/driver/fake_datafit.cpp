// A test double of the datafit library, linked into the driver in place of
// the real one.
//
// Every call appends one line to the file named by DATAFIT_FAKE_LOG: the
// operation, every argument (integers by value, arrays by content, pointers
// by identity) and the status it returned. Pointers are named @1, @2, ... in
// the order they are first seen, so the log of one run is reproducible and
// shows which calls received the same address.
//
// The operation named by DATAFIT_FAKE_FAIL is refused with the status in
// DATAFIT_FAKE_STATUS; a refused call writes no output argument, as the
// header promises. A successful construction writes 100*i + 0.125 into
// coefficient i, so printed values can be traced to the coefficient array.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "datafit/datafit.h"

struct df_task {
    df_int nx = 0;
    df_int ny = 0;
    const double *x = nullptr;
    const double *y = nullptr;
    double *scoeff = nullptr;
    bool described = false;
};

namespace {

// One task at a time is all the driver needs; keeping it static means a
// task the driver never deletes does not show up as a leak.
df_task the_task;
bool task_live = false;

// Arrays longer than this are not read: a wrong count must not walk the
// fake through memory the driver never owned.
constexpr df_int max_logged_elements = 1000;

std::vector<const void *> &seen_pointers()
{
    static std::vector<const void *> seen;
    return seen;
}

std::string name_of(const void *p)
{
    if (p == nullptr) {
        return "null";
    }
    auto &seen = seen_pointers();
    auto found = std::find(seen.begin(), seen.end(), p);
    if (found == seen.end()) {
        found = seen.insert(seen.end(), p);
    }
    return '@' + std::to_string(found - seen.begin() + 1);
}

std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

template <typename T> std::string array(const T *p, df_int n)
{
    std::string text = name_of(p);
    if (p == nullptr || n < 1 || n > max_logged_elements) {
        return text;
    }
    text += '{';
    for (df_int i = 0; i < n; ++i) {
        if (i > 0) {
            text += ',';
        }
        if constexpr (std::is_floating_point_v<T>) {
            text += number(p[i]);
        } else {
            text += std::to_string(p[i]);
        }
    }
    return text + '}';
}

// One log line: "operation(name=value, ...) -> status" plus notes. Pointers
// are named as the arguments are added, so the chain of calls below fixes
// the order of first appearance (C++17 evaluates a chain of member calls
// left to right).
class Call {
public:
    explicit Call(const char *operation) : text_(operation) { text_ += '('; }

    Call &arg(const char *name, const std::string &value)
    {
        if (text_.back() != '(') {
            text_ += ", ";
        }
        text_ += name;
        text_ += '=';
        text_ += value;
        return *this;
    }
    Call &arg(const char *name, df_int value) { return arg(name, std::to_string(value)); }

    Call &returned(df_status status)
    {
        text_ += ") -> ";
        text_ += std::to_string(status);
        return *this;
    }
    Call &note(const std::string &text)
    {
        text_ += text;
        return *this;
    }

    // Opens the log per call so that every line is on disk whatever way
    // the driver ends.
    void write() const
    {
        const char *path = std::getenv("DATAFIT_FAKE_LOG");
        if (path == nullptr) {
            return;
        }
        if (std::FILE *log = std::fopen(path, "a")) {
            std::fprintf(log, "%s\n", text_.c_str());
            std::fclose(log);
        }
    }

private:
    std::string text_;
};

df_status status_for(const char *operation)
{
    const char *failing = std::getenv("DATAFIT_FAKE_FAIL");
    if (failing == nullptr || std::strcmp(failing, operation) != 0) {
        return DF_STATUS_OK;
    }
    const char *status = std::getenv("DATAFIT_FAKE_STATUS");
    return status != nullptr ? static_cast<df_status>(std::atoi(status)) : DF_ERR_MEMORY;
}

std::string task_name(const df_task *task)
{
    if (task == &the_task && !task_live) {
        return "dead-task";
    }
    return name_of(task);
}

df_int coefficient_count(const df_task &task)
{
    return 4 * (task.nx - 1) * task.ny;
}

} // namespace

extern "C" {

df_status dfdNewTask1D(df_task **task, df_int nx, const double *x, df_int xhint, df_int ny,
                       const double *y, df_int yhint)
{
    const df_status status = status_for("dfdNewTask1D");
    Call call("dfdNewTask1D");
    call.arg("task", name_of(task))
        .arg("nx", nx)
        .arg("x", array(x, nx))
        .arg("xhint", xhint)
        .arg("ny", ny)
        .arg("y", array(y, nx * ny))
        .arg("yhint", yhint)
        .returned(status);
    if (status == DF_STATUS_OK && task != nullptr) {
        the_task = df_task{};
        the_task.nx = nx;
        the_task.ny = ny;
        the_task.x = x;
        the_task.y = y;
        task_live = true;
        *task = &the_task;
    }
    if (task != nullptr) {
        call.note(", *task=" + task_name(*task));
    }
    call.write();
    return status;
}

df_status dfdEditPPSpline1D(df_task *task, df_int s_order, df_int s_type, df_int bc_type,
                            const double *bc, df_int ic_type, const double *ic, double *scoeff,
                            df_int scoeff_hint)
{
    const df_status status = status_for("dfdEditPPSpline1D");
    const df_int ncoeff = task == &the_task ? coefficient_count(the_task) : 0;
    Call call("dfdEditPPSpline1D");
    call.arg("task", task_name(task))
        .arg("s_order", s_order)
        .arg("s_type", s_type)
        .arg("bc_type", bc_type)
        .arg("bc", name_of(bc))
        .arg("ic_type", ic_type)
        .arg("ic", name_of(ic))
        .arg("scoeff", array(scoeff, ncoeff))
        .arg("scoeff_hint", scoeff_hint)
        .returned(status);
    if (status == DF_STATUS_OK && task == &the_task) {
        the_task.scoeff = scoeff;
        the_task.described = true;
    }
    call.write();
    return status;
}

df_status dfdConstruct1D(df_task *task, df_int s_format, df_int method)
{
    const df_status status = status_for("dfdConstruct1D");
    Call call("dfdConstruct1D");
    call.arg("task", task_name(task))
        .arg("s_format", s_format)
        .arg("method", method)
        .returned(status);
    if (task == &the_task && task_live) {
        // What a construction reads through the addresses the task kept:
        // the knots and values must still be there, unchanged.
        call.note(" reading x=")
            .note(array(the_task.x, the_task.nx))
            .note(" y=")
            .note(array(the_task.y, the_task.nx * the_task.ny))
            .note(" into scoeff=")
            .note(name_of(the_task.scoeff));
    }
    if (status == DF_STATUS_OK && task == &the_task && the_task.described &&
        the_task.scoeff != nullptr) {
        const df_int ncoeff = coefficient_count(the_task);
        for (df_int i = 0; i < ncoeff && i < max_logged_elements; ++i) {
            the_task.scoeff[i] = 100.0 * static_cast<double>(i) + 0.125;
        }
    }
    call.write();
    return status;
}

df_status dfdInterpolate1D(df_task *task, df_int type, df_int method, df_int nsite,
                           const double *site, df_int sitehint, df_int ndorder,
                           const df_int *dorder, const double *datahint, double *r, df_int rhint,
                           df_int *cell)
{
    const df_status status = status_for("dfdInterpolate1D");
    const df_int ny = task == &the_task ? the_task.ny : 1;
    Call call("dfdInterpolate1D");
    call.arg("task", task_name(task))
        .arg("type", type)
        .arg("method", method)
        .arg("nsite", nsite)
        .arg("site", array(site, nsite))
        .arg("sitehint", sitehint)
        .arg("ndorder", ndorder)
        .arg("dorder", array(dorder, ndorder))
        .arg("datahint", name_of(datahint))
        .arg("r", name_of(r))
        .arg("rhint", rhint)
        .arg("cell", name_of(cell))
        .returned(status);
    if (status == DF_STATUS_OK && r != nullptr && nsite > 0 &&
        nsite * ny <= max_logged_elements) {
        // Fill every result the layout promises, so a result array shorter
        // than nsite*ny is caught by the address sanitizer.
        for (df_int i = 0; i < nsite * ny; ++i) {
            r[i] = -1.0;
        }
    }
    call.write();
    return status;
}

df_status dfDeleteTask(df_task **task)
{
    const df_status status = status_for("dfDeleteTask");
    Call call("dfDeleteTask");
    call.arg("task", name_of(task)).returned(status);
    if (status == DF_STATUS_OK && task != nullptr && *task == &the_task) {
        task_live = false;
        *task = nullptr;
    }
    if (task != nullptr) {
        call.note(", *task=" + task_name(*task));
    }
    call.write();
    return status;
}

} // extern "C"
