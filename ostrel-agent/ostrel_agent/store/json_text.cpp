/*
 * Turns strings and JSON values into compact JSON text, appended to the caller's string. put_json
 * walks a value recursively and sends both object keys and string values through put_text.
 * put_text copies whole stretches of bytes at once and stops only where a byte needs an escape or
 * a UTF-8 check.
 */
#include "ostrel_agent/store/json_text.hpp"

#include "ostrel_core/text/json_escape.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_agent::store {

void put_text(std::string& out, std::string_view text) {
    out += '"';
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::size_t run = 0;  // where the bytes not yet appended begin
    while (i < n) {
        i += plain_prefix(s + i, n - i);
        if (i == n) break;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            const utf8kit::Decoded d = utf8kit::decode(text, i);
            if (!d.valid) {
                out.append(s + run, i - run);
                out += "\xEF\xBF\xBD";
                run = i + d.len;
            }
            // A valid character stays in the pending run and is copied later together with its
            // neighbours. After an invalid one this step brings i level with run again, past the
            // replaced bytes.
            i += d.len;
            continue;
        }
        out.append(s + run, i - run);
        ostrel_core::text::append_json_escape(out, b);
        run = ++i;
    }
    // Appends what is still pending, which is the entire text when nothing was escaped or
    // replaced.
    out.append(s + run, n - run);
    out += '"';
}

void put_json(std::string& out, const llm::Json& value) {
    switch (value.type()) {
        case llm::Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ',';
                first = false;
                put_text(out, it.key());
                out += ':';
                put_json(out, it.value());
            }
            out += '}';
            return;
        }
        case llm::Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const llm::Json& element : value) {
                if (!first) out += ',';
                first = false;
                put_json(out, element);
            }
            out += ']';
            return;
        }
        case llm::Json::value_t::string:
            put_text(out, value.get_ref<const std::string&>());
            return;
        default:
            out += value.dump();  // numbers, booleans and null in the JSON library's own form
    }
}

}  // namespace ostrel_agent::store
