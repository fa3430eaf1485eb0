// A strict JSON reader that walks a text token by token, so that a caller reads the members it wants into
// its own types and passes over the rest without building them: a session file's head is read this way
// through a 64 KiB buffer, its large transcript skipped. Strict where a general parser is lenient: a key
// given twice in an object fails (a general parser keeps one of them silently), nesting deeper than 128
// fails, strings must be UTF-8 without control characters, and nothing but white space may follow the
// value (`at_end`). Every call returns false once the text failed; the reader then stays failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ostrel_agent/llm/message.hpp"

namespace ostrel_agent::store {

class JsonReader {
  public:
    static constexpr int kDepthLimit = 128;

    // Reads a text held in memory.
    explicit JsonReader(std::string_view text);
    // Reads an open file from its current place through a 64 KiB buffer; a failed read fails the text.
    explicit JsonReader(int fd);
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    enum class Kind : std::uint8_t { Object, Array, String, Number, Literal, None };
    // What the next value is (white space passed); None at the end or before a byte no value starts with.
    Kind next();
    bool next_is_null();

    // An object: `member(key)` is called for each member with the reader before its value, which it must
    // read or skip, returning false to fail. A key given twice fails the object.
    template <class Member>
    bool object(Member&& member);
    // An array: `element()` is called before each element, which it must read or skip.
    template <class Element>
    bool array(Element&& element);

    bool string(std::string& out);
    // A number written as an unsigned integer that fits the type (no sign, fraction or exponent).
    bool u64(std::uint64_t& out);
    bool u32(std::uint32_t& out);
    bool null();
    bool boolean(bool& out);
    // Any value, checked as thoroughly as the others, nothing built.
    bool skip();
    // Any value, built as ordered JSON (numbers as the JSON library reads them).
    bool value(llm::Json& out);
    // Only white space left.
    bool at_end();

    bool failed() const { return failed_; }

  private:
    bool fail() {
        failed_ = true;
        return false;
    }
    bool refill();
    // The next byte without taking it; -1 at the end of the text.
    int peek() { return p_ < end_ || refill() ? static_cast<unsigned char>(*p_) : -1; }
    int take() { return p_ < end_ || refill() ? static_cast<unsigned char>(*p_++) : -1; }
    int peek_token();  // white space passed
    bool expect(char c);
    bool enter();
    void leave() { --depth_; }
    bool literal(std::string_view word);
    bool number_text(std::string& out);
    template <bool Keep>
    bool string_body(std::string& out);
    bool multibyte(int lead, std::string& out, bool keep);
    bool escape(std::string& out, bool keep);
    bool hex4(std::uint32_t& out);
    bool skip_container(int open);

    bool begin(char open);
    // Passes the comma before a member or element that is not the first; `done` when `close` ends the
    // object or array instead.
    bool next_member(char close, bool first, bool& done);
    // Reads the next key and its colon; `done` when the object ended instead.
    bool next_key(std::string& key, bool first, bool& done);

    // The keys of one open object, for the check that none comes twice.
    class Keys {
      public:
        bool add(const std::string& key);

      private:
        std::vector<std::string> few_;
        std::unordered_set<std::string> many_;
    };

    const char* p_ = nullptr;
    const char* end_ = nullptr;
    int fd_ = -1;
    std::string buffer_;
    int depth_ = 0;
    bool failed_ = false;
};

template <class Member>
bool JsonReader::object(Member&& member) {
    if (!begin('{')) return false;
    Keys keys;
    std::string key;
    bool done = false;
    for (bool first = true;; first = false) {
        if (!next_key(key, first, done)) return false;
        if (done) break;
        if (!keys.add(key)) return fail();
        if (!member(key)) return fail();
    }
    leave();
    return true;
}

template <class Element>
bool JsonReader::array(Element&& element) {
    if (!begin('[')) return false;
    bool done = false;
    for (bool first = true;; first = false) {
        if (!next_member(']', first, done)) return false;
        if (done) break;
        if (!element()) return fail();
    }
    leave();
    return true;
}

}  // namespace ostrel_agent::store
