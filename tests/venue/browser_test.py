#!/usr/bin/python3
"""The venue page in a real browser (headless Debian chromium over WebDriver)
against three seats, each a headless station on its own rigvane-sim: log
in, see the tiles, run and stop one seat, a fault window answered from the
page, STOP ALL, and what must be refused. The simulated controllers, not
the page, say whether a seat is at rest."""
import http.server
import json
import os
import signal
import sys
import threading
import time
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
import venue_rig as vr  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

SHOTS = os.environ.get("RIGVANE_SCREENSHOTS",
                       os.path.join(os.path.dirname(__file__), "../../build/screenshots"))


def retry(fn):
    """Tiles are redrawn on every update: look again when one was replaced."""
    for _ in range(20):
        try:
            return fn()
        except StaleElementReferenceException:
            time.sleep(0.05)
    return fn()


class VenueInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = vr.temp_root("venue-browser")
        # Seat 3 has more presets than its summary carries.
        cls.seats = [vr.Seat(cls.root, n, presets=3500 if n == 3 else 0) for n in (1, 2, 3)]
        for s in cls.seats:
            s.prepare()
        cls.venue = vr.Venue(cls.root, cls.seats)
        opts = webdriver.ChromeOptions()
        opts.binary_location = "/usr/bin/chromium"
        for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1500,1000",
                  "--disable-gpu"):
            opts.add_argument(a)
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.venue.stop()
        for s in cls.seats:
            s.stop()

    # --- the page -------------------------------------------------------
    def state(self, n):
        return retry(lambda: self.driver.find_element(By.CSS_SELECTOR, "#seat-%d .banner" % (n - 1))
                     .get_attribute("data-state"))

    def tile_text(self, n):
        return retry(lambda: self.driver.find_element(By.ID, "seat-%d" % (n - 1)).text)

    def press(self, n, selector):
        def click():
            b = self.driver.find_element(By.CSS_SELECTOR, "#seat-%d %s" % (n - 1, selector))
            self.assertTrue(b.is_enabled(), selector + " is disabled on seat %d" % n)
            b.click()
        retry(click)

    def wait_state(self, n, pred, timeout):
        return vr.wait_for(lambda: pred(self.state(n) or ""), timeout, step=0.05)

    def shot(self, name):
        path = os.path.join(SHOTS, "venue-%s.png" % name)
        self.driver.save_screenshot(path)

    def post(self, path, body, headers):
        rq = urllib.request.Request(self.venue.url + path, data=json.dumps(body).encode(), method="POST",
                                    headers=dict({"Content-Type": "application/json"}, **headers))
        try:
            with urllib.request.urlopen(rq, timeout=5) as r:
                return r.status
        except urllib.error.HTTPError as e:
            return e.code

    def login(self, password):
        d = self.driver
        d.find_element(By.ID, "name").clear()
        d.find_element(By.ID, "name").send_keys("Anna")
        d.find_element(By.ID, "password").send_keys(password)
        d.find_element(By.CSS_SELECTOR, "#loginform button").click()

    # --- the whole visit, in order ----------------------------------------
    def test_attendant_session(self):
        d = self.driver
        d.get(self.venue.url + "/")
        self.assertTrue(vr.wait_for(lambda: d.find_element(By.ID, "login").is_displayed(), 5))
        # Without a login: no tiles (the read-only view is off), and no action.
        self.assertEqual(d.find_elements(By.CSS_SELECTOR, ".tile"), [])
        self.assertEqual(self.post("/api/action", {"seat": 0, "action": "estop"}, {}), 403)

        # A wrong password is refused, and the next try must wait.
        self.login("not the password")
        # The hash takes its time on purpose; on a busy machine seconds.
        self.assertTrue(vr.wait_for(lambda: "wrong password" in d.find_element(By.ID, "loginerror").text, 20))
        d.set_script_timeout(30)
        again = d.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "api('/api/login', {password: arguments[0]}).then((r) => done(r));", vr.PASSWORD)
        self.assertEqual(again["status"], 429, again)
        time.sleep(again["data"]["waitMs"] / 1000 + 0.1)
        self.login(vr.PASSWORD)
        self.assertTrue(vr.wait_for(lambda: not d.find_element(By.ID, "login").is_displayed(), 20))

        # Three tiles, all at rest.
        self.assertTrue(vr.wait_for(lambda: len(d.find_elements(By.CSS_SELECTOR, ".tile")) == 3, 10))
        for n in (1, 2, 3):
            self.assertTrue(self.wait_state(n, lambda s: s == "IDLE", 10), self.tile_text(n))
        self.assertIn("Seat 2", self.tile_text(2))
        # Seat 3 offers the presets its summary listed and says the rest are left out.
        # The tile is drawn anew as the seat answers: read it in one go.
        cut, options = vr.wait_for(lambda: d.execute_script(
            "const t = document.querySelector('#seat-2'), c = t && t.querySelector('.cut');"
            "return c ? [Number(c.dataset.cut), [...t.querySelectorAll('select option')]"
            "  .map((o) => o.value).filter((v) => v)] : null;"), 10) or (0, [])
        self.assertGreater(cut, 0)
        self.assertEqual(len(options) + cut, 3500)
        self.assertEqual(options[0], "Track day 1")
        self.shot("idle")

        # A forged action from a page of another origin, in this same browser
        # with the session's cookie, is refused, and so is one without the token.
        evil = http.server.HTTPServer(("127.0.0.1", 0), EvilPage)
        EvilPage.target = self.venue.url
        threading.Thread(target=evil.serve_forever, daemon=True).start()
        d.get("http://127.0.0.1:%d/" % evil.server_port)
        self.assertTrue(vr.wait_for(lambda: d.execute_script("return window.done === true"), 5))
        evil.shutdown()
        d.get(self.venue.url + "/")
        self.assertTrue(vr.wait_for(lambda: len(d.find_elements(By.CSS_SELECTOR, ".tile")) == 3, 5))
        cookie = "rvsession=" + d.get_cookie("rvsession")["value"]
        token = d.execute_script("return token")
        self.assertEqual(self.post("/api/action", {"seat": 0, "action": "estop"},
                                   {"Cookie": cookie, "X-Rigvane-Token": token,
                                    "Origin": "http://evil.example"}), 403)
        self.assertEqual(self.post("/api/action", {"seat": 0, "action": "estop"}, {"Cookie": cookie}), 403)
        with self.assertRaises(urllib.error.HTTPError) as get:
            urllib.request.urlopen(self.venue.url + "/api/action?seat=0&action=estop", timeout=5)
        self.assertEqual(get.exception.code, 405)
        time.sleep(0.5)
        for s in self.seats:
            self.assertEqual(s.summary().get("stop"), "0", "a refused action stopped a seat")

        # Seat 2 follows a game.
        two = self.seats[1]
        two.start_game()
        self.press(2, "button[data-action=run]")
        self.assertTrue(self.wait_state(2, lambda s: s.startswith("FOLLOWING"), 40),
                        self.tile_text(2) + "\n" + open(two.station_log).read()[-3000:])
        self.assertIn("done", self.tile_text(2))
        self.assertFalse(two.at_rest())
        self.shot("following")

        # Its stop: struts at rest within 1 s by its controller, the others untouched.
        before = [s.sim_state() for s in (self.seats[0], self.seats[2])]
        t0 = time.monotonic()
        self.press(2, "button[data-action=estop]")
        self.assertTrue(vr.wait_for(two.at_rest, 1.0, step=0.02), two.sim_state())
        rest_s = time.monotonic() - t0
        self.assertTrue(self.wait_state(2, lambda s: s == "STOPPED", 2), self.tile_text(2))
        for s, b in zip((self.seats[0], self.seats[2]), before):
            now = s.sim_state()
            for k in ("motorX", "motorY", "motorZ", "motorW", "brake1", "brake2", "brake3", "brake4"):
                self.assertEqual(now.get(k), b.get(k), k)
            self.assertEqual(s.summary().get("stop"), "0")
        for n in (1, 3):
            self.assertEqual(self.state(n), "IDLE")
        print("seat 2 at rest %.0f ms after the click" % (rest_s * 1000))

        # Seat 3 runs and faults: LOCKED with its fault window on the tile,
        # answered from the page.
        three = self.seats[2]
        self.press(3, "button[data-action=run]")
        # The fault comes once the start is over: the RUN click's own
        # sequence has ended and the venue has seen the seat running.
        self.assertTrue(vr.wait_for(lambda: "RUN: done" in self.tile_text(3), 30), self.tile_text(3))
        self.assertTrue(self.wait_state(3, lambda s: s.startswith(("FOLLOWING", "READY")), 30),
                        self.tile_text(3))
        three.admin("var I7 2")
        self.assertTrue(vr.wait_for(lambda: "Continue" in self.tile_text(3), 10),
                        self.tile_text(3) + "\n" + str(three.summary()))
        self.assertTrue(self.wait_state(3, lambda s: s in ("LOCKED", "STOPPED"), 5), self.tile_text(3))
        self.shot("locked")
        window = three.summary().get("window")
        self.press(3, "button[data-button='%s.cmdContinue']" % window)
        self.assertTrue(vr.wait_for(lambda: three.summary().get("window") == "", 5), three.summary())

        # STOP ALL: every seat's stop confirmed, every controller at rest.
        d.find_element(By.ID, "stopall").click()
        self.assertTrue(vr.wait_for(lambda: len(d.find_elements(By.CSS_SELECTOR, "#report .ok")) == 3, 5),
                        d.find_element(By.ID, "report").text)
        for s in self.seats:
            self.assertTrue(vr.wait_for(s.at_rest, 1.0), s.sim_state())
            self.assertEqual(s.summary().get("stop"), "1")
        for n in (1, 2, 3):
            self.assertTrue(self.wait_state(n, lambda s: s == "STOPPED", 2), self.tile_text(n))
        self.shot("stopall")

        # Reset Stop from the page clears seat 1's latch.
        self.press(1, "button[data-action=reset]")
        self.assertTrue(vr.wait_for(lambda: self.seats[0].summary().get("stop") == "0", 5))

        # A seat that falls silent turns UNREACHABLE within 2 s.
        one = self.seats[0]
        one.station.send_signal(signal.SIGSTOP)
        t0 = time.monotonic()
        try:
            self.assertTrue(self.wait_state(1, lambda s: s == "UNREACHABLE", 2.0), self.tile_text(1))
            print("seat 1 UNREACHABLE %.0f ms after its station fell silent" % ((time.monotonic() - t0) * 1000))
        finally:
            one.station.send_signal(signal.SIGCONT)
        self.assertTrue(self.wait_state(1, lambda s: s != "UNREACHABLE", 3))

        # Every action is in the journal with its seat and who did it; no secret is.
        journal = open(self.venue.journal).read()
        for line in ("seat=Seat 2 who=Anna@127.0.0.1 STOP: done", "seat=Seat 1 who=Anna@127.0.0.1 STOP ALL: STOP: done",
                     "wrong password"):
            self.assertIn(line, journal)
        log = journal + open(self.venue.log).read()
        self.assertNotIn(vr.PASSWORD, log)
        self.assertNotIn(token, log)
        self.assertNotIn(cookie.split("=", 1)[1], log)


class EvilPage(http.server.BaseHTTPRequestHandler):
    """Another site's page that tries to stop seat 1 with the attendant's cookie."""
    target = ""

    def do_GET(self):
        body = ("<script>fetch('%s/api/action', {method: 'POST', credentials: 'include', mode: 'no-cors', "
                "headers: {'Content-Type': 'text/plain'}, body: JSON.stringify({seat: 0, action: 'estop'})})"
                ".finally(() => { window.done = true; });</script>" % self.target).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    unittest.main()
