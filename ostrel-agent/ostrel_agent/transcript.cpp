// The conversation as a note (`transcript`, `markdown_of`) and the model's last answer.
#include <cstdio>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/plan/git.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

namespace i18n = ostrel_core::i18n;
using ostrel_core::text::trim;

constexpr std::size_t kResultLines = 30;

// The local date and time as "%Y-%m-%d %H%M".
std::string stamp_now() {
    const auto local = ostrel_core::clock::now();
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::minutes>(local - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()));
    return text;
}

// A tool's result as the lines of a callout: at most 30, then "> …".
void quote_result(std::string& out, std::string_view result) {
    std::size_t lines = 0;
    while (!result.empty()) {
        const std::size_t end = result.find('\n');
        std::string_view line = result.substr(0, end);
        result = end == std::string_view::npos ? std::string_view() : result.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (++lines > kResultLines) {
            out += "> \u2026\n";
            return;
        }
        out += "> ";
        out += line;
        out += '\n';
    }
}

}  // namespace

std::string Agent::markdown_of(const std::vector<Item>& items) {
    std::string out;
    std::string_view last;
    auto heading = [&](std::string_view label) {
        if (label == last) return;
        out += "## ";
        out += i18n::tr(label);
        out += "\n\n";
        last = label;
    };
    for (const Item& entry : items) {
        if (const auto* user = std::get_if<item::User>(&entry)) {
            heading("You");
            out += trim(user->text);
            out += "\n\n";
        } else if (const auto* text = std::get_if<item::Text>(&entry)) {
            heading("Agent");
            out += trim(text->text);
            out += "\n\n";
        } else if (const auto* use = std::get_if<ToolUse>(&entry)) {
            heading("Agent");
            out += "> [!example]- ";
            out += tools::summary(use->name, use->args);
            out += '\n';
            if (use->result) quote_result(out, *use->result ? **use->result : use->result->error());
            out += '\n';
        }
    }
    return out;
}

std::optional<ostrel_core::agent::Transcript> Agent::transcript() const {
    if (session.items.empty()) return std::nullopt;
    return ostrel_core::agent::Transcript{i18n::fill(i18n::tr("Agent session {}"), {stamp_now()}),
                                          markdown_of(session.items)};
}

std::optional<std::string> Agent::last_answer() const {
    for (auto it = session.items.rbegin(); it != session.items.rend(); ++it) {
        if (const auto* text = std::get_if<item::Text>(&*it)) {
            const std::string_view answer = trim(text->text);
            if (answer.empty()) return std::nullopt;
            return std::string(answer);
        }
    }
    return std::nullopt;
}

}  // namespace ostrel_agent
