/*
 * Turns the start line into a StartMessage and the script's outcome into the done line. Parsing
 * runs without exceptions: malformed text gives a discarded value, which fails the object test
 * like any other wrong shape. Each field's type is checked before its value is taken.
 */
#include "quondel_script/messages.hpp"

#include <nlohmann/json.hpp>

namespace quondel_script {

std::optional<StartMessage> read_start(std::string_view line) {
    const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    if (!message.is_object() || message.size() != 1 || !message.contains("start")) return std::nullopt;
    const nlohmann::json& start = message["start"];
    if (!start.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> const nlohmann::json* {
        const auto found = start.find(key);
        return found != start.end() && found->is_string() ? &*found : nullptr;
    };
    const auto limits = start.find("limits");
    if (text("path") == nullptr || text("source") == nullptr || text("vault") == nullptr ||
        limits == start.end() || !limits->is_object()) {
        return std::nullopt;
    }
    // The parser stores integers from zero up as unsigned, so -1 is refused here, and 1.0 already
    // as no integer.
    const auto count = [&](const char* key) -> std::optional<std::uint64_t> {
        const auto found = limits->find(key);
        if (found == limits->end() || !found->is_number_integer()) return std::nullopt;
        if (found->is_number_unsigned()) return found->get<std::uint64_t>();
        return std::nullopt;
    };
    const auto memory = count("memory");
    const auto seconds = count("seconds");
    if (!memory || !seconds) return std::nullopt;
    return StartMessage{text("path")->get<std::string>(), text("source")->get<std::string>(),
                        text("vault")->get<std::string>(), *memory, *seconds};
}

std::string done_line(const std::optional<std::string>& error) {
    nlohmann::json value = error ? nlohmann::json(*error) : nlohmann::json(nullptr);
    // Bytes that are not valid UTF-8 become replacement characters instead of throwing, and line
    // breaks are escaped, so the message stays one line.
    return "{\"done\":{\"error\":" + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           "}}\n";
}

}  // namespace quondel_script
