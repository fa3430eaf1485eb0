/*
 * Puts Markdown blocks together, keeps them within a byte budget and rewrites picture lines as
 * notes. `Room::add` charges each block its text and two more bytes, the most that `join` puts
 * before it. The joined text therefore stays within the room its blocks were charged to.
 */
#include "ostrel_content/docx/converted.hpp"

#include <utility>

#include "ostrel_content/docx/space.hpp"

namespace ostrel_content::docx {

std::string join(const std::vector<Block>& blocks) {
    std::string out;
    join(blocks, out);
    return out;
}

void join(const std::vector<Block>& blocks, std::string& out) {
    std::size_t size = 0;
    for (const Block& b : blocks) size += b.text.size() + 2;
    out.reserve(out.size() + size);
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Measured from `start`, so text already in `out` brings no separator before the first
        // block.
        if (out.size() > start) out += (blocks[i].tight && i > 0 && blocks[i - 1].tight) ? "\n" : "\n\n";
        out += blocks[i].text;
    }
    if (out.size() > start) out += '\n';
}

void Room::add(std::vector<Block>& blocks, Block block) {
    const std::size_t need = block.text.size() + 2;
    // Testing before subtracting keeps the unsigned `left` from wrapping. With 10 bytes left, a
    // text of 8 fits and one of 9 sets `cut`.
    if (cut || need > left) {
        cut = true;
        return;
    }
    left -= need;
    blocks.push_back(std::move(block));
}

std::string Converted::without_pictures() const {
    std::string out;
    out.reserve(markdown.size());
    std::string_view rest = markdown;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = lf == std::string_view::npos ? rest : rest.substr(0, lf + 1);
        rest.remove_prefix(line.size());
        const std::string_view text = trim_end(line);
        if (text.size() > 2 && text.starts_with("![") && text.ends_with(')')) {
            // Drops the leading "![" and the closing parenthesis: "![a](b.png)" leaves "a](b.png",
            // split at "](" into description and name.
            const std::string_view inner = text.substr(2, text.size() - 3);
            const std::size_t mid = inner.find("](");
            if (mid != std::string_view::npos) {
                std::string_view shown = trim(inner.substr(0, mid));
                if (is_blank(shown)) shown = inner.substr(mid + 2);
                out += "*(picture: ";
                out += shown;
                out += ")*\n";
                continue;
            }
        }
        out += line;
    }
    return out;
}

}  // namespace ostrel_content::docx
