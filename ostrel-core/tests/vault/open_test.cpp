#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/internal/welcome.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/fake_docs.hpp"
#include "support/faulty_calls.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_core::vault {
namespace {

using ostrel_test::FakeDocs;
namespace fsys = std::filesystem;

// A vault folder laid out by the test.
class Folder : public ostrel_test::TempFolder {
  public:
    std::string path() const { return root().string(); }
    std::string operator/(std::string_view rel) const { return path() + "/" + std::string(rel); }
    void write(std::string_view rel, std::string_view bytes) const {
        fsys::create_directories(fsys::path(*this / rel).parent_path());
        ostrel_test::put_file(Path(*this / rel), bytes);
    }
    void mkdir(std::string_view rel) const { fsys::create_directories(*this / rel); }
    std::string read(std::string_view rel) const {
        return ostrel_test::file_bytes(Path(*this / rel)).value_or("");
    }
    bool exists(std::string_view rel) const { return ostrel_test::exists_entry(Path(*this / rel)); }
};

std::vector<std::string> texts(const std::vector<Path>& ps) {
    std::vector<std::string> out;
    for (const Path& p : ps) out.push_back(p.bytes());
    return out;
}

std::vector<std::string> note_paths(const Vault& v) {
    std::vector<std::string> out;
    for (const auto& n : v.notes) out.push_back(n.path.bytes());
    return out;
}

// Sets a file's modification time to `ago` before now.
void age(const std::string& path, std::chrono::seconds ago) {
    auto t = std::chrono::system_clock::now() - ago;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class OpenTest : public ::testing::Test {
  protected:
    Folder dir;
    Vault v;
    FakeDocs docs;

    ostrel_core::effects::Done<bool> open() {
        Path real = note::canonical_or_self(Path(dir.path()));
        return v.open_in(Path(dir.path()), real, Wake{}, docs);
    }
};

TEST_F(OpenTest, EmptyFolderGetsTheWelcomeNote) {
    auto [ok, effects] = open();
    ASSERT_TRUE(ok);
    EXPECT_EQ(dir.read("Welcome.md"), welcome_text);
    EXPECT_EQ(welcome_text.size(), 649u);
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects.back(), ostrel_core::effects::Effect::opened(Path("Welcome.md")));
    EXPECT_EQ(note_paths(v), std::vector<std::string>{"Welcome.md"});
    EXPECT_EQ(std::count(docs.calls.begin(), docs.calls.end(), "clear"), 1);
}

TEST_F(OpenTest, AnyEntryAtAllKeepsTheWelcomeNoteOut) {
    dir.write(".DS_Store", "x");
    auto [ok, effects] = open();
    ASSERT_TRUE(ok);
    EXPECT_FALSE(dir.exists("Welcome.md"));
    EXPECT_TRUE(v.notes.empty());
    EXPECT_EQ(effects.back(), ostrel_core::effects::Effect::opened(std::nullopt));
}

TEST_F(OpenTest, FirstNoteShown) {
    dir.write("b.md", "");
    dir.write("A.md", "");
    dir.write("sub/welcome.md", "");
    EXPECT_EQ(open().effects.back(), ostrel_core::effects::Effect::opened(Path("sub/welcome.md")));

    Folder other;
    other.write("b.md", "");
    other.write("A.md", "");
    auto [ok, effects] = v.open_in(Path(other.path()), Path(other.path()), Wake{}, docs);
    ASSERT_TRUE(ok);
    EXPECT_EQ(effects.back(), ostrel_core::effects::Effect::opened(Path("A.md")));
    EXPECT_EQ(*v.root, Path(other.path()));

    // The welcome note by a name in other case, and by an alias.
    const std::pair<std::string_view, std::string_view> named[] = {
        {"sub/WELCOME.md", ""},
        {"b.md", "---\naliases: [welcome]\n---\n"},
    };
    for (const auto& [rel, text] : named) {
        SCOPED_TRACE(std::string(rel));
        Folder third;
        third.write("A.md", "");
        third.write(rel, text);
        auto [opened, shown] = v.open_in(Path(third.path()), Path(third.path()), Wake{}, docs);
        ASSERT_TRUE(opened);
        EXPECT_EQ(shown.back(), ostrel_core::effects::Effect::opened(Path(std::string(rel))));
    }
}

TEST_F(OpenTest, UnlistableFolderLeavesTheVaultAsItWas) {
    dir.write("a.md", "");
    ASSERT_TRUE(open().value);
    auto [ok, effects] = v.open_in(Path("/nonexistent/quondel"), Path("/nonexistent/quondel"), Wake{}, docs);
    EXPECT_FALSE(ok);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0],
              ostrel_core::effects::Effect::failed(std::nullopt,
                                                   "“/nonexistent/quondel” could not be opened as a "
                                                   "vault. (No such file or directory)"));
    EXPECT_EQ(*v.root, Path(dir.path()));
    EXPECT_EQ(note_paths(v), std::vector<std::string>{"a.md"});
}

// A vault built the plain way saves or secures an unsaved edit before it leaves the folder: the edit is in
// the note's file, in a draft beside it when another program changed the file meanwhile, and where it can be
// kept nowhere the previous vault stays open with the edit still pending.
TEST_F(OpenTest, LeavingAVaultNeverDropsAPendingEdit) {
    enum class Then { Saved, Draft, Nowhere };
    struct Case {
        const char* name;
        bool other_program_writes;
        bool read_only;
        Then then;
    };
    const Case cases[] = {
        {"saved", false, false, Then::Saved},
        {"changed meanwhile: kept as a draft", true, false, Then::Draft},
        {"nothing can be written", false, true, Then::Nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder first;
        Folder second;
        first.write("a.md", "old\n");
        second.write("b.md", "");
        Vault vault;
        FakeDocs d;
        ASSERT_TRUE(
            vault.open_in(Path(first.path()), note::canonical_or_self(Path(first.path())), Wake{}, d).value);
        vault.set_text(Path("a.md"), "mine\n");
        ASSERT_TRUE(vault.pending.contains(Path("a.md")));
        if (c.other_program_writes) first.write("a.md", "theirs\n");
        std::optional<ostrel_test::ReadOnlyBelow> frozen;
        if (c.read_only) frozen.emplace("/");
        auto [ok, effects] = vault.open_in(Path(second.path()), Path(second.path()), Wake{}, d);
        frozen.reset();
        switch (c.then) {
            case Then::Saved:
                EXPECT_TRUE(ok);
                EXPECT_EQ(first.read("a.md"), "mine\n");
                break;
            case Then::Draft:
                EXPECT_TRUE(ok);
                EXPECT_EQ(first.read("a.md"), "theirs\n");
                EXPECT_EQ(first.read("a (unsaved draft).md"), "mine\n");
                break;
            case Then::Nowhere:
                EXPECT_FALSE(ok);
                EXPECT_EQ(first.read("a.md"), "old\n");
                EXPECT_EQ(*vault.root, Path(first.path()));
                EXPECT_TRUE(vault.pending.contains(Path("a.md")));
                ASSERT_NE(vault.note(Path("a.md")), nullptr);
                EXPECT_EQ(vault.note(Path("a.md"))->text(), "mine\n");
                EXPECT_FALSE(second.exists("Welcome.md"));
                break;
        }
        if (c.then != Then::Nowhere) {
            EXPECT_EQ(*vault.root, Path(second.path()));
            EXPECT_TRUE(vault.pending.empty());
        }
    }
}

// Opening starts the watcher on the real folder, reads the binding record through the vault's services and
// drops the previous vault's base texts and script marks.
TEST_F(OpenTest, OpeningWatchesAndReadsTheBindingRecord) {
    v.services.bound = [&](const Path&) { return std::optional<Path>(Path("/some/other/folder")); };
    dir.write("n.md", "");
    Path real = note::canonical_or_self(Path(dir.path()));
    v.base_texts[Path("n.md")] = "old vault's";
    v.script_edits.insert(Path("n.md"));
    ASSERT_TRUE(v.open_in(Path(dir.path()), real, Wake{}, docs).value);
    EXPECT_TRUE(v.watch != nullptr || v.watch_error.has_value());
    EXPECT_TRUE(v.linked);
    EXPECT_TRUE(v.base_texts.empty());
    EXPECT_TRUE(v.script_edits.empty());
}

TEST_F(OpenTest, WhatTheScanListsAndPassesOver) {
    dir.write("Note.MD", "");
    dir.write("sub/note.Md", "");
    dir.write("note.markdown", "");
    dir.write("README", "");
    dir.write("sub/pic.png", "");
    dir.write(".DS_Store", "");
    dir.write(".git/config", "");
    dir.write(".trash/old.md", "");
    dir.write(".qd-1-1.tmp", "");
    dir.write(".x.md.saving-0/new", "");  // not a stage folder name
    dir.mkdir("empty");
    ASSERT_TRUE(open().value);
    // A stage folder is left for recovery, which the opening runs; one met by a later scan is listed.
    dir.write(".x.md.saving-2/new", "");
    v.rescan();
    EXPECT_EQ(note_paths(v), (std::vector<std::string>{"Note.MD", "sub/note.Md"}));
    EXPECT_EQ(texts(v.files), (std::vector<std::string>{"README", "note.markdown", "sub/pic.png"}));
    EXPECT_EQ(texts(v.folders), (std::vector<std::string>{"empty", "sub"}));
    Path real = note::canonical_or_self(Path(dir.path()));
    EXPECT_EQ(texts(v.stage_dirs), std::vector<std::string>{(real / ".x.md.saving-2").bytes()});
}

TEST_F(OpenTest, NotesSortByLowerCasedPath) {
    for (const char* p : {"b.md", "A/z.md", "a.md", "B.md", "c/A.md"}) dir.write(p, "");
    ASSERT_TRUE(open().value);
    auto paths = note_paths(v);
    // "b.md" and "B.md" share a key: their order is the listing's, so compare them as a set.
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0], "a.md");
    EXPECT_EQ(paths[1], "A/z.md");
    EXPECT_TRUE(std::is_permutation(paths.begin() + 2, paths.begin() + 4,
                                    std::vector<std::string>{"b.md", "B.md"}.begin()));
    EXPECT_EQ(paths[4], "c/A.md");
}

TEST_F(OpenTest, ManyNotesAreReadInParallelIntoTheirPlaces) {
    // Enough notes for the scan to read them with several threads.
    for (int i = 0; i < 300; ++i) {
        dir.write("f" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md",
                  "# Note " + std::to_string(i) + "\n[[n" + std::to_string(i + 1) + "]] #t" +
                      std::to_string(i) + "\n");
    }
    dir.write("f0/bad.md", std::string("\xff", 1));
    ASSERT_TRUE(open().value);
    ASSERT_EQ(v.notes.size(), 301u);
    for (int i = 0; i < 300; ++i) {
        std::string path = "f" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md";
        const note::Note* n = v.note(Path(path));
        ASSERT_NE(n, nullptr) << path;
        EXPECT_EQ(n->headings.at(0).text, "Note " + std::to_string(i));
        EXPECT_EQ(n->links, std::vector<std::string>{"n" + std::to_string(i + 1)});
        EXPECT_EQ(n->tags, std::vector<std::string>{"#t" + std::to_string(i)});
    }
    EXPECT_EQ(texts(v.unreadable), std::vector<std::string>{"f0/bad.md"});
}

TEST_F(OpenTest, LineEndsOfFilesAreKept) {
    dir.write("crlf.md", "a\r\nb\r\n");
    dir.write("mixed.md", "a\r\nb\nc\r\n");
    ASSERT_TRUE(open().value);
    const note::Note* crlf = v.note(Path("crlf.md"));
    const note::Note* mixed = v.note(Path("mixed.md"));
    ASSERT_TRUE(crlf && mixed);
    EXPECT_EQ(crlf->text(), "a\nb\n");
    EXPECT_EQ(crlf->eol, md::Eol::Crlf);
    EXPECT_EQ(crlf->file_text().view(), "a\r\nb\r\n");
    EXPECT_EQ(mixed->file_text().view(), "a\r\nb\nc\r\n");
}

// A link to a folder the vault walks anyway (`d`, to the vault's own `c`) is passed over as a loop is: a note
// has one name.
TEST_F(OpenTest, SymbolicLinksAreFollowedWithoutLoops) {
    dir.write("a/n.md", "");
    dir.write("c/x.md", "");
    fsys::create_directory_symlink("..", dir / "a/up");
    fsys::create_directory_symlink(".", dir / "a/self");
    fsys::create_directory_symlink(dir / "c", dir / "d");
    fsys::create_symlink("a/n.md", dir / "link.md");
    fsys::create_symlink("missing.md", dir / "dangling.md");
    fsys::create_directory_symlink("/nonexistent/folder", dir / "gone");
    ASSERT_TRUE(open().value);
    EXPECT_EQ(texts(v.folders), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(note_paths(v), (std::vector<std::string>{"a/n.md", "c/x.md", "dangling.md", "link.md"}));
    // A link whose target cannot be read is taken for a file and fails to read.
    EXPECT_EQ(texts(v.unreadable), std::vector<std::string>{"dangling.md"});
    EXPECT_EQ(texts(v.files), std::vector<std::string>{"gone"});
}

// A folder link that leads above the vault (to its parent, to "/", as a cloned vault can carry) would walk
// the whole tree around the vault back into it: it is passed over like any other loop, at once.
TEST_F(OpenTest, LinksToFoldersAboveTheVaultArePassedOver) {
    dir.write("vault/n.md", "");
    dir.write("vault/sub/m.md", "");
    dir.write("beside/secret.md", "");
    const std::string vault = dir / "vault";
    fsys::create_directory_symlink("..", vault + "/up");
    fsys::create_directory_symlink(dir.path(), vault + "/sub/parent");
    fsys::create_directory_symlink(vault, vault + "/sub/self");
    fsys::create_directory_symlink("/", vault + "/root");
    // Without the guard the walk of "/" would not end: it runs in a child that an alarm ends, and reports
    // what it found through a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        alarm(20);
        Vault walked;
        FakeDocs none;
        const bool opened =
            walked.open_in(Path(vault), note::canonical_or_self(Path(vault)), Wake{}, none).value;
        std::string out = opened ? "opened" : "not opened";
        for (const Path& f : walked.folders) out += " folder:" + f.bytes();
        for (const auto& n : walked.notes) out += " note:" + n.path.bytes();
        (void)!::write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the walk had not ended after 20 s";
    EXPECT_EQ(out, "opened folder:sub note:n.md note:sub/m.md");
    // Nor does the walk come to anything through them when one path is looked for.
    for (const char* rel : {"up/beside/secret.md", "sub/parent/beside", "root/tmp", "sub/self/n.md"}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(note::reached(Path(vault), Path(rel)), std::nullopt);
    }
}

TEST_F(OpenTest, FifosAndSocketsArePassedOver) {
    dir.write("n.md", "text");
    ASSERT_EQ(mkfifo((dir / "pipe.md").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_TRUE(open().value);  // must not hang on the FIFOs
    EXPECT_EQ(note_paths(v), std::vector<std::string>{"n.md"});
    EXPECT_TRUE(v.files.empty());
}

TEST_F(OpenTest, HostileNamesAreNotesLikeAnyOther) {
    const std::string odd = std::string("bad\xff name.md");
    dir.write(odd, "[[a\\b]]");
    dir.write("a\\b.md", "");
    dir.write("ctl\x01.md", "");
    dir.write(std::string(250, 'x') + ".md", "");
    ASSERT_TRUE(open().value);
    ASSERT_NE(v.note(Path(odd)), nullptr);
    EXPECT_EQ(v.note(Path(odd))->name, "bad\uFFFD name");
    EXPECT_NE(v.note(Path("ctl\x01.md")), nullptr);
    EXPECT_NE(v.note(Path(std::string(250, 'x') + ".md")), nullptr);
    EXPECT_EQ(v.resolve("a/b"), Path("a\\b.md"));  // the vault text turns "\\" into "/"
    EXPECT_EQ(v.notes.size(), 4u);
}

TEST_F(OpenTest, NotAUtf8NoteIsUnreadableAndEmpty) {
    dir.write("bad.md", std::string("a\xff\xfe", 3));
    ASSERT_TRUE(open().value);
    ASSERT_NE(v.note(Path("bad.md")), nullptr);
    EXPECT_EQ(v.note(Path("bad.md"))->text(), "");
    EXPECT_EQ(texts(v.unreadable), std::vector<std::string>{"bad.md"});
    EXPECT_EQ(dir.read("bad.md"), std::string("a\xff\xfe", 3));
}

TEST_F(OpenTest, UnchangedNotesAreNotReadAgain) {
    dir.write("old.md", "one");
    dir.write("new.md", "one");
    age(dir / "old.md", std::chrono::seconds(10));
    age(dir / "new.md", std::chrono::seconds(1));
    ASSERT_TRUE(open().value);
    EXPECT_TRUE(v.note(Path("old.md"))->file_time);
    EXPECT_FALSE(v.note(Path("new.md"))->file_time);  // not rested 2 s yet
    EXPECT_EQ(v.note(Path("old.md"))->size, 3u);

    // Same length, same time: the scan trusts the note it has.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.md").c_str(), &st), 0);
    dir.write("old.md", "two");
    timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "old.md").c_str(), times, 0), 0);
    std::uint64_t rev = v.note(Path("old.md"))->rev;
    EXPECT_EQ(v.rescan(), std::nullopt);
    EXPECT_EQ(v.note(Path("old.md"))->text(), "one");
    EXPECT_EQ(v.note(Path("old.md"))->rev, rev);

    // Another time (or length) is read.
    age(dir / "old.md", std::chrono::seconds(20));
    age(dir / "new.md", std::chrono::seconds(5));
    v.rescan();
    EXPECT_EQ(v.note(Path("old.md"))->text(), "two");
    EXPECT_TRUE(v.note(Path("new.md"))->file_time);
}

TEST_F(OpenTest, ScanRaisesEveryGeneration) {
    ASSERT_TRUE(open().value);
    auto before = std::tuple(v.change_count, v.links_generation, v.names_generation, v.backs_generation,
                             v.tree_generation);
    v.changes.use()->emplace();
    v.rescan();
    EXPECT_EQ(v.change_count, std::get<0>(before) + 1);
    EXPECT_EQ(v.links_generation, std::get<1>(before) + 1);
    EXPECT_EQ(v.names_generation, std::get<2>(before) + 1);
    EXPECT_EQ(v.backs_generation, std::get<3>(before) + 1);
    EXPECT_EQ(v.tree_generation, std::get<4>(before) + 1);
    EXPECT_FALSE(*v.changes.use());
}

TEST_F(OpenTest, PendingEditsSurviveAScan) {
    dir.write("kept.md", "disk\r\n");
    dir.write("deleted.md", "disk");
    ASSERT_TRUE(open().value);
    auto edit = [&](const char* p, const char* text) {
        v.pending[Path(p)] = std::chrono::steady_clock::now();
        note::Note* n = v.note_mut(Path(p));
        n->take_edit(text);
        n->reparse();
    };
    edit("kept.md", "mine [[x]]\n");
    edit("deleted.md", "# mine\n");
    fsys::remove(dir / "deleted.md");
    dir.write("kept.md", "theirs, longer\r\n");

    v.rescan();
    ASSERT_NE(v.note(Path("kept.md")), nullptr);
    EXPECT_EQ(v.note(Path("kept.md"))->text(), "mine [[x]]\n");
    EXPECT_EQ(v.note(Path("kept.md"))->links, std::vector<std::string>{"x"});
    EXPECT_EQ(v.note(Path("kept.md"))->eol, md::Eol::Crlf);
    ASSERT_NE(v.note(Path("deleted.md")), nullptr);
    EXPECT_EQ(v.note(Path("deleted.md"))->text(), "# mine\n");
    EXPECT_EQ(v.note(Path("deleted.md"))->headings.size(), 1u);
    EXPECT_EQ(note_paths(v), (std::vector<std::string>{"deleted.md", "kept.md"}));
}

TEST_F(OpenTest, OwnWritesTheDiskNoLongerHoldsAreForgotten) {
    dir.write("a.md", "same");
    dir.write("b.md", "changed");
    ASSERT_TRUE(open().value);
    auto now = std::chrono::steady_clock::now();
    v.written[Path("a.md")] = {text::SharedText("same"), now};
    v.written[Path("b.md")] = {text::SharedText("what we wrote"), now};
    v.written[Path("gone.md")] = {text::SharedText("x"), now};
    v.rescan();
    EXPECT_TRUE(v.written.contains(Path("a.md")));
    EXPECT_FALSE(v.written.contains(Path("b.md")));
    EXPECT_TRUE(v.written.contains(Path("gone.md")));  // only notes that are there are compared
}

TEST_F(OpenTest, RefreshEndsWithExactlyOneRescanned) {
    ASSERT_TRUE(open().value);
    v.doc_texts[Path("gone.canvas")] = "{}";  // an open document whose file is gone
    Effects out{ostrel_core::effects::Effect::rescanned(),
                ostrel_core::effects::Effect::failed(std::nullopt, "before")};
    v.refresh_into(docs, out);
    EXPECT_EQ(out, (Effects{ostrel_core::effects::Effect::failed(std::nullopt, "before"),
                            ostrel_core::effects::Effect::gone(Path("gone.canvas")),
                            ostrel_core::effects::Effect::rescanned()}));
}

TEST_F(OpenTest, NothingHappensWithoutAVault) {
    Effects out;
    v.refresh_into(docs, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(v.rescan(), std::nullopt);
    EXPECT_EQ(v.change_count, 0u);
}

TEST_F(OpenTest, RereadUnreadOnlyWhenSomethingWasUnread) {
    dir.write("bad.md", std::string("\xff", 1));
    ASSERT_TRUE(open().value);
    Effects out;
    v.reread_unread(docs, out);
    EXPECT_EQ(out, Effects{ostrel_core::effects::Effect::rescanned()});
    dir.write("bad.md", "good");
    out.clear();
    v.reread_unread(docs, out);
    EXPECT_TRUE(v.unreadable.empty());
    EXPECT_EQ(v.note(Path("bad.md"))->text(), "good");
    out.clear();
    v.reread_unread(docs, out);
    EXPECT_TRUE(out.empty());
}

// Runs `body` with the rights of an ordinary user, so that a folder without permissions cannot be read
// (root reads everything). Gives the failures the body reported, or why it could not run.
std::string as_ordinary_user(const Folder& dir, const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    passwd* nobody = getpwnam("nobody");
    if (!nobody) return "no user nobody";
    // The child works in the folder as its owner.
    for (auto& e : fsys::recursive_directory_iterator(dir.path())) {
        (void)lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid);
    }
    (void)chown(dir.path().c_str(), nobody->pw_uid, nobody->pw_gid);
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
            result = "cannot drop privileges";
        } else {
            result = body();
        }
        (void)!::write(fds[1], result.data(), result.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child crashed\n" + out;
    return out;
}

TEST_F(OpenTest, UnreadableFolderKeepsWhatWasSeenAndIsRetried) {
    dir.write("top.md", "");
    dir.write("sub/n1.md", "one");
    dir.write("sub/deep/n2.md", "two");
    dir.write("sub/pic.png", "");
    dir.write("sub/bad.md", std::string("\xff", 1));
    std::string failures = as_ordinary_user(dir, [&]() -> std::string {
        std::string f;
        auto check = [&](bool ok, const char* what) {
            if (!ok) f += std::string(what) + "\n";
        };
        Vault vault;
        FakeDocs d;
        Path real = note::canonical_or_self(Path(dir.path()));
        check(vault.open_in(Path(dir.path()), real, Wake{}, d).value, "opened");
        check(vault.notes.size() == 4, "four notes");

        ::chmod((dir / "sub").c_str(), 0);
        Effects out;
        auto before = std::chrono::steady_clock::now();
        vault.refresh_into(d, out);
        check(out.size() == 2, "a message and Rescanned");
        check(!out.empty() && out[0] == ostrel_core::effects::Effect::failed(
                                            std::nullopt,
                                            "The folder “sub” could not be read. What was last "
                                            "seen of it stays, and reading is tried again."),
              "message names the folder");
        check(note_paths(vault) ==
                  std::vector<std::string>{"sub/bad.md", "sub/deep/n2.md", "sub/n1.md", "top.md"},
              "notes under the folder kept");
        check(vault.note(Path("sub/n1.md")) && vault.note(Path("sub/n1.md"))->text() == "one",
              "old text kept");
        check(texts(vault.files) == std::vector<std::string>{"sub/pic.png"}, "files kept");
        check(texts(vault.folders) == std::vector<std::string>{"sub", "sub/deep"}, "folders kept");
        check(texts(vault.unreadable) == std::vector<std::string>{"sub/bad.md"}, "unreadable note kept");
        check(texts(vault.unreadable_folders) == std::vector<std::string>{"sub"}, "folder recorded");
        check(vault.retry_at >= before + std::chrono::seconds(5), "retry in 5 s");

        // Still unreadable: recorded, but not reported again.
        out.clear();
        vault.refresh_into(d, out);
        check(out == Effects{ostrel_core::effects::Effect::rescanned()}, "reported once");

        ::chmod((dir / "sub").c_str(), 0755);
        vault.refresh_into(d, out);
        check(vault.unreadable_folders.empty(), "readable again");
        check(vault.notes.size() == 4, "all notes after retry");

        // The vault folder itself: everything stays, the message names the folder.
        ::chmod(dir.path().c_str(), 0);
        out.clear();
        vault.refresh_into(d, out);
        check(!out.empty() && out[0] == ostrel_core::effects::Effect::failed(
                                            std::nullopt, "The folder “" + real.bytes() +
                                                              "” could not be read. What was "
                                                              "last seen of it stays, and "
                                                              "reading is tried again."),
              "root message");
        check(vault.notes.size() == 4 && vault.files.size() == 1 && vault.folders.size() == 2,
              "root keeps all");
        check(texts(vault.unreadable_folders) == std::vector<std::string>{""}, "root recorded as empty path");
        ::chmod(dir.path().c_str(), 0755);
        return f;
    });
    EXPECT_EQ(failures, "");
}

// A withdrawal folder that a move left beside a file when its process died is cleared at opening when it
// holds nothing of its own: nothing, or a retired file that still has its other name. One that holds the
// only copy of a text stays, and so does one of a running process (its move may be under way).
TEST_F(OpenTest, WithdrawalLeftoversAreClearedWhenTheyHoldNoTextOfTheirOwn) {
    const std::string dead = ".qd-99999999-3.out";  // no process has this id
    const std::string alive = ".qd-" + std::to_string(::getpid()) + "-0.out";
    struct Case {
        const char* name;
        std::string folder;
        // Fills the leftover (a path inside the vault folder).
        std::function<void(const Folder&, const std::string&)> fill;
        bool cleared;
    };
    const Case cases[] = {
        {"empty", dead, [](const Folder&, const std::string&) {}, true},
        {"in a subfolder", "sub/" + dead, [](const Folder&, const std::string&) {}, true},
        {"a retired file with another name", dead,
         [](const Folder& d, const std::string& at) {
             ASSERT_EQ(::link((d / "n.md").c_str(), (d / (at + "/retired")).c_str()), 0);
         },
         true},
        {"the only copy of a text", dead,
         [](const Folder& d, const std::string& at) { d.write(at + "/retired", "only here\n"); }, false},
        {"something else", dead, [](const Folder& d, const std::string& at) { d.write(at + "/other", "x"); },
         false},
        {"a running process's", alive, [](const Folder&, const std::string&) {}, false},
        {"in a folder the user linked in", "linked/" + dead, [](const Folder&, const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder vault;
        vault.write("n.md", "note\n");
        vault.mkdir("sub");
        Folder away;
        if (c.folder.starts_with("linked/")) {
            std::filesystem::create_directory_symlink(away.root(), vault.root() / "linked");
            // The user's own link: it has stood unchanged for the settling time.
            std::this_thread::sleep_for(watch::settle_time + std::chrono::milliseconds(200));
        }
        vault.mkdir(c.folder);
        c.fill(vault, c.folder);
        Vault w;
        FakeDocs d;
        ASSERT_TRUE(
            w.open_in(Path(vault.path()), note::canonical_or_self(Path(vault.path())), Wake{}, d).value);
        EXPECT_EQ(!vault.exists(c.folder), c.cleared);
        EXPECT_EQ(vault.read("n.md"), "note\n");
        if (!c.cleared && vault.exists(c.folder + "/retired")) {
            EXPECT_EQ(vault.read(c.folder + "/retired"), "only here\n");
        }
        EXPECT_TRUE(w.withdrawals.empty());
    }
}

}  // namespace
}  // namespace ostrel_core::vault
