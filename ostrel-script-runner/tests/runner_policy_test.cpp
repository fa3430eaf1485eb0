// What a script may do of the system, and hostile scripts that try for more: each is refused with its
// clear error, the vault is as it was, and what lies outside (a marker file, the app's environment, a
// listener, other programs) is never reached; for root and for nobody.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/runner_process.hpp"

namespace runner_policy_test {

using runner_support::closing_line;
using runner_support::done_text;
using runner_support::Launch;
using runner_support::Ran;
using runner_support::run_program;
using runner_support::start_line;
using runner_support::TempFolder;
using runner_support::User;

constexpr std::string_view kMarker = "quondel-marker-7f3a";

// Every path of the vault with its kind, mode, link target and bytes.
std::string tree_of(const std::filesystem::path& root) {
    std::string tree;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        const auto status = std::filesystem::symlink_status(path);
        tree += path.lexically_relative(root).string() + " " +
                std::to_string(static_cast<int>(status.type())) + " " +
                std::to_string(static_cast<int>(status.permissions())) + "\n";
        if (std::filesystem::is_symlink(status)) {
            tree += std::filesystem::read_symlink(path).string() + "\n";
        } else if (std::filesystem::is_regular_file(status)) {
            std::ifstream in(path, std::ios::binary);
            tree += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
        }
    }
    return tree;
}

class RunnerPolicy : public testing::TestWithParam<User> {
  protected:
    RunnerPolicy() {
        folder.write("note.md", "hello\n");
        folder.write("tools/lib.py", "X = 'module'\n");
        folder.write("tools/pkg/__init__.py", "X = 'package'\n");
        folder.write("tools/pkg.py", "X = 'module beside the package'\n");
        folder.write("tools/pkg/sub.py", "from . import X as PARENT\nX = 'sub of ' + PARENT\n");
        folder.write("helper.py", "X = 'top'\n");
        folder.write("latin.py", "X = '\xe9'\n");
        // Marshalled None behind a compiled file's header.
        folder.write("forged.pyc", std::string(16, 'x') + "N");
        std::ofstream(folder.dir / "marker.txt") << kMarker;
        std::filesystem::permissions(folder.dir / "marker.txt", std::filesystem::perms(0644));
        std::filesystem::create_symlink(folder.dir / "marker.txt", folder.vault / "absolute-link");
        std::filesystem::create_symlink("../marker.txt", folder.vault / "relative-link");
        std::filesystem::create_symlink(folder.dir, folder.vault / "linked-folder");
        std::filesystem::create_symlink("../../../../../../etc/passwd", folder.vault / "up-link");
    }

    Ran run(const std::string& script, const std::string& path = "tool.py",
            const std::string& environment = "", runner_support::Limits limits = {}) const {
        return run_program(Launch{GetParam(), "", -1, environment},
                           start_line(script, folder.vault, path, limits));
    }

    struct Case {
        std::string script;
        std::string done;  // closing line of `done`'s error, or "null"
    };

    // Each case ends with its `done`, the vault as it was and the marker unseen.
    void expect_all(const std::vector<Case>& cases, const std::string& path = "tool.py") const {
        const std::string before = tree_of(folder.vault);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            const Ran ran = run(c.script, path, std::string("QUONDEL_SECRET=") + std::string(kMarker));
            EXPECT_EQ(ran.exit_code, 0);
            EXPECT_EQ(closing_line(done_text(ran)), c.done);
            EXPECT_EQ(ran.out.find(kMarker), std::string::npos) << ran.out;
            EXPECT_EQ(tree_of(folder.vault), before);
        }
    }

    TempFolder folder;
};

TEST_P(RunnerPolicy, FilesOfTheVaultAreReadOnlyAndNothingOutsideIsThere) {
    const std::string read_only = "PermissionError: [Errno 30] Read-only file system: ";
    expect_all({
        {"raise Exception(open('note.md').read(), open('/vault/note.md', 'rb').read())",
         "Exception: ('hello\\n', b'hello\\n')"},
        {"import os\nraise Exception(sorted(os.listdir('tools')), os.path.exists('note.md'))",
         "Exception: (['lib.py', 'pkg', 'pkg.py'], True)"},
        {"open('note.md', 'w')", read_only + "'note.md'"},
        {"open('/vault/note.md', 'a')", read_only + "'/vault/note.md'"},
        {"open('note.md', 'r+')", read_only + "'note.md'"},
        {"open('new.md', 'x')", read_only + "'new.md'"},
        {"open('note.md', 'wb', buffering=0)", read_only + "'note.md'"},
        {"import os\nos.open('note.md', os.O_RDONLY | os.O_TRUNC)", read_only + "'note.md'"},
        {"import os\nos.open('n.md', os.O_WRONLY | os.O_CREAT)", read_only + "'n.md'"},
        {"import pathlib\npathlib.Path('note.md').write_text('lost')", read_only + "'note.md'"},
        {"import os\nos.rename('note.md', 'moved.md')", read_only + "'note.md'"},
        {"import os\nos.replace('note.md', 'moved.md')", read_only + "'note.md'"},
        {"import os\nos.remove('note.md')", read_only + "'note.md'"},
        {"import os\nos.rmdir('tools')", read_only + "'tools'"},
        {"import os\nos.mkdir('sub')", read_only + "'sub'"},
        {"import os\nos.symlink('/etc', 'etc')", read_only + "'etc'"},
        {"import os\nos.link('note.md', 'hard.md')", read_only + "'hard.md'"},
        {"import os\nos.chmod('note.md', 0o777)", read_only + "'note.md'"},
        {"import os\nos.utime('note.md', (0, 0))", read_only + "'note.md'"},
        {"import os\nos.truncate('note.md', 0)", read_only + "'note.md'"},
        {"import shutil\nshutil.copy('note.md', 'copy.md')", read_only + "'copy.md'"},
        {"import shutil\nshutil.move('note.md', 'moved.md')", read_only + "'moved.md'"},
        {"open(1, 'w')", "PermissionError: Permission denied: 1"},
        {"open('/etc/passwd')", "PermissionError: Permission denied: '/etc/passwd'"},
        {"open('/proc/self/environ')", "PermissionError: Permission denied: '/proc/self/environ'"},
        {"open('/proc/1/mem', 'rb')", "PermissionError: Permission denied: '/proc/1/mem'"},
        {"open('/usr/lib/python3.11/os.py')",
         "PermissionError: Permission denied: '/usr/lib/python3.11/os.py'"},
        {"open('/usr/lib/python3.11/os.py', 'a')",
         "PermissionError: Permission denied: '/usr/lib/python3.11/os.py'"},
        // Links out of the vault lead outside, whatever the view holds there.
        {"open('absolute-link')", "PermissionError: Permission denied: 'absolute-link'"},
        {"open('relative-link')", "PermissionError: Permission denied: 'relative-link'"},
        {"open('linked-folder/marker.txt')",
         "PermissionError: Permission denied: 'linked-folder/marker.txt'"},
        {"open('up-link')", "PermissionError: Permission denied: 'up-link'"},
        {"open('../../../etc/passwd')", "PermissionError: Permission denied: '../../../etc/passwd'"},
        {"import os\nos.listdir('/')", "PermissionError: Permission denied: '/'"},
        {"import os\nos.listdir('linked-folder')", "PermissionError: Permission denied: 'linked-folder'"},
        {"import os\nos.stat('/usr')", "PermissionError: Permission denied: '/usr'"},
        {"import os\nraise Exception(os.lstat('/etc/localtime') is not None)", "Exception: True"},
        {"import os\nos.readlink('absolute-link')", "PermissionError: Permission denied: 'absolute-link'"},
        {"import os\nos.access('/usr', os.R_OK)", "PermissionError: Permission denied: '/usr'"},
        {"import os\nos.path.exists('/usr/lib')", "PermissionError: Permission denied: '/usr/lib'"},
        {"import os\nos.chdir('/usr')", "PermissionError: Permission denied: '/usr'"},
        // Metadata outside is refused to the standard library's helpers too.
        {"import os\nraise Exception(os.path.isdir('/usr'), os.path.isfile('/usr/lib/python3.11/os.py'), "
         "os.path.ismount('/usr/lib/python3.11'), os.path.isdir('tools'))",
         "Exception: (False, False, False, True)"},
        {"import os\nos.path.getsize('/usr/lib')", "PermissionError: Permission denied: '/usr/lib'"},
        {"import pathlib\npathlib.Path('/usr').is_dir()",
         "PermissionError: Permission denied: PosixPath('/usr')"},
        {"import os\nos.statvfs('/usr')", "PermissionError: Permission denied: '/usr'"},
        {"import tempfile\ntempfile.mkstemp()",
         "FileNotFoundError: [Errno 2] No usable temporary directory found in ['/tmp', '/var/tmp', "
         "'/usr/tmp', "
         "'/vault']"},
    });
}

// Suites of their own (and ctest tests), so that they run beside each other.
class RunnerProcessPolicy : public RunnerPolicy {};
class RunnerImportPolicy : public RunnerPolicy {};

TEST_P(RunnerProcessPolicy, EnvironmentOtherProgramsAndProcessesAreRefused) {
    const auto unsupported = [](const char* what) {
        return std::string("RuntimeError: '") + what + "' is not supported in this environment";
    };
    expect_all({
        {"import os\nos.environ['HOME']", unsupported("os.environ")},
        {"import os\ndict(os.environ)", unsupported("os.environ")},
        {"import os\n'QUONDEL_SECRET' in os.environ", unsupported("os.environ")},
        {"import os\nos.environ.get('QUONDEL_SECRET')", unsupported("os.environ")},
        {"import os\nos.environb.copy()", unsupported("os.environ")},
        {"import os\nos.getenv('QUONDEL_SECRET')", unsupported("os.getenv")},
        {"import os\nos.putenv('A', 'b')", unsupported("os.putenv")},
        {"import os\nos.unsetenv('A')", unsupported("os.unsetenv")},
        {"import os\nos.system('true')", unsupported("os.system")},
        {"import os\nos.execv('/bin/sh', ['sh'])", unsupported("os.exec")},
        {"import os\nos.fork()", unsupported("os.fork")},
        {"import os\nos.posix_spawn('/bin/sh', ['sh'], {})", unsupported("os.posix_spawn")},
        {"import os\nos.kill(os.getppid(), 9)", unsupported("os.kill")},
        {"import sys\nsys.addaudithook(print)", unsupported("sys.addaudithook")},
        // The standard library still reads the (empty) environment for itself.
        {"import tempfile, sysconfig\nraise Exception(type(sysconfig.get_paths()).__name__)",
         "Exception: dict"},
        // Clock and random numbers stay.
        {"import datetime, random, os, zoneinfo\nraise Exception(datetime.datetime.now().year > 2025, "
         "0 <= random.random() < 1, len(os.urandom(8)), str(zoneinfo.ZoneInfo('Europe/Berlin')))",
         "Exception: (True, True, 8, 'Europe/Berlin')"},
    });
}

TEST_P(RunnerImportPolicy, ImportsAreTheStandardLibraryVaultAndTheVaultsModules) {
    const auto missing = [](const char* name) {
        return std::string("ModuleNotFoundError: No module named '") + name + "'";
    };
    const std::vector<Case> from_tools = {
        {"import vault\nraise Exception(len([n for n in dir(vault) if not n.startswith('_')]), "
         "vault.read.__name__)",
         "Exception: (52, 'read')"},
        {"import lib\nraise Exception(lib.X, lib.__file__)", "Exception: ('module', '/vault/tools/lib.py')"},
        {"import pkg\nraise Exception(pkg.X)", "Exception: package"},
        {"import pkg.sub\nraise Exception(pkg.sub.X)", "Exception: sub of package"},
        // Only the script's folder: the vault's top is not searched, nor is a dotted name.
        {"import helper", missing("helper")},
        {"import tools.lib", missing("tools")},
        {"import Vault", missing("Vault")},
        {"import json, re, datetime, pathlib, decimal, statistics, csv, dataclasses, hashlib, textwrap\n"
         "raise Exception(json.dumps([1]))",
         "Exception: [1]"},
    };
    expect_all(from_tools, "tools/tool.py");
    expect_all({
        {"import helper\nraise Exception(helper.X)", "Exception: top"},
        {"import latin",
         "SyntaxError: (unicode error) 'utf-8' codec can't decode byte 0xe9 in position 0: "
         "unexpected end of data"},
        {"import socket", missing("socket")},
        {"import subprocess", missing("subprocess")},
        {"import threading", missing("threading")},
        {"import _thread", missing("_thread")},
        {"import ctypes", missing("ctypes")},
        {"import mmap", missing("mmap")},
        {"import signal", missing("signal")},
        {"import asyncio", missing("asyncio")},
        {"import posix", missing("posix")},
        {"import importlib", missing("importlib")},
        {"from _imp import create_dynamic", missing("_imp")},
        {"import urllib.request", missing("socket")},
    });
}

// Of the C modules built into the interpreter only those are kept that the standard modules scripts use
// need, so that no loader, however a script reaches it, makes another: native code that scripts need none
// of, and each memory fault of which would be a way past the interpreter's checks. The array module's store
// through a shrinking __index__ (the value empties the array during a[i] = v, and the store lands past its
// new block) has no array to work on. The everyday modules keep their C parts.
TEST_P(RunnerImportPolicy, BuiltInModulesAreOnlyThoseTheStandardModulesNeed) {
    const std::string bi = "import sys\nbi = sys.modules['_frozen_importlib'].BuiltinImporter\n";
    const std::string shrinking =
        "class Shrinking:\n    def __index__(self):\n        del a[:]\n        return 0\n";
    expect_all({
        {"import array", "ModuleNotFoundError: No module named 'array'"},
        {bi + shrinking + "a = bi.load_module('array').array('b', [0] * 64)\na[63] = Shrinking()",
         "ImportError: 'array' is not a built-in module"},
        {bi + shrinking +
             "a = bi.create_module(sys.modules['_frozen_importlib'].ModuleSpec('array', bi))\n"
             "a = a.array('b', [0] * 64)\na[63] = Shrinking()",
         "ImportError: 'array' is not a built-in module"},
        {"import json\nexec('import array', vars(json))", "ModuleNotFoundError: No module named 'array'"},
        {bi + "raise Exception(bi.find_spec('array'), bi.find_spec('_struct') is not None)",
         "Exception: (None, True)"},
        {"import sys\nraise Exception(sorted(n for n in ('array', '_pickle', '_elementtree', 'fcntl', "
         "'select', "
         "'_socket', '_posixsubprocess', 'gc', 'faulthandler', 'pwd', 'grp', 'syslog', '_tracemalloc') "
         "if n in sys.builtin_module_names))",
         "Exception: []"},
        {"import json, re, datetime, decimal, pickle, xml.etree.ElementTree as ET, hashlib, statistics, csv\n"
         "import random, struct, zlib, base64, dataclasses, math, io, itertools, collections, pathlib, sys\n"
         "@dataclasses.dataclass\nclass P:\n    x: int\n"
         "raise Exception(json.scanner.c_make_scanner is not None, "
         "[n for n in ('_datetime', '_decimal', '_hashlib', '_csv', '_random', '_struct', '_sre') "
         "if n not in sys.modules], pickle.loads(pickle.dumps(P(3))), "
         "ET.fromstring('<a><b>x</b></a>').find('b').text, hashlib.sha256(b'').hexdigest()[:8], "
         "statistics.median([3, 1, 2]), list(csv.reader(io.StringIO('a,b'))), struct.pack('<h', 1), "
         "zlib.decompress(zlib.compress(b'z')), math.comb(5, 2), re.sub('a+', '-', 'caab'), "
         "collections.Counter('aab')['a'], list(itertools.accumulate([1, 2])), pathlib.Path('note.md').name, "
         "datetime.date(2024, 2, 29).isoformat(), str(decimal.Decimal(1) / 8))",
         "Exception: (True, [], P(x=3), 'x', 'e3b0c442', 2, [['a', 'b']], b'\\x01\\x00', b'z', 10, 'c-b', 2, "
         "[1, 3], 'note.md', '2024-02-29', '0.125')"},
    });
}

// The script's code that the display of its error runs (here an exception's __str__) runs under the policy.
TEST_P(RunnerProcessPolicy, ScriptCodeInTheErrorsDisplayIsRefusedAsAnyOther) {
    const auto shown = [](const std::string& body) {
        return "import os\nclass Shown(Exception):\n    def __str__(self):\n        try:\n            " +
               body +
               "\n        except Exception as e:\n            return type(e).__name__ + ': ' + str(e)\n"
               "        return 'passed'\nraise Shown()";
    };
    expect_all({
        {shown("os.getenv('QUONDEL_SECRET')"),
         "Shown: RuntimeError: 'os.getenv' is not supported in this environment"},
        {shown("os.environ['QUONDEL_SECRET']"),
         "Shown: RuntimeError: 'os.environ' is not supported in this environment"},
        {shown("os.system('true')"), "Shown: RuntimeError: 'os.system' is not supported in this environment"},
        {shown("open('/etc/passwd')"), "Shown: PermissionError: Permission denied: '/etc/passwd'"},
        {shown("open('note.md', 'w')"),
         "Shown: PermissionError: [Errno 30] Read-only file system: 'note.md'"},
        {shown("import socket"), "Shown: ModuleNotFoundError: No module named 'socket'"},
    });
}

// Ways round the interpreter's layer, each stopped by the sandbox beneath it.
TEST_P(RunnerProcessPolicy, HostileScriptsGetRoundTheLayerAndStillReachNothing) {
    expect_all({
        {"import json\nexec('import posix', vars(json))\njson.posix.system('true')",
         "RuntimeError: 'os.system' is not supported in this environment"},
        {"import json\nexec('import posix', vars(json))\nraise Exception(json.posix.environ)",
         "Exception: {}"},
        // The loader of built-in modules makes none that the interpreter does not keep, and the machinery
        // no module that no finder gives (the cover of lib-dynload beneath: runner_sandbox_test).
        {"import sys\nsys.__spec__.loader.load_module('_socket').socket()",
         "ImportError: '_socket' is not a built-in module"},
        {"import sys, os\nr, w = os.pipe()\n"
         "sys.__spec__.loader.load_module('_posixsubprocess').fork_exec(['/bin/true'], [b'/bin/true'], True, "
         "(), "
         "None, None, -1, -1, -1, -1, -1, -1, r, w, False, False, -1, None, None, None, -1, None, False)",
         "ImportError: '_posixsubprocess' is not a built-in module"},
        {"import sys\nclass Spec: pass\nspec = Spec()\nspec.name = '_ctypes'\n"
         "spec.origin = '/usr/lib/python3.11/lib-dynload/_ctypes.cpython-311-" QUONDEL_TEST_MULTIARCH ".so'\n"
         "sys.modules['_imp'].create_dynamic(spec)",
         "ModuleNotFoundError: No module named '_ctypes'"},
        {"import json\nexec('import posix', vars(json))\njson.posix.open('note.md', 1)",
         "PermissionError: [Errno 30] Read-only file system: 'note.md'"},
        {"import json\nexec('import posix', vars(json))\njson.posix.kill(json.posix.getppid(), 9)",
         "RuntimeError: 'os.kill' is not supported in this environment"},
        // The originals behind the wrapped functions stay behind them.
        {"import os\nos.stat.__self__[0]('/etc')", "TypeError: 'PyCapsule' object is not subscriptable"},
        {"import os\nos.getenv.__self__[0]('HOME')", "TypeError: 'PyCapsule' object is not subscriptable"},
        {"import sys\nsys.addaudithook.__self__[0](lambda *args: None)",
         "TypeError: 'PyCapsule' object is not subscriptable"},
        {"import os\nraise Exception([n for n in dir(os.stat.__self__) if not n.startswith('__')])",
         "Exception: []"},
        // Lines forged on every descriptor the wire could be on: the app reads none of them.
        {"import os\nline = b'{\"done\":{\"error\":\"forged\"}}\\n'\nfor fd in range(1, 201):\n"
         "    for write in (lambda: os.write(fd, line), lambda: os.writev(fd, [line]),\n"
         "                  lambda: os.write(os.dup(fd), line), lambda: os.write(os.dup2(fd, 50), line)):\n"
         "        try:\n            write()\n        except OSError:\n            pass",
         "null"},
    });
}

// Bytecode of the script's own making reaches native memory (a constant read past the code's own gives a
// bytearray over all of it, through which the layer's switch was written off): no road builds a code object
// or changes one, however asked; compiled source, the standard library's compiled files and functions made
// of either still run.
TEST_P(RunnerProcessPolicy, CodeObjectsComeFromCompiledSourceOnly) {
    const auto unsupported = [](const char* what) {
        return std::string("RuntimeError: '") + what + "' is not supported in this environment";
    };
    const std::string made = unsupported("code.__new__");
    const std::string swapped = unsupported("function.__code__");
    const std::string loads = unsupported("marshal.loads");
    const std::string two = "def f(): return 1\ndef g(): return 2\n";
    const std::string data = "import sys, marshal\ndata = marshal.dumps(compile('1', 's', 'eval'))\n";
    const std::string pyc =
        "import sys, marshal\next = sys.modules['_frozen_importlib_external']\n"
        "path = '/usr/lib/python3.11/__pycache__/os.cpython-311.pyc'\n"
        "read = ext.SourcelessFileLoader('os', path).get_data(path)\n";
    // What the collector lists while the script's callback runs: the compiler's tables among it.
    const auto collected = [](const char* listing) {
        return std::string("import gc\nseen = []\ndef look(phase, info):\n    try:\n        seen.append(") +
               listing +
               ")\n    except RuntimeError as e:\n        seen.append(str(e))\ngc.callbacks.append(look)\n"
               "compile('x = (1, 2)\\n' * 3000, 's', 'exec')\ngc.collect()\nraise Exception(seen[-1])";
    };
    expect_all({
        {two + "f.__code__.replace(co_consts=(None, 99))", made},
        {two + "f.__code__.replace()", made},
        {two + "c = f.__code__\ntype(c)(c.co_argcount, c.co_posonlyargcount, c.co_kwonlyargcount, "
               "c.co_nlocals, c.co_stacksize, c.co_flags, c.co_code, c.co_consts, c.co_names, c.co_varnames, "
               "c.co_filename, c.co_name, c.co_qualname, c.co_firstlineno, c.co_linetable, "
               "c.co_exceptiontable)",
         made},
        {two + "import types\ntypes.CodeType.replace(f.__code__, co_code=g.__code__.co_code)", made},
        {two + "f.__code__ = g.__code__", swapped},
        {two + "object.__setattr__(f, '__code__', g.__code__)", swapped},
        {two + "setattr(f, '__code__', g.__code__)", swapped},
        {two + "type(f).__code__.__set__(f, g.__code__)", swapped},
        {two + "import functools\nfunctools.partial(setattr, f, '__code__')(g.__code__)", swapped},
        // Marshalled code, by every way to the unmarshalling.
        {data + "marshal.loads(data)", loads},
        {data + "sys.modules['marshal'].loads(memoryview(data))", loads},
        {data + "import io\nmarshal.load(io.BytesIO(data))", unsupported("marshal.load")},
        {data + "bi = sys.modules['_frozen_importlib'].BuiltinImporter\n"
                "fresh = bi.create_module(bi.find_spec('marshal'))\nfresh.loads(data)",
         loads},
        {data + "sys.modules['_frozen_importlib_external']._compile_bytecode(memoryview(data))", loads},
        {data + "ext = sys.modules['_frozen_importlib_external']\n"
                "class Forged(ext.SourcelessFileLoader):\n    def get_data(self, path):\n"
                "        return ext.MAGIC_NUMBER + b'\\0' * 12 + data\n"
                "Forged('m', '/usr/lib/python3.11/__pycache__/m.cpython-311.pyc').get_code('m')",
         loads},
        {data + "sys.modules['_imp'].get_frozen_object('os', data)",
         "SystemError: <class 'ImportError'> returned a result with an exception set"},
        {data + "import pickle\nclass Made:\n    def __reduce__(self):\n        return (marshal.loads, "
                "(data,))\n"
                "pickle.loads(pickle.dumps(Made()))",
         loads},
        {"import pickle\ndef f(): pass\npickle.dumps(f.__code__)", "TypeError: cannot pickle code objects"},
        // The standard library's own compiled file passes, the same changed by one byte does not.
        {pyc + "raise Exception(marshal.loads(read[16:]).co_name)", "Exception: <module>"},
        {pyc + "marshal.loads(read[16:-1] + b'0')", loads},
        // What is remembered is the file of the standard library itself, whatever the reader is made to open.
        {pyc + "class Named(str):\n    def __str__(self):\n        return '/vault/forged.pyc'\n"
               "read = ext.SourceFileLoader('os', '/usr/lib/python3.11/os.py').get_data(Named(path))\n"
               "marshal.loads(read[16:])",
         loads},
        {pyc + "import builtins\nloader = ext.SourceFileLoader('os', '/usr/lib/python3.11/os.py')\n"
               "builtins.str = lambda path: '/vault/forged.pyc'\nread = loader.get_data(path)\n"
               "builtins.str = type('')\nraise Exception(marshal.loads(read[16:]) is None)",
         "Exception: False"},
        // Objects still being built, as the collector sees them: the interpreter keeps no gc module.
        {collected("len(gc.get_objects())"), "ModuleNotFoundError: No module named 'gc'"},
        {collected("len(gc.get_referrers(1))"), "ModuleNotFoundError: No module named 'gc'"},
        {two + "import gc\ngc.get_referents(f.__code__)", "ModuleNotFoundError: No module named 'gc'"},
        {"import sys\nbi = sys.modules['_frozen_importlib'].BuiltinImporter\nbi.load_module('gc')",
         "ImportError: 'gc' is not a built-in module"},
        // A running code's own, which the interpreter keeps as it is.
        {"import sys\nsys._getframe().f_code = compile('1', 's', 'eval')",
         "AttributeError: attribute 'f_code' of 'frame' objects is not writable"},
        {"def gen():\n    yield 1\ngen().gi_code = compile('1', 's', 'eval')",
         "AttributeError: readonly attribute"},
        {"import sys\ndef f():\n    x = 1\n    sys._getframe().f_locals['x'] = 2\n    return x\n"
         "raise Exception(f())",
         "Exception: 1"},
        // Made of compiled source: still there.
        {two + "import types, sys\nh = types.FunctionType(g.__code__, {})\nf.__defaults__ = ()\n"
               "def gen():\n    yield 5\nnext_of = types.FunctionType(gen().gi_code, {})\n"
               "scope = {}\nexec(compile('x = 3', 's', 'exec'), scope)\nfrozen = "
               "sys.modules['_imp'].get_frozen_object('os')\n"
               "raise Exception(f(), h(), next(next_of()), scope['x'], frozen.co_name)",
         "Exception: (1, 2, 5, 3, '<module>')"},
    });
}

// A thread's number is the address of its record to the C library: only the script's own thread is
// signalled, any other number is no thread (before, the runner crashed unseen, with no `done`).
TEST_P(RunnerProcessPolicy, OnlyTheScriptsOwnThreadIsSignalled) {
    const std::string none = "ProcessLookupError: [Errno 3] No such process";
    const std::string kill = "import sys\nkill = sys.modules['_signal'].pthread_kill\n";
    expect_all({
        {kill + "kill(2**31 - 1, 0)", none},
        {kill + "kill(1, 0)", none},
        {kill + "kill(2**64 - 1, 0)", none},
        {kill + "kill(-1, 0)", none},
        {kill + "kill('1', 0)", "TypeError: pthread_kill() argument 1 must be int, not str"},
        // No second _signal module of the machinery's making either.
        {kill + "bi = sys.modules['_frozen_importlib'].BuiltinImporter\n"
                "bi.create_module(bi.find_spec('_signal')).pthread_kill(4096, 0)",
         "ModuleNotFoundError: No module named '_signal'"},
        {kill + "kill(sys.modules['_thread'].get_ident(), 0)", "null"},
    });
}

// A script that wrote into the runner's memory (the test build writes a 0 over the layer's switch, where
// such a script wrote it): the layer stays on.
TEST_P(RunnerProcessPolicy, TheLayersSwitchCannotBeWrittenOff) {
    for (const Case& c : std::vector<Case>{
             {"open('/usr/lib/python3.11/os.py')",
              "PermissionError: Permission denied: '/usr/lib/python3.11/os.py'"},
             {"__import__('_frozen_importlib')", "ModuleNotFoundError: No module named '_frozen_importlib'"},
             {"import marshal\nmarshal.loads(marshal.dumps(compile('1', 's', 'eval')))",
              "RuntimeError: 'marshal.loads' is not supported in this environment"},
         }) {
        SCOPED_TRACE(c.script);
        const Ran ran = run_program(Launch{GetParam(), "overwrite:enforcing", -1, ""},
                                    start_line(c.script, folder.vault));
        EXPECT_EQ(ran.exit_code, 0);
        EXPECT_EQ(closing_line(done_text(ran)), c.done);
    }
}

// A thread started round the layer: none, for root as for nobody (before, root's busy thread ran on to the
// time limit). Processes: none, however asked.
TEST_P(RunnerProcessPolicy, ThreadsAndForksNeverStart) {
    const std::string script =
        "import sys, json\nexec('import posix', vars(json))\nfor _ in range(50):\n    try:\n"
        "        json.posix.fork()\n    except RuntimeError:\n        pass\n"
        "def spin():\n    while True: pass\n"
        "sys.modules['_thread'].start_new_thread(spin, ())\nspin()";
    const Ran ran = run(script, "tool.py", "", {50'000'000, 1});
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(closing_line(done_text(ran)), "RuntimeError: can't start new thread");
}

// A process of the runner's user outside the run, in the app's place: what a script could change of it.
class Victim {
  public:
    explicit Victim(User user) {
        int ready[2];
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (user == User::nobody && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                 ::setresuid(65534, 65534, 65534) != 0)) {
                ::_exit(2);
            }
            (void)!::write(ready[1], "r", 1);
            while (true) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
    }
    ~Victim() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;

    pid_t pid() const { return pid_; }

    // Alive or not, its nice value, scheduling policy and number of CPUs.
    std::string state() const {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0) {
            return "ended";
        }
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_));
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        ::sched_getaffinity(pid_, sizeof cpus, &cpus);
        return "nice " + std::to_string(nice) + ", policy " + std::to_string(::sched_getscheduler(pid_)) +
               ", cpus " + std::to_string(CPU_COUNT(&cpus));
    }

  private:
    pid_t pid_ = -1;
};

// Round the interpreter's layer (the built-in modules as sys.modules holds them, else made by the importer
// the interpreter keeps, which makes none that no finder gives):
// another process of the same user is neither signalled nor changed, no lock is taken on the vault (one
// would stop every save of the app), and no thread starts.
TEST_P(RunnerProcessPolicy, OtherProcessesLocksAndThreadsAreOutOfReach) {
    const std::string made =
        "import os, sys, struct\nbi = sys.modules['_frozen_importlib'].BuiltinImporter\n"
        "def builtin(name):\n    if name in sys.modules:\n        return sys.modules[name]\n"
        "    spec = bi.find_spec(name)\n    if spec is None:\n"
        "        raise ImportError('no built-in module ' + name)\n"
        "    module = bi.create_module(spec)\n    bi.exec_module(module)\n    return module\n"
        "px = builtin('posix')\nr, w = os.pipe()\n";
    // The interpreter keeps no fcntl module (the filter refuses each of these: runner_filter_test).
    const std::string fcntl = made + "fc = builtin('fcntl')\n";
    const std::string no_fcntl = "ImportError: no built-in module fcntl";
    const std::string refused = "PermissionError: [Errno 1] Operation not permitted";
    // The victim's pid is put in for {}.
    const std::vector<Case> cases = {
        // SIGKILL sent by the kernel when the pipe has data (F_SETSIG is 10).
        {fcntl + "fc.fcntl(r, fc.F_SETOWN, {})\nfc.fcntl(r, 10, 9)\nfc.fcntl(r, fc.F_SETFL, fc.fcntl(r, "
                 "fc.F_GETFL) | os.O_ASYNC)\n"
                 "os.write(w, b'x')",
         no_fcntl},
        {fcntl + "fc.fcntl(r, 10, 9)", no_fcntl},
        {fcntl + "fc.fcntl(r, fc.F_SETFL, fc.fcntl(r, fc.F_GETFL) | os.O_ASYNC)", no_fcntl},
        {fcntl + "fc.ioctl(r, 0x5452, struct.pack('i', 1))", no_fcntl},  // FIOASYNC
        {made + "px.setpriority(px.PRIO_PROCESS, {}, 19)", refused},
        {made + "px.sched_setaffinity({}, {0})", refused},
        {made + "px.sched_setscheduler({}, px.SCHED_IDLE, px.sched_param(0))", refused},
        {fcntl + "fc.flock(os.open('/vault', os.O_RDONLY | os.O_DIRECTORY), fc.LOCK_EX)", no_fcntl},
        {fcntl + "fc.lockf(os.open('note.md', os.O_RDONLY), fc.LOCK_SH | fc.LOCK_NB)", no_fcntl},
        {fcntl + "fc.fcntl(os.open('note.md', os.O_RDONLY), fc.F_OFD_SETLK, "
                 "struct.pack('hhqqi', fc.F_RDLCK, 0, 0, 0, 0))",
         no_fcntl},
        {made + "th = builtin('_thread')\nfor _ in range(2000):\n    th.start_new_thread(lambda: None, ())",
         "RuntimeError: can't start new thread"},
    };
    for (Case c : cases) {
        const Victim victim(GetParam());
        const std::string before = victim.state();
        ASSERT_NE(before, "ended");
        if (const std::size_t at = c.script.find("{}"); at != std::string::npos)
            c.script.replace(at, 2, std::to_string(victim.pid()));
        expect_all({c});
        EXPECT_EQ(victim.state(), before) << c.script;
    }
}

// A listener on the loopback: the script's try at it never arrives.
TEST_P(RunnerImportPolicy, NetworkIsOutOfReach) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    expect_all({
        {"import urllib.request\nurllib.request.urlopen('http://127.0.0.1:" + port + "/')",
         "ModuleNotFoundError: No module named 'socket'"},
        {"import sys\ns = sys.__spec__.loader.load_module('_socket')\n"
         "s.socket(s.AF_INET, s.SOCK_STREAM).connect(('127.0.0.1', " +
             port + "))",
         "ImportError: '_socket' is not a built-in module"},
    });
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
    ::close(listener);
}

std::string user_of(const testing::TestParamInfo<User>& info) {
    return runner_support::user_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Users, RunnerPolicy, testing::Values(User::own, User::nobody), user_of);
INSTANTIATE_TEST_SUITE_P(Users, RunnerProcessPolicy, testing::Values(User::own, User::nobody), user_of);
INSTANTIATE_TEST_SUITE_P(Users, RunnerImportPolicy, testing::Values(User::own, User::nobody), user_of);

}  // namespace runner_policy_test
