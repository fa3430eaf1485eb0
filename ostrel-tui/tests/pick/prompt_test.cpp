/*
 * Tests the prompts that ask for one line of text: how a typed number becomes a preference, what
 * title and hint are shown, and how secrets are kept out of sight and wiped. An Ask says what is
 * wanted, pick::prompt() makes a Prompt from it, and the Prompt's field takes the typed keys.
 * Title and hint also read the core, so those tests start a vault of their own. The hint for the
 * agent's key depends besides on how the last password store call went, which is state outside the
 * prompt.
 */
#include "ostrel_tui/pick/prompt.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/secrets/memory_store.hpp"
#include "ostrel_tui/app/app.hpp"
#include "support/app_setup.hpp"

namespace prompt_test {

using ostrel_core::paths::Path;
using ostrel_core::settings::Pref;
using ostrel_tui::pick::Ask;
using ostrel_tui::pick::AskKind;
using ostrel_tui::pick::PrefText;
using ostrel_tui::pick::Prompt;
using ostrel_tui::testing::AppSetup;

// pref() gives either the preference made from the typed number or the refusal to show. Each row
// is tried against the bounds of its own preference, so "0" is refused for minutes but taken for a
// limit.
TEST(PrefText, NumbersInBoundsAndTheRefusal) {
    struct Case {
        std::uint8_t pref;
        std::string typed;
        // Empty means that the text must be refused.
        std::optional<std::uint32_t> want;
    };
    const PrefText minutes{PrefText::SnapMinutes};
    // Spaces around the number and a single plus sign are accepted, so " +7 " gives 7. 4294967295
    // is the largest 32-bit value; 4294967296 must be refused and not wrap around to 0.
    const Case cases[] = {
        {PrefText::SnapMinutes, "0", {}},
        {PrefText::SnapMinutes, "121", {}},
        {PrefText::SnapMinutes, "-5", {}},
        {PrefText::SnapMinutes, "5 min", {}},
        {PrefText::SnapMinutes, "", {}},
        {PrefText::SnapMinutes, "+", {}},
        {PrefText::SnapMinutes, "++7", {}},
        {PrefText::SnapMinutes, " +7 ", 7},
        {PrefText::SnapMinutes, "120", 120},
        {PrefText::SnapDays, "365", 365},
        {PrefText::SnapDays, "366", {}},
        {2, "0", 0},
        {2, "4294967295", 4294967295u},
        {2, "4294967296", {}},
        {2, "99999999999999999999999", {}},
        {2, "1e3", {}},
        {2, "\u0663", {}},  // a digit of another script
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pref) + " '" + c.typed + "'");
        const PrefText p{c.pref};
        const auto got = p.pref(c.typed);
        // Has to be an ASSERT: below it, a result with a value is taken to mean that c.want has
        // one too.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) {
            const std::string want = "Type a number from " + std::to_string(p.lowest()) + " to " +
                                     std::to_string(p.highest()) + ".";
            EXPECT_EQ(got.error(), want);
            continue;
        }
        // The two snapshot numbers have names of their own; the bare 2 in the table stands for the
        // limit on view rows.
        const Pref want = c.pref == PrefText::SnapMinutes ? Pref{Pref::SnapshotMinutes{*c.want}}
                          : c.pref == PrefText::SnapDays
                              ? Pref{Pref::SnapshotDays{*c.want}}
                              : Pref{Pref::Limit{ostrel_core::content::Limit::ViewRows, *c.want}};
        EXPECT_EQ(*got, want);
    }
    // The loop builds its expected refusal from lowest() and highest(), so it would follow a wrong
    // bound. This literal text pins the bounds for minutes.
    EXPECT_EQ(minutes.pref("0").error(), "Type a number from 1 to 120.");
}

TEST(Prompt, TitlesAndHints) {
    struct Case {
        std::string name;
        Ask ask;
        std::string title;
        std::string hint;
    };
    // The host is filled in for all kinds, though only the sign-in hints show it. which picks the
    // variant within a kind, as 1 does for the agent's API key.
    auto ask = [](AskKind k, std::string_view path = "", std::string_view name = "", std::uint8_t which = 0) {
        Ask a;
        a.kind = k;
        a.path = Path(path);
        a.name = std::string(name);
        a.host = "git.example";
        a.which = which;
        return a;
    };
    // The two property prompts differ only in the key. That one is a list and the other a date is
    // found from the properties of n.md, written below.
    Ask list = ask(AskKind::EditProp, "n.md");
    list.key = "items";
    Ask due = ask(AskKind::EditProp, "n.md");
    due.key = "due";
    Ask github = ask(AskKind::SignInUser);
    // Capitals and a port on purpose: the host must still be recognised as GitHub, and be shown as
    // it was given.
    github.host = "GitHub.com:443";
    Ask number = ask(AskKind::Number);
    number.pref = PrefText{PrefText::SnapDays};
    // The first two rows have the same kind and differ only in the path, so the title has to
    // follow from what the vault holds there.
    const Case cases[] = {
        {"a folder", ask(AskKind::Rename, "d/e"), "Rename folder", "d/e"},
        {"a file", ask(AskKind::Rename, "d/e/n.md"), "Rename file", "d/e/n.md"},
        {"a list property", list, "Edit property", "items · the items between commas"},
        {"a date property", due, "Edit property", "due · a date: YYYY-MM-DD"},
        {"the vault's place", ask(AskKind::NewVaultPlace, "", "Notes"), "Create new vault",
         "Location of “Notes” (~ is the home folder)."},
        {"a number", number, "Keep for (days)", "Snapshots are kept this long (1 to 365)."},
        {"the API key", ask(AskKind::AgentField, "", "", 1), "Agent: API key",
         "Kept in the system's password store, never in the vault."},
        {"the template folder", ask(AskKind::VaultDir, "/v", "", 0), "Template folder location",
         "Notes in this folder are offered by “Insert template”. Placeholders: {{title}}, {{date}}, "
         "{{time}}."},
        {"the secret", ask(AskKind::SignInSecret, "", "me"), "Git: Sign in…",
         "Password or token for git.example: not shown, and kept in the system's password store. Your user "
         "name and password, or an access token as the password where the host gives out those."},
        {"the user name at GitHub", github, "Git: Sign in…",
         "User name at GitHub.com:443 (may stay empty with a token). GitHub takes no account password here: "
         "use a personal access token as the password, with any user name or none. For a private repository "
         "it needs the “repo” scope (classic token) or “Contents: read and write” (fine-grained token), and "
         "your organisation may ask you to authorise it for SSO."},
    };
    AppSetup s;
    s.start({"d/e/n.md"});
    s.write("d/e/n.md", "x");
    s.write("n.md", "---\nitems: [a, b]\ndue: 2024-01-02\n---\n");
    // n.md was written after the start, so without this rescan the core would not know its
    // properties, and the two property hints would have nothing to go by.
    s.app().take_in(s.app().core.rescan(s.app().docs));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = ostrel_tui::pick::prompt(c.ask);
        EXPECT_EQ(p.title(s.app().core), c.title);
        EXPECT_EQ(p.hint(s.app().core), c.hint);
    }
}

// The key's prompt says where a key typed goes, as the last call of the password store found: a store that
// runs but cannot keep it (locked, no keyring) has it used until the app ends, and asked for again.
TEST(Prompt, TheKeysPromptSaysWhereTheKeyGoes) {
    namespace secrets = ostrel_core::secrets;
    Ask key;
    key.kind = AskKind::AgentField;
    key.which = 1;
    AppSetup s;
    s.start({});
    // The store is never handed to the prompt. Its state reaches the hint only through the outcome
    // of secrets::read.
    secrets::MemoryStore store;
    store.fail_with("The keyring is locked.");
    ASSERT_FALSE(secrets::read(store, "agent-api-key"));
    EXPECT_EQ(
        ostrel_tui::pick::prompt(key).hint(s.app().core),
        "The password store cannot keep the key now (locked, or without a keyring): it is used until the "
        "app ends, and asked for again next time.");
    store.fail_with(std::nullopt);
    // Clearing the failure is not enough, since the hint follows the last call; this read is that
    // call. It succeeds although no key was ever stored, and it also leaves the good outcome
    // behind that the hint in TitlesAndHints expects.
    ASSERT_TRUE(secrets::read(store, "agent-api-key"));
    EXPECT_EQ(ostrel_tui::pick::prompt(key).hint(s.app().core),
              "Kept in the system's password store, never in the vault.");
}

// Goes through 20 kinds by 4 values of which, 80 prompts in all, so that a kind that starts or
// stops being secret shows up. For the agent's fields which decides; for other kinds it must make
// no difference.
TEST(Prompt, SecretsAreTheSignInSecretsAndTheAgentsKey) {
    for (std::uint8_t k = 0; k < 20; ++k) {
        for (std::uint8_t which = 0; which < 4; ++which) {
            Ask a;
            a.kind = static_cast<AskKind>(k);
            a.which = which;
            const bool want = a.kind == AskKind::SignInSecret || a.kind == AskKind::VaultSignInSecret ||
                              (a.kind == AskKind::AgentField && which == 1);
            // The casts to int make the message show numbers; a std::uint8_t would be printed as a
            // character.
            EXPECT_EQ(ostrel_tui::pick::prompt(a).secret(), want) << int(k) << " " << int(which);
        }
    }
}

TEST(Prompt, AnOpenerTextIsFreshOnlyWhenNotEmpty) {
    // Both are needed for a fresh field: a text and the flag. The cursor starts behind the text,
    // at 4 for "Plan".
    const auto named = ostrel_tui::pick::prompt(Ask{}, "Plan", true);
    EXPECT_EQ(named.field.text, "Plan");
    EXPECT_EQ(named.field.cursor, 4u);
    EXPECT_TRUE(named.field.fresh);
    EXPECT_FALSE(ostrel_tui::pick::prompt(Ask{}, "", true).field.fresh);
    EXPECT_FALSE(ostrel_tui::pick::prompt(Ask{}, "x", false).field.fresh);
}

// A secret prompt hands its text on only as a `Secret`, is drawn as one "•" per character with the cursor
// where it is, and once dropped (a Cancel) leaves no typed character in its storage. Short texts live inside
// the field's own storage, where a missed wipe would stay readable.
TEST(Prompt, ASecretLeavesNoTypedCharacterBehind) {
    // The same text twice, as characters to type and as the bytes expected: "tökén" is 5
    // characters, and so 5 dots, but 7 bytes of UTF-8.
    struct Case {
        const char* name;
        Ask ask;
        std::u32string typed;
        std::string utf8;
    };
    auto ask = [](AskKind k, std::uint8_t which = 0) {
        Ask a;
        a.kind = k;
        a.name = "me";
        a.host = "git.example";
        a.which = which;
        return a;
    };
    const Case cases[] = {
        {"a git password", ask(AskKind::SignInSecret), U"hunter2", "hunter2"},
        {"a vault's token", ask(AskKind::VaultSignInSecret), U"tökén", "tökén"},
        {"the agent's key", ask(AskKind::AgentField, 1), U" sk-9 ", " sk-9 "},
        {"a long key", ask(AskKind::AgentField, 1), U"sk-0123456789abcdefghijklmnopqrstuvwxyz",
         "sk-0123456789abcdefghijklmnopqrstuvwxyz"},
    };
    // Types through the field's own key handling, one character at a time, so the text grows as it
    // does for a user.
    auto type = [](Prompt& p, std::u32string_view text) {
        for (char32_t c : text)
            p.field.key(termkit::KeyEvent{termkit::KeyCode::Char, c, 0, termkit::Modifiers{0},
                                          termkit::KeyKind::Press});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompt p = ostrel_tui::pick::prompt(c.ask);
        type(p, c.typed);
        p.field.cursor = 2;
        EXPECT_EQ(p.secret_text().view(), c.utf8);
        const ostrel_tui::pick::Field shown = p.shown();
        EXPECT_EQ(shown.chars(), c.typed.size());
        // The three bytes are "•" in UTF-8. Any byte outside them would be a typed character
        // showing through; the count above makes sure that there is one dot for each character.
        EXPECT_EQ(shown.text.find_first_not_of("\xe2\x80\xa2"), std::string::npos) << shown.text;
        EXPECT_EQ(shown.cursor, 2u);

        // The prompt is built in a buffer of the test's own, so its bytes can still be looked at
        // after it is destroyed. Memory that a long text allocated elsewhere is not covered by
        // this look.
        alignas(Prompt) unsigned char storage[sizeof(Prompt)];
        Prompt* held = ::new (storage) Prompt(ostrel_tui::pick::prompt(c.ask));
        type(*held, c.typed);
        // Makes sure that the text did arrive; otherwise finding nothing afterwards would prove
        // nothing.
        ASSERT_EQ(held->field.text, c.utf8);
        std::destroy_at(held);
        const std::string_view bytes(reinterpret_cast<const char*>(storage), sizeof storage);
        // Looks for three bytes from the second one on, "unt" of "hunter2", so a wipe that only
        // overwrote the first byte would be caught.
        EXPECT_EQ(bytes.find(c.utf8.substr(1, 3)), std::string_view::npos);
    }
    // Any other prompt is shown as typed.
    Prompt named = ostrel_tui::pick::prompt(ask(AskKind::Rename), "Plan");
    EXPECT_EQ(named.shown().text, "Plan");
}

}  // namespace prompt_test
