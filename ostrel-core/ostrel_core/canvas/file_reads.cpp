#include "ostrel_core/canvas/file_reads.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/yaml/shape.hpp"

namespace ostrel_core::canvas {

namespace {

Readers current{board_parses, base_reads};

bool ascii_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// The deepest nesting of arrays and objects, counted outside strings; the JSON reader recurses per level,
// so a hostile file must not reach it.
std::size_t json_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool blank(std::string_view text) {
    return text::trim(text).empty();
}

}  // namespace

bool board_parses(std::string_view text) {
    if (json_depth(text) > 127) return false;
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return false;
    for (const char* key : {"nodes", "edges"}) {
        auto it = value.find(key);
        if (it == value.end()) continue;
        if (!it->is_array()) return false;
        for (const auto& element : *it) {
            if (!element.is_object()) return false;
        }
    }
    return true;
}

bool base_reads(std::string_view text) {
    auto docs = yaml::load(text);
    if (!docs || docs->size() > 1) return false;
    return docs->empty() || docs->front().kind == yaml::Shape::Kind::Mapping ||
           docs->front().kind == yaml::Shape::Kind::Null;
}

bool file_reads(const paths::Path& path, std::string_view text) {
    std::string_view ext = path.extension();
    if (ascii_equal(ext, "py")) return true;
    if (ascii_equal(ext, "canvas")) return blank(text) || readers().board(text);
    return readers().base(text);
}

const Readers& readers() {
    return current;
}

UseReaders::UseReaders(Readers readers) : previous_(current) {
    current = readers;
}

UseReaders::~UseReaders() {
    current = previous_;
}

}  // namespace ostrel_core::canvas
