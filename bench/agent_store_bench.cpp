// Saving and listing the agent's sessions. Targets: `save` of a 2 MB session (1,000 items) with the folder's
// lock, the head check, the compact JSON and the replacing write < 15 ms p50 and no slower than python3.11's
// json.dumps of the same data and os.replace of the file it wrote (timed inside python, start-up not
// counted); `list` of 100 sessions of 1 MB each < 100 ms warm, the transcripts skipped unbuilt; the agent's
// `resume` of a 2 MB session (one read and one parse, the session left before it) < 20 ms p50, beside
// python3.11's json.load of the same file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/store/store.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_agent;
using namespace ostrel_agent::store;

// A chat of `items` entries of about `bytes` each: questions, reasoning, answers with Markdown over several
// lines, tool uses with their results, and the conversation the model saw.
Saved chat(const std::string& id, int items, std::size_t bytes) {
    Saved s;
    s.id = id;
    s.title = "Plan the garden — beds, soil and the watering schedule";
    s.updated = 1'765'620'000'000;
    s.model = "gpt-5";
    std::string para;
    while (para.size() < bytes) {
        para += "- The north bed gets the tomatoes; water them \"every other day\" in July.\n";
        para += "  Siehe [[Garten/Plan]] für die Maße (3 × 1,2 m) und die Liste der Sorten.\n";
    }
    para.resize(bytes);
    for (int i = 0; i < items; ++i) {
        const std::string text = para.substr(0, bytes - 8) + std::to_string(i);
        switch (i % 4) {
            case 0:
                s.items.push_back(item::User{text});
                s.history.push_back(llm::Message::user_text(text));
                s.marks.push_back({static_cast<std::uint64_t>(i), s.history.size() - 1});
                break;
            case 1:
                s.items.push_back(item::Thinking{text});
                break;
            case 2: {
                ToolUse use{"read", llm::Json::object(), std::expected<std::string, std::string>(text)};
                use.args["path"] = "Garten/Plan.md";
                use.args["offset"] = i;
                s.items.push_back(use);
                s.history.push_back(llm::Message::assistant(
                    "", "", {llm::ToolCall{"call_" + std::to_string(i), "read", use.args, std::nullopt}},
                    llm::Origin{"openai-completions", "openai", "gpt-5", std::nullopt, std::nullopt},
                    std::string("tool_use")));
                s.history.push_back(
                    llm::Message::tool_results({{"call_" + std::to_string(i), "read", text, false}}));
                break;
            }
            default:
                s.items.push_back(item::Text{text});
                s.history.push_back(llm::Message::assistant("", text, {}, std::nullopt, std::string("stop")));
        }
    }
    s.usage = {12'000, 800, 12'800};
    s.context = 13'000;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The p50 of `runs` saves of the session under `id`, each expecting the stamp the one before wrote.
double save_p50(const Store& store, const Path& vault, Saved s, const std::string& id, int runs) {
    s.id = id;
    std::optional<Stamp> stamp;
    std::vector<double> ms;
    for (int i = 0; i <= runs; ++i) {
        auto t0 = bench_timing::Clock::now();
        auto kept = store.save(vault, s, stamp);
        const double took =
            std::chrono::duration<double, std::milli>(bench_timing::Clock::now() - t0).count();
        if (!kept || !*kept) {
            std::fprintf(stderr, "save %d failed: %s\n", i, kept ? "refused" : kept.error().text().c_str());
            std::exit(1);
        }
        stamp = *kept;
        if (i > 0) ms.push_back(took);  // the first creates the folders and the file
    }
    return median(ms);
}

// The figure a python3.11 program prints, run with the file as its argument; 0 when it gives none.
double python_figure(const std::string& program, const std::filesystem::path& file) {
    const std::string cmd = "/usr/bin/python3.11 -c '" + program + "' '" + file.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    double ms = 0;
    if (p == nullptr) return 0;
    if (std::fscanf(p, "%lf", &ms) != 1) ms = 0;
    ::pclose(p);
    return ms;
}

// python3.11's p50 of json.dumps of the file's data (compact, as we write it) plus writing it beside the
// target and os.replace, with os.fsync before the replace when `sync`; 0 when it gives no figure.
double python_p50(const std::filesystem::path& file, bool sync) {
    return python_figure(
        "import json,os,sys,time\n"
        "f=sys.argv[1]; d=json.load(open(f)); ms=[]\n"
        "for _ in range(21):\n"
        "  a=time.perf_counter()\n"
        "  t=json.dumps(d,ensure_ascii=False,separators=(\",\",\":\"))\n"
        "  with open(f+\".tmp\",\"w\") as o:\n"
        "    o.write(t)\n"
        "    if " +
            std::string(sync ? "True" : "False") +
            ": o.flush(); os.fsync(o.fileno())\n"
            "  os.replace(f+\".tmp\",f); ms.append((time.perf_counter()-a)*1e3)\n"
            "ms.sort(); print(ms[len(ms)//2])",
        file);
}

// python3.11's p50 of json.load of the file (opened and read each time); 0 when it gives no figure.
double python_load_p50(const std::filesystem::path& file) {
    return python_figure(
        "import json,sys,time\n"
        "ms=[]\n"
        "for _ in range(21):\n"
        "  a=time.perf_counter(); json.load(open(sys.argv[1])); ms.append((time.perf_counter()-a)*1e3)\n"
        "ms.sort(); print(ms[len(ms)//2])",
        file);
}

}  // namespace

int main() {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quondel-agent-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const Store store{Path(root.string() + "/data"), static_cast<std::uint32_t>(::getpid())};
    const Path vault("/home/me/Garden");

    const Saved big = chat("20261213-101500-25", 1000, 1200);
    const std::string text = to_json(big);
    std::printf("session: %zu items, %zu bytes\n", big.items.size(), text.size());

    ostrel_core::fs::set_durable(false);
    {
        // Where a save's time goes (no fsync), and what a load costs.
        std::size_t n = 0;
        const double json_ms = bench_timing::median_ms([&] { n += to_json(big).size(); });
        const Path scratch(root.string() + "/scratch.json");
        const double write_ms =
            bench_timing::median_ms([&] { (void)ostrel_core::fs::write_replacing(scratch, text); });
        const double head_ms = bench_timing::median_ms([&] {
            auto f = ostrel_core::fs::open_read(scratch);
            n += read_head(f->fd())->title.size();
        });
        const double load_ms = bench_timing::median_ms([&] { n += read_saved(text)->items.size(); });
        std::printf(
            "  parts: JSON text %.3f ms, replacing write %.3f ms, head check %.3f ms; a load's parse %.3f "
            "ms\n",
            json_ms, write_ms, head_ms, load_ms);
        if (n == 0) return 1;
    }
    const double fast = save_p50(store, vault, big, "fast", 30);
    ostrel_core::fs::set_durable(true);
    const double durable = save_p50(store, vault, big, "durable", 10);
    std::printf("  save, no fsync     p50 %7.3f ms  (target 15 ms)\n", fast);
    std::printf("  save, fsync        p50 %7.3f ms\n", durable);

    const std::filesystem::path peer_file = root / "peer.json";
    std::ofstream(peer_file, std::ios::binary) << text;
    if (std::filesystem::exists("/usr/bin/python3.11")) {
        const double py = python_p50(peer_file, false);
        const double py_sync = python_p50(peer_file, true);
        if (py > 0 && py_sync > 0) {
            std::printf(
                "  python3.11 json.dumps + os.replace           p50 %7.3f ms  ratio save / python %.2f "
                "(target <= 1)\n",
                py, fast / py);
            std::printf(
                "  python3.11 json.dumps + os.fsync + os.replace p50 %7.3f ms  ratio save / python %.2f\n",
                py_sync, durable / py_sync);
        } else {
            std::printf("  python3.11 gave no figure\n");
        }
    } else {
        std::printf("  python3.11 not installed: no comparison\n");
    }

    // The agent resuming the two 2 MB sessions in turn: each resume leaves the other one (nothing to write)
    // and reads its file once.
    {
        ostrel_agent::Agent agent;
        agent.sessions_store = store;
        int resumed = 0;
        bool fast_next = true;
        const double resume = bench_timing::median_ms([&] {
            auto r = agent.resume_id(fast_next ? "fast" : "durable", &vault);
            resumed += r && *r ? 1 : 0;
            fast_next = !fast_next;
        });
        if (resumed == 0 || agent.session.items.size() != big.items.size()) {
            std::fprintf(stderr, "the sessions could not be resumed\n");
            return 1;
        }
        const double py = std::filesystem::exists("/usr/bin/python3.11") ? python_load_p50(peer_file) : 0;
        if (py > 0) {
            std::printf(
                "  resume of a 2 MB session p50 %7.3f ms  (target 20 ms)  python3.11 json.load p50 %7.3f ms  "
                "ratio %.2f\n",
                resume, py, resume / py);
        } else {
            std::printf(
                "  resume of a 2 MB session p50 %7.3f ms  (target 20 ms)  python3.11 gave no figure\n",
                resume);
        }
    }

    // 100 sessions of about 1 MB in another vault's folder.
    ostrel_core::fs::set_durable(false);
    const Path shelf("/home/me/Shelf");
    for (int i = 0; i < 100; ++i) {
        Saved s = chat("20261213-1015" + std::to_string(10 + i / 10) + "-" + std::to_string(i), 500, 1200);
        s.updated += static_cast<std::uint64_t>(i);
        if (auto kept = store.save(shelf, s, std::nullopt); !kept || !*kept) {
            std::fprintf(stderr, "the sample sessions could not be written\n");
            return 1;
        }
    }
    std::size_t rows = 0;
    const double list = bench_timing::median_ms([&] { rows = store.list(shelf).size(); });
    const double best = bench_timing::best_ms(10, [&] { rows = store.list(shelf).size(); });
    std::printf(
        "  list of %zu sessions of ~1 MB, warm  p50 %7.3f ms  best %7.3f ms  cpu %7.3f ms  (target 100 ms)\n",
        rows, list, best, bench_timing::last_cpu);

    std::filesystem::remove_all(root);
    return rows == 100 ? 0 : 1;
}
