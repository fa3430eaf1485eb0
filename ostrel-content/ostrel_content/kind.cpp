#include "ostrel_content/kind.hpp"

#include <array>
#include <string>

namespace ostrel_content {
namespace {

struct Ext {
    std::string_view ext;
    Kind kind;
};

constexpr std::array<Ext, 42> kExts{{
    {"txt", Text},          {"log", Text},      {"json", Json},     {"xml", Xml},      {"yml", Yaml},
    {"yaml", Yaml},         {"htm", Html},      {"html", Html},     {"csv", Csv},      {"tsv", Tsv},
    {"png", Image},         {"jpg", Image},     {"jpeg", Image},    {"gif", Image},    {"bmp", Image},
    {"svg", Image},         {"tif", Image},     {"tiff", Image},    {"ico", Image},    {"qoi", Image},
    {"pnm", Image},         {"pbm", Image},     {"pgm", Image},     {"ppm", Image},    {"webp", Image},
    {"pdf", Pdf},           {"mp3", Media},     {"wav", Media},     {"m4a", Media},    {"ogg", Media},
    {"3gp", Media},         {"aac", Media},     {"flac", Media},    {"webm", Media},   {"xls", Workbook},
    {"xlsx", Workbook},     {"xlsm", Workbook}, {"xlsb", Workbook}, {"ods", Workbook}, {"docx", WordDocument},
    {"docm", WordDocument}, {"pptx", Slides},
}};

}  // namespace

std::uint8_t kind(std::string_view name) {
    std::size_t cut = name.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return Other;
    std::string_view ext = last.substr(dot + 1);
    if (ext.size() > 4) return Other;
    std::string lower(ext);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Ext& e : kExts) {
        if (e.ext == lower) return e.kind;
    }
    if (lower == "pptm" || lower == "ppsx") return Slides;
    return Other;
}

}  // namespace ostrel_content
