#include "ostrel_tui/editor/clip.hpp"

#include <utility>

namespace ostrel_tui::editor {

namespace {

constexpr std::string_view base64_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void base64_into(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                  static_cast<unsigned char>(bytes[i + 2]));
        out += base64_alphabet[n >> 18 & 63];
        out += base64_alphabet[n >> 12 & 63];
        out += base64_alphabet[n >> 6 & 63];
        out += base64_alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return;
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += base64_alphabet[n >> 18 & 63];
    out += base64_alphabet[n >> 12 & 63];
    out += rest == 2 ? base64_alphabet[n >> 6 & 63] : '=';
    out += '=';
}

// Queues the write of a text, or counts it refused when it is too large to send.
void send(ClipIn& in, std::string_view text) {
    if (text.size() > osc52_max_text) {
        ++in.refused;
        return;
    }
    in.queue.push_back(osc52(text));
}

// What each editor state holds: a way to the shared clipboard.
class EditorClip final : public tevrol::clipboard::ClipboardTrait {
  public:
    explicit EditorClip(Clip clip) : clip_(std::move(clip)) {}
    void set_text(std::string text) override { clip_.set_text(std::move(text)); }
    std::string get_text() override { return clip_.get_text(); }
    bool charwise() override { return clip_.charwise(); }

  private:
    Clip clip_;
};

}  // namespace

std::string osc52(std::string_view text) {
    std::string out = "\x1b]52;c;";
    out.reserve(out.size() + (text.size() + 2) / 3 * 4 + 1);
    base64_into(out, text);
    out += '\a';
    return out;
}

Clip::Clip() : in_(std::make_shared<Cell<ClipIn>>(ClipIn{})) {}

void Clip::copy(std::string text) {
    auto in = in_->borrow_mut();
    send(*in, text);
    in->text = std::move(text);
    in->charwise = true;
}

void Clip::set_text(std::string text) {
    auto in = in_->borrow_mut();
    if (!in->quiet) {
        if (text.starts_with('\n')) {
            std::string line = text.substr(1);
            line += '\n';
            send(*in, line);
        } else {
            send(*in, text);
        }
    }
    in->text = std::move(text);
    in->charwise = false;
}

std::string Clip::get_text() const {
    auto in = in_->borrow();
    std::string out;
    out.reserve(in->text.size());
    const std::string& t = in->text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
        out += t[i];
    }
    return out;
}

bool Clip::charwise() const {
    return in_->borrow()->charwise;
}

void Clip::set_quiet(bool quiet) {
    in_->borrow_mut()->quiet = quiet;
}

std::vector<std::string> Clip::take_queue() {
    return std::exchange(in_->borrow_mut()->queue, {});
}

std::size_t Clip::take_refused() {
    return std::exchange(in_->borrow_mut()->refused, 0);
}

std::unique_ptr<tevrol::clipboard::ClipboardTrait> Clip::for_editor() const {
    return std::make_unique<EditorClip>(*this);
}

}  // namespace ostrel_tui::editor
