// Decoding a JSON text, the characters between its quotation marks, as the wire reads it: one decoder for
// whole lines and for the runner's printed text read while its line is still coming in.
#pragma once

namespace ostrel_script::proto::json_text {

enum class Step {
    Closed,  // the closing quotation mark was read
    More,    // the input ended first: from `p` on there may be the start of a character or an escape
    Bad,     // `p` is at bytes that no JSON text holds there
};

// Decodes the text from `p` on, its characters written at `w`, up to and with its closing quotation mark;
// `p` and `w` are left after what was read and written. A character never takes more room written than
// its JSON form takes, and every byte is read before one is written in its place, so `w` may trail `p` in
// the same memory: a text can be decoded where it stands.
Step decode(const char*& p, const char* end, char*& w);

}  // namespace ostrel_script::proto::json_text
