#include "support/box_rounds.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/palette.hpp"
#include "support/model_chat.hpp"

namespace box_rounds {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Words whose letters answer the boxes or act where they stand: r reload, o overwrite, a abort, c commit,
// n no, P push, y yes. None begins with n or q, and none holds s (a script's or the agent's stop).
constexpr std::string_view kWords[] = {"carry",  "ropy",  "yarrow", "Parcy",  "oral",   "crayon",
                                       "array",  "royal", "Pray",   "cocoa",  "yoyo",   "racy",
                                       "occupy", "radar", "rocky",  "aorta",  "corral", "Pyre",
                                       "arroyo", "yappy", "canyon", "corona", "rayon",  "Ptarmigan"};
// Palette commands that would act if their row were taken, and switcher queries.
constexpr std::string_view kCommands[] = {"Git: Push", "Git: Commit", "Git: Abort merge", "Toggle reading",
                                          "Search in all files"};
constexpr std::string_view kQueries[] = {"carry on", "yoyo", "oral report", "Pray"};
// Vim commands of more than one key: a delete, a yank and put, a change, a count.
// A page's moving keys; words whose letters do nothing on a page but the y, which is not their first, nor
// begin with an act of the list (r runs the script again, typed alone once its question was on screen).
constexpr std::string_view kMoving[] = {"j", "k", "G", "gg", "y"};
constexpr std::string_view kPageWords[] = {"Pray", "carry", "array", "cray", "Parcy"};
constexpr std::string_view kVim[] = {"dd", "yyp", "ciw", "dG", "3x", "gg", "cc", "xp", "ggdG", "2dj"};

}  // namespace

std::string mode(const e2e::Screen& s) {
    const std::string last = s.row(static_cast<std::uint16_t>(s.rows() - 1));
    const std::size_t from = last.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return last.substr(from, last.find(' ', from) - from);
}

bool shows_any(const e2e::Screen& s, std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts)
        if (s.shows(t)) return true;
    return false;
}

std::size_t times(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void Files::write(const e2e::TempVault& v, unsigned port) {
    v.write("typing.md", "# Typing\n\n");
    v.write("b.md", std::string(b));
    v.write("props.md", std::string(props));
    v.write("wants.py", std::string(wants));
    v.write("question.py", std::string(asks));
    v.write("whichone.py", std::string(picks));
    const fsys::path folder = v.home() / ".config" / "opencode";
    fsys::create_directories(folder);
    std::ofstream(folder / "opencode.json")
        << R"({"provider": {"lab": {"options": {"baseURL": "http://127.0.0.1:)" << port
        << R"(/v1"}, "models": {"m": {}}}}})";
}

void Files::known(const e2e::TempVault& v) {
    const fsys::path file = v.home() / ".local" / "share" / "Quondel" / "settings.json";
    model_chat::json s = model_chat::json::parse(e2e::slurp(file));
    fsys::create_directories(v.dir / other_vault);
    s["vaults"] = {v.vault.string(), (v.dir / other_vault).string()};
    s["git_signins"] = {{std::string(signed_in_at), false}};
    std::ofstream(file) << s.dump();
}

std::string BoxTypist::settings() const {
    return e2e::slurp(v.home() / ".local" / "share" / "Quondel" / "settings.json");
}

void BoxTypist::row_act_round(std::string_view keys, std::string_view told, std::string_view kept,
                              std::string_view never) {
    to_reading();
    app->type(":");
    if (!came("the palette", "Command palette", 5s)) return;
    still(std::chrono::milliseconds(rng() % 1500));
    e2e::type_on(*app, keys, std::chrono::milliseconds(60 + rng() % 80));
    log_line("typed \"" + std::string(keys) + "\" from the palette on");
    EXPECT_TRUE(app->wait_text(told, 5s)) << app->screen().text() << log;
    still(700ms);
    EXPECT_NE(settings().find(kept), std::string::npos) << settings() << log;
    if (!never.empty()) {
        EXPECT_EQ(settings().find(never), std::string::npos) << settings() << log;
    }
    close_pickers();
    for (int i = 0; i < 3 && shows_any(app->screen(), {"Enter done", "Find a setting…", "Manage vaults"});
         ++i) {
        app->type("\x1b");
        app->settle(300ms);
    }
}

void BoxTypist::still(std::chrono::milliseconds ms) {
    app->look(ms);
}

void BoxTypist::log_line(const std::string& line) {
    log +=
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) +
        " " + line + "\n";
}

std::string BoxTypist::words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(kWords[rng() % std::size(kWords)]) + " ";
    return out;
}

void BoxTypist::types_as_if_nothing_came(Typing how) {
    still(std::chrono::milliseconds(rng() % 3000));
    const auto every = std::chrono::milliseconds(60 + rng() % 80);
    const unsigned pick = rng() % 4;
    if (how == Typing::Page && pick >= 2) {
        std::string typed;
        if (pick == 2) {
            typed = "jj";
            for (unsigned i = 0, n = 1 + rng() % 5; i < n; ++i) typed += kMoving[rng() % std::size(kMoving)];
            typed.insert(1 + rng() % (typed.size() - 1), "y");
        } else {
            typed = kPageWords[rng() % std::size(kPageWords)];
        }
        typed += '\r';
        e2e::type_on(*app, typed, every);
        log_line("typed \"" + typed + "\"");
        still(300ms);
        return;
    }
    switch (pick) {
        case 0: {
            const std::string typed = ":" + std::string(kCommands[rng() % std::size(kCommands)]);
            e2e::type_on(*app, typed, every);
            log_line("typed \"" + typed + "\"");
            break;
        }
        case 1: {
            const std::string typed = std::string(kQueries[rng() % std::size(kQueries)]);
            app->type("\x0f");
            e2e::type_on(*app, typed, every);
            log_line("typed Ctrl-o \"" + typed + "\"");
            break;
        }
        case 2: {
            const std::string typed = std::string(kVim[rng() % std::size(kVim)]);
            e2e::type_on(*app, typed, every);
            log_line("typed \"" + typed + "\"");
            break;
        }
        default: {
            std::string typed = words(1 + static_cast<int>(rng() % 3));
            typed.back() = '\r';
            e2e::type_on(*app, typed, every);
            log_line("typed \"" + typed + "\"");
            break;
        }
    }
    still(300ms);
}

void BoxTypist::close_pickers() {
    const auto open = [](const e2e::Screen& s) {
        return shows_any(s, {"Command palette", "Quick switcher", "Answer the script", "Answer the agent"});
    };
    for (int i = 0; i < 4 && open(app->screen()); ++i) {
        const std::string before = app->screen().text();
        app->type("\x1b");
        app->wait_for([&](const e2e::Screen& s) { return s.text() != before; }, 3s);
        app->settle();
    }
}

bool BoxTypist::came(std::string_view name, std::string_view shown, std::chrono::milliseconds limit) {
    if (app->wait_text(shown, limit)) {
        log_line(std::string(name) + " came");
        return true;
    }
    ADD_FAILURE() << name << " did not come (\"" << shown << "\")\n"
                  << app->screen().text() << app->err_text() << log;
    return false;
}

void BoxTypist::close_with(std::string_view shown, std::string_view close) {
    close_pickers();
    for (int i = 0; i < 4 && app->screen().shows(shown); ++i) {
        e2e::keep_still(*app);
        app->type(close);
        app->wait_for([&](const e2e::Screen& s) { return !s.shows(shown); }, 3s);
    }
    EXPECT_FALSE(app->screen().shows(shown)) << app->screen().text() << log;
}

void BoxTypist::to_reading() {
    app->type("\x1b");
    still(150ms);
    e2e::to_reading_view(*app);
}

bool BoxTypist::command(std::string_view typed, std::string_view row, std::string_view then) {
    to_reading();
    if (e2e::palette_command(*app, typed, row, then)) return true;
    ADD_FAILURE() << log;
    return false;
}

bool BoxTypist::set_field(std::string_view typed, std::string_view row, std::string_view text) {
    app->type(typed);
    if (!app->wait_text(row, 5s)) {
        ADD_FAILURE() << "no setting " << row << "\n" << app->screen().text() << log;
        return false;
    }
    app->settle();
    app->type("\r");
    if (!app->wait_text("Enter done", 5s)) {
        ADD_FAILURE() << "no prompt for " << row << "\n" << app->screen().text() << log;
        return false;
    }
    // A secret's Done gives it only from a run of keys begun once its prompt was on screen.
    e2e::keep_still(*app);
    app->type(text);
    app->type("\r");
    return true;
}

void BoxTypist::close_settings() {
    for (int i = 0; i < 3 && app->screen().shows("Find a setting…"); ++i) {
        app->type("\x1b");
        app->settle(300ms);
    }
}

void BoxTypist::back_to_note() {
    if (mode(app->screen()) == "NORMAL" && app->screen().shows("typing")) return;
    for (int i = 0; i < 3 && mode(app->screen()) != "NORMAL"; ++i) {
        close_pickers();
        app->type("\x0f");
        if (!app->wait_text("Quick switcher", 5s)) continue;
        app->type("typing");
        app->wait_text("› typing", 5s);
        app->type("\r");
        app->settle();
        app->type("e");
        app->wait_for([](const e2e::Screen& s) { return mode(s) == "NORMAL"; }, 5s);
    }
}

// The Git view: a push, fetch or pull that fails at once, its notice, the typing, and the notice closed
// the way a user does once they saw it.
void BoxTypist::git_round() {
    const char* acts[] = {"P", "f", "p"};
    const char* act = acts[rng() % 3];
    app->type("\x1b");
    still(150ms);
    app->type(std::string("\x17l") + act);
    log_line(std::string("git ") + act);
    if (!came("a git failure's notice", "n Close")) return;
    types_as_if_nothing_came();
    close_with("n Close", "n");
    app->type("\x17h");
    still(200ms);
}

// Words into the note while another program appends to it: its question comes up over the words, which
// go on, then the user turns to it, types, and overwrites with a key typed alone.
void BoxTypist::question_round(std::size_t round) {
    app->type("GA");
    if (!app->wait_for([](const e2e::Screen& s) { return mode(s) == "INSERT"; }, 3s)) {
        ADD_FAILURE() << "not inserting\n" << app->screen().text();
        return;
    }
    const std::string first = words(2);
    e2e::type_on(*app, first, 70ms);
    typed += first;
    const std::string theirs = v.read("typing.md") + "OUTSIDE " + std::to_string(round) + "\n";
    v.write("typing.md", theirs);
    const std::string more = words(3);
    bool asked = false;
    e2e::type_on(*app, more, 70ms,
                 [&](const e2e::Screen& s) { asked = asked || s.shows("File changed on disk"); });
    typed += more;
    if (!asked && !app->wait_text("File changed on disk", 5s)) {
        log_line("the words were saved before the other program wrote");
        app->type("\x1b");
        v.file_becomes("typing.md", theirs);
        typed.clear();
        base = theirs;
        return;
    }
    log_line("question " + std::to_string(round));
    app->type("\x1b");  // turns to it; from the editor's insert mode, to normal mode first
    if (app->wait_text("NORMAL", 2s) && app->screen().shows("turns to the box.")) {
        app->settle();
        app->type("\x1b");
    }
    types_as_if_nothing_came();
    EXPECT_EQ(v.read("typing.md"), theirs) << log;
    still(700ms);
    EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text() << log;
    close_pickers();
    // Over the editor again once the user's picker closed, it stands aside: Esc turns to it.
    if (app->screen().shows("Esc or a click turns to this.")) {
        app->type("\x1b");
        app->settle();
    }
    const bool done = e2e::answer(*app, "o", [&] {
        return !app->screen().shows("File changed on disk") &&
               !shows_any(app->screen(), {"Command palette", "Quick switcher"});
    });
    close_pickers();
    if (!done) app->type("\x1b");
    EXPECT_TRUE(v.file_becomes("typing.md", base + typed)) << v.read("typing.md") << "\n" << log;
    app->type("\x1b");
    still(200ms);
}

// The commit's name and then its e-mail, which come by themselves once a commit's message is given
// while the repository has none: twice, at a random moment, the user types words into what is up, and
// Enter once they show. Words typed over half a second after the box was on screen are in it (a run begun
// before that may be dropped); an e-mail without an @ is not taken; Esc drops the commit.
void BoxTypist::name_round() {
    log_line("the commit's name");
    app->type("\x1b");
    still(150ms);
    app->type("\x17l");
    still(150ms);
    app->type("c");
    if (!came("the commit's message", "Commit message", 5s)) return;
    app->type("carry on\r");
    if (!came("the commit's name", "Your name")) return;
    for (int i = 0; i < 2; ++i) {
        const auto pause = std::chrono::milliseconds(rng() % 3000);
        still(pause);
        const std::string typed = words(1 + static_cast<int>(rng() % 2));
        const std::string shown = typed.substr(0, typed.size() - 1);
        // The note beneath may show the same words: they must show once more.
        const std::size_t before = times(app->screen().text(), shown);
        app->type(typed);
        log_line("typed \"" + typed + "\" " + std::to_string(pause.count()) + " ms after");
        if (pause >= 600ms) {
            EXPECT_TRUE(
                app->wait_for([&](const e2e::Screen& s) { return times(s.text(), shown) > before; }, 5s))
                << app->screen().text() << log;
        } else {
            still(300ms);
        }
        app->type("\r");
        const bool email = app->wait_for([](const e2e::Screen& s) { return s.shows("Your e-mail address"); },
                                         pause >= 600ms ? 5s : 1s);
        // A name that was typed in is taken, and the e-mail asked next.
        if (i == 0 && pause >= 600ms) {
            EXPECT_TRUE(email) << app->screen().text() << log;
        }
    }
    const auto up = [](const e2e::Screen& s) { return shows_any(s, {"Your name", "Your e-mail address"}); };
    for (int i = 0; i < 4 && up(app->screen()); ++i) {
        e2e::keep_still(*app);
        app->type("\x1b");
        app->wait_for([&](const e2e::Screen& s) { return !up(s); }, 3s);
    }
    EXPECT_FALSE(up(app->screen())) << app->screen().text() << log;
    app->type("\x17h");
    still(200ms);
}

// The file tree focused, on its first row, b (the tree names notes without their .md). The box a round opens
// there names the file, and a round whose box does not come fails.
void BoxTypist::at_b() {
    app->type("\x1b");
    still(150ms);
    if (app->screen().shows("whichone PY")) {
        app->type("\x17h");  // F would hide the tree shown
    } else {
        app->type("F");
        app->wait_text("whichone PY", 3s);
    }
    still(150ms);
    app->type("gg");
    still(150ms);
}

// A box the user's own key opens over the file tree or the Git view (`open`, shown once `shown` shows),
// typed into as if it were not there, then closed with `close` the way a user does once they saw it.
void BoxTypist::own_box_round(std::string_view name, std::string_view open, std::string_view shown,
                              std::string_view close) {
    app->type(open);
    if (!came(name, shown, 5s)) return;
    types_as_if_nothing_came();
    close_with(shown, close);
    app->type("\x17l");
    still(150ms);
}

// A line the user's own key opens (the commit's message, a rename): the words typed into it at a random
// moment are all in it; Esc closes it, and nothing is committed or renamed.
void BoxTypist::line_round(std::string_view name, std::string_view open, std::string_view shown) {
    app->type(open);
    if (!came(name, shown, 5s)) return;
    still(std::chrono::milliseconds(rng() % 3000));
    const std::string typed = words(2);
    e2e::type_on(*app, typed, std::chrono::milliseconds(60 + rng() % 80));
    const std::string whole = typed.substr(0, typed.size() - 1);
    EXPECT_TRUE(app->wait_text(whole, 3s)) << name << "\n" << app->screen().text() << log;
    app->type("\x1b");
    app->wait_for([&](const e2e::Screen& s) { return !s.shows(shown); }, 3s);
    still(200ms);
}

// The quit question: the agent's session cannot be kept (the run's sessions folder takes no writes), so
// a quit asks first; Esc stays.
void BoxTypist::quit_round() {
    to_reading();
    app->type("q");
    if (!came("the quit question", "Not quit: not all could be saved")) return;
    types_as_if_nothing_came();
    close_with("Not quit: not all could be saved", "\x1b");
    EXPECT_FALSE(app->wait_exit(0ms)) << log;
}

// A property's removal: props.md in the reading view, its property selected (the first of its links), d.
void BoxTypist::remove_prop_round() {
    to_reading();
    app->type("\x0f");
    if (!came("the quick switcher", "Quick switcher", 5s)) return;
    app->type("props");
    if (!came("props in the switcher", "› props", 5s)) return;
    app->type("\r");
    if (!came("props.md", "Props", 5s)) return;
    app->settle();
    app->type("n");
    app->settle();
    app->type("d");
    if (!came("a property's removal", "Remove the property “tags”", 5s)) return;
    types_as_if_nothing_came();
    close_with("Remove the property “tags”", "n");
    EXPECT_EQ(v.read("props.md"), Files::props) << log;
}

// A snapshot's restore: the file recovery view on typing.md's snapshots (a save keeps the text it
// replaces), r on the newest.
void BoxTypist::restore_round() {
    const std::string before = v.read("typing.md");
    if (!command("File recovery", "File recovery: Open saved snapshots", "Enter shows the snapshots of"))
        return;
    app->type("l");
    if (!came("typing.md's snapshots", "‹ typing", 5s)) return;
    app->settle();
    app->type("r");
    if (!came("a snapshot's restore", "Put the snapshot of", 5s)) return;
    types_as_if_nothing_came();
    close_with("Put the snapshot of", "n");
    EXPECT_EQ(v.read("typing.md"), before) << log;
    to_reading();
}

// An unencrypted base URL for the agent's key: the key set, then an http address that is not this
// machine's; "Do not send it" (n). The address goes back to the model server after.
void BoxTypist::plain_http_round(unsigned port) {
    if (!command("Open settings", "Open settings", "Find a setting…")) return;
    if (!set_field("API key", "Agent: API key", "sk-stress-key")) return;
    if (!app->wait_for([](const e2e::Screen& s) { return !s.shows("Enter done"); }, 5s)) {
        ADD_FAILURE() << "the key was not taken\n" << app->screen().text() << log;
        return;
    }
    app->settle();
    if (!app->screen().shows("Find a setting…")) {
        if (!command("Open settings", "Open settings", "Find a setting…")) return;
    }
    if (!set_field("Base URL", "Agent: Base URL", "http://192.0.2.1/v1")) return;
    if (!came("an unencrypted base URL", "Send your API key unencrypted", 5s)) return;
    types_as_if_nothing_came();
    close_with("Send your API key unencrypted", "n");
    const std::string settings = e2e::slurp(v.home() / ".local" / "share" / "Quondel" / "settings.json");
    EXPECT_EQ(settings.find("agent_plain_http"), std::string::npos) << settings << log;
    close_pickers();
    if (!app->screen().shows("Find a setting…")) {
        if (!command("Open settings", "Open settings", "Find a setting…")) return;
    }
    if (!set_field("Base URL", "Agent: Base URL", "http://127.0.0.1:" + std::to_string(port) + "/v1")) return;
    app->wait_for([](const e2e::Screen& s) { return !s.shows("Enter done"); }, 5s);
    app->settle();
    close_settings();
}

// A text read whole: the agent's model taken over from the other agent program's settings (its
// provider is the model server) without a key says why and what to do in a notice of its own.
void BoxTypist::told_round() {
    if (!command("Open settings", "Open settings", "Find a setting…")) return;
    app->type("Import from opencode");
    if (!came("the import's row", "Agent: Import from opencode", 5s)) return;
    app->settle();
    app->type("\r");
    if (!came("the import's picker", "lab · m", 5s)) return;
    app->settle();
    app->type("\r");
    if (!came("a text read whole", "Taken from opencode", 5s)) return;
    types_as_if_nothing_came();
    close_with("Taken from opencode", "n");
    close_pickers();
    close_settings();
}

// A script's consent: wants.py, run from the palette, asks to move b.md to the trash; s stops it.
void BoxTypist::script_consent_round() {
    if (!command("Run wants", "Scripts: Run “wants”", "▶ wants.py")) return;
    if (!came("a script's consent", "y allows it; s stops the script")) return;
    types_as_if_nothing_came(Typing::Page);
    close_with("y allows it; s stops the script", "s");
    EXPECT_TRUE(app->wait_text("Stopped after ", 5s)) << app->screen().text() << log;
    EXPECT_EQ(v.read("b.md"), Files::b) << log;
}

// A script's question, an ask or a pick (question.py, whichone.py), run from the palette; s stops it.
void BoxTypist::script_ask_round() {
    const bool pick = rng() % 2 == 0;
    const std::string name = pick ? "whichone" : "question";
    if (!command("Run " + name, "Scripts: Run “" + name + "”", "▶ " + name + ".py")) return;
    if (!came("a script's question", "y answers it; s stops the script")) return;
    types_as_if_nothing_came(Typing::Page);
    close_with("y answers it; s stops the script", "s");
    EXPECT_TRUE(app->wait_text("Stopped after ", 5s)) << app->screen().text() << log;
    EXPECT_FALSE(app->screen().shows("Answered ")) << app->screen().text() << log;
}

void BoxTypist::page_act_round(std::string_view key) {
    if (!command("Run question", "Scripts: Run “question”", "▶ question.py")) return;
    if (!came("a script's question", "y answers it; s stops the script")) return;
    std::string typed = "jj";
    for (unsigned i = 0, n = 1 + rng() % 4; i < n; ++i) typed += kMoving[rng() % std::size(kMoving)];
    typed.insert(1 + rng() % (typed.size() - 1), std::string(key));
    e2e::type_on(*app, typed, std::chrono::milliseconds(60 + rng() % 80));
    log_line("typed \"" + typed + "\" under the question");
    still(700ms);
    EXPECT_TRUE(app->screen().shows("y answers it; s stops the script")) << app->screen().text() << log;
    EXPECT_TRUE(app->screen().shows("▶ question.py")) << app->screen().text() << log;
    EXPECT_FALSE(app->screen().shows("Stopped after ")) << app->screen().text() << log;
    close_with("y answers it; s stops the script", "s");
    EXPECT_TRUE(app->wait_text("Stopped after ", 5s)) << app->screen().text() << log;
}

// The agent's question: a message sent on its chat page, and the model answers with an edit of b.md,
// which needs the user's leave; s stops the agent.
void BoxTypist::agent_round() {
    if (!command("Toggle agent", "Agent: Toggle agent", "i writes a message")) return;
    app->type("i");
    if (!came("the agent's message prompt", "Agent: Send message", 5s)) return;
    app->type("Please do it\r");
    ++sent;
    if (!came("the agent's question", "y answers it; s stops the agent")) return;
    types_as_if_nothing_came(Typing::Page);
    close_with("y answers it; s stops the agent", "s");
    EXPECT_EQ(v.read("b.md"), Files::b) << log;
    to_reading();
}

}  // namespace box_rounds
