// A generated Word document for the benchmarks: 200 pages (document.xml about 8 MB) of headings, paragraphs
// of formatted runs, list items, a hyperlink, tables, and 50 pictures of 400 KB (about 20 MB in all).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace support {

inline constexpr int kDocxPages = 200;
inline constexpr int kDocxPictures = 50;
inline constexpr std::size_t kDocxPictureBytes = 400 * 1024;

struct DocxSample {
    std::string document;  // word/document.xml
    std::string rels;      // word/_rels/document.xml.rels
};

// A sentence of `words` common words, for the generated documents' text.
std::string sample_sentence(std::mt19937& rng, int words);

// The same document on every call.
DocxSample sample_docx();
// A zip package of the parts (name, bytes) in their order: ".png" parts stored, the others deflated.
std::vector<std::uint8_t> zip_package(const std::vector<std::pair<std::string, std::string>>& parts);
// The package of the document, with its pictures stored or without them.
std::vector<std::uint8_t> docx_package(const DocxSample& d, bool with_media);

}  // namespace support
