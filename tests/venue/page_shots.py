#!/usr/bin/python3
"""The venue page as a tablet and a wall screen show it: three seats, each a
headless station on its own rigvane-sim (seat 1 at rest, seat 2 following a
game, seat 3 locked with its fault window open), photographed at 1024x768,
768x1024 and 1920x1080 into docs/images/venue/ (or the folder given).
  tests/venue/page_shots.py [OUT_DIR]"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import venue_rig as vr  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

SIZES = {"tablet-landscape": (1024, 768), "tablet-portrait": (768, 1024), "wall": (1920, 1080)}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../docs/images/venue")
    os.makedirs(out, exist_ok=True)
    root = vr.temp_root("venue-shots")
    seats = [vr.Seat(root, n) for n in (1, 2, 3)]
    venue = driver = None
    try:
        for s in seats:
            s.prepare()
        venue = vr.Venue(root, seats)
        opts = webdriver.ChromeOptions()
        opts.binary_location = "/usr/bin/chromium"
        for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                  "--hide-scrollbars"):
            opts.add_argument(a)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
        driver.get(venue.url + "/")
        assert vr.wait_for(lambda: driver.find_element(By.ID, "login").is_displayed(), 10)
        driver.find_element(By.ID, "name").send_keys("Anna")
        driver.find_element(By.ID, "password").send_keys(vr.PASSWORD)
        driver.find_element(By.CSS_SELECTOR, "#loginform button").click()
        assert vr.wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".tile")) == 3, 20)

        def state(n):
            return seats[n - 1].summary().get("state", "")

        # Seat 2 follows a lap; seat 3 runs and its amplifier faults.
        seats[1].start_game()
        seats[1].write("cmdAutoReact=")
        seats[2].write("cmdAutoReact=")
        assert vr.wait_for(lambda: state(2).startswith("FOLLOWING"), 40), state(2)
        assert vr.wait_for(lambda: state(3).startswith(("FOLLOWING", "READY")), 40), state(3)
        seats[2].admin("var I7 2")
        assert vr.wait_for(lambda: seats[2].summary().get("window", "") != "", 10), seats[2].summary()
        for name, (w, h) in SIZES.items():
            # The viewport, not the window, is what a tablet's screen shows.
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": False})
            vr.wait_for(lambda: False, 1.0)
            path = os.path.join(out, "%s.png" % name)
            driver.save_screenshot(path)
            print(path)
    finally:
        if driver:
            driver.quit()
        if venue:
            venue.stop()
        for s in seats:
            s.stop()


if __name__ == "__main__":
    main()
