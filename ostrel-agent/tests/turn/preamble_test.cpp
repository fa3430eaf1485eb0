/*
 * Compares the agent's preamble with golden files byte for byte and checks for the same core
 * whether git is offered. Each case builds a new core, gives it a fake git host when it has a git
 * state, adds its notes and then calls both functions. In the table a repository that has been
 * read changes the text and offers git; one still being read, none, or a failed read gives the
 * same text as no host. The host's log must stay empty.
 */
#include "ostrel_agent/turn/preamble.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "support/fake_git_host.hpp"

namespace preamble_test {

using ostrel_core::paths::Path;
namespace git = ostrel_core::git;

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string, which then shows as a mismatch with the preamble.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(QUONDEL_TEST_DATA) + "/preamble/" + name, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Puts the note straight into the vault's list, with no file on disk.
void add_note(ostrel_core::app::Core& core, std::string_view path, std::string_view text) {
    auto n = ostrel_core::note::Note::with_eol(Path(path), std::string(text), ostrel_core::md::Eol::Lf);
    n.name = std::string(Path(path).stem());
    core.vault.notes.push_back(std::move(n));
}

TEST(Preamble, GoldenTexts) {
    struct Case {
        const char* what;
        std::optional<git::State> git;
        std::vector<std::pair<std::string_view, std::string_view>> notes;
        const char* file;
        bool offered;
    };
    const Case cases[] = {
        {"no git host", std::nullopt, {}, "plain.txt", false},
        {"a read repository", git::State{git::Repo{}}, {}, "git.txt", true},
        {"a repository still being read", git::State{git::State::Reading{}}, {}, "plain.txt", false},
        {"no repository", git::State{git::State::NoRepo{}}, {}, "plain.txt", false},
        {"a failed read", git::State{git::State::Failed{}}, {}, "plain.txt", false},
        {"AGENTS.md",
         std::nullopt,
         {{"AGENTS.md", "\n  Write **short** notes.\n\n- in English\n\n"}},
         "agents.txt",
         false},
        {"AGENTS.md of blanks", std::nullopt, {{"AGENTS.md", " \n\n\t \n"}}, "plain.txt", false},
        {"AGENTS.md in a sub-folder", std::nullopt, {{"docs/AGENTS.md", "Not these."}}, "plain.txt", false},
        {"git and AGENTS.md", git::State{git::Repo{}}, {{"AGENTS.md", "Mine."}}, "git_agents.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ostrel_core::app::Core core;
        ostrel_test::HostLog log;
        if (c.git) {
            auto host = std::make_unique<ostrel_test::FakeGitHost>("git", log);
            // Set before the move, since the core owns the host afterwards.
            host->now = *c.git;
            core.git = std::move(host);
        }
        for (const auto& [path, text] : c.notes) add_note(core, path, text);
        EXPECT_EQ(ostrel_agent::turn::preamble(core), golden(c.file));
        EXPECT_EQ(ostrel_agent::turn::git_offered(core), c.offered);
        EXPECT_TRUE(log.empty());  // read only
    }
}

}  // namespace preamble_test
