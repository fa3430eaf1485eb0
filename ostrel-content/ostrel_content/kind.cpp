/*
 * Finds a file's kind from its name by isolating the extension, lower-casing it and searching a
 * fixed table. Cheap length tests run before and after the lower-casing, so long or odd extensions
 * skip the later steps. Whatever fails a step or is not in the table is Other.
 */
#include "ostrel_content/kind.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <string>

namespace ostrel_content {
namespace {

struct Ext {
    std::string_view ext;
    Kind kind;
};

constexpr Kind kPlain = Kind::Text(Lang::Plain);

// Entries must be in lower case, since the lowered extension is compared byte for byte. The array
// size must match too: `Kind` has no default constructor, so a missing entry does not compile, nor
// does one too many.
constexpr std::array<Ext, 44> kExts{{
    {"txt", kPlain},
    {"log", kPlain},
    {"json", Kind::Text(Lang::Json)},
    {"xml", Kind::Text(Lang::Xml)},
    {"yaml", Kind::Text(Lang::Yaml)},
    {"yml", Kind::Text(Lang::Yaml)},
    {"html", Kind::Text(Lang::Html)},
    {"htm", Kind::Text(Lang::Html)},
    {"csv", Kind::Text(Lang::Csv)},
    {"tsv", Kind::Text(Lang::Tsv)},
    {"png", Kind::Image},
    {"jpg", Kind::Image},
    {"jpeg", Kind::Image},
    {"gif", Kind::Image},
    {"bmp", Kind::Image},
    {"svg", Kind::Image},
    {"tif", Kind::Image},
    {"tiff", Kind::Image},
    {"ico", Kind::Image},
    {"webp", Kind::Image},
    {"qoi", Kind::Image},
    {"pnm", Kind::Image},
    {"pbm", Kind::Image},
    {"pgm", Kind::Image},
    {"ppm", Kind::Image},
    {"pdf", Kind::Pdf},
    {"mp3", Kind::Audio},
    {"wav", Kind::Audio},
    {"m4a", Kind::Audio},
    {"ogg", Kind::Audio},
    {"3gp", Kind::Audio},
    {"aac", Kind::Audio},
    {"flac", Kind::Audio},
    {"webm", Kind::Audio},
    {"xls", Kind::Book},
    {"xlsx", Kind::Book},
    {"xlsm", Kind::Book},
    {"xlsb", Kind::Book},
    {"ods", Kind::Book},
    {"docx", Kind::Word},
    {"docm", Kind::Word},
    {"pptx", Kind::Slides},
    {"pptm", Kind::Slides},
    {"ppsx", Kind::Slides},
}};

// Lower-casing can shrink a character to a third of its bytes (the Kelvin sign becomes "k"), so anything
// longer cannot lower to a known extension.
constexpr std::size_t kLongestRaw = 4 * 3;

// ASCII extensions are lowered in place; only others pay for the ICU conversion to UTF-16 and
// back.
std::string lowered(std::string_view ext) {
    bool ascii = true;
    for (char c : ext) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string out(ext);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(ext.data(), static_cast<int32_t>(ext.size())));
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would not become "i".
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

Kind kind(std::string_view name) {
    std::size_t cut = name.find_last_of("/\\");
    // Cutting the directories off first keeps their dots out of the search: "a.pdf/readme" has no
    // extension.
    std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return Kind::Other;
    std::string_view ext = last.substr(dot + 1);
    // A name that ends in a dot has an empty extension and stops here.
    if (ext.empty() || ext.size() > kLongestRaw) return Kind::Other;
    std::string lower = lowered(ext);
    // These bounds mirror the table, whose entries have 3 or 4 bytes. An entry of another length
    // would never be reached without changing them, and a longer one also needs a larger
    // `kLongestRaw`.
    if (lower.size() < 3 || lower.size() > 4) return Kind::Other;
    for (const Ext& e : kExts) {
        if (e.ext == lower) return e.kind;
    }
    return Kind::Other;
}

}  // namespace ostrel_content
