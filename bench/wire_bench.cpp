// The script wire: 100,000 small `call` lines read and 100,000 `return` lines written, as a script that
// calls the vault in a loop makes them, and one 16 MiB `return` line (a large note's text) written and
// read; beside python3's json module doing json.loads and json.dumps (compact, sorted keys, raw UTF-8) of
// the same lines, timed inside Python so that its start is not counted. Targets: at least 3x python3 on
// the small lines; the 16 MiB line at 300 MB/s or more each way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ostrel_script/proto/proto.hpp"
#include "support/timing.hpp"

namespace {

using nlohmann::json;
namespace proto = ostrel_script::proto;

// Draws twice from the caller's generator, so the paths depend on the seed and on how many draws
// came before: adding a draw in one case of a caller's switch changes the later paths.
std::string note_path(std::mt19937& rng) {
    return "Projects/Area " + std::to_string(rng() % 40) + "/note " + std::to_string(rng() % 100000) + ".md";
}

// Builds the input for the read timing with equal shares of four calls: i % 4 gives 25,000 of each
// for n = 100,000. The seed is fixed, so runs of one build time the same lines.
std::vector<std::string> call_lines(std::size_t n) {
    std::mt19937 rng(1);
    std::vector<std::string> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        proto::FromWorker::Call call;
        switch (i % 4) {
            case 0:
                call = {"exists", {note_path(rng)}, {}};
                break;
            case 1:
                call = {"read", {note_path(rng)}, {}};
                break;
            case 2:
                // The text holds raw UTF-8 bytes, so the reader also meets characters outside
                // ASCII; the search below brings escaped quotation marks.
                call = {"insert",
                        {note_path(rng)},
                        {{"line", rng() % 200}, {"text", "- [ ] a task \xe2\x9c\x93"}}};
                break;
            default:
                call = {"search", {"query \"quoted\""}, {}};
                break;
        }
        std::string line = proto::line_of(proto::FromWorker{std::move(call)});
        // line_of ends the line with a newline, while read_from_worker is given the line without
        // it.
        line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Keeps messages, not lines, because turning them into text is what main times. The values cover a
// bool, a string that needs escapes, an array and an object.
std::vector<proto::ToWorker> return_messages(std::size_t n) {
    std::mt19937 rng(2);
    std::vector<proto::ToWorker> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        json value;
        switch (i % 4) {
            case 0:
                value = true;
                break;
            case 1:
                value = "# Title\n\nA line of the note, with \"quotes\" and \xc3\xa9.\n";
                break;
            case 2:
                value = json::array({note_path(rng), note_path(rng), note_path(rng)});
                break;
            default:
                // A braced list of pairs that each begin with a string becomes a JSON object, not
                // an array of arrays.
                value = {{"path", note_path(rng)}, {"line", rng() % 500}, {"text", "the line's text"}};
                break;
        }
        out.push_back(proto::ToWorker{proto::ToWorker::Return{std::move(value)}});
    }
    return out;
}

// A 16 MiB note: lines of prose of about 80 bytes, with now and then a quotation mark, a tab, a letter
// that is not ASCII, a link or a control character.
std::string big_text() {
    std::mt19937 rng(3);
    const char* plain[] = {"the", "vault", "note", "a", "of", "which", "link", "written", "and", "today"};
    const char* rare[] = {"\"quoted\"", "caf\xc3\xa9", "\xe2\x82\xac", "[[Page]]",
                          "\t",         "x\x01",       "\xe2\x80\x94"};
    std::string text;
    text.reserve((16u << 20) + 100);
    while (text.size() < (16u << 20)) {
        for (int w = 0; w < 14; ++w) {
            // One word in eight comes from the rare list, so a line of 14 words has 1.75 of them
            // on average.
            text += rng() % 8 == 0 ? rare[rng() % std::size(rare)] : plain[rng() % std::size(plain)];
            text += ' ';
        }
        text += '\n';
    }
    // The last line usually runs past 16 MiB and is cut at a byte, perhaps inside a character. The
    // loop below drops the trailing non-ASCII bytes, a whole character too, so the text can end up
    // to three bytes short.
    text.resize(16u << 20);
    while (static_cast<unsigned char>(text.back()) >= 0x80) text.pop_back();  // no character cut in two
    return text;
}

}  // namespace

int main() {
    using bench_timing::best_ms;
    using bench_timing::last_cpu;
    constexpr std::size_t n = 100000;
    const std::vector<std::string> calls = call_lines(n);
    const std::vector<proto::ToWorker> returns = return_messages(n);
    const std::string big = big_text();
    const std::string big_line = proto::line_of(proto::ToWorker{proto::ToWorker::Return{big}});
    // A view into big_line without its newline; big_line must stay alive and unchanged while this
    // is read.
    const std::string_view big_body(big_line.data(), big_line.size() - 1);

    // Summed over all passes and never reset, so the check below expects 5 * n = 500,000. Changing
    // the number of passes means changing that factor too.
    std::size_t got = 0;
    const double read_ms = best_ms(5, [&] {
        for (const std::string& line : calls) got += proto::read_from_worker(line).has_value();
    });
    // Copied before the next best_ms call, because write_cpu is taken from the same variable.
    const double read_cpu = last_cpu;
    std::string out;
    const double write_ms = best_ms(5, [&] {
        for (const proto::ToWorker& m : returns) {
            out.clear();
            proto::write(m, out);
            benchmark::DoNotOptimize(out.data());
        }
    });
    const double write_cpu = last_cpu;
    const double big_write_ms = best_ms(5, [&] {
        out.clear();
        // The message is built inside the timed part, so this figure includes copying the 16 MiB
        // text; the small messages above were built beforehand.
        proto::write(proto::ToWorker{proto::ToWorker::Return{big}}, out);
        benchmark::DoNotOptimize(out.data());
    });
    bool big_ok = true;
    const double big_read_ms = best_ms(5, [&] {
        // A failed read leaves big_ok false for good, and && then skips the access to the value.
        // The comparison with the original text is timed as well.
        auto m = proto::read_to_worker(big_body);
        big_ok = big_ok && m &&
                 std::get<proto::ToWorker::Return>(m->msg).value.get_ref<const std::string&>() == big;
    });
    // The small calls are only counted as readable; the big text is the one compared by content.
    if (got != 5 * n || !big_ok) {
        std::fprintf(stderr, "the lines do not read back\n");
        return 1;
    }
    // Size of the encoded line, escapes included, in units of 10^6 bytes. Dividing by ms and
    // multiplying by 1e3 gives MB/s: 17 MB in 50 ms is 340 MB/s.
    const double mb = static_cast<double>(big_line.size()) / 1e6;
    std::printf("wire: %zu call lines read       %8.2f ms  cpu %.2f ms\n", n, read_ms, read_cpu);
    std::printf("wire: %zu return lines written  %8.2f ms  cpu %.2f ms\n", n, write_ms, write_cpu);
    std::printf("wire: 16 MiB return written        %8.2f ms  %.0f MB/s (target 300)\n", big_write_ms,
                mb / big_write_ms * 1e3);
    std::printf("wire: 16 MiB return read           %8.2f ms  %.0f MB/s (target 300)\n", big_read_ms,
                mb / big_read_ms * 1e3);

    // A missing python3 is no failure, and leaving here comes before the directory is made, so
    // nothing has to be removed.
    if (!bench_timing::have("python3")) {
        std::printf("  python3 not installed: no comparison\n");
        return 0;
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-wire-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The streams live in this inner block so that they are flushed and closed before python3
        // opens the files.
        std::ofstream c(dir / "calls.txt", std::ios::binary), r(dir / "returns.txt", std::ios::binary),
            b(dir / "big.txt", std::ios::binary);
        // The calls lost their newline in call_lines and get it back here; the returns still carry
        // theirs from line_of.
        for (const std::string& line : calls) c << line << '\n';
        for (const proto::ToWorker& m : returns) r << proto::line_of(m);
        b << big_line;
    }
    // Parses the returns and the big line before timing, so that dump alone is measured, and takes
    // the best of five as our side does. The four figures go to peer.txt in ms.
    const std::string script =
        "import json, sys, time\n"
        "d = sys.argv[1]\n"
        "calls = open(d + '/calls.txt', encoding='utf-8').read().splitlines()\n"
        "rets = [json.loads(l) for l in open(d + '/returns.txt', encoding='utf-8').read().splitlines()]\n"
        "big = open(d + '/big.txt', encoding='utf-8').read().rstrip('\\n')\n"
        "bigv = json.loads(big)\n"
        "def best(f):\n"
        "    b = 1e9\n"
        "    for _ in range(5):\n"
        "        s = time.perf_counter(); f(); b = min(b, time.perf_counter() - s)\n"
        "    return b * 1e3\n"
        "dump = lambda v: json.dumps(v, separators=(',', ':'), ensure_ascii=False, sort_keys=True)\n"
        "r = best(lambda: [json.loads(l) for l in calls])\n"
        "w = best(lambda: [dump(v) for v in rets])\n"
        "bw = best(lambda: dump(bigv))\n"
        "br = best(lambda: json.loads(big))\n"
        "open(d + '/peer.txt', 'w').write('%f %f %f %f' % (r, w, bw, br))\n";
    std::ofstream(dir / "peer.py") << script;
    const std::string cmd = "python3 '" + (dir / "peer.py").string() + "' '" + dir.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) == 0) {
        double r = 0, w = 0, bw = 0, br = 0;
        // Must follow the order in which the script writes them: small read, small write, big
        // write, big read.
        std::ifstream(dir / "peer.txt") >> r >> w >> bw >> br;
        std::printf(
            "python3 json.loads of the calls    %8.2f ms  ratio python3 / ours %.1fx (target >= 3x)\n", r,
            r / read_ms);
        // Above 1 means ours is faster: 90 ms against 30 ms prints 3.0x.
        std::printf(
            "python3 json.dumps of the returns  %8.2f ms  ratio python3 / ours %.1fx (target >= 3x)\n", w,
            w / write_ms);
        // The rate uses the size of our encoded line for python3 too, so both sides are divided
        // into the same amount.
        std::printf("python3 json.dumps of 16 MiB       %8.2f ms  %.0f MB/s, ratio %.1fx\n", bw,
                    mb / bw * 1e3, bw / big_write_ms);
        std::printf("python3 json.loads of 16 MiB       %8.2f ms  %.0f MB/s, ratio %.1fx\n", br,
                    mb / br * 1e3, br / big_read_ms);
    } else {
        std::printf("  python3 gave no figures\n");
    }
    // Reached whether or not python3 gave figures.
    std::filesystem::remove_all(dir);
    return 0;
}
