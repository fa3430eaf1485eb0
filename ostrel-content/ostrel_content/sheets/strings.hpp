// Strings of Office Open XML workbooks: the shared-string table (plain and rich strings, phonetic runs left
// out) and the "_xHHHH_" escapes that carry characters XML cannot.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::sheets {

// "_x000D_" and the like become their character; "_x005F_" is the escaped underscore itself, so
// "_x005F_x000D_" stays "_x000D_". Anything else (lower-case "_x000d_" included) stays as written.
void unescape_into(std::string_view text, std::string& out);

// Collects the text of one string item ("si" in the table, "is" in a cell): every "t" outside phonetic
// ("rPh") runs, in order. Fed the events inside the item.
class StringItem {
  public:
    void feed(const xml::Event& ev);
    // The text, unescaped; the collector is empty again after it.
    std::string take();

  private:
    std::string raw_;
    std::size_t depth_t_ = 0;
    std::size_t depth_phonetic_ = 0;
};

// The shared-string table read from an XML source; none when the part is not well-formed, over its budget
// or holds a string that is not UTF-8.
std::optional<std::vector<std::string>> shared_strings(xml::Reader& reader);

}  // namespace ostrel_content::sheets
