// A swap in two steps, end to end: another program moves the folder of the note being edited out of the
// vault, and a while later puts a link out of the vault at its name. The name was a real folder when the
// vault was scanned, so the link stays a swap however long it stood: the open editor keeps the user's text
// and never shows the outside one, and a save writes nothing through the link and says nothing was saved
// that was not. For root and for nobody.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/as_user.hpp"

namespace two_step_swap_test {

using ostrel_test::as_user;
using ostrel_test::User;
namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// What went wrong, one line a fault; empty when nothing did.
std::string moved_then_linked() {
    e2e::TempVault v("two-step");
    v.write("F/n.md", "# N\n\nmine\n");
    v.write("b.md", "# B\n");
    const fsys::path away = v.dir / "outside";
    fsys::create_directories(away);
    std::ofstream(away / "n.md", std::ios::binary) << "# N\n\nOUTSIDE text\n";
    auto app = e2e::PtyApp::start(v.launch(160, 30));
    if (!app) return "not started\n";
    std::string out;
    const auto fail = [&](const std::string& what) {
        return out + what + ":\n" + app->screen().text() + "\n";
    };
    if (!app->wait_text("garden")) return fail("no vault") + app->err_text();
    app->type("\x0f");
    if (!app->wait_text("Quick switcher")) return fail("no switcher");
    app->type("n");
    app->settle();
    app->type("\r");
    if (!app->wait_text("mine")) return fail("not opened");
    app->type("e");
    app->settle();
    app->type("ggA");
    app->settle();
    app->type(" typed");
    if (!v.file_becomes("F/n.md", "# N typed\n\nmine\n")) return fail("not saved");
    // The folder moves out of the vault; a note made at the same moment shows the scan took it up.
    fsys::rename(v.vault / "F", v.dir / "moved");
    v.write("zz.md", "# Z\n");
    if (!app->wait_text("zz")) return fail("first scan");
    // Long past the time in which a link is still taken for part of a change going on.
    app->look(1500ms);
    fsys::create_directory_symlink(away, v.vault / "F");
    v.write("zz2.md", "# Z2\n");
    if (!app->wait_text("zz2")) return fail("second scan");
    app->look(1500ms);
    app->type(" more");
    if (!app->wait_text("typed more")) return fail("not typed on");
    app->type("\x13");  // Ctrl-s: save now
    if (!app->wait_text("“F” is now a link")) out = fail("the link not told");
    app->settle(300ms);
    if (app->screen().shows("OUTSIDE")) out = fail("the outside text shown");
    if (app->screen().shows("All saved.")) out = fail("told saved");
    ::kill(app->pid(), SIGKILL);
    app->wait_exit(5s);
    app.reset();
    if (e2e::slurp(away / "n.md") != "# N\n\nOUTSIDE text\n") out += "written through the link\n";
    if (e2e::slurp(v.dir / "moved/n.md") != "# N typed\n\nmine\n") out += "the moved note changed\n";
    return out;
}

class TwoStepSwap : public testing::TestWithParam<User> {};

TEST_P(TwoStepSwap, AFolderMovedAwayAndALinkOutPutAtItsNameLaterIsNeverTakenUp) {
    EXPECT_EQ(as_user(GetParam(), moved_then_linked), "");
}

INSTANTIATE_TEST_SUITE_P(Users, TwoStepSwap, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace two_step_swap_test
