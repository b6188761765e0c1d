#!/usr/bin/python3
"""Drives the program under Orca and prints what Orca spoke after each step.

Started by orca-speech.sh inside its display and buses, with Orca already running and logging to
--log. Each step notes where the log stood, acts (keys through xdotool, focus through AT-SPI) and
reads the "SPEECH OUTPUT" lines Orca wrote since; a step whose words never came is a failure.
"""
import argparse
import importlib.util
import os
import re
import shutil
import sys
import tempfile
import time

import pyatspi

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('atspi_walk', os.path.join(here, 'atspi-walk.py'))
walker = importlib.util.module_from_spec(spec)
spec.loader.exec_module(walker)

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'")

WORDS = {
    'ru': {'header': 'Кожа', 'toggle': '(Y)', 'range': 'Размер дефектов', 'added': 'Добавлено фото',
           'failed': 'Не удалось открыть', 'expanded': ('раскрыто', 'свёрнуто')},
    'en': {'header': 'Skin', 'toggle': '(Y)', 'range': 'Blemish size', 'added': 'Photos added',
           'failed': "Couldn't open", 'expanded': ('expanded', 'collapsed')},
}


class Speech:
    def __init__(self, log):
        self.log = log

    def mark(self):
        try:
            return os.path.getsize(self.log)
        except OSError:
            return 0

    def since(self, mark, wait=3.0):
        walker.pump(wait)
        with open(self.log, encoding='utf-8', errors='replace') as log:
            log.seek(mark)
            return SPOKEN.findall(log.read())


def focus_on(app, predicate, what, limit=150):
    """Tabs until the focus is on what `predicate` picks, as a keyboard user reaches it."""
    for _ in range(limit):
        node = walker.focused(app)
        try:
            if node is not None and predicate(node):
                walker.pump(1.5)
                return node
        except Exception:
            pass
        walker.key('Tab')
    print('%s: Tab never reached it' % what, flush=True)
    return None


def step(speech, failures, what, act, expect):
    mark = speech.mark()
    act()
    heard = speech.since(mark)
    print('%s: %s' % (what, ' | '.join(heard) if heard else '(nothing spoken)'), flush=True)
    if not any(expect(line) for line in heard):
        failures.append(what)


def run(args):
    words = WORDS[args.language]
    speech = Speech(args.log)
    failures = []
    walker.FOCUS = walker.FocusEvents()
    with tempfile.TemporaryDirectory() as home:
        photos = []
        broken = os.path.join(home, 'broken.jpg')
        with open(broken, 'wb') as file:
            file.write(b'not a picture at all')
        for photo in args.photos:
            photos.append(os.path.join(home, os.path.basename(photo)))
            shutil.copyfile(photo, photos[-1])
        photos.append(broken)
        start = speech.mark()
        program = walker.Program(args.program, args.language, photos, home)
        try:
            app = program.application()
            if walker.find(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER, timeout=90) is None:
                print('no slider ever showed', file=sys.stderr)
                return 1
            heard = speech.since(start, wait=6)
            print('notice of the photos added: %s' % (' | '.join(heard) or '(nothing spoken)'), flush=True)
            if not any(words['added'] in line for line in heard):
                failures.append('notice of the photos added')

            header = words['header']
            focus_on(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == header, 'group header')
            step(speech, failures, 'group header pressed', lambda: walker.key('space'),
                 lambda line: any(w in line for w in words['expanded']))
            step(speech, failures, 'group header pressed again', lambda: walker.key('space'),
                 lambda line: any(w in line for w in words['expanded']))

            focus_on(app, lambda n: n.getRole() == pyatspi.ROLE_CHECK_BOX and words['toggle'] in (n.name or ''),
                     'header toggle')
            step(speech, failures, 'header toggle pressed', lambda: walker.key('space'),
                 lambda line: 'checked' in line or 'отмечен' in line)
            walker.key('space')

            # The arrows step through the photographs while no slider has the keys: on to the
            # third, which does not open.
            step(speech, failures, 'a photo that does not open', lambda: (walker.key('Right'), walker.key('Right')),
                 lambda line: words['failed'] in line)
            walker.key('Left')
            walker.pump(3)

            slider = focus_on(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER and n.name == words['range'],
                              'range slider')
            if slider is None:
                print('range slider: not shown (its card is closed)', flush=True)
            else:
                before = int(slider.queryValue().currentValue)
                step(speech, failures, 'range slider, Right', lambda: walker.key('Right'),
                     lambda line: str(before + 1) in line)
        finally:
            program.end()
    for failure in failures:
        print('NOT SPOKEN: %s' % failure)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--language', choices=['ru', 'en'], default='en')
    parser.add_argument('--photos', nargs='+', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--out', required=True)
    sys.exit(run(parser.parse_args()))


if __name__ == '__main__':
    main()
