# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
"""A practice round as a blind operator does it, through the screen reader's
own interface (AT-SPI) and nothing else: the program is started in the
private session of scripts/atspi-session.sh, every control it shows must
have a name, and a whole round (draw, listen, copy, check, next text, quit)
is done by the controls' actions, the text interfaces and the focus.

    PracticeRoundTest.py PROGRAM SESSION_FOLDER

Sound goes to the server PULSE_SERVER names; without one the round cannot
be played.
"""

import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Its successor, atspi_action_get_name, is hidden from Python by the
# object's own get_name.
warnings.filterwarnings("ignore", r".*get_action_name is deprecated", DeprecationWarning)

# Seconds any one wait may take: a debug build with sanitizers starts and
# answers slowly, but never this slowly.
WAIT_SECONDS = 30

MAIN_TITLE = "Keyquill by QQ0QQ"
DIALOG_TITLE = "Прослушивание"
PLAY = "Воспроизвести"
PAUSE = "Пауза"

# What a screen reader user moves between and works: each must say what it is.
CONTROL_ROLES = {
    Atspi.Role.PUSH_BUTTON,
    Atspi.Role.TOGGLE_BUTTON,
    Atspi.Role.RADIO_BUTTON,
    Atspi.Role.CHECK_BOX,
    Atspi.Role.SPIN_BUTTON,
    Atspi.Role.TEXT,
    Atspi.Role.ENTRY,
    Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.LIST,
    Atspi.Role.LIST_BOX,
    Atspi.Role.TABLE,
    Atspi.Role.TREE,
    Atspi.Role.TREE_TABLE,
    Atspi.Role.SLIDER,
}

# The result's words: "Точность: 0,0 %. Передано знаков: 10; принято верно:
# 0, другой знак: 5, пропущено: 5, лишних: 0. ..."
SUMMARY = re.compile(
    r"Точность: (\d+,\d) %\. Передано знаков: (\d+); принято верно: (\d+), "
    r"другой знак: (\d+), пропущено: (\d+), лишних: (\d+)\."
)

GROUPS = 2
GROUP_LENGTH = 5


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def pump():
    """Lets the events the program sent reach their listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(what, predicate, seconds=WAIT_SECONDS):
    """predicate()'s first true value, or a Failure naming what never came."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        pump()
        try:
            value = predicate()
            if value:
                return value
        except GLib.Error as error:  # an object that went away meanwhile
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error.message})" if last_error else ""
            raise Failure(f"{what}: not within {seconds} s{detail}")
        time.sleep(0.05)


def children(accessible):
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield child


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def has_state(accessible, state):
    return accessible.get_state_set().contains(state)


def describe(accessible):
    return f"{accessible.get_role_name()} «{accessible.get_name()}»"


def where(accessible, top):
    """The way from top down to accessible, as the tree shows it, with what
    else tells the object apart: its description and its place in the window."""
    steps = []
    node = accessible
    while node is not None and node != top:
        index = node.get_index_in_parent()
        steps.append(f"{node.get_role_name()} #{index} «{node.get_name()}»")
        node = node.get_parent()
    box = Atspi.Component.get_extents(accessible, Atspi.CoordType.WINDOW)
    extra = f" at {box.x},{box.y} {box.width}x{box.height}"
    if accessible.get_description():
        extra += f", description «{accessible.get_description()}»"
    return " > ".join([describe(top)] + steps[::-1]) + extra


def find(top, role, name):
    """The first descendant of top with role whose name is name (or matches
    the callable name); a Failure when there is none."""
    match = name if callable(name) else (lambda n: n == name)
    for accessible in descendants(top):
        if accessible.get_role() == role and match(accessible.get_name()):
            return accessible
    raise Failure(f"no {role.value_nick} named {name!r} in {describe(top)}")


def unnamed_controls(top):
    return [
        where(accessible, top)
        for accessible in descendants(top)
        if accessible.get_role() in CONTROL_ROLES and not accessible.get_name().strip()
    ]


def press(button):
    """Presses button by its action, as a screen reader's "activate" does."""
    if not has_state(button, Atspi.StateType.SENSITIVE):
        raise Failure(f"{describe(button)} is disabled")
    actions = [Atspi.Action.get_action_name(button, i) for i in range(Atspi.Action.get_n_actions(button))]
    if "Press" not in actions:
        raise Failure(f"{describe(button)} has no Press action, only {actions}")
    Atspi.Action.do_action(button, actions.index("Press"))


def text_of(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


def summary_counts(description):
    """Accuracy and the counts (sent, right, substituted, missed, extra)."""
    found = SUMMARY.search(description)
    if not found:
        raise Failure(f"the result's description has no summary of counts: {description!r}")
    return (found.group(1),) + tuple(int(n) for n in found.group(2, 3, 4, 5, 6))


class Round:
    def __init__(self, program, session):
        self.program = program
        self.session = session
        self.problems = []  # faults that do not stop the round
        self.focused = []  # (role, name) of every object that took the focus
        self.process = None

    def check(self, condition, message):
        if not condition:
            self.problems.append(message)
            log(f"FAULT: {message}")

    def start(self, home):
        env = dict(os.environ)
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        with open(os.path.join(self.session, "session.env"), encoding="utf-8") as lines:
            for line in lines:
                name, _, value = line.rstrip("\n").partition("=")
                env[name] = value
        for name in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XDG_SESSION_TYPE", "QT_ACCESSIBILITY"):
            env.pop(name, None)
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_RUNTIME_DIR=runtime,
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
        )
        os.environ.update(DISPLAY=env["DISPLAY"], DBUS_SESSION_BUS_ADDRESS=env["DBUS_SESSION_BUS_ADDRESS"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

        # The program goes with this script, should ctest kill it.
        libc = ctypes.CDLL(None, use_errno=True)
        pr_set_pdeathsig = 1
        self.process = subprocess.Popen(
            [self.program], env=env, preexec_fn=lambda: libc.prctl(pr_set_pdeathsig, signal.SIGKILL)
        )

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def on_focus(self, event):
        if event.detail1:
            try:
                self.focused.append((event.source.get_role(), event.source.get_name()))
            except GLib.Error:
                pass

    def run(self):
        Atspi.init()
        # Calls wait for an answer this long: a sanitizer build answers late.
        Atspi.set_timeout(10000, 30000)
        listener = Atspi.EventListener.new(self.on_focus)
        listener.register("object:state-changed:focused")

        def application():
            if self.process.poll() is not None:
                raise Failure(f"the program ended with status {self.process.returncode}")
            desktop = Atspi.get_desktop(0)
            for app in children(desktop):
                if app.get_process_id() == self.process.pid:
                    return app
            return None

        app = wait_until("the program on the accessibility bus", application)
        # Every question goes to the program: what it says changes under us.
        app.set_cache_mask(Atspi.Cache.NONE)

        def window(title, role=None):
            for w in children(app):
                if w.get_name() == title and (role is None or w.get_role() == role):
                    if has_state(w, Atspi.StateType.SHOWING):
                        return w
            return None

        main = wait_until(f"the window «{MAIN_TITLE}»", lambda: window(MAIN_TITLE))
        log(f"main window: {describe(main)}")
        unnamed = unnamed_controls(main)
        self.check(not unnamed, "controls with no accessible name in the main window:\n  " + "\n  ".join(unnamed))

        # A short text, so that it is soon heard to its end.
        count = find(main, Atspi.Role.SPIN_BUTTON, "Кол-во групп")
        Atspi.EditableText.set_text_contents(count, str(GROUPS))
        if text_of(count) != str(GROUPS):
            raise Failure(f"«Кол-во групп» holds {text_of(count)!r} after setting {GROUPS}")
        # A screen reader reads a spin box by its value, not its text.
        heard = (Atspi.Value.get_current_value(count), Atspi.Value.get_minimum_value(count),
                 Atspi.Value.get_maximum_value(count))
        self.check(heard == (GROUPS, 0, 255),
                   f"«Кол-во групп» reads as value {heard[0]} in {heard[1]}..{heard[2]}, "
                   f"not {GROUPS} in 0..255")

        press(find(main, Atspi.Role.PUSH_BUTTON, "Генерировать текст"))
        listen = find(main, Atspi.Role.PUSH_BUTTON, "Прослушать…")
        wait_until("«Прослушать…» enabled after «Генерировать текст»",
                   lambda: has_state(listen, Atspi.StateType.SENSITIVE))
        press(listen)
        dialog = wait_until(f"the dialog «{DIALOG_TITLE}»", lambda: window(DIALOG_TITLE, Atspi.Role.DIALOG))
        log(f"practice dialog: {describe(dialog)}")
        unnamed = unnamed_controls(dialog)
        self.check(not unnamed, "controls with no accessible name in the practice dialog:\n  " + "\n  ".join(unnamed))

        # A combo box is heard by what it chooses, not by its current choice.
        for label in ("Условия приёма", "Материал", "Курс", "Ученик"):
            find(dialog, Atspi.Role.COMBO_BOX, label)

        info = find(dialog, Atspi.Role.LABEL, lambda n: n.startswith("Текст:")).get_name()
        log(f"text: {info}")
        sent_chars = GROUPS * GROUP_LENGTH
        self.check(
            f"{GROUPS} группы, {sent_chars} знаков" in info,
            f"the text's label does not say {GROUPS} groups of {sent_chars} characters: {info!r}",
        )

        # The fastest speed: the round's sound, sign-off included, is then
        # a few seconds long.
        speed = find(dialog, Atspi.Role.SPIN_BUTTON, lambda n: n.startswith("Эффективная скорость"))
        Atspi.Value.set_current_value(speed, Atspi.Value.get_maximum_value(speed))

        play = find(dialog, Atspi.Role.PUSH_BUTTON, PLAY)
        copy = find(dialog, Atspi.Role.TEXT, lambda n: n.startswith("Принято"))
        check = find(dialog, Atspi.Role.PUSH_BUTTON, "Проверить")
        wait_until(f"«{PLAY}» enabled (is there a sound server?)", lambda: has_state(play, Atspi.StateType.SENSITIVE))
        self.focused.clear()
        press(play)
        wait_until(f"«{PLAY}» renamed «{PAUSE}» while playing", lambda: play.get_name() == PAUSE)
        # Listening has begun: the screen reader is told that the copy is
        # typed next.
        wait_until("the focus in «Принято» once playing", lambda: has_state(copy, Atspi.StateType.FOCUSED))
        wait_until(
            "a focus event from «Принято»",
            lambda: any(role == Atspi.Role.TEXT and name.startswith("Принято") for role, name in self.focused),
        )

        # Digits for letters: nothing can be right, and every typed
        # character stands for one sent.
        wrong = "0" * GROUP_LENGTH
        Atspi.EditableText.insert_text(copy, 0, wrong, len(wrong))
        if text_of(copy) != wrong:
            raise Failure(f"«Принято» holds {text_of(copy)!r} after typing {wrong!r}")
        wait_until("the end of the sound", lambda: play.get_name() == PLAY)

        press(check)
        result = wait_until(
            "the result «Результат проверки»",
            lambda: next(
                (r for r in descendants(dialog)
                 if r.get_name() == "Результат проверки" and has_state(r, Atspi.StateType.SHOWING)),
                None,
            ),
        )
        first = result.get_description()
        log(f"result: {first}")
        self.check(
            summary_counts(first) == ("0,0", sent_chars, 0, GROUP_LENGTH, sent_chars - GROUP_LENGTH, 0),
            f"a copy of {wrong!r} is reported as {summary_counts(first)}",
        )

        # The key is in the marks' text; typed back, it is all right.
        marks = find(dialog, Atspi.Role.TEXT, "Принятое и ключ под ним")
        key_line = next((line for line in text_of(marks).splitlines() if line.startswith("Ключ")), None)
        if key_line is None:
            raise Failure(f"no line «Ключ» in the marks: {text_of(marks)!r}")
        key = key_line.split()[1:1 + GROUPS]
        if len(key) != GROUPS or any(not re.fullmatch(r"[A-Z]{%d}" % GROUP_LENGTH, g) for g in key):
            raise Failure(f"the key line does not start with {GROUPS} groups of letters: {key_line!r}")
        right = " ".join(key)
        Atspi.EditableText.set_text_contents(copy, right)
        if text_of(copy) != right:
            raise Failure(f"«Принято» holds {text_of(copy)!r} after setting {right!r}")
        press(check)
        second = wait_until("the result of the right copy", lambda: result.get_description() != first
                            and result.get_description())
        log(f"result: {second}")
        self.check(
            summary_counts(second) == ("100,0", sent_chars, sent_chars, 0, 0, 0),
            f"the right copy {right!r} is reported as {summary_counts(second)}",
        )

        # A new text starts a new round: the copy and the result go, and
        # the sound begins at once.
        press(find(dialog, Atspi.Role.PUSH_BUTTON, "Следующий текст"))
        wait_until("«Принято» empty after «Следующий текст»", lambda: text_of(copy) == "")
        wait_until("the result hidden after «Следующий текст»",
                   lambda: not has_state(result, Atspi.StateType.SHOWING))
        wait_until(f"«{PAUSE}» after «Следующий текст»", lambda: play.get_name() == PAUSE)

        press(find(dialog, Atspi.Role.PUSH_BUTTON, "Закрыть"))
        wait_until("the dialog closed", lambda: window(DIALOG_TITLE, Atspi.Role.DIALOG) is None)
        press(find(main, Atspi.Role.PUSH_BUTTON, "Выход"))
        try:
            status = self.process.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {WAIT_SECONDS} s after «Выход»") from None
        self.check(status == 0, f"the program ended with status {status} after «Выход»")
        listener.deregister("object:state-changed:focused")


def main():
    program, session = sys.argv[1:3]
    test = Round(program, session)
    # In the session's folder, which the session's end takes away should
    # this script be killed before it can.
    with tempfile.TemporaryDirectory(prefix="program-home.", dir=session) as home:
        try:
            test.start(home)
            test.run()
        except (Failure, GLib.Error) as failure:
            message = failure.message if isinstance(failure, GLib.Error) else str(failure)
            test.problems.append(message)
            log(f"FAILED: {message}")
        finally:
            test.stop()
    if test.problems:
        log(f"{len(test.problems)} fault(s):")
        for problem in test.problems:
            log(f"- {problem}")
        return 1
    log("the round was done through AT-SPI alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
