/*
 * Tests how one preference change travels: apply_pref gets the settings, the folder configuration
 * and the two workspace flags to work on, and keep_prefs then brings the settings in line with
 * that state. Core holds these parts and makes the two calls in that order. The language and the
 * reading limits also reach state outside Core, so the fixture puts both back after each test.
 */
#include "ostrel_core/settings/pref.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ostrel_core/i18n/tr.hpp"

namespace pref_test {

using ostrel_core::content::Limit;
using ostrel_core::paths::Path;
using ostrel_core::settings::Pref;
using ostrel_core::settings::Settings;
using ostrel_core::vault::Config;
namespace st = ostrel_core::settings;

// The application core's side of a preference change: the settings, the folder configuration and the
// workspace flags; `write` copies them into the settings as the core does before it writes.
struct Core {
    Settings settings;
    Config config;
    // The live flags, apart from settings.reading and settings.source_mode, where the tests look
    // for them after a change.
    bool reading = false;
    bool source = false;
    // Decides where folder names end up: without a vault in the settings themselves, with one in
    // that vault's entry of vault_prefs.
    std::optional<Path> vault;

    // keep_prefs has to come second, because it works from the flags and the configuration that
    // apply_pref may just have changed.
    void pref_into(const Pref& pref) {
        st::apply_pref(pref, st::PrefTarget{settings, config, reading, source});
        st::keep_prefs(settings, st::PrefState{reading, source, config, vault});
    }
};

class PrefTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ostrel_core::i18n::set_lang(0);
        ostrel_core::content::set_limits({});
    }
};

TEST_F(PrefTest, EachChangeEndsInItsKey) {
    struct Case {
        Pref pref;
        std::function<bool(const Settings&)> holds;
    };
    // The expected values show what is adjusted on the way. Snapshot minutes are held to 1 to 120,
    // so 0 becomes 1 and 121 becomes 120; days are held to 1 to 365. Folder names lose the white
    // space around them, the wide space U+3000 included, but keep the one inside "Tpl x". Language
    // 7 is stored as 1, and a limit of 0 stays 0.
    const Case cases[] = {
        {{Pref::Reading{true}}, [](const Settings& s) { return s.reading; }},
        {{Pref::Source{true}}, [](const Settings& s) { return s.source_mode; }},
        {{Pref::Readable{false}}, [](const Settings& s) { return !s.readable; }},
        {{Pref::DiffSplit{true}}, [](const Settings& s) { return s.diff_split; }},
        {{Pref::GitSuggest{true}}, [](const Settings& s) { return s.git_suggest; }},
        {{Pref::SmartQuotes{true}}, [](const Settings& s) { return s.smart_quotes; }},
        {{Pref::SmartDashes{true}}, [](const Settings& s) { return s.smart_dashes; }},
        {{Pref::TextReplace{true}}, [](const Settings& s) { return s.text_replace; }},
        {{Pref::Language{7}}, [](const Settings& s) { return s.language == 1; }},
        {{Pref::TemplateFolder{" \n\u3000Tpl x\t "}},
         [](const Settings& s) { return s.template_folder == "Tpl x"; }},
        {{Pref::AttachmentFolder{"A"}}, [](const Settings& s) { return s.attachment_folder == "A"; }},
        {{Pref::UniqueFolder{"U "}}, [](const Settings& s) { return s.unique_folder == "U"; }},
        {{Pref::SnapshotMinutes{0}}, [](const Settings& s) { return s.snapshot_minutes == 1; }},
        {{Pref::SnapshotMinutes{121}}, [](const Settings& s) { return s.snapshot_minutes == 120; }},
        {{Pref::SnapshotMinutes{120}}, [](const Settings& s) { return s.snapshot_minutes == 120; }},
        {{Pref::SnapshotDays{1000}}, [](const Settings& s) { return s.snapshot_days == 365; }},
        {{Pref::SnapshotDays{0}}, [](const Settings& s) { return s.snapshot_days == 1; }},
        {{Pref::SnapshotDays{30}}, [](const Settings& s) { return s.snapshot_days == 30; }},
        {{Pref::Limit{Limit::AgentKb, 0}}, [](const Settings& s) { return s.limits.agent_kb == 0; }},
    };
    for (const Case& c : cases) {
        // A change has no text of its own to print, so the variant's index names it; rows of the
        // same kind share one, as the three for SnapshotMinutes do.
        SCOPED_TRACE(c.pref.change.index());
        // A new Core for each row, or an earlier change would spoil the comparison with the
        // defaults.
        Core core;
        core.pref_into(c.pref);
        EXPECT_TRUE(c.holds(core.settings));
        // Nothing else moved: undoing the one key gives the defaults again.
        Settings rest = core.settings;
        // Each setting that a row changes needs its reset below. A new row for another setting
        // needs a line here too, or the comparison fails.
        Settings defaults;
        rest.reading = defaults.reading;
        rest.source_mode = defaults.source_mode;
        rest.readable = defaults.readable;
        rest.diff_split = defaults.diff_split;
        rest.git_suggest = defaults.git_suggest;
        rest.smart_quotes = defaults.smart_quotes;
        rest.smart_dashes = defaults.smart_dashes;
        rest.text_replace = defaults.text_replace;
        rest.language = defaults.language;
        rest.template_folder = defaults.template_folder;
        rest.attachment_folder = defaults.attachment_folder;
        rest.unique_folder = defaults.unique_folder;
        rest.snapshot_minutes = defaults.snapshot_minutes;
        rest.snapshot_days = defaults.snapshot_days;
        rest.limits = defaults.limits;
        EXPECT_EQ(rest, defaults);
        // TearDown runs once for the whole test, so without this the language set by one row would
        // still be in force for the next.
        ostrel_core::i18n::set_lang(0);
    }
}

// The flag in use is 0 or 1, while the stored number may be larger. Choosing 1 over a stored 5
// leaves the 5, since both are non-zero; choosing 0 overwrites it, because the two would then
// disagree.
TEST_F(PrefTest, LanguageSetsTheFlagAndKeepsAStoredTruth) {
    Core core;
    core.settings.language = 5;  // German, as the window edition may have written it
    core.pref_into(Pref{Pref::Language{1}});
    EXPECT_EQ(ostrel_core::i18n::lang(), 1);
    EXPECT_EQ(core.settings.language, 5u);
    core.pref_into(Pref{Pref::Language{0}});
    EXPECT_EQ(ostrel_core::i18n::lang(), 0);
    EXPECT_EQ(core.settings.language, 0u);
}

TEST_F(PrefTest, FoldersOfAnOpenVaultBecomeItsOwn) {
    Core core;
    core.vault = Path("/v");
    core.pref_into(Pref{Pref::AttachmentFolder{" Files "}});
    // The shared setting stays empty; the trimmed name goes to the entry of /v alone.
    EXPECT_EQ(core.settings.attachment_folder, "");
    EXPECT_EQ(core.settings.vault_prefs.at(Path("/v")).attachment_folder, "Files");
    // The folders left as they were add no own value.
    EXPECT_FALSE(core.settings.vault_prefs.at(Path("/v")).template_folder.has_value());
}

TEST_F(PrefTest, ALimitBecomesTheThreadsReadingLimits) {
    Core core;
    // Set beforehand to show that the whole set of limits is handed on: afterwards the limits in
    // force have the new 9 for view_text_mb and also this 10 for view_rows.
    core.settings.limits.view_rows = 10;
    core.pref_into(Pref{Pref::Limit{Limit::ViewTextMb, 9}});
    EXPECT_EQ(core.settings.limits.view_text_mb, 9u);
    auto now = ostrel_core::content::limits();
    EXPECT_EQ(now.view_text_mb, 9u);
    EXPECT_EQ(now.view_rows, 10u);
}

TEST_F(PrefTest, EqualWhenSameVariantAndPayload) {
    EXPECT_EQ(Pref{Pref::SnapshotDays{3}}, Pref{Pref::SnapshotDays{3}});
    // The same number under another alternative makes a different preference: 3 days are not 3
    // minutes.
    EXPECT_NE(Pref{Pref::SnapshotDays{3}}, Pref{Pref::SnapshotMinutes{3}});
    // The inner parentheses keep the macro from taking the commas inside the braces for its own.
    EXPECT_NE((Pref{Pref::Limit{Limit::AgentKb, 3}}), (Pref{Pref::Limit{Limit::AgentRows, 3}}));
}

}  // namespace pref_test
