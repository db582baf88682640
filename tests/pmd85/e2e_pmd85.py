"""End-to-end cases of pmd85-window and pmd85-full: the real programs under a virtual X server,
driven with key presses, their picture captured and compared with what the firmware or the
test's own snapshot must show. Run one case: e2e_pmd85.py <case> (see run_e2e.sh)."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import pmd_e2e as e

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from e2e_rate import SlowReadings, rate_report, sampled_rate  # noqa: E402

BIN_DIR = os.environ["PMD_BIN_DIR"]
WINDOW = os.path.join(BIN_DIR, "pmd85-window")
FULL = os.path.join(BIN_DIR, "pmd85-full")
START_LINE = "Running process... Press ESC for quit.\n"
READY = "** PMD-85 READY /1.0 **"


def rom():
    with open(e.ROM_PATH, "rb") as f:
        return f.read()


def finish(program):
    """Ends the run with Esc: status 0 and the one start-up line."""
    status, out, err = program.quit()
    e.check(status == 0, f"{program.name} ended with status {status} on Esc: {err.strip()}")
    e.check(out == START_LINE, f"console output {out!r}")


def text_of(program, font):
    return e.screen_text(e.video_bytes(e.capture_picture(program)), font)


def wait_for_text(program, font, wanted, timeout=10.0):
    """Waits until some text line of the picture satisfies wanted(line); returns all lines."""
    deadline = time.time() + timeout
    while True:
        lines = text_of(program, font)
        if any(wanted(t) for t in lines.values()):
            return lines
        if time.time() > deadline:
            raise e.Failure(f"not on screen after {timeout} s; the screen shows {list(lines.values())}")
        time.sleep(0.2)


def start_monitor(path=WINDOW, **kw):
    program = e.Program(path, **kw)
    font = e.rom_font()
    wait_for_text(program, font, lambda t: t == READY)
    return program, font


# ---- Snapshots built by the tests ---------------------------------------------------------------

SNAPSHOT_SIZE = 49664


def snapshot(af=0, bc=0, de=0, hl=0, sp=0x7F00, pc=0x0100, code_at=None, code=b"", video=None):
    s = bytearray(SNAPSHOT_SIZE)
    for offset, word in ((316, af), (324, bc), (332, de), (340, hl), (348, sp), (356, pc)):
        s[offset] = word & 0xFF
        s[offset + 1] = word >> 8
    where = pc if code_at is None else code_at
    s[512 + where:512 + where + len(code)] = code
    if video is not None:
        s[33280:33280 + 0x4000] = video
    return bytes(s)


JR_SELF = bytes([0x18, 0xFE])  # JR $: the program waits with interrupts disabled


def random_video():
    """Video RAM of pseudo-random bytes: every combination of pixels, brightness and blink, at
    every position, with bytes 48-63 of each line (never shown) random too."""
    rng = random.Random(85)
    return bytes(rng.randrange(256) for _ in range(0x4000))


def expected_picture(video, show_blink):
    """The picture as video bytes read back from the screen: a blinking byte is blank while
    blanked, and brightness only shows on set pixels."""
    lines = []
    for y in range(256):
        line = []
        for i in range(48):
            b = video[y * 64 + i]
            if b & 0x80 and not show_blink:
                b = 0
            pixels = b & 0x3F
            line.append(pixels | (b & 0x40 if pixels else 0))
        lines.append(line)
    return lines


def watch_blinking(program, video, seconds=3.0, timeout=30.0):
    """Captures for `seconds`, and on until both phases have been seen or `timeout` has passed:
    every row of every capture is one of the two phases, and each phase is seen whole. Each
    phase lasts 0.32 s; the pause between captures varies, so that captures which happen to
    take about a whole blink period (on a busy machine) cannot keep landing on the same phase.
    Returns the captures' phases in order."""
    shown, blanked = expected_picture(video, True), expected_picture(video, False)
    e.check(shown != blanked, "the test video has no blinking byte")
    # Until the first frame is shown the window holds anything.
    rows, ok = e.wait_for(program, lambda r: e.video_bytes(r) in (shown, blanked), timeout=10)
    e.check(ok, "the snapshot's picture did not appear")
    phases = []
    start = time.time()
    while time.time() < start + seconds or (
            not ("shown" in phases and "blanked" in phases) and time.time() < start + timeout):
        vb = e.video_bytes(e.capture_picture(program))
        for y in range(256):
            if vb[y] != shown[y] and vb[y] != blanked[y]:
                bad = next(i for i in range(48) if vb[y][i] not in (shown[y][i], blanked[y][i]))
                raise e.Failure(f"line {y} byte {bad}: {vb[y][bad]:02x}, wanted {shown[y][bad]:02x} "
                                f"or {blanked[y][bad]:02x}")
        if vb == shown:
            phases.append("shown")
        elif vb == blanked:
            phases.append("blanked")
        time.sleep(0.05 + 0.07 * (len(phases) % 5))
    e.check("shown" in phases and "blanked" in phases, f"phases seen: {phases}")
    return phases


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---- Cases ----------------------------------------------------------------------------------------

def monitor_start():
    """Power-on without a snapshot: the monitor's ready line, glyph by glyph in the ROM's own
    character set, on an otherwise black screen."""
    program, font = start_monitor()
    time.sleep(0.5)
    vb = e.video_bytes(e.capture_picture(program))
    lines = e.screen_text(vb, font)
    e.check(list(lines.values()) == [READY], f"screen text {lines}")
    (top,) = lines
    for y in range(256):
        if y < top or y >= top + 8:
            e.check(not any(vb[y]), f"line {y} is not black")
    e.check(all(b & 0x40 == 0 for line in vb for b in line), "the monitor draws in the normal colour")
    finish(program)


def monitor_echo():
    """Keys typed at the monitor appear on its input line; its DUMP command then lists the
    monitor's own first bytes."""
    program, font = start_monitor()
    program.type_text("DUMP 8000")
    wait_for_text(program, font, lambda t: t == "DUMP 8000", timeout=3)
    program.key("Return")
    image = rom()
    hex_bytes = " ".join(f"{b:02X}" for b in image[:8])
    lines = wait_for_text(program, font, lambda t: t.startswith("8000 "), timeout=5)
    dump_line = next(t for t in lines.values() if t.startswith("8000 "))
    e.check(dump_line.startswith(f"8000 {hex_bytes}"), f"dump line {dump_line!r}, wanted the ROM's {hex_bytes}")
    finish(program)


def basic():
    """BASIC-G, which reaches RAM only through the ROM-module ports, started from the monitor
    and running a typed line (Shift gives '*')."""
    program, font = start_monitor()
    # The monitor trims trailing spaces from the line and its command words end in a space, so
    # a command without parameters still needs something after the space.
    program.type_text("BASIC X")
    program.key("Return")
    lines = wait_for_text(program, font, lambda t: t == "OK", timeout=10)
    e.check("BASIC-G /V1.0" in lines.values(), f"no BASIC-G banner: {list(lines.values())}")
    program.type_text("PRINT 6")
    program.chord("Shift_L", "apostrophe")
    program.type_text("7")
    wait_for_text(program, font, lambda t: t == "PRINT 6*7", timeout=3)
    program.key("Return")
    wait_for_text(program, font, lambda t: t == " 42", timeout=5)
    finish(program)


def snapshot_blink():
    """A snapshot of random video RAM: every byte in both brightness levels, blinking bytes seen
    shown and blanked, bytes 48-63 of the lines never shown."""
    video = random_video()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "screen.pmd")
        write(path, snapshot(code=JR_SELF, video=video))
        program = e.Program(WINDOW, [path])
        phases = watch_blinking(program, video)
        finish(program)
    print(f"phases: {''.join(p[0] for p in phases)}")


FILL_CODE = bytes([0x77, 0xED, 0xB0]) + JR_SELF  # LD (HL),A; LDIR; JR $


def fill_snapshot():
    """A snapshot whose code fills video RAM with 0x2A from the registers of its header."""
    return snapshot(af=0x2A00, bc=0x3FFF, de=0xC001, hl=0xC000, pc=0x0200, code=FILL_CODE)


def attached():
    """A copy of the program with "SNPB" and a snapshot appended runs that snapshot, with no
    argument and with an argument that does not open."""
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "pmd85-window")
        shutil.copy2(WINDOW, copy)
        with open(copy, "ab") as f:
            f.write(b"SN" + b"PB" + fill_snapshot())
        filled = [[0x2A] * 48 for _ in range(256)]
        for args in ([], [os.path.join(tmp, "missing.pmd")]):
            program = e.Program(copy, args)
            rows, ok = e.wait_for(program, lambda r: e.video_bytes(r) == filled, timeout=5)
            e.check(ok, f"the attached snapshot's code did not fill the screen (arguments {args})")
            finish(program)


def esc_exit():
    """Esc ends the program at once with status 0, after the one console line."""
    program, font = start_monitor()
    began = time.time()
    status, out, err = program.quit()
    e.check(status == 0, f"status {status}")
    e.check(time.time() - began < 3, "the program took long to end")
    e.check(out == START_LINE, f"console output {out!r}")
    e.check(err == "", f"error output {err!r}")


# The frame interrupt (mode 0, data-bus byte 0xFF: RST 38h) counts frames at 0x7000 and shows
# the count's bits 0-5 and 6-11 as the pixels of the first two video bytes.
COUNTER_HANDLER = bytes([
    0xE5, 0xF5,              # PUSH HL; PUSH AF
    0x2A, 0x00, 0x70, 0x23,  # LD HL,(0x7000); INC HL
    0x22, 0x00, 0x70,        # LD (0x7000),HL
    0x7D, 0xE6, 0x3F,        # LD A,L; AND 0x3F
    0x32, 0x00, 0xC0,        # LD (0xC000),A
    0x29, 0x29, 0x7C,        # ADD HL,HL; ADD HL,HL; LD A,H
    0xE6, 0x3F,              # AND 0x3F
    0x32, 0x01, 0xC0,        # LD (0xC001),A
    0xF1, 0xE1, 0xFB, 0xC9,  # POP AF; POP HL; EI; RET
])
WAIT_FOR_INTERRUPTS = bytes([0xFB, 0x76, 0x18, 0xFD])  # EI; loop: HALT; JR loop


def frame_rate():
    """The frame loop holds 50 frames a second, within 3%, counted by the machine's own frame
    interrupt over 20 s, so that the time a capture takes on a busy machine stays small beside
    it; a machine at 45 or 55 frames a second fails."""
    s = bytearray(snapshot(code=WAIT_FOR_INTERRUPTS))
    s[512 + 0x38:512 + 0x38 + len(COUNTER_HANDLER)] = COUNTER_HANDLER
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "counter.pmd")
        write(path, bytes(s))
        program = e.Program(WINDOW, [path])

        def sample():
            stamps = []
            vb = e.video_bytes(e.capture_picture(program, stamps))
            return (vb[0][0] & 0x3F) | (vb[0][1] & 0x3F) << 6, stamps[0][0], stamps[0][1]

        rows, ok = e.wait_for(program, lambda r: any(e.video_bytes(r)[0][:2]), timeout=10)
        e.check(ok, "the frame counter does not run")
        try:
            low, high, frames, seconds = sampled_rate(sample, 20, 0x1000)
        except SlowReadings as slow:
            raise e.Failure(str(slow))
        print(f"frames: {rate_report(low, high, frames, seconds)}")
        e.check(high >= 50 * 0.97 and low <= 50 * 1.03, f"{low:.2f} to {high:.2f} frames per second")
        finish(program)


def full_screen():
    """pmd85-full: the picture at 176,72 of the 640x400 screen, nothing drawn elsewhere."""
    video = random_video()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "screen.pmd")
        write(path, snapshot(code=JR_SELF, video=video))
        program = e.Program(FULL, [path], full=True)
        watch_blinking(program, video, seconds=1.5)
        whole = e.capture(program.x, program.y, 640, 400)
        for y in range(400):
            for x in range(640):
                inside = 176 <= x < 176 + 288 and 72 <= y < 72 + 256
                if not inside:
                    e.check(whole[y][x] == 0, f"pixel {x},{y} outside the picture is lit")
        finish(program)


def no_display():
    """Without a display: one line on stderr and status 1, from both programs."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for path in (WINDOW, FULL):
        done = subprocess.run([path], env=env, capture_output=True, text=True, timeout=20)
        e.check(done.returncode == 1, f"{path}: status {done.returncode}")
        lines = done.stderr.splitlines()
        e.check(len(lines) == 1 and done.stderr.endswith("\n"), f"{path}: error output {done.stderr!r}")
        e.check("graphics" in lines[0], f"{path}: the line does not say what failed: {lines[0]!r}")


def no_marker():
    """The built programs never hold the marker bytes in a row (else an attached snapshot would
    be searched for behind the wrong place)."""
    for path in (WINDOW, FULL):
        with open(path, "rb") as f:
            e.check(b"SN" + b"PB" not in f.read(), f"{path} contains the marker")


CASES = {f.__name__: f for f in (monitor_start, monitor_echo, basic, snapshot_blink, attached, esc_exit,
                                 frame_rate, full_screen, no_display, no_marker)}

if __name__ == "__main__":
    sys.exit(e.main(CASES))
