#include "ostrel_content/xml/reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "utf8kit/utf8.hpp"

namespace ostrel_content::xml {
namespace {

// What each byte is inside a tag, one look-up instead of a chain of comparisons per byte read.
enum : std::uint8_t { kSpace = 1, kEndsName = 2, kBadFirst = 4 };

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (const unsigned char c : std::string_view(" \t\n\r")) t[c] |= kSpace | kEndsName | kBadFirst;
    for (const unsigned char c : std::string_view("/>=<\"'")) t[c] |= kEndsName | kBadFirst;
    for (const unsigned char c : std::string_view("&!?-.0123456789")) t[c] |= kBadFirst;
    return t;
}();

bool is_space(char c) {
    return kByteClass[static_cast<unsigned char>(c)] & kSpace;
}

// Ends a name inside a tag.
bool ends_name(char c) {
    return kByteClass[static_cast<unsigned char>(c)] & kEndsName;
}

bool bad_first(char c) {
    return kByteClass[static_cast<unsigned char>(c)] & kBadFirst;
}

bool is_xml_char(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

enum class Ref { Decoded, Unknown, Bad };

// Reads the reference that starts at raw[i] == '&'; on Decoded or Unknown `i` moves past its ";".
Ref reference(std::string_view raw, std::size_t& i, std::string& out) {
    // A reference is short: the ";" is looked for nearby only, so text full of "&" stays linear.
    const std::size_t near = raw.substr(i + 1, 40).find(';');
    if (near == std::string_view::npos || near == 0) return Ref::Bad;
    const std::size_t semi = i + 1 + near;
    const std::string_view body = raw.substr(i + 1, semi - i - 1);
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return Ref::Bad;
        std::uint32_t cp = 0;
        for (const char c : digits) {
            std::uint32_t d;
            if (c >= '0' && c <= '9') {
                d = static_cast<std::uint32_t>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return Ref::Bad;
            }
            cp = cp * (hex ? 16 : 10) + d;
        }
        if (!is_xml_char(cp)) return Ref::Bad;
        utf8kit::append(out, cp);
        i = semi + 1;
        return Ref::Decoded;
    }
    for (const char c : body) {
        if (ends_name(c) || c == '&') return Ref::Bad;
    }
    char c = 0;
    if (body == "lt")
        c = '<';
    else if (body == "gt")
        c = '>';
    else if (body == "amp")
        c = '&';
    else if (body == "quot")
        c = '"';
    else if (body == "apos")
        c = '\'';
    i = semi + 1;
    if (c == 0) return Ref::Unknown;
    out += c;
    return Ref::Decoded;
}

// Text content: references decoded, other entities dropped, line ends normalised to "\n" as XML asks.
// A "&" that starts no reference stays as it is.
std::string_view decode_text(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    while (i < raw.size() && raw[i] != '&' && raw[i] != '\r') ++i;
    if (i == raw.size()) return raw;
    out.assign(raw.substr(0, i));
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '&') {
            if (reference(raw, i, out) == Ref::Bad) {
                out += '&';
                ++i;
            }
        } else if (c == '\r') {
            out += '\n';
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

const Attr* Event::find(std::string_view qname) const {
    for (const Attr& a : attrs) {
        if (a.name == qname) return &a;
    }
    return nullptr;
}

std::optional<std::string_view> value(std::string_view raw, std::string& scratch) {
    std::size_t i = 0;
    while (i < raw.size() && raw[i] != '&' && raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') ++i;
    if (i == raw.size()) return raw;
    scratch.assign(raw.substr(0, i));
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '&') {
            if (reference(raw, i, scratch) != Ref::Decoded) return std::nullopt;
        } else {
            scratch += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
            ++i;
        }
    }
    return std::string_view(scratch);
}

std::string_view text(std::string_view raw, std::string& scratch) {
    return decode_text(raw, scratch);
}

std::expected<Event, Error> Reader::fail(const char* what, std::size_t at) {
    error_ = Error{what, base_ + at};
    return std::unexpected(*error_);
}

std::expected<Event, Error> Reader::next() {
    // One result object, returned from every path, so that the event is built in place rather than copied
    // out of a temporary (a copy per event was a sixth of reading a large sheet).
    const bool streamed = source_ && !error_ && !done_;
    std::size_t at = pos_;
    std::expected<Event, Error> ev = step();
    // A construct cut by the end of what has arrived reads as an error, an end or a text running to the
    // end: it is read again once more of the text is there. A real error repeats until the text ends.
    while (streamed) {
        const bool cut = !ev || ev->type == Event::Eof || (ev->type == Event::Text && pos_ == in_.size());
        if (drained_ || !cut) break;
        // A real error mid-text would otherwise pull in the whole rest of the text before it is reported.
        if (in_.size() - at >= kMaxPiece) {
            if (ev) ev = fail("a tag or text run longer than the reader holds", at);
            break;
        }
        error_.reset();
        done_ = false;
        pos_ = at;
        if (!refill()) {
            ev = fail("the text could not be read", pos_);
            break;
        }
        at = pos_;
        ev = step();
    }
    return ev;
}

std::optional<std::string_view> Reader::peek(std::string_view until, std::size_t most) {
    if (error_ || done_) return std::nullopt;
    most = std::min(most, kMaxPiece);
    for (;;) {
        // Only as far as `until` may start: text beyond is neither searched nor read in.
        const std::string_view ahead = in_.substr(pos_, most + until.size());
        if (const void* at = memmem(ahead.data(), ahead.size(), until.data(), until.size())) {
            return ahead.substr(0, static_cast<std::size_t>(static_cast<const char*>(at) - ahead.data()));
        }
        if (ahead.size() == most + until.size() || !source_ || drained_) return std::nullopt;
        if (!refill()) {
            fail("the text could not be read", pos_);
            return std::nullopt;
        }
    }
}

std::optional<std::string_view> Reader::ahead(std::size_t least) {
    if (error_ || done_) return std::nullopt;
    while (in_.size() - pos_ < least && source_ && !drained_) {
        if (!refill()) {
            fail("the text could not be read", pos_);
            return std::nullopt;
        }
    }
    return in_.substr(pos_);
}

bool Reader::refill() {
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        base_ += pos_;
        pos_ = 0;
    }
    // At least as much again as is held, so a long construct costs linear time over its retries.
    const std::size_t want = std::max(chunk_, buffer_.size());
    const std::size_t had = buffer_.size();
    std::optional<std::size_t> n;
    // The new bytes are written straight into the room made for them, never cleared first.
    buffer_.resize_and_overwrite(had + want, [&](char* data, std::size_t) {
        n = source_->read(data + had, want);
        return had + (n ? std::min(*n, want) : 0);
    });
    in_ = buffer_;
    if (!n) return false;
    if (*n == 0) drained_ = true;
    return true;
}

std::expected<Event, Error> Reader::step() {
    if (error_) return std::unexpected(*error_);
    if (done_) return Event{};
    while (pos_ < in_.size()) {
        if (in_[pos_] != '<') {
            const void* lt = std::memchr(in_.data() + pos_, '<', in_.size() - pos_);
            const std::size_t end =
                lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - in_.data()) : in_.size();
            Event ev;
            ev.type = Event::Text;
            ev.text = decode_text(in_.substr(pos_, end - pos_), scratch_);
            pos_ = end;
            return ev;
        }
        if (pos_ + 1 >= in_.size()) return fail("unterminated tag", pos_);
        const char c = in_[pos_ + 1];
        if (c == '/') return end_tag();
        if (c == '!') {
            auto ev = markup();
            if (!ev || ev->type != Event::Eof) return ev;
            continue;  // a comment or a DOCTYPE: nothing to report
        }
        if (c == '?') {
            const std::size_t at = pos_;
            if (!skip_past("?>")) return fail("unterminated processing instruction", at);
            continue;
        }
        return tag();
    }
    if (!open_.empty()) return fail("element not closed at the end of the input", pos_);
    done_ = true;
    return Event{};
}

std::expected<Event, Error> Reader::tag() {
    const std::size_t at = pos_;
    const std::size_t n = in_.size();
    std::size_t p = pos_ + 1;
    if (p >= n || bad_first(in_[p])) return fail("bad element name", p);
    const std::size_t name_start = p;
    while (p < n && !ends_name(in_[p])) ++p;
    Event ev;
    ev.name = in_.substr(name_start, p - name_start);
    attrs_.clear();
    for (;;) {
        while (p < n && is_space(in_[p])) ++p;
        if (p >= n) return fail("unterminated tag", at);
        const char c = in_[p];
        if (c == '>') {
            ev.type = Event::Start;
            ++p;
            break;
        }
        if (c == '/') {
            if (p + 1 < n && in_[p + 1] == '>') {
                ev.type = Event::Empty;
                p += 2;
                break;
            }
            ++p;  // a stray "/": passed over
            continue;
        }
        if (c == '<') return fail("\"<\" inside a tag", p);
        if (c == '"' || c == '\'' || c == '=') {
            // No name before it: the malformed attribute is skipped together with a quoted value.
            if (c != '=') {
                const void* q = std::memchr(in_.data() + p + 1, c, n - p - 1);
                if (!q) return fail("unterminated tag", at);
                p = static_cast<std::size_t>(static_cast<const char*>(q) - in_.data());
            }
            ++p;
            continue;
        }
        const std::size_t a = p;
        while (p < n && !ends_name(in_[p])) ++p;
        const std::string_view name = in_.substr(a, p - a);
        while (p < n && is_space(in_[p])) ++p;
        if (p >= n) return fail("unterminated tag", at);
        if (in_[p] != '=') continue;  // a name without value: skipped
        ++p;
        while (p < n && is_space(in_[p])) ++p;
        if (p >= n) return fail("unterminated tag", at);
        const char q = in_[p];
        if (q != '"' && q != '\'') {
            while (p < n && !is_space(in_[p]) && in_[p] != '>' && in_[p] != '/') ++p;  // unquoted: skipped
            continue;
        }
        const void* close = std::memchr(in_.data() + p + 1, q, n - p - 1);
        if (!close) return fail("unterminated tag", at);
        const std::size_t v_end = static_cast<std::size_t>(static_cast<const char*>(close) - in_.data());
        if (!bad_first(name[0])) attrs_.push_back(Attr{name, in_.substr(p + 1, v_end - p - 1)});
        p = v_end + 1;
    }
    if (open_.size() >= kMaxDepth) return fail("elements nested too deep", at);
    if (ev.type == Event::Start) {
        open_.push_back(open_names_.size());
        open_names_ += ev.name;
    }
    ev.attrs = attrs_;
    pos_ = p;
    return ev;
}

std::expected<Event, Error> Reader::end_tag() {
    const std::size_t at = pos_;
    const std::size_t n = in_.size();
    std::size_t p = pos_ + 2;
    const std::size_t name_start = p;
    while (p < n && !ends_name(in_[p])) ++p;
    const std::string_view name = in_.substr(name_start, p - name_start);
    while (p < n && is_space(in_[p])) ++p;
    if (p >= n || in_[p] != '>') return fail("unterminated end tag", at);
    if (open_.empty() || std::string_view(open_names_).substr(open_.back()) != name) {
        return fail("end tag does not match its start tag", at);
    }
    open_names_.resize(open_.back());
    open_.pop_back();
    pos_ = p + 1;
    Event ev;
    ev.type = Event::End;
    ev.name = name;
    return ev;
}

// "<!" constructs: a comment or a DOCTYPE gives an Eof-typed placeholder that `next` passes over.
std::expected<Event, Error> Reader::markup() {
    const std::size_t at = pos_;
    const std::string_view rest = in_.substr(pos_);
    if (rest.starts_with("<!--")) {
        pos_ += 4;
        if (!skip_past("-->")) return fail("unterminated comment", at);
        return Event{};
    }
    if (rest.starts_with("<![CDATA[")) {
        const std::size_t end = in_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return fail("unterminated CDATA section", at);
        Event ev;
        ev.type = Event::Cdata;
        ev.text = in_.substr(pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
        return ev;
    }
    if (rest.starts_with("<!DOCTYPE")) {
        if (!skip_doctype()) return fail("unterminated DOCTYPE", at);
        return Event{};
    }
    return fail("unknown markup after \"<!\"", at);
}

bool Reader::skip_past(std::string_view terminator) {
    const std::size_t end = in_.find(terminator, pos_);
    if (end == std::string_view::npos) return false;
    pos_ = end + terminator.size();
    return true;
}

// The declaration is passed over as a whole; nothing in its internal subset is read, declared or loaded.
bool Reader::skip_doctype() {
    std::size_t p = pos_ + 9;
    bool subset = false;
    const std::size_t n = in_.size();
    while (p < n) {
        const char c = in_[p];
        if (c == '"' || c == '\'') {
            const void* q = std::memchr(in_.data() + p + 1, c, n - p - 1);
            if (!q) return false;
            p = static_cast<std::size_t>(static_cast<const char*>(q) - in_.data()) + 1;
        } else if (subset && in_.substr(p).starts_with("<!--")) {
            const std::size_t end = in_.find("-->", p + 4);
            if (end == std::string_view::npos) return false;
            p = end + 3;
        } else if (subset && in_.substr(p).starts_with("<?")) {
            const std::size_t end = in_.find("?>", p + 2);
            if (end == std::string_view::npos) return false;
            p = end + 2;
        } else if (c == '[' && !subset) {
            subset = true;
            ++p;
        } else if (c == ']' && subset) {
            subset = false;
            ++p;
        } else if (c == '>' && !subset) {
            pos_ = p + 1;
            return true;
        } else {
            ++p;
        }
    }
    return false;
}

}  // namespace ostrel_content::xml
