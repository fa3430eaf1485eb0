#include "ostrel_core/paths/path.hpp"

#include <algorithm>

namespace ostrel_core::paths {

std::vector<std::string_view> Path::components() const {
    std::vector<std::string_view> out;
    std::string_view s = bytes_;
    std::size_t i = 0;
    if (!s.empty() && s.front() == '/') {
        out.emplace_back(s.substr(0, 1));
        i = 1;
    }
    bool first = out.empty();
    while (i < s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string_view::npos) j = s.size();
        std::string_view c = s.substr(i, j - i);
        if (!c.empty()) {
            if (c != "." || first) out.push_back(c);
            first = false;
        }
        i = j + 1;
    }
    return out;
}

std::string_view Path::file_name() const {
    auto cs = components();
    if (cs.empty()) return {};
    std::string_view last = cs.back();
    if (last == "/" || last == "." || last == "..") return {};
    return last;
}

std::string_view Path::stem() const {
    std::string_view name = file_name();
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string_view Path::extension() const {
    std::string_view name = file_name();
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool Path::has_parent() const {
    auto cs = components();
    return !cs.empty() && !(cs.size() == 1 && cs.front() == "/");
}

Path Path::parent() const {
    auto cs = components();
    if (cs.size() <= 1) {
        return Path();
    }
    // Cut the bytes right after the second-to-last component so the parent keeps its own spelling.
    std::string_view prev = cs[cs.size() - 2];
    std::size_t end = static_cast<std::size_t>(prev.data() + prev.size() - bytes_.data());
    return Path(bytes_.substr(0, end));
}

Path Path::operator/(const Path& rest) const {
    if (rest.is_absolute() || bytes_.empty()) return rest;
    if (rest.bytes_.empty()) return *this;
    std::string out = bytes_;
    if (out.back() != '/') out.push_back('/');
    out += rest.bytes_;
    return Path(std::move(out));
}

bool Path::starts_with(const Path& prefix) const {
    auto a = components();
    auto b = prefix.components();
    return b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

Path Path::with_extension(std::string_view ext) const {
    std::string_view name = file_name();
    if (name.empty()) return *this;
    std::size_t name_at = static_cast<std::size_t>(name.data() - bytes_.data());
    std::size_t dot = name.rfind('.');
    std::size_t cut = (dot == std::string_view::npos || dot == 0) ? name.size() : dot;
    std::string out = bytes_.substr(0, name_at + cut);
    if (!ext.empty()) {
        out.push_back('.');
        out += ext;
    }
    return Path(std::move(out));
}

bool operator==(const Path& a, const Path& b) {
    if (a.bytes_ == b.bytes_) return true;
    return a.components() == b.components();
}

std::strong_ordering operator<=>(const Path& a, const Path& b) {
    auto ca = a.components();
    auto cb = b.components();
    return std::lexicographical_compare_three_way(ca.begin(), ca.end(), cb.begin(), cb.end());
}

std::size_t hash_value(const Path& p) {
    // FNV-1a over the components with a separator byte between them, so equal paths hash alike.
    std::size_t h = 1469598103934665603ull;
    for (std::string_view c : p.components()) {
        for (unsigned char ch : c) {
            h ^= ch;
            h *= 1099511628211ull;
        }
        h ^= 0x2f;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace ostrel_core::paths
