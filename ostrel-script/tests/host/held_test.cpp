// What a script's call costs the app: about the size of its line once, however long the line, from the
// runner's output down to the vault's write.
#include <gtest/gtest.h>

#include <string>

#include "host/hosted.hpp"
#include "run/run_checks.hpp"

namespace held_test {

using ostrel_core::paths::Path;
using ostrel_script::run::Ask;
using ostrel_script::testing::Hosted;
using ostrel_script::testing::PeakMemory;

// `vault.write('sink.md', '\x01' * 38_000_000)` as the runner sends it: a call line of 228 MB whose text
// decodes to 38 MB. The app's memory grows by about the line's size: it is neither doubled while it comes
// in nor copied while it is decoded and written.
TEST(ScriptCallMemory, AWriteCostsTheAppAboutItsLinesSize) {
    constexpr long characters = 38'000'000;
    const std::string steps = R"(raw "{\"call\":{\"args\":[\"sink.md\",\""
repeat 38000000 "\\u0001"
raw "\"],\"kwargs\":{},\"name\":\"write\"}}\n"
answer
done
)";
    Hosted h;
    const PeakMemory peak;
    h.host().run_code(Path("agent.py"), steps, *h.core.vault.folder(), std::nullopt, {Ask::Notes, Ask::Files},
                      nullptr);
    // A 38 MB line takes its time under the sanitizers on a loaded machine: what is measured is memory.
    ASSERT_TRUE(
        h.tick_until([&] { return !h.of("agent.py").state().is<ostrel_script::run::State::Running>(); },
                     std::chrono::seconds(120)));
    const long grown = peak.above_start_kib();
    EXPECT_EQ(h.of("agent.py").text(), "answer: {\"return\":\"sink.md\"}\n");
    EXPECT_EQ(h.disk("sink.md"), std::string(characters, '\x01'));
    const long line_kib = characters * 6 / 1024;
    EXPECT_LT(grown, PeakMemory::share(line_kib + line_kib / 10)) << "line " << line_kib << " KiB";
}

}  // namespace held_test
