#include "quondel_script/depth.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel_script/proto/proto.hpp"
#include "quondel_script/py_ref.hpp"
#include "quondel_script/wire.hpp"

namespace quondel_script::depth {
namespace {

PyObject* original_setrecursionlimit = nullptr;

PyObject* capped_setrecursionlimit(PyObject*, PyObject* args) {
    PyObject* limit = nullptr;
    if (!PyArg_ParseTuple(args, "O:setrecursionlimit", &limit)) return nullptr;
    if (PyLong_Check(limit)) {
        int overflow = 0;
        const long long asked = PyLong_AsLongLongAndOverflow(limit, &overflow);
        if (overflow > 0 || (overflow == 0 && asked > kRecursionLimit)) {
            PyErr_SetString(PyExc_RuntimeError,
                            "'sys.setrecursionlimit' above 1000 is not supported in this environment");
            return nullptr;
        }
    }
    return PyObject_CallOneArg(original_setrecursionlimit, limit);
}
PyMethodDef capped_setrecursionlimit_def = {"setrecursionlimit", capped_setrecursionlimit, METH_VARARGS,
                                            nullptr};

// Made before the fault: the handler may not allocate.
std::string stack_done_line;
int stack_done_fd = -1;
// Where the main thread's stack may grow: from its top down by its limit and the kernel's gap below it.
std::uintptr_t stack_top = 0;
std::uintptr_t stack_reach = 0;

constexpr std::uintptr_t kGuardGap = std::uintptr_t{1} << 20;  // the kernel's stack_guard_gap: 256 pages
constexpr std::uintptr_t kLargestReach = std::uintptr_t{1} << 30;

bool in_stack(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return at < stack_top && stack_top - at <= stack_reach;
}

// Straight to the kernel: a sanitizer's own wrappers of write and _exit need stack and /proc, which are
// both gone here.
void fault(int signal, siginfo_t* info, void*) {
    // Any other fault is the runner's crash (a bug of the interpreter's, which a script may have found):
    // it ends by the signal, which the app tells as such, and nothing of the damaged process is sent on.
    if (signal != SIGSEGV || info == nullptr || !in_stack(info->si_addr)) {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        ::sigaction(signal, &plain, nullptr);
        (void)::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signal);
        return;
    }
    // From the wire's one buffer, which the filter lets through (a line still being written is lost anyway).
    void* buffer = const_cast<void*>(Wire::out_buffer());
    std::memcpy(buffer, stack_done_line.data(), stack_done_line.size());
    (void)::syscall(SYS_write, stack_done_fd, buffer, stack_done_line.size());
    ::syscall(SYS_exit_group, 0);
}

}  // namespace

bool too_deeply_nested(std::string_view source) {
    std::vector<std::size_t> indents{0};
    int brackets = 0;
    bool line_start = true;
    std::size_t at = 0;
    const std::size_t size = source.size();
    while (at < size) {
        const char c = source[at];
        if (line_start) {
            // Indentation counts on lines that hold code, outside brackets.
            std::size_t width = 0;
            std::size_t end = at;
            while (end < size && (source[end] == ' ' || source[end] == '\t')) {
                width = source[end] == '\t' ? (width / 8 + 1) * 8 : width + 1;
                ++end;
            }
            line_start = false;
            at = end;
            if (end >= size || source[end] == '\n' || source[end] == '\r' || source[end] == '#') continue;
            if (brackets == 0) {
                while (indents.size() > 1 && width < indents.back()) indents.pop_back();
                if (width > indents.back()) indents.push_back(width);
            }
            if (static_cast<int>(indents.size()) - 1 + brackets > kNestingLimit) return true;
            continue;
        }
        if (c == '\n') {
            line_start = true;
            ++at;
        } else if (c == '#') {
            while (at < size && source[at] != '\n') ++at;
        } else if (c == '"' || c == '\'') {
            const bool triple = at + 2 < size && source[at + 1] == c && source[at + 2] == c;
            at += triple ? 3 : 1;
            while (at < size) {
                if (source[at] == '\\') {
                    at += 2;
                } else if (triple ? source.compare(at, 3, std::string(3, c)) == 0 : source[at] == c) {
                    at += triple ? 3 : 1;
                    break;
                } else if (!triple && source[at] == '\n') {
                    break;
                } else {
                    ++at;
                }
            }
        } else {
            if (c == '(' || c == '[' || c == '{') {
                if (static_cast<int>(indents.size()) + brackets > kNestingLimit) return true;
                ++brackets;
            } else if ((c == ')' || c == ']' || c == '}') && brackets > 0) {
                --brackets;
            }
            ++at;
        }
    }
    return false;
}

bool cap_recursion() {
    PyObject* sys = PyImport_AddModule("sys");  // borrowed
    if (sys == nullptr) return false;
    original_setrecursionlimit = PyObject_GetAttrString(sys, "setrecursionlimit");
    Ref capped(original_setrecursionlimit != nullptr ? PyCFunction_New(&capped_setrecursionlimit_def, nullptr)
                                                     : nullptr);
    if (!capped) return false;
    Py_SetRecursionLimit(kRecursionLimit);
    return PyObject_SetAttrString(sys, "setrecursionlimit", capped.get()) == 0;
}

bool guard_stack(int out) {
    stack_done_line = ostrel_script::proto::line_of(ostrel_script::proto::FromWorker{
        ostrel_script::proto::FromWorker::Done{"RecursionError: the interpreter ran out of stack (values or "
                                               "calls nested too deeply)"}});
    stack_done_fd = out;
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0) return false;
    stack_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    stack_reach = (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kLargestReach
                       ? kLargestReach
                       : static_cast<std::uintptr_t>(limit.rlim_cur)) +
                  kGuardGap;
    static std::vector<char> alternate(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
    const stack_t stack{alternate.data(), 0, alternate.size()};
    if (::sigaltstack(&stack, nullptr) != 0) return false;
    struct sigaction action {};
    action.sa_sigaction = fault;
    action.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGSEGV, &action, nullptr) == 0 && ::sigaction(SIGBUS, &action, nullptr) == 0;
}

}  // namespace quondel_script::depth
