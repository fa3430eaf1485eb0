#include "ostrel_agent/tools/tools.hpp"

#include <initializer_list>
#include <nlohmann/json.hpp>

namespace ostrel_agent::tools {

namespace {

using nlohmann::json;

struct Param {
    std::string_view name;
    std::string_view type;
    bool required;
    std::string_view description;
};

// {"properties": {...}, "required": [...], "type": "object"}, `required` only where a parameter is.
json schema(std::initializer_list<Param> params) {
    json properties = json::object();
    json required = json::array();
    for (const Param& p : params) {
        properties[std::string(p.name)] = {{"description", p.description}, {"type", p.type}};
        if (p.required) required.push_back(p.name);
    }
    json out = {{"properties", std::move(properties)}, {"type", "object"}};
    if (!required.empty()) out["required"] = std::move(required);
    return out;
}

// The one schema of the tools without parameters.
json no_parameters() {
    return schema({});
}

json glob_schema() {
    return schema({
        {"pattern", "string", true, "The pattern, for example **/*.md"},
    });
}

json search_schema() {
    return schema({
        {"query", "string", true, "The text to look for"},
        {"path", "string", false, "Stay in this folder, or in the paths that match this pattern"},
        {"limit", "integer", false, "How many lines at most (50 where not given)"},
    });
}

json read_schema() {
    return schema({
        {"path", "string", true, "The path in the vault, for example Projects/Plan.md"},
        {"offset", "integer", false, "The first line to give, from 1"},
        {"limit", "integer", false, "How many lines at most (400 where not given)"},
    });
}

json edit_schema() {
    return schema({
        {"path", "string", true, "The path in the vault"},
        {"old", "string", true, "The text to replace; empty to make a new file"},
        {"new", "string", true, "The text that takes its place"},
        {"all", "boolean", false, "Replace every place `old` is at, not only one"},
    });
}

json run_python_schema() {
    return schema({
        {"code", "string", true,
         "The code to run. It starts with `import vault`, and prints what you want to know."},
    });
}

json git_diff_schema() {
    return schema({
        {"path", "string", true, "The path in the vault"},
        {"revision", "string", false,
         "A commit: as git_log names it, HEAD, or a branch or tag, with ~N or ^N after it where "
         "wanted"},
    });
}

json git_log_schema() {
    return schema({
        {"path", "string", false, "Only the commits that changed this file"},
        {"limit", "integer", false, "How many commits at most (20 where not given)"},
        {"skip", "integer", false, "Leave out this many of the newest: to read on"},
    });
}

json git_show_schema() {
    return schema({
        {"path", "string", true, "The path in the vault"},
        {"revision", "string", false, "A commit, as git_log names it"},
    });
}

json git_commit_schema() {
    return schema({
        {"message", "string", true,
         "The commit message: a first line that says what changed, at most 72 characters"},
    });
}

json git_resolve_schema() {
    return schema({
        {"path", "string", true, "The path in the vault"},
    });
}

}  // namespace

const std::array<Tool, 15> TOOLS{{
    {"glob",
     "List the notes and files of the vault whose path matches a pattern. `*` is any run of "
     "characters in a name, `?` one character, `**` any run of folders: `**/*.md` is every "
     "note, `Projects/**` everything under Projects. Paths are relative to the vault.",
     glob_schema},
    {"search",
     "Find the lines of notes that contain a text (upper and lower case are the same). Gives "
     "path:line: text for each. A note whose name contains the text is listed too.",
     search_schema},
    {"read",
     "Read a note or a text file of the vault, with line numbers. Long files are given in "
     "parts: ask for the next with `offset`. A workbook (xlsx, xls, ods) is given as "
     "Markdown, a table per sheet, and a document (docx) or a presentation (pptx) as Markdown "
     "too: they can be read and not edited. A skill is read the same way, under the path "
     "`skill:<name>`.",
     read_schema},
    {"edit",
     "Replace a text in a note or text file of the vault. `old` must be in the file exactly "
     "as given (blanks and line breaks included, without the line numbers `read` shows) and "
     "only once, unless `all` is true. To make a new file, give its path, an empty `old`, and "
     "its text as `new`. The user may be asked before the change is made.",
     edit_schema},
    {"run_python",
     "Run Python code in a sandbox with the module `vault`, and get back what it printed. For "
     "everything the other tools cannot do, and for work over many files: properties, tags, "
     "backlinks, tasks, bases, canvases, renaming and moving. No packages, no network. Read "
     "the skill `skill:vault-python` before the first use. Before it runs, the app works out "
     "what the code would change, and asks the user where that is not allowed yet.",
     run_python_schema},
    {"git_status",
     "Where the git repository of the vault stands: the branch, the branch of the remote it "
     "follows and how far the two are apart, whether a merge is in progress, the changed "
     "files with the kind of each change (! marks a file in conflict), and what came of the "
     "last git operation.",
     no_parameters},
    {"git_diff",
     "What changed in a file of the vault, as a unified diff: in the vault against the last "
     "commit, or, with `revision`, in that commit against the one before it.",
     git_diff_schema},
    {"git_log",
     "The commits that changed the vault, or one file of it, the newest first: commit, date, "
     "author, first line of the message.",
     git_log_schema},
    {"git_show",
     "The text of a file of the vault as a commit has it (the last commit where no `revision` "
     "is given). For a file that is in conflict, without `revision`: the three texts the "
     "merge has of it — the common ancestor (base), this branch (ours), the branch merged in "
     "(theirs). While a merge is in progress, the revision MERGE_HEAD is the commit that is "
     "merged in.",
     git_show_schema},
    {"git_commit",
     "Commit all changes of the vault with a message. While a merge is in progress this "
     "concludes it, once no file is in conflict any more. The user is asked first.",
     git_commit_schema},
    {"git_resolve",
     "Mark a file that a merge left in conflict as resolved, as it is in the vault now. Edit "
     "the conflict markers away first (with `edit`): a file that still has them is not taken. "
     "The user is asked first.",
     git_resolve_schema},
    {"git_abort_merge",
     "Give up the merge that is in progress: the files it changed go back to the last commit, "
     "and what was edited in them since is lost. The user is asked every time.",
     no_parameters},
    {"git_fetch",
     "Fetch what the remote has, without changing the branch or the files. The user is asked "
     "first.",
     no_parameters},
    {"git_pull",
     "Fetch, and merge the branch of the remote into the branch checked out. Only from a "
     "vault without uncommitted changes. Where both sides changed a file the merge stops with "
     "conflicts to resolve. The user is asked first.",
     no_parameters},
    {"git_push",
     "Send the commits of the branch checked out to the remote. Never by force: where the "
     "remote has commits the branch has not, nothing is sent, and they are to be pulled "
     "first. The user is asked first.",
     no_parameters},
}};

bool is_git(const Tool& tool) {
    return tool.name.starts_with("git_");
}

}  // namespace ostrel_agent::tools
