// Renames, moves and merges to names that links, tables, code spans and front matter read in their own way:
// every link of the vault leads where it led, read back by the vault's own resolver.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/targets.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/failures.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_core::vault {
namespace {

namespace fsys = std::filesystem;

// Open boards hold real texts, so that a board rewritten once is rewritten again by the next move.
class LeadDocs : public ostrel_test::FakeDocs {
  public:
    void hold(const Path& p, const canvas::Doc& b) override {
        FakeDocs::hold(p, b);
        canvases[p].text = b.serialize();
    }
    std::vector<Path> recard(const write::RecardFn& rewrite) override {
        std::vector<Path> changed;
        for (auto& [p, c] : canvases) {
            std::optional<canvas::Doc> board = canvas::canvas_doc(c.text);
            if (!board || !rewrite(p, *board)) continue;
            c.text = board->serialize();
            changed.push_back(p);
        }
        return changed;
    }
};

// One link of the vault: where it stands (file, card, ordinal) and where it leads.
using Where = std::string;
using Leads = std::map<Where, std::string>;

constexpr std::string_view kTarget = "# Goals\nSome text ^blk\n";

// A note with every link form: in front matter (quoted both ways, plain, in a list), in the body (wiki,
// alias, heading, block, embed, Markdown plain and angle), after code spans, in table rows.
constexpr std::string_view kReferrer =
    "---\n"
    "related: \"[[Target]]\"\n"
    "single: '[[Target]]'\n"
    "plain: [[Target]]\n"
    "list:\n"
    "  - \"[[Target]]\"\n"
    "aliases: [Referrer alias]\n"
    "tags: [kept]\n"
    "---\n"
    "[[Target]] [[Target|shown]] [[Target#Goals]] [[Target#^blk]] ![[Target]] [[Target.md]]\n"
    "[m](Target.md) [a](<Target.md>) [h](Target.md#Goals) [[B]] [[Other]] [[book.xlsx]] [w](book.xlsx)\n"
    "[[Referrer alias]] [[Sub/Deep]]\n"
    "\n"
    "A `code` then [[Target]] and `more` and [[B]] then [m](Target.md), a lone ` and [[Target]].\n"
    "\n"
    "| [[Target]] | [m](Target.md) | [[B]] |\n"
    "| --- | --- | --- |\n"
    "| [[Target\\|x]] | [a](<Target.md>) | [[Other]] |\n";

constexpr std::string_view kBoard =
    R"({"nodes":[)"
    R"({"id":"1","type":"file","file":"Target.md","x":0,"y":0,"width":1,"height":1},)"
    R"({"id":"2","type":"text","text":"[[Target]] [t](Target.md) [[B]]","x":0,"y":0,"width":1,"height":1}]})";

// One vault on disk with every link form, for one rename, move or merge.
class LeadScene {
  public:
    ostrel_test::TempFolder top;
    std::string base = top.root().string() + "/vault";
    Vault v;
    LeadDocs docs;

    void write(std::string_view rel, std::string_view bytes) {
        fsys::create_directories(fsys::path(base + "/" + std::string(rel)).parent_path());
        ostrel_test::put_file(Path(base + "/" + std::string(rel)), bytes);
    }
    std::string read(std::string_view rel) const {
        return ostrel_test::file_bytes(Path(base + "/" + std::string(rel))).value_or("<none>");
    }

    void open() {
        write("Target.md", kTarget);
        write("B.md", "B\n");
        write("Other.md", "Other\n");
        write("book.xlsx", "not really a workbook\n");
        write("Referrer.md", kReferrer);
        write("Sub/Deep.md", "[up](../Target.md) [[Target]] [o](../Other.md)\n");
        write("board.canvas", kBoard);
        Path real = note::canonical_or_self(Path(base));
        ASSERT_TRUE(v.open_in(Path(base), real, Wake{}, docs).value);
    }

    // Where a Markdown link's URL leads from a note in `folder`: the path joined to the folder (to the
    // root for "/"), else a bare name as a wiki link reads it.
    std::optional<Path> url_leads(const Path& folder, std::string_view destination) const {
        std::optional<std::string> u = md::url_path(destination);
        if (!u) return std::nullopt;
        const bool absolute = !u->empty() && u->front() == '/';
        auto ix = v.link_index();
        if (auto j = paths::joined(absolute ? Path() : folder, *u)) {
            if (auto there = ix->at(*j)) return there;
        }
        if (!absolute && !u->starts_with("./") && !u->starts_with("../")) return ix->resolve(*u);
        return std::nullopt;
    }

    void text_leads(const std::string& where, const Path& owner, std::string_view text, Leads& out) const {
        std::size_t i = 0;
        for (const md::Link& link : md::links(text)) {
            std::optional<Path> to;
            std::string rest;
            if (link.markdown) {
                to = url_leads(owner.parent(), link.text.view());
                std::string_view d = link.text.view();
                rest = std::string(d.substr(std::min(d.find('#'), d.size())));
            } else {
                const std::string_view t = md::link_target(link.text.view());
                to = v.link_index()->resolve(t);
                rest = std::string(link.text.view().substr(t.size()));
            }
            out[where + " #" + std::to_string(i++)] = (to ? paths::rel_str(*to) : std::string("<nothing>")) +
                                                      " " + rest + (link.embed ? " embed" : "");
        }
        out[where + " links"] = std::to_string(i);
    }

    // Where every link of the vault leads, by the vault's resolver; a note is named by `name_of` (its
    // place before the moves), so that the same link is compared before and after.
    Leads leads(const std::function<std::string(const Path&)>& name_of) const {
        Leads out;
        for (const note::Note& n : v.notes) {
            const std::string who = name_of(n.path);
            text_leads(who, n.path, n.text(), out);
            std::string front;
            for (const std::string& a : n.aliases) front += a + ";";
            for (const auto& [key, value] : n.properties()) front += key + ";";
            out[who + " front"] = front;
        }
        for (const Path& f : v.files) {
            if (paths::rel_str(f) != "board.canvas") continue;
            auto held = docs.canvases.find(f);
            std::string text = held != docs.canvases.end() ? held->second.text : read("board.canvas");
            std::optional<canvas::Doc> board = canvas::canvas_doc(text);
            if (!board) {
                out["board"] = "<unreadable>";
                continue;
            }
            for (const canvas::Node& card : board->nodes) {
                if (card.file) {
                    auto to = v.link_index()->at(Path(*card.file));
                    out["board card " + card.id] = to ? paths::rel_str(*to) : "<nothing>";
                }
                if (card.text) text_leads("board card " + card.id, f, *card.text, out);
            }
        }
        return out;
    }

    static Leads replaced(Leads leads, const std::string& from, const std::string& to) {
        for (auto& [where, what] : leads) {
            if (what == from || what.starts_with(from + " ")) what = to + what.substr(from.size());
        }
        return leads;
    }
};

std::string same_place(const Path& p) {
    return paths::rel_str(p);
}

// The names: ones a wiki link cuts ("#", "|", "]]", "[["), ones a container reads (a quote in a quoted
// value, "|" in a table row, a backtick beside code spans, ">" in angle brackets), ones a reader trims or
// decodes (blanks at either end, "%", "\"), the extension typed along, and names that other links
// already answer to (another file's name, another note's name in another case, another note's name
// with the extension).
struct LeadName {
    const char* name;
    // A rename to it is refused: another note has the name in another case, and no link could tell the
    // two apart.
    bool refused = false;
    // A folder of that name can be made beside the vault's files (a folder "Other.md" cannot).
    bool folder = true;
    // A board's card can name the path: cards write paths with "/" between folders, so a name with a
    // backslash is left out of the board (links in notes still follow it).
    bool board = true;
};

const LeadName kNames[] = {
    {"C# basics"},
    {"a|b"},
    {"x]]y"},
    {"[[w"},
    {"say \"hi\""},
    {"it's"},
    {" lead"},
    {"trail "},
    {"x>y"},
    {"b`t"},
    {"100% sure"},
    {"back\\sl", false, true, false},
    {"car^et"},
    {"Ünïcödé é"},
    {"b", true},
    {"other", true},
    {"New.md"},
    {"Other.md", false, false},
    {"book.xlsx", false, false},
    {"Sub"},
    {"a, b: c #d"},
};

// The entries of two maps that differ, one a line, for a failure that names them.
std::string differences(const Leads& got, const Leads& want) {
    std::string out;
    for (const auto& [where, what] : want) {
        auto it = got.find(where);
        if (it == got.end()) {
            out += where + ": none, want " + what + "\n";
        } else if (it->second != what) {
            out += where + ": " + it->second + ", want " + what + "\n";
        }
    }
    for (const auto& [where, what] : got) {
        if (!want.contains(where)) out += where + ": " + what + ", want none\n";
    }
    return out;
}

TEST(LinkLeads, RenameMoveAndMergeKeepEveryLinksDestination) {
    for (const LeadName& c : kNames) {
        const std::string name = c.name;
        SCOPED_TRACE("name «" + name + "»");
        for (const std::string_view how : {"rename", "move", "merge"}) {
            SCOPED_TRACE(how);
            if (how == "move" && !c.folder) continue;
            LeadScene s;
            if (how == "move") s.write(name + "/keep.txt", "");
            if (how == "merge") s.write(name + ".md", "Into\n");
            s.open();
            const auto leads = [&](const std::function<std::string(const Path&)>& name_of) {
                Leads all = s.leads(name_of);
                if (!c.board) std::erase_if(all, [](const auto& e) { return e.first.starts_with("board"); });
                return all;
            };
            const Leads before = leads(same_place);

            const std::string placed = how == "move" ? name + "/Target.md" : name + ".md";
            Effects done = how == "merge" ? s.v.merge_into(Path("Target.md"), Path(placed), s.docs)
                                          : s.v.relocate(Path("Target.md"), Path(placed), s.docs);
            if (c.refused && how == "rename") {
                ASSERT_TRUE(s.v.note(Path("Target.md"))) << "moved";
                EXPECT_EQ(leads(same_place), before);
                EXPECT_NE(
                    ostrel_test::text_of(done.back()).find("another note has that name in another case"),
                    std::string::npos);
                continue;
            }
            ASSERT_TRUE(s.v.note(Path(placed))) << "not moved";
            ASSERT_FALSE(s.v.note(Path("Target.md"))) << "still there";
            const auto name_of = [&](const Path& p) {
                return p == Path(placed) && how != "merge" ? std::string("Target.md") : paths::rel_str(p);
            };
            Leads want = LeadScene::replaced(before, "Target.md", paths::rel_str(Path(placed)));
            // The merged note's own links are the target's now; the source is gone.
            if (how == "merge")
                std::erase_if(want, [](const auto& e) { return e.first.starts_with("Target.md "); });
            EXPECT_EQ(differences(leads(name_of), want), "")
                << s.v.note(Path("Referrer.md"))->text() << s.docs.canvases[Path("board.canvas")].text;
            if (how == "merge") continue;

            s.v.relocate(Path(placed), Path("Target.md"), s.docs);
            ASSERT_TRUE(s.v.note(Path("Target.md"))) << "not moved back";
            EXPECT_EQ(differences(leads(same_place), before), "") << s.v.note(Path("Referrer.md"))->text();
        }
    }
}

}  // namespace
}  // namespace ostrel_core::vault
