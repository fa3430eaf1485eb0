/*
 * Appends JSON text to a caller's string, so that nested calls share one buffer. write_value picks
 * the form by the kind held and calls itself for elements and members, passing a depth one greater
 * each time. Numbers are written so that their kind survives being read again: integers bare,
 * finite doubles with a point or an exponent.
 */
#include "ostrel_core/canvas/json_write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "ostrel_core/text/json_escape.hpp"

namespace ostrel_core::canvas {

namespace {

void write_double(std::string& out, double d) {
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    if (d == 0) {
        // d == 0 holds for both zeros, so only the sign bit tells them apart.
        out += std::signbit(d) ? "-0.0" : "0.0";
        return;
    }
    // The shortest digits that read back to the same double, then laid out by the exponent.
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at)) {
        if (c != '.') digits += c;
    }
    // The exponent comes as "+03" or "-05"; atoi takes both the sign and the padding, but needs
    // the terminated copy.
    int e = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
    if (e >= -5 && e <= 15) {
        if (e < 0) {
            out += "0.";
            // For 0.00001 the digits are "1" and e is -5, so four zeros go between the point and
            // the 1.
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += digits;
            return;
        }
        // Digits before the point. 1234.5 has digits "12345" and e = 3, so four go before the
        // point and "5" after it. 100.0 has only "1" and is padded with two zeros.
        std::size_t whole = static_cast<std::size_t>(e) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
            // Without the point the number would read back as an integer.
            out += ".0";
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += e < 0 ? "e-" : "e+";
    // Written from the int, which drops the padding: 1.5e-06 comes out as 1.5e-6.
    out += std::to_string(std::abs(e));
}

template <class Int>
void write_int(std::string& out, Int i) {
    // Enough for the longest 64-bit integer, 20 characters with its sign.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, res.ptr);
}

}  // namespace

void write_string(std::string& out, std::string_view s) {
    out += '"';
    // Start of the stretch not yet written; it is appended whole when a character needs an escape,
    // and once more at the end.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, plain, i - plain);
        plain = i + 1;
        text::append_json_escape(out, c);
    }
    out.append(s, plain);
    out += '"';
}

void write_number(std::string& out, const Number& n) {
    if (const auto* u = std::get_if<std::uint64_t>(&n)) {
        write_int(out, *u);
    } else if (const auto* i = std::get_if<std::int64_t>(&n)) {
        write_int(out, *i);
    } else {
        write_double(out, std::get<double>(n));
    }
}

void write_break(std::string& out, std::size_t depth) {
    out += '\n';
    out.append(depth * 2, ' ');
}

void write_value(std::string& out, const Value& v, std::size_t depth) {
    // One call operator for each kind a value can hold, so a kind added to the variant does not
    // compile until it is handled here.
    struct Writer {
        std::string& out;
        std::size_t depth;
        void operator()(std::nullptr_t) const { out += "null"; }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(const Number& n) const { write_number(out, n); }
        void operator()(const std::string& s) const { write_string(out, s); }
        void operator()(const Array& a) const {
            if (a.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (i > 0) out += ',';
                write_break(out, depth + 1);
                write_value(out, a[i], depth + 1);
            }
            // The closing bracket goes back to the indentation of the line that opened the array.
            write_break(out, depth);
            out += ']';
        }
        void operator()(const Object& given) const {
            // Keys come out in ascending byte order even from an object built out of order.
            Object sorted;
            const bool in_order = std::is_sorted(
                given.begin(), given.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
            if (!in_order) {
                // The object given is const, so it is copied, and only when its order is wrong.
                sorted = given;
                sort_members(sorted);
            }
            const Object& o = in_order ? given : sorted;
            if (o.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            for (std::size_t i = 0; i < o.size(); ++i) {
                if (i > 0) out += ',';
                write_break(out, depth + 1);
                write_string(out, o[i].key);
                out += ": ";
                write_value(out, o[i].value, depth + 1);
            }
            write_break(out, depth);
            out += '}';
        }
    };
    std::visit(Writer{out, depth}, v.v);
}

}  // namespace ostrel_core::canvas
