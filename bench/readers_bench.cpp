// The file readers under the default limits: `read_book` of a 50 MB workbook (target 1 ms: its size alone
// answers, nothing is read), `read_text` of a 4 MiB UTF-8 log (target 8 ms and at most 3 × `cat FILE >
// /dev/null` in the same run), and `read_markdown` of the generated 200-page Word document (target at most
// 1.2 × `docx::open` of its bytes already in memory). Wall and CPU times, best of several runs.
//
// `bench_readers sweep DIR...` reads every file under the folders that is not a note through the readers
// of its kind (`read_text` by its text kind; `read_book`, `read_document` and `read_markdown`, under the
// default limits and inside `whole`), and prints each one's time and result: a value or the message it gave.
// Files slower than 1 s are marked; the last line counts them. Nothing is written into the folders.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/docx/docx.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/content/readers.hpp"
#include "support/docx_sample.hpp"
#include "support/timing.hpp"

namespace {

namespace content = ostrel_core::content;
namespace fs = std::filesystem;
using bench_timing::best_ms;
using bench_timing::Clock;
using ostrel_core::paths::Path;

void write_file(const fs::path& p, const void* data, std::size_t size) {
    std::ofstream(p, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Log lines with a little text beyond ASCII, to `size` bytes.
std::string log_text(std::size_t size) {
    static const char* const kWhat[] = {"request served", "cache miss",       "Größe geändert", "retry ✓",
                                        "queue drained",  "naïve café order", "timeout → retry"};
    std::mt19937 rng(3);
    std::string s;
    s.reserve(size + 200);
    for (int i = 0; s.size() < size; ++i) {
        char head[96];
        std::snprintf(head, sizeof head, "2026-12-14T08:%02d:%02d.%03dZ INFO [worker-%u] ", (i / 60000) % 60,
                      (i / 1000) % 60, i % 1000, static_cast<unsigned>(rng() % 16));
        s += head;
        s += kWhat[rng() % std::size(kWhat)];
        s += " id=" + std::to_string(rng()) + " path=/api/v2/items/" + std::to_string(rng() % 100000) + "\n";
    }
    s.resize(size);
    s.back() = '\n';
    return s;
}

double cat_ms(const fs::path& file, int runs) {
    const std::string cmd = "cat '" + file.string() + "' > /dev/null";
    return best_ms(runs, [&] {
        if (std::system(cmd.c_str()) != 0) std::abort();
    });
}

int measure() {
    const fs::path dir = fs::temp_directory_path() / ("readers_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const bool cat = bench_timing::have("cat");

    // A workbook past `view_file_mb` (32 MB by default): answered from its size.
    {
        const fs::path file = dir / "big.xlsx";
        const std::vector<char> bytes(50u << 20, 'x');
        write_file(file, bytes.data(), bytes.size());
        const Path path = Path::from_fs(file);
        std::string message;
        const double ours = best_ms(50, [&] {
            auto book = content::read_book(path);
            if (book) std::abort();
            message = book.error().text();
        });
        const double cpu = bench_timing::last_cpu;
        std::printf("read_book, a 50 MB workbook   %8.3f ms  cpu %7.3f ms  (target 1 ms) \"%s\"\n", ours, cpu,
                    message.c_str());
        if (cat) {
            const double theirs = cat_ms(file, 3);
            std::printf("  cat FILE > /dev/null        %8.3f ms  ratio %.1f\n", theirs, theirs / ours);
        } else {
            std::printf("  cat FILE > /dev/null        missing\n");
        }
        fs::remove(file);
    }

    // A UTF-8 log of 4 MiB: exactly the view's text cap, so it is read whole.
    {
        const fs::path file = dir / "app.log";
        const std::string text = log_text(std::size_t{4} << 20);
        write_file(file, text.data(), text.size());
        const Path path = Path::from_fs(file);
        bool cut = true;
        // The first call gets its buffer as fresh pages; later ones may reuse the pages the last one freed.
        const double first = best_ms(1, [&] {
            auto doc = content::read_text(path, ostrel_content::Lang::Plain);
            if (!doc) std::abort();
            benchmark::DoNotOptimize(doc->text.data());
        });
        const double first_cpu = bench_timing::last_cpu;
        const double ours = best_ms(20, [&] {
            auto doc = content::read_text(path, ostrel_content::Lang::Plain);
            if (!doc) std::abort();
            cut = doc->cut;
            benchmark::DoNotOptimize(doc->text.data());
        });
        const double cpu = bench_timing::last_cpu;
        std::printf("read_text, a 4 MiB UTF-8 log  %8.3f ms  cpu %7.3f ms  (target 8 ms; %s)\n", ours, cpu,
                    cut ? "cut" : "whole");
        std::printf("  its first call              %8.3f ms  cpu %7.3f ms\n", first, first_cpu);
        if (cat) {
            const double theirs = cat_ms(file, 20);
            std::printf(
                "  cat FILE > /dev/null        %8.3f ms  cpu %7.3f ms  ratio ours / cat %.2f, cpu %.2f "
                "(target <= 3)\n",
                theirs, bench_timing::last_cpu, ours / theirs, cpu / bench_timing::last_cpu);
        } else {
            std::printf("  cat FILE > /dev/null        missing\n");
        }
    }

    // The 200-page Word document as Markdown, beside the converter alone on the same bytes in memory.
    {
        const auto bytes = support::docx_package(support::sample_docx(), true);
        const fs::path file = dir / "long.docx";
        write_file(file, bytes.data(), bytes.size());
        const Path path = Path::from_fs(file);
        std::size_t size = 0;
        const double ours = best_ms(5, [&] {
            auto md = content::read_markdown(path);
            if (!md) std::abort();
            size = md->size();
        });
        const double cpu = bench_timing::last_cpu;
        const double alone = best_ms(5, [&] {
            auto copy = bytes;
            auto converted = ostrel_content::docx::open(std::move(copy));
            if (!converted) std::abort();
            benchmark::DoNotOptimize(converted->markdown.data());
        });
        std::printf(
            "read_markdown, 200-page docx  %8.1f ms  cpu %7.1f ms  (%.1f MB; %zu bytes of Markdown)\n", ours,
            cpu, static_cast<double>(bytes.size()) / 1e6, size);
        std::printf(
            "  docx::open of the bytes     %8.1f ms  cpu %7.1f ms  ratio ours / docx::open %.2f, cpu %.2f "
            "(target <= 1.2)\n",
            alone, bench_timing::last_cpu, ours / alone, cpu / bench_timing::last_cpu);
    }
    fs::remove_all(dir);
    return 0;
}

// One reading of a sweep: its time and what it gave.
struct Read {
    const char* reader;
    double ms;
    std::string result;  // "ok ..." or the message
};

template <class F>
Read timed(const char* reader, F&& f) {
    const auto t0 = Clock::now();
    std::string result = f();
    return Read{reader, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                std::move(result)};
}

std::string book_result(const ostrel_core::errors::Result<ostrel_content::sheets::Book>& book) {
    if (!book) return book.error().text();
    std::size_t rows = 0;
    std::uint64_t more = 0;
    for (const auto& s : book->sheets) {
        rows += s.table.rows.size();
        more += s.more_rows;
    }
    return "ok " + std::to_string(book->sheets.size()) + " sheets, " + std::to_string(rows) + " rows, " +
           std::to_string(more) + " more";
}

std::string document_result(const ostrel_core::errors::Result<ostrel_content::docx::Converted>& doc) {
    if (!doc) return doc.error().text();
    return "ok " + std::to_string(doc->markdown.size()) + " bytes, " + std::to_string(doc->pictures.size()) +
           " pictures";
}

std::string markdown_result(const std::optional<std::string>& md) {
    return md ? "ok " + std::to_string(md->size()) + " bytes" : std::string("none");
}

std::vector<Read> sweep_file(const Path& path) {
    std::vector<Read> reads;
    const auto kind = content::kind_of(path);
    if (const auto lang = content::text_lang(path)) {
        reads.push_back(timed("read_text", [&] {
            const auto doc = content::read_text(path, *lang);
            if (!doc) return std::string(doc.error().text());
            return std::string("ok ") + std::to_string(doc->text.size()) + " bytes" +
                   (doc->cut ? ", cut" : "") +
                   (doc->table ? ", " + std::to_string(doc->table->rows.size()) + " rows" : "");
        }));
    } else if (kind == ostrel_content::Kind::Book) {
        reads.push_back(timed("read_book", [&] { return book_result(content::read_book(path)); }));
        reads.push_back(timed("read_book whole", [&] {
            return book_result(content::whole([&] { return content::read_book(path); }));
        }));
        reads.push_back(
            timed("read_markdown", [&] { return markdown_result(content::read_markdown(path)); }));
    } else if (kind == ostrel_content::Kind::Word || kind == ostrel_content::Kind::Slides) {
        reads.push_back(
            timed("read_document", [&] { return document_result(content::read_document(path)); }));
        reads.push_back(timed("read_document whole", [&] {
            return document_result(content::whole([&] { return content::read_document(path); }));
        }));
        reads.push_back(
            timed("read_markdown", [&] { return markdown_result(content::read_markdown(path)); }));
    }
    return reads;
}

int sweep(int argc, char** argv) {
    std::size_t files = 0, skipped = 0, slow = 0, messages = 0;
    double slowest = 0;
    std::string slowest_file;
    for (int i = 2; i < argc; ++i) {
        std::vector<fs::path> paths;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(argv[i], ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && !it->is_symlink(ec)) paths.push_back(it->path());
        }
        if (ec) std::printf("%s: %s\n", argv[i], ec.message().c_str());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& p : paths) {
            if (p.extension() == ".md") continue;  // notes
            const auto reads = sweep_file(Path::from_fs(p));
            if (reads.empty()) {
                ++skipped;
                continue;
            }
            ++files;
            const std::string shown = p.lexically_relative(argv[i]).string();
            for (const Read& r : reads) {
                const bool too_slow = r.ms > 1000;
                slow += too_slow ? 1 : 0;
                messages += r.result.starts_with("ok ") ? 0 : 1;
                if (r.ms > slowest) {
                    slowest = r.ms;
                    slowest_file = shown;
                }
                std::printf("%9.1f ms%s %-20s %-44s %s\n", r.ms, too_slow ? " SLOW" : "     ", r.reader,
                            r.result.c_str(), shown.c_str());
            }
        }
    }
    std::printf(
        "%zu files read (%zu of other kinds passed over), %zu readings gave a message or none, %zu "
        "slower than 1 s; slowest %.1f ms (%s)\n",
        files, skipped, messages, slow, slowest, slowest_file.c_str());
    return slow == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 2 && std::string_view(argv[1]) == "sweep") {
        if (argc < 3) {
            std::fprintf(stderr, "usage: %s sweep DIR...\n", argv[0]);
            return 2;
        }
        return sweep(argc, argv);
    }
    return measure();
}
