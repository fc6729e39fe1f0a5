"""Seats and a venue on loopback for the venue's end-to-end tests: each seat
a headless station on its own rigvane-sim, as tests/e2e starts them, and a
rigvane-venue over them with a fresh password."""
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request

BIN = os.environ.get("RIGVANE_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/dev/bin"))
VENUE_BIN = os.environ.get("RIGVANE_VENUE_BIN", os.path.join(BIN, "rigvane-venue"))
PASSWORD = "correct horse battery staple"


def free_port():
    """A port below the kernel's ephemeral range, free for UDP and TCP."""
    low = 32768
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except OSError:
        pass
    rnd = random.Random(os.getpid() ^ int(time.time() * 1e6))
    for _ in range(500):
        port = rnd.randint(10000, max(11000, low) - 2)
        ok = True
        for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
            s = socket.socket(socket.AF_INET, kind)
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                ok = False
            finally:
                s.close()
        if ok:
            return port
    raise RuntimeError("no free port")


def wait_for(pred, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(step)
    return pred()


def remote(port, requests, expect=1, timeout=0.5):
    """One remote-control datagram to a station; its reply datagrams."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(timeout)
    s.sendto(requests.encode("latin-1"), ("127.0.0.1", port))
    out = []
    try:
        while len(out) < expect:
            out.append(s.recvfrom(65536)[0].decode("latin-1"))
    except socket.timeout:
        pass
    s.close()
    return out


def read(port, name):
    r = remote(port, name + ";")
    return r[0].split("=", 1)[1].rstrip(";") if r else ""


class Seat:
    def __init__(self, root, n, presets=0):
        self.dir = os.path.join(root, "seat%d" % n)
        os.makedirs(self.dir)
        if presets:
            # More presets than one summary datagram carries.
            with open(os.path.join(self.dir, "Presets.ini"), "w", newline="") as f:
                f.write("[Main]\r\nfVersion=2\r\npNum=%d\r\n" % presets)
                for i in range(1, presets + 1):
                    f.write("pName%d=Track day %d\r\n" % (i, i))
        self.procs = []
        sim_log = open(os.path.join(self.dir, "sim.log"), "w+")
        self.sim = subprocess.Popen([os.path.join(BIN, "rigvane-sim"), "--port", "0", "--admin-port", "0",
                                     "--store", os.path.join(self.dir, "controller.store"), "--quiet"],
                                    stdout=sim_log, stderr=subprocess.STDOUT)
        self.procs.append(self.sim)

        def ready():
            with open(sim_log.name) as f:
                m = re.search(r"rigvane-sim ready udp=(\d+) tcp=(\d+) admin=(\d+)\n", f.read())
            return m

        m = wait_for(ready, 10)
        sim_log.close()
        assert m, "rigvane-sim did not start"
        self.sim_port, self.admin_port = int(m.group(1)), int(m.group(3))
        taken = {self.sim_port, self.sim_port + 1, self.admin_port}
        ports = []
        while len(ports) < 3:
            p = free_port()
            if p not in taken and p not in ports:
                ports.append(p)
        self.game_port, self.remote_port, self.local_port = ports
        with open(os.path.join(self.dir, "ZK2Control.ini"), "w", newline="") as f:
            f.write("[Main]\r\ncIndex=0\r\nGAddress=127.0.0.1\r\nGPort=%d\r\nRPort=%d\r\nCONPort=%d\r\n"
                    "ControlAddress=000.000.000.000\r\nControlPort=0000\r\n"
                    % (self.sim_port, self.game_port, self.remote_port))
        self.station_log = os.path.join(self.dir, "station.log")
        with open(self.station_log, "w") as log:
            self.station = subprocess.Popen([os.path.join(BIN, "rigvane"), "--headless", "--data-dir", self.dir,
                                             "--controller-local-port", str(self.local_port)],
                                            stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(self.station)
        self.game = None

    def read(self, name):
        return read(self.remote_port, name)

    def write(self, request):
        remote(self.remote_port, request + ";", expect=0, timeout=0.05)

    def prepare(self):
        """Servo code written, the station resting in MS_IDLE, the zero confirmed."""
        assert wait_for(lambda: self.read("lblGActiveT") == "TCP Connected", 15), "no TCP link"
        assert wait_for(lambda: self.read("cmdBurn") == "1", 10), "Write disabled"
        self.write("cmdBurn=")
        assert wait_for(lambda: self.read("lblGCActive") == "Servo Code On", 25), "no servo code"
        assert wait_for(lambda: self.read("lblState") == "MS_IDLE", 10), "not MS_IDLE"
        assert wait_for(lambda: self.read("cmdBurn") == "1", 10), "hold-off not over"
        # A fresh controller has no zero mark: the station asks once.
        if wait_for(lambda: self.read("cmdZeroParked") == "1", 5):
            def confirm():
                self.write("cmdZeroParked=")
                return wait_for(lambda: self.read("cmdZeroParked") == "0", 0.5)
            assert wait_for(confirm, 10), "zero not confirmed"

    def sim_state(self):
        with socket.create_connection(("127.0.0.1", self.admin_port), timeout=2) as s:
            s.sendall(b"state\n")
            data = b""
            while not re.search(rb"(^|\n)(ok|error[^\n]*)\r?\n", data):
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
        out = {}
        for line in data.decode().splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                out[k.strip()] = v.strip()
        return out

    def at_rest(self):
        """Motors off and brakes applied, by the simulated controller's own word."""
        s = self.sim_state()
        return all(s.get(m) == "0" for m in ("motorX", "motorY", "motorZ", "motorW")) and \
            all(s.get(b) == "applied" for b in ("brake1", "brake2", "brake3", "brake4"))

    def summary(self):
        r = remote(self.remote_port, "summary;")
        out = {}
        for pair in (r[0].split(";") if r else []):
            if "=" in pair:
                k, v = pair.split("=", 1)
                out[k] = v
        return out

    def admin(self, command):
        with socket.create_connection(("127.0.0.1", self.admin_port), timeout=2) as s:
            s.sendall((command + "\n").encode())
            data = b""
            while not re.search(rb"(^|\n)(ok|error[^\n]*)\r?\n", data):
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
        return data.decode()

    def start_game(self):
        self.game = subprocess.Popen([os.path.join(BIN, "rigvane-game"), "--to", "127.0.0.1:%d" % self.game_port,
                                      "--scenario", "lap", "--loop"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.game)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


class Venue:
    def __init__(self, root, seats, read_only=False, extra=""):
        self.dir = os.path.join(root, "venue")
        os.makedirs(self.dir, exist_ok=True)
        h = subprocess.run([VENUE_BIN, "--hash-password"], input=PASSWORD + "\n",
                           capture_output=True, text=True, check=True)
        self.hash_line = h.stdout.strip()
        self.journal = os.path.join(self.dir, "journal.log")
        cfg = ["[venue]", "listen = 127.0.0.1", "port = 0", self.hash_line,
               "read_only_view = %s" % ("on" if read_only else "off"), "journal = " + self.journal, extra]
        for i, s in enumerate(seats):
            cfg += ["", "[seat]", "name = Seat %d" % (i + 1), "station = 127.0.0.1",
                    "remote_port = %d" % s.remote_port]
        self.config = os.path.join(self.dir, "venue.ini")
        with open(self.config, "w") as f:
            f.write("\n".join(cfg) + "\n")
        self.log = os.path.join(self.dir, "venue.log")
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen([VENUE_BIN, "--config", self.config],
                                         stdout=log, stderr=subprocess.STDOUT)

        def ready():
            with open(self.log) as f:
                return re.search(r"page on (http://[\d.]+:(\d+))/", f.read())

        m = wait_for(ready, 10)
        assert m, "rigvane-venue did not start: " + open(self.log).read()
        self.url, self.port = m.group(1), int(m.group(2))

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=5) as r:
            return r.read().decode()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def temp_root(name):
    root = tempfile.mkdtemp(prefix="rigvane-%s-" % name)
    return root
