// Our Python highlighting beside Python's own tokenizer, over the installed standard library's modules
// (the .py files of the folder that `sysconfig.get_path("stdlib")` names): in every file, the comments,
// numbers, strings and keywords we mark are the tokens `tokenize` reports, at the same places. f-strings
// (one token to Python 3.11, parts to us) and soft keywords (names to `tokenize`) are left out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_script/highlight/highlight.hpp"

namespace stdlib_compare_test {

using namespace ostrel_script::highlight;

// Python lists per file: "F path", then "<class> start-row start-col end-row end-col" for each comment (c),
// number (n), string (s) and keyword (k), and "x ..." for each f-string. Files that are no UTF-8 or that
// tokenize refuses are left out.
constexpr const char* kLister = R"(
import glob, keyword, os, sys, sysconfig, token, tokenize
for path in sorted(glob.glob(os.path.join(sysconfig.get_path('stdlib'), '*.py'))):
    data = open(path, 'rb').read()
    try:
        data.decode('utf-8')
        toks = list(tokenize.tokenize(iter(data.splitlines(keepends=True)).__next__))
    except Exception:
        continue
    if data.startswith(b'\xef\xbb\xbf'):
        continue
    out = ['F ' + path]
    for t in toks:
        c = None
        if t.type == token.COMMENT: c = 'c'
        elif t.type == token.NUMBER: c = 'n'
        elif t.type == token.STRING:
            prefix = t.string[:len(t.string) - len(t.string.lstrip('rRbBuUfFtT'))]
            c = 'x' if set(prefix.lower()) & set('ft') else 's'
        elif t.type == token.NAME and keyword.iskeyword(t.string): c = 'k'
        if c: out.append('%s %d %d %d %d' % (c, t.start[0], t.start[1], t.end[0], t.end[1]))
    print('\n'.join(out))
)";

using Place = std::tuple<char, int, int, int, int>;  // class, start row (from 1), column, end row, column

// Our spans of a file as places: rows from 1, columns in characters.
std::set<Place> ours(const std::string& text, const std::set<Place>& fstrings) {
    std::vector<std::size_t> starts{0};
    for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
        starts.push_back(p + 1);
    auto where = [&](std::size_t byte) {
        const std::size_t row =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), byte) - starts.begin());
        const std::size_t from = starts[row - 1];
        return std::pair<int, int>(static_cast<int>(row),
                                   static_cast<int>(ostrel_core::text::char_count(
                                       std::string_view(text).substr(from, byte - from))));
    };
    // The f-strings do not overlap: the one that starts last at or before a place is the only one that
    // may hold it.
    auto inside_fstring = [&](std::pair<int, int> at) {
        auto it = fstrings.upper_bound(Place{'x', at.first, at.second, INT_MAX, INT_MAX});
        if (it == fstrings.begin()) return false;
        const auto& [c, sr, sc, er, ec] = *std::prev(it);
        return at < std::pair(er, ec);
    };
    static constexpr char letters[] = {'k', 's', 'n', 'c', 'd', '@'};
    std::set<Place> out;
    for (const Span& s : spans(text)) {
        const std::string_view word = std::string_view(text).substr(s.start, s.end - s.start);
        if (s.kind == Kind::Defined || s.kind == Kind::Decorator) continue;
        if (s.kind == Kind::Keyword &&
            (word == "match" || word == "case" || word == "type" || word == "lazy"))
            continue;
        const auto a = where(s.start), b = where(s.end);
        if (inside_fstring(a)) continue;
        out.insert({letters[static_cast<int>(s.kind)], a.first, a.second, b.first, b.second});
    }
    return out;
}

TEST(PythonHighlightStdlib, SameTokensAsPython) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const auto script =
        std::filesystem::temp_directory_path() / ("quondel-highlight-" + std::to_string(::getpid()) + ".py");
    std::ofstream(script) << kLister;
    FILE* pipe = ::popen(("python3 '" + script.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) listing.append(buf, n);
    ::pclose(pipe);
    std::filesystem::remove(script);

    std::istringstream lines(listing);
    std::string line, path;
    std::map<std::string, std::pair<std::set<Place>, std::set<Place>>> files;  // path: (tokens, f-strings)
    while (std::getline(lines, line)) {
        if (line.starts_with("F ")) {
            path = line.substr(2);
            files[path];
            continue;
        }
        Place p;
        std::istringstream(line) >> std::get<0>(p) >> std::get<1>(p) >> std::get<2>(p) >> std::get<3>(p) >>
            std::get<4>(p);
        (std::get<0>(p) == 'x' ? files[path].second : files[path].first).insert(p);
    }
    ASSERT_GE(files.size(), 50u) << "too few standard-library modules found";
    std::size_t compared = 0;
    for (const auto& [file, python] : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::set<Place> mine = ours(text, python.second);
        compared += python.first.size();
        std::vector<Place> missing, extra;
        std::set_difference(python.first.begin(), python.first.end(), mine.begin(), mine.end(),
                            std::back_inserter(missing));
        std::set_difference(mine.begin(), mine.end(), python.first.begin(), python.first.end(),
                            std::back_inserter(extra));
        auto show = [](const std::vector<Place>& v) {
            std::string s;
            for (std::size_t i = 0; i < v.size() && i < 5; ++i) {
                const auto& [c, sr, sc, er, ec] = v[i];
                s += std::string(1, c) + " " + std::to_string(sr) + ":" + std::to_string(sc) + "-" +
                     std::to_string(er) + ":" + std::to_string(ec) + "; ";
            }
            return s;
        };
        EXPECT_TRUE(missing.empty()) << missing.size() << " of Python's tokens not marked: " << show(missing);
        EXPECT_TRUE(extra.empty()) << extra.size() << " marks Python has no token for: " << show(extra);
    }
    EXPECT_GE(compared, 50000u);
}

}  // namespace stdlib_compare_test
