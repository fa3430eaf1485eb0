// A script's vault calls, as the app sees them: the call lines its arguments make, the values and
// exceptions its answers give back, the printed text between them, and how a run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/runner_process.hpp"

namespace runner_calls_test {

using runner_support::closing_line;
using runner_support::Launch;
using runner_support::Ran;
using runner_support::run_program;
using runner_support::User;

// What the app read before the `done` line, and that line's error (closing line only, or "null").
struct Talk {
    int exit_code = -1;
    std::string before_done;
    std::string done;
};

// The app's side of a run in a vault of its own.
struct AppSide {
    // The whole input is made before the runner starts: the start line, then one line for each
    // answer. Nothing waits for a call before answering, so answers match calls by position alone,
    // and an answer no call asks for stays unread.
    Ran ran(User user, const std::string& source, const std::vector<std::string>& answers,
            runner_support::Limits limits = {}) const {
        std::string input = runner_support::start_line(source, folder.vault, "tool.py", limits);
        for (const std::string& answer : answers) input += answer + "\n";
        return run_program(Launch{user, "", -1, ""}, input);
    }
    Talk talk(User user, const std::string& source, const std::vector<std::string>& answers = {},
              runner_support::Limits limits = {}) const {
        const Ran got = ran(user, source, answers, limits);
        // The last match is the closing line. A call with a keyword named `done` could match
        // earlier, while printed text cannot, because JSON escapes its quotes.
        const std::size_t last = got.out.rfind("{\"done\":", got.out.empty() ? 0 : got.out.size() - 1);
        // Without a `done` line everything read stays in before_done, and the placeholder makes a
        // comparison with an expected error or "null" fail visibly.
        Talk told{got.exit_code, got.out, "<no done>"};
        if (last == std::string::npos) return told;
        told.before_done = got.out.substr(0, last);
        // The copy keeps the other fields of the run and narrows its output to the closing line,
        // so done_text() gets nothing that came before it.
        Ran done_only = got;
        done_only.out = got.out.substr(last);
        told.done = closing_line(runner_support::done_text(done_only));
        return told;
    }
    runner_support::TempFolder folder;
};

// An answer to `vault.read()` and what the script prints of what it gave.
struct Answered {
    std::string answer;
    // Pasted into the expected JSON line unescaped, so it has to be written as JSON would carry
    // it: a backslash the script prints appears here as two, which an ordinary C++ literal spells
    // as four.
    std::string printed;
};

// Runs its tests once for each user in the instantiation at the end. The cases of a table are
// either joined into one script, which also shows that one call leaves the next undisturbed, or
// run one by one where a case may end the script.
class RunnerCalls : public testing::TestWithParam<User> {
  protected:
    // Runs `each_call` once for each answer, in order; the app sees every call and the printed line.
    void expect_answers(const std::string& each_call, const std::vector<Answered>& cases) const {
        std::string source = "import vault\n";
        std::string expected;
        std::vector<std::string> answers;
        for (const Answered& c : cases) {
            // The script repeats the same snippet, so the n-th repetition gets the n-th answer.
            // One answer consumed too many or too few shifts the ones after it and shows up in the
            // comparison below.
            source += each_call;
            expected += "{\"call\":{\"name\":\"read\",\"args\":[],\"kwargs\":{}}}\n{\"out\":\"" + c.printed +
                        "\\n\"}\n";
            answers.push_back(c.answer);
        }
        const Talk told = talk(source, answers);
        EXPECT_EQ(told.before_done, expected);
        EXPECT_EQ(told.done, "null");
    }
    Talk talk(const std::string& source, const std::vector<std::string>& answers = {}) const {
        return app.talk(GetParam(), source, answers);
    }
    AppSide app;
};

// Text without a line end is held until a call or the end of the run forces it out. With
// 'one\ntwo' the part up to the line end goes out at the print, and "two" follows just before
// `done`.
TEST_P(RunnerCalls, PrintedTextGoesOutInWholeLinesBeforeEachCallAndTheEnd) {
    struct Case {
        std::string source;
        std::string before_done;
        // Cases that leave this out expect a run without an error.
        std::string done = "null";
    };
    const Case cases[] = {
        {"import vault\nprint('a', end='')\nvault.exists('a')",
         "{\"out\":\"a\"}\n{\"call\":{\"name\":\"exists\",\"args\":[\"a\"],\"kwargs\":{}}}\n"},
        {"print('one\\ntwo', end='')", "{\"out\":\"one\\n\"}\n{\"out\":\"two\"}\n"},
        // Standard error is standard output; the __std*__ pair is the same writer.
        {"import sys\nsys.stderr.write('e\\n')\nprint('o')\nsys.__stderr__.write('x')\n"
         "sys.__stdout__.write('y\\nz')",
         "{\"out\":\"e\\n\"}\n{\"out\":\"o\\n\"}\n{\"out\":\"xy\\n\"}\n{\"out\":\"z\"}\n"},
        {"import sys\nprint(sys.stdout.isatty(), sys.stdout.encoding, sys.stdout.flush(), "
         "sys.tracebacklimit)",
         "{\"out\":\"False utf-8 None 100\\n\"}\n"},
        // A lone surrogate cannot be UTF-8: it goes out as U+FFFD, and the run still ends with `done`.
        {"print('a\\udcffb')",
         "{\"out\":\"a\xEF\xBF\xBD"
         "b\\n\"}\n"},
        {"raise ValueError('\\ud800')", "", "ValueError: \xEF\xBF\xBD"},
        {"import warnings\nwarnings.warn('careful')", "{\"out\":\"tool.py:2: UserWarning: careful\\n\"}\n"},
        // input() never reads the wire.
        {"print(input('name? '))", "{\"out\":\"name? \"}\n",
         "RuntimeError: 'stdin' is not supported in this environment"},
        {"import sys\nsys.stdin.read()", "", "RuntimeError: 'stdin' is not supported in this environment"},
        // sys.exit() ends the script, not the runner.
        {"import sys\nprint('bye', end='')\nsys.exit()", "{\"out\":\"bye\"}\n"},
        {"import sys\nsys.exit(0)", ""},
        {"raise SystemExit(False)", ""},
        {"import sys\nsys.exit(3)", "", "SystemExit: 3"},
        {"import sys\nsys.exit('no more')", "", "SystemExit: no more"},
        {"import sys\ntry:\n    sys.exit(1)\nexcept SystemExit:\n    print('caught')",
         "{\"out\":\"caught\\n\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The same answer is on offer to every case, though only the first one makes a call. For
        // the stdin cases it matters that a line is waiting: a runner that read the wire for
        // input() would print it instead of raising.
        const Talk told = talk(c.source, {"{\"return\":true}"});
        // A script that fails still gives exit code 0; its error travels in the `done` line.
        EXPECT_EQ(told.exit_code, 0);
        EXPECT_EQ(told.before_done, c.before_done);
        EXPECT_EQ(told.done, c.done);
    }
}

// Pins the exact bytes of the call line. Tuples go out as lists, floats keep their point or
// exponent and the sign of -0.0, and keys are sorted by byte value at each level, keyword
// arguments included, so "B" comes before "a" and "a" before "b".
TEST_P(RunnerCalls, ArgumentsGoOutAsTheAppReadsThem) {
    struct Case {
        std::string call;
        std::string line;
    };
    // The first case holds both ends of the signed 64-bit range, 2**63 - 1 and -2**63; one step
    // beyond either is refused, as the next test shows.
    const Case cases[] = {
        {"read(9223372036854775807, -9223372036854775808, 0)",
         R"({"call":{"name":"read","args":[9223372036854775807,-9223372036854775808,0],"kwargs":{}}})"},
        {"read(1.5, 0.1, 1e300, -0.0, 2.0)",
         R"({"call":{"name":"read","args":[1.5,0.1,1e+300,-0.0,2.0],"kwargs":{}}})"},
        {"read((1, 'é', None, True, False))",
         R"({"call":{"name":"read","args":[[1,"é",null,true,false]],"kwargs":{}}})"},
        {"read({'b': 1, 'B': 2, 'a': {'z': [], 'A': {}}})",
         R"({"call":{"name":"read","args":[{"B":2,"a":{"A":{},"z":[]},"b":1}],"kwargs":{}}})"},
        {"read([], {})", R"({"call":{"name":"read","args":[[],{}],"kwargs":{}}})"},
        {"set_property('a.md', z=1, A=2, a='x')",
         R"({"call":{"name":"set_property","args":["a.md"],"kwargs":{"A":2,"a":"x","z":1}}})"},
        // The same list twice is no list that holds itself.
        {"read(*[[1]] * 2)", R"({"call":{"name":"read","args":[[1],[1]],"kwargs":{}}})"},
        {"read('q\"\\\\\\n\\t\\x01/')",
         R"({"call":{"name":"read","args":["q\"\\\n\t\u0001/"],"kwargs":{}}})"},
    };
    std::string source = "import vault\n";
    std::string expected;
    std::vector<std::string> answers;
    for (const Case& c : cases) {
        source += "vault." + c.call + "\n";
        expected += c.line + "\n";
        // Each call needs an answer of its own, since the script goes on only after one has come;
        // without it the input would end and the run would stop before `done`.
        answers.emplace_back("{\"return\":null}");
    }
    const Talk told = talk(source, answers);
    EXPECT_EQ(told.before_done, expected);
    EXPECT_EQ(told.done, "null");
}

// Arguments are checked before anything is written, so a bad one raises TypeError in the script
// and the app hears nothing. The check goes by exact type: an IntEnum member, a str subclass and a
// Counter are refused although they derive from int, str and dict.
TEST_P(RunnerCalls, ArgumentsThatCannotGoOutFailTheCallUnsent) {
    const std::string can = " cannot be handed to the app (str, int, float, bool, None, list and dict can)";
    struct Case {
        std::string call;
        std::string error;
    };
    // The order of the checks shows in cases with several faults. For {'b': set(), 'a': b'x', 1:
    // 2} the set is named, being in the first entry; for {1: set()} the key is named before its
    // value; and positional arguments come before keywords. A container that holds itself is named
    // by its own type, so `holder`, a dict inside a list inside itself, gives "a dict".
    const Case cases[] = {
        {"read(2**63)", "read(): an int too large"},
        {"read(-2**63 - 1)", "read(): an int too large"},
        {"write('a.md', float('nan'))", "write(): a float that is no number"},
        {"read([1, [float('-inf')]])", "read(): a float that is no number"},
        {"read({1: 2})", "read(): a dict with a key that is no str"},
        {"read([{'a': {2: 1}}])", "read(): a dict with a key that is no str"},
        // The first failure in the value's own order, whatever the keys' byte order.
        {"read({'b': set(), 'a': b'x', 1: 2})", "read(): a set" + can},
        {"read({1: set()})", "read(): a dict with a key that is no str"},
        {"read({1, 2})", "read(): a set" + can},
        {"read(b'x')", "read(): a bytes" + can},
        {"read(collections.Counter())", "read(): a Counter" + can},
        {"read(Level.HIGH)", "read(): a Level" + can},
        {"read(Text('x'))", "read(): a Text" + can},
        {"read(held)", "read(): a list" + can},
        {"read(holder)", "read(): a dict" + can},
        {"read('ok', k=set())", "read(): a set" + can},
        {"read(a=1, b={2: 3})", "read(): a dict with a key that is no str"},
        {"read(1, 2**64, k=float('nan'))", "read(): an int too large"},
    };
    // `held` and `holder` contain themselves, which a walk without a cycle check would follow
    // without end. The print at the end leaves "x" pending, so that a flush made before a refused
    // call would be seen as a separate message.
    std::string source =
        "import vault, collections, enum\nclass Level(enum.IntEnum):\n    HIGH = 1\nclass Text(str):\n    "
        "pass\n"
        "held = []\nheld.append(held)\nholder = {}\nholder['k'] = [holder]\nprint('x', end='')\n";
    // Starts with the pending "x", so the first expected line reads "xread(): an int too large".
    std::string printed = "x";
    for (const Case& c : cases) {
        source += "try:\n    vault." + c.call + "\nexcept TypeError as e:\n    print(e)\n";
        printed += c.error + "\n";
    }
    // Nothing sent, not even the pending text: all of it goes out as one line at the next print's end.
    const std::string expected = "{\"out\":\"" + printed.substr(0, printed.find('\n')) + "\\n\"}\n";
    // No answers are supplied. If one of the calls were sent, the runner would meet the end of its
    // input and stop without `done`.
    const Talk told = talk(source);
    ASSERT_EQ(told.done, "null");
    std::string lines;
    // Cuts the expected text into one `out` message for each line, since every print here ends its
    // line and thereby sends it.
    std::size_t from = 0;
    for (std::size_t end = printed.find('\n'); end != std::string::npos; end = printed.find('\n', from)) {
        lines += "{\"out\":\"" + printed.substr(from, end - from) + "\\n\"}\n";
        from = end + 1;
    }
    EXPECT_EQ(told.before_done.substr(0, expected.size()), expected);
    EXPECT_EQ(told.before_done.find("\"call\""), std::string::npos);
    // This comparison covers the two above it, which are there to point at the pending text or at
    // a sent call when it fails.
    EXPECT_EQ(told.before_done, lines);
}

// JSON values arrive as the matching Python types. Integers above 2**63 - 1 become floats:
// 9223372036854775807 stays an int, while 9223372036854775808 prints as 9.223372036854776e+18. Of
// a repeated key the last value stays, and a dict comes back with its keys in byte order.
TEST_P(RunnerCalls, AnswersComeBackAsValues) {
    const std::vector<Answered> cases = {
        {R"({"return":null})", "NoneType None"},
        {R"({"return":true})", "bool True"},
        {R"({"return":[1,-2,9223372036854775807,9223372036854775808,18446744073709551615,1.5,1e300]})",
         "list [1, -2, 9223372036854775807, 9.223372036854776e+18, 1.8446744073709552e+19, 1.5, 1e+300]"},
        {R"({"return":{"b":1,"B":2,"a":{}}})", "dict {'B': 2, 'a': {}, 'b': 1}"},
        {R"({"return":{"k":1,"k":[2]}})", "dict {'k': [2]}"},
        {R"({"return":"é\n"})", "str 'é\\\\n'"},
        {R"({"return":[[],{}]})", "list [[], {}]"},
        {"{\"return\":" + std::string(100, '[') + "1" + std::string(100, ']') + "}",
         "list " + std::string(100, '[') + "1" + std::string(100, ']')},
    };
    // The type name is printed beside the repr, so the expected text states both the type and the
    // value.
    expect_answers("r = vault.read()\nprint(type(r).__name__, repr(r))\n", cases);
}

// An answer that raises may be an object with kind and msg or a two-element array of the same. A
// kind that is unknown, or spelled in another case, becomes a RuntimeError with the message kept.
// Whatever cannot be read as an answer gives the fixed text instead: a missing msg, a start line,
// text after the JSON value, an empty line.
TEST_P(RunnerCalls, OtherAnswersRaiseWhereTheScriptCalls) {
    // Valid JSON two million brackets long; the 100 levels of the test before this one are still
    // read as a value.
    const std::string deep = "{\"return\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
    const std::vector<Answered> cases = {
        {R"x({"raise":{"kind":"PermissionError","msg":"the user did not allow write()"}})x",
         "PermissionError ('the user did not allow write()',)"},
        {R"({"raise":["KeyError","k"]})", "KeyError ('k',)"},
        {R"({"raise":{"kind":"permissionError","msg":"m"}})", "RuntimeError ('m',)"},
        {R"({"raise":{"kind":"Nope","msg":"m"}})", "RuntimeError ('m',)"},
        {R"({"raise":{"kind":"ValueError"}})", "RuntimeError ('the app gave no answer',)"},
        {runner_support::start_line("pass", "/")
             .substr(0, runner_support::start_line("pass", "/").size() - 1),
         "RuntimeError ('the app gave no answer',)"},
        {"not json", "RuntimeError ('the app gave no answer',)"},
        {R"({"return":1} 2)", "RuntimeError ('the app gave no answer',)"},
        {"", "RuntimeError ('the app gave no answer',)"},
        // Deeper than the wire reads: no answer, and no crash.
        {deep, "RuntimeError ('the app gave no answer',)"},
    };
    // All the answers go to one script, so a bad line must use up exactly one call: if it ended
    // the run or swallowed its neighbour, the later cases would fail too.
    expect_answers("try:\n    vault.read()\nexcept Exception as e:\n    print(type(e).__name__, e.args)\n",
                   cases);
}

// The exception's text is the answer's message, for the kinds whose own text is made of other fields too;
// uncaught, the run's error ends in it.
TEST_P(RunnerCalls, RaisedAnswersShowTheirMessage) {
    // Only the kind varies; the message is the same throughout, so a difference in the printed
    // text comes from how that exception type builds its own.
    const auto raised = [](const char* kind) {
        return std::string(R"({"raise":{"kind":")") + kind + R"(","msg":"bad bytes in a.md"}})";
    };
    // Python's UnicodeDecodeError normally takes five arguments and JSONDecodeError three, and
    // their str() is put together from these. Here args must hold the message alone and str() must
    // return it, while isinstance() still sees the real class family.
    expect_answers(
        "try:\n    vault.read()\nexcept Exception as e:\n"
        "    print(type(e).__name__, isinstance(e, UnicodeError), str(e), e.args)\n",
        {
            {raised("UnicodeDecodeError"),
             "UnicodeDecodeError True bad bytes in a.md ('bad bytes in a.md',)"},
            {raised("UnicodeEncodeError"),
             "UnicodeEncodeError True bad bytes in a.md ('bad bytes in a.md',)"},
            {raised("json.JSONDecodeError"),
             "JSONDecodeError False bad bytes in a.md ('bad bytes in a.md',)"},
            {raised("PermissionError"), "PermissionError False bad bytes in a.md ('bad bytes in a.md',)"},
        });
    // The same two Unicode kinds once more without a handler, so that the closing line is made
    // from the exception's text by the runner and not by the script's print.
    for (const char* kind : {"UnicodeDecodeError", "UnicodeEncodeError"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(talk("import vault\nvault.read()", {raised(kind)}).done,
                  std::string(kind) + ": bad bytes in a.md");
    }
}

// The runner hands out no futures: a wait for one ends with a RuntimeError where the script waits (nothing
// sent for an awaited vault call), which it may catch and go on.
TEST_P(RunnerCalls, WaitsThatNothingServesRaiseWhereTheScriptWaits) {
    const std::string not_awaited = "RuntimeError: the functions of the vault module are not awaited";
    struct Case {
        std::string source;
        // Left empty where no call may go out: a call sent regardless would find the input ended,
        // and there would be no `done` line to compare.
        std::vector<std::string> answers;
        std::string before_done;
        std::string done;
    };
    // In the second case the only answer goes to the later plain call, so the awaited one took
    // none. An awaitable of the script's own that yields gets the same error text, with no vault
    // function involved. The last case passes because its coroutine returns without ever
    // suspending, so there is nothing to wait for.
    const Case cases[] = {
        {"import vault\nawait vault.read('N.md')", {}, "", not_awaited},
        {"import vault\ntry:\n    await vault.read('N.md')\nexcept RuntimeError as e:\n    print(e)\n"
         "print(vault.read('N.md'))",
         {R"({"return":"text"})"},
         "{\"out\":\"the functions of the vault module are not awaited\\n\"}\n"
         "{\"call\":{\"name\":\"read\",\"args\":[\"N.md\"],\"kwargs\":{}}}\n{\"out\":\"text\\n\"}\n",
         "null"},
        {"import vault\nasync def main():\n    return await vault.exists(*['a'])\nawait main()",
         {},
         "",
         not_awaited},
        {"class Later:\n    def __await__(self):\n        return (yield 'later')\ntry:\n    await Later()\n"
         "except RuntimeError as e:\n    print(e)\nawait Later()",
         {},
         "{\"out\":\"the functions of the vault module are not awaited\\n\"}\n",
         not_awaited},
        {"async def two():\n    return 2\nprint(await two())", {}, "{\"out\":\"2\\n\"}\n", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Talk told = talk(c.source, c.answers);
        // An uncaught wait is an ordinary script error, so the runner itself still ends normally.
        EXPECT_EQ(told.exit_code, 0);
        EXPECT_EQ(told.before_done, c.before_done);
        EXPECT_EQ(told.done, c.done);
    }
}

// Sends one raising answer for each kind and has the script print the module and qualified name of
// what it caught, so a kind that fell back to RuntimeError, or to a lookalike class, would show.
TEST_P(RunnerCalls, EveryKindRaisesItsType) {
    struct Case {
        const char* kind;
        const char* type;  // module and name, as the script's interpreter has it
    };
    // Kind and type differ in places: FrozenInstanceError comes without its module,
    // json.JSONDecodeError is defined in json.decoder, and re.PatternError is called re.error in
    // this interpreter.
    const Case cases[] = {
        {"BaseException", "builtins.BaseException"},
        {"Exception", "builtins.Exception"},
        {"SystemExit", "builtins.SystemExit"},
        {"KeyboardInterrupt", "builtins.KeyboardInterrupt"},
        {"ArithmeticError", "builtins.ArithmeticError"},
        {"OverflowError", "builtins.OverflowError"},
        {"ZeroDivisionError", "builtins.ZeroDivisionError"},
        {"LookupError", "builtins.LookupError"},
        {"IndexError", "builtins.IndexError"},
        {"KeyError", "builtins.KeyError"},
        {"RuntimeError", "builtins.RuntimeError"},
        {"NotImplementedError", "builtins.NotImplementedError"},
        {"RecursionError", "builtins.RecursionError"},
        {"AttributeError", "builtins.AttributeError"},
        {"FrozenInstanceError", "dataclasses.FrozenInstanceError"},
        {"NameError", "builtins.NameError"},
        {"UnboundLocalError", "builtins.UnboundLocalError"},
        {"ValueError", "builtins.ValueError"},
        {"UnicodeDecodeError", "builtins.UnicodeDecodeError"},
        {"UnicodeEncodeError", "builtins.UnicodeEncodeError"},
        {"json.JSONDecodeError", "json.decoder.JSONDecodeError"},
        {"tomllib.TOMLDecodeError", "tomllib.TOMLDecodeError"},
        {"ImportError", "builtins.ImportError"},
        {"ModuleNotFoundError", "builtins.ModuleNotFoundError"},
        {"OSError", "builtins.OSError"},
        {"FileNotFoundError", "builtins.FileNotFoundError"},
        {"FileExistsError", "builtins.FileExistsError"},
        {"IsADirectoryError", "builtins.IsADirectoryError"},
        {"NotADirectoryError", "builtins.NotADirectoryError"},
        {"PermissionError", "builtins.PermissionError"},
        {"io.UnsupportedOperation", "io.UnsupportedOperation"},
        {"TimeoutError", "builtins.TimeoutError"},
        {"AssertionError", "builtins.AssertionError"},
        {"MemoryError", "builtins.MemoryError"},
        {"StopIteration", "builtins.StopIteration"},
        {"SyntaxError", "builtins.SyntaxError"},
        {"TypeError", "builtins.TypeError"},
        {"re.PatternError", "re.error"},
        {"binascii.Error", "binascii.Error"},
        {"binascii.Incomplete", "binascii.Incomplete"},
        {"statistics.StatisticsError", "statistics.StatisticsError"},
        {"_csv.Error", "_csv.Error"},
        {"decimal.DecimalException", "decimal.DecimalException"},
        {"decimal.Clamped", "decimal.Clamped"},
        {"decimal.InvalidOperation", "decimal.InvalidOperation"},
        {"decimal.ConversionSyntax", "decimal.ConversionSyntax"},
        {"decimal.DivisionByZero", "decimal.DivisionByZero"},
        {"decimal.DivisionImpossible", "decimal.DivisionImpossible"},
        {"decimal.DivisionUndefined", "decimal.DivisionUndefined"},
        {"decimal.Inexact", "decimal.Inexact"},
        {"decimal.InvalidContext", "decimal.InvalidContext"},
        {"decimal.Rounded", "decimal.Rounded"},
        {"decimal.Subnormal", "decimal.Subnormal"},
        {"decimal.Overflow", "decimal.Overflow"},
        {"decimal.Underflow", "decimal.Underflow"},
        {"decimal.FloatOperation", "decimal.FloatOperation"},
        {"asyncio.exceptions.InvalidStateError", "asyncio.exceptions.InvalidStateError"},
    };
    // Fails when a row is dropped or added without the count being changed with it.
    ASSERT_EQ(std::size(cases), 57U);
    std::vector<Answered> answered;
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
    // the "a" of "a.md" is one. The quotes around the name are multi-byte characters, so the
    // message also checks that UTF-8 survives in both directions.
    const std::string gone =
        "\xE2\x80\x9C"
        "a.md\xE2\x80\x9D is gone";
    for (const Case& c : cases) {
        answered.push_back({std::string("{\"raise\":{\"kind\":\"") + c.kind + "\",\"msg\":\"" + gone + "\"}}",
                            std::string(c.type) + " ('" + gone + "',)"});
    }
    // BaseException is caught because SystemExit and KeyboardInterrupt do not derive from
    // Exception and would end the script. It prints args instead of str(), which for a KeyError
    // adds quotes.
    expect_answers(
        "try:\n    vault.read()\nexcept BaseException as e:\n"
        "    print(type(e).__module__ + '.' + type(e).__qualname__, e.args)\n",
        answered);
}

// Once the input has ended, a waiting call cannot be answered. The runner then leaves with exit
// code 1 and no `done`, and does not raise in the script: in the first case the handler's print is
// missing from the output.
TEST_P(RunnerCalls, InputEndingWhileACallWaitsEndsTheRunnerWithoutDone) {
    const std::string call = "{\"call\":{\"name\":\"read\",\"args\":[],\"kwargs\":{}}}\n";
    struct Case {
        std::string input_after_start;
        std::string out;
    };
    // In the second case the fragment has no line end but still counts as a last line, so the
    // first read() raises and is caught. The second read() is sent as well, finds nothing left,
    // and ends the run before 'after' is printed.
    const Case cases[] = {
        {"", "{\"out\":\"before\"}\n" + call},
        // A torn last line is no answer; the next call finds the input ended.
        {"{\"ret", "{\"out\":\"before\"}\n" + call + "{\"out\":\"RuntimeError\\n\"}\n" + call},
    };
    const std::string source =
        "import vault\nprint('before', end='')\ntry:\n    vault.read()\nexcept RuntimeError as e:\n"
        "    print(type(e).__name__)\nvault.read()\nprint('after')";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input_after_start);
        // Calls run_program() directly, because ran() puts a line end after each answer and the
        // torn line would become a whole one.
        const Ran got =
            run_program(Launch{GetParam(), "", -1, ""},
                        runner_support::start_line(source, app.folder.vault) + c.input_after_start);
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.out, c.out);
    }
}

// Once, as the test's own user: the list alone takes seconds to build, and 90 MB.
TEST(RunnerDeepValues, AMillionDeepListGoesOut) {
    const AppSide app;
    const Talk told = app.talk(
        User::own, "import vault\ndeep = []\nfor _ in range(10**6):\n    deep = [deep]\nvault.read(deep)",
        {"{\"return\":null}"}, {500'000'000, 60});
    // The list starts as one pair of brackets and each round adds another: two rounds give [[[]]],
    // three pairs, so 10**6 rounds give 1,000,001. The bracket of args itself is in the literal
    // before them.
    const std::string line = "{\"call\":{\"name\":\"read\",\"args\":[" + std::string(1'000'001, '[') +
                             std::string(1'000'001, ']') + "],\"kwargs\":{}}}\n";
    // Compared inside EXPECT_TRUE, so that a failure does not print two strings of about two
    // megabytes each.
    EXPECT_TRUE(told.before_done == line);
    EXPECT_EQ(told.done, "null");
}

// Runs the suite as the test's own user and as nobody; the user's name becomes the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Users, RunnerCalls, testing::Values(User::own, User::nobody),
                         [](const testing::TestParamInfo<User>& info) {
                             return runner_support::user_name(info.param);
                         });

}  // namespace runner_calls_test
