#!/usr/bin/python3
"""The venue at scale: 64 seats polled at 4 Hz, three of them real stations
on their own simulators, the rest small fake responders that answer the
summary read and change state now and then. Measures the venue's CPU share,
the delay from a fake seat's change to its tile update reaching a logged-in
page (headless chromium), and the real stations' cycle figures with and
without the venue polling them.
  bench/venue_scale.py [--seconds S] [--fakes N] [--poll-ms MS]"""
import argparse
import os
import random
import selectors
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/venue"))
import venue_rig as vr  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)


class Fakes(threading.Thread):
    """UDP responders that answer "summary;" like a station at rest, and
    switch between IDLE and MANUAL every few seconds (the change times are
    kept to measure the page's delay). One thread answers them all, so each
    answer is made ahead and only the clock is filled in; the kernel stamps
    each request's arrival, and the answers' lateness says whether this
    thread, rather than the venue, held a change back."""

    def __init__(self, n):
        super().__init__(daemon=True)
        self.socks = []
        self.sel = selectors.DefaultSelector()
        for _ in range(n):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(("127.0.0.1", 0))
            s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
            s.setblocking(False)
            self.sel.register(s, selectors.EVENT_READ, s.getsockname()[1])
            self.socks.append(s)
        self.ports = [s.getsockname()[1] for s in self.socks]
        self.state = {p: "IDLE" for p in self.ports}
        self.changes = []  # (port, new state, wall time)
        self.next = {p: time.time() + random.uniform(1, 4) for p in self.ports}
        self.lateness = []  # ms from a request's arrival to its answer
        self.stop = False
        self.answers = {st: ("summary=1;state=%s;tone=%s;cause=;causes=;stop=0;zero=0;ms=MS_IDLE;active=0;"
                             "manual=%d;game=;preset=Default;presets=Default;tcp=1;udp=1;code=1;gamein=0;"
                             "recordAge=10;gameAge=-;run=1;resetStop=0;parked=0;window=;windowTitle=;"
                             "windowText=;buttons=;period=9.0000;jitter=0.050;periodMax=9.2;overruns=0;"
                             "workP50=150;workP99=400;workMax=900;ageP99=-;faults=0;stops=0;clock="
                             % (st, "override" if st == "MANUAL" else "rest", st == "MANUAL")).encode()
                        for st in ("IDLE", "MANUAL")}

    def run(self):
        while not self.stop:
            now = time.time()
            for p, t in self.next.items():
                if now >= t:
                    self.state[p] = "MANUAL" if self.state[p] == "IDLE" else "IDLE"
                    self.changes.append((p, self.state[p], now))
                    self.next[p] = now + random.uniform(2, 4)
            for key, _ in self.sel.select(0.005):
                s, p = key.fileobj, key.data
                while True:
                    try:
                        data, anc, _, addr = s.recvmsg(2048, 64)
                    except BlockingIOError:
                        break
                    if not data.startswith(b"summary;"):
                        continue
                    s.sendto(self.answers[self.state[p]] + b"%d;" % (time.monotonic_ns() // 1000000), addr)
                    for level, kind, stamp in anc:
                        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                            sec, ns = struct.unpack("qq", stamp[:16])
                            self.lateness.append(time.time() - sec - ns / 1e9)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def figures(seat):
    s = seat.summary()
    return {k: s.get(k) for k in ("period", "jitter", "workP50", "workP99", "overruns")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--fakes", type=int, default=61)
    ap.add_argument("--poll-ms", type=int, default=250)
    a = ap.parse_args()
    root = vr.temp_root("venue-scale")
    seats = [vr.Seat(root, n) for n in (1, 2, 3)]
    fakes = Fakes(a.fakes)
    driver = venue = None
    try:
        for s in seats:
            s.prepare()
        print("real stations without a venue: settling %.0f s" % a.seconds, flush=True)
        time.sleep(a.seconds)
        before = [figures(s) for s in seats]
        fakes.start()

        class FakeSeat:
            def __init__(self, port):
                self.remote_port = port
        venue = vr.Venue(root, seats + [FakeSeat(p) for p in fakes.ports], extra="poll_ms = %d" % a.poll_ms)
        opts = webdriver.ChromeOptions()
        opts.binary_location = "/usr/bin/chromium"
        for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1920,1080"):
            opts.add_argument(arg)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
        driver.get(venue.url + "/")
        vr.wait_for(lambda: driver.find_element(By.ID, "login").is_displayed(), 10)
        driver.find_element(By.ID, "password").send_keys(vr.PASSWORD)
        driver.find_element(By.CSS_SELECTOR, "#loginform button").click()
        assert vr.wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".tile")) == len(seats) + a.fakes, 20)
        # Every tile update as it reaches the page, with this page's clock.
        driver.execute_script(
            "window.arrivals = []; socket.addEventListener('message', (e) => {"
            " const m = JSON.parse(e.data); if (m.type === 'seat')"
            " window.arrivals.push([Date.now(), m.seat.index, m.seat.state]); });")
        t0, c0 = time.time(), cpu_seconds(venue.proc.pid)
        fakes.lateness.clear()
        time.sleep(a.seconds)
        t1, c1 = time.time(), cpu_seconds(venue.proc.pid)
        late = sorted(fakes.lateness)
        arrivals = driver.execute_script("return window.arrivals")
        after = [figures(s) for s in seats]
        # Each change of a fake seat inside the window, and the first update
        # of its tile with the new state after it.
        index_of = {p: len(seats) + i for i, p in enumerate(fakes.ports)}
        delays, missed = [], 0
        for port, state, when in fakes.changes:
            if not t0 + 1 <= when <= t1 - 2:
                continue
            idx = index_of[port]
            hit = [ms for ms, i, st in arrivals if i == idx and st == state and ms / 1000 >= when]
            if hit:
                delays.append(min(hit) - when * 1000)
            else:
                missed += 1
        delays.sort()
        p = lambda q: delays[min(len(delays) - 1, int(q * len(delays)))] if delays else float("nan")
        print("seats: %d (%d real, %d fake), poll %d ms" % (len(seats) + a.fakes, len(seats), a.fakes, a.poll_ms))
        print("venue CPU: %.2f %% of a core over %.0f s" % (100 * (c1 - c0) / (t1 - t0), t1 - t0))
        print("update delay (fake seat change -> page): n=%d, p50 %.0f ms, p99 %.0f ms, max %.0f ms, missed %d"
              % (len(delays), p(0.5), p(0.99), delays[-1] if delays else float("nan"), missed))
        q = lambda v, x: v[min(len(v) - 1, int(x * len(v)))] * 1000 if v else float("nan")
        print("fake seats' answers, request arrival -> answer sent: n=%d, p50 %.2f ms, p99 %.2f ms, max %.2f ms"
              % (len(late), q(late, 0.5), q(late, 0.99), late[-1] * 1000 if late else float("nan")))
        for i, (b, f) in enumerate(zip(before, after)):
            print("real seat %d cycle figures without venue %s, polled by it %s" % (i + 1, b, f))
    finally:
        fakes.stop = True
        if driver:
            driver.quit()
        if venue:
            venue.stop()
        for s in seats:
            s.stop()


if __name__ == "__main__":
    main()
