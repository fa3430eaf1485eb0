// What a run's output tab shows: the output with its cap and failure block, how much of a running output
// shows, and the status line.
#include <cstdio>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_script/run/run.hpp"

namespace ostrel_script::run {

namespace i18n = ostrel_core::i18n;

// The offset up to which `text` may be shown. `all` is the end of the last whole line and `safe`
// the end of the last line after which the text can be cut without splitting a paragraph. For
// "a\n\nb\nc" that gives 3 while output goes on and 5 with `final`; the unfinished "c" counts in
// neither case.
std::size_t committed(std::string_view text, bool final) {
    std::size_t all = 0;
    std::size_t safe = 0;
    ostrel_core::md::Fence fence;
    bool math = false;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', all)) {
        const std::string_view line = text.substr(all, nl + 1 - all);
        all = nl + 1;
        // Most lines are ordinary text: outside code and math, a line that starts with a printable ASCII
        // character other than a fence character or "$" changes nothing.
        if (!math && !fence.is_open()) {
            const char c = line.front();
            // Bytes from 0x80 up fail this test whether `char` is signed or not, and so go on to
            // the full checks, as do lines starting with a space, which may be blank or indented.
            if (c > ' ' && c < 0x7f && c != '`' && c != '~' && c != '$') continue;
        }
        const std::string_view t = ostrel_core::text::trim(line);
        if (math) {
            safe = all;
            if (t.size() >= 2 && t.ends_with("$$")) math = false;
        } else if (fence.take(line)) {
            safe = all;
        } else if (t.starts_with("$$") && (t == "$$" || !t.ends_with("$$"))) {
            // "$$x$$" on one line opens nothing, since its math is already closed; "$$" alone or
            // "$$x" opens a block, in which each line can be shown as it comes.
            math = true;
            safe = all;
        } else if (t.empty()) {
            safe = all;
        }
    }
    return final ? all : safe;
}

// The text that passes the cap is kept whole and the run then ends, so the output can exceed
// `output_cap`. False tells the caller that the cap was passed.
bool Run::print(std::string_view text) {
    output_ += text;
    printed_ = clock_();
    const bool within = output_.size() <= output_cap;
    if (!within) {
        output_ += "\n\n";
        end({State::Failed{
            std::string(i18n::tr("Stopped: the script printed more than the output tab shows."))}});
    }
    return within;
}

void Run::finish(const std::optional<std::string>& error) {
    if (!error) {
        end({State::Finished{}});
        return;
    }
    // The error's fence must start on a line of its own, even after output that stopped in
    // mid-line.
    if (!output_.empty() && !output_.ends_with('\n')) output_ += '\n';
    // Backticks inside the error cannot close a block fenced with tildes.
    const std::string_view fence = error->find("```") != std::string::npos ? "~~~~" : "```";
    const std::string_view err = ostrel_core::text::trim_end(*error);
    output_ += "\n";
    output_ += fence;
    output_ += "\n";
    output_ += err;
    output_ += "\n";
    output_ += fence;
    output_ += "\n";
    // Comes after the appends because `end` takes the output's size as the shown length. With no
    // reason given, `status` tells the time taken instead.
    end({State::Failed{}});
}

// Moves `shown_` forward and returns how long the caller may wait before calling again, or none
// when nothing is due.
std::optional<std::chrono::milliseconds> Run::commit(Instant now) {
    if (!state_.live()) {
        if (shown_ != output_.size()) {
            shown_ = output_.size();
            ++rev_;
        }
        return std::nullopt;
    }
    if (!flush()) {
        lost();
        return std::nullopt;
    }
    const auto w = now - printed_;
    const std::size_t c = committed(output_, w >= quiet);
    // `hold` and `ask` show even an unfinished line, so `c` can lie behind `shown_`, which must
    // not go back.
    if (c > shown_) {
        shown_ = c;
        ++rev_;
    }
    std::optional<std::chrono::milliseconds> wait;
    // Only reached with `w` below `quiet`, as otherwise all whole lines are shown by now. If
    // `quiet` were 200 ms and `w` 50 ms, the wait would be 150 ms.
    if (shown_ < committed(output_, true))
        wait = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - w);
    // Unsent bytes move on only when `flush` is called again, so they shorten the wait.
    if (!unsent_.empty() && (!wait || *wait > write_slice)) wait = write_slice;
    return wait;
}

std::string Run::status() const {
    // Once the run has ended, the time stands still.
    const Instant until = ended_ ? *ended_ : clock_();
    const float secs = std::chrono::duration<float>(until - started_).count();
    // The longest finite float takes 45 bytes here: a sign, 39 digits, ".0 s" and the terminator.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(secs));
    const std::string took = buf;
    return std::visit(
        [&](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, State::Running>) {
                return std::string(i18n::tr("Running…"));
            } else if constexpr (std::is_same_v<T, State::Consent>) {
                return s.question;
            } else if constexpr (std::is_same_v<T, State::Asking>) {
                return s.question.prompt;
            } else if constexpr (std::is_same_v<T, State::Finished>) {
                return i18n::fill(i18n::tr("Finished in {}."), {took});
            } else if constexpr (std::is_same_v<T, State::Failed>) {
                return s.why.empty() ? i18n::fill(i18n::tr("Failed after {}."), {took}) : s.why;
            } else {
                return i18n::fill(i18n::tr("Stopped after {}."), {took});
            }
        },
        state_.v);
}

}  // namespace ostrel_script::run
