// Saving many pending edits at once (a move that rewrote the links of hundreds of notes): every save
// waits for the disk to flush its staged files and its folder, and flushes that wait at the same time are
// written out together. So a few threads put the files in place, each save with its own stage and its own
// flushes in the usual order, while the vault only reads; its effects and records then follow on the
// calling thread, in path order.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

// Below this many saves they run one after the other.
constexpr std::size_t kGroupFrom = 8;
// Threads that wait for the disk, not for the processor: more than the cores is fine.
constexpr std::size_t kSavers = 8;

}  // namespace

void Vault::save_all_into(const std::vector<Path>& paths, write::Docs& docs, Effects& out) {
    if (paths.size() < kGroupFrom || !folder()) {
        for (const Path& path : paths) (void)save_into(path, docs, out);
        return;
    }
    // A note is written from its own text (the vault only reads meanwhile), as `save_into` does; the
    // record of what was written is the one copy, which its snapshot reads.
    struct Job {
        const Path* path;
        std::optional<note::FileText> file;
        std::optional<std::string> doc;
        write::WriteOpts opts;
        bool by_script = false;
        std::optional<write::Put> put;
        const note::Note* note = nullptr;
        std::string_view text() const { return file ? file->view() : std::string_view(*doc); }
        bool any() const { return file || doc; }
    };
    std::vector<Job> jobs;
    jobs.reserve(paths.size());
    for (const Path& path : paths) {
        Job& job = jobs.emplace_back(Job{&path, std::nullopt, std::nullopt, save_opts(path, std::nullopt),
                                         script_edits.contains(path), std::nullopt});
        if (const note::Note* n = note(path)) {
            job.note = n;
            job.file.emplace(n->file_text());
        } else {
            job.doc = pending_text(path, docs);
        }
    }
    // The texts replaced that may be in no snapshot are kept first, as `save_into` does.
    std::vector<std::pair<Path, std::string_view>> replaced;
    for (const Job& job : jobs) {
        if (!job.file) continue;
        if (auto before = unkept_base(*job.path)) replaced.emplace_back(*job.path, *before);
    }
    keep_replaced_all(replaced, kSavers);
    sys::for_each_index(jobs.size(), kSavers, [&](std::size_t i) {
        Job& job = jobs[i];
        if (job.any()) job.put = put(*job.path, job.text(), job.opts, job.note);
    });
    std::vector<std::pair<Path, std::string_view>> snaps;
    for (Job& job : jobs) {
        if (!job.any()) {
            pending.erase(*job.path);
            continue;
        }
        const bool done = settle_into(*job.path, job.text(), std::move(*job.put), out);
        if (auto w = written.find(*job.path); done && note(*job.path) && w != written.end()) {
            snaps.emplace_back(*job.path, w->second.first.get());
        }
        if (!saved_into(*job.path, done, job.by_script, out) && !job.by_script &&
            pending.contains(*job.path) && std::find(held.begin(), held.end(), *job.path) == held.end())
            keep_withheld(*job.path, docs, out);
    }
    snapshot_all(snaps, kSavers);
}

}  // namespace ostrel_core::vault
