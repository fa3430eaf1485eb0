/*
 * Turns a completion request into the JSON body of a messages call and turns the answer back into
 * a `Finished` reply, streamed or whole. For a stream, `open` hands a `MessagesReader` to the
 * returned `Stream`; `read` gathers each event into per-index blocks and yields text and reasoning
 * fragments, and `finish` builds the message from those blocks once the events are over.
 * `complete` and `models` fetch whole bodies and parse them with `whole_message` and `model_page`.
 * What `finish` stores under `native` is what `add_assistant_blocks` later sends back, so the two
 * must agree on its shape.
 */
#include "ostrel_agent/llm/anthropic.hpp"

#include <set>

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_agent::llm {

namespace {

// The thinking budget of each effort level on Anthropic's own API, inside `kMaxTokensThinking`.
std::optional<std::uint64_t> thinking_budget(const std::string& effort) {
    // Each budget stays below `kMaxTokensThinking`: "xhigh" takes 24000 of the 32000 and leaves
    // 8000 for the answer. An unknown effort gives no budget, so no `thinking` member is sent,
    // though `messages_body` still uses the larger token limit.
    if (effort == "low") return 4096;
    if (effort == "medium") return 10000;
    if (effort == "high") return 16000;
    if (effort == "xhigh") return 24000;
    return std::nullopt;
}

Json text_block(const std::string& text) {
    return Json{{"type", "text"}, {"text", text}};
}

// Appends one user turn to `messages`, in two passes over the parts: first the tool results, then
// all text joined into a single block. A message that yields no block adds nothing.
void add_user_blocks(const Message& message, Json& messages) {
    // The results of a round come first, each answering a call of the assistant message just before.
    Json blocks = Json::array();
    for (const Json& part : message.parts()) {
        if (text_at(part, "type") != "toolresult") continue;
        Json block = {{"type", "tool_result"}, {"tool_use_id", text_at(part, "call")}};
        auto content = part.find("content");
        // A result whose content is missing or no array is still sent, with an empty string, so
        // that its call does not go unanswered.
        block["content"] =
            content != part.end() && content->is_array() ? joined_text(*content) : std::string();
        auto error = part.find("is_error");
        // A missing or non-boolean flag counts as false; the type is tested first because
        // `get<bool>` throws on another type.
        block["is_error"] = error != part.end() && error->is_boolean() && error->get<bool>();
        blocks.push_back(std::move(block));
    }
    std::string text = joined_text(message.parts());
    if (worth_sending(text)) blocks.push_back(text_block(text));
    if (blocks.empty()) return;
    // A history kept across asking again can hold a round's results followed by the user's next words: the
    // API takes the two as one turn, so they are sent as one message.
    if (!messages.empty() && messages.back()["role"] == "user") {
        // Appending works because a user entry in `messages` was itself made below, with an array
        // as its content. Results [r1, r2] followed by a message "go on" become one turn with [r1,
        // r2, text].
        for (Json& block : blocks) messages.back()["content"].push_back(std::move(block));
        return;
    }
    messages.push_back(Json{{"role", "user"}, {"content", std::move(blocks)}});
}

// The provider's own block a reasoning part keeps, when it is thinking this API can be given back.
const Json* replayed_thinking(const Json& part) {
    auto native = part.find("native");
    if (native == part.end() || !native->is_object()) return nullptr;
    auto item = native->find("item");
    if (item == native->end() || !item->is_object()) return nullptr;
    // The pointer returned leads into `part` itself, so it holds only as long as that part does;
    // the caller copies the block at once.
    std::string type = text_at(*item, "type");
    return type == "thinking" || type == "redacted_thinking" ? &*item : nullptr;
}

// Rebuilds an assistant turn: reasoning and text in the order of the parts, then every tool call.
// Calls come from `tool_calls()` and not from the parts, so a part of another type is passed over
// in the loop.
void add_assistant_blocks(const Message& message, Json& messages) {
    Json blocks = Json::array();
    for (const Json& part : message.parts()) {
        std::string type = text_at(part, "type");
        if (type == "reasoning") {
            // Thinking without its signature is refused by the API: it is left out.
            if (const Json* item = replayed_thinking(part)) blocks.push_back(*item);
        } else if (type == "text") {
            std::string text = text_at(part, "text");
            if (worth_sending(text)) blocks.push_back(text_block(text));
        }
    }
    for (const ToolCall& call : message.tool_calls())
        blocks.push_back(
            Json{{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", call.arguments}});
    // A turn left with no blocks is dropped. The user messages on either side of it then meet, and
    // `add_user_blocks` merges them.
    if (!blocks.empty()) messages.push_back(Json{{"role", "assistant"}, {"content", std::move(blocks)}});
}

// Maps the API's reasons to the names used in `Finished`; one without a mapping, such as
// "tool_use", passes through unchanged.
std::string stop_reason(const std::string& reason) {
    if (reason == "end_turn" || reason == "stop_sequence") return "stop";
    if (reason == "max_tokens") return "length";
    return reason;
}

// The URL's form of a query value: everything but the unreserved characters escaped.
std::string query_value(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        // The cast matters: `std::isalnum` is undefined for a negative `char`, which bytes of
        // UTF-8 text can be.
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            // The high four bits give the first digit and the low four the second: '/' is 0x2F and
            // becomes "%2F".
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// The input a tool_use block started with: some servers send it whole there, with no deltas after.
std::string start_input(const Json& start) {
    auto input = start.find("input");
    // Without an input object the answer is "{}", so a call without arguments still has valid JSON
    // to parse.
    return input != start.end() && input->is_object() ? dump_text(*input) : "{}";
}

}  // namespace

// System text has its own member in this protocol, so system messages are pulled out of the
// history and joined to `request.system` with blank lines, wherever they stood. Messages with a
// role other than system, user or assistant are left out.
Json messages_body(const CompletionRequest& request, const std::string& model, Dialect dialect) {
    std::string system = request.system;
    Json messages = Json::array();
    for (const Message& message : request.messages) {
        std::string role = message.role();
        if (role == "system") {
            if (!system.empty()) system += "\n\n";
            system += message.text();
        } else if (role == "user") {
            add_user_blocks(message, messages);
        } else if (role == "assistant") {
            add_assistant_blocks(message, messages);
        }
    }
    // An `output_config` among the extra members also asks for an effort, so it raises the token
    // limit too, in either dialect.
    bool effort = request.effort || (request.extra.is_object() && request.extra.contains("output_config"));
    Json body = Json::object();
    body["model"] = model;
    body["max_tokens"] = effort ? kMaxTokensThinking : kMaxTokens;
    if (!system.empty()) body["system"] = system;
    body["messages"] = std::move(messages);
    if (!request.tools.empty()) {
        Json tools = Json::array();
        for (const ToolSpec& tool : request.tools) {
            tools.push_back(Json{
                {"name", tool.name}, {"description", tool.description}, {"input_schema", tool.parameters}});
        }
        body["tools"] = std::move(tools);
    }
    body["stream"] = true;
    if (dialect == Dialect::Anthropic && request.effort) {
        if (auto budget = thinking_budget(*request.effort))
            body["thinking"] = Json{{"type", "enabled"}, {"budget_tokens", *budget}};
    }
    if (request.extra.is_object()) {
        // The extra members go in last and replace what was set above: an extra `max_tokens` of
        // 100 wins over 8192. Members added after this loop would escape that.
        for (const auto& [key, value] : request.extra.items()) body[key] = value;
    }
    return body;
}

// Takes one event and returns the fragments it gave, often none. State builds up in the members
// across calls, so events must be fed in the order they arrived. An event that lacks the expected
// objects is passed over, not treated as a failure.
std::expected<std::vector<Fragment>, Failed> MessagesReader::read(const SseEvent& event) {
    std::vector<Fragment> out;
    Json json = Json::parse(event.data, nullptr, false);
    if (!json.is_object())
        return std::unexpected(unreadable("the endpoint sent an event that is no JSON object"));
    std::string type = text_at(json, "type");
    // The type inside the data wins; the SSE event name serves only when the data has none.
    if (type.empty()) type = event.event;
    if (type == "error") {
        auto error = json.find("error");
        std::string kind = error != json.end() && error->is_object() ? text_at(*error, "type") : "";
        std::string message = error != json.end() && error->is_object() ? text_at(*error, "message") : "";
        // An overloaded endpoint that has not begun its answer is treated as the status it would have
        // sent at the start, so the request is tried again.
        if (kind == "overloaded_error" && !fragments_) {
            Failed f;
            f.kind = Failed::Kind::Response;
            f.status = 529;
            f.body = event.data;
            f.code = kind;
            f.text = "the endpoint answered with status 529";
            return std::unexpected(std::move(f));
        }
        // Once any content has come, an overload ends up here as well, since asking again would
        // repeat output already given out.
        return std::unexpected(
            unreadable("the endpoint sent an error: " + (message.empty() ? event.data : message)));
    }
    if (type == "message_start") {
        auto message = json.find("message");
        if (message == json.end() || !message->is_object()) return out;
        if (auto id = text_at(*message, "id"); !id.empty()) response_id_ = id;
        if (auto m = text_at(*message, "model"); !m.empty()) response_model_ = m;
        if (auto usage = message->find("usage"); usage != message->end() && usage->is_object()) {
            if (auto in = count_of(*usage, "input_tokens")) {
                // Cached tokens are counted apart from `input_tokens`, so they are added: 10
                // plain, 200 written to the cache and 300 read from it make 510. Without
                // `input_tokens` the other two are ignored.
                input_ = *in + count_of(*usage, "cache_creation_input_tokens").value_or(0) +
                         count_of(*usage, "cache_read_input_tokens").value_or(0);
            }
            if (auto o = count_of(*usage, "output_tokens")) output_ = o;
        }
        return out;
    }
    if (type == "message_delta") {
        if (auto delta = json.find("delta"); delta != json.end() && delta->is_object()) {
            if (auto reason = text_at(*delta, "stop_reason"); !reason.empty()) stop_ = reason;
        }
        if (auto usage = json.find("usage"); usage != json.end() && usage->is_object()) {
            // The count in this event is a running total, so it replaces the earlier one: 1 at the
            // start and then 25 gives 25, not 26.
            if (auto o = count_of(*usage, "output_tokens")) output_ = o;
        }
        return out;
    }
    if (type == "message_stop") {
        stopped_ = true;
        return out;
    }
    if (type != "content_block_start" && type != "content_block_delta") return out;  // ping, block stops
    auto at = json.find("index");
    // A missing or non-integer index is read as 0, which puts the event into the first block.
    std::int64_t index = at != json.end() && at->is_number_integer() ? at->get<std::int64_t>() : 0;
    Block& block = blocks_[index];
    if (type == "content_block_start") {
        auto start = json.find("content_block");
        if (start == json.end() || !start->is_object()) return out;
        block.type = text_at(*start, "type");
        // The whole block is kept because `finish` needs its id, name and input for a tool call,
        // and sends a redacted thinking block back exactly as it came.
        block.start = *start;
        block.signature = text_at(*start, "signature");
        std::string first = block.type == "text"       ? text_at(*start, "text")
                            : block.type == "thinking" ? text_at(*start, "thinking")
                                                       : "";
        if (!first.empty()) {
            block.text = first;
            fragments_ = true;
            out.push_back({block.type == "text" ? Fragment::Kind::Text : Fragment::Kind::Reasoning, first});
        }
        return out;
    }
    auto delta = json.find("delta");
    if (delta == json.end() || !delta->is_object()) return out;
    std::string kind = text_at(*delta, "type");
    std::string piece;
    if (kind == "text_delta") {
        piece = text_at(*delta, "text");
    } else if (kind == "thinking_delta") {
        piece = text_at(*delta, "thinking");
    } else if (kind == "input_json_delta") {
        piece = text_at(*delta, "partial_json");
    } else if (kind == "signature_delta") {
        // The signature goes into the history and is never shown, so it yields no fragment.
        block.signature += text_at(*delta, "signature");
        return out;
    }
    if (piece.empty()) return out;
    // Checked before appending, so a block never grows past the limit however many small pieces
    // arrive. The limit holds for each block, not for the reply as a whole.
    if (block.text.size() + piece.size() > SseReader::kEventLimit)
        return std::unexpected(unreadable("a block of the reply is longer than 16 MiB"));
    block.text += piece;
    // Pieces of tool arguments set this too, although they yield no fragment: from here on an
    // overload is no longer reported as a status.
    fragments_ = true;
    if (kind == "text_delta") out.push_back({Fragment::Kind::Text, std::move(piece)});
    if (kind == "thinking_delta") out.push_back({Fragment::Kind::Reasoning, std::move(piece)});
    return out;
}

// Builds the reply from the gathered blocks without changing the reader. Either a stop reason or
// `message_stop` is enough to count as complete; with neither, the stream was cut off and what
// came is refused.
std::expected<Finished, Failed> MessagesReader::finish() const {
    if (!stopped_ && stop_.empty())
        return std::unexpected(unreadable(
            std::string(ostrel_core::i18n::tr("The streamed reply ended before it was complete."))));
    Json content = Json::array();
    std::vector<ToolCall> calls;
    // The map is ordered by index, so the content follows the blocks' own order, not the order in
    // which events arrived. Blocks of a type not named below are dropped here.
    for (const auto& [index, b] : blocks_) {
        if (b.type == "text") {
            if (!b.text.empty()) content.push_back(text_block(b.text));
        } else if (b.type == "thinking") {
            // Rebuilt in the API's own form, since its text and signature came in pieces.
            // `replayed_thinking` looks for it under `native.item`.
            Json item = {{"type", "thinking"}, {"thinking", b.text}, {"signature", b.signature}};
            content.push_back(Json{
                {"type", "reasoning"}, {"text", b.text}, {"redacted", false}, {"native", {{"item", item}}}});
        } else if (b.type == "redacted_thinking") {
            content.push_back(Json{
                {"type", "reasoning"}, {"text", ""}, {"redacted", true}, {"native", {{"item", b.start}}}});
        } else if (b.type == "tool_use") {
            // Argument text from the deltas wins; the input of the starting block is used only
            // when no delta brought any.
            ToolCall call = tool_call(text_at(b.start, "id"), text_at(b.start, "name"),
                                      b.text.empty() ? start_input(b.start) : b.text);
            Json function = {{"name", call.name}, {"arguments", call.arguments}};
            if (call.invalid_arguments) function["invalid_arguments"] = *call.invalid_arguments;
            content.push_back(Json{{"type", "toolcall"}, {"id", call.id}, {"function", std::move(function)}});
            calls.push_back(std::move(call));
        }
    }
    std::string stop = stop_reason(stop_.empty() ? "end_turn" : stop_);
    // `Message::assistant` is called with empty text only to get the envelope with origin and stop
    // reason. Its content is then replaced by the list built above, which keeps the order of the
    // blocks and their `native` data.
    Json value = Message::assistant(
                     "", "", {},
                     Origin{"anthropic-messages", "anthropic", model_, response_model_, response_id_}, stop)
                     .json();
    value["content"] = std::move(content);
    auto message = Message::from_json(std::move(value));
    Usage usage{input_, output_, std::nullopt};
    // The total stays unset when neither count came, so unknown usage is not mistaken for zero.
    if (input_ || output_) usage.total = input_.value_or(0) + output_.value_or(0);
    return Finished{std::move(*message), std::move(calls), usage, stop};
}

// Joins all text blocks into one string and all thinking into another, with nothing between them.
std::expected<Finished, Failed> whole_message(const std::string& body, const std::string& model) {
    const Json json = Json::parse(body, nullptr, false);
    // For a body that is no object `end()` is just a placeholder; the test below checks
    // `is_object` first and never looks at it.
    auto content = json.is_object() ? json.find("content") : json.end();
    if (!json.is_object() || content == json.end() || !content->is_array())
        return std::unexpected(unreadable("the endpoint's answer has no content"));
    std::string text;
    std::string reasoning;
    std::vector<ToolCall> calls;
    for (const Json& block : *content) {
        if (!block.is_object()) continue;
        const std::string type = text_at(block, "type");
        if (type == "text") {
            text += text_at(block, "text");
        } else if (type == "thinking") {
            reasoning += text_at(block, "thinking");
        } else if (type == "tool_use") {
            calls.push_back(tool_call(text_at(block, "id"), text_at(block, "name"), start_input(block)));
        }
    }
    const std::string reason = text_at(json, "stop_reason");
    const std::string stop = stop_reason(reason.empty() ? "end_turn" : reason);
    Usage usage;
    if (auto u = json.find("usage"); u != json.end() && u->is_object()) {
        usage.input = count_of(*u, "input_tokens");
        usage.output = count_of(*u, "output_tokens");
        if (usage.input || usage.output) usage.total = usage.input.value_or(0) + usage.output.value_or(0);
    }
    std::optional<std::string> id;
    if (auto i = text_at(json, "id"); !i.empty()) id = i;
    std::optional<std::string> answered_by;
    if (auto m = text_at(json, "model"); !m.empty()) answered_by = m;
    Message reply = Message::assistant(
        reasoning, text, calls, Origin{"anthropic-messages", "anthropic", model, answered_by, id}, stop);
    return Finished{std::move(reply), std::move(calls), usage, stop};
}

std::expected<ModelPage, Failed> model_page(const std::string& body) {
    Json json = Json::parse(body, nullptr, false);
    auto data = json.is_object() ? json.find("data") : json.end();
    if (!json.is_object() || data == json.end() || !data->is_array())
        return std::unexpected(unreadable("the endpoint's list of models has no data"));
    ModelPage page;
    for (const Json& item : *data) {
        if (!item.is_object()) continue;
        std::string id = text_at(item, "id");
        if (id.empty()) continue;
        std::string name = text_at(item, "display_name");
        // An entry without a display name is listed under its id; one without an id was skipped
        // above, since it could not be requested.
        page.models.push_back({id, name.empty() ? id : name});
    }
    auto more = json.find("has_more");
    if (more != json.end() && more->is_boolean() && more->get<bool>()) {
        std::string last = text_at(json, "last_id");
        // A server that says there is more but names no `last_id` is continued from the last model
        // read. With no model either, `after` stays empty and the listing ends here.
        if (last.empty() && !page.models.empty()) last = page.models.back().id;
        if (!last.empty()) page.after = last;
    }
    return page;
}

// The ticker is kept by pointer, so it must outlive the client.
AnthropicClient::AnthropicClient(Dialect dialect, std::string base_url, std::string key,
                                 http::HttpAdapter adapter, const Ticker& ticker)
    : dialect_(dialect),
      base_(std::move(base_url)),
      key_(std::move(key)),
      adapter_(std::move(adapter)),
      ticker_(&ticker) {
    if (base_.ends_with('/')) base_.pop_back();
}

std::vector<http::Header> AnthropicClient::headers() const {
    std::vector<http::Header> headers = {{"Content-Type", "application/json"},
                                         {"anthropic-version", "2023-06-01"}};
    if (!key_.empty()) headers.push_back({"x-api-key", key_});
    return headers;
}

// A success here means that the stream was opened, not that the reply is complete; that is known
// only from the reader's `finish`.
std::expected<AnthropicClient::Stream, Failed> AnthropicClient::open(const CompletionRequest& request,
                                                                     const std::string& model) {
    if (refused_) return std::unexpected(*refused_);
    http::Request r{"POST", base_ + "/v1/messages", headers(),
                    dump_text(messages_body(request, model, dialect_))};
    auto streamed = open_streamed(adapter_, std::move(r), *ticker_);
    if (!streamed) return std::unexpected(std::move(streamed.error()));
    return Stream(std::move(*streamed), std::make_unique<MessagesReader>(model), *ticker_);
}

std::expected<Finished, Failed> AnthropicClient::complete(const CompletionRequest& request,
                                                          const std::string& model) {
    if (refused_) return std::unexpected(*refused_);
    Json body = messages_body(request, model, dialect_);
    // Set after `messages_body`, so it also overrides a `stream` among the extra members;
    // `whole_message` could not read an event stream.
    body["stream"] = false;
    auto got = fetch(adapter_, http::Request{"POST", base_ + "/v1/messages", headers(), dump_text(body)});
    if (!got) return std::unexpected(std::move(got.error()));
    return whole_message(got->body, model);
}

std::expected<std::vector<AnthropicModel>, Failed> AnthropicClient::models() {
    if (refused_) return std::unexpected(*refused_);
    std::vector<AnthropicModel> models;
    std::set<std::string> asked;
    std::string url = base_ + "/v1/models?limit=1000";
    for (;;) {
        auto got = fetch(adapter_, http::Request{"GET", url, headers(), ""});
        if (!got) return std::unexpected(std::move(got.error()));
        auto page = model_page(got->body);
        if (!page) return std::unexpected(std::move(page.error()));
        // Pages are gathered in the order served. A failure on a later page discards the earlier
        // ones, so the caller never takes a partial list for the full one.
        models.insert(models.end(), page->models.begin(), page->models.end());
        if (!page->after) return models;
        // A server that pages back to where it was would be asked forever.
        if (!asked.insert(*page->after).second)
            return std::unexpected(unreadable("the endpoint's list of models pages in a circle"));
        // The id comes from the server and may hold characters with a meaning in a URL, so it is
        // escaped.
        url = base_ + "/v1/models?limit=1000&after_id=" + query_value(*page->after);
    }
}

}  // namespace ostrel_agent::llm
