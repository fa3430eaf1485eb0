/*
 * Builds lists of titled commands: a fixed table, and two lists worked out from the state passed
 * in. `catalogue` hands its titles on as written, while `git` and `scripts` pass theirs through
 * `i18n::tr` first. Nothing is run or kept here; each call builds a new vector, so a list is only
 * as current as its arguments were.
 */
#include "ostrel_core/command/catalogue.hpp"

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::command {

namespace {

using C = Command;

// Takes its arguments in the order the table reads, title first, and hands them to `Entry` as
// command, hint, title.
Entry row(std::string_view title, std::string_view hint, Command command) {
    return Entry{std::move(command), hint, title};
}

// Expects the extension without its dot: "py" and "PY" pass, ".py" and "pyw" do not. `scripts`
// counts on this fixed length when it cuts the ending.
bool is_py(std::string_view ext) {
    return ext.size() == 2 && (ext[0] == 'p' || ext[0] == 'P') && (ext[1] == 'y' || ext[1] == 'Y');
}

}  // namespace

std::vector<Entry> catalogue() {
    workspace::Tab graph;
    graph.kind = workspace::Tab::Graph;
    // The entries pass through an initializer list, which copies them into the vector, so `Entry`
    // and `Command` must stay copyable.
    return {
        row("Create new note", "⌘N", C::NewNote{Path()}),
        row("Create new canvas", "", C::NewCanvas{}),
        row("Toggle reading view", "⌘E", C::ToggleReading{}),
        row("Toggle Live Preview/Source mode", "", C::ToggleSource{}),
        row("Open graph view", "⌘G", C::Show{graph, true}),
        row("Open today's daily note", "", C::Daily{}),
        row("New tab", "⌘T", C::NewTab{}),
        row("Close current tab", "⌘W", C::CloseTab{}),
        row("Navigate back", "", C::Back{}),
        row("Navigate forward", "", C::Forward{}),
        row("Bookmark/unbookmark current file", "", C::Bookmark{}),
        row("Bases: Create new base", "", C::NewBase{}),
        row("Bases: Insert new base", "", C::InsertBase{}),
        row("Open random note", "", C::Random{}),
        row("Create new unique note", "", C::Unique{}),
        row("Scripts: Create new script", "", C::NewScript{}),
        row("Scripts: Run current script", "", C::RunScript{}),
        row("Scripts: Stop running script", "", C::StopScript{}),
        row("Agent: New session", "", C::AgentNew{}),
        row("Agent: Stop", "", C::AgentStop{}),
        row("Agent: Retry last message", "", C::AgentRetry{}),
        row("Agent: Summarise older turns", "", C::AgentCompact{}),
        row("Agent: Save session as note", "", C::AgentSaveSession{}),
        row("Agent: Insert last answer into note", "", C::AgentInsertAnswer{}),
        row("Git: Show changes of current file", "", C::GitChanges{}),
        row("Git: Initialise repository", "", C::GitInit{}),
        row("Git: Fetch", "", C::GitFetch{}),
        row("Git: Pull", "", C::GitPull{}),
        row("Git: Push", "", C::GitPush{}),
        row("Git: Cancel", "", C::GitCancel{}),
        row("Git: Suggest commit message", "", C::GitSuggest{}),
        row("Git: Ask the agent about the last problem", "", C::GitAskAgent{}),
        row("Git: Let the agent help with the conflicts", "", C::GitConflictChat{}),
        row("Git: Sign out", "", C::GitSignOut{}),
        row("Git: Merge upstream", "", C::GitMerge{}),
        row("Git: Mark file resolved", "", C::GitResolve{std::nullopt, false}),
        row("Git: Mark file resolved (keep conflict markers)", "", C::GitResolve{std::nullopt, true}),
    };
}

std::vector<Titled> git(const git::Log* history, const std::optional<Path>& about, const workspace::Tab& tab,
                        bool diff_split) {
    std::vector<Titled> out;
    // The null test has to come before the other reads of `history`, and `about` must hold a path
    // before it is compared. A log of another file, or one still being read, adds no row.
    if (history != nullptr && history->more && !history->reading && about && *about == history->path)
        out.emplace_back(std::string(i18n::tr("Git: Show more of the file history")), Command{C::GitMore{}});
    if (tab.kind == workspace::Tab::Changes) {
        out.emplace_back(std::string(i18n::tr("Git: Open the file of these changes")),
                         Command{C::Open{tab.path, false}});
        // The command carries the value to set, not a request to flip: built while `diff_split` is
        // true, it sets false however often it runs. The list must therefore be rebuilt after the
        // setting changes.
        settings::Pref pref{settings::Pref::DiffSplit{!diff_split}};
        out.emplace_back(std::string(i18n::tr("Git: Toggle changes side by side")),
                         Command{C::SetPref{pref}});
    }
    return out;
}

std::vector<Titled> scripts(const vault::Vault& vault) {
    std::vector<Titled> out;
    const std::string_view title = i18n::tr("Scripts: Run “{}”");
    for (const Path& file : vault.files) {
        if (!is_py(file.extension())) continue;
        // The named string keeps the bytes alive for the view taken of them below.
        const std::string bytes = file.bytes();
        // Cuts the dot and the two letters `is_py` matched: "tools/run.py" (12 bytes) becomes
        // "tools/run" (9).
        const Path bare(std::string_view(bytes).substr(0, bytes.size() - 3));
        // Only the title uses the shortened path; the command gets the full one. "a.py" and "a.PY"
        // thus share a title but run different files.
        out.emplace_back(i18n::fill(title, {paths::rel_str(bare)}), Command{C::RunScript{file}});
    }
    return out;
}

}  // namespace ostrel_core::command
