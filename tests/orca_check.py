#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Listens to the real client through Orca, the screen reader, as a blind operator hears it.

On a session bus of its own, starts Xvfb, the simulator (output 2 refusing to switch) and Orca with its
settings in a private home and its speech written to its debug file; starts the client, drives it with key
presses only (xdotool), and after each row of CASES checks what Orca spoke: what must be heard, in order,
and what must never be. Lists every failed row with what was spoken and exits non-zero if there was one.
"""

import argparse
import contextlib
import dataclasses
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from desktop_session import (START_SECONDS, CheckFailed, free_port, run_on_own_session_bus, start, start_display,
                             start_simulator)

TOTAL_SECONDS = 100
# Orca has spoken all a row gives rise to once it has been silent this long.
QUIET_SECONDS = 1.2
ROW_SECONDS = 15
PASSWORD = "admin"
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?(?:\{.*\})?$")


@dataclasses.dataclass
class Type:
    text: str


@dataclasses.dataclass
class Case:
    name: str
    keys: list
    hear: list = dataclasses.field(default_factory=list)  # each in an utterance, in this order; a tuple is
    # the words of different Orca releases for one thing, any of which will do
    never: list = dataclasses.field(default_factory=list)  # in no utterance
    unsaid: list = dataclasses.field(default_factory=list)  # no utterance is exactly this
    ends_checked: bool = None  # what the last utterance of a box's state tells


def cases(port, closed_port):
    # The window opens with the focus in the address box. Tab walks the settings, Refresh, outputs 1-16,
    # PWM 1, PWM 2 and Update, and wraps.
    return [
        Case("the address box is read whole", [], hear=["IP text", "127.0.0.1"]),
        Case("the port box is read whole", ["Tab"], hear=["Port text", "7171"]),
        Case("the simulator's port typed", ["ctrl+a", Type(str(port))]),
        Case("the password box tells its mask, not the password", ["Tab"], hear=["Password password text"],
             never=[PASSWORD]),
        Case("typing a password echoes the mask", ["ctrl+a", Type(PASSWORD)], hear=["●"], never=[PASSWORD],
             unsaid=list(PASSWORD)),
        Case("deleting from it echoes the mask", ["BackSpace", Type(PASSWORD[-1])], hear=["●"], never=[PASSWORD],
             unsaid=list(PASSWORD)),
        Case("Refresh announces Success where the focus stays", ["Tab", "space"],
             hear=[("Refresh push button", "Refresh button"), "Success"]),
        Case("a switch the module accepts ends checked", ["Tab", "space"], hear=["Pump check box", "Success"],
             ends_checked=True),
        Case("a switch the module refuses ends not checked", ["Tab", "space"], hear=["Fan check box", "Success"],
             ends_checked=False),
        Case("a PWM box is read whole", ["Tab"] * 15, hear=["Dimmer text", "512"]),
        Case("an out-of-range PWM value is announced", ["ctrl+a", Type("2000"), "Tab", "Tab", "space"],
             hear=["Dimmer Value Should be Between 0 and 1023"]),
        Case("and again on the next Update", ["space"], hear=["Dimmer Value Should be Between 0 and 1023"]),
        Case("an empty PWM box is announced", ["shift+Tab", "shift+Tab", "ctrl+a", "BackSpace", "Tab", "Tab", "space"],
             hear=["Empty field(s)."]),
        Case("an empty box tells it is empty", ["shift+Tab", "shift+Tab"], hear=["Dimmer text", "blank"]),
        Case("a Refresh that fails announces Error",
             ["Tab", "Tab", "Tab", "Tab", "ctrl+a", Type(str(closed_port)), "Tab", "Tab", "space"], hear=["Error"]),
    ]


class Speech:
    """What Orca spoke, read from its debug file."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def new_utterances(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as log:
                log.seek(self.offset)
                text = log.read()
        except FileNotFoundError:
            return []
        complete = text.rfind("\n") + 1
        self.offset += len(text[:complete].encode("utf-8", errors="replace"))
        return [match.group(1) for line in text[:complete].splitlines() if (match := SPOKEN.search(line))]

    def wait_for(self, what, condition, seconds=ROW_SECONDS):
        heard = []
        deadline = time.monotonic() + seconds
        while not condition(heard):
            if time.monotonic() > deadline:
                raise CheckFailed(f"gave up after {seconds} s waiting for {what}; heard {heard}")
            time.sleep(0.1)
            heard += self.new_utterances()
        return heard

    def until_quiet(self):
        heard = []
        last = time.monotonic()
        deadline = last + ROW_SECONDS
        while time.monotonic() - last < QUIET_SECONDS and time.monotonic() < deadline:
            time.sleep(0.1)
            fresh = self.new_utterances()
            if fresh:
                heard += fresh
                last = time.monotonic()
        return heard


def press(display, keys):
    environment = dict(os.environ, DISPLAY=display)
    for key in keys:
        command = ["xdotool", "type", "--delay", "120", key.text] if isinstance(key, Type) else ["xdotool", "key", key]
        subprocess.run(command, env=environment, check=True)
        time.sleep(0.15)


def in_order(heard, phrases):
    position = 0
    for phrase in phrases:
        wordings = phrase if isinstance(phrase, tuple) else (phrase,)
        while position < len(heard) and not any(wording in heard[position] for wording in wordings):
            position += 1
        if position == len(heard):
            return False
        position += 1
    return True


def faults(case, heard):
    found = []
    if not in_order(heard, case.hear):
        found.append(f"did not hear {case.hear} in that order")
    found += [f"heard '{phrase}'" for phrase in case.never if any(phrase in said for said in heard)]
    found += [f"heard '{said}' alone" for said in heard if said.strip() in case.unsaid]
    if case.ends_checked is not None:
        states = [said for said in heard if "checked" in said]
        if not states:
            found.append("heard no state of the box")
        elif ("not checked" not in states[-1]) != case.ends_checked:
            found.append(f"ended on '{states[-1]}'")
    return found


def check_session(args, report):
    with contextlib.ExitStack() as stack, tempfile.TemporaryDirectory(prefix="kalvoro-orca-") as home:
        display = start_display(stack)
        port = free_port()
        start_simulator(stack, args.simulator, port, "--lock-output", "2")
        # Orca keeps its settings and everything the desktop's libraries write in the private home.
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                           XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                           XDG_RUNTIME_DIR=runtime)
        speech = Speech(os.path.join(home, "orca-debug.txt"))
        settings = os.path.join(home, "orca")
        os.mkdir(settings)
        # Orca runs the customizations of its settings folder at start; it writes its debug file in blocks.
        with open(os.path.join(settings, "orca-customizations.py"), "w") as customizations:
            customizations.write("import orca.debug\norca.debug.debugFile.reconfigure(line_buffering=True)\n")
        orca = start(stack, ["orca", "--debug-file", speech.path, "--user-prefs", settings], env=environment,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        speech.wait_for("Orca to start", lambda heard: "Screen reader on." in heard or orca.poll() is not None,
                        START_SECONDS)
        if orca.poll() is not None:
            raise CheckFailed("Orca ended at once: it does not start while another Orca of this user runs, and "
                              "this check never replaces one; close it and run the check again")

        client = start(stack, [args.client], env=dict(environment, QT_QPA_PLATFORM="xcb"), stderr=subprocess.DEVNULL)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Kalvoro HTTP$"], env=environment,
                                capture_output=True, text=True, timeout=START_SECONDS, check=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=environment, check=True,
                       timeout=START_SECONDS)

        failed = 0
        rows = cases(port, free_port())
        for case in rows:
            press(display, case.keys)
            heard = speech.until_quiet()
            found = faults(case, heard)
            if found:
                failed += 1
                report(f"{case.name}: {'; '.join(found)}; heard {heard}")
            elif args.verbose:
                report(f"{case.name}: heard {heard}")
        if client.poll() is not None:
            raise CheckFailed(f"the client ended with {client.returncode}")
        return failed, len(rows)


def check(args):
    def out_of_time(signum, frame):
        raise CheckFailed(f"the check took longer than {TOTAL_SECONDS} s")

    def report(line):
        print(f"orca: {line}", file=sys.stderr)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(TOTAL_SECONDS)
    try:
        failed, rows = check_session(args, report)
    except (CheckFailed, subprocess.SubprocessError) as failure:
        report(str(failure))
        return 1
    if failed:
        return 1
    print(f"orca: {rows} rows heard as they should be")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", required=True, help="the kalvoro program")
    parser.add_argument("--simulator", required=True, help="the kalvoro-sim program")
    parser.add_argument("--verbose", action="store_true", default=bool(os.environ.get("KALVORO_ORCA_VERBOSE")),
                        help="show what Orca spoke for every row (also with KALVORO_ORCA_VERBOSE set)")
    args = parser.parse_args()
    return run_on_own_session_bus("orca", __file__, lambda: check(args), [args.client, args.simulator])


if __name__ == "__main__":
    sys.exit(main())
