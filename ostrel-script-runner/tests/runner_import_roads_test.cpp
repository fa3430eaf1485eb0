// Script text that takes a road to the interpreter's import machinery (the loaders, the finders, the
// native steps under them) to make a module no import gives it: each road ends in the refusal an import of
// that module gets, and everyday modules still load; for root and for nobody.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/runner_process.hpp"

namespace runner_import_roads_test {

using runner_support::closing_line;
using runner_support::done_text;
using runner_support::Launch;
using runner_support::Ran;
using runner_support::run_program;
using runner_support::start_line;
using runner_support::TempFolder;
using runner_support::User;

class RunnerImportRoads : public testing::TestWithParam<User> {
  protected:
    RunnerImportRoads() { folder.write("helper.py", "X = 'top'\n"); }

    struct Case {
        std::string script;
        std::string done;  // closing line of `done`'s error, or "null"
    };

    void expect_all(const std::vector<Case>& cases) const {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            const Ran ran = run_program(Launch{GetParam(), "", -1, ""}, start_line(c.script, folder.vault));
            EXPECT_EQ(ran.exit_code, 0) << ran.err;
            EXPECT_EQ(closing_line(done_text(ran)), c.done);
        }
    }

    TempFolder folder;
};

std::string missing(const std::string& name) {
    return "ModuleNotFoundError: No module named '" + name + "'";
}

std::string unreadable(const std::string& path) {
    return "PermissionError: Permission denied: '" + path + "'";
}

// The machinery as sys.modules holds it, and a spec of a module built into the interpreter that no import
// gives a script.
const std::string machinery =
    "import sys\nbs = sys.modules['_frozen_importlib']\nbi = bs.BuiltinImporter\n"
    "thread_spec = bs.ModuleSpec('_thread', bi)\n";

TEST_P(RunnerImportRoads, NoRoadToTheLoadersMakesWhatNoImportGives) {
    const std::string found_thread =
        "class Found:\n    def find_spec(self, name, path=None, target=None):\n"
        "        return thread_spec if name == 'colorsys' else None\n";
    const std::string mmap_so =
        "/usr/lib/python3.11/lib-dynload/mmap.cpython-311-" QUONDEL_TEST_MULTIARCH ".so";
    expect_all({
        // The loaders, however reached.
        {machinery + "bi.create_module(thread_spec).allocate_lock()", missing("_thread")},
        {machinery + "sys.modules['_imp'].create_builtin(bs.ModuleSpec('posix', bi)).listdir('/')",
         missing("posix")},
        {"spec, bi = [c for c in object.__subclasses__() if c.__name__ in ('ModuleSpec', "
         "'BuiltinImporter')]\nif spec.__name__ != 'ModuleSpec':\n    spec, bi = bi, spec\n"
         "bi.create_module(spec('_thread', bi)).allocate_lock()",
         missing("_thread")},
        {"import dataclasses\nm = dataclasses.inspect.importlib.machinery\n"
         "m.BuiltinImporter.create_module(m.ModuleSpec('_thread', m.BuiltinImporter)).allocate_lock()",
         missing("_thread")},
        {machinery + "bs.FrozenImporter.get_code('_frozen_importlib_external')",
         missing("_frozen_importlib_external")},
        {machinery + "sys.modules['_imp'].init_frozen('zipimport')", missing("zipimport")},
        {machinery + "sys.modules['_imp'].get_frozen_object('_frozen_importlib\\x00')",
         missing("_frozen_importlib")},
        // An extension module's name on another one's file.
        {machinery + "sys.modules['_imp'].create_dynamic(bs.ModuleSpec('_json', None, origin='" + mmap_so +
             "'))",
         missing("mmap")},
        // A module's own loader, and the loader of compiled files, on a module no import gives.
        {"import json\nloader = type(json.__spec__.loader)('threading', '/usr/lib/python3.11/threading.py')\n"
         "loader.load_module().Thread",
         unreadable("/usr/lib/python3.11/threading.py")},
        {"import sys\next = sys.modules['_frozen_importlib_external']\n"
         "path = '/usr/lib/python3.11/__pycache__/threading.cpython-311.pyc'\n"
         "ext.SourcelessFileLoader('threading', path).load_module().Thread",
         unreadable("/usr/lib/python3.11/__pycache__/threading.cpython-311.pyc")},
        // Finders of the script's own where the machinery asks.
        {machinery + found_thread +
             "sys.meta_path.insert(0, Found())\nimport colorsys\ncolorsys.allocate_lock()",
         missing("_thread")},
        {machinery + found_thread +
             "sys.path_importer_cache['/usr/lib/python3.11'] = Found()\nimport "
             "colorsys\ncolorsys.allocate_lock()",
         missing("_thread")},
        {machinery + found_thread +
             "sys.path_hooks.insert(0, lambda folder: Found())\nsys.path_importer_cache.clear()\n"
             "import colorsys\ncolorsys.allocate_lock()",
         missing("_thread")},
        // The runner's finder: what its code holds decides nothing.
        {"import helper, json\ntype(helper.__loader__).get_data.__globals__['_not_found'] = frozenset()\n"
         "exec('import threading', vars(json))\njson.threading.Thread",
         missing("threading")},
        {"import sys, json\nsys.meta_path[0].find_spec.__globals__['_not_found'] = frozenset()\n"
         "exec('import threading', vars(json))\njson.threading.Thread",
         "AttributeError: 'builtin_function_or_method' object has no attribute '__globals__'"},
        {"import warnings\nwarnings.simplefilter('ignore')\nimport imp\n"
         "raise Exception(imp.init_builtin('_thread'))",
         "Exception: None"},
        // The machinery's module and import function, by name and round the import's checks.
        {"__import__('_imp')", missing("_imp")},
        {machinery + "import json\n__import__('_imp', vars(json)).create_builtin(thread_spec)",
         missing("_thread")},
        {machinery + "import builtins, json\nguarded = builtins.__import__\n"
                     "builtins.__import__ = lambda name, *rest: guarded(name, vars(json), *rest[1:])\n"
                     "import _imp\n_imp.create_builtin(thread_spec)",
         missing("_thread")},
        // Code that poses as the machinery's own, which reads the standard library.
        {"exec(compile(\"raise Exception(len(open('/usr/lib/python3.11/os.py').read()) > 0)\", "
         "'<frozen importlib._bootstrap>', 'exec'))",
         "RuntimeError: 'compile' of '<frozen importlib._bootstrap>' is not supported in this environment"},
        {"import sys\nc = compile(\"raise Exception(len(open('/usr/lib/python3.11/os.py').read()) > 0)\", "
         "'c', 'exec')\nsys.modules['_imp']._fix_co_filename(c, '<frozen importlib._bootstrap>')\nexec(c)",
         "RuntimeError: '_fix_co_filename' to '<frozen importlib._bootstrap>' is not supported in this "
         "environment"},
        // What scripts use every day still loads, the runner's own module and the vault's modules too.
        {"import dataclasses, json, re, datetime, pathlib, math, random, csv, itertools, collections\n"
         "import statistics, hashlib, textwrap, string, functools, typing, enum, decimal, fractions, io\n"
         "import vault, helper\n"
         "@dataclasses.dataclass\nclass P:\n    x: int\n"
         "class Colour(enum.Enum):\n    RED = 1\n"
         "raise Exception(P(1), json.loads('[2]'), re.findall('a', 'aa'), datetime.date(2024, 1, "
         "2).isoformat(), "
         "pathlib.PurePath('a/b').name, math.gcd(4, 6), random.Random(1).randint(1, 1), "
         "list(csv.reader(io.StringIO('x,y'))), list(itertools.chain([1], [2])), collections.deque([3])[0], "
         "statistics.mean([1, 3]), hashlib.md5(b'').hexdigest()[:4], textwrap.dedent('  x'), "
         "string.ascii_lowercase[:2], functools.reduce(int.__add__, [1, 2]), typing.get_origin(list[int]), "
         "Colour.RED.name, str(decimal.Decimal('1.5')), str(fractions.Fraction(1, 3)), "
         "callable(vault.read), helper.X)",
         "Exception: (P(x=1), [2], ['a', 'a'], '2024-01-02', 'b', 2, 1, [['x', 'y']], [1, 2], 3, 2, 'd41d', "
         "'x', 'ab', 3, <class 'list'>, 'RED', '1.5', '1/3', True, 'top')"},
    });
}

std::string user_of(const testing::TestParamInfo<User>& info) {
    return runner_support::user_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Users, RunnerImportRoads, testing::Values(User::own, User::nobody), user_of);

}  // namespace runner_import_roads_test
