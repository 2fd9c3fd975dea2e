#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real client by keys while it waits for a slow module, as a hurried operator does.

In a session of its own (tests/desktop_session.py), starts Xvfb, a simulator that answers every request a
second late (output 16 refusing to switch on), one that never answers, and the client; for each row of
CASES puts the focus on a control over AT-SPI and presses keys (xdotool) at short intervals, Space to
switch or press, Tab to move on, while the window still waits for the answer to the first Space. Then
checks that the module received one request per Space, in the order pressed, each with what the operator
saw when pressing it, and that every box ends as the module reports. While the window waits for the
module that never answers, it must answer AT-SPI at once; closed while commands wait, as a window manager
closes it at Alt+F4, it must end at once, with nothing more sent. Lists every failed row and exits non-zero if there was one.
"""

import contextlib
import dataclasses
import os
import re
import subprocess
import sys
import threading
import time
import urllib.request

from atspi_check import checked, descendants, fresh, start_client, wait_for, wait_for_status
from desktop_session import (Type, check_rows, close_client_window, command_of, expect_running, focus_client_window,
                             free_port, key_command, logged_request, run_check, start_display, start_simulator)

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

TOTAL_SECONDS = 180
# Between two presses of Space, well within the second the module takes for each answer.
SPACE_SECONDS = 0.3
# Every command has been carried out once no request has come for this long.
QUIET_SECONDS = 2.5
# Far less than a wait for the module, however busy the machine.
ANSWER_SECONDS = 1.0
LOCKED = 16


@dataclasses.dataclass
class Case:
    name: str
    start: str  # where the focus is first: output 1, Refresh or PWM 1
    keys: list
    commands: list  # each a pattern the command of a request must match, in order
    elsewhere: list = dataclasses.field(default_factory=list)  # what another client has the module do first
    shows: dict = dataclasses.field(default_factory=dict)  # what a PWM box shows at the end



CASES = [
    Case("tick 1, 2 and 3", "output 1", ["space", "Tab", "space", "Tab", "space"], ["Output1=1", "Output2=1", "Output3=1"]),
    Case("untick 1, 2 and 3", "output 1", ["space", "Tab", "space", "Tab", "space"],
         ["Output1=0", "Output2=0", "Output3=0"]),
    Case("during a Refresh, tick 1 and then 2", "Refresh", ["space", "Tab", "space", "Tab", "space"],
         ["", "Output1=1", "Output2=1"]),
    Case("during a Refresh, untick 1 and tick it again", "Refresh", ["space", "Tab", "space", "space"],
         ["", "Output1=0", "Output1=1"]),
    Case("during a Refresh, untick 1 and Refresh", "Refresh", ["space", "Tab", "space", "shift+Tab", "space"],
         ["", "Output1=0", ""]),
    # Another client has switched output 1 on: the Refresh's answer ticks its box before the Space's turn.
    Case("during a Refresh, tick 1, which another client has switched on meanwhile", "Refresh",
         ["space", "Tab", "space"], ["", "Output1=1"], elsewhere=["Output1=1"]),
    Case("during a Refresh, tick and untick an output the module refuses", "Refresh",
         ["space"] + ["Tab"] * LOCKED + ["space", "space"], ["", f"Output{LOCKED}=1", f"Output{LOCKED}=0"]),
    # The value typed, not the module's, which the Refresh's answer writes into the box before Update's turn.
    # Tab wraps from Update to the address box: Refresh is six Tabs on from PWM 1, Update four back from it.
    Case("a PWM value typed, Refresh, and Update while the box still shows it", "PWM 1",
         ["ctrl+a", Type("300"), *["Tab"] * 6, "space", *["shift+Tab"] * 4, "space"],
         ["", r"PWM1=300&PWM2=\d+"], shows={"PWM 1": "300"}),
]


class Requests:
    """What the simulator was asked for, from its log: the command of each request, in order."""

    def __init__(self, simulator):
        self.lock = threading.Lock()
        self.commands = []
        self.last = time.monotonic()
        threading.Thread(target=self.read, args=(simulator.stdout,), daemon=True).start()

    def read(self, log):
        for line in log:
            if request := logged_request(line):
                with self.lock:
                    self.commands.append(command_of(request[0]))
                    self.last = time.monotonic()

    def count(self):
        with self.lock:
            return len(self.commands)

    def since(self, count):
        with self.lock:
            return self.commands[count:]

    def quiet(self):
        with self.lock:
            return time.monotonic() - self.last > QUIET_SECONDS


def press(display, key):
    # A hurried operator: text typed fast, each key right after the one before, a pause only after Space.
    subprocess.run(key_command(key, 50), env=dict(os.environ, DISPLAY=display), check=True)
    if key == "space":
        time.sleep(SPACE_SECONDS)


def ask_module(port, command):
    """What another client has the module do, answered once the module has done it."""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/current_state.xml?pw=admin&{command}", timeout=10):
        pass


def answers_at_once(what, read, report):
    """Whether the window answers an AT-SPI read at once; reports the time it took otherwise."""
    began = time.monotonic()
    try:
        read()
    except GLib.Error as error:
        report(f"{what} failed after {time.monotonic() - began:.1f} s: {error.message}")
        return False
    took = time.monotonic() - began
    if took > ANSWER_SECONDS:
        report(f"{what} took {took:.1f} s")
        return False
    return True


def keys_row(case, display, requests, port, window, starts, boxes):
    """One row of CASES: what was wrong, and what was sent."""
    for command in case.elsewhere:
        ask_module(port, command)
    wait_for("the module's answers", requests.quiet, QUIET_SECONDS * 2)
    before = requests.count()
    start = starts[case.start]()
    Atspi.Component.grab_focus(start)
    wait_for(f"the focus on {case.start}", lambda: fresh(start).get_state_set().contains(Atspi.StateType.FOCUSED))
    for key in case.keys:
        press(display, key)
    wait_for("every command to be carried out",
             lambda: len(requests.since(before)) >= len(case.commands) and requests.quiet(),
             len(case.commands) * 2 + 10)
    found = []
    sent = requests.since(before)
    if len(sent) != len(case.commands) or not all(map(re.fullmatch, case.commands, sent)):
        found.append(f"sent {sent}, not {case.commands}")
    # The module switches what it is told, output 16 only off; the last command to each output is its state.
    on = {command[len("Output"):].split("=")[0]: command.endswith("=1") and command != f"Output{LOCKED}=1"
          for command in requests.since(0) if command.startswith("Output")}
    shown = {n: checked(boxes[n]) for n in on}
    if shown != on:
        found.append(f"the boxes show {shown}, the module has {on}")
    for box, text in case.shows.items():
        if (value := Atspi.Text.get_text(fresh(window.described(f"{box}, value")), 0, -1)) != text:
            found.append(f"{box} shows {value}, not {text}")
    return found, f"sent {sent}"


def waits_alive(display, port_box, refresh, status, error, silent_port, port, report, verbose):
    """A Refresh of a module that never answers: the window reads at once over AT-SPI while it waits. Whether
    the row failed."""
    name = "a module that never answers: the window is read over AT-SPI while it waits"
    Atspi.EditableText.set_text_contents(port_box, str(silent_port))
    Atspi.Component.grab_focus(refresh)
    press(display, "space")
    time.sleep(1.5)
    alive = answers_at_once(f"{name}: reading the status line", lambda: fresh(status).get_name(), report)
    alive = answers_at_once(f"{name}: reading the window", lambda: [fresh(c).get_name() for c in
                                                                     descendants(fresh(status).get_parent())],
                            report) and alive
    wait_for_status(status, error, 15)
    Atspi.EditableText.set_text_contents(port_box, str(port))
    if alive and verbose:
        report(f"{name}: read at once")
    return not alive


def closes_at_once(display, environment, title, client, requests, refresh, report):
    """Closing the window, as Alt+F4 does, while a Refresh waits and a switch waits its turn: the client ends
    with status 0 and sends nothing more. Whether the row failed."""
    name = "the window closed while commands wait"
    Atspi.Component.grab_focus(refresh)
    wait_for("the focus on Refresh", lambda: fresh(refresh).get_state_set().contains(Atspi.StateType.FOCUSED))
    before = requests.count()
    for key in ["space", "Tab", "space"]:
        press(display, key)
    closed = time.monotonic()
    close_client_window(environment, title)
    try:
        status = client.wait(10)
    except subprocess.TimeoutExpired:
        report(f"{name}: the client still runs 10 s after")
        return True
    took = time.monotonic() - closed
    wait_for("the module to go quiet", requests.quiet, QUIET_SECONDS * 3)
    found = []
    if status != 0:
        found.append(f"the client ended with {status}")
    # The slow module may not log the Refresh it was abandoned in.
    if (sent := requests.since(before)) not in ([], [""]):
        found.append(f"sent {sent}, not only the Refresh")
    if found:
        report(f"{name}: {'; '.join(found)}")
    print(f"input: {name}: the client ended {took:.2f} s after the keys", file=sys.stderr)
    return bool(found)


def check_session(args, report):
    with contextlib.ExitStack() as stack:
        display = start_display(stack)
        port, silent_port = free_port(), free_port()
        requests = Requests(start_simulator(stack, args.simulator, port, "--fault", "slow",
                                            "--lock-output", str(LOCKED)))
        start_simulator(stack, args.simulator, silent_port, "--fault", "silent")
        client, environment, window = start_client(stack, args.client, display)
        port_box = window.named("Port", Atspi.Role.TEXT)
        Atspi.EditableText.set_text_contents(port_box, str(port))
        # The keys go to the window that has the focus, and there to the control that has it.
        focus_client_window(environment, args.window.title)
        boxes = {str(n): window.described(f"output {n}") for n in range(1, 17)}
        refresh = window.named("Refresh", Atspi.Role.PUSH_BUTTON)
        # A PWM box is described as blank until the first answer fills it.
        starts = {"output 1": lambda: boxes["1"], "Refresh": lambda: refresh,
                  "PWM 1": lambda: window.described("PWM 1, value")}
        status = window.described("status")

        failed = check_rows(CASES, lambda case: keys_row(case, display, requests, port, window, starts, boxes),
                            report, args.verbose)
        failed += waits_alive(display, port_box, refresh, status, args.window.statuses["error"], silent_port, port,
                              report, args.verbose)
        expect_running(client)
        failed += closes_at_once(display, environment, args.window.title, client, requests, refresh, report)
        return failed, len(CASES) + 2


def main():
    return run_check("input", __file__, __doc__.splitlines()[0], TOTAL_SECONDS, check_session,
                     "rows of keys carried out in order")


if __name__ == "__main__":
    sys.exit(main())
