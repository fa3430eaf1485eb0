/*
 * Converts session records to and from their JSON text. to_json appends the keys one after another
 * through small put_ helpers, while read_saved drives a JsonReader whose callbacks pick a reader
 * by key and fill one Saved. A false from any nested callback fails the reader and so ends the
 * whole read with no result. read_head walks the same text from a file descriptor but keeps only
 * what identifies and lists a session. Tool uses lacking a stored outcome get one worked out from
 * their answer.
 */
#include "ostrel_agent/store/saved.hpp"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <variant>

#include "ostrel_agent/store/json_reader.hpp"
#include "ostrel_agent/store/json_text.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_agent {

// An exact match on the tool's name. Within this code it decides `carried` for a successful tool
// use whose file entry has no such key, so a changing tool left out of the list would be read back
// as not carried.
bool changes_things(std::string_view tool) {
    static constexpr std::string_view kChanging[] = {
        "edit",      "run_python", "git_commit",      "git_resolve",
        "git_fetch", "git_pull",   "git_abort_merge", "git_push"};
    return std::ranges::find(kChanging, tool) != std::end(kChanging);
}

}  // namespace ostrel_agent

namespace ostrel_agent::store {

namespace {

void put_number(std::string& out, std::uint64_t n) {
    char digits[24];
    // The largest 64-bit value has 20 digits, so 24 characters always suffice and `ec` needs no
    // check.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end);
}

template <class T, class Put>
void put_list(std::string& out, const std::vector<T>& list, Put put) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        put(list[i]);
    }
    out += ']';
}

void put_count(std::string& out, const std::optional<std::uint64_t>& n) {
    if (n) {
        put_number(out, *n);
    } else {
        out += "null";
    }
}

void put_optional_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        put_text(out, *text);
    } else {
        out += "null";
    }
}

// The text of every kind of item but a tool use.
const std::string* item_text(const Item& item) {
    return std::visit(
        [](const auto& kind) -> const std::string* {
            // The lambda is compiled once for each kind of item, and `if constexpr` drops the
            // other branch, so ToolUse need not have a `text` member.
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, ToolUse>) {
                return nullptr;
            } else {
                return &kind.text;
            }
        },
        item);
}

// A tool use's outcome in the file.
constexpr std::string_view kOutcomes[] = {"done", "refused", "not_done", "not_known"};

// The outcome of a tool use kept by a version that wrote none, as its answer tells it.
void outcome_from_answer(ToolUse& tool) {
    // Without an answer there is nothing to judge by, and the outcome and `carried` keep the
    // values they had.
    if (!tool.result) return;
    if (*tool.result) {
        tool.outcome = Outcome::Done;
        tool.carried = changes_things(tool.name);
        return;
    }
    const std::string& text = tool.result->error();
    // The answer may have been stored in the plain wording or in the translated one, so both are
    // compared. The translation is the one in force while reading.
    const bool unknown = text == kMayBeDone || text == ostrel_core::i18n::tr(kMayBeDone);
    tool.outcome = unknown ? Outcome::NotKnown : text == kRefused ? Outcome::Refused : Outcome::NotDone;
    // A change that may have happened counts as carried, whichever tool it was; a refusal or any
    // other error does not.
    tool.carried = unknown;
}

void put_item(std::string& out, const Item& item) {
    // Indexed by the variant's alternative, so the order here must follow the order of the kinds
    // in Item. Each entry opens an object that the last line of the function closes.
    static constexpr const char* kKeys[] = {
        "{\"User\":", "{\"Thinking\":", "{\"Text\":", "{\"Tool\":", "{\"Note\":"};
    out += kKeys[item.index()];
    if (const ToolUse* tool = std::get_if<ToolUse>(&item)) {
        out += "{\"name\":";
        put_text(out, tool->name);
        out += ",\"args\":";
        put_json(out, tool->args);
        out += ",\"result\":";
        if (!tool->result) {
            out += "null";
        } else if (tool->result->has_value()) {
            out += "{\"Ok\":";
            put_text(out, **tool->result);
            out += '}';
        } else {
            out += "{\"Err\":";
            put_text(out, tool->result->error());
            out += '}';
        }
        // Both keys are written only beside an answer; a tool use still without one has
        // `"result":null` and neither of them.
        if (tool->result) {
            out += ",\"outcome\":";
            // The enumerator's value is the index into kOutcomes, and read_tool turns the position
            // back into the enumerator, so the table and the enum must keep the same order.
            put_text(out, kOutcomes[static_cast<std::size_t>(tool->outcome)]);
            out += tool->carried ? ",\"carried\":true" : ",\"carried\":false";
        }
        out += '}';
    } else {
        put_text(out, *item_text(item));
    }
    out += '}';
}

bool optional_text(JsonReader& r, std::optional<std::string>& out) {
    if (r.next_is_null()) {
        out.reset();
        return r.null();
    }
    // emplace makes the optional hold an empty string for the reader to fill. If the read fails
    // the optional stays set, which does no harm because the failure discards the whole record.
    return r.string(out.emplace());
}

bool optional_count(JsonReader& r, std::optional<std::uint64_t>& out) {
    if (r.next_is_null()) {
        out.reset();
        return r.null();
    }
    return r.u64(out.emplace());
}

// The keys may come in any order, so `outcome` and `carried` are held in locals and applied only
// once the object has been read. A name and an args object are required; a missing result leaves
// the tool use unanswered.
bool read_tool(JsonReader& r, ToolUse& tool) {
    bool named = false;
    bool with_args = false;
    std::optional<std::string> outcome;
    std::optional<bool> carried;
    bool ok = r.object([&](const std::string& key) {
        if (key == "outcome") return r.string(outcome.emplace());
        if (key == "carried") return r.boolean(carried.emplace());
        if (key == "name") return named = r.string(tool.name);
        if (key == "args") {
            // `value` would accept any kind of JSON, so the kind is checked first: `"args":[]`
            // fails.
            if (r.next() != JsonReader::Kind::Object) return false;
            return with_args = r.value(tool.args);
        }
        if (key == "result") {
            if (r.next_is_null()) {
                tool.result.reset();
                return r.null();
            }
            // Exactly one of Ok and Err must be there: a second key fails inside the callback, and
            // `{}` fails on the count afterwards.
            int answers = 0;
            return r.object([&](const std::string& way) {
                std::string text;
                if (answers++ > 0 || !r.string(text)) return false;
                if (way == "Ok") {
                    tool.result = std::move(text);
                } else if (way == "Err") {
                    tool.result = std::unexpected(std::move(text));
                } else {
                    return false;
                }
                return true;
            }) && answers == 1;
        }
        return r.skip();
    });
    // The derived values come first, so that what the file states can override them. For example,
    // an `edit` answered with Ok is derived as Done and carried, and a stored `"carried":false`
    // then wins. An outcome word not in kOutcomes leaves the derived one in place.
    outcome_from_answer(tool);
    if (const auto* kept = outcome ? std::ranges::find(kOutcomes, *outcome) : std::end(kOutcomes);
        kept != std::end(kOutcomes))
        tool.outcome = static_cast<Outcome>(kept - std::begin(kOutcomes));
    if (carried) tool.carried = *carried;
    return ok && named && with_args;
}

// An item is an object with a single key naming its kind, such as `{"Text":"hi"}`. Unlike in the
// outer object, an unknown key fails here, since skipping it would shift the item places that
// marks refer to.
bool read_item(JsonReader& r, std::vector<Item>& items) {
    int keys = 0;
    bool ok = r.object([&](const std::string& key) {
        if (keys++ > 0) return false;
        std::string text;
        if (key == "Tool") {
            ToolUse tool;
            if (!read_tool(r, tool)) return false;
            items.emplace_back(std::move(tool));
            return true;
        }
        if (!r.string(text)) return false;
        if (key == "User") {
            items.emplace_back(item::User{std::move(text)});
        } else if (key == "Thinking") {
            items.emplace_back(item::Thinking{std::move(text)});
        } else if (key == "Text") {
            items.emplace_back(item::Text{std::move(text)});
        } else if (key == "Note") {
            items.emplace_back(item::Note{std::move(text)});
        } else {
            return false;
        }
        return true;
    });
    return ok && keys == 1;
}

bool read_message(JsonReader& r, std::vector<llm::Message>& history) {
    llm::Json value;
    if (!r.value(value)) return false;
    // The message is built as JSON first and then checked by from_json; one that it rejects makes
    // the whole file unreadable.
    auto message = llm::Message::from_json(std::move(value));
    if (!message) return false;
    history.push_back(std::move(*message));
    return true;
}

bool read_mark(JsonReader& r, std::vector<Mark>& marks) {
    Mark mark;
    int n = 0;
    bool ok = r.array([&] {
        if (n >= 2) return false;
        // The counter picks the target: `[3,7]` gives first 3 and second 7. A third element is
        // stopped by the check above, and `[3]` ends with n at 1 and fails below.
        return r.u64(n++ == 0 ? mark.first : mark.second);
    });
    if (!ok || n != 2) return false;
    marks.push_back(mark);
    return true;
}

bool read_usage(JsonReader& r, turn::Usage& usage) {
    return r.object([&](const std::string& key) {
        if (key == "input") return optional_count(r, usage.input);
        if (key == "output") return optional_count(r, usage.output);
        if (key == "context") return optional_count(r, usage.context);
        return r.skip();
    });
}

}  // namespace

bool operator==(const Saved& a, const Saved& b) {
    // Equal sizes are needed before the loop may index both histories. Messages are compared
    // through their JSON.
    if (a.history.size() != b.history.size()) return false;
    for (std::size_t i = 0; i < a.history.size(); ++i) {
        if (a.history[i].json() != b.history[i].json()) return false;
    }
    return a.id == b.id && a.title == b.title && a.updated == b.updated && a.model == b.model &&
           a.items == b.items && a.marks == b.marks && a.usage == b.usage && a.summary == b.summary &&
           a.context == b.context && a.written == b.written && a.writer == b.writer;
}

std::string to_json(const Saved& saved) {
    std::string out;
    // The conversation mostly repeats the transcript's texts.
    std::size_t guess = 256;
    for (const Item& item : saved.items) {
        const std::string* text = item_text(item);
        // An estimate only, as a tool's arguments and answer are not counted; the string grows if
        // it falls short. A single 100-byte text gives 256 + 32 + 100 = 388, so 776 bytes are
        // reserved.
        guess += 32 + (text ? text->size() : std::get<ToolUse>(item).name.size() + 64);
    }
    out.reserve(guess * 2);
    out += "{\"id\":";
    put_text(out, saved.id);
    out += ",\"title\":";
    put_text(out, saved.title);
    out += ",\"updated\":";
    put_number(out, saved.updated);
    out += ",\"model\":";
    put_optional_text(out, saved.model);
    out += ",\"items\":";
    put_list(out, saved.items, [&](const Item& item) { put_item(out, item); });
    out += ",\"history\":";
    put_list(out, saved.history, [&](const llm::Message& message) { put_json(out, message.json()); });
    out += ",\"marks\":";
    put_list(out, saved.marks, [&](const Mark& mark) {
        out += '[';
        put_number(out, mark.first);
        out += ',';
        put_number(out, mark.second);
        out += ']';
    });
    out += ",\"usage\":{\"input\":";
    put_count(out, saved.usage.input);
    out += ",\"output\":";
    put_count(out, saved.usage.output);
    out += ",\"context\":";
    put_count(out, saved.usage.context);
    out += "},\"summary\":";
    put_optional_text(out, saved.summary);
    // The same key also stands inside `usage`. The two do not clash on reading, because the reader
    // checks for repeated keys within each object separately.
    out += ",\"context\":";
    put_number(out, saved.context);
    out += ",\"written\":";
    put_number(out, saved.written);
    out += ",\"writer\":";
    put_number(out, saved.writer);
    out += '}';
    return out;
}

std::optional<Saved> read_saved(std::string_view text) {
    JsonReader r(text);
    Saved s;
    bool ok = r.object([&](const std::string& key) {
        if (key == "id") return r.string(s.id);
        if (key == "title") return r.string(s.title);
        if (key == "updated") return r.u64(s.updated);
        if (key == "model") return optional_text(r, s.model);
        if (key == "items") return r.array([&] { return read_item(r, s.items); });
        if (key == "history") return r.array([&] { return read_message(r, s.history); });
        if (key == "marks") return r.array([&] { return read_mark(r, s.marks); });
        if (key == "usage") return read_usage(r, s.usage);
        if (key == "summary") return optional_text(r, s.summary);
        if (key == "context") return r.u64(s.context);
        if (key == "written") return r.u64(s.written);
        if (key == "writer") return r.u32(s.writer);
        return r.skip();
    });
    // A failure may leave `s` partly filled, so it is dropped as a whole. Text after the closing
    // brace fails as well.
    if (!ok || !r.at_end()) return std::nullopt;
    return s;
}

std::optional<Head> read_head(int fd) {
    JsonReader r(fd);
    Head h;
    bool ok = r.object([&](const std::string& key) {
        if (key == "title") return r.string(h.title);
        if (key == "updated") return r.u64(h.updated);
        if (key == "written") return r.u64(h.written);
        if (key == "writer") return r.u32(h.writer);
        // Skipped values are still checked as JSON, so a file cut short gives no head. Their types
        // are not checked: `"items":5` passes here but fails in read_saved.
        return r.skip();
    });
    if (!ok || !r.at_end()) return std::nullopt;
    return h;
}

}  // namespace ostrel_agent::store
