#!/usr/bin/python3
"""Debian's Prometheus scraping a venue over one seat (a headless station on
its own rigvane-sim), with the shipped example configuration and alert
rules: the seat's state, then its stop, read back through Prometheus' HTTP
API."""
import json
import os
import re
import shutil
import subprocess
import sys
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
import venue_rig as vr  # noqa: E402

PACKAGING = os.path.join(os.path.dirname(__file__), "../../packaging")


class VenueInPrometheus(unittest.TestCase):
    def setUp(self):
        self.root = vr.temp_root("venue-prometheus")
        self.seat = vr.Seat(self.root, 1)
        self.addCleanup(self.seat.stop)
        self.seat.prepare()
        self.venue = vr.Venue(self.root, [self.seat])
        self.addCleanup(self.venue.stop)
        # The shipped configuration, pointed at this venue and scraping fast.
        with open(os.path.join(PACKAGING, "prometheus.yml")) as f:
            cfg = f.read()
        cfg = cfg.replace('"127.0.0.1:8480"', '"127.0.0.1:%d"' % self.venue.port)
        cfg = re.sub(r"(scrape|evaluation)_interval: \d+s", r"\1_interval: 1s", cfg)
        pdir = os.path.join(self.root, "prometheus")
        os.makedirs(pdir)
        with open(os.path.join(pdir, "prometheus.yml"), "w") as f:
            f.write(cfg)
        shutil.copy(os.path.join(PACKAGING, "rigvane-alerts.yml"), pdir)
        check = subprocess.run(["promtool", "check", "config", os.path.join(pdir, "prometheus.yml")],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.prom_port = vr.free_port()
        with open(os.path.join(pdir, "prometheus.log"), "w") as log:
            self.prom = subprocess.Popen(
                ["prometheus", "--config.file=" + os.path.join(pdir, "prometheus.yml"),
                 "--storage.tsdb.path=" + os.path.join(pdir, "data"),
                 "--web.listen-address=127.0.0.1:%d" % self.prom_port],
                stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(self.prom.wait, 10)
        self.addCleanup(self.prom.terminate)

    def query(self, q):
        url = "http://127.0.0.1:%d/api/v1/query?%s" % (self.prom_port, urllib.parse.urlencode({"query": q}))
        try:
            with urllib.request.urlopen(url, timeout=3) as r:
                data = json.load(r)
        except OSError:
            return None
        res = data.get("data", {}).get("result", [])
        return [(x["metric"], x["value"][1]) for x in res]

    def value(self, q):
        r = self.query(q)
        return r[0][1] if r else None

    def test_seat_state_and_stop(self):
        seat = 'seat="Seat 1"'
        self.assertTrue(vr.wait_for(lambda: self.value('rigvane_seat_up{%s}' % seat) == "1", 30, step=0.5),
                        self.query("up"))
        self.assertTrue(vr.wait_for(
            lambda: self.value('rigvane_seat_state{%s,state="IDLE"}' % seat) == "1", 10, step=0.5))
        self.assertEqual(self.value('rigvane_seat_stop_latched{%s}' % seat), "0")
        self.assertEqual(self.value('rigvane_seat_link{%s,link="code"}' % seat), "1")
        self.assertEqual(self.value('rigvane_seat_stops_total{%s}' % seat), "0")

        # The stop, pressed on the seat's own station.
        self.seat.write("cmdEmergencyManualKill=")
        self.assertTrue(vr.wait_for(
            lambda: self.value('rigvane_seat_stop_latched{%s}' % seat) == "1", 10, step=0.5))
        self.assertEqual(self.value('rigvane_seat_state{%s,state="STOPPED"}' % seat), "1")
        self.assertEqual(self.value('rigvane_seat_stops_total{%s}' % seat), "1")
        # The shipped rule says so.
        self.assertTrue(vr.wait_for(
            lambda: any(m.get("alertname") == "RigvaneSeatStopLatched" and m.get("alertstate") == "firing"
                        for m, _ in (self.query("ALERTS") or [])), 10, step=0.5), self.query("ALERTS"))
        # The venue's own figures are there too.
        self.assertGreater(float(self.value('rigvane_venue_answers_total{%s}' % seat) or 0), 0)


if __name__ == "__main__":
    unittest.main()
