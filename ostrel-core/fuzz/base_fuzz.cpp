// Fuzz entry point for `.base` files over arbitrary bytes: a base read and written back must read again
// without a read error and write the same text (writing is idempotent); the one-line text of every value
// read is one line of at most 60 characters and "…"; a base changed through `edit_view` and `set_key`
// must round-trip the same way. Where the quick YAML reader takes the text, libyaml's events must give the
// same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/edit.hpp"
#include "ostrel_core/bases/yaml_values.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/yaml/documents.hpp"
#include "ostrel_core/yaml/quick.hpp"

namespace {

using ostrel_core::yaml::Node;

void each_value(const Node& n, std::size_t& seen) {
    if (++seen > 20000) return;
    std::string line = ostrel_core::bases::one_line(n);
    if (ostrel_core::text::char_count(line) > 61 || line.find('\n') != std::string::npos) std::abort();
    for (const Node& item : n.items) each_value(item, seen);
    for (const auto& e : n.entries) {
        each_value(e.key, seen);
        each_value(e.value, seen);
    }
}

void round_trip(const ostrel_core::bases::Base& base) {
    using ostrel_core::bases::Base;
    const std::string once = base.to_text();
    Base again = Base::parse(once);
    if (again.error || again.to_text() != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel_core::bases::Base;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto quick = ostrel_core::yaml::quick_document(text)) {
        auto full = ostrel_core::yaml::documents_from_events(text);
        if (!full || full->size() != 1 || full->front() != *quick) std::abort();
    }
    Base base = Base::parse(text);
    (void)base.errors();
    for (const auto& view : base.views) (void)base.label(view.order.empty() ? "file.name" : view.order[0]);
    std::size_t seen = 0;
    each_value(*base.doc, seen);
    if (base.error) {
        // A base that could not be read is never written back.
        if (base.file_text()) std::abort();
        return 0;
    }
    round_trip(base);
    base.edit_view(size % 3, [&](Node& view) {
        ostrel_core::bases::set_key(view, size % 2 == 0 ? "name" : "limit",
                                    size % 2 == 0
                                        ? std::optional<Node>(Node::string(std::string(text.substr(0, 16))))
                                        : std::optional<Node>(Node::integer(7)));
    });
    if (!base.error) round_trip(base);
    return 0;
}
