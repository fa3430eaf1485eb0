// The path type of the whole system: a byte string of components separated by "/", vault-relative or
// absolute. It need not be valid UTF-8. Equality and hashing go by components (see `components`), not by
// bytes, so "a//b/", "a/./b" and "a/b" are one path while each keeps the bytes it was made from.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// std::filesystem::path declared but not defined: the whole <filesystem> is costly in a header this widely
// included. Sources that call `fs` or `from_fs` include <filesystem> themselves.
#include <bits/fs_fwd.h>

namespace ostrel_core::paths {

class Path {
  public:
    Path() = default;
    explicit Path(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit Path(std::string_view bytes) : bytes_(bytes) {}
    explicit Path(const char* bytes) : bytes_(bytes) {}

    static Path from_fs(const std::filesystem::path& p);
    std::filesystem::path fs() const;

    const std::string& bytes() const { return bytes_; }
    bool empty() const;
    bool is_absolute() const { return !bytes_.empty() && bytes_.front() == '/'; }

    // The components in order: a leading "/" is the root component "/"; repeated separators, a trailing
    // separator and "." components other than a leading one fold away; ".." is a component of its own.
    std::vector<std::string_view> components() const;

    // The last component when it is a plain name (not the root, ".", or ".."), else empty.
    std::string_view file_name() const;
    // The file name without its extension ("a.tar.gz" -> "a.tar"; ".hidden" -> ".hidden").
    std::string_view stem() const;
    // The extension after the last "." of the file name, without the dot; empty when there is none or the
    // only "." is the first character.
    std::string_view extension() const;
    // Everything before the last component; empty for a one-component relative path; none has no parent
    // for the root or the empty path (`has_parent` tells).
    Path parent() const;
    bool has_parent() const;

    // This path joined with a relative one (an absolute `rest` replaces the whole path, as on POSIX).
    Path operator/(const Path& rest) const;
    Path operator/(std::string_view rest) const { return *this / Path(rest); }

    // Whether `prefix`'s components are the first components of this path.
    bool starts_with(const Path& prefix) const;

    // A copy with the extension replaced (`ext` without the dot; empty removes it).
    Path with_extension(std::string_view ext) const;

    friend bool operator==(const Path& a, const Path& b);
    friend std::strong_ordering operator<=>(const Path& a, const Path& b);

  private:
    std::string bytes_;
};

std::size_t hash_value(const Path& p);

// Walks the components of a path text one at a time without allocating, by the rules of
// `Path::components`.
class ComponentCursor {
  public:
    explicit ComponentCursor(std::string_view bytes);
    // The next component, or false at the end.
    bool next(std::string_view& out);

  private:
    std::string_view s_;
    std::size_t i_ = 0;
    bool first_ = true;
};

// Whether two path texts name one path, by the rules of `Path`'s equality, without making either a `Path`.
bool same_path_text(std::string_view a, std::string_view b);

// A path with exactly these bytes (also `native_bytes_path`, for bytes that came from the system).
inline Path bytes_path(std::string_view bytes) {
    return Path(bytes);
}
inline Path native_bytes_path(std::string_view bytes) {
    return Path(bytes);
}
// The path's bytes.
inline const std::string& path_bytes(const Path& p) {
    return p.bytes();
}

}  // namespace ostrel_core::paths

template <>
struct std::hash<ostrel_core::paths::Path> {
    std::size_t operator()(const ostrel_core::paths::Path& p) const noexcept {
        return ostrel_core::paths::hash_value(p);
    }
};
