#include "ostrel_core/export/plain.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::export_ {

namespace plain_md {

using text::decode_at;

std::size_t run_at(std::string_view t, std::size_t pos, char c) {
    std::size_t e = pos;
    while (e < t.size() && t[e] == c) ++e;
    return e - pos;
}

// The bytes that may start a construct: backticks, backslashes, brackets and the emphasis marks.
constexpr std::array<bool, 256> kMarks = [] {
    std::array<bool, 256> marks{};
    for (const char c : std::string_view("`\\[*_=~")) marks[static_cast<unsigned char>(c)] = true;
    return marks;
}();

bool is_mark(char c) {
    return kMarks[static_cast<unsigned char>(c)];
}

bool is_ascii_punct(char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// The backtick runs of one text, sorted by length and place, so that the closing run of a code span is found
// without scanning the rest of the line again for every opening run.
class Ticks {
  public:
    explicit Ticks(std::string_view t) : t_(t) {}

    // The first run of exactly `n` backticks at or after `from`; a run that `from` cuts counts from `from`.
    std::optional<std::size_t> next(std::size_t from, std::size_t n) {
        if (from >= t_.size()) return std::nullopt;
        const std::size_t cut = run_at(t_, from, '`');
        if (cut == n) return from;
        if (!built_) build();
        const auto it = std::ranges::lower_bound(runs_, std::pair{n, from + cut});
        if (it != runs_.end() && it->first == n) return it->second;
        return std::nullopt;
    }

  private:
    void build() {
        built_ = true;
        for (std::size_t i = 0; i < t_.size();) {
            const std::size_t r = run_at(t_, i, '`');
            if (r == 0) {
                ++i;
                continue;
            }
            runs_.emplace_back(r, i);
            i += r;
        }
        std::ranges::sort(runs_);
    }

    std::string_view t_;
    bool built_ = false;
    std::vector<std::pair<std::size_t, std::size_t>> runs_;  // (length, start)
};

// The first place of a pattern at or after a position, remembered: the reader asks with rising positions, and
// a line of many "[" would otherwise search the rest of the line once for each.
class Next {
  public:
    Next(std::string_view t, std::string_view pattern) : t_(t), pattern_(pattern) {}

    std::size_t at_or_after(std::size_t from) {
        if (asked_ && from >= from_ && (found_ == std::string_view::npos || from <= found_)) return found_;
        asked_ = true;
        from_ = from;
        found_ = t_.find(pattern_, from);
        return found_;
    }

  private:
    std::string_view t_;
    std::string_view pattern_;
    bool asked_ = false;
    std::size_t from_ = 0;
    std::size_t found_ = 0;
};

const std::function<bool(std::size_t)> kNoLines = [](std::size_t) { return false; };

class Reader {
  public:
    Reader(std::string_view t, const std::function<bool(std::size_t)>& later)
        : t_(t),
          later_(later),
          ticks_(t),
          wiki_end_(t, "]]"),
          link_mid_(t, "]("),
          bracket_(t, "["),
          paren_(t, ")") {}

    std::string run(std::size_t& state) {
        std::string out;
        out.reserve(t_.size());
        std::size_t pos = 0;
        if (state > 0) {
            const auto p = ticks_.next(0, state);
            if (!p) return std::string(t_);
            out.append(t_.substr(0, *p));
            pos = *p + state;
            state = 0;
        }
        const std::size_t n = t_.size();
        while (pos < n) {
            const char c = t_[pos];
            if (c == '`') {
                const std::size_t r = run_at(t_, pos, '`');
                const std::size_t after = pos + r;
                if (const auto q = ticks_.next(after, r)) {
                    std::string_view code = t_.substr(after, *q - after);
                    if (code.size() > 1 && code.front() == ' ' && code.back() == ' ' && !text::is_blank(code))
                        code = code.substr(1, code.size() - 2);
                    out += code;
                    pos = *q + r;
                } else if (later_(r)) {
                    out.append(t_.substr(after));
                    state = r;
                    return out;
                } else {
                    out.append(t_.substr(pos, r));
                    pos = after;
                }
            } else if (c == '\\') {
                if (pos + 1 < n && is_ascii_punct(t_[pos + 1])) {
                    out += t_[pos + 1];
                    pos += 2;
                } else {
                    out += '\\';
                    ++pos;
                }
            } else if (c == '[' && pos + 1 < n && t_[pos + 1] == '[') {
                const std::size_t end = wiki_end_.at_or_after(pos);
                if (end == std::string_view::npos) {
                    out += '[';
                    ++pos;
                } else {
                    out += md::wiki_parts(t_.substr(pos + 2, end - pos - 2)).second;
                    pos = end + 2;
                }
            } else if (c == '[') {
                const std::size_t mid = link_mid_.at_or_after(pos + 1);
                const std::size_t open = bracket_.at_or_after(pos + 1);
                const std::size_t close = mid == std::string_view::npos ? mid : paren_.at_or_after(mid + 2);
                if (mid == std::string_view::npos || open < mid || close == std::string_view::npos) {
                    out += '[';
                    ++pos;
                } else {
                    std::size_t fresh = 0;
                    out += Reader(t_.substr(pos + 1, mid - pos - 1), kNoLines).run(fresh);
                    pos = close + 1;
                }
            } else if (c == '*' || c == '_' || c == '=' || c == '~') {
                pos = emphasis(out, pos, c);
            } else {
                // Bytes that start no construct are copied as a run (a character's bytes above 0x7F never
                // equal a mark).
                std::size_t e = pos + 1;
                while (e < n && !is_mark(t_[e])) ++e;
                out.append(t_.substr(pos, e - pos));
                pos = e;
            }
        }
        return out;
    }

  private:
    // Emphasis opened by the run of `m` at `s`: its content flattened, or the run as text when nothing
    // closes it. Gives the position after what was read.
    std::size_t emphasis(std::string& out, std::size_t s, char m) {
        const std::size_t r = run_at(t_, s, m);
        if ((m == '=' || m == '~') && r < 2) {
            out += m;
            return s + 1;
        }
        const std::size_t k = r >= 2 ? 2 : 1;
        const std::size_t cs = s + k;
        const bool word_before =
            s > 0 && text::is_alphanumeric(decode_at(t_, text::char_start_before(t_, s)).cp);
        if (cs < t_.size() && !text::is_white_space(decode_at(t_, cs).cp)) {
            if (const auto closer = find_closer(m, k, word_before, cs)) {
                const auto [w, c] = *closer;
                std::size_t fresh = 0;
                out += Reader(t_.substr(cs, w + c - k), kNoLines).run(fresh);
                return cs + w + c;
            }
        }
        out.append(t_.substr(s, r));
        return s + r;
    }

    // The closing run of emphasis whose content starts at `cs`: (its offset into the content, its length).
    // A search that fails marks every place it stepped on: a later search of the same kind that reaches
    // one of them would walk the same way from there and fail too, so it stops.
    std::optional<std::pair<std::size_t, std::size_t>> find_closer(char m, std::size_t k, bool word_before,
                                                                   std::size_t cs) {
        const std::size_t kind = static_cast<std::size_t>(m == '*'   ? 0
                                                          : m == '_' ? 1
                                                          : m == '=' ? 2
                                                                     : 3) *
                                     4 +
                                 (k - 1) * 2 + (word_before ? 1 : 0);
        std::vector<std::uint8_t>& dead = dead_[kind];
        steps_.clear();
        const std::size_t n = t_.size();
        std::size_t p = cs;
        while (p < n && (dead.empty() || !dead[p])) {
            steps_.push_back(p);
            const char ch = t_[p];
            if (ch == '`') {
                const std::size_t b = run_at(t_, p, '`');
                const auto q = ticks_.next(p + b, b);
                p = q ? *q + b : p + b;
                continue;
            }
            if (ch == '\\') {
                ++p;
                if (p < n) p += decode_at(t_, p).len;
                continue;
            }
            if (ch != m) {
                ++p;
                while (p < n && t_[p] != m && t_[p] != '`' && t_[p] != '\\') ++p;
                continue;
            }
            const std::size_t c = run_at(t_, p, m);
            const std::size_t w = p - cs;
            const bool skip = c < k || w == 0 || (k == 1 && c % 2 == 0) ||
                              text::is_white_space(decode_at(t_, text::char_start_before(t_, p)).cp);
            if (!skip) {
                const std::size_t a = p + c;
                const bool after_word = a < n && text::is_alphanumeric(decode_at(t_, a).cp);
                const bool closes_here = m == '_' ? !word_before && !after_word : !word_before || !after_word;
                if (closes_here) return std::pair{w, c};
            }
            p += c;
        }
        if (dead.empty()) dead.assign(n, 0);
        for (const std::size_t at : steps_) dead[at] = 1;
        return std::nullopt;
    }

    std::string_view t_;
    const std::function<bool(std::size_t)>& later_;
    Ticks ticks_;
    Next wiki_end_;
    Next link_mid_;
    Next bracket_;
    Next paren_;
    std::array<std::vector<std::uint8_t>, 16> dead_;
    std::vector<std::size_t> steps_;
};

}  // namespace plain_md

std::optional<std::size_t> closes(std::string_view text, std::size_t n) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t r = plain_md::run_at(text, i, '`');
        if (r == 0) {
            ++i;
        } else if (r == n) {
            return i;
        } else {
            i += r;
        }
    }
    return std::nullopt;
}

std::string plain_with(std::string_view text, const std::function<bool(std::size_t)>& later,
                       std::size_t& state) {
    return plain_md::Reader(text, later).run(state);
}

std::string plain(std::string_view text, std::span<const std::string_view> following, std::size_t& state) {
    const std::function<bool(std::size_t)> later = [&](std::size_t n) {
        return std::ranges::any_of(following,
                                   [&](std::string_view line) { return closes(line, n).has_value(); });
    };
    return plain_with(text, later, state);
}

}  // namespace ostrel_core::export_
