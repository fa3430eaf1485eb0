#include "ostrel_content/sheets/stream.hpp"

#include <algorithm>
#include <cstring>

namespace ostrel_content::sheets {

Budget::Budget(std::size_t package_size) {
    constexpr std::size_t floor = std::size_t{256} << 20;
    left_ = package_size > SIZE_MAX / 100 ? SIZE_MAX : std::max(package_size * 100, floor);
}

bool Budget::take(std::size_t n) {
    if (n > left_) return false;
    left_ -= n;
    return true;
}

std::optional<std::size_t> PartSource::read(char* into, std::size_t max) {
    auto n = entry_.read(into, max);
    if (!n) return std::nullopt;
    if (!budget_->take(*n)) return std::nullopt;
    if (!started_ && *n > 0) {
        started_ = true;
        if (*n >= 3 && std::memcmp(into, "\xEF\xBB\xBF", 3) == 0) {
            std::memmove(into, into + 3, *n - 3);
            *n -= 3;
            // A part of nothing but the mark must not read as its end: the next piece follows.
            if (*n == 0) return read(into, max);
        }
    }
    return n;
}

std::optional<std::string> small_part(const pack::Pack& pack, std::string_view name, Budget& budget) {
    auto text = pack.text(name, std::min<std::size_t>(budget.left(), std::size_t{64} << 20));
    if (!text || !budget.take(text->size())) return std::nullopt;
    return text;
}

std::optional<std::string_view> local_attr(const xml::Event& element, std::string_view name,
                                           std::string& scratch) {
    for (const xml::Attr& a : element.attrs) {
        if (local(a.name) == name) return xml::value(a.raw, scratch);
    }
    return std::nullopt;
}

}  // namespace ostrel_content::sheets
