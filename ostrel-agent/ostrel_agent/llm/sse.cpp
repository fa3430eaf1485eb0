/*
 * Cuts the bytes into lines and builds events from their fields. Whatever is unfinished when
 * `feed` returns waits in the members, so a line may span many calls. Each ended line goes through
 * `line`, which stores a field or, when blank, puts the event into `out`. A failure is final.
 */
#include "ostrel_agent/llm/sse.hpp"

#include <algorithm>

namespace ostrel_agent::llm {

bool SseReader::feed(std::string_view bytes, std::vector<SseEvent>& out) {
    if (failed_) return false;
    while (!bytes.empty()) {
        if (!started_) {
            // A byte-order mark may open the stream; it is read whole before anything else.
            constexpr std::string_view kMark = "\xEF\xBB\xBF";
            std::size_t have = line_.size();
            std::size_t take = std::min(kMark.size() - have, bytes.size());
            std::string_view head = bytes.substr(0, take);
            // On a mismatch, mark bytes matched in earlier calls stay in `line_` as the start of
            // the first line.
            if (kMark.substr(have, take) == head) {
                line_.append(head);
                bytes.remove_prefix(take);
                if (line_.size() < kMark.size()) continue;
                line_.clear();
            }
            started_ = true;
            continue;
        }
        // The CR already ended its line, so without this skip the LF of a CRLF would count as a
        // blank line and end the event early.
        if (after_cr_ && bytes.front() == '\n') bytes.remove_prefix(1);
        after_cr_ = false;
        auto stop = std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
        std::size_t end =
            stop == bytes.end() ? std::string_view::npos : static_cast<std::size_t>(stop - bytes.begin());
        std::string_view piece = bytes.substr(0, end);
        // Checked before the append, so the buffers never grow past the limit.
        if (line_.size() + data_.size() + piece.size() > kEventLimit) {
            failed_ = true;
            line_ = std::string();
            data_ = std::string();
            return false;
        }
        line_.append(piece);
        if (end == std::string_view::npos) break;
        after_cr_ = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        line(out);
        // Cleared, not given away: the next line reuses its room.
        line_.clear();
    }
    return true;
}

void SseReader::line(std::vector<SseEvent>& out) {
    std::string_view text = line_;
    if (text.empty()) {
        if (has_data_) {
            // Two lines `data: a` and `data: b` gather as "a\nb\n" and go out as "a\nb". A lone
            // `data:` still gives an event, with empty data.
            if (!data_.empty() && data_.back() == '\n') data_.pop_back();
            // `id_` is copied, not moved, because it carries over to later events.
            out.push_back(SseEvent{std::move(event_), std::move(data_), id_});
        }
        data_.clear();
        event_.clear();
        has_data_ = false;
        return;
    }
    if (text.front() == ':') return;
    std::string_view field = text;
    std::string_view value;
    if (auto colon = field.find(':'); colon != std::string_view::npos) {
        value = field.substr(colon + 1);
        field = field.substr(0, colon);
        if (value.starts_with(' ')) value.remove_prefix(1);
    }
    if (field == "data") {
        data_.append(value);
        data_.push_back('\n');
        has_data_ = true;
    } else if (field == "event") {
        event_ = value;
    } else if (field == "id") {
        if (value.find('\0') == std::string_view::npos) id_ = value;
    }
    // Other fields (retry among them) mean nothing to the agent.
}

}  // namespace ostrel_agent::llm
