#include "ostrel_script/proto/worker_lines.hpp"

#include <cstring>
#include <limits>

#include "ostrel_script/proto/text_scan.hpp"

namespace ostrel_script::proto {
namespace {

constexpr std::string_view kNames[] = {"out", "call", "done"};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The end of the first `kept` bytes of `line`, moved back to the start of a character it would split.
std::size_t kept_end(std::string_view line, std::size_t kept) {
    if (line.size() <= kept) return line.size();
    std::size_t end = kept;
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80; ++back)
        --end;
    return end;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at `p`, or -1.
long hex4(const char* p) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(p[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::size_t longest_message(std::uint64_t memory) {
    constexpr std::uint64_t headroom = 4u << 20;
    constexpr std::uint64_t rounding = 64u << 10;
    constexpr std::uint64_t most = std::numeric_limits<std::size_t>::max();
    if (memory > most - headroom - rounding) return most;
    return static_cast<std::size_t>(memory + headroom + rounding);
}

void WorkerLines::add(std::string_view bytes) {
    if (stopped_) return;
    // What was handed out is dropped once it is most of the buffer (positions are kept from the line's
    // start, so they stay).
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    if (cutting_) {
        const std::size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) return;
        bytes.remove_prefix(nl);
        cutting_ = false;
    }
    buffer_.append(bytes);
}

std::optional<WorkerLines::Item> WorkerLines::next(std::size_t room) {
    if (stopped_) return std::nullopt;
    const char* from = buffer_.data() + start_ + scanned_;
    const void* nl = std::memchr(from, '\n', buffer_.size() - start_ - scanned_);
    if (nl == nullptr) {
        scanned_ = buffer_.size() - start_;
        if (auto stop = look(std::string_view(buffer_.data() + start_, scanned_), room)) return stop;
        if (shape_ == Shape::None && scanned_ > kept_) drop_rest();
        return std::nullopt;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
    std::size_t stop = end;
    if (stop > start_ && buffer_[stop - 1] == '\r') --stop;
    return whole(std::string_view(buffer_.data() + start_, stop - start_), end + 1, room);
}

std::optional<WorkerLines::Item> WorkerLines::rest(std::size_t room) {
    if (stopped_ || start_ == buffer_.size()) return std::nullopt;
    return whole(std::string_view(buffer_.data() + start_, buffer_.size() - start_), buffer_.size(), room);
}

std::optional<WorkerLines::Item> WorkerLines::whole(std::string_view line, std::size_t after,
                                                    std::size_t room) {
    if (auto stop = look(line, room)) return stop;
    Item item;
    if (shape_ == Shape::None) {
        item.text = std::string(line.substr(0, kept_end(line, kept_)));
        item.cut = true;
    } else {
        item.text = std::string(line);
    }
    start_ = after;
    next_line();
    return item;
}

std::optional<WorkerLines::Item> WorkerLines::look(std::string_view line, std::size_t room) {
    if (shape_ == Shape::Open) classify(line);
    // A runner writes its messages compactly: a line whose first bytes still tell nothing is none.
    if (shape_ == Shape::Open && line.size() > kept_) shape_ = Shape::None;
    if ((shape_ == Shape::Text || shape_ == Shape::TextEnded) && !decode(line)) shape_ = Shape::None;
    if (shape_ == Shape::None) return std::nullopt;
    if ((shape_ == Shape::Text || shape_ == Shape::TextEnded) && text_.size() > room) {
        stopped_ = true;
        Item item{Item::Kind::Overflow, std::move(text_), false};
        text_.clear();
        return item;
    }
    if (line.size() > longest_) {
        stopped_ = true;
        return Item{Item::Kind::Overlong, {}, false};
    }
    return std::nullopt;
}

void WorkerLines::classify(std::string_view line) {
    const std::size_t n = line.size();
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < n && is_space(line[i])) ++i;
    };
    skip_space();
    if (i == n) return;
    if (line[i] != '{') {
        shape_ = Shape::None;
        return;
    }
    ++i;
    skip_space();
    if (i == n) return;
    if (line[i] != '"') {
        shape_ = Shape::None;
        return;
    }
    const std::size_t name_at = ++i;
    while (i < n && line[i] != '"' && line[i] != '\\') ++i;
    const std::string_view name = line.substr(name_at, i - name_at);
    if (i == n) {
        bool begun = false;
        for (const std::string_view known : kNames) begun = begun || known.starts_with(name);
        if (!begun) shape_ = Shape::None;
        return;
    }
    if (line[i] == '\\') {
        shape_ = Shape::Other;  // the whole line's reading tells
        return;
    }
    bool known_name = false;
    for (const std::string_view known : kNames) known_name = known_name || known == name;
    if (!known_name) {
        shape_ = Shape::None;
        return;
    }
    ++i;
    skip_space();
    if (i == n) return;
    if (line[i] != ':') {
        shape_ = Shape::None;
        return;
    }
    ++i;
    skip_space();
    if (i == n) return;
    if (name != "out") {
        shape_ = Shape::Other;
    } else if (line[i] == '"') {
        shape_ = Shape::Text;
        at_ = i + 1;
        text_.clear();
    } else {
        shape_ = Shape::None;  // an out's text is a JSON text
    }
}

bool WorkerLines::decode(std::string_view line) {
    const std::size_t n = line.size();
    while (at_ < n) {
        const char c = line[at_];
        if (shape_ == Shape::TextEnded) {
            // Only white space and one closing brace may follow the text.
            if (is_space(c)) {
                ++at_;
            } else if (c == '}' && !braced_) {
                braced_ = true;
                ++at_;
            } else {
                return false;
            }
            continue;
        }
        const char* p = line.data() + at_;
        const char* plain = text_scan::skip_plain(p, line.data() + n);
        if (plain != p) {
            text_.append(p, plain);
            at_ += static_cast<std::size_t>(plain - p);
            continue;
        }
        const std::size_t left = n - at_;
        if (c == '"') {
            shape_ = Shape::TextEnded;
            ++at_;
        } else if (c == '\\') {
            if (left < 2) break;
            const char e = line[at_ + 1];
            const char* simple = std::strchr("\"\\/bfnrt", e);
            if (e != '\0' && simple != nullptr) {
                constexpr std::string_view to = "\"\\/\b\f\n\r\t";
                text_ += to[static_cast<std::size_t>(simple - "\"\\/bfnrt")];
                at_ += 2;
                continue;
            }
            if (e != 'u') return false;
            if (left < 6) break;
            const long high = hex4(p + 2);
            if (high < 0 || (high >= 0xDC00 && high <= 0xDFFF)) return false;
            if (high < 0xD800 || high > 0xDBFF) {
                append_utf8(text_, static_cast<unsigned long>(high));
                at_ += 6;
                continue;
            }
            if (left < 12) break;
            const long low = p[6] == '\\' && p[7] == 'u' ? hex4(p + 8) : -1;
            if (low < 0xDC00 || low > 0xDFFF) return false;
            append_utf8(text_, 0x10000UL + ((static_cast<unsigned long>(high) - 0xD800) << 10) +
                                   (static_cast<unsigned long>(low) - 0xDC00));
            at_ += 12;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        } else {
            const std::size_t length =
                text_scan::utf8_length(reinterpret_cast<const unsigned char*>(p), left);
            if (length == 0) {
                if (left < 4) break;  // a character that may not have come whole yet
                return false;
            }
            text_.append(p, length);
            at_ += length;
        }
    }
    return true;
}

void WorkerLines::drop_rest() {
    const std::size_t keep = kept_end(std::string_view(buffer_.data() + start_, scanned_), kept_);
    buffer_.resize(start_ + keep);
    scanned_ = keep;
    cutting_ = true;
}

void WorkerLines::next_line() {
    scanned_ = 0;
    shape_ = Shape::Open;
    at_ = 0;
    text_.clear();
    braced_ = false;
}

}  // namespace ostrel_script::proto
