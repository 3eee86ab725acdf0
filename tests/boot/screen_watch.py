#!/usr/bin/python3
"""Boots qemu and watches its screen: a screendump every 50 ms over QMP, each
new screen classed and logged with the time since qemu's start; the serial
console's lines are logged on the same clock.

Usage: screen_watch.py WORK_DIR EXPECTED.ppm TIMEOUT_S -- QEMU ARGS...

Writes WORK_DIR/screens.log ("SECONDS CLASS WIDTHxHEIGHT", one line each time
the screen changes), WORK_DIR/console.log ("SECONDS LINE"), and the first
screen of every run of one class as WORK_DIR/screen-NNNN-CLASS.ppm; with
STRIP_SECONDS set in the environment, also the screen every that many seconds
as WORK_DIR/strip-SSSS.S.ppm (the screens over time, to draw side by side).
Classes:
  picture  the expected 480x272 picture, compared at 5 bits a channel
           (the panel's 16-bit pixels, with room for how a driver widens them)
  console  480x272 of the text console's colours only: every channel 0x00,
           0x55, 0xaa or 0xff (its 16-colour palette; black alone included)
  blank    another size (no display mode set yet)
  other    anything else: another picture, a splash
Exit status: qemu's, or 124 when it was stopped at the timeout.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

POLL_SECONDS = 0.05
# How long qemu may take to exit once it closed QMP (the guest powered off).
EXIT_SECONDS = 10
WIDTH, HEIGHT = 480, 272
FIVE_BITS = bytes(value & 0xF8 for value in range(256))
CONSOLE_LEVELS = b"\x00\x55\xaa\xff"


def read_ppm(path):
    """(width, height, pixels) of a binary PPM with maxval 255."""
    with open(path, "rb") as handle:
        data = handle.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not a P6 PPM of 8-bit channels")
    return int(fields[1]), int(fields[2]), data[at + 1:]


def classify(width, height, pixels, expected):
    if (width, height) != (WIDTH, HEIGHT):
        return "blank"
    if pixels.translate(FIVE_BITS) == expected:
        return "picture"
    if not pixels.translate(None, CONSOLE_LEVELS):
        return "console"
    return "other"


class Qmp:
    def __init__(self, path, deadline):
        self.sock = socket.socket(socket.AF_UNIX)
        while True:
            try:
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        self.stream = self.sock.makefile("rw")
        self.reply()  # the greeting
        self.command("qmp_capabilities")

    def reply(self):
        while True:
            line = self.stream.readline()
            if not line:
                raise EOFError("qemu closed QMP")
            message = json.loads(line)
            if "event" not in message:
                return message

    def command(self, name, **arguments):
        self.stream.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.stream.flush()
        return self.reply()


def log_console(stream, start, path):
    with open(path, "w", buffering=1) as log:
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            log.write(f"{time.monotonic() - start:.3f} {line}\n")


def strip_seconds():
    """The interval of the strip's screendumps, or None for no strip."""
    value = os.environ.get("STRIP_SECONDS", "")
    try:
        return float(value) if float(value) > 0 else None
    except ValueError:
        return None


def watch(work, expected, timeout, qemu):
    control = tempfile.mkdtemp(prefix="boot-qmp-")  # a short path for the socket
    socket_path = os.path.join(control, "qmp")
    shot = os.path.join(control, "shot.ppm")
    start = time.monotonic()
    process = subprocess.Popen(
        qemu + ["-qmp", f"unix:{socket_path},server=on,wait=off", "-serial", "stdio"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=open(os.path.join(work, "qemu.log"), "w"))
    reader = threading.Thread(target=log_console,
                              args=(process.stdout, start, os.path.join(work, "console.log")))
    reader.start()
    status = None
    try:
        qmp = Qmp(socket_path, start + 30)
        last_pixels, last_class, count = None, None, 0
        strip, next_strip = strip_seconds(), 0.0
        with open(os.path.join(work, "screens.log"), "w", buffering=1) as log:
            while process.poll() is None:
                if time.monotonic() - start > timeout:
                    status = 124
                    break
                taken = time.monotonic()
                answer = qmp.command("screendump", filename=shot)
                if "error" in answer:
                    time.sleep(POLL_SECONDS)
                    continue
                width, height, pixels = read_ppm(shot)
                if strip is not None and taken - start >= next_strip:
                    shutil.copy(shot, os.path.join(work, f"strip-{taken - start:06.1f}.ppm"))
                    next_strip += strip * (1 + int((taken - start - next_strip) / strip))
                if pixels != last_pixels:
                    kind = classify(width, height, pixels, expected)
                    log.write(f"{taken - start:.3f} {kind} {width}x{height}\n")
                    if kind != last_class:
                        shutil.copy(shot, os.path.join(work, f"screen-{count:04d}-{kind}.ppm"))
                        count += 1
                    last_pixels, last_class = pixels, kind
                time.sleep(max(0.0, POLL_SECONDS - (time.monotonic() - taken)))
    except (EOFError, ConnectionError):
        pass  # qemu is going away: its exit status tells
    finally:
        try:
            process.wait(timeout=0 if status is not None else EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            status = 124 if status is None else status
        reader.join()
        shutil.rmtree(control, ignore_errors=True)
    return status if status is not None else process.returncode


def main(argv):
    if len(argv) < 5 or argv[4] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    work, expected_path, timeout = argv[1], argv[2], float(argv[3])
    width, height, pixels = read_ppm(expected_path)
    if (width, height) != (WIDTH, HEIGHT):
        print(f"{expected_path}: not {WIDTH}x{HEIGHT}", file=sys.stderr)
        return 2
    return watch(work, pixels.translate(FIVE_BITS), timeout, argv[5:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
