#include "ostrel_core/md/links.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/table.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The bytes [from, from + len) of `s`, known to lie within it: a view made without substr's check of the
// bounds, whose call the compiler leaves out of line (these come once for each line, paragraph and link
// of every note while a vault is read).
std::string_view bytes_within(std::string_view s, std::size_t from, std::size_t len) {
    return {s.data() + from, len};
}

constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> t{};
    t['['] = true;
    t[']'] = true;
    t['`'] = true;
    return t;
}();

// The first byte from `i` on that the scan stops at ("[", "]" or "`"), or the end: sixteen bytes at a time
// where the machine compares them at once, then eight at a time while none of them is one (a long paragraph
// is mostly words), then byte by byte within the eight.
std::size_t next_stop(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
    const __m128i opens = _mm_set1_epi8('[');
    const __m128i closes = _mm_set1_epi8(']');
    const __m128i ticks = _mm_set1_epi8('`');
    while (i + 16 <= s.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, opens), _mm_cmpeq_epi8(v, closes)),
                                         _mm_cmpeq_epi8(v, ticks));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        i += 16;
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    // Not zero exactly when one of the eight bytes of `v` is zero.
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::size_t n = s.size();
    while (i < n) {
        std::uint64_t w = 0;
        if (i + 8 <= n) {
            std::memcpy(&w, s.data() + i, 8);
            if ((has_zero(w ^ (kOnes * '[')) | has_zero(w ^ (kOnes * ']')) | has_zero(w ^ (kOnes * '`'))) ==
                0) {
                i += 8;
                continue;
            }
        }
        for (const std::size_t end = std::min(n, i + 8); i < end; ++i) {
            if (kStops[static_cast<unsigned char>(s[i])]) return i;
        }
    }
    return n;
}

// The first `what` (a byte or two) in `s` from `p` on, or npos: its first byte found by memchr, where
// string_view's find costs a call and a generic search more (each paragraph of every note looks for
// line feeds and "]]" while a vault is read).
std::size_t find_from(std::string_view s, std::size_t p, std::string_view what) {
    const char* base = s.data();
    const std::size_t n = s.size();
    while (p + what.size() <= n) {
        const void* hit = std::memchr(base + p, what.front(), n - p - what.size() + 1);
        if (hit == nullptr) return npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (std::memcmp(base + at + 1, what.data() + 1, what.size() - 1) == 0) return at;
        p = at + 1;
    }
    return npos;
}

// Lines longer than this get a table of matching parentheses instead of a walk per "](", so that hostile
// lines full of "](" stay linear.
constexpr std::size_t kLongLine = 256;

// The answer of a forward search, reused while later searches start inside the stretch it already covered.
// Every search of the scanner starts at or after the scan position, so each byte is searched about once.
struct NextCache {
    std::size_t from = npos;
    std::size_t at = 0;

    template <class Find>
    std::size_t get(std::size_t p, Find&& find) {
        if (from != npos && from <= p && p <= at) return at;
        from = p;
        at = find(p);
        return at;
    }
};

// One forward pass over a paragraph or a cell. Every search it makes is either cached or consumes what it
// passes over, so hostile input (unclosed brackets, backticks or parentheses by the thousand) stays linear.
class InlineScanner {
  public:
    explicit InlineScanner(std::string_view s) : s_(s), n_(s.size()) {}

    template <class Emit>
    void run(Emit&& emit) {
        std::size_t i = 0;
        while (i < n_) {
            i = next_stop(s_, i);
            if (i >= n_) break;
            char c = s_[i];
            if (c == '`') {
                i = code_span(i);
            } else if (c == '[') {
                i = (i + 1 < n_ && s_[i + 1] == '[') ? wiki(i, emit) : i + 1;
            } else {
                i = (i + 1 < n_ && s_[i + 1] == '(') ? markdown(i, emit) : i + 1;
            }
        }
    }

  private:
    std::size_t find_or_end(std::size_t p, std::string_view what) const {
        std::size_t at = find_from(s_, p, what);
        return at == npos ? n_ : at;
    }

    std::size_t line_end(std::size_t p) {
        return nl_.get(p, [&](std::size_t from) { return find_or_end(from, "\n"); });
    }

    // Brings the last "[" and the last line feed before `i` up to date.
    void look_back_to(std::size_t i) {
        if (i <= back_pos_) return;
        const char* base = s_.data() + back_pos_;
        std::size_t len = i - back_pos_;
        if (const void* lb = ::memrchr(base, '[', len)) last_lb_ = static_cast<const char*>(lb) - s_.data();
        if (const void* nl = ::memrchr(base, '\n', len)) last_nl_ = static_cast<const char*>(nl) - s_.data();
        back_pos_ = i;
    }

    std::size_t code_span(std::size_t i) {
        std::size_t k = i;
        while (k > 0 && s_[k - 1] == '\\') --k;
        if ((i - k) % 2 == 1) return i + 1;
        std::size_t j = i;
        while (j < n_ && s_[j] == '`') ++j;
        std::size_t run = j - i;
        for (const auto& [len, from] : unclosed_) {
            if (len == run && from <= j) return j;
        }
        std::size_t p = j;
        while (true) {
            std::size_t q = s_.find('`', p);
            if (q == npos) {
                // No run of this length after here: later openers of the same length need not search.
                unclosed_.emplace_back(run, j);
                return j;
            }
            std::size_t r = q;
            while (r < n_ && s_[r] == '`') ++r;
            if (r - q == run) return r;
            p = r;
        }
    }

    template <class Emit>
    std::size_t wiki(std::size_t i, Emit& emit) {
        std::size_t le = line_end(i);
        std::size_t close = close_.get(i + 2, [&](std::size_t from) { return find_or_end(from, "]]"); });
        if (close >= le) return i + 2;
        std::string_view inner = bytes_within(s_, i + 2, close - (i + 2));
        if (find_from(inner, 0, "[[") != npos) return i + 2;
        emit(i + 2, close, false);
        return close + 2;
    }

    template <class Emit>
    std::size_t markdown(std::size_t i, Emit& emit) {
        look_back_to(i);
        bool bracket_on_line = last_lb_ != npos && (last_nl_ == npos || last_lb_ > last_nl_);
        if (!bracket_on_line) return i + 1;
        std::size_t d = i + 2;
        std::size_t le = d < n_ ? line_end(d) : n_;
        if (d >= le) return i + 1;
        if (s_[d] == '<') {
            std::size_t gt = gt_.get(d + 1, [&](std::size_t from) { return find_or_end(from, ">"); });
            if (gt >= le) return i + 1;
            std::size_t rp = rp_.get(gt + 1, [&](std::size_t from) { return find_or_end(from, ")"); });
            if (rp >= le) return i + 1;
            emit(d + 1, gt, true);
            return gt;
        }
        std::size_t close = paren_close(i + 1, le);
        if (close == npos) return i + 1;
        std::size_t end = std::min(next_white(d), close);
        emit(d, end, true);
        return end;
    }

    // The ")" that closes the "(" at `open` on its line (ending at `le`), or npos.
    std::size_t paren_close(std::size_t open, std::size_t le) {
        if (le - open <= kLongLine) {
            std::size_t depth = 0;
            for (std::size_t k = open + 1; k < le; ++k) {
                if (s_[k] == '(') {
                    ++depth;
                } else if (s_[k] == ')') {
                    if (depth == 0) return k;
                    --depth;
                }
            }
            return npos;
        }
        if (table_le_ != le || open < table_from_) build_table(open, le);
        auto it =
            std::lower_bound(matches_.begin(), matches_.end(), std::pair<std::size_t, std::size_t>(open, 0));
        if (it != matches_.end() && it->first == open) return it->second;
        return npos;
    }

    void build_table(std::size_t from, std::size_t le) {
        matches_.clear();
        std::vector<std::size_t> stack;
        for (std::size_t k = from; k < le; ++k) {
            if (s_[k] == '(') {
                stack.push_back(k);
            } else if (s_[k] == ')' && !stack.empty()) {
                matches_.emplace_back(stack.back(), k);
                stack.pop_back();
            }
        }
        std::sort(matches_.begin(), matches_.end());
        table_from_ = from;
        table_le_ = le;
    }

    std::size_t next_white(std::size_t p) {
        return ws_.get(p, [&](std::size_t k) {
            while (k < n_) {
                auto b = static_cast<unsigned char>(s_[k]);
                if (b < 0x80) {
                    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return k;
                    ++k;
                    continue;
                }
                text::Decoded d = text::decode_at(s_, k);
                if (d.valid && text::is_white_space(d.cp)) return k;
                k += d.len;
            }
            return n_;
        });
    }

    std::string_view s_;
    std::size_t n_;
    NextCache nl_;
    NextCache close_;
    NextCache gt_;
    NextCache rp_;
    NextCache ws_;
    std::size_t back_pos_ = 0;
    std::size_t last_lb_ = npos;
    std::size_t last_nl_ = npos;
    std::vector<std::pair<std::size_t, std::size_t>> unclosed_;
    std::vector<std::pair<std::size_t, std::size_t>> matches_;
    std::size_t table_from_ = npos;
    std::size_t table_le_ = npos;
};

// "!" right before the "[[" whose inside starts at `b`, itself not escaped by a backslash.
bool is_embed(std::string_view s, std::size_t b) {
    if (b < 3 || s[b - 3] != '!') return false;
    std::size_t k = b - 3;
    while (k > 0 && s[k - 1] == '\\') --k;
    return (b - 3 - k) % 2 == 0;
}

bool is_list_marker(std::string_view t) {
    if (t.empty()) return false;
    if (t[0] == '-' || t[0] == '*' || t[0] == '+') return t.size() == 1 || t[1] == ' ';
    std::size_t k = 0;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
    if (k == 0 || k >= t.size() || (t[k] != '.' && t[k] != ')')) return false;
    return k + 1 == t.size() || t[k + 1] == ' ';
}

void row_links(std::string_view line, std::size_t line_start, std::vector<Link>& out) {
    // Every link, wiki or Markdown, has a "[" on its line; a cell holds the line's bytes (less the
    // backslashes of escaped pipes), so a row without one holds none and need not be cut into cells.
    if (std::memchr(line.data(), '[', line.size()) == nullptr) return;
    // The ranges' room is kept from row to row: every table row of every note comes here while a vault
    // is read.
    thread_local std::vector<std::pair<std::size_t, std::size_t>> ranges;
    row_cell_ranges_into(line, ranges);
    for (const auto& [from, to] : ranges) {
        const std::string_view raw = bytes_within(line, from, to - from);
        // Likewise a cell without one holds no link; one without a backslash is the line's own bytes,
        // trimmed, and its links are views of them (no copy of the cell is made).
        if (std::memchr(raw.data(), '[', raw.size()) == nullptr) continue;
        if (std::memchr(raw.data(), '\\', raw.size()) == nullptr) {
            const std::string_view started = text::trim_start(raw);
            const std::string_view text = text::trim_end(started);
            const std::size_t start = line_start + from + (raw.size() - started.size());
            InlineScanner scanner(text);
            scanner.run([&](std::size_t b, std::size_t e, bool markdown) {
                Link link;
                link.text = LinkText(bytes_within(text, b, e - b));
                link.start = start + b;
                link.markdown = markdown;
                link.embed = !markdown && is_embed(text, b);
                out.push_back(std::move(link));
            });
            continue;
        }
        // The cell's room is kept from cell to cell on the thread, as the ranges' is.
        thread_local Cell cell;
        cell_into(line, from, to, cell);
        InlineScanner scanner(cell.text);
        scanner.run([&](std::size_t b, std::size_t e, bool markdown) {
            auto first_after = std::lower_bound(cell.escapes.begin(), cell.escapes.end(), b);
            if (markdown && first_after != cell.escapes.end() && *first_after < e) return;
            std::size_t escaped_before = static_cast<std::size_t>(first_after - cell.escapes.begin());
            Link link;
            link.text = LinkText::owned(cell.text.substr(b, e - b));
            link.start = line_start + cell.start + b + escaped_before;
            link.markdown = markdown;
            link.embed = !markdown && is_embed(cell.text, b);
            out.push_back(std::move(link));
        });
        // A very long cell does not leave its room behind.
        constexpr std::size_t kKeptCell = 4096;
        if (cell.text.capacity() > kKeptCell) cell = Cell();
    }
}

}  // namespace

std::vector<InlineLink> inline_links(std::string_view part) {
    std::vector<InlineLink> out;
    InlineScanner scanner(part);
    scanner.run([&](std::size_t b, std::size_t e, bool markdown) { out.push_back({b, e, markdown}); });
    return out;
}

void paragraph_links(std::string_view text, std::size_t start, std::size_t end, std::vector<Link>& out) {
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    std::string_view part = bytes_within(text, start, end - start);
    InlineScanner scanner(part);
    scanner.run([&](std::size_t b, std::size_t e, bool markdown) {
        Link link;
        link.text = LinkText(bytes_within(part, b, e - b));
        link.start = start + b;
        link.markdown = markdown;
        link.embed = !markdown && is_embed(part, b);
        out.push_back(std::move(link));
    });
}

std::vector<Link> links(std::string_view text) {
    std::vector<Link> out;
    links_into(text, out);
    return out;
}

std::size_t front_matter_end(std::string_view text) {
    auto line_at = [&](std::size_t p, std::size_t& next) {
        std::size_t e = text.find('\n', p);
        std::string_view line = text.substr(p, (e == npos ? text.size() : e) - p);
        if (e != npos && line.ends_with('\r')) line.remove_suffix(1);
        next = e == npos ? npos : e + 1;
        return line;
    };
    std::size_t next = 0;
    if (line_at(0, next) != "---" || next == npos) return 0;
    while (next != npos && next < text.size()) {
        std::size_t at = next;
        if (line_at(at, next) == "---") return next == npos ? text.size() : next;
    }
    return 0;
}

LinkReader::LinkReader(std::string_view text, std::size_t fm_end) : text_(text), fm_end_(fm_end) {}

bool LinkReader::line(std::size_t ls, std::size_t nl, std::vector<Link>& out) {
    std::size_t next = nl == npos ? text_.size() : nl + 1;
    std::string_view content = bytes_within(text_, ls, (nl == npos ? text_.size() : nl) - ls);
    // A line that begins and ends with an ASCII byte other than white space is its own trimmed text (as
    // trim tells first): most lines are, and are told so here without trim's call.
    const auto plain = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D);
    };
    std::string_view t =
        !content.empty() && plain(content.front()) && plain(content.back()) ? content : text::trim(content);
    bool in_fm = ls < fm_end_;
    bool was_open = fence_.is_open();
    // Outside a block, a line whose first byte is neither white space, a backtick nor a tilde opens none:
    // the fence's answer (false, and nothing changed) is known without a call, for most lines. A first
    // byte beyond ASCII is no white space's either: `t` is trimmed, so the character it begins is none
    // (or no character at all), and the fence, trimming it again, finds that same byte first.
    const auto first = t.empty() ? 0u : static_cast<unsigned char>(t.front());
    const bool no_opener = !was_open && first != 0 && first != '`' && first != '~' && first != ' ' &&
                           (first < 0x09 || first > 0x0D);
    bool fence_line = !no_opener && fence_.take(t);
    fence_line_ = fence_line;
    if (was_open) return false;
    bool math_before = math_;
    // "$$" is looked for byte by byte: every line of every note comes here while a vault is read.
    const auto dollars_at = [&](std::size_t at) { return t[at] == '$' && t[at + 1] == '$'; };
    if (!in_fm && !fence_line) {
        if (!math_) {
            math_ = t.size() >= 2 && dollars_at(0) && !(t.size() >= 4 && dollars_at(t.size() - 2));
        } else if (t.size() >= 2 && dollars_at(t.size() - 2)) {
            math_ = false;
        }
    }
    // Only a line starting with a list's marker needs the look at it of `line_breaks`; the others break
    // a paragraph as their first byte says, without a call.
    const bool marker = first == '-' || first == '*' || first == '+' || (first >= '0' && first <= '9');
    bool breaks =
        marker ? line_breaks(t, fence_line) : t.empty() || fence_line || first == '|' || first == '#';
    // Inside a paragraph without a backtick so far, no code span reaches over this line: the paragraph's
    // links are those of its part above and those of the rest, each read alone.
    const bool fresh = fresh_wanted_ && (breaks || para_start_ == npos || !ticked_) && !in_fm && !math_before;
    if (breaks && para_start_ != npos) {
        paragraph_links(text_, para_start_, para_end_, out);
        para_start_ = npos;
    }
    if (fence_line) return fresh;
    if (!t.empty() && t[0] == '|' && !in_fm && !math_before) {
        row_links(content, ls, out);
    } else if (!t.empty()) {
        if (para_start_ == npos) {
            para_start_ = ls;
            ticked_ = false;
        }
        if (!ticked_ && fresh_wanted_) ticked_ = std::memchr(content.data(), '`', content.size()) != nullptr;
        para_end_ = next;
    }
    return fresh;
}

bool LinkReader::line_breaks(std::string_view t, bool fence_line) {
    return t.empty() || fence_line || t[0] == '|' || t[0] == '#' || is_list_marker(t);
}

bool LinkReader::fresh_at(std::size_t ls, std::optional<std::string_view> content) const {
    if (ls < fm_end_ || fence_.is_open() || math_) return false;
    if (para_start_ == npos || !ticked_) return true;
    if (!content) return false;
    const std::string_view t = text::trim(*content);
    Fence fence = fence_;
    return line_breaks(t, fence.take(t));
}

void LinkReader::end(std::vector<Link>& out) {
    if (para_start_ != npos) paragraph_links(text_, para_start_, para_end_, out);
    para_start_ = npos;
}

void links_into(std::string_view text, std::vector<Link>& out) {
    out.clear();
    LinkReader reader(text, front_matter_end(text));
    std::size_t ls = 0;
    while (ls < text.size()) {
        std::size_t nl = text.find('\n', ls);
        reader.line(ls, nl, out);
        ls = nl == npos ? text.size() : nl + 1;
    }
    reader.end(out);
}

}  // namespace ostrel_core::md
