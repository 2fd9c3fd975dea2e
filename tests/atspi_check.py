#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the real client over AT-SPI the way a screen reader does.

On a session bus of its own, starts Xvfb, the simulator and the client with Qt's AT-SPI bridge on;
types the simulator's port and presses Refresh through AT-SPI; then checks that every text of the
module is the name of the label that shows it, that the output and PWM boxes bear the module's names,
that the status line tells the outcome, and that an output found by its name switches. What a screen
reader speaks of it is tests/orca_check.py's to hear. Lists every failed check and exits non-zero if
there was one.
"""

import contextlib
import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import time
import urllib.request
import warnings
import xml.etree.ElementTree as ElementTree

import gi

from desktop_session import (START_SECONDS, CheckFailed, desktop_arguments, expect_running, free_port,
                             run_in_own_session, start, start_display, start_simulator)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

OUTCOME_SECONDS = 10
TOTAL_SECONDS = 60


def channel_groups(table):
    """The channel groups by element name, as the client's channel table gives them."""
    with open(table, encoding="utf-8") as file:
        return {group["element"]: group for group in json.load(file)}


def out_of_time(signum, frame):
    raise CheckFailed(f"the check took longer than {TOTAL_SECONDS} s")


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


def module_document(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/current_state.xml?pw=admin&", timeout=5) as answer:
        return ElementTree.fromstring(answer.read())


def field(document, channel, name):
    return document.find(channel).find(name).text or ""


def start_stand_in(stack, document):
    """A module of the check's own on a free loopback port, answering every request with `document`;
    its port."""
    body = ElementTree.tostring(document, encoding="utf-8")

    class Answer(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    stack.callback(thread.join)
    stack.callback(server.server_close)
    stack.callback(server.shutdown)
    return server.server_address[1]


def with_names_holding_keys(document):
    """The document with operators' names that hold another channel's key: digital input 1 "PWM1 alarm",
    digital input 3 "Output1 feedback" and on, output 1 off; the digital inputs first, so that the names
    stand before the channels they name."""
    inputs = [channel for channel in document if channel.tag.startswith("DigitalInput")]
    for channel in inputs:
        document.remove(channel)
    document[0:0] = inputs
    document.find("DigitalInput1").find("Name").text = "PWM1 alarm"
    document.find("DigitalInput3").find("Name").text = "Output1 feedback"
    document.find("DigitalInput3").find("Value").text = "1"
    document.find("Output1").find("Value").text = "0"
    return document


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
        # An empty edit box adds that it is blank to its description; read them anew once it may have filled.
        if description not in self.by_description:
            self.by_description = {fresh(control).get_description(): control for control in self.controls}
        if description not in self.by_description:
            raise CheckFailed(f"no control is described as '{description}'")
        return fresh(self.by_description[description])

    def named(self, name, role):
        for control in self.controls:
            if control.get_role() == role and fresh(control).get_name() == name:
                return control
        raise CheckFailed(f"no {role.value_nick} is named '{name}'")


def start_client(stack, program, display):
    """Starts the client with Qt's AT-SPI bridge on; its process, its environment and its window."""
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    client = start(stack, [program], env=environment, stderr=subprocess.DEVNULL)
    app = wait_for("the client on the AT-SPI bus", lambda: application(os.path.basename(program)), START_SECONDS)
    window = wait_for("the client's window", lambda: Window(app) if app.get_child_count() else None, START_SECONDS)
    return client, environment, window


def status_reads(status, text):
    """Whether the status line reads the text; an Error's name goes on with its reason."""
    name = fresh(status).get_name()
    return name == text or name.startswith(text + ". ")


def wait_for_status(status, text, seconds=OUTCOME_SECONDS):
    wait_for(f"the status line to read {text}", lambda: status_reads(status, text), seconds)


def check_session(args, expect):
    """Runs the client against the simulator and checks what AT-SPI tells of it; the texts it read."""
    with contextlib.ExitStack() as stack:
        display = start_display(stack)
        port = free_port()
        start_simulator(stack, args.simulator, port)
        client, _, window = start_client(stack, args.client, display)
        status = window.described("status")
        port_box = window.named("Port", Atspi.Role.TEXT)
        refresh = window.named("Refresh", Atspi.Role.PUSH_BUTTON)
        # The factory password's five letters, as the box shows them.
        password = window.named("Password", Atspi.Role.PASSWORD_TEXT)
        expect("the password box's text", Atspi.Text.get_text(password, 0, -1), "\u25cf" * 5)

        success, error = args.window.statuses["success"], args.window.statuses["error"]
        Atspi.EditableText.set_text_contents(port_box, str(port))
        do_action(refresh, "Press")
        wait_for_status(status, success)

        document = module_document(port)
        groups = channel_groups(args.channels)
        texts = 0
        # Every caption is a label named by the module's text it shows.
        for group in groups.values():
            for n in range(1, group["channels"] + 1):
                for name in (f["element"] for f in group["fields"] if f["property"] == "caption"):
                    texts += 1
                    description = f"{group['kind']} {n}, {name.lower()}"
                    expect(description, window.described(description).get_name(),
                           field(document, group["element"] + str(n), name))
        for n in range(1, groups["Output"]["channels"] + 1):
            box = window.described(f"output {n}")
            expect(f"output {n}'s box", box.get_name(), field(document, f"Output{n}", "Name"))
            expect(f"output {n}'s box ticked", checked(box), field(document, f"Output{n}", "Value") == "1")
        for n in range(1, groups["PWM"]["channels"] + 1):
            box = window.described(f"PWM {n}, value")
            expect(f"PWM {n}'s box", box.get_name(), field(document, f"PWM{n}", "Name"))
            expect(f"PWM {n}'s value", Atspi.Text.get_text(box, 0, -1), field(document, f"PWM{n}", "Value"))

        # The third output, found by the name the module gives it, switched through its action.
        output3 = window.named(field(document, "Output3", "Name"), Atspi.Role.CHECK_BOX)
        do_action(output3, "Toggle")
        wait_for_status(status, success)
        expect("output 3 on the module", field(module_document(port), "Output3", "Value"), "1")
        expect("output 3's box ticked", checked(output3), True)

        # Names that hold other channels' keys move nothing into those channels.
        stand_in = with_names_holding_keys(module_document(port))
        Atspi.EditableText.set_text_contents(port_box, str(start_stand_in(stack, stand_in)))
        do_action(refresh, "Press")
        # The status line read Success before; the stand-in's first name tells that its answer is shown.
        wait_for("the stand-in's answer", lambda: window.described("digital input 1, name").get_name() == "PWM1 alarm")
        wait_for_status(status, success)
        for description, channel, name in [("digital input 1, name", "DigitalInput1", "Name"),
                                           ("digital input 3, name", "DigitalInput3", "Name"),
                                           ("digital input 3, value", "DigitalInput3", "Value")]:
            expect(f"{description} of the stand-in", window.described(description).get_name(),
                   field(stand_in, channel, name))
        expect("output 1's box ticked for the stand-in", checked(window.described("output 1")), False)
        pwm1 = window.described("PWM 1, value")
        expect("PWM 1's box for the stand-in", pwm1.get_name(), field(stand_in, "PWM1", "Name"))
        expect("PWM 1's value for the stand-in", Atspi.Text.get_text(pwm1, 0, -1), field(stand_in, "PWM1", "Value"))

        Atspi.EditableText.set_text_contents(port_box, str(free_port()))
        do_action(refresh, "Press")
        wait_for_status(status, error)

        expect_running(client)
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
    print(f"atspi: {texts} module texts, 16 output boxes, 2 PWM boxes, the status line and the password's mask "
          "read over AT-SPI; an output switched by its name; names holding other channels' keys moved nothing")
    return 0


def main():
    parser = desktop_arguments(__doc__.splitlines()[0])
    parser.add_argument("--channels", required=True,
                        help="the client's channel table, as tests/window_tables prints it")
    args = parser.parse_args()
    return run_in_own_session("atspi", __file__, lambda: check(args), [args.client, args.simulator])


if __name__ == "__main__":
    sys.exit(main())
