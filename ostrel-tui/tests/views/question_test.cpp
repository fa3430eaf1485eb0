/*
 * Draws the question box, the changed-on-disk box and whole frames, and checks where the boxes
 * stand, what they say and what the frame reports as shown. `box_of` finds a box by its corner
 * characters, and the tests then read rows at offsets from that box, as plain text with `text_at`
 * or with styles through `runs`. Most texts are compared only up to the length of the expected
 * string, so an expected run may stop before its closing bracket. The last test goes through
 * `draw` with a full model, as there the order of the layers decides what is seen.
 */
#include "ostrel_tui/draw/question.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/snapshots/labels.hpp"
#include "support/screen.hpp"

namespace question_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::runs;
namespace v = ostrel_tui::views;
using termkit::Buffer;
using termkit::Rect;

// The text of row y between columns [x0, x1), blanks at its end dropped.
std::string text_at(const Buffer& buf, std::uint16_t y, std::uint16_t x0, std::uint16_t x1) {
    std::string out;
    for (std::uint16_t x = x0; x < x1; ++x) out += buf.at(x, y).symbol;
    // For a row of blanks the search gives `npos`, and adding 1 wraps to 0, so the result is
    // empty. The cases that expect "" on a row rely on this.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The box drawn: the place of its top left corner, its width and height, read from its corners.
struct Box {
    // All zeros is also what `box_of` returns when it finds no box, so a missing box fails the
    // comparison with any expected one.
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Box&, const Box&) = default;
};
// Lets a failed comparison print the box as "8,2 64×5" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.x << "," << b.y << " " << b.w << "×" << b.h;
}
// Takes the first "┌" in reading order, then follows its row to "┐" and its column to "└". Both
// corners count, hence the + 1: from column 8 to 71 is 64 wide. Where a corner is missing the walk
// stops at the edge and the size comes out one larger than the room left, so it matches no box
// that fits. Positions count from 0, so the buffer's area has to start at the origin.
Box box_of(const Buffer& buf) {
    const Rect a = buf.area();
    for (std::uint16_t y = 0; y < a.height; ++y) {
        for (std::uint16_t x = 0; x < a.width; ++x) {
            if (buf.at(x, y).symbol != "┌") continue;
            Box b{x, y, 0, 0};
            std::uint16_t r = x;
            while (r < a.width && buf.at(r, y).symbol != "┐") ++r;
            std::uint16_t d = y;
            while (d < a.height && buf.at(x, d).symbol != "└") ++d;
            b.w = static_cast<std::uint16_t>(r - x + 1);
            b.h = static_cast<std::uint16_t>(d - y + 1);
            return b;
        }
    }
    return {};
}

// Only the kind and the path are set; a test adds what its kind of question needs, such as the
// name of a property.
v::QuestionShown asking(v::QKind kind) {
    v::QuestionShown q;
    q.kind = kind;
    q.path = "a.md";
    return q;
}

// The look of a key letter and of the border with colours on, in the notation of `runs`. Kept here
// because the expected strings below are put together from them.
const std::string key = "bold fg=c6";
const std::string border = "bold fg=c15 bg=c1";

// Each question's box (64 wide, as high as its lines need, one row more past 3), title, body and keys.
TEST(Question, GeometryAndKeys) {
    struct Case {
        const char* name;
        v::QuestionShown q;
        std::uint16_t w, h;
        Box box;
        std::string title;                                         // the top border's runs
        std::vector<std::pair<std::uint16_t, std::string>> texts;  // (row, text inside the box)
        std::pair<std::uint16_t, std::string> keys;                // (row, runs inside the box)
    };
    v::QuestionShown long_path = asking(v::QKind::Delete);
    // The run of 60 letters together with "projects/" is longer than the 60 columns of a line, so
    // wrapping at spaces is not enough and the word itself must be cut.
    long_path.path = "projects/" + std::string(60, 'p') + " and more/" + std::string(20, 'q') + ".md";
    v::QuestionShown prop = asking(v::QKind::RemoveProp);
    prop.name = "tags";
    v::QuestionShown restore = asking(v::QKind::Restore);
    restore.time = 1700000000;
    v::QuestionShown offer = asking(v::QKind::AgentChat);
    offer.title = "Push rejected";
    // Far more than the box shows: the text is cut to 600 characters, which fill ten rows of 60,
    // rows 3 to 12, and the "…" stands alone on row 13.
    offer.text = std::string(2000, 'a');
    // Copied from the offer before the changes below, so the two cases differ only in the agent
    // being ready and in the text.
    v::QuestionShown ready = offer;
    ready.agent_ready = true;
    ready.text = "Ask the agent?";
    v::QuestionShown conflicts = asking(v::QKind::Conflicts);
    conflicts.text = "2 files are in conflict.";
    v::QuestionShown helped = conflicts;
    helped.agent_helps = true;
    v::QuestionShown plain = asking(v::QKind::PlainHttp);
    // The address holds an escape character. The box must spell it out as text, so that the
    // terminal does not act on it.
    plain.text = "http://192.0.2.1/v1\x1b[2J";
    // On 80 columns the box is centred: (80 - 64) / 2 = 8. On 40 it is 36 wide with 32 for text;
    // the delete question needs 33, so "trash?" moves to a second row, and the keys on row 6 leave
    // row 7 spare inside the box. With three keys the line needs 61 columns but has 60, which is
    // why it ends in "Abort merg".
    const Case cases[] = {
        {"delete, 80 × 24",
         asking(v::QKind::Delete),
         80,
         24,
         {8, 2, 64, 5},
         "[┌|" + border + "][ Delete file |bold]",
         {{3, "Move “a.md” to the vault's trash?"}, {4, ""}},
         {5, "[y|" + key + "][ Delete    |][n|" + key + "][ Cancel"}},
        {"delete with a long path: the first line takes 3 rows, and the box one row more",
         long_path,
         80,
         24,
         {8, 2, 64, 8},
         "[┌|" + border + "][ Delete file |bold]",
         {},
         {8, "[y|" + key + "][ Delete    |][n|" + key + "][ Cancel"}},
        {"delete on a 40-column screen: 36 wide, wrap width 32",
         asking(v::QKind::Delete),
         40,
         24,
         {2, 2, 36, 7},
         "[┌|" + border + "][ Delete file |bold]",
         {{3, "Move “a.md” to the vault's"}, {4, "trash?"}},
         {6, "[y|" + key + "][ Delete    |][n|" + key + "][ Cancel"}},
        {"remove a property",
         prop,
         80,
         24,
         {8, 2, 64, 5},
         "[┌|" + border + "][ Remove property |bold]",
         {{3, "Remove the property “tags” of “a.md”?"}, {4, ""}},
         {5, "[y|" + key + "][ Remove    |][n|" + key + "][ Cancel"}},
        {"restore a snapshot",
         restore,
         80,
         24,
         {8, 2, 64, 6},
         "[┌|" + border + "][ File recovery |bold]",
         {},
         {6, "[y|" + key + "][ Restore    |][n|" + key + "][ Cancel"}},
        {"abort the merge",
         asking(v::QKind::AbortMerge),
         80,
         24,
         {8, 2, 64, 7},
         "[┌|" + border + "][ Abort the merge? |bold]",
         {{3, "The files the merge changed go back to the last commit. What"}},
         {7, "[y|" + key + "][ Abort merge    |][n|" + key + "][ Keep merging"}},
        {"an agent chat offer of 2,000 characters, no agent: 600 and …, the note, no y",
         offer,
         80,
         24,
         {8, 2, 64, 19},
         "[┌|" + border + "][ Push rejected |bold]",
         {{3, std::string(60, 'a')},
          {12, std::string(60, 'a')},
          {13, "…"},
          {14, ""},
          {15, "The agent is not set up: its endpoint is set in the settings"},
          {16, "(AI agent)."}},
         {19, "[n|" + key + "][ Close"}},
        {"an agent chat offer with the agent ready",
         ready,
         80,
         24,
         {8, 2, 64, 5},
         "[┌|" + border + "][ Push rejected |bold]",
         {{3, "Ask the agent?"}},
         {5, "[y|" + key + "][ Start chat    |][n|" + key + "][ Close"}},
        {"merge conflicts the agent cannot help with: n, then a",
         conflicts,
         80,
         24,
         {8, 2, 64, 5},
         "[┌|" + border + "][ Merge conflicts |bold]",
         {{3, "2 files are in conflict."}},
         {5, "[n|" + key + "][ Settle them myself    |][a|" + key + "][ Abort merge "}},
        {"merge conflicts the agent can help with: y, n and a",
         helped,
         80,
         24,
         {8, 2, 64, 5},
         "[┌|" + border + "][ Merge conflicts |bold]",
         {},
         {5, "[y|" + key + "][ Let the agent help    |][n|" + key + "][ Settle them myself    |][a|" + key +
                 "][ Abort merg|]"}},
        {"the API key over plain http, the address made harmless",
         plain,
         80,
         24,
         {8, 2, 64, 7},
         "[┌|" + border + "][ API key over plain http |bold]",
         {{3, "Send your API key unencrypted (plain http) to"},
          {4, "“http://192.0.2.1/v1\\u{1b}[2J”? Anyone on the way can read"},
          {5, "it."}},
         {7, "[y|" + key + "][ Send it unencrypted    |][n|" + key + "][ Do not send it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buf(Rect{0, 0, c.w, c.h});
        Frame frame{buf, buf.area(), std::nullopt};
        question(frame, true, c.q, buf.area());
        const Box b = box_of(buf);
        EXPECT_EQ(b, c.box);
        const std::string top = runs(buf, b.y, b.x, b.x + b.w);
        // Only the start is compared, since the rest of the top border is one long run of the
        // border's own style.
        EXPECT_EQ(top.substr(0, c.title.size()), c.title);
        // Leaves out the border and one blank column on either side. For a box 64 wide at column 8
        // that is columns 10 to 69, the 60 the text is wrapped to.
        const auto x0 = static_cast<std::uint16_t>(b.x + 2), x1 = static_cast<std::uint16_t>(b.x + b.w - 2);
        for (const auto& [y, text] : c.texts) EXPECT_EQ(text_at(buf, y, x0, x1), text) << "row " << y;
        // Reading only the inside keeps the border's style out of the runs. The whole line is
        // printed on failure because the comparison covers just its start.
        const std::string keys = runs(buf, c.keys.first, x0, x1);
        EXPECT_EQ(keys.substr(0, c.keys.second.size()), c.keys.second) << keys;
    }
}

// The question border without colours: bold and reversed; the keys bold.
TEST(Question, WithoutColours) {
    Buffer buf(Rect{0, 0, 80, 24});
    Frame frame{buf, buf.area(), std::nullopt};
    question(frame, false, asking(v::QKind::Delete), buf.area());
    // Only the corner of the box from the first case above, at column 8 of row 2; without colours,
    // reversed takes the place of the red ground.
    EXPECT_EQ(runs(buf, 2, 8, 9), "[┌|bold+reversed]");
    // Column 10 is "y", the 11 columns after it are the label with its gap, and column 22 is "n",
    // so the range ends at 23.
    EXPECT_EQ(runs(buf, 5, 10, 23), "[y|bold][ Delete    |][n|bold]");
}

// The changed-on-disk box: as wide as a question, as high as its five lines need plus 3 (never more than
// the screen), a third of the free height down, the explanation dim and the keys r and o.
TEST(ChangedOnDisk, GeometryAndLooks) {
    struct Case {
        const char* name;
        std::string path;
        std::uint16_t w, h;
        Box box;
        // The rows inside are 62 wide, as no blank column is left out here: 56 columns of text and
        // 6 blanks in row 5, 59 and 3 in row 8.
        std::vector<std::pair<std::uint16_t, std::string>> rows;  // (row, runs inside the border)
    };
    const std::string dim_text =
        "Reload takes the version on disk and drops the changes made here. Overwrite keeps the version shown "
        "here and drops the outside changes.";
    // A box of 11 rows leaves 13 of 24 free, and a third of that, rounded down, puts it at row 4.
    // On a screen of 8 rows the height is held to 8, nothing is free and the box starts at row 0.
    // The control characters in the last name are spelt out, as in a question.
    const Case cases[] = {
        {"80 × 24",
         "a.md",
         80,
         24,
         {8, 4, 64, 11},
         {{4, "[┌|" + border + "][ File changed on disk |bold]"},
          {5, "[“a.md” was changed by another program while it was being" + std::string(6, ' ') + "|]"},
          {8, "[Reload takes the version on disk and drops the changes made|dim][   |]"},
          {12, "[r|" + key + "][ Reload    |][o|" + key + "][ Overwrite" + std::string(39, ' ') + "|]"}}},
        {"a short screen: as high as the screen, at its top",
         "a.md",
         80,
         8,
         {8, 0, 64, 8},
         {{1, "[“a.md” was changed by another program while it was being" + std::string(6, ' ') + "|]"}}},
        {"a hostile name is shown safely",
         "a\x1b]52;c;eA==\x07.md",
         80,
         24,
         {8, 4, 64, 11},
         {{5, "[“a\\u{1b}]52;c;eA==\\u{7}.md” was changed by another program"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buf(Rect{0, 0, c.w, c.h});
        Frame frame{buf, buf.area(), std::nullopt};
        changed_on_disk(frame, true, c.path, false, buf.area());
        const Box b = box_of(buf);
        EXPECT_EQ(b, c.box);
        for (const auto& [y, expected] : c.rows) {
            const std::string got =
                y == b.y ? runs(buf, y, b.x, b.x + b.w) : runs(buf, y, b.x + 1, b.x + b.w - 1);
            EXPECT_EQ(got.substr(0, expected.size()), expected) << "row " << y << ": " << got;
        }
    }
}

// The frame draws the changed-on-disk dialog over any overlay and the quit question over everything,
// and records what it showed: the path while no quit question covers it, and the quit stamp.
TEST(QuestionFrame, RecordsWhatWasSeen) {
    struct Case {
        const char* name;
        std::uint16_t w, h;
        bool quit;
        bool picker;
        std::optional<std::uint64_t> stamp;
        bool changed;
    };
    // `stamp` and `changed` are what the frame must report. The quit question covers the other
    // dialog, so the path is not reported although the model still has it. A screen of 30 × 6
    // still shows the question, while 29 × 10 is too narrow and reports neither.
    const Case cases[] = {
        {"changed on disk over a picker", 80, 24, false, true, std::nullopt, true},
        {"the quit question with its losses, over the changed-on-disk dialog", 80, 24, true, false, 9, false},
        {"the quit question on a small screen", 30, 6, true, false, 9, false},
        {"too small for a frame", 29, 10, true, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        // Set in each case, so that only what is drawn over it, or a screen too small, can keep it
        // out of the report.
        m.changed_on_disk = "a.md";
        if (c.picker) m.overlay = v::PickerShown{};
        if (c.quit) {
            m.quit = v::QuitState::NotAllSaved;
            m.losses.paths = {"a.md"};
            m.losses.settings = true;
            m.quit_messages = {"one", "two", "three"};
            // The frame gives this number back only if the question was really drawn, so a caller
            // can tell which state of it was on screen.
            m.quit_stamp = 9;
        }
        Buffer buf(Rect{0, 0, c.w, c.h});
        Frame frame{buf, buf.area(), std::nullopt};
        const v::Drawn drawn = draw(frame, m);
        EXPECT_EQ(drawn.quit_stamp, c.stamp);
        EXPECT_EQ(drawn.changed_on_disk.has_value(), c.changed);
        // The whole screen as text, built once and printed when the check below fails.
        const std::string screen = [&] {
            std::string s;
            for (std::uint16_t y = 0; y < c.h; ++y) s += text_at(buf, y, 0, c.w) + "\n";
            return s;
        }();
        // With the quit question up the other dialog may be partly or wholly covered, so its title
        // is looked for only without it. With the picker open, finding it shows that the dialog
        // lies above the overlay.
        if (!c.quit) {
            EXPECT_NE(screen.find("File changed on disk"), std::string::npos) << screen;
        }
    }
}

}  // namespace question_test
