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
import subprocess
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
           'failed': 'Не удалось открыть', 'expanded': ('раскрыто', 'свёрнуто'),
           'reset': 'Вернуть настройки инструмента', 'undo': 'Ctrl+Z', 'mark': 'щёлкните',
           'batch': 'Пакет', 'process': 'Обработать', 'done': 'Готово:', 'presets': 'Пресет:'},
    'en': {'header': 'Skin', 'toggle': '(Y)', 'range': 'Blemish size', 'added': 'Photos added',
           'failed': "Couldn", 'expanded': ('expanded', 'collapsed'),
           'reset': 'Reset the tool', 'undo': 'Ctrl+Z', 'mark': 'click to',
           'batch': 'Batch', 'process': 'Process', 'done': 'Done:', 'presets': 'Preset:'},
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


def step(speech, failures, what, act, expect, wait=3.0):
    mark = speech.mark()
    act()
    heard = speech.since(mark, wait)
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
                 lambda line: words['failed'] in line, wait=8)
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
            # A tool card's slider moved through the reader's value, then its reset pressed through
            # the reader's own action, the focus left where it is: the reset says how to undo it.
            moved = walker.find(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER and walker.showing(n), timeout=10)
            if moved is not None:
                value = moved.queryValue()
                value.currentValue = min(value.maximumValue, value.currentValue + max(value.minimumIncrement, 1))
                walker.pump(2)
            reset = walker.find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and walker.showing(n)
                                and words['reset'] in ((n.name or '') + ' ' + (n.description or '')), timeout=10)
            if reset is None:
                print('tool reset: no reset button shown', flush=True)
                failures.append('tool reset')
            else:
                step(speech, failures, 'tool reset', lambda: walker.press(reset), lambda line: words['undo'] in line,
                     wait=8)

            # The decision map from the keyboard: the canvas clicked (the map still off), on with
            # its letter, Down walks to a mark, Return reverses it.
            canvas = walker.find(app, lambda n: n.name and n.name.startswith(os.path.basename(photos[1]))
                                 and n.childCount > 0, timeout=10)
            if canvas is None:
                print('decision marks: no canvas named by the photo', flush=True)
                failures.append('decision marks')
            else:
                box = canvas.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                subprocess.run(['xdotool', 'mousemove', str(box.x + box.width // 2), str(box.y + box.height // 3),
                                'click', '1'], check=True)
                walker.pump(1)
                walker.key('o')
                walker.pump(5)
                step(speech, failures, 'decision mark, Down', lambda: walker.key('Down'),
                     lambda line: words['mark'] in line, wait=6)
                # The reversed decision comes with the rebuilt retouch: the mark's new name.
                step(speech, failures, 'decision mark, Return', lambda: walker.key('Return'),
                     lambda line: words['mark'] in line, wait=15)
                walker.key('o')

            # The preset gallery opened from the keyboard: what is heard as it opens.
            if focus_on(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                        and (n.name or '').startswith(words['presets']), 'preset gallery') is not None:
                step(speech, failures, 'preset gallery opened', lambda: walker.key('space'),
                     lambda line: 'Zorvika' not in line, wait=5)
                walker.key('Escape')

            # A batch of the three, one of which does not open: its end is spoken.
            batch = walker.find(app, lambda n: (n.name or '').startswith(words['batch'])
                                and n.getRole() != pyatspi.ROLE_MENU and walker.showing(n), timeout=10)
            if batch is None:
                print('batch: no segment', flush=True)
                failures.append('batch finished')
            else:
                walker.press(batch)
                start = walker.find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and walker.showing(n)
                                    and (n.name or '').startswith(words['process']), timeout=10)
                if start is None:
                    print('batch: no start button', flush=True)
                    failures.append('batch finished')
                else:
                    mark = speech.mark()
                    walker.press(start)
                    heard = []
                    for _ in range(40):
                        heard = speech.since(mark, wait=3)
                        if any(words['done'] in line for line in heard):
                            break
                    print('batch finished: %s' % (' | '.join(heard) or '(nothing spoken)'), flush=True)
                    if not any(words['done'] in line for line in heard):
                        failures.append('batch finished')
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
