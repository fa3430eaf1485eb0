// A vault's folders and snapshot numbers taken from the settings and kept back into them: what is kept is
// what the next take gives, for the vault's own folders and for the global ones.
#include "ostrel_core/settings/vault_config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vault_config_test {

using ostrel_core::paths::Path;
using ostrel_core::settings::ConfigEdit;
using ostrel_core::settings::ConfigView;
using ostrel_core::settings::Settings;
using ostrel_core::settings::VaultPrefs;
using ostrel_core::vault::Config;

// Lets a test compare the three folder names of a Config at once.
struct Folders {
    std::string template_folder, attachment_folder, unique_folder;
    friend bool operator==(const Folders&, const Folders&) = default;
};

Folders folders_of(const Config& c) {
    return {c.template_folder, c.attachment_folder, c.unique_folder};
}

Settings sample() {
    Settings s;
    s.template_folder = "Global templates";
    s.attachment_folder = "Global files";
    s.unique_folder = "";
    s.snapshot_minutes = 11;
    s.snapshot_days = 3;
    // Vault A has its own template and unique folders but no attachment folder, so that one has to
    // come from the global settings.
    VaultPrefs own;
    own.template_folder = "Own templates";
    own.unique_folder = "Inbox";
    s.vault_prefs[Path("/vaults/A")] = own;
    return s;
}

TEST(VaultConfig, TakeReadsTheGlobalFoldersAndTheSnapshotNumbers) {
    Config c;
    // Set by hand before the take, so the check below can tell that the take left it alone.
    c.snapshots = false;
    c.take(ConfigView(sample()));
    EXPECT_EQ(folders_of(c), (Folders{"Global templates", "Global files", ""}));
    EXPECT_EQ(c.snap_minutes, 11u);
    EXPECT_EQ(c.snap_days, 3u);
    EXPECT_FALSE(c.snapshots) << "the on switch is not a setting";
}

TEST(VaultConfig, TakeFoldersPrefersTheVaultsOwn) {
    struct Case {
        const char* vault;
        Folders expected;
    };
    const Case cases[] = {
        {"/vaults/A", {"Own templates", "Global files", "Inbox"}},
        {"/vaults/B", {"Global templates", "Global files", ""}},  // no entry of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vault);
        Config config;
        // Differs from the 11 in sample(), so a take_folders that also read the snapshot numbers
        // would show.
        config.snap_minutes = 1;
        config.take_folders(ConfigView(sample()), Path(c.vault));
        EXPECT_EQ(folders_of(config), c.expected);
        EXPECT_EQ(config.snap_minutes, 1u) << "the snapshot numbers are not taken here";
    }
}

TEST(VaultConfig, WhatIsKeptIsWhatTheNextTakeGives) {
    struct Case {
        const char* name;
        // The vault whose own folders are kept; none means the global ones.
        std::optional<Path> key;
        Folders folders;
    };
    // The empty attachment folder of vault A is a value of its own: taken for "not set", it would
    // come back as "Global files". The unique folder of the new vault equals the global template
    // folder, so a value may only be compared with the global one of the same kind.
    const Case cases[] = {
        {"own folders of a vault with an entry", Path("/vaults/A"), {"T", "", "U"}},
        {"own folders of a vault without one", Path("/vaults/New"), {"T2", "Files", "Global templates"}},
        {"a folder equal to the global one", Path("/vaults/B"), {"Global templates", "Global files", ""}},
        {"the global folders", std::nullopt, {"GT", "GA", "GU"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = sample();
        Config kept;
        kept.template_folder = c.folders.template_folder;
        kept.attachment_folder = c.folders.attachment_folder;
        kept.unique_folder = c.folders.unique_folder;
        kept.snap_minutes = 42;
        kept.snap_days = 9;
        ConfigEdit edit(settings);
        kept.keep(edit, c.key);

        Config taken;
        if (c.key) {
            // take has to come first: it fills in the global folders and the snapshot numbers, and
            // take_folders then puts the vault's own folders over them. The other way round the
            // global folders would win.
            taken.take(ConfigView(settings));
            taken.take_folders(ConfigView(settings), *c.key);
        } else {
            taken.take(ConfigView(settings));
        }
        EXPECT_EQ(folders_of(taken), c.folders);
        // The snapshot numbers go into the global settings even when the folders are kept for a
        // single vault.
        EXPECT_EQ(settings.snapshot_minutes, 42u);
        EXPECT_EQ(settings.snapshot_days, 9u);
        EXPECT_EQ(taken.snap_minutes, 42u);
        EXPECT_EQ(taken.snap_days, 9u);
        if (c.key) {
            EXPECT_EQ(settings.template_folder, "Global templates") << "the global folders stay";
            // The entry of vault A changes only when A is the key; keeping the folders of another
            // vault must leave it as it was.
            EXPECT_EQ(settings.vault_prefs.at(Path("/vaults/A")).template_folder,
                      *c.key == Path("/vaults/A") ? std::optional<std::string>("T") : "Own templates");
        }
    }
    // A value that is already in force is not written as the vault's own.
    Settings settings = sample();
    Config same;
    same.take_folders(ConfigView(settings), Path("/vaults/B"));
    ConfigEdit edit(settings);
    same.keep(edit, Path("/vaults/B"));
    // Without an entry, vault B goes on following the global folders when they change later.
    EXPECT_FALSE(settings.vault_prefs.contains(Path("/vaults/B")));
}

}  // namespace vault_config_test
