#include "ostrel_agent/tools/read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "ostrel_agent/skills/skills.hpp"
#include "ostrel_agent/tools/args.hpp"
#include "ostrel_agent/tools/bounded.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_agent::tools {

namespace {

constexpr std::size_t kReadBuffer = 8192;

// The bytes of a text in memory, or of an open file read through a buffer of `kReadBuffer` bytes as they are
// needed.
class Bytes {
  public:
    explicit Bytes(std::string_view text) : view_(text) {}
    explicit Bytes(int fd) : fd_(fd), buffer_(std::make_unique<char[]>(kReadBuffer)) {}

    // Whether `n` bytes are at hand; fewer only at the end of the text (or when reading failed).
    bool ensure(std::size_t n) {
        while (view_.size() < n && fd_ >= 0 && !ended_) {
            const std::size_t kept = view_.size();
            if (kept > 0) std::memmove(buffer_.get(), view_.data(), kept);
            const ssize_t got = ostrel_core::fs::calls().read(fd_, buffer_.get() + kept, kReadBuffer - kept);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended_ = true;
                failed_ = got < 0;
            }
            view_ =
                std::string_view(buffer_.get(), kept + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        }
        return view_.size() >= n;
    }
    std::string_view view() const { return view_; }
    void take(std::size_t n) { view_.remove_prefix(n); }
    bool failed() const { return failed_; }

  private:
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::string_view view_;
    bool ended_ = false;
    bool failed_ = false;
};

// How a line read within its room ended.
enum class LineEnd {
    Whole,    // within the room, or the text ends or "\n" follows right after it (taken too)
    CrWhole,  // "\r\n", or a "\r" that ends the text, follows right after the room (taken too): the line's
              // "\r" is gone already
    Cut,      // more of the line follows
};

// Reads the next line into `line` (without its "\n"), at most `room` bytes of it.
LineEnd next_line(Bytes& bytes, std::size_t room, std::string& line) {
    while (line.size() < room) {
        if (!bytes.ensure(1)) return LineEnd::Whole;
        const std::string_view v = bytes.view().substr(0, room - line.size());
        if (const std::size_t end = v.find('\n'); end != std::string_view::npos) {
            line.append(v.substr(0, end));
            bytes.take(end + 1);
            return LineEnd::Whole;
        }
        line.append(v);
        bytes.take(v.size());
    }
    if (!bytes.ensure(1)) return LineEnd::Whole;
    if (bytes.view()[0] == '\n') {
        bytes.take(1);
        return LineEnd::Whole;
    }
    if (bytes.view()[0] == '\r') {
        // The "\r" is dropped from the line's end in any case, so a line whose text fills the room is whole
        // when only its line end, or a lone "\r" at the text's end, follows.
        const bool more = bytes.ensure(2);
        if (!more || bytes.view()[1] == '\n') {
            bytes.take(more ? 2 : 1);
            return LineEnd::CrWhole;
        }
    }
    return LineEnd::Cut;
}

// Drops a character that the cut broke at the end of `line`: a lead byte whose sequence, well-formed as
// far as it goes, was cut short.
void drop_broken_end(std::string& line) {
    if (line.empty()) return;
    const std::size_t start = ostrel_core::text::char_start_before(line, line.size());
    const auto d = ostrel_core::text::decode_at(line, start);
    const auto lead = static_cast<unsigned char>(line[start]);
    const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (!d.valid && start + d.len == line.size() && lead >= 0xC2 && lead <= 0xF4 && d.len < wanted)
        line.resize(start);
}

void append_number(std::string& out, std::uint64_t number) {
    const std::string digits = std::to_string(number);
    if (digits.size() < 5) out.append(5 - digits.size(), ' ');
    out += digits;
}

// The number of lines of a text: its line ends, and a last line without one.
std::uint64_t line_count(std::string_view text) {
    const auto ends = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return ends + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The lines of `bytes` as `numbered` gives them; `in_memory` tells the text in memory (whose lines are
// all counted: `total`) from a file on disk.
Answer lines_of(std::string_view name, Bytes& bytes, const Part& part, bool in_memory, std::uint64_t total) {
    const std::uint64_t first = std::max<std::uint64_t>(part.first, 1);
    if (!bytes.ensure(1)) {
        if (bytes.failed()) return Answer::failure(no_text_file(name));
        return Answer::result(in_quotes(name) + " is empty.\n");
    }
    std::uint64_t ends = 0;
    bool partial = false;
    while (ends + 1 < first && bytes.ensure(1)) {
        const std::string_view v = bytes.view();
        if (const std::size_t end = v.find('\n'); end != std::string_view::npos) {
            bytes.take(end + 1);
            ++ends;
            partial = false;
        } else {
            bytes.take(v.size());
            partial = true;
        }
    }
    if (!bytes.ensure(1)) {
        if (bytes.failed()) return Answer::failure(no_text_file(name));
        return Answer::failure(in_quotes(name) + " has " + std::to_string(ends + (partial ? 1 : 0)) +
                               " lines: there is no line " + std::to_string(first) + ".");
    }

    std::string out;
    std::string line;
    std::uint64_t number = first - 1;
    std::uint64_t given = 0;
    bool cut_first = false;
    bool stopped_at_cut = false;
    while (given < std::max<std::uint64_t>(part.count, 1) && bytes.ensure(1)) {
        const auto length = static_cast<std::int64_t>(out.size());
        // Signed: the budget may already be spent by the answer so far.
        if (given > 0 && part.budget && *part.budget <= length + 8) break;
        const std::size_t room =
            part.budget ? static_cast<std::size_t>(std::max<std::int64_t>(*part.budget - length - 8, 1))
                        : std::string::npos;
        line.clear();
        const LineEnd ended = next_line(bytes, room, line);
        const bool whole = ended != LineEnd::Cut;
        if (bytes.failed()) return Answer::failure(no_text_file(name));
        if (!whole) drop_broken_end(line);
        if (!ostrel_core::text::is_valid_utf8(line)) return Answer::failure(no_text_file(name));
        if (!whole && given > 0) {
            stopped_at_cut = true;
            break;
        }
        ++number;
        ++given;
        if (ended != LineEnd::CrWhole && line.ends_with('\r')) line.pop_back();
        append_number(out, number);
        out += '\t';
        out += line;
        out += '\n';
        if (!whole) {
            cut_first = true;
            break;
        }
    }
    if (cut_first) {
        out += "[Line " + std::to_string(number) + " is longer than a tool may give: this is its start.";
        if (!in_memory) {
            out += " Whether lines follow it was not looked for: read on with offset " +
                   std::to_string(number + 1) + ".]\n";
            return Answer::result(std::move(out));
        }
        out += "]\n";
    }
    if (in_memory) {
        if (number < total)
            out += "[Lines " + std::to_string(first) + " to " + std::to_string(number) + " of " +
                   std::to_string(total) + ": read on with offset " + std::to_string(number + 1) + ".]\n";
    } else {
        const bool more = stopped_at_cut || bytes.ensure(1);
        if (bytes.failed()) return Answer::failure(no_text_file(name));
        if (more)
            out += "[Lines " + std::to_string(first) + " to " + std::to_string(number) +
                   ", and there are more: read on with offset " + std::to_string(number + 1) + ".]\n";
    }
    return Answer::result(std::move(out));
}

}  // namespace

Answer numbered(std::string_view name, std::string_view text, const Part& part) {
    Bytes bytes(text);
    return lines_of(name, bytes, part, true, line_count(text));
}

Answer numbered(std::string_view name, int fd, const Part& part) {
    Bytes bytes(fd);
    return lines_of(name, bytes, part, false, 0);
}

Answer read(const Vault& vault, Docs& docs, std::string_view path, std::optional<std::uint64_t> offset,
            std::optional<std::uint64_t> limit) {
    const ostrel_core::content::Limits limits = ostrel_core::content::limits();
    Part part;
    part.first = std::max<std::uint64_t>(offset.value_or(1), 1);
    part.count = std::max<std::uint64_t>(limit.value_or(400), 1);
    if (limits.agent_lines != 0) part.count = std::min<std::uint64_t>(part.count, limits.agent_lines);
    if (limits.agent_kb != 0)
        part.budget = std::max<std::int64_t>(std::int64_t{limits.agent_kb} * 1024 - 200, 0);

    const auto answered = [](Answer answer) {
        if (!answer.error) answer.text = bounded(std::move(answer.text));
        return answer;
    };
    if (auto skill = skills::read(vault, path)) {
        if (skill->error) return Answer::failure(std::move(skill->text));
        return answered(numbered(ostrel_core::text::trim(path), skill->text, part));
    }
    auto rel = rel_arg(path);
    if (!rel) return Answer::failure(std::move(rel.error()));
    // A name behind a link out of the vault is answered as one that is not there.
    if (ostrel_core::vault::behind_link_out(vault, *rel)) return Answer::failure(not_there(*rel));
    Source source = file_source(vault, docs, *rel);
    if (!source) return Answer::failure(std::move(source.error()));
    const std::string name = ostrel_core::paths::rel_str(*rel);
    if (const auto* text = std::get_if<std::string>(&*source)) return answered(numbered(name, *text, part));
    return answered(numbered(name, std::get<OnDisk>(*source).file->fd(), part));
}

}  // namespace ostrel_agent::tools
