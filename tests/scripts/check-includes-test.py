#!/usr/bin/env python3
"""The include check on a planted tree: a copy of src/ and the check's lists, with one forbidden
include, link or row planted at a time; the copy as it stands must pass."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))

# (what is planted, expected result, words the report must hold)
INCLUDES = [
    # Design stands on the desktop layer: nothing of the session, not even a small enum.
    ('ui/design/Planted.h', 'session/OverlayKind.h', 'fail', 'does not give it'),
    ('ui/canvas/Planted.cpp', 'session/DavurodSession.h', 'fail', 'does not give it'),
    ('ui/presets/Planted.cpp', 'looks/LookLibrary.h', 'fail', 'does not give it'),
    # No view reaches the engine or the corrections.
    ('ui/canvas/Planted.cpp', 'engine/PerformanceMonitor.h', 'fail', 'does not give it'),
    ('ui/toolcolumn/Planted.cpp', 'corrections/WorkCorrections.h', 'fail', 'does not give it'),
    # Nothing is passed on: the desktop layer uses the platform, the feedback views do not.
    ('ui/feedback/Planted.cpp', 'platform/Json.h', 'fail', 'does not give it'),
    ('ui/design/Planted.cpp', 'ui/canvas/ZoomModel.h', 'fail', 'a library above it'),
    ('ui/editor/Planted.cpp', 'ui/design/detail/ThumbEase.h', 'fail', 'detail/'),
    ('ui/toolcolumn/Planted.cpp', 'looks/LookLibrary.h', 'pass', ''),
    ('app/Planted.cpp', 'ui/updates/UpdateBanner.h', 'pass', ''),
    # The core keeps the order alone.
    ('analysis/Planted.cpp', 'session/DavurodSession.h', 'fail', 'a library above it'),
    ('corrections/Planted.cpp', 'engine/DavurodEngine.h', 'pass', ''),
]

# (CMakeLists.txt under src/, target, linked target, expected, words)
LINKS = [
    ('ui/feedback', 'zr_ui_feedback', 'zr_workspace', 'fail', 'links zr_ui_feedback to zr_workspace'),
    ('ui/design', 'zr_ui_design', 'zr_settings', 'fail', 'does not give it'),
    ('analysis', 'zr_analysis', 'zr_session', 'fail', 'a library above it'),
    ('ui/toolcolumn', 'zr_ui_toolcolumn', 'zr_looks', 'pass', ''),
]

# (row changed in library-uses.txt: library, its new names or None to drop it, expected, words)
ROWS = [
    ('ui/updates', 'platform updates ui/design ui/photo', 'fail', 'which no file of ui/updates includes'),
    ('ui/photo', 'ui/design ui/nowhere', 'fail', 'ui/nowhere, not in'),
    ('ui/photo', None, 'fail', 'ui/photo has no row'),
    ('ui/design', 'platform desktop ui/canvas', 'fail', 'which is not below it'),
]


def copy_tree(work):
    tree = os.path.join(work, 'tree')
    shutil.copytree(os.path.join(ROOT, 'src'), os.path.join(tree, 'src'),
                    ignore=lambda folder, names: [n for n in names if os.path.isfile(os.path.join(folder, n))
                                                  and not n.endswith(('.h', '.cpp', 'CMakeLists.txt'))])
    os.makedirs(os.path.join(tree, 'scripts'))
    for name in ('check-includes.sh', 'check-includes.py', 'library-order.txt', 'library-uses.txt'):
        shutil.copy(os.path.join(ROOT, 'scripts', name), os.path.join(tree, 'scripts', name))
    return tree


def run(tree):
    done = subprocess.run(['sh', os.path.join(tree, 'scripts', 'check-includes.sh')], capture_output=True, text=True)
    return ('pass' if done.returncode == 0 else 'fail'), done.stdout + done.stderr


def main():
    failures = []
    # (what, file of the tree, its new text from the old one: None when there was none)
    cases = [('the tree as it stands', 'scripts/library-uses.txt', lambda text: text, 'pass', '')]
    for file, header, expect, words in INCLUDES:
        cases.append((f'{file} including {header}', f'src/{file}',
                      lambda text, header=header: f'#include "{header}"\n', expect, words))
    for folder, target, linked, expect, words in LINKS:
        cases.append((f'{target} linking {linked}', f'src/{folder}/CMakeLists.txt',
                      lambda text, target=target, linked=linked:
                      text + f'\ntarget_link_libraries({target} PRIVATE {linked})\n', expect, words))
    for lib, names, expect, words in ROWS:
        row = re.compile(rf'^{re.escape(lib)}:.*$', re.M)
        cases.append((f'the row of {lib} as "{names}"', 'scripts/library-uses.txt',
                      lambda text, row=row, lib=lib, names=names:
                      row.sub('' if names is None else f'{lib}: {names}', text), expect, words))
    with tempfile.TemporaryDirectory() as work:
        tree = copy_tree(work)
        for what, file, change, expect, words in cases:
            path = os.path.join(tree, file)
            before = None
            if os.path.exists(path):
                with open(path, encoding='utf-8') as f:
                    before = f.read()
            with open(path, 'w', encoding='utf-8') as f:
                f.write(change(before))
            result, report = run(tree)
            if before is None:
                os.remove(path)
            else:
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(before)
            if result != expect:
                failures.append(f'{what}: expected {expect}, got {result}\n{report}')
            elif words and words not in report:
                failures.append(f'{what}: the report lacks "{words}"\n{report}')
    for failure in failures:
        print('FAILED:', failure)
    if failures:
        print(f'{len(failures)} planted trees judged wrongly')
        return 1
    print(f'all {len(cases)} planted trees judged as expected')
    return 0


if __name__ == '__main__':
    sys.exit(main())
