// What typing feels like in the agent tab while an answer streams in, key to frame, with vim
// (`vim -u NONE -N`, Insert mode) as the peer on a pseudo-terminal of the same size. The agent's endpoint is
// the fake model server program on loopback, streaming an answer of 10,000 fragments (a word each, a
// paragraph break now and then) 2 ms apart, as a very fast model would (500 a second): the answer takes 20 s
// at least. Once it is on the screen, the tab's message prompt is opened and characters are typed into it,
// a key every 10 ms or so, until half a second before the answer can have ended. The program keeps writing
// frames while the answer streams, so no quiet ends a key's answer: a key counts as done when the frame that
// shows the typed character came (each key a capital letter the stream's frames never write; the field is
// emptied with Ctrl-u every 20 keys, so that it never scrolls). Target: p99 <= 8 ms. Also the time the
// answer took to be in (the program keeping up with the stream), the CPU time per fragment, and the keys of
// the transcript (`j`/`k`, the view moving) timed by quiet once the answer is in.
//
//     bench_agent_panel
//     BENCH_QUONDEL_TUI=/path/to/another/quondel-tui bench_agent_panel
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_run.hpp"
#include "support/server_program.hpp"

namespace {

namespace fsys = std::filesystem;

using bench_pty::Figures;
using bench_pty::figures;
using bench_pty::PtyRun;

constexpr int kFragments = 10000;
constexpr int kGapMs = 2;
// A word of the tab's head once the answer is in ("i writes a message; r asks again for the last answer":
// only cells that changed are written, blanks skipped), once the message prompt no longer covers it.
constexpr std::string_view kOver = "answer";

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One streamed event of the OpenAI chat form.
std::string event(std::string_view delta, std::string_view finish) {
    return R"({"id":"c","model":"m","choices":[{"index":0,"delta":)" + std::string(delta) +
           R"(,"finish_reason":)" + std::string(finish) + "}]}";
}

// The fake model server's plan: every request gets the answer of `kFragments` fragments, `gap_ms` apart.
std::string plan(int gap_ms) {
    static constexpr std::string_view words[] = {"the",  "notes", "of",   "a",     "vault", "link",  "to",
                                                 "each", "other", "and",  "their", "tags",  "show",  "what",
                                                 "was",  "meant", "when", "it",    "rains", "plans", "grow"};
    std::string events;
    for (int i = 0; i < kFragments; ++i) {
        std::string text(words[i % 21]);
        text += i % 60 == 59 ? ".\n\n" : " ";
        events += json_string(event(R"({"content":)" + json_string(text) + "}", "null")) + ",";
    }
    events += json_string(event("{}", "\"stop\"")) + "," + json_string("[DONE]");
    return R"([{"events":[)" + events + R"(],"gap_ms":)" + std::to_string(gap_ms) + "}]";
}

PtyRun ours(const fsys::path& vault, const fsys::path& home, std::uint16_t cols, std::uint16_t rows) {
    const char* other = std::getenv("BENCH_QUONDEL_TUI");
    auto env = bench_pty::home_env(home.string());
    env.emplace_back("LANG", "C.UTF-8");
    return PtyRun({other != nullptr && *other != '\0' ? other : QUONDEL_TUI_PROGRAM, vault.string()}, env,
                  cols, rows);
}

// Capital letters that `seen` does not hold (the stream's own frames never write them), at most 20.
std::string unseen_capitals(const std::string& seen) {
    std::string out;
    for (char c = 'A'; c <= 'Z' && out.size() < 20; ++c)
        if (seen.find(c) == std::string::npos) out += c;
    return out;
}

void fail(const char* what, const PtyRun& p) {
    std::fprintf(stderr, "%s; the last output:\n%s\n", what,
                 p.seen.substr(p.seen.size() > 2000 ? p.seen.size() - 2000 : 0).c_str());
    std::exit(1);
}

struct Typed {
    std::vector<double> ms;
    int missed = 0;
    double cpu_per_key = 0;
};

// Types `letters` in turn, a key every `pace_ms` at most, until `until` returns true (checked after each
// key) or `limit` keys; each key's ms until the frame showing its letter.
template <class Until>
Typed type_letters(PtyRun& p, const std::string& letters, int limit, int pace_ms, Until until) {
    Typed t;
    const double cpu0 = p.cpu_ms();
    for (int i = 0; i < limit && !until(); ++i) {
        if (i > 0 && i % 20 == 0) {
            p.type("\x15");
            p.read_for(pace_ms);
        }
        const char letter = letters[static_cast<std::size_t>(i) % letters.size()];
        const double ms = p.key_until(std::string_view(&letter, 1), std::string_view(&letter, 1));
        if (ms < 0) {
            ++t.missed;
        } else {
            t.ms.push_back(ms);
        }
        p.read_for(pace_ms);
    }
    t.cpu_per_key = t.ms.empty() ? 0 : (p.cpu_ms() - cpu0) / static_cast<double>(t.ms.size());
    return t;
}

void print(const char* what, const Figures& o, const Figures& v, const char* target = "") {
    std::printf("%s\n", what);
    std::printf("  ours  p50 %7.3f ms  p99 %7.3f ms\n", o.p50, o.p99);
    std::printf("  vim   p50 %7.3f ms  p99 %7.3f ms\n", v.p50, v.p99);
    std::printf("  ratio p50 %.2f  p99 %.2f%s\n", v.p50 > 0 ? o.p50 / v.p50 : 0,
                v.p99 > 0 ? o.p99 / v.p99 : 0, target);
    std::fflush(stdout);
}

}  // namespace

int main() {
    const fsys::path dir = fsys::temp_directory_path() / ("bench_agent_panel_" + std::to_string(getpid()));
    const fsys::path vault = dir / "vault", home = dir / "home";
    fsys::create_directories(vault);
    fsys::create_directories(home / "data" / "Quondel");
    std::ofstream(vault / "alpha.md") << "# Alpha\n";
    std::ofstream(dir / "plan.json") << plan(kGapMs);
    const agent_test::ServerProgram server(QUONDEL_FAKE_MODEL_SERVER, dir / "plan.json", 600);
    if (!server.running()) {
        std::fprintf(stderr, "the fake model server did not start\n");
        return 1;
    }
    std::ofstream(home / "data" / "Quondel" / "settings.json")
        << R"({"agent":{"kind":"openai","base_url":")" << server.url()
        << R"(","model":"m","context_size":null,"effort":"default"}})";

    constexpr std::uint16_t cols = 120, rows = 40;
    Typed typed;
    std::vector<double> moves;
    double cpu_stream = 0;
    double stream_ms = 0;
    {
        PtyRun o = ours(vault, home, cols, rows);
        o.settle(1000, 20000);
        o.send(":");
        o.send("Agent: Toggle agent");
        if (o.key_until("\r", "writes a message") < 0) fail("the agent tab did not open", o);
        o.read_for(300);
        if (o.key_until("i", "Send message") < 0) fail("i did not open the message prompt", o);
        o.read_for(100);
        const double cpu0 = o.cpu_ms();
        const auto start = bench_pty::Clock::now();
        if (o.key_until("go\r", "notes") < 0) fail("no answer came", o);
        o.seen.clear();
        o.read_for(300);
        const std::string letters = unseen_capitals(o.seen);
        if (letters.size() < 5) fail("the stream's frames write most capitals", o);
        if (o.key_until("i", "Send message") < 0)
            fail("i did not open the message prompt while streaming", o);
        // The server sends a fragment every kGapMs at the most: until then, the answer is still coming.
        const auto streaming_until = start + std::chrono::milliseconds(kFragments * kGapMs - 500);
        typed = type_letters(o, letters, 1'000'000, 10,
                             [&] { return bench_pty::Clock::now() > streaming_until; });
        // The prompt (drawn over the tab's head) closed, the head tells when the answer is in.
        o.type("\x1b");
        if (o.key_until("", kOver, 120000) < 0) fail("the answer did not end", o);
        stream_ms = bench_pty::ms_between(start, bench_pty::Clock::now());
        cpu_stream = o.cpu_ms() - cpu0;
        o.settle(300, 1000);
        // The transcript once the answer is in: the view moved up and down.
        for (int i = 0; i < 200; ++i) moves.push_back(o.key(i % 40 < 20 ? "j" : "k"));
        o.quit_rss_mb("q");
    }
    std::vector<double> vim_ms, vim_moves;
    {
        std::ofstream(vault / "draft.md") << bench_pty::big_note(2000, false);
        PtyRun v({"vim", "-u", "NONE", "-N", "-n", "-i", "NONE", (vault / "draft.md").string()}, {}, cols,
                 rows);
        v.settle(300);
        for (int i = 0; i < 200; ++i) vim_moves.push_back(v.key(i % 40 < 20 ? "j" : "k"));
        v.send("Go");
        const Typed t = type_letters(v, "ABCDEFGHIJKLMNOPQRST", static_cast<int>(typed.ms.size()), 10,
                                     [] { return false; });
        vim_ms = t.ms;
        if (t.missed > 0) std::printf("  vim: %d keys not seen\n", t.missed);
        v.quit_rss_mb("\x1b:q!\r");
    }
    print("keys typed into the agent tab's message prompt while 10,000 fragments stream in, 120 x 40:",
          figures(typed.ms, 0), figures(vim_ms, 0), "   (target: ours p99 <= 8 ms)");
    std::printf(
        "  keys timed during the stream: %zu (not seen: %d); the answer was in after %.0f ms (sent in "
        "%d ms at the least)\n",
        typed.ms.size(), typed.missed, stream_ms, kFragments * kGapMs);
    std::printf(
        "  CPU of ours while the answer streamed (the keys included): %.0f ms, %.3f ms per fragment\n",
        cpu_stream, cpu_stream / kFragments);
    print("j/k in the transcript of the 10,000-fragment answer, once in (vim: j/k in a 2,000-line note):",
          figures(moves, 0), figures(vim_moves, 0));
    fsys::remove_all(dir);
    return 0;
}
