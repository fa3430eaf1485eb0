// Office files read as Markdown end to end: a Word document, a workbook and a presentation made here are
// given by a script's `vault.read` (run from the palette, in the real runner) and to the agent by its `read`
// tool, its Python and a mention in the message, as the app's own reading page gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "docx/word_package.hpp"
#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "pptx/slide_package.hpp"
#include "sheets/book_package.hpp"
#include "support/model_chat.hpp"

namespace office_reads_test {

using namespace std::chrono_literals;
using namespace model_chat;
namespace fsys = std::filesystem;

void put(const fsys::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A word of each file's text, found in its Markdown.
constexpr std::string_view kWord = "Quarterly figures";
constexpr std::string_view kBook = "Lisbon";
constexpr std::string_view kSlide = "Harbour plans";

// The three files in the vault of `v`.
void office_files(const e2e::TempVault& v) {
    v.write("alpha.md", "# Alpha\n");
    put(v.vault / "fx.docx", word::package(word::p(word::r(std::string(kWord)), word::style("Heading1"))));
    using book::c;
    using book::row;
    put(v.vault / "fx.xlsx",
        book::xlsx({{"Q1", row(1, c("A1", "0", "s") + c("B1", "42"))}}, {std::string(kBook)}));
    put(v.vault / "fx.pptx",
        slides::deck({{slides::slide(slides::sp(slides::p(slides::r(std::string(kSlide))), "title"))}}));
}

constexpr const char* kPrintAll =
    "import vault\n"
    "for name in ('fx.docx', 'fx.xlsx', 'fx.pptx'):\n"
    "    print('<<' + vault.read(name).replace('\\n', ' ') + '>>')\n";

TEST(OfficeReads, AScriptReadsEachAsMarkdown) {
    e2e::TempVault v("office-reads", "garden");
    office_files(v);
    v.write("show.py", kPrintAll);
    auto app = e2e::PtyApp::start(v.launch(140, 40));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Run show", "Scripts: Run “show”", "▶ show.py"))
        << app->screen().text();
    ASSERT_TRUE(app->wait_text("Finished in ")) << app->screen().text() << app->err_text();
    const std::string screen = app->screen().text();
    EXPECT_TRUE(app->screen().shows("<<# " + std::string(kWord))) << screen;
    EXPECT_TRUE(app->screen().shows(kBook)) << screen;
    EXPECT_TRUE(app->screen().shows("## 1. " + std::string(kSlide))) << screen;
    EXPECT_FALSE(app->screen().shows("could not be read")) << screen;
}

// The requests of the chat (those with messages) the server got, once there are `count`; fewer when they
// did not come within 20 s.
std::vector<json> chats(const ModelServer& server, std::size_t count) {
    std::vector<json> got;
    for (int i = 0; i < 400; ++i) {
        got.clear();
        for (json& r : server.requests())
            if (r.is_object() && r.contains("messages")) got.push_back(std::move(r));
        if (got.size() >= count) break;
        std::this_thread::sleep_for(50ms);
    }
    return got;
}

// The text of every message of `role` in the request.
std::string said(const json& request, std::string_view role) {
    std::string out;
    for (const json& m : request["messages"])
        if (m.value("role", "") == role) out += m.dump() + "\n";
    return out;
}

TEST(OfficeReads, TheAgentReadsEachAsMarkdown) {
    e2e::TempVault v("office-agent", "garden");
    office_files(v);
    ModelServer server(v.dir, json::array({call_reply("read", {{"path", "fx.docx"}}),
                                           call_reply("read", {{"path", "fx.xlsx"}}),
                                           call_reply("read", {{"path", "fx.pptx"}}),
                                           call_reply("run_python", {{"code", kPrintAll}}),
                                           text_reply(R"({"changes": []})"), text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "Done."));
    if (::testing::Test::IsSkipped()) return;
    EXPECT_TRUE(app->screen().shows("▸ read fx.docx")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("✕")) << app->screen().text();
    // Four requests of the chat and the one that classifies the Python (its reply is the changes).
    const std::vector<json> asked = chats(server, 6);
    ASSERT_GE(asked.size(), 6u);
    // The last request of the chat holds every tool's answer.
    const json& last = *std::max_element(asked.begin(), asked.end(), [](const json& a, const json& b) {
        return a["messages"].size() < b["messages"].size();
    });
    const std::string tools = said(last, "tool");
    EXPECT_NE(tools.find("# " + std::string(kWord)), std::string::npos) << tools;
    EXPECT_NE(tools.find(kBook), std::string::npos) << tools;
    EXPECT_NE(tools.find("## 1. " + std::string(kSlide)), std::string::npos) << tools;
    EXPECT_NE(tools.find("<<# " + std::string(kWord)), std::string::npos) << tools;  // the Python's print
    EXPECT_EQ(tools.find("could not be read"), std::string::npos) << tools;
    e2e::quit_cleanly(*app);
}

// The files mentioned in the message go with it as Markdown.
TEST(OfficeReads, MentionsInTheMessageGiveEachAsMarkdown) {
    e2e::TempVault v("office-mention", "garden");
    office_files(v);
    ModelServer server(v.dir, json::array({text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
    app->type("i");
    if (!app->wait_text("Agent: Send message")) GTEST_SKIP() << "the chat page sends no message yet";
    app->type("Compare @[[fx.docx]] @[[fx.xlsx]] @[[fx.pptx]]\r");
    ASSERT_TRUE(app->wait_text("Done.")) << app->screen().text() << app->err_text();
    const std::vector<json> asked = chats(server, 1);
    ASSERT_GE(asked.size(), 1u);
    const std::string user = said(asked[0], "user");
    EXPECT_NE(user.find("# " + std::string(kWord)), std::string::npos) << user;
    EXPECT_NE(user.find(kBook), std::string::npos) << user;
    EXPECT_NE(user.find("## 1. " + std::string(kSlide)), std::string::npos) << user;
    EXPECT_EQ(user.find("which is no text file"), std::string::npos) << user;
    e2e::quit_cleanly(*app);
}

}  // namespace office_reads_test
