// Fuzz entry point for wire lines: any bytes, split into lines as a pipe's are, read as messages of
// either direction without a crash; a message read and written reads back as the same line; and a line
// that nlohmann's own parser takes and that keeps the wire's rules (one known member, the payload's shape,
// no member of a message twice, at most 127 levels, finite numbers) is read as a message too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/proto.hpp"

namespace wire_fuzz {

using nlohmann::json;
namespace proto = ostrel_script::proto;

// What nlohmann's parse hides: keys given twice (by the path of the object holding them) and the depth.
struct Shape : nlohmann::json_sax<json> {
    struct Frame {
        std::string path;
        bool object;
        std::size_t items = 0;
        std::set<std::string> keys;
    };
    std::vector<Frame> frames;
    std::string next_key;
    std::set<std::pair<std::string, std::string>> twice;  // (object path, key)
    std::size_t deepest = 0;

    std::string child_path() {
        if (frames.empty()) return "";
        Frame& f = frames.back();
        return f.path + "/" + (f.object ? next_key : std::to_string(f.items++));
    }
    bool scalar() {
        if (!frames.empty() && !frames.back().object) ++frames.back().items;
        return true;
    }
    bool open(bool object) {
        frames.push_back({child_path(), object, 0, {}});
        deepest = std::max(deepest, frames.size());
        return true;
    }
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& k) override {
        if (!frames.back().keys.insert(k).second) twice.insert({frames.back().path, k});
        next_key = k;
        return true;
    }
    bool end_object() override {
        frames.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override {
        frames.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

bool finite(const json& v) {
    if (v.is_number_float()) return std::isfinite(v.get<double>());
    if (v.is_structured()) {
        for (const auto& item : v) {
            if (!finite(item)) return false;
        }
    }
    return true;
}

bool twice_in(const Shape& shape, const std::string& path, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (shape.twice.contains({path, name})) return true;
    }
    return false;
}

bool is_count(const json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() == 0);
}

// The fields of a payload in the shape the wire takes: an object with every required field, or a list of
// exactly the fields; `ok(field, value)` checks a field's value.
template <class Ok>
bool fields_fit(const json& payload, std::vector<std::string> names, std::size_t optional_last, Ok ok) {
    if (payload.is_array()) {
        if (payload.size() != names.size()) return false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!ok(names[i], payload[i])) return false;
        }
        return true;
    }
    if (!payload.is_object()) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto at = payload.find(names[i]);
        if (at == payload.end()) {
            if (i + optional_last < names.size()) return false;
            continue;
        }
        if (!ok(names[i], *at)) return false;
    }
    return true;
}

// Whether the wire's rules take the line, judged on nlohmann's reading of it.
bool nlohmann_takes(std::string_view line, bool to_worker) {
    // nlohmann skips a byte order mark and takes a NUL byte for the end of its input; on the wire neither
    // may stand anywhere in a line (a NUL inside a text is written escaped).
    if (line.starts_with("\xEF\xBB\xBF") || line.find('\0') != std::string_view::npos) return false;
    Shape shape;
    if (!json::sax_parse(line.begin(), line.end(), &shape)) return false;
    const json value = json::parse(line.begin(), line.end(), nullptr, false);
    if (value.is_discarded() || shape.deepest >= proto::max_depth || !finite(value)) return false;
    if (!value.is_object() || value.size() != 1 ||
        (!shape.twice.empty() && shape.twice.begin()->first.empty())) {
        return false;
    }
    const std::string& name = value.begin().key();
    const json& payload = value.begin().value();
    const std::string at = "/" + name;
    auto text = [](const std::string&, const json& v) { return v.is_string(); };
    if (to_worker && name == "start") {
        if (twice_in(shape, at, {"path", "source", "vault", "limits"})) return false;
        return fields_fit(
            payload, {"path", "source", "vault", "limits"}, 0, [&](const std::string& f, const json& v) {
                if (f != "limits") return v.is_string();
                const std::string limits = at + (payload.is_array() ? "/3" : "/limits");
                if (twice_in(shape, limits, {"memory", "seconds"})) return false;
                return fields_fit(v, {"memory", "seconds"}, 0,
                                  [](const std::string&, const json& n) { return is_count(n); });
            });
    }
    if (to_worker && name == "return") return true;
    if (to_worker && name == "raise") {
        return !twice_in(shape, at, {"kind", "msg"}) && fields_fit(payload, {"kind", "msg"}, 0, text);
    }
    if (!to_worker && name == "out") return payload.is_string();
    if (!to_worker && name == "call") {
        if (twice_in(shape, at, {"name", "args", "kwargs"})) return false;
        return fields_fit(payload, {"name", "args", "kwargs"}, 0, [](const std::string& f, const json& v) {
            return f == "name" ? v.is_string() : f == "args" ? v.is_array() : v.is_object();
        });
    }
    if (!to_worker && name == "done") {
        if (twice_in(shape, at, {"error"})) return false;
        return fields_fit(payload, {"error"}, 1,
                          [](const std::string&, const json& v) { return v.is_null() || v.is_string(); });
    }
    return false;
}

// A message written reads back as the very line it was written as, and that line is one line.
template <class Message, class Read>
void check_round_trip(const Message& message, Read read) {
    const std::string line = proto::line_of(message);
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) __builtin_trap();
    const auto back = read(std::string_view(line).substr(0, line.size() - 1));
    if (!back || proto::line_of(*back) != line) __builtin_trap();
}

}  // namespace wire_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace wire_fuzz;
    proto::Lines lines;
    lines.add(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> all;
    while (auto line = lines.next()) all.push_back(std::move(*line));
    if (auto last = lines.rest()) all.push_back(std::move(*last));
    for (const std::string& line : all) {
        const auto to = proto::read_to_worker(line);
        const auto from = proto::read_from_worker(line);
        if (to) check_round_trip(*to, proto::read_to_worker);
        if (from) check_round_trip(*from, proto::read_from_worker);
        if (!to && nlohmann_takes(line, true)) __builtin_trap();
        if (!from && nlohmann_takes(line, false)) __builtin_trap();
    }
    return 0;
}
