#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Records what the real Windows client raises for UI Automation, under Wine, where a screen reader would get it.

Runs in the Wine session of scripts/windows-check, on its display and in its prefix. For the time of the check,
puts the stand-in for uiautomationcore.dll (tests/uia/recorder.cpp) into the prefix's system32, where Qt's
bridge looks for it: the stand-in tells Qt that a client listens, and logs every event, property change and
notification with the element's control type, name and value. Starts the simulator (output 2 refusing to
switch) behind a relay that holds each answer a while, as a module across a network does, and the client; asks
the window for its element, as a client first does; drives the window with key presses only (xdotool), and
after each row of CASES checks what was raised. Then, while the window waits for a simulator that never
answers, asks Windows whether it responds. Lists every failed row with what was raised instead and exits
non-zero if there was one.
"""

import contextlib
import dataclasses
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pefile

from desktop_session import (START_SECONDS, CheckFailed, LogTail, Type, add_verbose, check_rows, client_window,
                             desktop_arguments, expect_running, free_port, press, run_rows, start, start_simulator)

TOTAL_SECONDS = 240
# A start under Wine, on a machine that is busy, as windows-check allows for it.
WINDOW_SECONDS = 60
# The window has raised all a row gives rise to once the log has been still this long, with no exchange open.
QUIET_SECONDS = 1.5
ROW_SECONDS = 20
# Long beside the clocks' disagreement: what is raised is before the request or after the answer.
HOLD_SECONDS = 0.3
FACTORY_PASSWORD = "admin"
# What the simulator asks for and the check types; never the factory one, so that typing it is seen to work.
PASSWORD = "sesame7"
MASK = "●"


@dataclasses.dataclass(frozen=True)
class Element:
    """An element as a client reads it."""

    control: str
    name: str
    value: str
    password: bool = False

    def __str__(self):
        valued = f" valued '{self.value}'" if self.value else ""
        return f"{self.control} '{self.name}'{valued}{' (password)' if self.password else ''}"


@dataclasses.dataclass
class Raised:
    """One line of the stand-in's log."""

    time: float
    kind: str  # root, event, property or notification
    which: str
    element: Element
    new: str  # a property's new value, a notification's text

    @classmethod
    def parse(cls, line):
        stamp, kind, which, control, password, name, value, new = line.split("\t")
        return cls(float(stamp), kind, which, Element(control, name, value, password == "password"), new)

    def told(self, since):
        return f"{self.time - since:+.3f} s {self.kind} {self.which} on {self.element}" + (
            f": '{self.new}'" if self.new else "")


@dataclasses.dataclass
class Case:
    name: str
    keys: list
    exchanges: int = 0  # requests the window makes
    notified: list = dataclasses.field(default_factory=list)  # every text notified, in order, after any answer
    focus: Element = None  # what the last focus event is on
    typed: Element = None  # a box that tells its typing, never more than the mask, and what it ends on
    box: str = None  # an output box, whose state is told On before the request and last as `ends`
    ends: str = None
    commands: list = None  # what the requests asked the module for, where the row says


def cases(window, relay_port, closed_port):
    # The window opens with the focus in the address box. Tab walks the settings, Refresh, outputs 1-16,
    # PWM 1, PWM 2 and Update, and wraps; Return, keypad Enter and the access keys leave it where it is, but
    # for the settings' access keys.
    success, empty = window.statuses["success"], window.statuses["empty_fields"]
    out_of_range = f"\u2068Dimmer\u2069{window.statuses['out_of_range']}"
    refused = window.error(window.reasons["refused"])
    return [
        Case("the address box is read whole", ["shift+Tab", "Tab"], focus=Element("Edit", "IP", "127.0.0.1")),
        Case("the port box is read whole", ["Tab"], focus=Element("Edit", "Port", "7171")),
        Case("the relay's port typed", ["ctrl+a", Type(str(relay_port))]),
        Case("the password box tells its mask", ["Tab"],
             focus=Element("Edit", "Password", MASK * len(FACTORY_PASSWORD), True)),
        Case("typing a password tells the mask", ["ctrl+a", Type(PASSWORD)],
             typed=Element("Edit", "Password", MASK * len(PASSWORD), True)),
        Case("Refresh notifies Success", ["Tab", "space"], exchanges=1, notified=[success]),
        Case("Return on Refresh refreshes", ["Return"], exchanges=1, notified=[success], commands=[""]),
        Case("keypad Enter on Refresh refreshes", ["KP_Enter"], exchanges=1, notified=[success], commands=[""]),
        Case("F5 refreshes", ["F5"], exchanges=1, notified=[success], commands=[""]),
        # The box tells the operator's tick at once, and the module's state when it changes it; the notification
        # tells the outcome of the switch.
        Case("a switch the module accepts ends On", ["Tab", "space"], exchanges=1,
             notified=[f"{success}. Pump checked"], box="Pump", ends="On"),
        Case("a switch the module refuses ends Off", ["Tab", "space"], exchanges=1,
             notified=[f"{success}. Fan not checked"], box="Fan", ends="Off"),
        Case("Return and keypad Enter on an output box send nothing", ["Return", "KP_Enter"]),
        Case("a PWM box is read whole", ["Tab"] * 15, focus=Element("Edit", "Dimmer", "512")),
        Case("an out-of-range PWM value is notified", ["ctrl+a", Type("2000"), "Tab", "Tab", "space"],
             notified=[out_of_range]),
        Case("and again on the next Update", ["space"], notified=[out_of_range]),
        Case("and on Return on Update", ["Return"], notified=[out_of_range]),
        Case("and on Return in the PWM box", ["shift+Tab", "shift+Tab", "Return", "Tab", "Tab"],
             notified=[out_of_range]),
        Case("an empty PWM box is notified", ["shift+Tab", "shift+Tab", "ctrl+a", "BackSpace", "Tab", "Tab", "space"],
             notified=[empty]),
        Case("and on keypad Enter in a PWM box", ["shift+Tab", "KP_Enter"], notified=[empty]),
        Case("Alt+R refreshes", ["alt+r"], exchanges=1, notified=[success], commands=[""]),
        Case("Alt+U updates", ["alt+u", "Tab"], exchanges=1, notified=[success], commands=["PWM1=512&PWM2=0"]),
        Case("a Refresh that fails notifies Error",
             ["Tab", "Tab", "ctrl+a", Type(str(closed_port)), "Tab", "Tab", "space"],
             notified=[refused]),
        Case("Alt+I puts the focus in the address box", ["alt+i"], focus=Element("Edit", "IP", "127.0.0.1")),
        Case("Alt+W in the password box", ["alt+w"], focus=Element("Edit", "Password", MASK * len(PASSWORD), True)),
        Case("Alt+P in the port box", ["alt+p"], focus=Element("Edit", "Port", str(closed_port))),
        Case("Return in the port box refreshes", ["Return"], notified=[refused]),
    ]


@dataclasses.dataclass
class Exchange:
    requested: float
    command: str  # what the request asks the module for, after the password
    answered: float = None

    def midpoint(self):
        return (self.requested + self.answered) / 2


class Relay:
    """Passes the client's requests on to the simulator and holds each answer HOLD_SECONDS; notes when each
    request came and when its answer went back, by the clock the stand-in's log uses."""

    def __init__(self, stack, module_port):
        self.module_port = module_port
        self.exchanges = []
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        stack.callback(self.listener.close)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def busy(self):
        with self.lock:
            return any(exchange.answered is None for exchange in self.exchanges)

    def made_since(self, count):
        with self.lock:
            return self.exchanges[count:]

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.relay, args=(client,), daemon=True).start()

    def relay(self, client):
        with client:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = client.recv(65536)
                if not chunk:
                    return
                request += chunk
            target = request.split(b" ", 2)[1].decode()
            exchange = Exchange(time.time(), target.split("&", 1)[1] if "&" in target else "")
            with self.lock:
                self.exchanges.append(exchange)
            answer = b""
            try:
                with socket.create_connection(("127.0.0.1", self.module_port)) as module:
                    module.sendall(request)
                    # The client asks the module to close the connection after its answer.
                    while chunk := module.recv(65536):
                        answer += chunk
                time.sleep(HOLD_SECONDS)
            finally:
                with self.lock:
                    exchange.answered = time.time()
            client.sendall(answer)


def taken_from_uiautomationcore(folder):
    """The functions the DLLs beside the client take from uiautomationcore.dll: imported, or named for
    GetProcAddress as Qt's bridge does."""
    taken = set()
    for root, _, files in os.walk(folder):
        for name in files:
            if not name.lower().endswith(".dll"):
                continue
            with open(os.path.join(root, name), "rb") as file:
                data = file.read()
            taken |= {found.decode() for found in re.findall(rb"(?<=\0)Uia[A-Z][A-Za-z]+(?=\0)", data)}
            library = pefile.PE(data=data, fast_load=True)
            library.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
            for imported in getattr(library, "DIRECTORY_ENTRY_IMPORT", []):
                if imported.dll.decode().lower() == "uiautomationcore.dll":
                    taken |= {function.name.decode() for function in imported.imports if function.name}
    return taken


def exported(library):
    image = pefile.PE(library, fast_load=True)
    image.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
    return {symbol.name.decode() for symbol in image.DIRECTORY_ENTRY_EXPORT.symbols if symbol.name}


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


@contextlib.contextmanager
def recorder_installed(recorder):
    """The stand-in in the prefix's system32, the one folder where Qt 6.4 looks for uiautomationcore.dll and
    where later Qt finds it too. Wine then loads it into every program of the prefix, so Wine's own is put
    back when the check ends, or at the next check when this one was cut short."""
    prefix = os.environ["WINEPREFIX"]
    installed = os.path.join(prefix, "drive_c", "windows", "system32", "uiautomationcore.dll")
    wines = os.path.join(prefix, "uiautomationcore.dll.wine")
    if not os.path.exists(wines):
        shutil.copy2(installed, wines)
    shutil.copyfile(recorder, installed)
    try:
        yield
    finally:
        os.replace(wines, installed)


def faults(case, raised, exchanges):
    found = []
    if len(exchanges) != case.exchanges:
        return [f"made {len(exchanges)} requests, not {case.exchanges}"]
    if case.commands is not None and [exchange.command for exchange in exchanges] != case.commands:
        return [f"asked for {[exchange.command for exchange in exchanges]}, not {case.commands}"]
    exchange = exchanges[0] if exchanges else None
    after_answer = [line for line in raised if not exchange or line.time > exchange.midpoint()]
    notified = [line.new for line in raised if line.kind == "notification"]
    if notified != case.notified:
        found.append(f"notified {notified}, not {case.notified}")
    elif any(line.kind == "notification" and line not in after_answer for line in raised):
        found.append("notified before the module answered")
    if case.focus:
        focused = [line.element for line in raised if line.kind == "event" and line.which == "Focus"]
        if not focused:
            found.append("raised no focus event")
        elif focused[-1] != case.focus:
            found.append(f"the focus event was on {focused[-1]}, not {case.focus}")
    if case.typed:
        told = [line for line in raised if line.element.name == case.typed.name]
        unmasked = {text for line in told for text in (line.element.value, line.new) if set(text) - {MASK}}
        if not told:
            found.append(f"raised nothing for the {case.typed.name} box")
        elif unmasked:
            found.append(f"the {case.typed.name} box told {sorted(unmasked)}, not the mask")
        elif told[-1].element != case.typed:
            found.append(f"the box ended as {told[-1].element}, not {case.typed}")
    if case.box:
        told = [line for line in raised if line.which == "ToggleState" and line.element.name == case.box]
        ticked = [line.new for line in told if line not in after_answer]
        if ticked[:1] != ["On"]:
            found.append(f"the {case.box} box told {ticked} before the module answered, not the tick On")
        elif told[-1].new != case.ends:
            found.append(f"the {case.box} box's last state told was {told[-1].new}, not {case.ends}")
    return found


def responds_while_waiting(args, wine, silent_port, report):
    """A Refresh of a module that never answers: 1.5 s and 5.5 s into the wait the window takes a message
    within a second, and Windows would not call it hung. Whether the row failed."""
    press(["shift+Tab", "shift+Tab", "ctrl+a", Type(str(silent_port)), "Tab", "Tab", "space"])
    pressed = time.monotonic()
    failed = False
    for after in (1.5, 5.5):
        time.sleep(max(0.0, pressed + after - time.monotonic()))
        asked = subprocess.run([*wine, args.responsive, args.window.title], capture_output=True, text=True,
                               timeout=START_SECONDS)
        if asked.returncode != 0:
            failed = True
            report(f"{after} s into a wait: {asked.stdout.strip() or asked.stderr.strip()}")
        elif args.verbose:
            report(f"{after} s into a wait: {asked.stdout.strip()}")
    return failed


def password_faults(everything):
    return [line for line in everything
            if any(password in text for password in (FACTORY_PASSWORD, PASSWORD)
                   for text in (line.element.name, line.element.value, line.new))]


def check_session(args, report):
    wine = shlex.split(args.wine)
    missing = taken_from_uiautomationcore(os.path.dirname(args.client)) - exported(args.recorder)
    if missing:
        raise CheckFailed(f"the stand-in lacks {sorted(missing)}, which Qt takes from uiautomationcore.dll")
    with contextlib.ExitStack() as stack:
        work = stack.enter_context(tempfile.TemporaryDirectory(prefix="kalvoro-uia-"))
        stack.enter_context(recorder_installed(args.recorder))
        module_port = free_port()
        start_simulator(stack, args.simulator, module_port, "--lock-output", "2", "--password", PASSWORD, runner=wine)
        relay = Relay(stack, module_port)
        silent_port = free_port()
        start_simulator(stack, args.simulator, silent_port, "--fault", "silent", runner=wine)

        recording = LogTail(os.path.join(work, "uia.log"), Raised.parse)
        overrides = [os.environ.get("WINEDLLOVERRIDES", ""), "uiautomationcore=n,b"]
        environment = dict(os.environ, KALVORO_UIA_LOG=windows_path(recording.path),
                           WINEDLLOVERRIDES=";".join(filter(None, overrides)))
        client = start(stack, [*wine, args.client], env=environment, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        window = client_window(os.environ, args.window.title, WINDOW_SECONDS)
        subprocess.run([*wine, args.first_request, args.window.title], check=True, timeout=START_SECONDS)
        recording.wait_for("the stand-in to record the window's element, the answer to the first request",
                           lambda raised: any(line.kind == "root" for line in raised), START_SECONDS)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=START_SECONDS)
        until_quiet(recording, relay)
        started = time.time()

        def check_row(case):
            made = len(relay.exchanges)
            pressed = time.time()
            press(case.keys)
            raised = until_quiet(recording, relay, made + case.exchanges)
            exchanges = relay.made_since(made)
            since = exchanges[0].requested if exchanges else pressed
            told = "; ".join(line.told(since) for line in raised) or "nothing"
            return faults(case, raised, exchanges), f"raised (s from the {'request' if exchanges else 'keys'}): {told}"

        rows = cases(args.window, relay.port, free_port())
        failed = check_rows(rows, check_row, report, args.verbose)
        failed += responds_while_waiting(args, wine, silent_port, report)
        leaks = password_faults(recording.everything)
        if leaks:
            failed += 1
            report("a password was told: " + "; ".join(line.told(started) for line in leaks))
        expect_running(client)
        return failed, len(rows) + 2


def until_quiet(recording, relay, exchanges=0):
    """What is raised until the window has made that many exchanges and the log has been still a while, with no
    exchange open."""
    return recording.until_quiet(QUIET_SECONDS, ROW_SECONDS,
                                 busy=lambda: relay.busy() or len(relay.made_since(0)) < exchanges)


def main():
    parser = desktop_arguments(__doc__.splitlines()[0])
    parser.add_argument("--wine", required=True, help="the command that runs a Windows program, with its arguments")
    parser.add_argument("--recorder", required=True, help="the stand-in uiautomationcore.dll")
    parser.add_argument("--first-request", required=True, help="uia-first-request.exe")
    parser.add_argument("--responsive", required=True, help="uia-responsive.exe")
    add_verbose(parser, "KALVORO_UIA_VERBOSE")
    args = parser.parse_args()
    for program in (args.client, args.simulator, args.recorder, args.first_request, args.responsive):
        if not os.path.isfile(program):
            print(f"uia: {program} is missing; build the windows preset first", file=sys.stderr)
            return 2
    # Ending the check ends what it started and puts Wine's uiautomationcore.dll back.
    return run_rows("uia", TOTAL_SECONDS, lambda report: check_session(args, report), "rows raised as they should be")


if __name__ == "__main__":
    sys.exit(main())
