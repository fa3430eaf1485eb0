/*
 * Applies the events of a model's turn to a chat session and keeps two records in step: the items
 * shown in the chat and the history sent to the model. Streamed text goes into the items as it
 * arrives, while the history takes a round's messages when the round finishes. Taking a round also
 * drops the partial answer and the open round, so ending the turn later settles only what is still
 * unfinished. The settling works on the lists passed to it, not on a session.
 */
#include "ostrel_agent/session.hpp"

#include <algorithm>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

constexpr std::size_t kTitleLength = 60;
// A tool use the turn ended before: the user reads it translated, the model in English.
constexpr std::string_view kNotDone = "Not done: the turn ended first.";

// The bytes of the first `count` characters of `s`.
std::size_t first_characters(std::string_view s, std::size_t count) {
    // A byte offset that moves by whole characters, so a cut there never splits one; a shorter
    // text gives its full size.
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < count && at < s.size(); ++seen)
        at += ostrel_core::text::decode_at(s, at).len;
    return at;
}

// Compares before adding, because the unsigned sum would wrap: with a = UINT64_MAX - 1 and b = 3,
// a exceeds UINT64_MAX - 3 and the result stays at UINT64_MAX.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

// Only the last item can grow, so text after a tool use or a note starts a new item. `partial` is
// not touched here.
void Session::grow(std::string_view text, bool thinking) {
    status.reset();
    std::string* last = nullptr;
    if (!items.empty()) {
        if (thinking) {
            if (auto* t = std::get_if<item::Thinking>(&items.back())) last = &t->text;
        } else if (auto* t = std::get_if<item::Text>(&items.back())) {
            last = &t->text;
        }
    }
    if (last) {
        last->append(text);
    } else if (thinking) {
        items.push_back(Item{item::Thinking{std::string(text)}});
    } else {
        items.push_back(Item{item::Text{std::string(text)}});
    }
    ++changes;
}

void Session::busy(std::chrono::milliseconds wait) {
    // Rounds down: 2900 ms shows 2, and 400 ms gives 0, raised to 1.
    const auto seconds = std::max<std::int64_t>(std::chrono::floor<std::chrono::seconds>(wait).count(), 1);
    status = ostrel_core::i18n::fill(ostrel_core::i18n::tr("The endpoint is busy: asking again in {} s."),
                                     {std::to_string(seconds)});
    ++changes;
}

void Session::take_round(const turn::Usage& round, std::vector<llm::Message> messages) {
    if (round.context) {
        std::vector<llm::Message> asked;
        std::ranges::copy_if(messages, std::back_inserter(asked),
                             [](const llm::Message& m) { return m.role() == "user"; });
        context = saturating_sum(*round.context, estimate(asked));
    } else {
        context = saturating_sum(context, estimate(messages));
    }
    status.reset();
    // Moves the messages out, so both estimates above must come first.
    std::ranges::move(messages, std::back_inserter(history));
    partial.clear();
    open.reset();
    usage = round;
    ++changes;
}

void Session::answered(std::string text, bool error) {
    // The number of results is the index of the next call, so answers must arrive in the calls'
    // order; one beyond the last call is dropped.
    if (!open || open->results.size() >= open->calls.size()) return;
    const llm::ToolCall& call = open->calls[open->results.size()];
    open->results.push_back({call.id, call.name, std::move(text), error});
}

void settle(std::vector<Item>& items, std::vector<llm::Message>& history, std::string_view partial,
            const std::optional<OpenRound>& open, bool carrying) {
    if (open) {
        // The reply holds the round's text already: the partial answer is part of it.
        history.push_back(open->reply);
        std::vector<llm::ToolResult> results = open->results;
        for (std::size_t i = results.size(); i < open->calls.size(); ++i) {
            // Compares with the untouched `open->results`, since the copy grows in this loop. With
            // three calls, one answered, and `carrying` set, call 1 may have been done and call 2
            // was not.
            const bool current = carrying && i == open->results.size();
            results.push_back(
                {open->calls[i].id, open->calls[i].name, std::string(current ? kMayBeDone : kNotDone), true});
        }
        if (!results.empty()) history.push_back(llm::Message::tool_results(results));
    } else if (!ostrel_core::text::is_blank(partial)) {
        std::string cut(partial);
        cut += "\n\n";
        cut += kCutOff;
        history.push_back(llm::Message::assistant("", cut, {}, std::nullopt, std::nullopt));
        // The chat, and every file the session is kept in, say so too: the mark is part of the answer.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (auto* text = std::get_if<item::Text>(&*it)) {
                text->text += "\n\n";
                text->text += ostrel_core::i18n::tr(kCutOff);
                break;
            }
        }
    }
    bool current = carrying;
    for (Item& entry : items) {
        auto* tool = std::get_if<ToolUse>(&entry);
        if (tool && !tool->result) {
            tool->result =
                std::unexpected(std::string(ostrel_core::i18n::tr(current ? kMayBeDone : kNotDone)));
            tool->outcome = current ? Outcome::NotKnown : Outcome::NotDone;
            tool->carried = current;
            // Only the first unanswered tool use can be the one carried out; later ones are not
            // done.
            current = false;
        }
    }
}

void Session::end(Phase next) {
    // Must run before the resets below, which clear the state it reads.
    settle(items, history, partial, open, carrying);
    partial.clear();
    open.reset();
    carrying = false;
    asking.reset();
    question.reset();
    status.reset();
    // Why the turn failed stays in the chat as the application's own remark, also past the next message.
    if (next.is == Phase::Is::Failed && !ostrel_core::text::is_blank(next.text))
        items.push_back(Item{item::Note{next.text}});
    // Moved last, because the note above still needs the text.
    phase = std::move(next);
    ++changes;
}

std::string title_of(std::string_view typed) {
    std::string_view line = ostrel_core::text::trim(typed);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (ostrel_core::text::char_count(line) <= kTitleLength) return std::string(line);
    // The ellipsis takes the last place: 61 characters become 59 and the ellipsis, 60 in all.
    return std::string(line.substr(0, first_characters(line, kTitleLength - 1))) + "\u2026";
}

std::uint64_t estimate(const std::vector<llm::Message>& messages) {
    if (messages.empty()) return 0;
    return turn::estimate(llm::write_history(messages));
}

}  // namespace ostrel_agent
