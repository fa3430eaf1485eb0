#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "ostrel_content/xml/reader.hpp"

namespace stream_test {

namespace xml = ostrel_content::xml;

// A text given out at most `step` bytes at a time; it fails once `fail_at` bytes are out.
class Pieces : public xml::Source {
  public:
    Pieces(std::string_view text, std::size_t step, std::size_t fail_at = std::string_view::npos)
        : text_(text), step_(step), fail_at_(fail_at) {}
    std::optional<std::size_t> read(char* into, std::size_t max) override {
        if (at_ >= fail_at_) return std::nullopt;
        const std::size_t n = std::min({max, step_, text_.size() - at_});
        std::memcpy(into, text_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::string_view text_;
    std::size_t step_;
    std::size_t fail_at_;
    std::size_t at_ = 0;
};

// Every event in one line, an error with its offset and the depth after each event.
std::string trace(xml::Reader& r) {
    std::string out;
    for (int guard = 0; guard < 100000; ++guard) {
        auto ev = r.next();
        if (!ev) return out + "!" + ev.error().what + "@" + std::to_string(ev.error().offset);
        switch (ev->type) {
            case xml::Event::Start:
            case xml::Event::Empty:
                out += "<" + std::string(ev->name);
                for (const auto& a : ev->attrs)
                    out += " " + std::string(a.name) + "='" + std::string(a.raw) + "'";
                out += ev->type == xml::Event::Empty ? "/>" : ">";
                break;
            case xml::Event::End:
                out += "</" + std::string(ev->name) + ">";
                break;
            case xml::Event::Text:
                out += "[" + std::string(ev->text) + "]";
                break;
            case xml::Event::Cdata:
                out += "{" + std::string(ev->text) + "}";
                break;
            case xml::Event::Eof:
                return out + "$" + std::to_string(r.offset());
        }
        out += std::to_string(r.depth());
    }
    return out + "!runaway";
}

// Read in pieces of any size, a text gives the events, errors and offsets it gives when held whole.
TEST(XmlStream, PiecesGiveTheWholeTextsEvents) {
    const std::string_view texts[] = {
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE x [<!ENTITY e \"boom\">]><a k=\"v &amp; w\" j='>'>t&amp;u&#x41;"
        "&e;<b/><!-- c < d --><![CDATA[<raw>]]>\r\nlast</a>",
        "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>12</x:v></x:c></x:row></x:sheetData>",
        "<a><b></a>",
        "<a>unclosed",
        "<a att=\"never closed/>",
        "<a><!-- never closed </a>",
        "text only, no element &lt; at all",
        "",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(std::string(text));
        xml::Reader whole(text);
        const std::string want = trace(whole);
        for (const std::size_t step : {1, 2, 3, 7, 64}) {
            for (const std::size_t chunk : {1, 5, 4096}) {
                SCOPED_TRACE("step " + std::to_string(step) + " chunk " + std::to_string(chunk));
                Pieces source(text, step);
                xml::Reader streamed(source, chunk);
                EXPECT_EQ(trace(streamed), want);
            }
        }
    }
}

TEST(XmlStream, ASourceThatFailsIsAnError) {
    Pieces source("<a><b>text</b></a>", 4, 8);
    xml::Reader r(source, 4);
    EXPECT_EQ(trace(r), "<a>1<b>2!the text could not be read@6");
    // The error repeats.
    const auto again = r.next();
    ASSERT_FALSE(again.has_value());
    EXPECT_STREQ(again.error().what, "the text could not be read");
}

// Looking ahead for a terminator gives the same text whole or in pieces, and passing over it leaves the
// reader where the caller's own reading ended.
TEST(XmlStream, PeekAndSkip) {
    struct Case {
        std::string_view text;
        std::size_t most;
        std::optional<std::string_view> ahead;  // after the first event
        std::string_view rest;                  // the events after the skip (or without it when none)
    };
    const Case cases[] = {
        {"<r><c>1</c><c/></r>", 100, "<c>1</c><c/>", "</r>0$19"},
        {"<r><c>1</c><c/></r>", 12, "<c>1</c><c/>", "</r>0$19"},
        {"<r><c>1</c><c/></r>", 11, std::nullopt, "<c>2[1]2</c>1<c/>1</r>0$19"},
        {"<r></r>", 0, "", "</r>0$7"},
        {"<r><c>never ended", 1000, std::nullopt,
         "<c>2[never ended]2!element not closed at the end of the input@17"},
        // What is looked at is the text as written: nothing in it is decoded or expanded.
        {"<r>&amp;&e;<![CDATA[x]]></r>", 100, "&amp;&e;<![CDATA[x]]>", "</r>0$28"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.text) + " within " + std::to_string(k.most));
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            Pieces source(k.text, 5);
            std::optional<xml::Reader> r;
            if (chunk == 0) {
                r.emplace(k.text);
            } else {
                r.emplace(source, chunk);
            }
            ASSERT_TRUE(r->next().has_value());
            const auto ahead = r->peek("</r>", k.most);
            EXPECT_EQ(ahead, k.ahead);
            if (ahead) r->skip(ahead->size());
            EXPECT_EQ(trace(*r), k.rest);
        }
    }
    // Reading ahead gives at least what is asked for while the text lasts, the rest of it after that.
    const std::string_view text = "<r><c>1</c><c/></r>";
    const std::string_view rest = text.substr(3);
    for (const std::size_t least : {std::size_t{8}, std::size_t{13}, std::size_t{100}}) {
        SCOPED_TRACE("at least " + std::to_string(least));
        Pieces source(text, 2);
        xml::Reader r(source, 3);
        ASSERT_TRUE(r.next().has_value());
        const auto ahead = r.ahead(least);
        ASSERT_TRUE(ahead.has_value());
        EXPECT_GE(ahead->size(), std::min(least, rest.size()));
        EXPECT_TRUE(rest.starts_with(*ahead));
        r.skip(8);  // "<c>1</c>", within what was given
        EXPECT_EQ(trace(r), "<c/>1</r>0$19");
    }
    // A source that fails while looking ahead: the reader reports it, as reading on would.
    Pieces broken("<r><c>1</c></r>", 4, 8);
    xml::Reader b(broken, 4);
    ASSERT_TRUE(b.next().has_value());
    EXPECT_EQ(b.ahead(100), std::nullopt);
    const auto next = b.next();
    ASSERT_FALSE(next.has_value());
    EXPECT_STREQ(next.error().what, "the text could not be read");
    Pieces failing("<r><c>1</c></r>", 4, 8);
    xml::Reader r(failing, 4);
    ASSERT_TRUE(r.next().has_value());
    EXPECT_EQ(r.peek("</r>", 100), std::nullopt);
    const auto after = r.next();
    ASSERT_FALSE(after.has_value());
    EXPECT_STREQ(after.error().what, "the text could not be read");
}

}  // namespace stream_test
