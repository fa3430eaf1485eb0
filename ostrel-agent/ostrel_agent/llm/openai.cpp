/*
 * Speaks the chat-completions protocol: builds the request body from the agent's messages and
 * turns the endpoint's answers, streamed or whole, back into a message with tool calls and token
 * counts. `open` sends the body and gives a `Stream` around a `ChatReader`, whose `read` takes one
 * event at a time and adds to the gathered reply until `finish` makes the message. `read` scans an
 * event with `ChatScan` and falls back to `read_json` for errors and tool calls, so both paths
 * must keep the same rules. `complete` gets one whole answer through `whole_chat`. Clients share
 * one process-wide set of endpoints, guarded by a mutex.
 */
#include "ostrel_agent/llm/openai.hpp"

#include <array>
#include <limits>
#include <mutex>
#include <set>

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_agent::llm {

namespace {

// Endpoints that refused `stream_options` once: asked without it from then on, for the rest of the process.
struct Refusals {
    std::mutex mutex;
    // Keyed by the base URL as the client's constructor leaves it, without its last slash, so the
    // same base given with or without one shares an entry.
    std::set<std::string> bases;
};

Refusals& refusals() {
    static Refusals r;
    return r;
}

// One user message may become several protocol messages: a text, result 1 and result 2 give a
// `tool` message for 1, one for 2, then a `user` message with the text. A result's `name` and
// `is_error` are not sent.
void add_user(const Message& message, Json& out) {
    // Results first: each answers a call of the assistant message just before.
    bool has_text = false;
    for (const Json& part : message.parts()) {
        std::string type = text_at(part, "type");
        if (type == "text") has_text = true;
        if (type != "toolresult") continue;
        Json tool = Json::object();
        tool["role"] = "tool";
        tool["tool_call_id"] = text_at(part, "call");
        auto content = part.find("content");
        // A result whose content is missing or no list still gets its message, with an empty text,
        // since the protocol wants an answer to a call.
        tool["content"] =
            content != part.end() && content->is_array() ? joined_text(*content) : std::string();
        out.push_back(std::move(tool));
    }
    if (has_text) {
        Json user = Json::object();
        user["role"] = "user";
        user["content"] = joined_text(message.parts());
        out.push_back(std::move(user));
    }
}

// A reply without words (no text or only white space, and no call) is left out: the protocol allows a null
// content only beside tool calls.
void add_assistant(const Message& message, Json& out) {
    std::string text = joined_text(message.parts());
    const bool words = worth_sending(text);
    if (!words && message.tool_calls().empty()) return;
    Json assistant = Json::object();
    assistant["role"] = "assistant";
    assistant["content"] = words ? Json(text) : Json();
    Json calls = Json::array();
    for (const ToolCall& call : message.tool_calls()) {
        Json function = Json::object();
        function["name"] = call.name;
        // The protocol carries arguments as a string holding JSON. Text that was no JSON object
        // goes back exactly as the model wrote it, not as the empty object that stands in
        // `arguments`.
        function["arguments"] = call.invalid_arguments ? *call.invalid_arguments : dump_text(call.arguments);
        Json c = Json::object();
        c["id"] = call.id;
        c["type"] = "function";
        c["function"] = std::move(function);
        calls.push_back(std::move(c));
    }
    if (!calls.empty()) assistant["tool_calls"] = std::move(calls);
    out.push_back(std::move(assistant));
}

// Two of the protocol's reasons name a stop at tool calls, and both become `tool_use`; others such
// as `length` pass through unchanged.
std::string stop_of(const std::string& reason) {
    if (reason == "tool_calls" || reason == "function_call") return "tool_use";
    return reason;
}

// What an event of a chat completion stream gives the reader, taken as the event is parsed, without
// building its JSON: most events carry a fragment of text, and building them costs several times the
// reading. An event with an error or with tool calls is `whole`: the reader reads it as JSON. A member given
// twice counts as the JSON reader counts it: the last one.
class ChatScan {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool object = false;  // the event is a JSON object
    bool whole = false;
    std::optional<std::string> id;
    std::optional<std::string> model;
    bool usage = false;                                  // `usage` is an object
    // A slot stays empty when the count is missing, negative, a fraction or above the largest
    // signed 64-bit number.
    std::array<std::optional<std::uint64_t>, 3> counts;  // prompt, completion, total tokens
    bool choice = false;                                 // `choices[0]` is an object
    std::optional<std::string> finish_reason;
    std::array<std::optional<std::string>, 3> texts;  // delta's reasoning_content, reasoning, content

    // Null is passed on as such so that `child` can tell `"error": null` from an error. For other
    // members it stores nothing, and `key` has already cleared what an earlier member of that name
    // gave.
    bool null() { return value(nullptr, true); }
    bool boolean(bool) { return value(nullptr); }
    bool number_integer(number_integer_t n) {
        return count(n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(n)) : std::nullopt);
    }
    bool number_unsigned(number_unsigned_t n) {
        constexpr auto kLargest = static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
        return count(n <= kLargest ? std::optional<std::uint64_t>(n) : std::nullopt);
    }
    bool number_float(number_float_t, const string_t&) { return value(nullptr); }
    bool binary(binary_t&) { return value(nullptr); }
    bool string(string_t& s) { return value(&s); }
    // `deep` must run first: it decides whether a frame is pushed, and `end_object` pops or counts
    // down by the same split. `child` must run once per container and no more, because it also
    // advances the list index of the parent.
    bool start_object(std::size_t) {
        if (deep()) return true;
        Role role = child(Role::Other);
        if (frames_.empty()) {
            object = true;
            role = Role::Root;
        } else if (role == Role::Usage) {
            usage = true;
        } else if (role == Role::Choice) {
            choice = true;
        }
        if (!role_is_object(role)) role = Role::Other;
        frames_.push_back({role, false, 0, {}});
        return true;
    }
    bool end_object() {
        if (deep_ > 0) {
            --deep_;
        } else {
            frames_.pop_back();
        }
        return true;
    }
    bool start_array(std::size_t) {
        if (deep()) return true;
        Role role = frames_.empty() ? Role::Other : child(Role::Other);
        // Of the named roles just `Choices` belongs to a list; `"usage": []` or a list as `delta`
        // becomes `Other`, and its elements are ignored.
        frames_.push_back({role == Role::Choices ? Role::Choices : Role::Other, true, 0, {}});
        return true;
    }
    bool end_array() {
        if (deep_ > 0) {
            --deep_;
        } else {
            frames_.pop_back();
        }
        return true;
    }
    // For example, `{"usage":{"total_tokens":5},"usage":null}` ends with `usage` false and no
    // counts, as the second key clears what the first value set. `whole` is not cleared; the event
    // then goes to `read_json`, which sees the final values anyway.
    bool key(string_t& k) {
        if (deep_ > 0) return true;
        Frame& f = frames_.back();
        f.key = k;
        // A member given again replaces what the first gave.
        if (f.role == Role::Root) {
            if (k == "id") id.reset();
            if (k == "model") model.reset();
            if (k == "usage") {
                usage = false;
                counts = {};
            }
            if (k == "choices") {
                choice = false;
                finish_reason.reset();
                texts = {};
            }
        } else if (f.role == Role::Usage) {
            if (auto at = count_slot(k)) counts[*at].reset();
        } else if (f.role == Role::Choice) {
            if (k == "finish_reason") finish_reason.reset();
            if (k == "delta") texts = {};
        } else if (f.role == Role::Delta) {
            if (auto at = text_slot(k)) texts[*at].reset();
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    enum class Role : std::uint8_t { Root, Usage, Choices, Choice, Delta, Other };
    struct Frame {
        Role role;
        bool array;
        std::size_t count;  // the elements of an array so far
        std::string key;    // the member being read in an object
    };

    // Nothing the reader takes lies deeper than a few levels; below `kFrames` only the depth is counted, so
    // an event of deeply nested lists costs no memory per level.
    static constexpr std::size_t kFrames = 8;

    static bool role_is_object(Role role) { return role != Role::Choices; }

    // Whether a container that begins now lies below the frames kept (and is counted).
    bool deep() {
        // The way to the delta takes four frames (event, `choices`, its first element, `delta`),
        // so eight leave room. The ninth open container and those inside it raise `deep_` instead
        // of adding a frame.
        if (deep_ == 0 && frames_.size() < kFrames) return false;
        if (deep_ == 0) child(Role::Other);  // counted as an element of the innermost kept list
        ++deep_;
        return true;
    }

    static std::optional<std::size_t> count_slot(std::string_view k) {
        if (k == "prompt_tokens") return 0;
        if (k == "completion_tokens") return 1;
        if (k == "total_tokens") return 2;
        return std::nullopt;
    }
    static std::optional<std::size_t> text_slot(std::string_view k) {
        if (k == "reasoning_content") return 0;
        if (k == "reasoning") return 1;
        if (k == "content") return 2;
        return std::nullopt;
    }

    // The role of the value that begins now inside the innermost container (counting it when that is a
    // list); `other` when it plays none. A value that needs the event read whole says so.
    Role child(Role other, bool is_null = false) {
        if (frames_.empty()) return other;
        Frame& f = frames_.back();
        if (f.array) {
            // Scalars count too, since `value` calls this for them: in `[null, {...}]` the object
            // has index 1 and is no choice, matching `read_json`, which looks at element 0.
            const std::size_t index = f.count++;
            return f.role == Role::Choices && index == 0 ? Role::Choice : other;
        }
        if (f.role == Role::Root) {
            if (f.key == "usage") return Role::Usage;
            if (f.key == "choices") return Role::Choices;
            if (f.key == "error" && !is_null) whole = true;  // `"error": null` is no error
        } else if (f.role == Role::Choice) {
            if (f.key == "delta") return Role::Delta;
        } else if (f.role == Role::Delta) {
            if (f.key == "tool_calls") whole = true;
        }
        return other;
    }

    // A value that is no container: text (`s`), or anything else (no text).
    bool value(string_t* s, bool is_null = false) {
        if (frames_.empty() || deep_ > 0) return true;  // the event is no object, or the value lies deep
        const Frame& f = frames_.back();
        // Called for its effects, the list count and `whole`; the role is not needed, because a
        // value that is no container cannot be a choice or a delta.
        child(Role::Other, is_null);
        if (!s || f.array) return true;
        if (f.role == Role::Root) {
            if (f.key == "id") id = *s;
            if (f.key == "model") model = *s;
        } else if (f.role == Role::Choice && f.key == "finish_reason") {
            finish_reason = *s;
        } else if (f.role == Role::Delta) {
            if (auto at = text_slot(f.key)) texts[*at] = *s;
        }
        return true;
    }

    // Stores the number when it stands directly in `usage`, then goes through `value` like other
    // scalars so that a number in a list still advances its index.
    bool count(std::optional<std::uint64_t> n) {
        if (deep_ == 0 && !frames_.empty() && !frames_.back().array && frames_.back().role == Role::Usage) {
            if (auto at = count_slot(frames_.back().key)) counts[*at] = n;
        }
        return value(nullptr);
    }

    // Holds at most `kFrames` entries, outermost first. `deep_` is above zero just while this is
    // full, so closing a container counts down first and pops after.
    std::vector<Frame> frames_;
    std::size_t deep_ = 0;  // containers open below the frames kept
};

}  // namespace

// The system text of the request comes first, then the messages in order; a message of another
// role than system, user or assistant is left out.
Json chat_body(const CompletionRequest& request, const std::string& model, bool with_usage_option) {
    Json messages = Json::array();
    if (!request.system.empty()) {
        Json system = Json::object();
        system["role"] = "system";
        system["content"] = request.system;
        messages.push_back(std::move(system));
    }
    for (const Message& message : request.messages) {
        std::string role = message.role();
        if (role == "system") {
            Json system = Json::object();
            system["role"] = "system";
            system["content"] = message.text();
            messages.push_back(std::move(system));
        } else if (role == "user") {
            add_user(message, messages);
        } else if (role == "assistant") {
            add_assistant(message, messages);
        }
    }
    Json body = Json::object();
    body["model"] = model;
    body["messages"] = std::move(messages);
    if (!request.tools.empty()) {
        Json tools = Json::array();
        for (const ToolSpec& tool : request.tools) {
            Json function = Json::object();
            function["name"] = tool.name;
            function["description"] = tool.description;
            function["parameters"] = tool.parameters;
            Json t = Json::object();
            t["type"] = "function";
            t["function"] = std::move(function);
            tools.push_back(std::move(t));
        }
        body["tools"] = std::move(tools);
    }
    body["stream"] = true;
    // The library reads this nested list as an object, `{"include_usage":true}`, since it holds
    // pairs that begin with a string. It asks the endpoint to send token counts in the stream.
    if (with_usage_option) body["stream_options"] = Json{{"include_usage", true}};
    if (request.effort) body["reasoning_effort"] = *request.effort;
    if (request.extra.is_object()) {
        // Runs last, so a key in `extra` replaces what was set above, `model` and `stream`
        // included.
        for (const auto& [key, value] : request.extra.items()) body[key] = value;
    }
    return body;
}

// Gives the new fragments of one event and adds them to the gathered reply; an event without text
// gives an empty list, which is no failure. `[DONE]` is the protocol's end mark and no JSON, so it
// is tested before parsing.
std::expected<std::vector<Fragment>, Failed> ChatReader::read(const SseEvent& event) {
    std::vector<Fragment> out;
    if (event.data == "[DONE]") {
        done_ = true;
        return out;
    }
    ChatScan scan;
    bool read = false;
    try {
        read = Json::sax_parse(event.data, &scan);
    } catch (const Json::exception&) {
        read = false;
    }
    if (!read || !scan.object)
        return std::unexpected(unreadable("the endpoint sent an event that is no JSON object"));
    // Must stand before the lines that store anything: `read_json` starts over from the event's
    // text, and a fragment stored by both would appear twice.
    if (scan.whole) return read_json(Json::parse(event.data, nullptr, false));
    // The first event to carry an id or model settles it; `usage_` below is replaced by a later
    // one instead of summed.
    if (scan.id && !response_id_) response_id_ = std::move(scan.id);
    if (scan.model && !response_model_) response_model_ = std::move(scan.model);
    if (scan.usage) usage_ = Usage{scan.counts[0], scan.counts[1], scan.counts[2]};
    if (!scan.choice) return out;
    if (scan.finish_reason) finish_reason_ = std::move(*scan.finish_reason);
    // Two names under which endpoints send reasoning. The first with text wins, so an event that
    // gives `Hm` under both adds it once.
    for (std::optional<std::string>* r : {&scan.texts[0], &scan.texts[1]}) {
        if (*r && !(*r)->empty()) {
            reasoning_ += **r;
            out.push_back({Fragment::Kind::Reasoning, std::move(**r)});
            break;
        }
    }
    if (scan.texts[2] && !scan.texts[2]->empty()) {
        text_ += *scan.texts[2];
        out.push_back({Fragment::Kind::Text, std::move(*scan.texts[2])});
    }
    return out;
}

// Reads an event already built as JSON, by the same rules as the scan in `read`, and gathers the
// pieces of tool calls besides. A change to how id, model, usage, reasoning or text are taken must
// be made in both.
std::expected<std::vector<Fragment>, Failed> ChatReader::read_json(const Json& json) {
    std::vector<Fragment> out;
    if (!json.is_object())
        return std::unexpected(unreadable("the endpoint sent an event that is no JSON object"));
    if (auto error = json.find("error"); error != json.end() && !error->is_null()) {
        // The text is the error's `message`, or the error itself when it is a string. With
        // neither, as in `{"code":500}`, the JSON of the error is shown.
        std::string message = error->is_object()   ? text_at(*error, "message")
                              : error->is_string() ? error->get<std::string>()
                                                   : "";
        return std::unexpected(
            unreadable("the endpoint sent an error: " + (message.empty() ? error->dump() : message)));
    }
    if (auto id = json.find("id"); id != json.end() && id->is_string() && !response_id_)
        response_id_ = id->get<std::string>();
    if (auto m = json.find("model"); m != json.end() && m->is_string() && !response_model_) {
        response_model_ = m->get<std::string>();
    }
    if (auto usage = json.find("usage"); usage != json.end() && usage->is_object()) {
        usage_ = Usage{count_of(*usage, "prompt_tokens"), count_of(*usage, "completion_tokens"),
                       count_of(*usage, "total_tokens")};
    }
    auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return out;
    const Json& choice = (*choices)[0];
    if (auto reason = choice.find("finish_reason"); reason != choice.end() && reason->is_string()) {
        finish_reason_ = reason->get<std::string>();
    }
    auto delta = choice.find("delta");
    if (delta == choice.end() || !delta->is_object()) return out;
    for (const char* key : {"reasoning_content", "reasoning"}) {
        auto r = delta->find(key);
        if (r != delta->end() && r->is_string() && !r->get_ref<const std::string&>().empty()) {
            reasoning_ += r->get<std::string>();
            out.push_back({Fragment::Kind::Reasoning, r->get<std::string>()});
            break;
        }
    }
    if (auto c = delta->find("content");
        c != delta->end() && c->is_string() && !c->get_ref<const std::string&>().empty()) {
        text_ += c->get<std::string>();
        out.push_back({Fragment::Kind::Text, c->get<std::string>()});
    }
    if (auto calls = delta->find("tool_calls"); calls != delta->end() && calls->is_array()) {
        for (const Json& piece : *calls) {
            if (!piece.is_object()) continue;
            auto at = piece.find("index");
            // Pieces of parallel calls may be interleaved, and `index` says which call one belongs
            // to; a piece without it goes to call 0.
            std::int64_t index = at != piece.end() && at->is_number_integer() ? at->get<std::int64_t>() : 0;
            // Creates the entry on the first piece. Id and name are taken once, while the argument
            // text grows: `{"a"` then `:1}` gives `{"a":1}`. It is not parsed before `finish`, as
            // a half is no JSON.
            Gathered& g = calls_[index];
            if (auto id = piece.find("id"); id != piece.end() && id->is_string() && g.id.empty())
                g.id = id->get<std::string>();
            auto function = piece.find("function");
            if (function == piece.end() || !function->is_object()) continue;
            if (auto n = function->find("name"); n != function->end() && n->is_string() && g.name.empty()) {
                g.name = n->get<std::string>();
            }
            if (auto a = function->find("arguments"); a != function->end() && a->is_string()) {
                // Tested before appending, so what is gathered for one call stays within the limit
                // however many events it is spread over.
                if (g.arguments.size() + a->get_ref<const std::string&>().size() > SseReader::kEventLimit) {
                    return std::unexpected(unreadable("the arguments of a tool call are longer than 16 MiB"));
                }
                g.arguments += a->get<std::string>();
            }
        }
    }
    return out;
}

std::expected<Finished, Failed> ChatReader::finish() const {
    // A stream that broke off gives a failure and not a shortened message, even when text has been
    // gathered.
    if (!complete())
        return std::unexpected(unreadable(
            std::string(ostrel_core::i18n::tr("The streamed reply ended before it was complete."))));
    std::vector<ToolCall> calls;
    for (const auto& [index, g] : calls_)
        calls.push_back(tool_call(g.id, g.name, g.arguments.empty() ? "{}" : g.arguments));
    std::string stop = stop_of(finish_reason_.empty() ? "stop" : finish_reason_);
    // The message copies the calls out of the list, so it must be made before the list is moved
    // into `Finished`.
    Message message = Message::assistant(
        reasoning_, text_, calls,
        Origin{"openai-completions", "openai", model_, response_model_, response_id_}, stop);
    return Finished{std::move(message), std::move(calls), usage_, stop};
}

// Does for an answer in one piece what `read` and `finish` do for a stream: the reply stands under
// `message` instead of `delta`, and the calls come complete, without an index. Missing usage
// leaves the default `Usage` and is no failure.
std::expected<Finished, Failed> whole_chat(const std::string& body, const std::string& model) {
    const Json json = Json::parse(body, nullptr, false);
    if (!json.is_object()) return std::unexpected(unreadable("the endpoint's answer is no JSON object"));
    auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return std::unexpected(unreadable("the endpoint's answer has no choice"));
    const Json& choice = (*choices)[0];
    auto message = choice.find("message");
    if (message == choice.end() || !message->is_object())
        return std::unexpected(unreadable("the endpoint's answer has no message"));
    std::string reasoning = text_at(*message, "reasoning_content");
    if (reasoning.empty()) reasoning = text_at(*message, "reasoning");
    const std::string text = text_at(*message, "content");
    std::vector<ToolCall> calls;
    if (auto list = message->find("tool_calls"); list != message->end() && list->is_array()) {
        for (const Json& call : *list) {
            if (!call.is_object()) continue;
            auto function = call.find("function");
            if (function == call.end() || !function->is_object()) continue;
            const std::string arguments = text_at(*function, "arguments");
            calls.push_back(tool_call(text_at(call, "id"), text_at(*function, "name"),
                                      arguments.empty() ? "{}" : arguments));
        }
    }
    const std::string reason = text_at(choice, "finish_reason");
    const std::string stop = stop_of(reason.empty() ? "stop" : reason);
    Usage usage;
    if (auto u = json.find("usage"); u != json.end() && u->is_object())
        usage = Usage{count_of(*u, "prompt_tokens"), count_of(*u, "completion_tokens"),
                      count_of(*u, "total_tokens")};
    std::optional<std::string> id;
    if (auto i = text_at(json, "id"); !i.empty()) id = i;
    std::optional<std::string> answered_by;
    if (auto m = text_at(json, "model"); !m.empty()) answered_by = m;
    Message reply = Message::assistant(reasoning, text, calls,
                                       Origin{"openai-completions", "openai", model, answered_by, id}, stop);
    return Finished{std::move(reply), std::move(calls), usage, stop};
}

std::expected<std::vector<ListedModel>, Failed> listed_models(const std::string& body) {
    Json json = Json::parse(body, nullptr, false);
    auto data = json.is_object() ? json.find("data") : json.end();
    if (!json.is_object() || data == json.end() || !data->is_array()) {
        return std::unexpected(unreadable("the endpoint's list of models has no data"));
    }
    std::vector<ListedModel> models;
    for (const Json& item : *data) {
        if (!item.is_object()) continue;
        auto id = item.find("id");
        if (id == item.end() || !id->is_string()) continue;
        ListedModel model{id->get<std::string>(), std::nullopt};
        // Servers name the context size differently; the first positive number wins.
        // `context_window` 0 with `context_length` 8192 gives 8192, and with none of them the
        // context stays unset.
        for (const char* key : {"context_window", "context_length", "max_context_length"}) {
            if (auto n = count_of(item, key); n && *n > 0) {
                model.context = n;
                break;
            }
        }
        models.push_back(std::move(model));
    }
    return models;
}

// Keeps a pointer to `ticker`, not a copy, so the caller's object must outlive the client.
OpenAiClient::OpenAiClient(std::string base_url, std::string key, http::HttpAdapter adapter,
                           const Ticker& ticker)
    : base_(std::move(base_url)), key_(std::move(key)), adapter_(std::move(adapter)), ticker_(&ticker) {
    // The routes begin with a slash: a base ending in `/v1/` would otherwise give `/v1//models`.
    if (base_.ends_with('/')) base_.pop_back();
}

std::string OpenAiClient::url(const char* route) const {
    return base_ + route;
}

std::vector<http::Header> OpenAiClient::headers() const {
    std::vector<http::Header> headers = {{"Content-Type", "application/json"}};
    if (!key_.empty()) headers.push_back({"Authorization", "Bearer " + key_});
    return headers;
}

std::expected<OpenAiClient::Stream, Failed> OpenAiClient::open(const CompletionRequest& request,
                                                               const std::string& model) {
    if (refused_) return std::unexpected(*refused_);
    bool with_usage = true;
    {
        // The lock covers the lookup alone and is released before the request, so a slow endpoint
        // does not hold up other clients.
        std::lock_guard lock(refusals().mutex);
        with_usage = !refusals().bases.contains(base_);
    }
    // Runs at most twice: the retry needs `with_usage`, which it clears. The body is built anew in
    // each round, since the option changes and the request was moved away.
    for (;;) {
        http::Request r{"POST", url("/chat/completions"), headers(),
                        dump_text(chat_body(request, model, with_usage))};
        auto streamed = open_streamed(adapter_, std::move(r), *ticker_);
        if (streamed) return Stream(std::move(*streamed), std::make_unique<ChatReader>(model), *ticker_);
        Failed failed = std::move(streamed.error());
        // Some servers refuse the usage option of streams; they are asked once more without it.
        if (with_usage && failed.status == 400 && failed.body.find("stream_options") != std::string::npos) {
            std::lock_guard lock(refusals().mutex);
            // Recorded before the second request is sent, so it holds even if that one fails for
            // another reason.
            refusals().bases.insert(base_);
            with_usage = false;
            continue;
        }
        return std::unexpected(std::move(failed));
    }
}

std::expected<Finished, Failed> OpenAiClient::complete(const CompletionRequest& request,
                                                       const std::string& model) {
    if (refused_) return std::unexpected(*refused_);
    // The protocol allows `stream_options` with streamed requests alone, hence false.
    Json body = chat_body(request, model, false);
    // Set after `chat_body`, so it overrides a `stream` from `extra` too.
    body["stream"] = false;
    auto got = fetch(adapter_, http::Request{"POST", url("/chat/completions"), headers(), dump_text(body)});
    if (!got) return std::unexpected(std::move(got.error()));
    return whole_chat(got->body, model);
}

std::expected<std::vector<ListedModel>, Failed> OpenAiClient::models() {
    if (refused_) return std::unexpected(*refused_);
    auto got = fetch(adapter_, http::Request{"GET", url("/models"), headers(), ""});
    if (!got) return std::unexpected(std::move(got.error()));
    return listed_models(got->body);
}

}  // namespace ostrel_agent::llm
