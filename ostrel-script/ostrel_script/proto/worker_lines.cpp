#include "ostrel_script/proto/worker_lines.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "ostrel_script/proto/json_text.hpp"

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

// The end of the first character of `text` that ends past `room` bytes (`room` < size): an overflow hands
// over the same characters however the text came in.
std::size_t passing_end(std::string_view text, std::size_t room) {
    std::size_t end = room + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end;
}

// A line this long is held in memory mapped for it, with room for the longest line at once.
constexpr std::size_t held_from = 1u << 20;
// Room past the longest line for the bytes of the last read that follow it.
constexpr std::size_t held_slack = 256u << 10;
// No room is made for more than this at once.
constexpr std::size_t held_most = std::size_t{8} << 30;

}  // namespace

std::size_t longest_message(std::uint64_t memory) {
    constexpr std::uint64_t headroom = 4u << 20;
    constexpr std::uint64_t rounding = 64u << 10;
    constexpr std::uint64_t most = std::numeric_limits<std::size_t>::max();
    if (memory > most - headroom - rounding) return most;
    return static_cast<std::size_t>(memory + headroom + rounding);
}

WorkerLines::~WorkerLines() {
    unmap();
}

std::string_view WorkerLines::held() const {
    if (region_ != nullptr) return {region_, region_size_};
    return std::string_view(buffer_).substr(start_);
}

void WorkerLines::add(std::string_view bytes) {
    if (stopped_) return;
    if (cutting_) {
        const std::size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) return;
        bytes.remove_prefix(nl);
        cutting_ = false;
    }
    if (region_ != nullptr) {
        if (bytes.size() <= region_room_ - region_size_) {
            std::memcpy(region_ + region_size_, bytes.data(), bytes.size());
            region_size_ += bytes.size();
            return;
        }
        // More than the longest line in one go: held in the buffer after all.
        buffer_.assign(region_, region_size_);
        start_ = 0;
        unmap();
    }
    // What was handed out is dropped once it is most of the buffer (positions are kept from the line's
    // start, so they stay).
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t line = buffer_.size() - start_ + bytes.size();
    if (line > held_from && longest_ <= held_most && line <= longest_ + held_slack) {
        // A long line gets memory mapped for it alone, with room for the longest at once (room not written
        // to costs nothing): grown step by step in the buffer, it would be held twice while it is copied to
        // larger room.
        const std::size_t room = longest_ + held_slack;
        void* mapped =
            ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped != MAP_FAILED) {
            region_ = static_cast<char*>(mapped);
            region_room_ = room;
            region_size_ = buffer_.size() - start_;
            std::memcpy(region_, buffer_.data() + start_, region_size_);
            std::memcpy(region_ + region_size_, bytes.data(), bytes.size());
            region_size_ += bytes.size();
            buffer_ = std::string();
            start_ = 0;
            return;
        }
    }
    buffer_.append(bytes);
}

std::optional<WorkerLines::Item> WorkerLines::next(std::size_t room) {
    if (stopped_) return std::nullopt;
    const std::string_view line = held();
    const void* nl = std::memchr(line.data() + scanned_, '\n', line.size() - scanned_);
    if (nl == nullptr) {
        scanned_ = line.size();
        // A "\r" at the end may be the start of the line's end.
        std::size_t seen = scanned_;
        if (seen > 0 && !dropped_ && line.back() == '\r') --seen;
        if (auto stop = look(line.substr(0, seen), room)) return stop;
        if (shape_ == Shape::None && scanned_ > kept_) drop_rest();
        return std::nullopt;
    }
    const auto end = static_cast<std::size_t>(static_cast<const char*>(nl) - line.data());
    std::size_t stop = end;
    if (stop > 0 && !dropped_ && line[stop - 1] == '\r') --stop;
    return whole(line.substr(0, stop), end + 1, room);
}

std::optional<WorkerLines::Item> WorkerLines::rest(std::size_t room) {
    if (stopped_ || held().empty()) return std::nullopt;
    return whole(held(), held().size(), room);
}

std::optional<WorkerLines::Item> WorkerLines::whole(std::string_view line, std::size_t after,
                                                    std::size_t room) {
    if (auto stop = look(line, room)) return stop;
    Item item;
    if (shape_ == Shape::None) {
        item.text = std::string(line.substr(0, kept_end(line, kept_)));
        item.cut = true;
    } else if (region_ != nullptr) {
        // Copied out of the mapped memory, which is given back as the copy goes: the line is held once
        // and a step more.
        constexpr std::size_t step = 1u << 20;
        item.text.resize_and_overwrite(line.size(), [&](char* to, std::size_t n) {
            for (std::size_t done = 0; done < n; done += step) {
                const std::size_t part = std::min(step, n - done);
                std::memcpy(to + done, region_ + done, part);
                if (part == step) ::madvise(region_ + done, step, MADV_DONTNEED);
            }
            return n;
        });
    } else {
        item.text = std::string(line);
    }
    // What follows the line stays.
    if (region_ != nullptr) {
        buffer_.assign(region_ + after, region_size_ - after);
        start_ = 0;
        unmap();
    } else {
        start_ += after;
    }
    next_line();
    return item;
}

std::optional<WorkerLines::Item> WorkerLines::look(std::string_view line, std::size_t room) {
    // Each decision is made on the same bytes however the line came in: its shape on its first `kept_`, an
    // out text on the first `longest_` (past which the line is refused anyway).
    if (shape_ == Shape::Open) classify(line.substr(0, kept_));
    // A runner writes its messages compactly: a line whose first bytes still tell nothing is none.
    if (shape_ == Shape::Open && line.size() > kept_) shape_ = Shape::None;
    if (shape_ == Shape::Text || shape_ == Shape::TextEnded) {
        const bool text = decode(line.substr(0, longest_));
        // Printed text past the room is so whatever follows it.
        if (text_.size() > room) {
            text_.resize(passing_end(text_, room));
            Item item{Item::Kind::Overflow, std::move(text_), false};
            return stop(std::move(item));
        }
        if (!text) shape_ = Shape::None;
    }
    if (shape_ == Shape::None) return std::nullopt;
    if (line.size() > longest_) return stop(Item{Item::Kind::Overlong, {}, false});
    return std::nullopt;
}

WorkerLines::Item WorkerLines::stop(Item item) {
    stopped_ = true;
    // Nothing more is read: what was held is given back at once.
    buffer_ = std::string();
    text_ = std::string();
    start_ = 0;
    unmap();
    return item;
}

void WorkerLines::unmap() {
    if (region_ != nullptr) ::munmap(region_, region_room_);
    region_ = nullptr;
    region_room_ = 0;
    region_size_ = 0;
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
    // Decided on the name's first bytes alone, however far they came: no escape after them makes a
    // known name of bytes that do not begin one.
    bool begun = false;
    for (const std::string_view known : kNames) begun = begun || known.starts_with(name);
    if (!begun) {
        shape_ = Shape::None;
        return;
    }
    if (i == n) return;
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
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    if (shape_ == Shape::Text && at_ < line.size()) {
        const char* p = begin + at_;
        json_text::Step step = json_text::Step::More;
        const std::size_t had = text_.size();
        // The text decoded takes no more room than its JSON form.
        text_.resize_and_overwrite(had + static_cast<std::size_t>(end - p), [&](char* to, std::size_t) {
            char* w = to + had;
            step = json_text::decode(p, end, w);
            return static_cast<std::size_t>(w - to);
        });
        at_ = static_cast<std::size_t>(p - begin);
        if (step == json_text::Step::Bad) return false;
        if (step == json_text::Step::Closed) shape_ = Shape::TextEnded;
    }
    if (shape_ != Shape::TextEnded) return true;
    // Only white space and one closing brace may follow the text.
    for (; at_ < line.size(); ++at_) {
        const char c = line[at_];
        if (c == '}' && !braced_) {
            braced_ = true;
        } else if (!is_space(c)) {
            return false;
        }
    }
    return true;
}

void WorkerLines::drop_rest() {
    const std::size_t keep = kept_end(held().substr(0, scanned_), kept_);
    if (region_ != nullptr) {
        buffer_.assign(region_, keep);
        start_ = 0;
        unmap();
    } else {
        buffer_.resize(start_ + keep);
    }
    scanned_ = keep;
    cutting_ = true;
    dropped_ = true;
}

void WorkerLines::next_line() {
    scanned_ = 0;
    dropped_ = false;
    shape_ = Shape::Open;
    at_ = 0;
    text_.clear();
    braced_ = false;
}

}  // namespace ostrel_script::proto
