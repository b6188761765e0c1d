#!/usr/bin/python3
"""Drives the program through seven states over AT-SPI and writes what a screen reader finds.

Started by atspi-walk.sh inside its display and buses; writes one tree per state into --out and
prints the counts: unnamed focusable objects, sliders whose numbers are not the units shown,
combo boxes without a label, Cyrillic in English trees, the Tab walk's stops and the focus after
Escape.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

CYRILLIC = re.compile('[\u0400-\u04ff]')
NUMBER = re.compile(r'[-+\u2212]?\d+')

# What the script looks for, as each language shows it.
WORDS = {
    'ru': {'brush': 'Точечная кисть', 'batch': 'Пакет', 'process': 'Обработать', 'new photos': 'Новые фото:',
           'fit': 'Вписать'},
    'en': {'brush': 'Spot brush', 'batch': 'Batch', 'process': 'Process', 'new photos': 'New photos:',
           'fit': 'Fit'},
}


def states_of(node):
    try:
        return node.getState()
    except Exception:
        return None


def showing(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_SHOWING)


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def walk(node, depth=0):
    """Every shown object under node, with its depth."""
    if node is None or depth > 80 or not showing(node):
        return
    yield node, depth
    for child in children(node):
        yield from walk(child, depth + 1)


def value_of(node):
    try:
        value = node.queryValue()
        return value.currentValue, value.minimumValue, value.maximumValue
    except NotImplementedError:
        return None
    except Exception:
        return None


def labels_of(node):
    try:
        return [r for r in node.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    except Exception:
        return []


def describe(node):
    return '%s «%s»' % (node.getRoleName(), node.name)


class Program:
    def __init__(self, program, language, photos, home):
        env = dict(os.environ)
        locale = 'ru_RU.UTF-8' if language == 'ru' else 'en_US.UTF-8'
        runtime = os.path.join(home, 'run')
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({
            'HOME': home, 'XDG_CONFIG_HOME': os.path.join(home, 'config'),
            'XDG_DATA_HOME': os.path.join(home, 'data'), 'XDG_CACHE_HOME': os.path.join(home, 'cache'),
            'XDG_RUNTIME_DIR': runtime, 'LANG': locale, 'LANGUAGE': language, 'LC_ALL': locale,
            'QT_QPA_PLATFORM': 'xcb', 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1',
            'QT_ACCESSIBILITY': '1',
        })
        self.log = open(os.path.join(home, 'program.log'), 'w')
        self.process = subprocess.Popen([program] + photos, env=env, stdout=self.log, stderr=self.log)

    def application(self, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        if app.childCount > 0:
                            return app
                except Exception:
                    pass
            time.sleep(0.3)
        raise RuntimeError('the program never showed itself on the AT-SPI bus')

    def end(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class AlertEvents:
    """Alerts and notifications that showed: Qt's bridge passes no alert events of its own, so
    a screen reader speaks an alert when an object in that role starts showing."""

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self._heard, 'object:state-changed:showing')

    def _heard(self, event):
        try:
            if event.detail1 == 1 and event.source.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION):
                self.heard.append('%s «%s»' % (event.source.getRoleName(), event.source.name))
        except Exception:
            pass

    def since(self, start):
        return self.heard[start:]


class FocusEvents:
    """The object a screen reader was last told took the focus. Popups are no children of the
    application in the tree; a screen reader meets them only through these events."""

    def __init__(self):
        self.last = None
        pyatspi.Registry.registerEventListener(self._heard, 'object:state-changed:focused')

    def _heard(self, event):
        if event.detail1 == 1:
            self.last = event.source


FOCUS = None


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def key(*keys):
    subprocess.run(['xdotool', 'key', '--clearmodifiers'] + list(keys), check=True)
    pump(0.4)


def find(app, predicate, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        for node, _ in walk(app):
            try:
                if predicate(node):
                    return node
            except Exception:
                pass
        time.sleep(0.3)
    return None


def focused(app):
    """What holds the focus as the last focus event told, checked against its state now."""
    pump(0.1)
    node = FOCUS.last
    if node is not None:
        state = states_of(node)
        if state is not None and state.contains(pyatspi.STATE_FOCUSED):
            return node
    for node, _ in walk(app):
        state = states_of(node)
        if state is not None and state.contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def press(node):
    action = node.queryAction()
    action.doAction(0)
    pump(0.6)


class Report:
    def __init__(self, language, out):
        self.language = language
        self.out = out
        self.failures = []
        os.makedirs(out, exist_ok=True)

    def state(self, state_name, app, popup=None):
        """Writes the tree of every shown window (and of a popup, which is no child of the
        application) and counts its faults."""
        lines = []
        roots = [app] + ([popup] if popup is not None else [])
        unnamed, focusable, sliders, sliders_in_units, combos, combos_unlabelled, cyrillic = [], 0, 0, 0, 0, [], []
        latin = []
        for node, depth in (item for root in roots for item in walk(root)):
            state = states_of(node)
            if state is None:
                continue
            role = node.getRoleName()
            name = node.name or ''
            description = node.description or ''
            flags = [pyatspi.stateToString(s) for s in state.getStates()
                     if s in (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_FOCUSED, pyatspi.STATE_CHECKED,
                              pyatspi.STATE_CHECKABLE, pyatspi.STATE_EXPANDED, pyatspi.STATE_EXPANDABLE,
                              pyatspi.STATE_PRESSED, pyatspi.STATE_SELECTED, pyatspi.STATE_ENABLED)]
            line = '%s%s «%s»' % ('  ' * depth, role, name)
            if description:
                line += ' — %s' % description.replace('\n', ' / ')
            value = value_of(node)
            if value is not None:
                line += ' [value %g of %g–%g]' % value
            labels = labels_of(node)
            if labels:
                line += ' [labelled by %s]' % ', '.join(
                    r.getTarget(i).name for r in labels for i in range(r.getNTargets()))
            line += ' {%s}' % ' '.join(flags)
            lines.append(line)
            if state.contains(pyatspi.STATE_FOCUSABLE):
                focusable += 1
                if not name.strip():
                    unnamed.append(line.strip())
            if node.getRole() == pyatspi.ROLE_SLIDER:
                sliders += 1
                shown = description.split('. ')[0]
                number = NUMBER.search(shown)
                if value is None:
                    self.failures.append('%s: slider without a value: %s' % (state_name, line.strip()))
                elif number and abs(float(number.group().replace('\u2212', '-')) - value[0]) < 1e-6:
                    sliders_in_units += 1
                elif not number and value[0] == value[1]:
                    # The end of the scale shown as a word ("off").
                    sliders_in_units += 1
                else:
                    self.failures.append('%s: slider not in the units shown: %s' % (state_name, line.strip()))
            if node.getRole() == pyatspi.ROLE_COMBO_BOX:
                combos += 1
                if not labels:
                    combos_unlabelled.append(line.strip())
            text = name + ' ' + description
            if self.language == 'en' and CYRILLIC.search(text):
                cyrillic.append(line.strip())
            if self.language == 'ru' and re.search(r'\b[A-Za-z]{4,}\b', text):
                latin.append(line.strip())
        with open(os.path.join(self.out, name_of_file(state_name)), 'w') as tree:
            tree.write('\n'.join(lines) + '\n')
        summary = ('%s/%s: %d shown objects, %d focusable, %d unnamed focusable, sliders in shown units %d of %d, '
                   'combo boxes without a label %d of %d' % (
                       self.language, state_name, len(lines), focusable, len(unnamed), sliders_in_units, sliders,
                       len(combos_unlabelled), combos))
        if self.language == 'en':
            summary += ', objects with Cyrillic %d' % len(cyrillic)
        else:
            summary += ', objects with Latin words %d (to read: file names, formats)' % len(latin)
        print(summary, flush=True)
        for line in unnamed:
            self.failures.append('%s: unnamed focusable: %s' % (state_name, line))
        for line in combos_unlabelled:
            self.failures.append('%s: combo box without a label: %s' % (state_name, line))
        for line in cyrillic:
            self.failures.append('%s: Cyrillic in English: %s' % (state_name, line))
        for line in latin:
            print('    latin: %s' % line)

    def fail(self, text):
        self.failures.append(text)


def name_of_file(state):
    return re.sub('[^a-z0-9]+', '-', state.lower()) + '.txt'


def tab_walk(app, report, limit=160):
    """Tab from the focus now until it comes back; every stop must be a named object."""
    first = focused(app)
    if first is None:
        report.fail('tab walk: nothing holds the focus at its start')
        return []
    start = describe(first)
    stops = [start]
    for _ in range(limit):
        key('Tab')
        node = focused(app)
        if node is None:
            report.fail('tab walk: the focus was lost after %s' % stops[-1])
            stops.append('(none)')
            continue
        if not (node.name or '').strip():
            report.fail('tab walk: a stop without a name: %s' % describe(node))
        stop = describe(node)
        if stop == start:
            break
        stops.append(stop)
    else:
        report.fail('tab walk: did not come back to %s in %d steps' % (start, limit))
    return stops


def expect_focus_back(app, before, report, what):
    now = focused(app)
    if now is None:
        report.fail('%s: nothing holds the focus after Escape' % what)
    elif before is not None and describe(now) != describe(before):
        report.fail('%s: the focus went to %s, not back to %s' % (what, describe(now), describe(before)))


def check_popup(app, opener, report, what):
    """Opens a popup from the keyboard on its button, finds the focus inside it, closes it with
    Escape and expects the focus back on the button."""
    node = find(app, opener, timeout=5)
    if node is None:
        report.fail('%s: no button opens it' % what)
        return
    # Reached as a keyboard user reaches it: by Tab.
    start = focused(app)
    for _ in range(80):
        if start is not None and describe(start) == describe(node):
            break
        key('Tab')
        start = focused(app)
    if start is None or describe(start) != describe(node):
        report.fail('%s: its button does not take the focus' % what)
        return
    key('space')
    key('Down')
    inside = focused(app)
    if inside is None or describe(inside) == describe(node):
        report.fail('%s: nothing inside took the focus' % what)
    else:
        print('%s/%s: open, the focus on %s' % (report.language, what, describe(inside)))
    key('Escape')
    pump(0.3)
    now = focused(app)
    if now is None or describe(now) != describe(node):
        report.fail('%s: after Escape the focus is on %s' % (what, describe(now) if now is not None else 'nothing'))


def run(args):
    global FOCUS
    words = WORDS[args.language]
    report = Report(args.language, args.out)
    FOCUS = FocusEvents()
    alerts = AlertEvents()

    with tempfile.TemporaryDirectory() as home:
        program = Program(args.program, args.language, [], home)
        try:
            app = program.application()
            pump(2)
            report.state('empty', app)
            check_popup(app, lambda n: n.name.startswith(words['new photos']), report, 'new-photo chooser')
        finally:
            program.end()

    with tempfile.TemporaryDirectory() as home:
        photos = []
        for photo in args.photos:
            photos.append(os.path.join(home, os.path.basename(photo)))
            shutil.copyfile(photo, photos[-1])
        program = Program(args.program, args.language, photos, home)
        try:
            app = program.application()
            if find(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER, timeout=60) is None:
                report.fail('photo open: no slider ever showed')
            # The walk starts on the settled photo: its canvas is renamed once the retouch is in,
            # and a walk begun earlier would not know its first stop when it came back to it.
            retouched = 'обработано' if args.language == 'ru' else 'retouched'
            if find(app, lambda n: n.getRole() == pyatspi.ROLE_FILLER and (n.name or '').endswith(retouched),
                    timeout=180) is None:
                report.fail('photo open: the photo was never shown retouched')
            pump(3)
            report.state('photo open', app)

            reachable = sorted(describe(n) for n, _ in walk(app)
                               if states_of(n).contains(pyatspi.STATE_FOCUSABLE)
                               and states_of(n).contains(pyatspi.STATE_ENABLED))
            stops = tab_walk(app, report)
            missed = list(reachable)
            for stop in stops:
                if stop in missed:
                    missed.remove(stop)
            for name in missed:
                # A click-focus stage that hands its focus to the canvas bears the canvas's name.
                if name not in stops:
                    report.fail('tab walk: never reached %s' % name)
            with open(os.path.join(args.out, 'tab-walk.txt'), 'w') as walk_file:
                walk_file.write('\n'.join(stops) + '\n')
            print('%s/tab walk: %d stops, back at the start: %s' % (
                args.language, len(stops), 'no' if any('did not come back' in f for f in report.failures) else 'yes'))

            start = len(alerts.heard)
            key('ctrl+s')
            pump(3)
            heard = alerts.since(start)
            print('%s/notice after saving: %s' % (args.language, '; '.join(heard) or 'nothing heard'))
            if not heard:
                report.fail('notice: saving showed no alert a screen reader hears')


            # Menus are popups, no children of the application: each is read from the item that
            # takes the focus once it opens.
            titles = [n for n, _ in walk(app) if n.getRole() == pyatspi.ROLE_MENU_ITEM
                      and n.parent is not None and n.parent.getRole() == pyatspi.ROLE_MENU_BAR]
            for title in titles:
                name = title.name
                before = focused(app)
                press(title)
                key('Down')
                item = focused(app)
                menu = item.parent if item is not None and item.getRole() != pyatspi.ROLE_MENU_BAR else None
                if menu is None or menu.getRole() not in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU):
                    report.fail('menu %s: nothing in it took the focus' % name)
                else:
                    report.state('menu ' + name, app, popup=menu)
                key('Escape')
                key('Escape')
                pump(0.3)
                expect_focus_back(app, before, report, 'menu ' + name)

            check_popup(app, lambda n: n.name == words['fit'] and n.getRole() == pyatspi.ROLE_PUSH_BUTTON, report,
                        'zoom menu')

            brush = find(app, lambda n: n.name.startswith(words['brush']))
            if brush is None:
                report.fail('brush: no toggle named %s' % words['brush'])
            else:
                press(brush)
                report.state('brush on', app)
                press(brush)

            before = focused(app)
            key('ctrl+shift+BackSpace')
            box = find(app, lambda n: n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT), timeout=10)
            if box is None:
                report.fail('confirmation: none opened')
            else:
                report.state('confirmation', app)
                key('Escape')
                expect_focus_back(app, before, report, 'confirmation')

            before = focused(app)
            key('ctrl+comma')
            settings = find(app, lambda n: n.getRole() == pyatspi.ROLE_DIALOG, timeout=10)
            if settings is None:
                report.fail('settings: the window never opened')
            else:
                report.state('settings', app)
                tabs = [n for n, _ in walk(app) if n.getRole() == pyatspi.ROLE_PAGE_TAB]
                for tab in tabs[1:]:
                    press(tab)
                    report.state('settings ' + tab.name, app)
                key('Escape')
                pump(0.5)
                if find(app, lambda n: n.getRole() == pyatspi.ROLE_DIALOG, timeout=1) is not None:
                    report.fail('settings: Escape left the window open')
                expect_focus_back(app, before, report, 'settings')

            card = find(app, lambda n: states_of(n).contains(pyatspi.STATE_EXPANDABLE)
                        and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and 'preset' in n.description.lower()
                        or 'пресет' in n.description.lower() and states_of(n).contains(pyatspi.STATE_EXPANDABLE))
            if card is None:
                report.fail('gallery: no preset card')
            else:
                before = focused(app)
                press(card)
                pump(0.5)
                row = focused(app)
                if row is None or row.getRole() == pyatspi.ROLE_PUSH_BUTTON and row.name == card.name:
                    report.fail('gallery: the focus is not in the gallery once open (%s)' %
                                (describe(row) if row is not None else 'none'))
                    report.state('gallery', app)
                else:
                    window = row
                    while window.parent is not None and window.parent.getRole() != pyatspi.ROLE_APPLICATION:
                        window = window.parent
                    report.state('gallery', app, popup=window)
                    stops = tab_walk(app, report, limit=60)
                    with open(os.path.join(args.out, 'gallery-tab-walk.txt'), 'w') as walk_file:
                        walk_file.write('\n'.join(stops) + '\n')
                    print('%s/gallery tab walk: %d stops' % (args.language, len(stops)))
                key('Escape')
                expect_focus_back(app, before, report, 'gallery')

            batch = find(app, lambda n: n.name.startswith(words['batch']) and n.getRole() != pyatspi.ROLE_MENU)
            if batch is None:
                report.fail('batch: no segment named %s' % words['batch'])
            else:
                press(batch)
                report.state('batch', app)
                stops = tab_walk(app, report, limit=80)
                with open(os.path.join(args.out, 'batch-tab-walk.txt'), 'w') as walk_file:
                    walk_file.write('\n'.join(stops) + '\n')
                reached_start = any(words['process'] in stop for stop in stops)
                print('%s/batch tab walk: %d stops, the start button reached: %s' % (
                    args.language, len(stops), 'yes' if reached_start else 'no'))
                if not reached_start:
                    report.fail('batch: Tab never reached the start button')
                start_button = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and n.name.startswith(words['process']))
                if start_button is None:
                    report.fail('batch: no start button')
                else:
                    start = len(alerts.heard)
                    press(start_button)
                    end = time.time() + 120
                    while time.time() < end and not find(
                            app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                            and n.name.startswith(words['process']), timeout=1):
                        pump(1)
                    pump(2)
                    heard = alerts.since(start)
                    print('%s/batch end: %s' % (args.language, '; '.join(heard) or 'nothing heard'))
                    if not heard:
                        report.fail('batch: its end showed no alert a screen reader hears')
                    report.state('batch finished', app)
        finally:
            program.end()

    for failure in report.failures:
        print('  FAULT %s' % failure)
    print('%s: %d faults' % (args.language, len(report.failures)), flush=True)
    return 1 if report.failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--language', choices=('ru', 'en'), required=True)
    parser.add_argument('--photos', nargs='+', required=True)
    parser.add_argument('--out', required=True)
    sys.exit(run(parser.parse_args()))


if __name__ == '__main__':
    main()
