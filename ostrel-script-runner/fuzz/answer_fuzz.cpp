// Fuzz entry point for the answers a script's vault call reads: any bytes, split into lines as the pipe's
// are, each taken as the runner takes an answer, inside a started interpreter. A `return` value becomes an
// interpreter value that goes out again as the same JSON (but for integers above the signed 64-bit range,
// which come back as floats); a `raise` leaves an exception set; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/proto.hpp"
#include "quondel_script/interpreter.hpp"
#include "quondel_script/py_ref.hpp"
#include "quondel_script/raise.hpp"
#include "quondel_script/values.hpp"

namespace answer_fuzz {

// Whether the value holds an integer that no signed 64-bit integer holds.
bool has_big_unsigned(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
    if (!value.is_structured()) return false;
    for (const nlohmann::json& member : value) {
        if (has_big_unsigned(member)) return true;
    }
    return false;
}

void take_answer(const std::string& line) {
    namespace proto = ostrel_script::proto;
    const std::optional<proto::ToWorker> message = proto::read_to_worker(line);
    if (!message) return;
    if (const auto* returned = std::get_if<proto::ToWorker::Return>(&message->msg)) {
        quondel_script::Ref made(quondel_script::from_json(returned->value));
        if (!made) __builtin_trap();
        std::string again;
        if (quondel_script::append_json(made.get(), again)) __builtin_trap();
        std::string first;
        proto::write_value(returned->value, first);
        if (again != first && !has_big_unsigned(returned->value)) __builtin_trap();
    } else if (const auto* raised = std::get_if<proto::ToWorker::Raise>(&message->msg)) {
        quondel_script::raise_answer(raised->kind, raised->msg);
        if (PyErr_Occurred() == nullptr) __builtin_trap();
        PyErr_Clear();
    }
}

}  // namespace answer_fuzz

// g++ says it runs under the address sanitizer with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ANSWER_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ANSWER_FUZZ_ASAN)
// The interpreter is never finalised, so its memory is still held at exit.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif
#undef ANSWER_FUZZ_ASAN

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = quondel_script::start_interpreter().has_value();
    if (!started) __builtin_trap();
    ostrel_script::proto::Lines lines;
    lines.add(std::string_view(reinterpret_cast<const char*>(data), size));
    while (std::optional<std::string> line = lines.next()) answer_fuzz::take_answer(*line);
    if (std::optional<std::string> rest = lines.rest()) answer_fuzz::take_answer(*rest);
    return 0;
}
