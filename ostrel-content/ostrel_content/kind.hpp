// The kind of a file, decided by its name alone: every converter, reader and view chooses by it, and the
// note text model asks it whether an embed is a picture, a PDF, audio or a document.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel_content {

// The kind of a text file; the codes 0 to 6 are the codes of the text kinds.
enum class Lang : std::uint8_t { Plain = 0, Json = 1, Xml = 2, Yaml = 3, Html = 4, Csv = 5, Tsv = 6 };

// The kind of a file: one byte holding its code. Text kinds carry their `Lang` (codes 0 to 6); the others
// are Image 7, Pdf 8, Audio 9 (audio or video), Book 11 (workbooks), Word 12, Slides 13 and Other 14. No
// kind has the code 10.
class Kind {
  public:
    // The variants, in order.
    enum class Tag : std::uint8_t { Image, Pdf, Audio, Text, Book, Word, Slides, Other };

    static const Kind Image;
    static const Kind Pdf;
    static const Kind Audio;
    static const Kind Book;
    static const Kind Word;
    static const Kind Slides;
    static const Kind Other;
    static constexpr Kind Text(Lang lang) { return Kind(static_cast<std::uint8_t>(lang)); }

    // The kind a code stands for; none for 10 and codes past 14.
    static constexpr std::optional<Kind> from_code(std::uint8_t code) {
        if (code == 10 || code > 14) return std::nullopt;
        return Kind(code);
    }

    constexpr std::uint8_t code() const { return code_; }
    constexpr Tag tag() const {
        switch (code_) {
            case 7:
                return Tag::Image;
            case 8:
                return Tag::Pdf;
            case 9:
                return Tag::Audio;
            case 11:
                return Tag::Book;
            case 12:
                return Tag::Word;
            case 13:
                return Tag::Slides;
            case 14:
                return Tag::Other;
            default:
                return Tag::Text;
        }
    }
    constexpr bool is_text() const { return code_ <= 6; }
    // The text kind's `Lang`; none for the other kinds.
    constexpr std::optional<Lang> lang() const {
        if (!is_text()) return std::nullopt;
        return static_cast<Lang>(code_);
    }

    friend constexpr bool operator==(Kind, Kind) = default;

  private:
    explicit constexpr Kind(std::uint8_t code) : code_(code) {}
    std::uint8_t code_;
};

inline constexpr Kind Kind::Image{7};
inline constexpr Kind Kind::Pdf{8};
inline constexpr Kind Kind::Audio{9};
inline constexpr Kind Kind::Book{11};
inline constexpr Kind Kind::Word{12};
inline constexpr Kind Kind::Slides{13};
inline constexpr Kind Kind::Other{14};

// The kind of a file name or path text: the extension after the last "." of the last component
// (components end at "/" or "\"), lower-cased with the full Unicode mapping; only extensions of 3 or 4
// bytes are known. A name without a dot, or whose only dot comes first (".docx"), is Other. Never fails.
Kind kind(std::string_view name);

}  // namespace ostrel_content
