#include "ostrel_core/note/text_buffer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_core::note {
namespace text_buffer_test {

std::string joined(const TextPieces& p) {
    return std::string(p.before) + std::string(p.after);
}

// What the pieces answer is what the whole text answers, wherever the gap lies.
void expect_reads_as(const TextBuffer& b, const std::string& want) {
    const TextPieces p = b.pieces();
    ASSERT_EQ(joined(p), want);
    ASSERT_EQ(b.size(), want.size());
    for (std::size_t from : {std::size_t{0}, want.size() / 3, want.size() / 2, want.size()}) {
        EXPECT_EQ(p.find('\n', from), want.find('\n', from)) << from;
        EXPECT_EQ(p.rfind('\n', from), want.rfind('\n', from)) << from;
        std::string scratch;
        const std::size_t count = std::min<std::size_t>(7, want.size() - from);
        EXPECT_EQ(p.substr(from, count, scratch), want.substr(from, count)) << from;
        EXPECT_TRUE(p.holds(from, count, want.substr(from, count))) << from;
    }
}

// Changes anywhere, the gap moved before some of them, read as the same changes to a string do: at both
// ends, empty texts, text of several bytes per character.
TEST(TextBuffer, ChangesActAsOnAString) {
    struct Step {
        std::size_t head;  // where the gap is moved first (npos: not moved)
        std::size_t from, removed;
        std::string inserted;
    };
    struct Case {
        std::string text;
        std::vector<Step> steps;
    };
    constexpr std::size_t kStay = std::string::npos;
    const Case cases[] = {
        {"", {{0, 0, 0, "a"}, {kStay, 1, 0, "bc"}, {kStay, 0, 3, ""}, {kStay, 0, 0, ""}}},
        {"line one\nline two\n", {{9, 3, 2, "X"}, {kStay, 4, 0, "é"}, {kStay, 0, 0, "début "}}},
        {"line one\nline two\n", {{18, 18, 0, "end"}, {kStay, 0, 1, ""}, {3, 10, 4, "ÿ\n"}}},
        {"ab\ncd\nef\n", {{3, 8, 1, "Z"}, {kStay, 0, 9, "≈"}, {kStay, 3, 0, "x"}}},
        {"日本語のテキスト\n二行目\n", {{9, 3, 3, ""}, {kStay, 0, 3, "中"}, {12, 15, 4, "、"}}},
        {"x", {{0, 0, 1, ""}, {kStay, 0, 0, "y"}, {1, 1, 0, "z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextBuffer b(c.text);
        std::string want = c.text;
        for (const Step& s : c.steps) {
            if (s.head != kStay) {
                EXPECT_EQ(b.head(s.head), want.substr(0, s.head));
            }
            b.replace(s.from, s.removed, s.inserted);
            want.replace(s.from, s.removed, s.inserted);
            expect_reads_as(b, want);
        }
        EXPECT_EQ(b.str(), want);
        expect_reads_as(b, want);
    }
}

// Long runs of random changes on a large text, most near a wandering place as typing is, some anywhere;
// heads, copies, moves and whole readings now and then. Enough bytes go in to fill the gap several times.
TEST(TextBuffer, RandomChangesActAsOnAString) {
    std::mt19937 rng(20261214);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::vector<std::string> bits = {"a",  "bc",     "\n",   "é",
                                           "語", " word ", "\n\n", std::string(300, 'q')};
    std::string want;
    for (int i = 0; i < 4000; ++i) want += "line " + std::to_string(i) + " of the text\n";
    TextBuffer b(want);
    std::size_t place = want.size() / 2;
    for (int step = 0; step < 6000; ++step) {
        if (pick(50) == 0) place = pick(want.size() + 1);
        place = std::min(place, want.size());
        const std::size_t from = pick(20) == 0 ? pick(want.size() + 1) : place;
        const std::size_t removed =
            pick(4) == 0 ? pick(std::min<std::size_t>(want.size() - from, 40) + 1) : 0;
        const std::string inserted = pick(5) == 0 ? std::string() : bits[pick(bits.size())];
        SCOPED_TRACE("step " + std::to_string(step));
        switch (pick(40)) {
            case 0:
                ASSERT_EQ(b.str(), want);
                break;
            case 1: {
                const std::size_t end = pick(want.size() + 1);
                ASSERT_EQ(b.head(end), want.substr(0, end));
                break;
            }
            case 2: {
                TextBuffer copy(b);
                TextBuffer moved(std::move(copy));
                b = std::move(moved);
                break;
            }
            default:
                break;
        }
        b.replace(from, removed, inserted);
        want.replace(from, removed, inserted);
        place = from + inserted.size();
        ASSERT_EQ(b.size(), want.size());
        if (step % 97 == 0) expect_reads_as(b, want);
    }
    expect_reads_as(b, want);
    EXPECT_EQ(b.str(), want);
}

// Threads that read the whole text of one buffer at once, its gap open, all read the same text.
TEST(TextBuffer, ReadersOnOtherThreadsSeeTheTextWhole) {
    std::string want;
    for (int i = 0; i < 20000; ++i) want += "row " + std::to_string(i) + "\n";
    for (int round = 0; round < 20; ++round) {
        TextBuffer b(want);
        std::string typed = want;
        const std::size_t at = typed.size() / 3 + static_cast<std::size_t>(round);
        b.head(at);
        b.replace(at, 0, "typed");
        typed.insert(at, "typed");
        std::vector<int> same(4, 0);
        std::vector<std::thread> readers;
        for (std::size_t t = 0; t < same.size(); ++t) {
            readers.emplace_back([&, t] { same[t] = b.str() == typed ? 1 : 0; });
        }
        for (std::thread& r : readers) r.join();
        EXPECT_EQ(same, std::vector<int>(4, 1)) << round;
    }
}

}  // namespace text_buffer_test
}  // namespace ostrel_core::note
