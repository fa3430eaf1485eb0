#include "ostrel_core/paths/path.hpp"

#include <algorithm>
#include <filesystem>

namespace ostrel_core::paths {

Path Path::from_fs(const std::filesystem::path& p) {
    return Path(p.native());
}

std::filesystem::path Path::fs() const {
    return std::filesystem::path(bytes_);
}

ComponentCursor::ComponentCursor(std::string_view bytes) : s_(bytes) {}

bool ComponentCursor::next(std::string_view& out) {
    if (first_ && i_ == 0 && !s_.empty() && s_.front() == '/') {
        out = s_.substr(0, 1);
        i_ = 1;
        first_ = false;
        return true;
    }
    while (i_ < s_.size()) {
        std::size_t j = s_.find('/', i_);
        if (j == std::string_view::npos) j = s_.size();
        std::string_view c = s_.substr(i_, j - i_);
        i_ = j + 1;
        if (c.empty()) continue;
        bool keep = c != "." || first_;
        first_ = false;
        if (keep) {
            out = c;
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> Path::components() const {
    std::vector<std::string_view> out;
    ComponentCursor cur(bytes_);
    std::string_view c;
    while (cur.next(c)) out.push_back(c);
    return out;
}

bool Path::empty() const {
    ComponentCursor cur(bytes_);
    std::string_view c;
    return !cur.next(c);
}

std::string_view Path::file_name() const {
    // The last component as ComponentCursor gives them, found from the end: every note's name and stem
    // come through here when a vault is read and indexed. Slashes at the end and a "." after the first
    // component are passed over as the cursor passes them; a "." after nothing but slashes follows the
    // root's "/", and no name is either.
    std::string_view s = bytes_;
    for (;;) {
        while (!s.empty() && s.back() == '/') s.remove_suffix(1);
        if (s.empty()) return {};
        const std::size_t slash = s.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
        if (last != ".") return last == ".." ? std::string_view() : last;
        if (slash == std::string_view::npos) return {};
        s = s.substr(0, slash);
    }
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

bool same_path_text(std::string_view a, std::string_view b) {
    if (a == b) return true;
    ComponentCursor ca(a);
    ComponentCursor cb(b);
    std::string_view x;
    std::string_view y;
    while (true) {
        const bool has_x = ca.next(x);
        const bool has_y = cb.next(y);
        if (!has_x || !has_y) return has_x == has_y;
        if (x != y) return false;
    }
}

bool operator==(const Path& a, const Path& b) {
    if (a.bytes_ == b.bytes_) return true;
    return (a <=> b) == 0;
}

std::strong_ordering operator<=>(const Path& a, const Path& b) {
    ComponentCursor ca(a.bytes_);
    ComponentCursor cb(b.bytes_);
    std::string_view x;
    std::string_view y;
    while (true) {
        bool has_x = ca.next(x);
        bool has_y = cb.next(y);
        if (!has_x || !has_y) return has_x <=> has_y;
        if (auto order = x <=> y; order != 0) return order;
    }
}

std::size_t hash_value(const Path& p) {
    // FNV-1a over the components with a separator byte between them, so equal paths hash alike: the
    // components as ComponentCursor gives them, found in the same pass that hashes their bytes (every
    // path put in or looked up in a set of a large vault comes here). A component the cursor skips (an
    // empty one, "." after the first) leaves the hash as it was before it.
    constexpr std::size_t kPrime = 1099511628211ull;
    const std::string_view s = p.bytes();
    const std::size_t n = s.size();
    std::size_t h = 1469598103934665603ull;
    std::size_t i = 0;
    bool first = true;
    if (n > 0 && s.front() == '/') {
        h = ((h ^ 0x2f) * kPrime ^ 0x2f) * kPrime;
        i = 1;
        first = false;
    }
    while (i < n) {
        const std::size_t from = i;
        std::size_t with = h;
        for (; i < n && s[i] != '/'; ++i) with = (with ^ static_cast<unsigned char>(s[i])) * kPrime;
        const std::size_t len = i - from;
        ++i;
        if (len == 0) continue;
        const bool keep = first || len != 1 || s[from] != '.';
        first = false;
        if (keep) h = (with ^ 0x2f) * kPrime;
    }
    return h;
}

}  // namespace ostrel_core::paths
