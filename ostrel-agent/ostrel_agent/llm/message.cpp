/*
 * Makes, checks and reads chat messages held as JSON, and turns whole histories to text and back.
 * A message comes from a maker such as `user_text` or from `from_json`, which checks its outer
 * form; the readers (`parts`, `text`, `tool_calls`) then look into the JSON on demand and pass
 * over what has another shape. `read_history` tests the nesting, parses, and hands the elements to
 * `from_json`; `write_history` writes them through `write_compact`. `tool_call` applies the same
 * nesting limit to the model's argument text.
 */
#include "ostrel_agent/llm/message.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::llm {

namespace {

// Deeper JSON than this is refused before it is parsed: building, writing and freeing it recurse.
constexpr int kDepthLimit = 128;

// Counts open brackets in one pass without recursion, so the test itself cannot exhaust the stack.
// It does not check that the text is JSON; the parse that follows does. With a limit of 128, 128
// nested lists pass and the bracket that opens the 129th ends the scan.
bool depth_within(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string and brackets behind it are not counted.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Json text_part(std::string text) {
    Json part = Json::object();
    part["type"] = "text";
    part["text"] = std::move(text);
    return part;
}

std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Whether a text is written as it stands between quotes: valid UTF-8 with nothing to escape.
bool plain_text(std::string_view s) {
    bool ascii = true;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '"' || c == '\\') return false;
        if (u >= 0x80) ascii = false;
    }
    return ascii || ostrel_core::text::is_valid_utf8(s);
}

// The compact form nlohmann's writer gives (so what it read comes back byte for byte), with the texts that
// need no escape copied whole: a session's history is mostly such text, and the writer's byte-by-byte
// escaping made most of the time of a save.
void write_text(const std::string& text, std::string& out) {
    if (plain_text(text)) {
        out += '"';
        out += text;
        out += '"';
    } else {
        out += dump_json(Json(text));
    }
}

// Walks lists and objects itself so that the strings inside them, keys included, reach
// `write_text`; numbers, booleans and null go to the library's writer. Members come out in the
// order they were read, since `Json` is the ordered kind. The recursion goes as deep as the value,
// which for a history from `read_history` is bounded by `kDepthLimit`.
void write_compact(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ',';
                first = false;
                write_text(it.key(), out);
                out += ':';
                write_compact(it.value(), out);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0) out += ',';
                write_compact(value[i], out);
            }
            out += ']';
            return;
        }
        case Json::value_t::string:
            write_text(value.get_ref<const std::string&>(), out);
            return;
        default:
            break;
    }
    out += dump_json(value);
}

// Whether the part is an object of the given type; a message of a role this client does not know may hold
// parts of any shape.
bool is_part_of(const Json& part, std::string_view type) {
    if (!part.is_object()) return false;
    auto found = part.find("type");
    return found != part.end() && found->is_string() && found->get_ref<const std::string&>() == type;
}

}  // namespace

Message Message::system(std::string text) {
    Json value = Json::object();
    value["role"] = "system";
    value["content"] = std::move(text);
    return Message(std::move(value));
}

// The content is a list of parts even for a single text, the form `from_json` demands of a user
// message; a system message holds a bare string.
Message Message::user_text(std::string text) {
    Json value = Json::object();
    value["role"] = "user";
    value["content"] = Json::array({text_part(std::move(text))});
    return Message(std::move(value));
}

Message Message::tool_results(const std::vector<ToolResult>& results) {
    Json content = Json::array();
    for (const ToolResult& r : results) {
        Json part = Json::object();
        part["type"] = "toolresult";
        part["call"] = r.call;
        part["name"] = r.name;
        part["content"] = Json::array({text_part(r.text)});
        if (r.is_error) part["is_error"] = true;
        content.push_back(std::move(part));
    }
    Json value = Json::object();
    value["role"] = "user";
    value["content"] = std::move(content);
    return Message(std::move(value));
}

Message Message::assistant(const std::string& reasoning, const std::string& text,
                           const std::vector<ToolCall>& calls, const std::optional<Origin>& origin,
                           const std::optional<std::string>& stop) {
    Json content = Json::array();
    if (!reasoning.empty()) {
        Json part = Json::object();
        part["type"] = "reasoning";
        part["text"] = reasoning;
        part["redacted"] = false;
        content.push_back(std::move(part));
    }
    if (!text.empty()) content.push_back(text_part(text));
    for (const ToolCall& call : calls) {
        Json function = Json::object();
        function["name"] = call.name;
        function["arguments"] = call.arguments;
        // Kept beside `arguments` so that `tool_calls` can give the model's own text back after
        // the history was saved and read.
        if (call.invalid_arguments) function["invalid_arguments"] = *call.invalid_arguments;
        Json part = Json::object();
        part["type"] = "toolcall";
        part["id"] = call.id;
        part["function"] = std::move(function);
        content.push_back(std::move(part));
    }
    Json value = Json::object();
    value["role"] = "assistant";
    value["content"] = std::move(content);
    if (origin) {
        Json o = Json::object();
        o["api"] = origin->api;
        o["provider"] = origin->provider;
        o["model"] = origin->model;
        if (origin->response_model) o["response_model"] = *origin->response_model;
        if (origin->response_id) o["response_id"] = *origin->response_id;
        value["origin"] = std::move(o);
    }
    if (stop) value["stop"] = *stop;
    return Message(std::move(value));
}

std::expected<Message, std::string> Message::from_json(Json value) {
    if (!value.is_object()) return std::unexpected("a message is no JSON object");
    auto role = value.find("role");
    if (role == value.end() || !role->is_string()) return std::unexpected("a message has no role");
    auto content = value.find("content");
    if (*role == "system") {
        if (content == value.end() || !content->is_string()) {
            return std::unexpected("a system message has no text");
        }
    } else if (*role == "user" || *role == "assistant") {
        if (content == value.end() || !content->is_array()) {
            return std::unexpected("a " + role->get<std::string>() + " message has no list of parts");
        }
        for (const Json& part : *content) {
            auto type = part.is_object() ? part.find("type") : part.end();
            // `type` is the end iterator when the part is no object or has no such key, so the
            // first two tests must come first: they keep `type->is_string()` from reading through
            // it.
            if (!part.is_object() || type == part.end() || !type->is_string()) {
                return std::unexpected("a part of a " + role->get<std::string>() + " message has no type");
            }
        }
    }
    // Another role is kept as it stands for a client that knows it.
    return Message(std::move(value));
}

// `at` throws when the key is missing; the makers above set `role`, and `from_json` refuses a
// value without a text one.
std::string Message::role() const {
    return value_.at("role").get<std::string>();
}

const Json& Message::parts() const {
    // A static empty list, so that the returned reference stays valid when the message has no list
    // of its own. Otherwise the reference points into this message and lives no longer than it.
    static const Json kNone = Json::array();
    auto content = value_.find("content");
    if (content == value_.end() || !content->is_array()) return kNone;
    return *content;
}

std::string Message::text() const {
    auto content = value_.find("content");
    if (content != value_.end() && content->is_string()) return content->get<std::string>();
    std::string out;
    // Joined with nothing between: parts `ab` and `cd` give `abcd`.
    for (const Json& part : parts()) {
        if (!is_part_of(part, "text")) continue;
        auto t = part.find("text");
        if (t != part.end() && t->is_string()) out += t->get<std::string>();
    }
    return out;
}

std::vector<ToolCall> Message::tool_calls() const {
    std::vector<ToolCall> calls;
    for (const Json& part : parts()) {
        // A `toolcall` part yields a call even when its `id`, `name` or `function` is missing or
        // of the wrong type: the member keeps its default, an empty string or an empty object.
        if (!is_part_of(part, "toolcall")) continue;
        ToolCall call;
        if (auto id = part.find("id"); id != part.end() && id->is_string()) call.id = id->get<std::string>();
        auto function = part.find("function");
        if (function != part.end() && function->is_object()) {
            if (auto n = function->find("name"); n != function->end() && n->is_string())
                call.name = n->get<std::string>();
            if (auto a = function->find("arguments"); a != function->end() && a->is_object())
                call.arguments = *a;
            if (auto raw = function->find("invalid_arguments"); raw != function->end() && raw->is_string()) {
                call.invalid_arguments = raw->get<std::string>();
            }
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

std::expected<std::vector<Message>, std::string> read_history(std::string_view text) {
    // Must come before the parse, which would already have built the deep value.
    if (!depth_within(text, kDepthLimit)) return std::unexpected("the history is nested too deeply");
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::unexpected("the history is no JSON");
    if (!value.is_array()) return std::unexpected("the history is no list of messages");
    std::vector<Message> history;
    history.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto message = Message::from_json(std::move(value[i]));
        // Places count from 1: a first element without a role gives `message 1: a message has no
        // role`. One bad message fails the whole history.
        if (!message) return std::unexpected("message " + std::to_string(i + 1) + ": " + message.error());
        history.push_back(std::move(*message));
    }
    return history;
}

std::string write_history(const std::vector<Message>& history) {
    std::string out = "[";
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (i > 0) out += ',';
        write_compact(history[i].json(), out);
    }
    out += ']';
    return out;
}

ToolCall tool_call(std::string id, std::string name, std::string_view argument_text) {
    ToolCall call{std::move(id), std::move(name), Json::object(), std::nullopt};
    // Text nested too deeply is not parsed; a discarded value takes its place and falls into the
    // same branch as broken JSON. So `{"a":1}` becomes the arguments, while `[1]` parses but is no
    // object and goes to `invalid_arguments`. Empty text is no JSON and goes there too.
    Json parsed = depth_within(argument_text, kDepthLimit) ? Json::parse(argument_text, nullptr, false)
                                                           : Json(nlohmann::detail::value_t::discarded);
    if (parsed.is_object()) {
        call.arguments = std::move(parsed);
    } else {
        call.invalid_arguments = std::string(argument_text);
    }
    return call;
}

}  // namespace ostrel_agent::llm
