#!/usr/bin/env python3
"""The sources of the release build's default target that the test build's compile does not vouch for.

    tools/release_pick.py <release build> <test build> <object>...

prints, one a line, those of the given objects (of the release build) whose source must be compiled with the
release configuration to know that it compiles there. The test build compiles every source of the release
build's default target too, with other flags. Its compile vouches for a source when both builds give it the
same text, the same include folders and the same language standard, and no file of the project that the
source reaches through its includes names a macro whose definition differs between the two compiles: one
that a -D or -U of either command sets differently (NDEBUG, the test hooks, the armed faults), or one that the
compiler predefines differently for the two sets of flags (the sanitizers', __OPTIMIZE__), nor asks a
__has_... question in a conditional. Then both compiles read the same tokens of the project, and of the
standard headers but for what their own conditionals choose (assert() expanding to nothing), which never
makes a source fail to compile. Every other source is picked; all of them when the test build is not
configured.
"""
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
CONDITIONAL = re.compile(r'^\s*#\s*(?:if|ifdef|ifndef|elif)\b(.*)$', re.M)
IDENTIFIER = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')


def commands(build):
    path = os.path.join(build, 'compile_commands.json')
    if not os.path.exists(path):
        return None
    out = {}
    for entry in json.load(open(path)):
        args = shlex.split(entry['command'])
        output = args[args.index('-o') + 1] if '-o' in args else None
        out[os.path.relpath(entry['file'], build) if entry['file'].startswith(build + '/') else entry['file']] = (
            args, output, entry['file'])
    return out


def flags(args):
    """The include folders and standard (what decides which files are read and how), and the definitions."""
    reads, defines = [], {}
    i = 0
    while i < len(args):
        a = args[i]
        for opt in ('-I', '-isystem', '-iquote', '-include'):
            if a == opt and i + 1 < len(args):
                reads.append(opt + args[i + 1])
                i += 1
                break
            if a.startswith(opt) and a != opt:
                reads.append(a)
                break
        else:
            if a.startswith('-std='):
                reads.append(a)
            elif a.startswith('-D'):
                name, _, value = a[2:].partition('=')
                defines[name] = value
            elif a.startswith('-U'):
                defines[a[2:]] = None
        i += 1
    return reads, defines


def predefined(args, memo={}):
    """The macros the compiler predefines for the command's flags (without its sources and outputs)."""
    kept, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ('-o', '-c', '-MT', '-MF', '-MQ'):
            skip = True
        elif not a.startswith(('-I', '-D', '-U', '-M', '-W')):
            kept.append(a)
    key = (args[0], tuple(kept))
    if key not in memo:
        out = subprocess.run([args[0], *kept, '-dM', '-E', '-x', 'c++', '/dev/null'], capture_output=True,
                             text=True).stdout
        memo[key] = dict(re.findall(r'^#define (\S+) ?(.*)$', out, re.M))
    return memo[key]


def main():
    release, test = (os.path.abspath(p) for p in sys.argv[1:3])
    objects = sys.argv[3:]
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rel = commands(release)
    by_output = {out: (key, args, file) for key, (args, out, file) in rel.items()}
    tst = commands(test)
    if tst is None:
        print('\n'.join(objects))
        return
    texts, names = {}, {}

    def text(path):
        if path not in texts:
            try:
                texts[path] = open(path, encoding='utf-8', errors='replace').read()
            except OSError:
                texts[path] = ''
        return texts[path]

    def identifiers(path):
        if path not in names:
            names[path] = set(IDENTIFIER.findall(text(path)))
        return names[path]

    def ours(path):
        return path.startswith(top + '/')

    def reached(source, dirs):
        """The project's files the source reads, through quoted and angled includes alike."""
        seen, todo = set(), [source]
        while todo:
            path = todo.pop()
            if path in seen:
                continue
            seen.add(path)
            for name in INCLUDE.findall(text(path)):
                for base in [os.path.dirname(path)] + dirs if not os.path.isabs(name) else ['']:
                    candidate = os.path.normpath(os.path.join(base, name))
                    if ours(candidate) and os.path.isfile(candidate):
                        todo.append(candidate)
                        break
        return seen

    for obj in objects:
        key, args, file = by_output[obj]
        pick = key not in tst
        if not pick:
            reads_r, defs_r = flags(args)
            reads_t, defs_t = flags(tst[key][0])
            # Folders each build generates (the same files, made by the same configuration) count as one.
            same_r = [r.replace(release + '/', '<build>/') for r in reads_r]
            same_t = [r.replace(test + '/', '<build>/') for r in reads_t]
            pick = same_r != same_t or text(file) != text(tst[key][2])
        if not pick:
            differ = {n for n in set(defs_r) | set(defs_t) if defs_r.get(n, 0) != defs_t.get(n, 0)}
            pre_r, pre_t = predefined(args), predefined(tst[key][0])
            differ |= {n.partition('(')[0] for n in set(pre_r) | set(pre_t) if pre_r.get(n) != pre_t.get(n)}
            dirs = [r[2:] for r in reads_r if r.startswith('-I')]
            for path in reached(file, dirs):
                asks = any('__has_' in line for line in CONDITIONAL.findall(text(path)))
                if asks or differ & identifiers(path):
                    pick = True
                    break
        if pick:
            print(obj)


if __name__ == '__main__':
    main()
