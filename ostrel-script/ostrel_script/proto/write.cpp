// Writing wire lines: our own writer rather than the JSON library's, since the wire fixes the bytes (which
// characters are escaped and how, how floats look) and the receiver must read back every line.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "ostrel_script/proto/proto.hpp"
#include "ostrel_script/proto/text_scan.hpp"

namespace ostrel_script::proto {

namespace {

// Alternates between copying a run of plain bytes whole and treating the one byte or character
// that ended the run. Each pass that goes on takes at least one byte, so the loop ends. No raw
// control character gets out, so a text never holds a "\n" that would split the wire line.
void write_text(std::string_view text, std::string& out) {
    // Room for the two quotes and a text with nothing to escape; escapes may still make `out`
    // grow.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const char* run = p;
        p = text_scan::skip_plain(p, end);
        out.append(run, p);
        // The text ended inside a run: there is no byte at `p` left to read.
        if (p == end) break;
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t n = text_scan::utf8_length(reinterpret_cast<const unsigned char*>(p),
                                                         static_cast<std::size_t>(end - p));
            if (n == 0) {
                // Only one byte is passed over, so a good character right after a bad byte
                // survives: the bytes C3 41 give U+FFFD and then "A".
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that begins no character
                ++p;
            } else {
                out.append(p, n);
                p += n;
            }
            continue;
        }
        ++p;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                static constexpr char digits[] = "0123456789abcdef";
                const char u[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
                out.append(u, sizeof u);
            }
        }
    }
    out += '"';
}

template <class Number>
void write_integer(Number n, std::string& out) {
    // A 64-bit integer takes at most 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void write_float(double d, std::string& out) {
    // JSON has no form for NaN or the infinities; they read back as null, not as numbers.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[32];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // at most 24 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
    // A whole float keeps a fraction, so that it reads back as a float and not as an integer.
    if (std::memchr(buf, '.', static_cast<std::size_t>(r.ptr - buf)) == nullptr &&
        std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)) == nullptr) {
        // 3.0 comes out of to_chars as "3" and becomes "3.0"; 1e+30 has its "e" and stays.
        out += ".0";
    }
}

// Declared ahead because lists and maps write their items through it, and it calls them in turn,
// one level deeper for each level of nesting.
void write_json(const nlohmann::json& value, std::string& out);

void write_list(const nlohmann::json::array_t& list, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        write_json(list[i], out);
    }
    out += ']';
}

// The map keeps its keys in ascending byte order already.
void write_map(const nlohmann::json::object_t& map, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : map) {
        if (!first) out += ',';
        first = false;
        // Keys are escaped like any text, unlike the fixed names that `member` writes.
        write_text(key, out);
        out += ':';
        write_json(item, out);
    }
    out += '}';
}

void write_json(const nlohmann::json& value, std::string& out) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null:
        case T::discarded:
        case T::binary:
            // Neither binary nor discarded values have a JSON form; null keeps the line readable.
            out += "null";
            return;
        case T::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case T::number_integer:
            write_integer(value.get<std::int64_t>(), out);
            return;
        case T::number_unsigned:
            // Kept apart from the signed case: 18446744073709551615 taken as a signed number would
            // be written as -1.
            write_integer(value.get<std::uint64_t>(), out);
            return;
        case T::number_float:
            write_float(value.get<double>(), out);
            return;
        case T::string:
            write_text(value.get_ref<const std::string&>(), out);
            return;
        case T::array:
            write_list(value.get_ref<const nlohmann::json::array_t&>(), out);
            return;
        case T::object:
            write_map(value.get_ref<const nlohmann::json::object_t&>(), out);
            return;
    }
}

// `"name":` of a member; the first of an object or not.
void member(std::string_view name, bool first, std::string& out) {
    if (!first) out += ',';
    out += '"';
    // Written without escaping, so a name must hold plain characters only, as the literals passed
    // here do.
    out += name;
    out += "\":";
}

}  // namespace

// Appends the bare value, with no "\n" after it.
void write_value(const nlohmann::json& value, std::string& out) {
    write_json(value, out);
}

// Appends one line holding an object with a single member, whose name tells the kind of message.
void write(const ToWorker& message, std::string& out) {
    out += '{';
    if (const auto* start = std::get_if<ToWorker::Start>(&message.msg)) {
        member("start", true, out);
        out += '{';
        member("path", true, out);
        write_text(start->path, out);
        member("source", false, out);
        write_text(start->source, out);
        member("vault", false, out);
        write_text(start->vault, out);
        member("limits", false, out);
        out += '{';
        member("memory", true, out);
        write_integer(start->limits.memory, out);
        member("seconds", false, out);
        write_integer(start->limits.seconds, out);
        // Closes the limits and the start object; the outer brace follows after the branches.
        out += "}}";
    } else if (const auto* ret = std::get_if<ToWorker::Return>(&message.msg)) {
        member("return", true, out);
        write_json(ret->value, out);
    } else {
        // std::get throws when another alternative is held, so a new kind of message needs its own
        // branch before this one.
        const auto& raise = std::get<ToWorker::Raise>(message.msg);
        member("raise", true, out);
        out += '{';
        member("kind", true, out);
        write_text(raise.kind, out);
        member("msg", false, out);
        write_text(raise.msg, out);
        out += '}';
    }
    out += "}\n";
}

void write(const FromWorker& message, std::string& out) {
    out += '{';
    if (const auto* printed = std::get_if<FromWorker::Out>(&message.msg)) {
        member("out", true, out);
        // The text stands directly as the member's value, with nothing after it but the closing
        // brace: WorkerLines decodes it while the line comes in, and takes a line with anything
        // more for no message.
        write_text(printed->text, out);
    } else if (const auto* call = std::get_if<FromWorker::Call>(&message.msg)) {
        member("call", true, out);
        out += '{';
        member("name", true, out);
        write_text(call->name, out);
        member("args", false, out);
        write_list(call->args, out);
        member("kwargs", false, out);
        write_map(call->kwargs, out);
        out += '}';
    } else {
        const auto& done = std::get<FromWorker::Done>(message.msg);
        member("done", true, out);
        out += '{';
        member("error", true, out);
        // The member is written either way: an empty error text gives "", and only a missing one
        // gives null.
        if (done.error) {
            write_text(*done.error, out);
        } else {
            out += "null";
        }
        out += '}';
    }
    out += "}\n";
}

// The line returned includes its "\n".
std::string line_of(const ToWorker& message) {
    std::string out;
    write(message, out);
    return out;
}

std::string line_of(const FromWorker& message) {
    std::string out;
    write(message, out);
    return out;
}

}  // namespace ostrel_script::proto
