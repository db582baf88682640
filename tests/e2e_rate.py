"""Measuring a rate on a running program from outside, for the end-to-end tests of both machines.

A reading is a capture of the screen; the count it shows belongs to some moment between the
times just before and after the capture was asked for. On a busy machine a capture can take a
while, so each end of the measurement takes the quickest of several readings, and the result is
the range of rates that the readings allow."""

import time

# A reading that takes longer than this leaves too wide a range; after this many tries the
# measurement gives up rather than pass on a range that cannot tell 45 from 50.
QUICK_READING_S = 0.3
TRIES = 10


class SlowReadings(Exception):
    pass


def _quick_reading(sample):
    best = None
    for _ in range(TRIES):
        count, before, after = sample()
        if best is None or after - before < best[2] - best[1]:
            best = (count, before, after)
        if after - before <= QUICK_READING_S:
            return best
        time.sleep(0.1)
    raise SlowReadings(f"no capture took under {QUICK_READING_S} s in {TRIES} tries "
                       f"(the quickest {best[2] - best[1]:.2f} s)")


def sampled_rate(sample, window, modulus):
    """The rate of a counter that sample() reads, over about `window` seconds; the counter wraps
    at `modulus`. sample() returns (count, time before, time after), times from time.monotonic().
    Returns (lowest, highest, counted, seconds): the range of rates the readings allow, with one
    count of rounding at each end, and the count and the time between the middles of the two
    readings."""
    c0, b0, a0 = _quick_reading(sample)
    time.sleep(window)
    c1, b1, a1 = _quick_reading(sample)
    counted = (c1 - c0) % modulus
    return (counted - 1) / (a1 - b0), (counted + 1) / (b1 - a0), counted, (b1 + a1 - b0 - a0) / 2


def rate_report(low, high, counted, seconds):
    return f"{counted / seconds:.2f} per second ({counted} in {seconds:.2f} s; the readings allow {low:.2f} to {high:.2f})"
