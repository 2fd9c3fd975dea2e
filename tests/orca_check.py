#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Listens to the real client through Orca, the screen reader, as a blind operator hears it.

In a PID namespace, on a session bus and in a private home of its own, starts Xvfb, the simulator
(output 2 refusing to switch), a speech-dispatcher that makes no sound, and Orca with its speech written
to its debug file; starts the client, drives it with key presses only (xdotool), and after each row of
CASES checks what Orca spoke: what must be heard, in order, and what must never be. Lists every failed
row with what was spoken and exits non-zero if there was one.
"""

import contextlib
import dataclasses
import os
import re
import socket
import subprocess
import sys
import time

from desktop_session import (START_SECONDS, CheckFailed, LogTail, Type, check_rows, expect_running, focus_client_window,
                             free_port, press, run_check, start, start_display, start_simulator)

TOTAL_SECONDS = 200
# Orca has spoken all a row gives rise to once it has been silent this long.
QUIET_SECONDS = 1.2
ROW_SECONDS = 15
PASSWORD = "admin"
# Orca writes a voice after what it speaks, or a list of them for what it speaks of flat review.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?(?:\{.*\}|\[.*\])?$")
# Orca speaks to a synthesizer that says nothing (the command true), with ALSA's null device as its
# audio, since speech-dispatcher does not start without a module that opens one: the check reads Orca's
# debug file, and no voice, synthesizer or sound server of the machine takes part.
SPEECH_DISPATCHER_FILES = {
    "speechd.conf": 'DisableAutoSpawn\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                    'AddModule "silent" "sd_generic" "silent.conf"\nDefaultModule "silent"\n',
    "modules/silent.conf": 'GenericExecuteSynth "true"\nAddVoice "en" "MALE1" "silent"\n',
}


@dataclasses.dataclass
class Case:
    name: str
    keys: list
    hear: list = dataclasses.field(default_factory=list)  # each in an utterance, in this order; a tuple is
    # the words of different Orca releases for one thing, any of which will do
    never: list = dataclasses.field(default_factory=list)  # in no utterance
    unsaid: list = dataclasses.field(default_factory=list)  # no utterance is exactly this
    once: list = dataclasses.field(default_factory=list)  # in exactly one utterance
    tick: bool = None  # what the first utterance of a box's state after the keys tells: the operator's tick
    ends_checked: bool = None  # what the last utterance of a box's state tells; after the outcome it is
    # told once at most
    until: str = None  # the row lasts until this is heard, however long Orca is silent before it
    changes: str = None  # a pattern whose group, heard at least twice, was last heard otherwise than first
    # Each key only once Orca has said what the one before gave: a key pressed while Orca is busy with
    # flat review reaches the window instead, where an arrow moves the focus.
    one_by_one: bool = False


TIME = re.compile(r"\d:\d\d")


def cases(window, port, closed_port, silent_port, slow_port):
    # The window opens with the focus in the address box. Tab walks the settings, Refresh, outputs 1-16,
    # PWM 1, PWM 2 and Update, and wraps.
    success, error, refused = window.statuses["success"], window.statuses["error"], window.reasons["refused"]
    out_of_range = f"\u2068Dimmer\u2069{window.statuses['out_of_range']}"
    no_answer = window.reasons["no_answer"]
    return [
        Case("the address box is read whole", [], hear=[f"{window.title} frame", "IP text", "127.0.0.1"]),
        Case("the port box is read whole, once, and the address box left without a word", ["Tab"],
             hear=["Port text", "7171"], once=["7171"], never=["unselected"]),
        Case("the simulator's port typed", ["ctrl+a", Type(str(port))]),
        Case("the password box tells its mask, not the password", ["Tab"], hear=["Password password text"],
             never=[PASSWORD]),
        Case("typing a password echoes the mask", ["ctrl+a", Type(PASSWORD)], hear=["●"], never=[PASSWORD],
             unsaid=list(PASSWORD)),
        Case("deleting from it echoes the mask", ["BackSpace", Type(PASSWORD[-1])], hear=["●"], never=[PASSWORD],
             unsaid=list(PASSWORD)),
        Case("Refresh announces Success where the focus stays", ["Tab", "space"],
             hear=[("Refresh push button", "Refresh button"), success]),
        Case("where am I tells the window", ["Insert+KP_Enter"], hear=[window.title]),
        Case("and, asked twice, its status", ["Insert+KP_Enter", "Insert+KP_Enter"],
             hear=[("statusbar", "status bar"), success]),
        Case("a switch the module accepts is heard ticked, then its outcome", ["Tab", "space"],
             hear=["Pump check box", "checked", success], tick=True, ends_checked=True),
        Case("a switch the module refuses ends not checked", ["Tab", "space"], hear=["Fan check box", success],
             ends_checked=False),
        # Flat review from the box of output 2: its row of the window, whose last value is analog input 2's.
        Case("flat review tells a value and, asked, what it is", ["KP_Up"] + ["KP_Right"] * 8 + ["Insert+KP_Begin"],
             hear=["2 Fan", "Room", "analog input 2, value"], one_by_one=True),
        Case("flat review reads the values of the latest answer", ["KP_Up", "space", "KP_Up"],
             changes=r"Room (\S+) °C", one_by_one=True),
        Case("a PWM box is read whole", ["Tab"] * 15, hear=["Dimmer text", "512"]),
        Case("an out-of-range PWM value is announced", ["ctrl+a", Type("2000"), "Tab", "Tab", "space"],
             hear=[out_of_range]),
        Case("and again on the next Update", ["space"], hear=[out_of_range]),
        Case("an empty PWM box is announced", ["shift+Tab", "shift+Tab", "ctrl+a", "BackSpace", "Tab", "Tab", "space"],
             hear=[window.statuses["empty_fields"]]),
        Case("an empty box tells it is empty", ["shift+Tab", "shift+Tab"], hear=["Dimmer text", "blank"]),
        Case("a Refresh that fails announces Error",
             ["Tab", "Tab", "Tab", "Tab", "ctrl+a", Type(str(closed_port)), "Tab", "Tab", "space"],
             hear=[error, refused]),
        Case("the status bar command tells the Error with its reason, once", ["Insert+KP_Enter", "Insert+KP_Enter"],
             hear=[("statusbar", "status bar"), error, refused], once=[refused]),
        # Orca's own commands are answered while the window waits, the wait is told once, and its end once.
        Case("a module that never answers: the wait is heard once, Orca's clock meanwhile, the Error once",
             ["shift+Tab", "shift+Tab", "ctrl+a", Type(str(silent_port)), "Tab", "Tab", "space", "Insert+t"],
             hear=[TIME, window.statuses["connecting"], error, no_answer],
             once=[window.statuses["connecting"], no_answer], until=no_answer),
        Case("a switch a slow module refuses: the tick at once, then the outcome ending on the module's state",
             ["shift+Tab", "shift+Tab", "ctrl+a", Type(str(slow_port)), "Tab", "Tab", "Tab", "Tab", "space"],
             hear=["Fan check box", "checked", success], tick=True, ends_checked=False, until=success),
    ]


def spoken(line):
    """What Orca spoke, from a line of its debug file; None for another line."""
    match = SPOKEN.search(line)
    return match.group(1) if match else None


def in_order(heard, phrases):
    """Whether each phrase, or one of a tuple's wordings, was heard after the one before it: later in the
    same utterance, as one Orca says it, or in a later one, as another does."""
    spoken = "\n".join(heard)
    position = 0
    for phrase in phrases:
        if isinstance(phrase, re.Pattern):
            match = phrase.search(spoken, position)
            if not match:
                return False
            position = match.end()
            continue
        found = [(at, len(wording)) for wording in (phrase if isinstance(phrase, tuple) else (phrase,))
                 if (at := spoken.find(wording, position)) >= 0]
        if not found:
            return False
        at, length = min(found)
        position = at + length
    return True


def faults(case, heard, success):
    found = []
    if not in_order(heard, case.hear):
        found.append(f"did not hear {case.hear} in that order")
    found += [f"heard '{phrase}'" for phrase in case.never if any(phrase in said for said in heard)]
    found += [f"heard '{said}' alone" for said in heard if said.strip() in case.unsaid]
    found += [f"heard '{phrase}' {count} times" for phrase in case.once
              if (count := sum(phrase in said for said in heard)) != 1]
    if case.changes:
        values = [match.group(1) for said in heard if (match := re.search(case.changes, said))]
        if len(values) < 2 or values[-1] == values[0]:
            found.append(f"heard {values} for {case.changes}")
    if case.tick is not None or case.ends_checked is not None:
        # From the key that switches on, and not as the box took the focus.
        pressed = next((i for i, said in enumerate(heard) if said.startswith("space")), len(heard))
        states = [said for said in heard[pressed:] if "checked" in said]
        outcome = next((i for i, said in enumerate(heard) if success in said), len(heard))
        told_after = [said for said in heard[outcome + 1:] if "checked" in said]
        if not states:
            found.append("heard no state of the box after the key")
        elif case.tick is not None and ("not checked" not in states[0]) != case.tick:
            found.append(f"heard the tick as '{states[0]}'")
        elif case.ends_checked is not None and ("not checked" not in states[-1]) != case.ends_checked:
            found.append(f"ended on '{states[-1]}'")
        if len(told_after) > 1:
            found.append(f"heard the box's end state {len(told_after)} times after the outcome")
    return found


def last_line(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            lines = file.read().split("\n")
    except FileNotFoundError:
        return ""
    return next((line for line in reversed(lines) if line.strip()), "")


def listening(path):
    with socket.socket(socket.AF_UNIX) as probe:
        try:
            probe.connect(path)
        except OSError:
            return False
    return True


def start_speech_dispatcher(stack, environment):
    """Starts a speech-dispatcher of the check's own, configured in the private home and listening in the
    private runtime folder; returns its address for Orca."""
    folder = os.path.join(environment["XDG_CONFIG_HOME"], "speech-dispatcher")
    for name, text in SPEECH_DISPATCHER_FILES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(text)
    socket_path = os.path.join(environment["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
    os.makedirs(os.path.dirname(socket_path))
    logs = os.path.join(environment["HOME"], "speech-dispatcher-logs")
    os.mkdir(logs)
    server = start(stack, ["speech-dispatcher", "--run-single", "--config-dir", folder, "--log-dir", logs,
                           "--communication-method", "unix_socket", "--socket-path", socket_path, "--timeout", "0"],
                   env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + START_SECONDS
    while not listening(socket_path):
        if server.poll() is not None or time.monotonic() > deadline:
            raise CheckFailed("speech-dispatcher did not start: "
                              + last_line(os.path.join(logs, "speech-dispatcher.log")))
        time.sleep(0.05)
    return "unix_socket:" + socket_path


def check_session(args, report):
    with contextlib.ExitStack() as stack:
        display = start_display(stack)
        port = free_port()
        # Inputs that change with every answer, so that a value read anew can be told from an old one.
        start_simulator(stack, args.simulator, port, "--lock-output", "2", steady=False)
        silent_port, slow_port = free_port(), free_port()
        start_simulator(stack, args.simulator, silent_port, "--fault", "silent")
        start_simulator(stack, args.simulator, slow_port, "--fault", "slow", "--lock-output", "2")
        # Orca and speech-dispatcher keep their settings in the session's private home.
        home = os.environ["HOME"]
        environment = dict(os.environ, DISPLAY=display)
        environment["SPEECHD_ADDRESS"] = start_speech_dispatcher(stack, environment)
        speech = LogTail(os.path.join(home, "orca-debug.txt"), spoken)
        settings = os.path.join(home, "orca")
        os.mkdir(settings)
        # Orca runs the customizations of its settings folder at start; it writes its debug file in blocks.
        with open(os.path.join(settings, "orca-customizations.py"), "w") as customizations:
            customizations.write("import orca.debug\norca.debug.debugFile.reconfigure(line_buffering=True)\n")
        output = os.path.join(home, "orca-output.txt")
        with open(output, "w") as orca_output:
            orca = start(stack, ["orca", "--debug-file", speech.path, "--user-prefs", settings], env=environment,
                         stdout=orca_output, stderr=subprocess.STDOUT)
        speech.wait_for("Orca to start", lambda heard: "Screen reader on." in heard or orca.poll() is not None,
                        START_SECONDS)
        if orca.poll() is not None:
            raise CheckFailed(f"Orca ended at once, with status {orca.returncode}: {last_line(output)}")

        client = start(stack, [args.client], env=dict(environment, QT_QPA_PLATFORM="xcb"), stderr=subprocess.DEVNULL)
        focus_client_window(environment, args.window.title)

        def check_row(case):
            heard = []
            for keys in [[key] for key in case.keys] if case.one_by_one else [case.keys]:
                press(keys, environment)
                if case.until:
                    heard += speech.wait_for(case.until, lambda said: any(case.until in line for line in said),
                                             ROW_SECONDS)
                heard += speech.until_quiet(QUIET_SECONDS, ROW_SECONDS)
            return faults(case, heard, args.window.statuses["success"]), f"heard {heard}"

        rows = cases(args.window, port, free_port(), silent_port, slow_port)
        failed = check_rows(rows, check_row, report, args.verbose)
        expect_running(client)
        return failed, len(rows)


def main():
    return run_check("orca", __file__, __doc__.splitlines()[0], TOTAL_SECONDS, check_session,
                     "rows heard as they should be", needs={"orca": "orca", "speech-dispatcher": "speech-dispatcher"},
                     verbose_variable="KALVORO_ORCA_VERBOSE")


if __name__ == "__main__":
    sys.exit(main())
