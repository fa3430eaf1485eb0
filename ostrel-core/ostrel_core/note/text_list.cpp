/*
 * Builds and edits a list of texts stored as one run of bytes plus the end offset of each. The
 * constructors and `replace` total the sizes, reserve once, then append. All adding goes through
 * `push_back`, which keeps the ends within 32 bits.
 */
#include "ostrel_core/note/text_list.hpp"

#include <limits>

namespace ostrel_core::note {

TextList::TextList(std::initializer_list<std::string_view> texts) {
    std::size_t bytes = 0;
    for (std::string_view t : texts) bytes += t.size();
    reserve(texts.size(), bytes);
    for (std::string_view t : texts) push_back(t);
}

TextList::TextList(const std::vector<std::string>& texts) {
    std::size_t bytes = 0;
    for (const std::string& t : texts) bytes += t.size();
    reserve(texts.size(), bytes);
    for (const std::string& t : texts) push_back(t);
}

void TextList::reserve(size_type count, size_type bytes) {
    ends_.reserve(ends_.size() + count);
    bytes_.reserve(bytes_.size() + bytes);
}

void TextList::push_back(std::string_view text) {
    // The subtraction cannot wrap, as the bytes held never pass 4294967295. A text left out gets
    // no end either, so later texts move down an index.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size()) return;
    bytes_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

// Needs lo <= hi <= size(). With ends 3, 5, 9, replacing [1, 2) drops bytes 3 and 4. Building a
// separate list lets `with` be this list itself.
void TextList::replace(size_type lo, size_type hi, const TextList& with) {
    const std::uint32_t from = lo == 0 ? 0 : ends_[lo - 1];
    const std::uint32_t to = hi == 0 ? 0 : ends_[hi - 1];
    TextList out;
    out.reserve(size() - (hi - lo) + with.size(), bytes_.size() - (to - from) + with.bytes_.size());
    for (size_type i = 0; i < lo; ++i) out.push_back((*this)[i]);
    for (std::string_view t : with) out.push_back(t);
    for (size_type i = hi; i < size(); ++i) out.push_back((*this)[i]);
    *this = std::move(out);
}

}  // namespace ostrel_core::note
