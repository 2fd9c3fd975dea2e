#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Presses the keys of every desktop in the real client and checks what reaches the module.

In a session of its own (tests/desktop_session.py), starts Xvfb, the simulator and the client; for each row
of CASES puts the focus on a control over AT-SPI and presses keys (xdotool): Return and keypad Enter on
the buttons and in the boxes, on an output box, F5 and the access keys. Then checks that the module received
the requests of the row, in order, and nothing else; that no output box changed; and, for an access key of
a setting, that the focus went to its box. Lists every failed row and exits non-zero if there was one.
"""

import contextlib
import dataclasses
import os
import subprocess
import sys
import time

from atspi_check import checked, fresh, start_client, wait_for
from desktop_session import (check_rows, expect_running, focus_client_window, free_port, run_check, start_display,
                             start_simulator)
from input_check import QUIET_SECONDS, Requests

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TOTAL_SECONDS = 150
REFRESH = ""
UPDATE = "PWM1=700&PWM2=12"


@dataclasses.dataclass
class Case:
    name: str
    start: str  # the control that has the focus first, by its description
    keys: list
    commands: list
    focus: str = None  # the control that has the focus at the end, where the keys move it


CASES = [
    Case("Return on Refresh", "Refresh", ["Return"], [REFRESH]),
    Case("keypad Enter on Refresh", "Refresh", ["KP_Enter"], [REFRESH]),
    Case("Return in the address box", "IP", ["Return"], [REFRESH]),
    Case("keypad Enter in the port box", "Port", ["KP_Enter"], [REFRESH]),
    Case("Return in the password box", "Password", ["Return"], [REFRESH]),
    Case("Return on Update", "Update", ["Return"], [UPDATE]),
    Case("keypad Enter on Update", "Update", ["KP_Enter"], [UPDATE]),
    Case("Return in a PWM box", "PWM 1, value", ["Return"], [UPDATE]),
    Case("keypad Enter in a PWM box", "PWM 2, value", ["KP_Enter"], [UPDATE]),
    Case("Return on an output box switches nothing", "output 1", ["Return"], []),
    Case("keypad Enter on an output box switches nothing", "output 1", ["KP_Enter"], []),
    Case("Space on an output box still switches it", "output 1", ["space", "space"], ["Output1=1", "Output1=0"]),
    Case("F5 on an output box", "output 1", ["F5"], [REFRESH]),
    Case("F5 in a PWM box", "PWM 1, value", ["F5"], [REFRESH]),
    Case("Alt+R in a PWM box", "PWM 1, value", ["alt+r"], [REFRESH]),
    Case("Alt+U in the address box", "IP", ["alt+u"], [UPDATE]),
    Case("Alt+I on Update", "Update", ["alt+i"], [], focus="IP"),
    Case("Alt+P on an output box", "output 1", ["alt+p"], [], focus="Port"),
    Case("Alt+W on Refresh, then Return", "Refresh", ["alt+w", "Return"], [REFRESH], focus="Password"),
    # Each command in the order of its keys, a click that Qt would make a moment later among them.
    Case("Alt+R, then Space on an output box", "output 1", ["alt+r", "space", "space"],
         [REFRESH, "Output1=1", "Output1=0"]),
]


def focused(accessible):
    return fresh(accessible).get_state_set().contains(Atspi.StateType.FOCUSED)


def check_session(args, report):
    with contextlib.ExitStack() as stack:
        display = start_display(stack)
        port = free_port()
        requests = Requests(start_simulator(stack, args.simulator, port))
        client, environment, window = start_client(stack, args.client, display)
        Atspi.EditableText.set_text_contents(window.named("Port", Atspi.Role.TEXT), str(port))
        # The keys go to the window that has the focus, and there to the control that has it.
        focus_client_window(environment, args.window.title)
        controls = {"Refresh": window.named("Refresh", Atspi.Role.PUSH_BUTTON),
                    "Update": window.named("Update", Atspi.Role.PUSH_BUTTON),
                    "IP": window.named("IP", Atspi.Role.TEXT), "Port": window.named("Port", Atspi.Role.TEXT),
                    "Password": window.named("Password", Atspi.Role.PASSWORD_TEXT)}
        controls["output 1"] = window.described("output 1")
        # Until the first Refresh the PWM boxes are empty, and say so.
        for n in (1, 2):
            controls[f"PWM {n}, value"] = window.described(f"PWM {n}, value, blank")
        boxes = [window.described(f"output {n}") for n in range(1, 17)]

        def check_row(case):
            # A Refresh writes the module's values into the PWM boxes; each row sends these.
            for box, value in zip(("PWM 1, value", "PWM 2, value"), ("700", "12")):
                Atspi.EditableText.set_text_contents(controls[box], value)
            before = len(requests.since(0))
            ticked = [checked(box) for box in boxes]
            Atspi.Component.grab_focus(controls[case.start])
            wait_for(f"the focus on {case.start}", lambda: focused(controls[case.start]))
            # In one go, a few milliseconds apart: well within the tenth of a second Qt would let an access key wait.
            subprocess.run(["xdotool", "key", *case.keys], env=dict(os.environ, DISPLAY=display), check=True)
            pressed = time.monotonic()
            # A row that sends nothing waits as long as one that sends, for a request that should not come.
            wait_for("every command to be carried out",
                     lambda: len(requests.since(before)) >= len(case.commands) and requests.quiet()
                     and time.monotonic() - pressed > QUIET_SECONDS, len(case.commands) * 2 + 10)
            found = []
            sent = requests.since(before)
            if sent != case.commands:
                found.append(f"sent {sent}, not {case.commands}")
            now = [checked(box) for box in boxes]
            if now != ticked:
                found.append(f"the output boxes went from {ticked} to {now}")
            if case.focus and not focused(controls[case.focus]):
                found.append(f"the focus is not on {case.focus}")
            return found, f"sent {sent}"

        failed = check_rows(CASES, check_row, report, args.verbose)
        expect_running(client)
        return failed, len(CASES)


def main():
    return run_check("keys", __file__, __doc__.splitlines()[0], TOTAL_SECONDS, check_session,
                     "rows of keys pressed what they should")


if __name__ == "__main__":
    sys.exit(main())
