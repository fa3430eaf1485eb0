/*
 * Generates the text of notes and other files from one seeded random stream, and can write the
 * result to disk. A folder is drawn for every note first, so that a link can carry the folder
 * drawn for a note not yet written; then the notes are written in index order, and the other files
 * follow. All of them draw from the same generator, so adding, dropping or reordering a single
 * draw changes whatever is generated after it. The output therefore depends on the options as well
 * as on the seed.
 */
#include "support/synth_vault.hpp"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace support {
namespace {

// SplitMix64: small, fast and the same on every platform (unlike the standard distributions).
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n == 0 it returns 0 without advancing the stream, and that 0 is no
    // valid index into an empty list.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    // chance(20) is true for draws 0 to 19; 0 never succeeds and 100 always does.
    bool chance(unsigned percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 64> kWords = {
    "the",     "note",    "vault",  "link",    "idea",    "plan",     "meeting", "draft",
    "and",     "of",      "with",   "project", "review",  "garden",   "river",   "market",
    "system",  "design",  "paper",  "reading", "summary", "question", "answer",  "time",
    "über",    "café",    "naïve",  "Straße",  "日本語",  "zettel",   "index",   "archive",
    "a",       "is",      "to",     "in",      "for",     "on",       "that",    "this",
    "method",  "example", "figure", "result",  "theory",  "practice", "habit",   "journal",
    "morning", "evening", "weekly", "monthly", "goal",    "task",     "backlog", "sprint",
    "recipe",  "travel",  "budget", "health",  "music",   "book",     "film",    "friend",
};

constexpr std::array<std::string_view, 12> kTags = {
    "project", "area/work", "area/home", "idea",    "todo",   "reading",
    "v2",      "2024-plan", "people",    "meeting", "review", "inbox",
};

constexpr std::array<std::string_view, 5> kOtherExt = {"png", "jpg", "pdf", "canvas", "csv"};

// Twenty topics to an area: index 77 gives 77 / 20 = 3 and 77 % 20 = 17, the name shown below.
std::string folder_name(std::size_t index) {
    // Two levels: "Area 3/Topic 17".
    return "Area " + std::to_string(index / 20) + "/Topic " + std::to_string(index % 20);
}

std::string note_name(std::size_t i) {
    return "Note " + std::to_string(i);
}

// Builds one note at a time in `out_`, to which every helper appends. It keeps references to the
// generator, options and folder list, so these must outlive it, and the list needs an entry for
// each of `options.notes` notes because `target` indexes it by note number.
class NoteWriter {
  public:
    NoteWriter(Rng& rng, const VaultOptions& options, const std::vector<std::string>& note_folders)
        : rng_(rng), options_(options), note_folders_(note_folders) {}

    // The size is tested only between blocks, so a note ends with a whole block and usually runs
    // somewhat past `note_bytes`. The result is a copy, which leaves `out_` free for the next
    // note.
    std::string write(std::size_t index) {
        out_.clear();
        front_matter(index);
        out_ += "# ";
        sentence(4);
        out_ += "\n\n";
        int section = 0;
        while (out_.size() < options_.note_bytes) {
            // Of ten equally likely draws, seven give a paragraph and one each a heading or a task
            // list; the last is split evenly between code and a table, about 5% each.
            switch (rng_.below(10)) {
                case 0:
                    out_ += "## Heading ";
                    out_ += std::to_string(++section);
                    out_ += "\n\n";
                    break;
                case 1:
                    tasks();
                    break;
                case 2:
                    if (rng_.chance(50)) {
                        code();
                    } else {
                        table();
                    }
                    break;
                default:
                    paragraph();
                    break;
            }
        }
        return out_;
    }

  private:
    void word() { out_ += kWords[rng_.below(kWords.size())]; }

    void sentence(std::size_t words) {
        for (std::size_t i = 0; i < words; ++i) {
            if (i > 0) out_ += ' ';
            word();
        }
    }

    void target() {
        std::size_t other = rng_.below(options_.notes);
        if (rng_.chance(20)) {
            out_ += note_folders_[other];
            out_ += '/';
        }
        out_ += note_name(other);
    }

    // One link in ten is an embed. With no other files the 70% draw is skipped by the short
    // circuit, so the embed names a note and the stream moves on by one draw less.
    void wiki_link() {
        bool embed = rng_.chance(10);
        if (embed) {
            out_ += "![[";
            if (options_.other_files > 0 && rng_.chance(70)) {
                std::size_t f = rng_.below(options_.other_files);
                // The extension must follow the same rule as in `make_files`, or embeds would name
                // files that do not exist: file 7 has 7 % 5 = 2, so "file-7.pdf".
                out_ += "file-" + std::to_string(f) + "." + std::string(kOtherExt[f % kOtherExt.size()]);
            } else {
                target();
            }
            out_ += "]]";
            return;
        }
        out_ += "[[";
        target();
        // A heading, a block and an alias each come up once in six; the other half are plain
        // links.
        switch (rng_.below(6)) {
            case 0:
                out_ += "#Heading 1";
                break;
            case 1:
                out_ += "#^block";
                break;
            case 2:
                out_ += "|";
                sentence(2);
                break;
            default:
                break;
        }
        out_ += "]]";
    }

    void markdown_link() {
        out_ += '[';
        sentence(2);
        out_ += "](";
        if (rng_.chance(20)) {
            out_ += "https://example.org/page?id=" + std::to_string(rng_.below(1000));
        } else {
            std::string name = note_name(rng_.below(options_.notes));
            // A bare Markdown link destination cannot hold a space, so "Note 12" becomes
            // "Note%2012.md".
            for (char c : name) {
                if (c == ' ') {
                    out_ += "%20";
                } else {
                    out_ += c;
                }
            }
            out_ += ".md";
        }
        out_ += ')';
    }

    void tag() {
        out_ += '#';
        out_ += kTags[rng_.below(kTags.size())];
    }

    void paragraph() {
        std::size_t words = 30 + rng_.below(50);
        for (std::size_t i = 0; i < words; ++i) {
            if (i > 0) out_ += rng_.chance(8) ? "\n" : " ";
            // One draw decides each word, with cumulative limits: 0 to 4 is a wiki link, 5 a
            // Markdown link, 6 a tag, 7 inline code, and 8 to 99 a plain word.
            std::size_t pick = rng_.below(100);
            if (pick < 5) {
                wiki_link();
            } else if (pick < 6) {
                markdown_link();
            } else if (pick < 7) {
                tag();
            } else if (pick < 8) {
                out_ += '`';
                word();
                out_ += '`';
            } else {
                word();
            }
        }
        // Gives the "#^block" links of `wiki_link` an anchor to point at.
        if (rng_.chance(10)) out_ += " ^block";
        out_ += "\n\n";
    }

    void tasks() {
        std::size_t n = 2 + rng_.below(4);
        for (std::size_t i = 0; i < n; ++i) {
            out_ += rng_.chance(30) ? "  " : "";
            out_ += rng_.chance(40) ? "- [x] " : "- [ ] ";
            sentence(3 + rng_.below(5));
            if (rng_.chance(30)) {
                out_ += ' ';
                wiki_link();
            }
            if (rng_.chance(20)) {
                out_ += ' ';
                tag();
            }
            out_ += '\n';
        }
        out_ += '\n';
    }

    void code() {
        out_ += rng_.chance(80) ? "```python\n" : "~~~\n";
        // Reads the opening fence back before the body is appended, so that the closing fence is
        // of the same kind.
        bool tilde = out_.ends_with("~~~\n");
        std::size_t n = 2 + rng_.below(6);
        for (std::size_t i = 0; i < n; ++i) {
            // Link syntax inside a code block, which a parser has to leave alone.
            out_ += "x = compute(\"[[not a link]]\", ";
            out_ += std::to_string(rng_.below(1000));
            out_ += ")  # comment\n";
        }
        out_ += tilde ? "~~~\n\n" : "```\n\n";
    }

    void table() {
        out_ += "| Name | Link | Value |\n| --- | --- | --- |\n";
        std::size_t n = 2 + rng_.below(4);
        for (std::size_t i = 0; i < n; ++i) {
            out_ += "| ";
            word();
            out_ += " | [[";
            out_ += note_name(rng_.below(options_.notes));
            // The backslash reaches the note and keeps the alias bar from being read as a cell
            // border.
            out_ += "\\|alias]] | ";
            out_ += std::to_string(rng_.below(100000));
            out_ += " |\n";
        }
        out_ += '\n';
    }

    // The fixed digits around the draws keep every date valid without padding: years 2010 to 2024,
    // months 01 to 09, days 10 to 19. `related` is quoted because YAML would read a bare [[ as a
    // nested list.
    void front_matter(std::size_t index) {
        out_ += "---\ntitle: ";
        out_ += note_name(index);
        out_ += "\ntags: [";
        tag_item();
        out_ += ", ";
        tag_item();
        out_ += "]\naliases:\n  - Alias ";
        out_ += std::to_string(index);
        out_ += "\n  - ";
        sentence(2);
        out_ += "\ncreated: 20";
        out_ += std::to_string(10 + rng_.below(15));
        out_ += "-0";
        out_ += std::to_string(1 + rng_.below(9));
        out_ += "-1";
        out_ += std::to_string(rng_.below(10));
        out_ += "\nrating: ";
        out_ += std::to_string(rng_.below(5));
        out_ += ".5\ndone: ";
        out_ += rng_.chance(50) ? "true" : "false";
        out_ += "\nrelated: \"[[";
        out_ += note_name(rng_.below(options_.notes));
        out_ += "]]\"\n---\n";
    }

    void tag_item() { out_ += kTags[rng_.below(kTags.size())]; }

    Rng& rng_;
    const VaultOptions& options_;
    const std::vector<std::string>& note_folders_;
    std::string out_;
};

// Canvas and CSV files have fixed text and draw nothing. The others are 256 to 4351 random bytes,
// one draw per byte, with no real image or PDF structure.
std::string other_file(Rng& rng, std::size_t index, std::string_view ext) {
    if (ext == "canvas")
        return R"({"nodes":[{"id":"a","type":"text","text":"[[Note 1]]","x":0,"y":0,"width":200,"height":100}],"edges":[]})";
    if (ext == "csv") return "name,value\nalpha,1\nbeta,2\n";
    std::string bytes(256 + rng.below(4096), '\0');
    for (char& c : bytes) c = static_cast<char>(rng.next());
    (void)index;
    return bytes;
}

}  // namespace

std::vector<SynthFile> make_files(const VaultOptions& options) {
    Rng rng(options.seed);
    std::size_t folders = options.folders == 0 ? 1 : options.folders;
    std::vector<std::string> note_folders(options.notes);
    // Must run before the first note is written, since links look up folders of later notes too.
    for (std::string& f : note_folders) f = folder_name(rng.below(folders));

    std::vector<SynthFile> files;
    files.reserve(options.notes + options.other_files);
    NoteWriter writer(rng, options, note_folders);
    for (std::size_t i = 0; i < options.notes; ++i) {
        // A few notes at the vault root, the rest in the folders.
        std::string path = i % 50 == 0 ? note_name(i) + ".md" : note_folders[i] + "/" + note_name(i) + ".md";
        files.push_back({std::move(path), writer.write(i)});
    }
    for (std::size_t i = 0; i < options.other_files; ++i) {
        std::string_view ext = kOtherExt[i % kOtherExt.size()];
        std::string path = "attachments/file-" + std::to_string(i) + "." + std::string(ext);
        files.push_back({std::move(path), other_file(rng, i, ext)});
    }
    return files;
}

std::vector<SynthFile> make_notes(std::size_t notes, std::uint64_t seed) {
    VaultOptions options;
    options.notes = notes;
    options.seed = seed;
    // Besides leaving the files out, this turns off file embeds, so the text can differ from that
    // of a vault with the same seed and other files.
    options.other_files = 0;
    return make_files(options);
}

SynthVault make_vault(const std::filesystem::path& folder, const VaultOptions& options) {
    SynthVault vault;
    for (SynthFile& file : make_files(options)) {
        std::filesystem::path rel(file.path);
        std::filesystem::path full = folder / rel;
        std::filesystem::create_directories(full.parent_path());
        // Binary mode stops newline translation, so the size on disk matches what `total_bytes`
        // counts.
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(file.text.data(), static_cast<std::streamsize>(file.text.size()));
        // A failed open is caught here too, as it leaves the stream in a failed state. Files
        // written earlier stay on disk.
        if (!out) throw std::runtime_error("cannot write " + full.string());
        vault.total_bytes += file.text.size();
        vault.paths.push_back(std::move(rel));
    }
    return vault;
}

SynthVault make_vault(const std::filesystem::path& folder, std::size_t notes, std::uint64_t seed) {
    VaultOptions options;
    options.notes = notes;
    options.seed = seed;
    // 10,000 notes bring 1,000 other files; fewer than 10 notes bring none.
    options.other_files = notes / 10;
    return make_vault(folder, options);
}

}  // namespace support
