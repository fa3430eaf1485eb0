// Fuzz entry point for text files: the first byte picks the content kind, the rest are the file's bytes.
// Opens them as a document (decoding, pretty form, table) and highlights the text and its form.
// Properties: decoding gives UTF-8 without CR, the pretty form differs from the text, and the tokens
// and their lines keep their invariants.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ostrel_content/code/token.hpp"
#include "ostrel_content/text/doc.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::require;
    if (size == 0) return 0;
    const auto kind = static_cast<std::uint8_t>(data[0] % 16);
    const bool cut = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    auto doc = ostrel_content::text::Doc::open(kind, bytes, cut);
    if (!doc) {
        require(bytes.find('\0') != std::string_view::npos, "only NUL bytes make no text");
        return 0;
    }
    const std::string& text = doc->text;
    require(text.find('\r') == std::string::npos, "no CR in a decoded text");
    for (std::size_t i = 0; i < text.size();) {
        const auto c = ostrel_content::text::char_at(text, i);
        require(c.valid, "decoded text is UTF-8");
        i += c.len;
    }
    require(!doc->pretty || *doc->pretty != text, "a pretty form differs from the text");
    require(doc->table.has_value() == (kind == 5 || kind == 6), "a table for CSV and TSV only");
    const std::string* forms[] = {&text, doc->pretty ? &*doc->pretty : nullptr};
    for (const std::string* shown : forms) {
        if (shown == nullptr) continue;
        const auto spans = ostrel_content::code::spans(kind, *shown);
        fuzz_support::check_spans(*shown, spans);
        fuzz_support::check_lines(*shown, ostrel_content::code::by_line(*shown, spans));
    }
    // The highlighters take any bytes, not only decoded text.
    for (std::uint8_t k : {1, 2, 3}) fuzz_support::check_spans(bytes, ostrel_content::code::spans(k, bytes));
    (void)ostrel_content::text::lines(text);
    return 0;
}
