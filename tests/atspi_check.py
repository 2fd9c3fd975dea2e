#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the real client over AT-SPI the way a screen reader does.

On a session bus of its own, starts Xvfb, the simulator and the client with Qt's AT-SPI bridge on;
types the simulator's port and presses Refresh through AT-SPI; then checks that every text of the
module is the name of the label that shows it, that the output and PWM boxes bear the module's names,
that the status line tells and announces the outcome, and that an output found by its name switches.
Lists every failed check and exits non-zero if there was one.
"""

import argparse
import contextlib
import os
import select
import signal
import socket
import subprocess
import sys
import time
import urllib.request
import warnings
import xml.etree.ElementTree as ElementTree

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

SESSION = "KALVORO_ATSPI_REPORT"
START_SECONDS = 20
OUTCOME_SECONDS = 10
TOTAL_SECONDS = 60

# The module's channel groups: element name, what a screen reader calls a channel, channels, and the
# fields that the window shows as labels.
GROUPS = [
    ("DigitalInput", "digital input", 8, ["Name", "Value", "Count"]),
    ("AnalogInput", "analog input", 8, ["Name", "Value", "Measure"]),
    ("Output", "output", 16, ["Name"]),
    ("PWM", "PWM", 2, ["Name"]),
]


class CheckFailed(Exception):
    pass


def out_of_time(signum, frame):
    raise CheckFailed(f"the check took longer than {TOTAL_SECONDS} s")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(what, condition, seconds=OUTCOME_SECONDS):
    """Polls condition while the GLib loop delivers AT-SPI events; returns its value once it holds."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise CheckFailed(f"gave up after {seconds} s waiting for {what}")
        time.sleep(0.05)


def start(stack, command, **options):
    process = subprocess.Popen(command, **options)

    def stop():
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    stack.callback(stop)
    return process


def start_display(stack):
    read_end, write_end = os.pipe()
    start(stack, ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
          pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16) if select.select([read_end], [], [], START_SECONDS)[0] else b""
        if not chunk:
            raise CheckFailed("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def start_simulator(stack, program, port):
    # Steady inputs, so that the document this script reads is the one the client showed.
    simulator = start(stack, [program, "--address", "127.0.0.1", "--port", str(port), "--steady"],
                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if "serving" not in simulator.stdout.readline():
        raise CheckFailed(f"the simulator did not start on port {port}")


def module_document(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/current_state.xml?pw=admin&", timeout=5) as answer:
        return ElementTree.fromstring(answer.read())


def field(document, channel, name):
    return document.find(channel).find(name).text or ""


def application(name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is not None and child.get_name() == name:
            return child
    return None


def descendants(accessible):
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield child
            yield from descendants(child)


def fresh(accessible):
    """The accessible without what the client library cached of it, so that it is read anew."""
    accessible.clear_cache()
    return accessible


def checked(accessible):
    return fresh(accessible).get_state_set().contains(Atspi.StateType.CHECKED)


def do_action(accessible, action):
    with warnings.catch_warnings():
        # Its successor, atspi_action_get_name, is not reachable through GObject introspection.
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [Atspi.Action.get_action_name(accessible, i) for i in range(Atspi.Action.get_n_actions(accessible))]
    if action not in names:
        raise CheckFailed(f"'{accessible.get_name()}' offers no action {action}, only {names}")
    Atspi.Action.do_action(accessible, names.index(action))


class Window:
    """The client's window as AT-SPI shows it: its controls found by what they are or by name and role."""

    def __init__(self, app):
        self.controls = list(descendants(app))
        self.by_description = {control.get_description(): control for control in self.controls}

    def described(self, description):
        if description not in self.by_description:
            raise CheckFailed(f"no control is described as '{description}'")
        return fresh(self.by_description[description])

    def named(self, name, role):
        for control in self.controls:
            if control.get_role() == role and fresh(control).get_name() == name:
                return control
        raise CheckFailed(f"no {role.value_nick} is named '{name}'")


class StatusAnnouncements:
    """The names of the status line that reach AT-SPI as events, as a screen reader hears them."""

    EVENT = "object:property-change:accessible-name"

    def __init__(self, status):
        self.status = status
        self.heard = []
        self.listener = Atspi.EventListener.new(self.hear)
        self.listener.register(self.EVENT)

    # Qt 6.4 sends the changed object with the event rather than its new name, which a screen reader
    # then reads from the object.
    def hear(self, event):
        if event.source == self.status:
            self.heard.append(event.any_data if isinstance(event.any_data, str) else fresh(self.status).get_name())

    def wait_for(self, text):
        wait_for(f"the status line to announce {text}", lambda: text in self.heard)
        self.heard.clear()


def check_session(args, expect):
    """Runs the client against the simulator and checks what AT-SPI tells of it; the texts it read."""
    with contextlib.ExitStack() as stack:
        display = start_display(stack)
        port = free_port()
        start_simulator(stack, args.simulator, port)
        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        client = start(stack, [args.client], env=environment, stderr=subprocess.DEVNULL)

        app = wait_for("the client on the AT-SPI bus", lambda: application(os.path.basename(args.client)),
                       START_SECONDS)
        window = wait_for("the client's window", lambda: Window(app) if app.get_child_count() else None,
                          START_SECONDS)
        status = window.described("status")
        announcements = StatusAnnouncements(status)
        port_box = window.named("Port", Atspi.Role.TEXT)
        refresh = window.named("Refresh", Atspi.Role.PUSH_BUTTON)

        Atspi.EditableText.set_text_contents(port_box, str(port))
        do_action(refresh, "Press")
        announcements.wait_for("Success")
        expect("status line", fresh(status).get_name(), "Success")

        document = module_document(port)
        texts = 0
        for group, words, channels, fields in GROUPS:
            for n in range(1, channels + 1):
                for name in fields:
                    texts += 1
                    description = f"{words} {n}, {name.lower()}"
                    expect(description, window.described(description).get_name(), field(document, group + str(n), name))
        for n in range(1, 17):
            box = window.described(f"output {n}")
            expect(f"output {n}'s box", box.get_name(), field(document, f"Output{n}", "Name"))
            expect(f"output {n}'s box ticked", checked(box), field(document, f"Output{n}", "Value") == "1")
        for n in (1, 2):
            box = window.described(f"PWM {n}, value")
            expect(f"PWM {n}'s box", box.get_name(), field(document, f"PWM{n}", "Name"))
            expect(f"PWM {n}'s value", Atspi.Text.get_text(box, 0, -1), field(document, f"PWM{n}", "Value"))

        # The third output, found by the name the module gives it, switched through its action.
        output3 = window.named(field(document, "Output3", "Name"), Atspi.Role.CHECK_BOX)
        do_action(output3, "Toggle")
        announcements.wait_for("Success")
        expect("output 3 on the module", field(module_document(port), "Output3", "Value"), "1")
        expect("output 3's box ticked", checked(output3), True)

        Atspi.EditableText.set_text_contents(port_box, str(free_port()))
        do_action(refresh, "Press")
        announcements.wait_for("Error")
        expect("status line", fresh(status).get_name(), "Error")

        if client.poll() is not None:
            raise CheckFailed(f"the client ended with {client.returncode}")
        return texts


def check(args):
    failures = []

    def expect(what, heard, expected):
        if heard != expected:
            failures.append(f"{what}: heard '{heard}', expected '{expected}'")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(TOTAL_SECONDS)
    try:
        texts = check_session(args, expect)
        expect("module texts read", texts, 66)
    except CheckFailed as failure:
        failures.append(str(failure))
    for failure in failures:
        print(f"atspi: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"atspi: {texts} module texts, 16 output boxes, 2 PWM boxes and the status line read over AT-SPI; "
          "an output switched by its name")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", required=True, help="the kalvoro program")
    parser.add_argument("--simulator", required=True, help="the kalvoro-sim program")
    args = parser.parse_args()
    for program in (args.client, args.simulator):
        if not os.access(program, os.X_OK):
            print(f"atspi: {program} is not a program; build first", file=sys.stderr)
            return 2
    # A session bus of its own, so that no desktop's screen reader or settings take part. The buses and
    # the services they start talk on stdout and stderr; the check reports on the ones it was given.
    if SESSION not in os.environ:
        report = (os.dup(1), os.dup(2))
        return subprocess.call(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), *sys.argv[1:]],
                               env=dict(os.environ, **{SESSION: "%d,%d" % report}), pass_fds=report,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out, err = (int(fd) for fd in os.environ[SESSION].split(","))
    sys.stdout = os.fdopen(out, "w", buffering=1)
    sys.stderr = os.fdopen(err, "w", buffering=1)
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
