// Opening a 4 MiB text file for its page, against the tool a user would reach for, in the same run:
// JSON (read, decode, pretty form, highlight tokens, tokens by line) <= 30 ms and >= 5x faster than
// `jq .`; CSV (`csv::parse`) <= 20 ms and >= 5x faster than `mlr --icsv --ojson cat` and python3's csv
// module; the XML pretty form beside `xmllint --format`; UTF-16 decoding beside `iconv -f UTF-16LE -t
// UTF-8`; YAML tokens for the record. Peers run as whole processes over the same file (their start-up is
// part of what a user waits for); a peer that is not installed prints "missing".
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ostrel_content/code/token.hpp"
#include "ostrel_content/csv/table.hpp"
#include "ostrel_content/json/format.hpp"
#include "ostrel_content/text/decode.hpp"
#include "ostrel_content/text/doc.hpp"
#include "ostrel_content/xml/format.hpp"
#include "support/timing.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = std::size_t{4} << 20;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <class F>
double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, ms_since(t0));
    }
    return best;
}

// A deterministic stream of numbers for the generators.
struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

const char* kWords[] = {"alpha",  "garden", "r\xC3\xA9sum\xC3\xA9", "north", "ledger", "river",
                        "quartz", "stone"};

std::string make_json() {
    Rng r;
    std::string s = "[";
    for (unsigned i = 0; s.size() < kSize; ++i) {
        if (i > 0) s += ',';
        s += "{\"id\":" + std::to_string(i) + ",\"name\":\"" + kWords[r.below(8)] + " " +
             std::to_string(r.below(1000)) + "\",\"price\":" + std::to_string(r.below(10000)) + "." +
             std::to_string(r.below(100)) + ",\"active\":" + (r.below(2) ? "true" : "false") +
             ",\"tags\":[\"" + kWords[r.below(8)] + "\",\"" + kWords[r.below(8)] +
             "\"],\"meta\":{\"x\":" + std::to_string(r.below(100)) + ",\"note\":null}}";
    }
    return s + "]";
}

std::string make_csv() {
    Rng r;
    std::string s = "id,name,price,date,comment\n";
    for (unsigned i = 0; s.size() < kSize; ++i) {
        s += std::to_string(i) + "," + kWords[r.below(8)] + "," + std::to_string(r.below(10000)) + "." +
             std::to_string(r.below(100)) + ",2024-0" + std::to_string(1 + r.below(9)) + "-1" +
             std::to_string(r.below(10)) + ",";
        if (r.below(4) == 0) {
            s += "\"a quoted, \"\"longer\"\" comment\"";
        } else {
            s += kWords[r.below(8)];
        }
        s += "\n";
    }
    return s;
}

std::string make_xml() {
    Rng r;
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><items>";
    for (unsigned i = 0; s.size() < kSize; ++i) {
        s += "<item id=\"" + std::to_string(i) + "\" kind=\"" + kWords[r.below(8)] + "\"><name>" +
             kWords[r.below(8)] + " &amp; " + kWords[r.below(8)] + "</name><price>" +
             std::to_string(r.below(10000)) + "</price><tags><tag>" + kWords[r.below(8)] +
             "</tag><tag/></tags><!-- n --></item>";
    }
    return s + "</items>";
}

std::string make_yaml() {
    Rng r;
    std::string s;
    for (unsigned i = 0; s.size() < kSize; ++i) {
        s += "- id: " + std::to_string(i) + "\n  name: \"" + kWords[r.below(8)] +
             "\"  # note\n  active: " + (r.below(2) ? "yes" : "no") + "\n  ref: &a" + std::to_string(i) +
             " " + std::to_string(r.below(999)) + "\n  text: |\n    " + kWords[r.below(8)] +
             " line\n    more\n";
    }
    return s;
}

std::string make_utf16() {
    Rng r;
    std::string s = "\xFF\xFE";
    while (s.size() < kSize) {
        const std::string_view word = kWords[r.below(8)];
        // The words are ASCII or Latin-1 in UTF-8; write them as UTF-16LE code units.
        for (std::size_t i = 0; i < word.size(); ++i) {
            unsigned cp = static_cast<unsigned char>(word[i]);
            if (cp == 0xC3) cp = 0xC0 | (static_cast<unsigned char>(word[++i]) & 0x3F);
            s += static_cast<char>(cp & 0xFF);
            s += static_cast<char>(cp >> 8);
        }
        s += r.below(8) == 0 ? std::string("\n\0", 2) : std::string(" \0", 2);
    }
    return s;
}

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using bench_timing::have;

// The best time of a peer command over the file; a negative value when the tool is missing or fails.
double peer_ms(const char* tool, const std::string& cmd) {
    if (!have(tool)) return -1;
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return -1;
    return best_ms(3, [&] { (void)!std::system((cmd + " >/dev/null 2>&1").c_str()); });
}

void report(const char* what, double ours, double target, const char* peer, double peer_time) {
    std::printf("  %-34s %8.1f ms (target %.0f ms)", what, ours, target);
    if (peer_time < 0) {
        std::printf("   %s: missing\n", peer);
    } else {
        std::printf("   %s %8.1f ms   ratio %.1fx\n", peer, peer_time, peer_time / ours);
    }
}

}  // namespace

int main() {
    // Page faults are slow on this machine (tens of microseconds each): keep freed memory in the heap so
    // the best run shows the work, as in a program that has been running for a while. The first run of
    // the JSON page, with fresh memory, is printed too.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const fs::path dir =
        fs::temp_directory_path() / ("quondel-text-files-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path json = dir / "data.json";
    const fs::path csv = dir / "data.csv";
    const fs::path xml = dir / "data.xml";
    const fs::path yaml = dir / "data.yaml";
    const fs::path utf16 = dir / "data.txt";
    put(json, make_json());
    put(csv, make_csv());
    put(xml, make_xml());
    put(yaml, make_yaml());
    put(utf16, make_utf16());
    std::printf("4 MiB files, best of 5 runs; peers best of 3 whole runs\n");

    using namespace ostrel_content;
    std::size_t lines = 0;
    auto json_page = [&] {
        auto doc = text::Doc::open(1, read(json), false);
        const std::string& shown = doc->pretty ? *doc->pretty : doc->text;
        auto by_line = code::by_line(shown, code::spans(1, shown));
        lines = by_line.size();
        benchmark::DoNotOptimize(by_line);
    };
    const double cold = best_ms(1, json_page);
    const double j = best_ms(5, json_page);
    report("JSON open, form, tokens, lines", j, 30, "jq .", peer_ms("jq", "jq . '" + json.string() + "'"));
    std::printf("    (%zu lines in the pretty form; the first run, with fresh memory, %.1f ms)\n", lines,
                cold);

    const std::string csv_text = read(csv);
    std::size_t rows = 0;
    const double c = best_ms(5, [&] {
        auto table = csv::parse(csv_text);
        rows = table.rows.size();
        benchmark::DoNotOptimize(table);
    });
    report("csv::parse", c, 20, "mlr --icsv --ojson cat",
           peer_ms("mlr", "mlr --icsv --ojson cat '" + csv.string() + "'"));
    report(
        "csv::parse", c, 20, "python3 csv",
        peer_ms("python3",
                "python3 -c 'import csv,sys; sum(1 for _ in csv.reader(open(sys.argv[1], newline=\"\")))' '" +
                    csv.string() + "'"));
    const double co = best_ms(5, [&] { benchmark::DoNotOptimize(text::Doc::open(5, read(csv), false)); });
    std::printf("  %-34s %8.1f ms   (%zu rows)\n", "CSV read, decode, detect, parse", co, rows);

    const std::string xml_text = read(xml);
    const double x = best_ms(5, [&] { benchmark::DoNotOptimize(xml::format(xml_text)); });
    report("xml::format", x, 30, "xmllint --format",
           peer_ms("xmllint", "xmllint --format '" + xml.string() + "'"));
    const double xo = best_ms(5, [&] {
        auto doc = text::Doc::open(2, read(xml), false);
        const std::string& shown = doc->pretty ? *doc->pretty : doc->text;
        benchmark::DoNotOptimize(code::by_line(shown, code::spans(2, shown)));
    });
    std::printf("  %-34s %8.1f ms\n", "XML open, form, tokens, lines", xo);

    const double u = best_ms(5, [&] { benchmark::DoNotOptimize(text::decode(read(utf16), false)); });
    report("UTF-16 read and decode", u, 30, "iconv UTF-16LE",
           peer_ms("iconv", "iconv -f UTF-16LE -t UTF-8 '" + utf16.string() + "'"));

    const std::string yaml_text = read(yaml);
    const double y =
        best_ms(5, [&] { benchmark::DoNotOptimize(code::by_line(yaml_text, code::spans(3, yaml_text))); });
    std::printf("  %-34s %8.1f ms\n", "YAML tokens and lines", y);

    fs::remove_all(dir);
}
