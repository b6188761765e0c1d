#!/usr/bin/env python3
"""Fails when a source or header does not include what it uses.

Each source is parsed on its own (-fsyntax-only, no code generated) with its command from a build
configured one unit per source, and each header of src/, tests/ and bench/ alone, with the flags
of a source beside it: this holds whatever sources a unity batch happens to put together.
usage: check-self-contained.py <build folder configured with ZR_UNITY_BUILD=OFF> [file...]
With files (paths from the top of the tree), only those are parsed; without, every one.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

build = os.path.abspath(sys.argv[1])
root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
chosen = {os.path.join(root, f) for f in sys.argv[2:]} or None
with open(os.path.join(build, 'compile_commands.json')) as f:
    entries = json.load(f)


def syntax_only(arguments, source, language=None):
    """The entry's command made to parse `source` alone, without writing an object."""
    out, skip = [], False
    for arg in arguments:
        if skip:
            skip = False
            continue
        if arg in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
            continue
        if arg in ('-c', '-MD', '-MMD') or arg.startswith('-fsanitize') or arg.endswith(('.cpp', '.c', '.cc')):
            continue
        if arg == 'ccache' or arg.endswith('/ccache'):
            continue
        out.append(arg)
    if language:
        out += ['-x', language]
    return out + ['-fsyntax-only', source]


jobs = []  # (what, directory, command, standard input)
arguments_by_source = {}
for entry in entries:
    source = os.path.abspath(os.path.join(entry['directory'], entry['file']))
    if not source.startswith(root + os.sep) or source.startswith(build):
        continue
    arguments = entry.get('arguments') or shlex.split(entry['command'])
    arguments_by_source[source] = (entry['directory'], arguments)
    if chosen is None or source in chosen:
        jobs.append((os.path.relpath(source, root), entry['directory'], syntax_only(arguments, source), None))


def flags_for_header(header):
    """The command of a source that sees the header as it is meant to be seen: its own source,
    else one that includes it, else the nearest source below the header's top folder."""
    own = header[:-2] + '.cpp'
    if own in arguments_by_source:
        return arguments_by_source[own]
    top = os.path.join(root, os.path.relpath(header, root).split(os.sep)[0])
    spellings = {os.path.relpath(header, top), os.path.relpath(header, os.path.join(root, 'src'))}
    for source in sorted(arguments_by_source):
        if source.endswith('.c'):
            continue
        with open(source, errors='replace') as f:
            text = f.read()
        if any(f'"{spelling}"' in text for spelling in spellings):
            return arguments_by_source[source]
    folder = os.path.dirname(header)
    while folder.startswith(top):
        near = [s for s in sorted(arguments_by_source) if s.startswith(folder + os.sep) and not s.endswith('.c')]
        if near:
            return arguments_by_source[near[0]]
        folder = os.path.dirname(folder)
    return None


for top in ('src', 'tests', 'bench'):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for name in sorted(files):
            header = os.path.join(folder, name)
            if not name.endswith('.h') or (chosen is not None and header not in chosen):
                continue
            found = flags_for_header(header)
            if found is None:
                print(f'check-self-contained: no source builds beside {os.path.relpath(header, root)}')
                sys.exit(1)
            # Included from standard input rather than parsed as the main file, whose #pragma once
            # GCC warns about.
            directory, arguments = found
            jobs.append((os.path.relpath(header, root), directory, syntax_only(arguments, '-', 'c++'),
                         f'#include "{header}"\n'))


# A file that parsed alone parses alone again while neither it, the headers of the tree it may
# reach, its command nor the compiler changed: those are hashed, and a pass is remembered under
# the hash in a folder kept on the machine (ZR_SELF_CONTAINED_CACHE), so a run after a warm one
# parses only what really changed. Every quoted include is followed, whatever #if it sits under:
# the key covers more than the parse reads, never less.
cache = os.environ.get('ZR_SELF_CONTAINED_CACHE')
include_line = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
quoted_includes = {}
compiler_versions = {}


def reached_files(start, search):
    seen, pending = set(), [start]
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        if path not in quoted_includes:
            try:
                with open(path, 'rb') as f:
                    content = f.read()
            except OSError:
                content = b''
            quoted_includes[path] = (content, include_line.findall(content.decode(errors='replace')))
        for name in quoted_includes[path][1]:
            for folder in [os.path.dirname(path)] + search:
                candidate = os.path.normpath(os.path.join(folder, name))
                if os.path.isfile(candidate):
                    pending.append(candidate)
                    break
    return sorted(seen)


def pass_key(directory, command, text):
    compiler = command[0]
    if compiler not in compiler_versions:
        compiler_versions[compiler] = subprocess.run([compiler, '--version'], capture_output=True, text=True).stdout
    search = [os.path.normpath(os.path.join(directory, a[2:])) for a in command if a.startswith('-I') and len(a) > 2]
    search = [folder for folder in search if folder.startswith(root + os.sep) and not folder.startswith(build)]
    start = text[len('#include "'):-len('"\n')] if text else command[-1]
    # Named from the top of the tree and of the build, so another clone of the same tree hits.
    def portable(words):
        return words.replace(build, '<build>').replace(root, '<root>')
    digest = hashlib.sha256()
    digest.update(compiler_versions[compiler].encode())
    digest.update(portable('\0'.join(command)).encode())
    digest.update(portable(text or '').encode())
    for path in reached_files(os.path.abspath(os.path.join(directory, start)), search):
        digest.update(os.path.relpath(path, root).encode() + b'\0' + quoted_includes[path][0])
    return digest.hexdigest()


def run(job):
    what, directory, command, text = job
    key = pass_key(directory, command, text) if cache else None
    marker = os.path.join(cache, key[:2], key) if key else None
    if marker and os.path.exists(marker):
        return what, 0, '', True
    result = subprocess.run(command, cwd=directory, input=text, capture_output=True, text=True)
    if marker and result.returncode == 0:
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        open(marker, 'w').close()
    return what, result.returncode, result.stderr, False


failed = []
remembered = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    for what, code, errors, known in pool.map(run, jobs):
        remembered += known
        if code != 0:
            failed.append(what)
            sys.stdout.write(f'--- {what}\n{errors}')
print(f'check-self-contained: {len(jobs)} files parsed alone ({remembered} remembered from an earlier run), '
      f'{len(failed)} failed')
sys.exit(1 if failed else 0)
