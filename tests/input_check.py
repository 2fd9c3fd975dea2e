#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real client by keys while it waits for a slow module, as a hurried operator does.

In a session of its own (tests/desktop_session.py), starts Xvfb, a simulator that answers every request a
second late and the client; for each row of CASES puts the focus on output 1 or Refresh over AT-SPI and
presses keys (xdotool) at short intervals, Space to switch or press, Tab to move on, while the window
still waits for the answer to the first Space. Then checks that the module received one request per
Space, in the order pressed, each with the state that Space gave its box, and that every box ends as the
module reports. Lists every failed row and exits non-zero if there was one.
"""

import argparse
import contextlib
import dataclasses
import os
import subprocess
import sys
import threading
import time

from atspi_check import checked, fresh, start_client, wait_for
from desktop_session import (CheckFailed, focus_client_window, free_port, run_in_own_session, run_rows, start_display,
                             start_simulator)

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TOTAL_SECONDS = 120
# Between two presses of Space, well within the second the module takes for each answer.
SPACE_SECONDS = 0.3
# Every command has been carried out once no request has come for this long.
QUIET_SECONDS = 2.5


@dataclasses.dataclass
class Case:
    name: str
    start: str  # where the focus is first: output 1, or Refresh
    keys: list
    commands: list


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
            # "GET /current_state.xml?pw=***&Output1=1 -> 200"
            target = line.split(" ")[1] if line.startswith("GET ") else None
            if target:
                with self.lock:
                    self.commands.append(target.split("&", 1)[1])
                    self.last = time.monotonic()

    def since(self, count):
        with self.lock:
            return self.commands[count:]

    def quiet(self):
        with self.lock:
            return time.monotonic() - self.last > QUIET_SECONDS


def press(display, key):
    subprocess.run(["xdotool", "key", key], env=dict(os.environ, DISPLAY=display), check=True)
    if key == "space":
        time.sleep(SPACE_SECONDS)


def check_session(args, report):
    with contextlib.ExitStack() as stack:
        display = start_display(stack)
        port = free_port()
        requests = Requests(start_simulator(stack, args.simulator, port, "--fault", "slow"))
        client, environment, window = start_client(stack, args.client, display)
        Atspi.EditableText.set_text_contents(window.named("Port", Atspi.Role.TEXT), str(port))
        # The keys go to the window that has the focus, and there to the control that has it.
        focus_client_window(environment)
        boxes = {str(n): window.described(f"output {n}") for n in range(1, 4)}
        starts = {"output 1": boxes["1"], "Refresh": window.named("Refresh", Atspi.Role.PUSH_BUTTON)}

        failed = 0
        for case in CASES:
            before = len(requests.since(0))
            Atspi.Component.grab_focus(starts[case.start])
            wait_for(f"the focus on {case.start}",
                     lambda: fresh(starts[case.start]).get_state_set().contains(Atspi.StateType.FOCUSED))
            for key in case.keys:
                press(display, key)
            wait_for("every command to be carried out",
                     lambda: len(requests.since(before)) >= len(case.commands) and requests.quiet(),
                     len(case.commands) * 2 + 10)
            found = []
            sent = requests.since(before)
            if sent != case.commands:
                found.append(f"sent {sent}, not {case.commands}")
            # The module switches what it is told; the last command to each output is its state.
            on = {command[len("Output"):].split("=")[0]: command.endswith("=1") for command in requests.since(0)
                  if command.startswith("Output")}
            shown = {n: checked(boxes[n]) for n in on}
            if shown != on:
                found.append(f"the boxes show {shown}, the module has {on}")
            if found:
                failed += 1
                report(f"{case.name}: {'; '.join(found)}")
            elif args.verbose:
                report(f"{case.name}: sent {sent}")
        if client.poll() is not None:
            raise CheckFailed(f"the client ended with {client.returncode}")
        return failed, len(CASES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", required=True, help="the kalvoro program")
    parser.add_argument("--simulator", required=True, help="the kalvoro-sim program")
    parser.add_argument("--verbose", action="store_true", help="show what was sent for every row")
    args = parser.parse_args()
    return run_in_own_session("input", __file__,
                              lambda: run_rows("input", TOTAL_SECONDS, lambda report: check_session(args, report),
                                               "rows of keys carried out in order"),
                              [args.client, args.simulator])


if __name__ == "__main__":
    sys.exit(main())
