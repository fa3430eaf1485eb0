#include "ostrel_content/sheets/stream.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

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

namespace {

// Inflated at a time, and held ready at most: a few MiB ahead of the reader.
constexpr std::size_t kAheadBlock = std::size_t{1} << 20;
constexpr std::size_t kAheadBlocks = 4;

}  // namespace

AheadSource::AheadSource(pack::Entry entry, Budget& budget, bool text)
    : part_(std::move(entry), budget, text) {
    try {
        thread_ = std::thread([this] { inflate(); });
    } catch (const std::system_error&) {
        // No thread to be had: the part is inflated as it is read.
    }
}

AheadSource::~AheadSource() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AheadSource::inflate() {
    try {
        for (;;) {
            std::string block;
            std::optional<std::size_t> n;
            block.resize_and_overwrite(kAheadBlock, [&](char* data, std::size_t size) {
                n = part_.read(data, size);
                return n ? std::min(*n, size) : 0;
            });
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || ready_.size() < kAheadBlocks; });
            if (stop_) return;
            if (!n || *n == 0) {
                (n ? ended_ : failed_) = true;
                changed_.notify_all();
                return;
            }
            ready_.push_back(std::move(block));
            changed_.notify_all();
        }
    } catch (const std::bad_alloc&) {
        // Out of memory here: the part fails, as it would on the reader's thread.
        const std::lock_guard lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }
}

std::optional<std::size_t> AheadSource::read(char* into, std::size_t max) {
    if (!thread_.joinable()) return part_.read(into, max);
    // As much as is asked for, as a part's own reads give it: a reader that doubles what it asks for to
    // read a long construct must get it, or it would go over what it holds again for each block.
    std::size_t n = 0;
    while (n < max) {
        if (at_ == block_.size()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || ended_ || failed_; });
            if (ready_.empty()) {
                // A failure after bytes still to give is told by the next call.
                if (failed_ && n == 0) return std::nullopt;
                break;
            }
            block_ = std::move(ready_.front());
            ready_.pop_front();
            at_ = 0;
            changed_.notify_all();
        }
        const std::size_t k = std::min(max - n, block_.size() - at_);
        std::memcpy(into + n, block_.data() + at_, k);
        at_ += k;
        n += k;
    }
    return n;
}

std::optional<std::size_t> AheadSource::take(std::string& block) {
    if (!thread_.joinable() || at_ < block_.size()) {
        // Inflated here, or the rest of a block `read` began: read into the caller's block as it is.
        std::optional<std::size_t> n;
        block.resize_and_overwrite(kAheadBlock, [&](char* data, std::size_t size) {
            n = read(data, size);
            return n ? std::min(*n, size) : 0;
        });
        return n;
    }
    std::string next;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || ended_ || failed_; });
        if (ready_.empty()) {
            block.clear();
            if (failed_) return std::nullopt;
            return 0;
        }
        next = std::move(ready_.front());
        ready_.pop_front();
    }
    changed_.notify_all();
    // The block read before is let go here, outside the lock.
    block = std::move(next);
    return block.size();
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
