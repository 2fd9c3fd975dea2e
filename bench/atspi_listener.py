#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Listens to every AT-SPI event on the session's accessibility bus, as a screen reader does, and counts them.

Says "listening" once registered. For each line "count" on its input it answers one line: the events
heard so far by type, as JSON.
"""

import json
import sys
from collections import Counter

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Every class of event there is: a screen reader registers for many of each.
EVENT_CLASSES = ("object:", "window:", "document:", "focus:", "terminal:")


def main():
    heard = Counter()

    def count(event):
        heard[event.type] += 1

    listener = Atspi.EventListener.new(count)
    for event_class in EVENT_CLASSES:
        listener.register(event_class)

    def answer(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip() == "count":
            print(json.dumps(heard), flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, answer)
    print("listening", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
