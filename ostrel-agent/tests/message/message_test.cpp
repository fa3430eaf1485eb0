// The chat composer on a vault opened from a temporary folder: commands and skill calls, the help and
// skill lists, mentions, and the message with the open note, the cursor line, the selection and the
// mentioned files (cut, fenced, or named as no text file).
#include "ostrel_agent/message/message.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace message_test {

namespace msg = ostrel_agent::message;
using ostrel_core::paths::Path;

// Changes the attachment limit for one scope and puts the old limits back at its end, also when a
// failed ASSERT leaves the scope early. `saved_` is filled by its initializer before the
// constructor's body runs, so it holds the limits from before the change.
class KbLimit {
  public:
    explicit KbLimit(std::uint32_t kb) {
        auto l = saved_;
        l.agent_kb = kb;
        ostrel_core::content::set_limits(l);
    }
    ~KbLimit() { ostrel_core::content::set_limits(saved_); }

  private:
    ostrel_core::content::Limits saved_ = ostrel_core::content::limits();
};

// Members are destroyed in reverse order: the vault goes before the `docs` it was opened with, and
// the temporary folder goes last.
class Composer : public ::testing::Test {
  protected:
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::vault::Vault vault;

    std::string at(std::string_view rel) const { return top.root().string() + "/" + std::string(rel); }
    // Writes to the disk alone. A file put there after SetUp has opened the vault needs a rescan
    // or another `open_in` before a mention can find it.
    void put(std::string_view rel, std::string_view bytes) const {
        std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
        ostrel_test::put_file(Path(at(rel)), bytes);
    }
    void SetUp() override {
        put("vault/Note.md", "first line\nsecond `code` line\r\nthird\n");
        put("vault/Fence.md", "````\nx\n````\n");
        put("vault/skills/help/SKILL.md", "---\nname: help\ndescription: Mine\n---\nVault help\n");
        put("vault/skills/tidy/SKILL.md", "---\nname: tidy\ndescription: Tidies\n---\nTidy the note.  \n\n");
        // The two-byte character at the end shows that the size is counted in bytes, and that an
        // uncut attachment keeps it whole.
        put("vault/big.txt", std::string(99'999, 'a') + "\xc3\xa9");  // 100,001 bytes
        // The one invalid byte lies far beyond the 48 KiB cut, so the file has to be recognized as
        // no text even though the part that would be attached looks fine.
        put("vault/bad.log", std::string(200'000, 'a') + "\xff");
        put("vault/img.bin", "\x89PNG\r\n\x1a\n\xff\xfe");
        put("outside.txt", "secret");
        std::filesystem::create_symlink(at("outside.txt"), at("vault/out.txt"));
        const Path folder(at("vault"));
        auto [ok, effects] = vault.open_in(
            folder, *ostrel_core::paths::canonical(folder), [] {}, docs);
        // A fatal failure in SetUp keeps the test body from running on a vault that isn't open.
        ASSERT_TRUE(ok);
    }
};

TEST_F(Composer, SlashCommandsAndSkills) {
    const std::string none =
        "There is no command “/{}”. Type /help for the commands, /skills for the skills.";
    // Builds the expected refusal by replacing the two characters "{}" with the word, which is
    // empty for a lone "/".
    auto no = [&](std::string_view word) {
        std::string t = none;
        t.replace(t.find("{}"), 2, word);
        return msg::Slash(msg::Reply{t});
    };
    struct Case {
        const char* input;
        msg::Slash expected;
    };
    // A command counts only at the start, after trimming that includes Unicode spaces, and its
    // case matters. The word runs to the next white space, so "/path/to/note" is one unknown
    // command. "/help" stays the built-in list although the vault has a skill of that name. A
    // skill alone is sent unchanged; with further text its trailing white space is cut and the
    // text follows after a blank line.
    const Case cases[] = {
        {"hello /new", msg::Plain{}},
        {"", msg::Plain{}},
        {"\u00a0 /new now \u2003", msg::New{}},
        {"/clear", msg::New{}},
        {"/save", msg::Save{}},
        {"/compact", msg::Compact{}},
        {"/retry x", msg::Retry{}},
        {"/model", msg::Model{""}},
        {"/model  qwen3 ", msg::Model{"qwen3"}},
        {"/model\tbig model", msg::Model{"big model"}},
        {"/", no("")},
        {"/New", no("New")},
        {"/path/to/note is broken", no("path/to/note")},
        {"/help me", msg::Reply{msg::help_list()}},
        {"/tidy", msg::Send{"Tidy the note.  \n\n"}},
        {"/tidy  fix this note ", msg::Send{"Tidy the note.\n\nfix this note"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(msg::slash(vault, c.input), c.expected);
    }
}

TEST_F(Composer, HelpAndSkillLists) {
    const std::string help = msg::help_list();
    EXPECT_TRUE(help.starts_with("- `/new`: Start a new session\n- `/clear`: Start a new session\n")) << help;
    EXPECT_TRUE(help.ends_with("\n- `/help`: List these commands")) << help;
    // Seven line breaks make eight entries, since the last line has none.
    EXPECT_EQ(std::ranges::count(help, '\n'), 7);
    const std::string skills = msg::skill_list(vault);
    // The vault's own skills come first, and the "help" skill is listed although the command hides
    // it. The open end of the prefix shows that at least one more skill follows.
    EXPECT_TRUE(
        skills.starts_with("- `/help`: Mine (of this vault)\n- `/tidy`: Tidies (of this vault)\n- `/"))
        << skills;
    EXPECT_FALSE(skills.ends_with("\n"));
}

TEST_F(Composer, Mentions) {
    // A folder the user linked in: the user's, named to the model by no mention.
    put("away/Other.md", "other\n");
    std::filesystem::create_directory_symlink(top.root() / "away", at("vault/shared"));
    (void)vault.rescan();
    // Makes sure that the linked note is known to the vault; otherwise an empty result for its
    // mention below would prove nothing.
    ASSERT_NE(vault.note(Path("shared/Other.md")), nullptr);
    struct Case {
        const char* text;
        std::vector<Path> paths;
    };
    // Names match without regard to case, a heading is dropped, and repeats collapse into the
    // first mention, whose order is kept. An opening that is never closed yields nothing, and one
    // that runs into a second opening takes that one down with it.
    const Case cases[] = {
        {"@[[Note]] and @[[note|the note]] and @[[ Note#Heading ]]", {Path("Note.md")}},
        {"[[Note]] is a link, not a mention", {}},
        {"@[[Nowhere]] @[[Fence]] @[[big.txt]] @[[Note]]",
         {Path("Fence.md"), Path("big.txt"), Path("Note.md")}},
        {"@[[Note]] then @[[Fence", {Path("Note.md")}},
        {"@[[Fence @[[Note]]", {}},
        {"@[[Other]] @[[shared/Other]] @[[Note]]", {Path("Note.md")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(msg::mentions(vault, c.text), c.paths);
    }
}

TEST_F(Composer, OpenNoteCursorAndSelection) {
    const std::optional<Path> note = Path("Note.md");
    const std::string open = "\n\n[The user has the note `Note.md` open.]\n";
    struct Case {
        std::optional<Path> open;
        std::optional<std::uint64_t> line;
        const char* selection;
        std::string tail;
    };
    const Case cases[] = {
        {std::nullopt, 1, "chosen", ""},
        {note, std::nullopt, "  \n ", open},
        {note, 1, "", open + "[Their cursor is in line 2 of it: `second 'code' line`]\n"},
        {note, 3, "", open},
        {Path("big.txt"), 0, "", "\n\n[The user has the note `big.txt` open.]\n"},
        {note, 0, "a ````\n",
         open + "[Their cursor is in line 1 of it: `first line`]\n[They selected this in it:]\n"
                "~~~~~~\na ````\n~~~~~~\n"},
        {note, std::nullopt, "x  ", open + "[They selected this in it:]\n````\nx\n````\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(msg::compose(vault, "  Ask  ", c.open, c.line, c.selection), "Ask" + c.tail);
    }
}

TEST_F(Composer, CursorLineIsCappedAt160Characters) {
    // The line has 150 + 1 + 1 + 48 = 200 characters. The cap of 160 leaves 8 of the last 48;
    // counted in bytes it would leave 7, because "é" takes two.
    put("vault/Long.md", std::string(150, 'a') + "`\u00e9" + std::string(48, 'b'));
    docs.calls.clear();
    const Path folder(at("vault"));
    // Opened again so that the vault learns of the file just written.
    ASSERT_TRUE(vault
                    .open_in(
                        folder, *ostrel_core::paths::canonical(folder), [] {}, docs)
                    .value);
    const std::string got = msg::compose(vault, "q", Path("Long.md"), 0, "");
    const std::string line = std::string(150, 'a') + "'\u00e9" + std::string(8, 'b');
    EXPECT_TRUE(got.ends_with("[Their cursor is in line 1 of it: `" + line + "`]\n")) << got;
}

TEST_F(Composer, AttachmentsCutFencedOrNamed) {
    struct Case {
        // The limit in KiB; 0 means no limit, so the whole 100,001 bytes are attached. With 48 the
        // cut falls at 48 * 1024 = 49,152 bytes.
        std::uint32_t kb;
        const char* text;
        std::string tail;
    };
    // The notice stands inside the fence, directly after the cut text.
    const std::string cut_notice = "\n[Cut here: read the rest with the `read` tool.]";
    const Case cases[] = {
        {48, "see @[[Fence]]", "\n[The user attached `Fence.md`:]\n~~~~~~\n````\nx\n````\n~~~~~~\n"},
        {0, "see @[[big.txt]]",
         "\n[The user attached `big.txt`:]\n````\n" + std::string(99'999, 'a') + "\xc3\xa9\n````\n"},
        {48, "see @[[big.txt]]",
         "\n[The user attached `big.txt`:]\n````\n" + std::string(49'152, 'a') + cut_notice + "\n````\n"},
        {48, "see @[[bad.log]]", "\n[The user mentioned `bad.log`, which is no text file.]\n"},
        {0, "see @[[img.bin]]", "\n[The user mentioned `img.bin`, which is no text file.]\n"},
        {48, "see @[[out.txt]]",
         "\n[The user mentioned `out.txt`. \u201cout.txt\u201d lies outside the vault (a link points out of "
         "it): "
         "the tools do not read it.]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Lives for one round of the loop, so each case starts from the original limits.
        KbLimit limit(c.kb);
        EXPECT_EQ(msg::compose(vault, c.text, std::nullopt, std::nullopt, ""), c.text + c.tail);
    }
}

// A note or a file that is a link out of the vault, or into one of its dot folders, is not attached; nor is
// the cursor line or the selection of such a note the user has open.
TEST_F(Composer, NothingOutsideTheVaultIsAttached) {
    put("settings.json", "{\"key\": \"sk-secret\"}\n");
    put("elsewhere/n.md", "sk-secret beyond\n");
    put("vault/.git/config", "url = https://sk-secret@host\n");
    put("vault/real/in.md", "inside note\n");
    std::filesystem::create_symlink(at("settings.json"), at("vault/leak.md"));
    // A relative target is resolved from the folder of the link, so this leads out of the vault
    // just like the absolute one.
    std::filesystem::create_symlink("../settings.json", at("vault/rel.md"));
    std::filesystem::create_symlink(at("elsewhere"), at("vault/dir"));
    // The target lies inside the vault but in a dot folder, which gets a refusal with different
    // wording.
    std::filesystem::create_symlink(".git/config", at("vault/git.md"));
    // The counterpart: a link that stays inside the vault is attached normally, under the name of
    // the link.
    std::filesystem::create_symlink("real/in.md", at("vault/alias.md"));
    const Path folder(at("vault"));
    ASSERT_TRUE(vault
                    .open_in(
                        folder, *ostrel_core::paths::canonical(folder), [] {}, docs)
                    .value);
    // Builds the expected notice for both refusals: the name is given, the content never.
    const auto away = [](std::string_view name, bool dotted = false) {
        const std::string q = "\u201c" + std::string(name) + "\u201d";
        return "\n[The user mentioned `" + std::string(name) + "`. " + q +
               (dotted ? " is no path of the vault: paths are relative to the vault, and folders that start "
                         "with "
                         "a dot are not read.]\n"
                       : " lies outside the vault (a link points out of it): the tools do not read it.]\n");
    };
    struct Case {
        const char* text;
        std::string tail;
    };
    const Case cases[] = {
        {"@[[leak]]", away("leak.md")},
        {"@[[rel]]", away("rel.md")},
        // Inside a folder a link leads out to: not even named.
        {"@[[dir/n]]", ""},
        {"@[[git]]", away("git.md", true)},
        {"@[[alias]]", "\n[The user attached `alias.md`:]\n````\ninside note\n````\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(msg::compose(vault, c.text, std::nullopt, std::nullopt, ""), c.text + c.tail);
    }
    // The open note is named, but its cursor line and even the selection handed in by the caller
    // are withheld.
    EXPECT_EQ(msg::compose(vault, "q", Path("leak.md"), 0, "sk-secret"),
              "q\n\n[The user has the note `leak.md` open.]\n");
}

TEST_F(Composer, CutKeepsWholeCharacters) {
    put("vault/wide.txt", std::string(1023, 'a') + "\u00e9\u00e9");  // é spans bytes 1023 and 1024
    const Path folder(at("vault"));
    ASSERT_TRUE(vault
                    .open_in(
                        folder, *ostrel_core::paths::canonical(folder), [] {}, docs)
                    .value);
    // 1 KiB is 1024 bytes, which would end after the first byte of the first "é"; the cut has to
    // step back to 1023.
    KbLimit limit(1);
    const std::string got = msg::compose(vault, "@[[wide.txt]]", std::nullopt, std::nullopt, "");
    EXPECT_NE(got.find("````\n" + std::string(1023, 'a') + "\n[Cut here"), std::string::npos) << got;
}

}  // namespace message_test
