#include "ostrel_core/note/note.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "ostrel_core/bases/prop_value.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::note {

namespace {

std::atomic<std::uint64_t> rev_counter{1};

// The kind of the line ends of a file text; none when it has no line end. `cr`: whether the text holds a
// CR at all.
std::optional<md::Eol> eol_of(std::string_view text, bool& cr) {
    // Most files hold no CR at all: then one look for it settles the kind, instead of a look at every line.
    cr = text.find('\r') != std::string_view::npos;
    if (!cr) {
        if (text.find('\n') == std::string_view::npos) return std::nullopt;
        return md::Eol::Lf;
    }
    std::size_t lf = 0;
    std::size_t crlf = 0;
    std::optional<md::Eol> first;
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        bool cr = i > 0 && text[i - 1] == '\r';
        (cr ? crlf : lf) += 1;
        if (!first) first = cr ? md::Eol::Crlf : md::Eol::Lf;
    }
    if (!first) return std::nullopt;
    if (lf == crlf) return first;
    return crlf > lf ? md::Eol::Crlf : md::Eol::Lf;
}

}  // namespace

LazyProperties::LazyProperties(const LazyProperties& other) {
    *this = other;
}

LazyProperties::LazyProperties(LazyProperties&& other) noexcept
    : state_(other.state_.load(std::memory_order_relaxed)), value_(std::move(other.value_)) {
    other.clear();
}

LazyProperties& LazyProperties::operator=(const LazyProperties& other) {
    if (this == &other) return *this;
    // Values another thread is making are not read half made: the copy makes its own.
    if (other.state_.load(std::memory_order_acquire) == kMade) {
        value_ = other.value_;
        state_.store(kMade, std::memory_order_relaxed);
    } else {
        value_ = Object();
        state_.store(kWaiting, std::memory_order_relaxed);
    }
    return *this;
}

LazyProperties& LazyProperties::operator=(LazyProperties&& other) noexcept {
    if (this == &other) return *this;
    state_.store(other.state_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    value_ = std::move(other.value_);
    other.clear();
    return *this;
}

const text::Shared<LazyProperties::Object>& LazyProperties::get(std::string_view text) const {
    std::uint8_t state = state_.load(std::memory_order_acquire);
    while (state != kMade) {
        if (state == kWaiting && state_.compare_exchange_weak(state, kMaking, std::memory_order_acquire,
                                                              std::memory_order_acquire)) {
            try {
                // The note's reading found these entries in this text (`Note::read_all`).
                std::optional<props::Parsed> front = props::parse(text);
                value_ = front ? bases::prop_values(front->props) : Object();
            } catch (...) {
                state_.store(kWaiting, std::memory_order_release);
                throw;
            }
            state_.store(kMade, std::memory_order_release);
            return value_;
        }
        // Another thread makes them: they are there in a moment.
        if (state == kMaking) std::this_thread::yield();
        state = state_.load(std::memory_order_acquire);
    }
    return value_;
}

void LazyProperties::defer() {
    value_ = Object();
    state_.store(kWaiting, std::memory_order_relaxed);
}

void LazyProperties::clear() {
    value_ = Object();
    state_.store(kMade, std::memory_order_relaxed);
}

std::uint64_t next_rev() {
    return rev_counter.fetch_add(1, std::memory_order_seq_cst);
}

Note Note::with_eol(Path path, std::string file_text, md::Eol eol) {
    Note n;
    n.name = ostrel_core::text::lossy(path.stem());
    n.path = std::move(path);
    n.eol = eol;
    n.take_file(std::move(file_text));
    n.reparse();
    return n;
}

void Note::take_file(std::string file_text) {
    rev = next_rev();
    read_outside = false;
    marks.reset();
    bool cr = false;
    if (auto kind = eol_of(file_text, cr)) eol = *kind;
    // A text without a CR has LF line ends only: it is not looked along for one a second time.
    std::optional<std::string> lf = cr ? md::unify(file_text, false) : std::nullopt;
    if (!lf) {
        text_ = std::move(file_text);
        raw.reset();
        return;
    }
    text_ = std::move(*lf);
    // Only a file that mixes both kinds cannot be rebuilt from the LF text and its kind.
    bool rebuilt = false;
    if (eol == md::Eol::Crlf) {
        std::optional<std::string> crlf = md::unify(text(), true);
        rebuilt = (crlf ? std::string_view(*crlf) : std::string_view(text())) == file_text;
    }
    if (rebuilt) {
        raw.reset();
    } else {
        raw = std::move(file_text);
    }
}

void Note::take_edit(std::string edited) {
    rev = next_rev();
    raw.reset();
    marks.reset();
    text_ = md::unified(std::move(edited), false);
}

bool Note::keep_pending(const std::string& new_text, md::Eol new_eol, const Held<std::string>& new_raw) {
    if (text() == new_text && eol == new_eol && raw == new_raw) return false;
    file_time.reset();
    eol = new_eol;
    raw = new_raw;
    if (text() == new_text) return false;
    rev = next_rev();
    marks.reset();
    text_ = new_text;
    return true;
}

FileText Note::file_text() const {
    if (raw) return FileText(std::string_view(*raw));
    const std::string& lf = text();
    if (eol == md::Eol::Lf) return FileText(std::string_view(lf));
    if (auto crlf = md::unify(lf, true)) return FileText(std::move(*crlf));
    return FileText(std::string_view(lf));
}

}  // namespace ostrel_core::note
