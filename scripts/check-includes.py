#!/usr/bin/env python3
''''exec python3 "$0" "$@" # a shell handed this file runs it with Python, as its first line asks'''
"""Fails when the libraries of src/ reach where they should not.

scripts/library-order.txt lists the libraries from the bottom up; scripts/library-uses.txt gives
each library from the desktop layer up its row: every library it uses directly, nothing passed
on. The check fails on
  - an include of a library above the including one, or of another library's detail/ folder;
  - an include, from a library with a row, of a library its row does not name;
  - a row naming a library that none of its files includes (the row says what is really used);
  - a target_link_libraries entry of one of our targets that its row does not name, or (for a
    library without a row) that lies above it in the order.

usage: check-includes.py [<tree>]   (the tree holding src/ and scripts/; by default this one)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]*)"', re.M)
COMMAND = re.compile(r'\b(add_library|target_link_libraries)\s*\(([^)]*)\)', re.S)


def lines(path):
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                yield line


class Check:
    def __init__(self, tree):
        self.tree = tree
        self.problems = []
        scripts = os.path.join(tree, 'scripts')
        self.order = list(lines(os.path.join(scripts, 'library-order.txt')))
        self.rank = {name: i for i, name in enumerate(self.order)}
        self.uses_name = 'scripts/library-uses.txt'
        self.rows = {}
        for line in lines(os.path.join(scripts, 'library-uses.txt')):
            lib, _, rest = line.partition(':')
            lib = lib.strip()
            self.rows[lib] = rest.split()
        self.check_rows()

    def fail(self, text):
        self.problems.append('check-includes: ' + text)

    def check_rows(self):
        if 'desktop' not in self.rank:
            self.fail('scripts/library-order.txt lists no desktop')
            return
        for lib, named in self.rows.items():
            if lib not in self.rank:
                self.fail(f'{self.uses_name} has a row for {lib}, not in scripts/library-order.txt')
                continue
            for other in named:
                if other == '*':
                    continue
                if other not in self.rank:
                    self.fail(f'{self.uses_name} gives {lib} {other}, not in scripts/library-order.txt')
                elif self.rank[other] >= self.rank[lib]:
                    self.fail(f'{self.uses_name} gives {lib} {other}, which is not below it')
        for lib in self.order[self.rank['desktop']:]:
            if lib not in self.rows:
                self.fail(f'{lib} has no row in {self.uses_name}')

    def library(self, path):
        """The library a path of src/ belongs to: the longest listed folder that holds it."""
        folder = path
        while '/' in folder:
            folder = folder.rsplit('/', 1)[0]
            if folder in self.rank:
                return folder
        return None

    def allowed(self, lib, other):
        named = self.rows.get(lib)
        if named is None or '*' in named:
            return True
        return other in named

    def check_includes(self):
        used = {}
        src = os.path.join(self.tree, 'src')
        for root, dirs, files in os.walk(src):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, src).replace(os.sep, '/')
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for header in INCLUDE.findall(text):
                    if '/' not in header:
                        continue  # a header beside the including file
                    self.judge(rel, header, used)
        for lib, named in self.rows.items():
            for other in named:
                if other != '*' and other in self.rank and other not in used.get(lib, set()):
                    self.fail(f'{self.uses_name} gives {lib} {other}, which no file of {lib} includes')

    def judge(self, rel, header, used):
        src_lib = self.library(rel)
        if src_lib is None:
            self.fail(f'src/{rel} lies in no listed library')
            return
        dst_lib = self.library(header)
        if dst_lib is None or dst_lib == src_lib:
            return  # not one of ours (a third-party header in quotes), or its own
        used.setdefault(src_lib, set()).add(dst_lib)
        if self.rank[dst_lib] > self.rank[src_lib]:
            self.fail(f'src/{rel} ({src_lib}) includes {header} ({dst_lib}), a library above it')
        elif not self.allowed(src_lib, dst_lib):
            self.fail(f'src/{rel} ({src_lib}) includes {header} ({dst_lib}), '
                      f'which its row in {self.uses_name} does not give it')
        if header.startswith(dst_lib + '/detail/'):
            self.fail(f"src/{rel} includes {header}, inside another library's detail/")

    def check_links(self):
        folder_of = {}
        links = []
        src = os.path.join(self.tree, 'src')
        for root, dirs, files in os.walk(src):
            dirs.sort()
            if 'CMakeLists.txt' not in files:
                continue
            folder = os.path.relpath(root, src).replace(os.sep, '/')
            path = os.path.join(root, 'CMakeLists.txt')
            with open(path, encoding='utf-8') as f:
                text = re.sub(r'#[^\n]*', '', f.read())
            for command, arguments in COMMAND.findall(text):
                words = arguments.split()
                if not words:
                    continue
                if command == 'add_library':
                    if folder in self.rank:
                        folder_of[words[0]] = folder
                else:
                    links.append((folder, words[0], words[1:]))
        for folder, target, linked in links:
            lib = folder_of.get(target)
            if lib is None:
                continue  # an executable or a target of no listed library
            for other_target in linked:
                other = folder_of.get(other_target)
                if other is None or other == lib:
                    continue
                if self.rank[other] > self.rank[lib]:
                    self.fail(f'src/{folder}/CMakeLists.txt links {target} to {other_target} ({other}), '
                              'a library above it')
                elif not self.allowed(lib, other):
                    self.fail(f'src/{folder}/CMakeLists.txt links {target} to {other_target} ({other}), '
                              f'which its row in {self.uses_name} does not give it')


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    check = Check(tree)
    if not check.problems:
        check.check_includes()
        check.check_links()
    for problem in check.problems:
        print(problem)
    return 1 if check.problems else 0


if __name__ == '__main__':
    sys.exit(main())
