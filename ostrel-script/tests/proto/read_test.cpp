// Reading wire lines: every framing and payload rule, both directions, as a table of lines and what they
// read as (the message written back, or none).
#include <gtest/gtest.h>

#include <string>

#include "ostrel_script/proto/proto.hpp"

namespace proto_read_test {

using namespace ostrel_script::proto;

// Both directions share this form. "" can stand for no message because a message written back is
// never empty.
struct Case {
    std::string line;
    std::string read;  // the message written back without its "\n"; "" for no message
};

// Reads the line as the app does and writes the message again, so the tables compare one normal
// form: white space gone, lists turned into named members, a missing error written as null.
std::string from_worker(const std::string& line) {
    auto m = read_from_worker(line);
    if (!m) return "";
    std::string out = line_of(*m);
    // line_of ends its line with a line feed, which the tables leave out.
    out.pop_back();
    return out;
}

// The same round trip for the other direction. Each reader takes just its own direction's
// messages: a "start" is none for from_worker, and an "out" is none here.
std::string to_worker(const std::string& line) {
    auto m = read_to_worker(line);
    if (!m) return "";
    std::string out = line_of(*m);
    out.pop_back();
    return out;
}

TEST(WireRead, FromWorkerLines) {
    // Integers keep their exact value up to 18446744073709551615 and down to -9223372036854775808;
    // one step further either way they become floats, written with ".0". The integer -0 becomes 0,
    // but -0.0 keeps its sign. Too small a number becomes zero (1e-400 is 0.0), while 1e400 has no
    // finite value and refuses the line. The line ending in a zero byte is built with its length,
    // 12, since a plain C string would stop before that byte.
    const Case cases[] = {
        {R"({"out":"a"})", R"({"out":"a"})"},
        {" \t\r\n{ \"out\" : \"a\" } \r\n\t ", R"({"out":"a"})"},
        {R"({"out":"a"} {"out":"b"})", ""},
        {R"({"out":"a"}x)", ""},
        {R"({"out":"a"},)", ""},
        {R"("out")", ""},
        {R"({})", ""},
        {R"([])", ""},
        {R"(null)", ""},
        {"", ""},
        {R"({"out":"a","done":{}})", ""},
        {R"({"out":"a","out":"b"})", ""},
        {R"({"OUT":"a"})", ""},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":1,"seconds":1}}})", ""},
        {R"({"out":1})", ""},
        {R"({"out":["a"]})", ""},
        {R"({"\u006fut":"a"})", R"({"out":"a"})"},
        // done: error missing or null is none; unknown members skipped; a member twice is no message.
        {R"({"done":{}})", R"({"done":{"error":null}})"},
        {R"({"done":[null]})", R"({"done":{"error":null}})"},
        {R"({"done":["x"]})", R"({"done":{"error":"x"}})"},
        {R"({"done":[]})", ""},
        {R"({"done":[null,null]})", ""},
        {R"({"done":{"error":"x","more":1}})", R"({"done":{"error":"x"}})"},
        {R"({"done":{"more":{"deep":[1,{"a":null}]},"error":"x"}})", R"({"done":{"error":"x"}})"},
        {R"({"done":{"more":{"bad":}},"error":"x"}})", ""},
        {R"({"done":{"error":"x","error":"y"}})", ""},
        {R"({"done":{"error":null,"error":null}})", ""},
        {R"({"done":{"error":5}})", ""},
        {R"({"done":{"error":nul}})", ""},
        {R"({"done":null})", ""},
        {R"({"done":"x"})", ""},
        // call: object in any order or list of exactly three; kwargs keep the later of a key twice.
        {R"({"call":["notes",[],{}]})", R"({"call":{"name":"notes","args":[],"kwargs":{}}})"},
        {R"({"call":{"name":"notes","args":[]}})", ""},
        {R"({"call":{"kwargs":{"b":1,"a":2},"args":[1,"x"],"name":"read"}})",
         R"({"call":{"name":"read","args":[1,"x"],"kwargs":{"a":2,"b":1}}})"},
        {R"({"call":{"name":"x","args":[],"kwargs":{"k":1,"k":2}}})",
         R"({"call":{"name":"x","args":[],"kwargs":{"k":2}}})"},
        {R"({"call":{"name":"x","args":[{"k":1,"k":[2]}],"kwargs":{}}})",
         R"({"call":{"name":"x","args":[{"k":[2]}],"kwargs":{}}})"},
        {R"({"call":{"name":"x","name":"y","args":[],"kwargs":{}}})", ""},
        {R"({"call":{"name":"x","args":[],"args":[],"kwargs":{}}})", ""},
        {R"({"call":{"name":"x","args":{},"kwargs":{}}})", ""},
        {R"({"call":{"name":"x","args":[],"kwargs":[]}})", ""},
        {R"({"call":{"name":"x","args":[],"kwargs":null}})", ""},
        {R"({"call":{"name":1,"args":[],"kwargs":{}}})", ""},
        {R"({"call":["x",[],{},1]})", ""},
        {R"({"call":["x",[]]})", ""},
        {R"({"call":["x",[],{},]})", ""},
        {R"({"call":{"name":"x","args":[1,],"kwargs":{}}})", ""},
        // texts: UTF-8 checked, escapes decoded, surrogates paired.
        {"{\"out\":\"\xff\"}", ""},
        {"{\"out\":\"\xc0\xaf\"}", ""},
        {"{\"out\":\"\xe0\x80\xaf\"}", ""},
        {"{\"out\":\"\xed\xa0\x80\"}", ""},
        {"{\"out\":\"\xf4\x90\x80\x80\"}", ""},
        {"{\"out\":\"\xc3\"}", ""},
        {"{\"out\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}",
         "{\"out\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}"},
        {R"({"out":"\ud800"})", ""},
        {R"({"out":"\udc00"})", ""},
        {R"({"out":"\ud800\u0041"})", ""},
        {R"({"out":"\ud83d\ude00"})", "{\"out\":\"\xf0\x9f\x98\x80\"}"},
        {R"({"out":"\u00e9\u001F\/\b\f\n\r\t\"\\"})",
         "{\"out\":\"\xc3\xa9\\u001f/\\b\\f\\n\\r\\t\\\"\\\\\"}"},
        {R"({"out":"\u0000"})", R"({"out":"\u0000"})"},
        {R"({"out":"a\\"})", R"({"out":"a\\"})"},
        {R"({"out":"\\\"\\\\"})", R"({"out":"\\\"\\\\"})"},
        {R"({"out":"eight by\u00e9tes and a quote at the very end\""})",
         "{\"out\":\"eight by\xc3\xa9tes and a quote at the very end\\\"\"}"},
        {R"({"out":"\x"})", ""},
        {R"({"out":"\u12"})", ""},
        {"{\"out\":\"a\tb\"}", ""},
        {"{\"out\":\"a\nb\"}", ""},
        {"{\"out\":\"a\x7f\"}", "{\"out\":\"a\x7f\"}"},
        {R"({"out":"a)", ""},
        {std::string("{\"out\":\"a\"}\0", 12), ""},
        // numbers: integers stay integers while 64 bits hold them, then floats; too large is none.
        {R"({"call":["x",[0,-0,1.0,-0.0,1e300,1E2,0.1,-1.5e-3],{}]})",
         R"({"call":{"name":"x","args":[0,0,1.0,-0.0,1e+300,100.0,0.1,-0.0015],"kwargs":{}}})"},
        {R"({"call":["x",[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809],{}]})",
         R"({"call":{"name":"x","args":[18446744073709551615,18446744073709551616.0,-9223372036854775808,-9223372036854775808.0],"kwargs":{}}})"},
        {R"({"call":["x",[1e-400,-1e-400,0.0000e999999999999],{}]})",
         R"({"call":{"name":"x","args":[0.0,-0.0,0.0],"kwargs":{}}})"},
        {R"({"call":["x",[1e400],{}]})", ""},
        {R"({"call":["x",[-123456789e305],{}]})", ""},
        {R"({"call":["x",[01],{}]})", ""},
        {R"({"call":["x",[1.],{}]})", ""},
        {R"({"call":["x",[.5],{}]})", ""},
        {R"({"call":["x",[1e],{}]})", ""},
        {R"({"call":["x",[-],{}]})", ""},
        {R"({"call":["x",[+1],{}]})", ""},
        {R"({"call":["x",[NaN],{}]})", ""},
        {R"({"call":["x",[Infinity],{}]})", ""},
        {R"({"call":["x",[true,false,null,tru],{}]})", ""},
        {R"({"call":["x",[true,false,null],{}]})",
         R"({"call":{"name":"x","args":[true,false,null],"kwargs":{}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(from_worker(c.line), c.read);
    }
}

// A "start" may come as named members in any order or as a list in the fixed order path, source,
// vault, limits, with limits again either an object or the list memory, seconds. Unknown names are
// skipped, but a list must have exactly its length, so a fifth entry, even null, refuses the line.
TEST(WireRead, ToWorkerLines) {
    // Serves both as a line to read and as the expected text, so the list form and the shuffled
    // form must give this same message.
    const std::string start =
        R"({"start":{"path":"a/b.py","source":"print(1)\n","vault":"/v","limits":{"memory":536870912,"seconds":600}}})";
    // Limits are unsigned 64-bit integers: 18446744073709551615 is read, while one more, -1, 1.0
    // and "1" are not. Neither limit has a default. A "return" takes any JSON value, null
    // included, and its object keys come back sorted, whereas the kind and msg of a "raise" must
    // be texts.
    const Case cases[] = {
        {start, start},
        {R"({"start":["a/b.py","print(1)\n","/v",[536870912,600]]})", start},
        {R"({"start":{"limits":{"seconds":600,"memory":536870912,"x":[]},"vault":"/v","y":1,"source":"print(1)\n","path":"a/b.py"}})",
         start},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":18446744073709551615,"seconds":0}}})",
         R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":18446744073709551615,"seconds":0}}})"},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":-1,"seconds":0}}})", ""},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":1.0,"seconds":0}}})", ""},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":18446744073709551616,"seconds":0}}})",
         ""},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":"1","seconds":0}}})", ""},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":{"memory":1}}})", ""},
        {R"({"start":{"path":"a","source":"","vault":"/v","limits":[1]}})", ""},
        {R"({"start":{"path":"a","source":"","vault":"/v"}})", ""},
        {R"({"start":{"path":"a","path":"a","source":"","vault":"/v","limits":[1,1]}})", ""},
        {R"({"start":["a","","/v",[1,1],null]})", ""},
        {R"({"start":{"path":null,"source":"","vault":"/v","limits":[1,1]}})", ""},
        {R"({"return":{"b":1,"a":[true,false,null],"c":{"z":"","y":0.5}}})",
         R"({"return":{"a":[true,false,null],"b":1,"c":{"y":0.5,"z":""}}})"},
        {R"({"return":null})", R"({"return":null})"},
        {R"({"return":"x"})", R"({"return":"x"})"},
        {R"({"return":})", ""},
        {R"({"return":1}{"return":2})", ""},
        {R"({"return":1,"return":1})", ""},
        {R"({"raise":{"kind":"ValueError","msg":"'x' is no path in the vault"}})",
         R"({"raise":{"kind":"ValueError","msg":"'x' is no path in the vault"}})"},
        {R"({"raise":["K","m"]})", R"({"raise":{"kind":"K","msg":"m"}})"},
        {R"({"raise":{"msg":"m","kind":"K","why":null}})", R"({"raise":{"kind":"K","msg":"m"}})"},
        {R"({"raise":{"kind":"K"}})", ""},
        {R"({"raise":{"kind":"K","msg":null}})", ""},
        {R"({"out":"a"})", ""},
        {R"("return")", ""},
    };
    for (const Case& c : cases) {
        // Many lines here differ in one member, so the whole line is the trace.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(to_worker(c.line), c.read);
    }
}

// 127 levels are read, 128 are not, counted from the message's own object wherever the nesting sits.
TEST(WireRead, DepthCountsFromTheMessageObject) {
    // A frame around a run of nested lists: the lists go between before and after, at a place
    // where a free or a skipped value may stand.
    struct Nest {
        std::string before, after;
        int levels_outside;  // levels that the frame itself opens
        bool to_worker;
    };
    // For the kwargs frame the message object, the call object and the kwargs object make 3
    // levels. Two frames put the lists in an unknown member "other", since skipping a value has to
    // count its depth too.
    const Nest nests[] = {
        {R"({"return":)", "}", 1, true},
        {R"({"call":{"name":"x","args":)", R"(,"kwargs":{}}})", 2, false},
        {R"({"call":{"name":"x","args":[],"kwargs":{"k":)", "}}}", 3, false},
        {R"({"done":{"other":)", "}}", 2, false},
        {R"({"raise":{"kind":"K","msg":"m","other":)", "}}", 2, true},
    };
    for (const Nest& n : nests) {
        for (int levels : {127, 128}) {
            // The frame's own levels come off: for kwargs, 127 levels leave 124 lists and 128
            // leave 125.
            const int lists = levels - n.levels_outside;
            // The innermost list is empty, so the depth is exactly the number of opening brackets,
            // and the line is valid JSON but for the limit.
            const std::string line = n.before + std::string(lists, '[') + std::string(lists, ']') + n.after;
            SCOPED_TRACE(n.before + " levels " + std::to_string(levels));
            // The frame decides the reader, because the other one would refuse the line for its
            // name and hide what the depth does.
            const bool read =
                n.to_worker ? read_to_worker(line).has_value() : read_from_worker(line).has_value();
            // One level on each side of the limit, so that a limit moved by one either way fails.
            EXPECT_EQ(read, levels == 127);
        }
    }
    // A hostile line far deeper than any limit is refused without exhausting the stack.
    const std::string deep = R"({"return":)" + std::string(1'000'000, '[');
    // The brackets are never closed, so the line could not be read anyway; what matters is that
    // the reader comes back with an answer.
    EXPECT_FALSE(read_to_worker(deep));
    // A bare value has no message object around it, so its own outermost list is level 1 and all
    // 127 levels are lists. The comparison with nullopt means that a value was read.
    EXPECT_FALSE(read_value(std::string(127, '[') + std::string(127, ']')) == std::nullopt);
    EXPECT_FALSE(read_value(std::string(128, '[') + std::string(128, ']')));
}

}  // namespace proto_read_test
