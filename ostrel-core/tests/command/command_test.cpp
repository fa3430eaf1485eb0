#include "ostrel_core/command/command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace command_test {

using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_core::settings::Pref;

// Commands of kinds from the first place of the variant to the last, empty ones and ones holding strings
// long enough to live on the heap, a nested variant and a vector; two of one kind that differ.
std::vector<Command> samples() {
    const std::string long_text(200, 'x');
    return {
        Command{Command::Open{Path("a.md"), true}},
        Command{Command::Open{Path("b/ä.md"), false}},
        Command{Command::SetText{Path("n.md"), long_text + "é"}},
        Command{Command::SetPref{Pref{Pref::SnapshotDays{30}}}},
        Command{Command::SetPref{Pref{Pref::Reading{true}}}},
        Command{Command::AgentSend{7, long_text, "", Path("c.md")}},
        Command{Command::GitKeepDiffs{{ostrel_core::workspace::Tab{}, ostrel_core::workspace::Tab{}}}},
        Command{Command::AgentRetry{}},
        Command{Command::AgentCompact{}},
        Command{Command::ChangeText{Path("n.md"), 3, 1, long_text}},
    };
}

TEST(CommandValue, CopiesMovesAndAssignsKeepTheKindAndItsFields) {
    const std::vector<Command> all = samples();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        const Command& c = all[i];
        for (std::size_t j = 0; j < all.size(); ++j) EXPECT_EQ(c == all[j], i == j) << j;

        Command copy(c);
        EXPECT_EQ(copy, c);
        EXPECT_EQ(copy.number(), c.number());
        Command moved(std::move(copy));
        EXPECT_EQ(moved, c);

        // Assigned over a command of every kind, the same kind included.
        for (const Command& before : all) {
            Command to = before;
            to = c;
            EXPECT_EQ(to, c);
            Command from = c;
            Command to_moved = before;
            to_moved = std::move(from);
            EXPECT_EQ(to_moved, c);
        }

        Command self = c;
        const Command& alias = self;
        self = alias;
        EXPECT_EQ(self, c);
        Command& same = self;
        self = std::move(same);
        EXPECT_EQ(self, c);
    }
}

TEST(CommandValue, BuildsTheKindItIsGiven) {
    const Command open{Command::Open{Path("a.md"), true}};
    ASSERT_NE(open.as<Command::Open>(), nullptr);
    EXPECT_EQ(open.as<Command::Open>()->path, Path("a.md"));
    EXPECT_TRUE(open.as<Command::Open>()->new_tab);
    EXPECT_EQ(open.as<Command::SetText>(), nullptr);
    EXPECT_EQ(open.number(), 0u);

    const Command last{Command::ChangeText{Path("n.md"), 3, 1, "z"}};
    EXPECT_EQ(last.number(), 86u);
    ASSERT_NE(last.as<Command::ChangeText>(), nullptr);
    EXPECT_EQ(last.as<Command::ChangeText>()->text, "z");
}

}  // namespace command_test
