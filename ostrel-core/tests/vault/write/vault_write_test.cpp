#include <gtest/gtest.h>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/write/write.hpp"
#include "support/fake_clock.hpp"

namespace vault_write_test {

namespace write = ostrel_core::vault::write;
using ostrel_core::paths::Path;
using namespace std::chrono_literals;

TEST(SpareName, StemLabelAndExtension) {
    struct Case {
        std::string path;
        std::string_view label;
        std::string name;
        std::string ext;
    };
    const std::string stem300(300, 's');
    const std::string euros = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "\xE2\x82\xAC";  // €, 300 bytes
        return s;
    }();
    const Case cases[] = {
        {"notes.md", write::kOtherVersion, "notes (other version)", ".md"},
        {"a/b/notes.md", write::kUnsavedDraft, "notes (unsaved draft)", ".md"},
        {"README", write::kOtherVersion, "README (other version)", ""},
        {"x.tar.gz", write::kOtherVersion, "x.tar (other version)", ".gz"},
        {"bad\xFF.m\xFE", write::kOtherVersion, "bad\xEF\xBF\xBD (other version)", ".m\xEF\xBF\xBD"},
        // 247 - 13 - 3 = 231 bytes of stem.
        {stem300 + ".md", write::kOtherVersion, std::string(231, 's') + " (other version)", ".md"},
        // 231 bytes would split a €: 77 whole ones.
        {euros + ".md", write::kOtherVersion, euros.substr(0, 231) + " (other version)", ".md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 16));
        auto [name, ext] = write::spare_name(Path(c.path), c.label);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
        // With " 9999" it still fits a file name.
        EXPECT_LE(name.size() + 5 + ext.size(), 255u);
    }
}

TEST(Failed, JoinsTheMessageAndTheErrorText) {
    auto e = ostrel_core::vault::files::failed(
        "“{}” could not be read, so nothing was changed.", Path("a/b.md"),
        ostrel_core::fs::Error::own(ostrel_core::fs::ErrorKind::Other, "it is gone"));
    EXPECT_EQ(e, ostrel_core::effects::Effect::failed(
                     std::nullopt, "“a/b.md” could not be read, so nothing was changed. (it is gone)"));
}

TEST(SavedFor, SaturatesAtZero) {
    ostrel_test::FakeClock clock;
    auto then = clock.instant_time;
    clock.advance(1500ms);
    EXPECT_EQ(write::saved_for(then), 1500ms);
    EXPECT_EQ(write::saved_for(clock.instant_time + 1s), 0ns);
}

TEST(EolOf, MajorityThenFirstBreak) {
    struct Case {
        std::string_view text;
        ostrel_core::md::Eol eol;
    };
    using ostrel_core::md::Eol;
    const Case cases[] = {
        {"", Eol::Lf},
        {"no break", Eol::Lf},
        {"a\r\nb\r\n", Eol::Crlf},
        {"a\nb\r\nc\r\n", Eol::Crlf},
        {"a\r\nb\nc\n", Eol::Lf},
        {"a\r\nb\n", Eol::Crlf},
        {"a\nb\r\n", Eol::Lf},
        {"lone\rcr\n", Eol::Lf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(write::eol_of(c.text), c.eol);
    }
}

}  // namespace vault_write_test
