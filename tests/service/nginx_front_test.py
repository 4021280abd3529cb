#!/usr/bin/env python3
"""The service as it runs on a server: nginx (packaging/nginx/skybox-service.conf) with TLS in
front of two skybox-service instances on one PostgreSQL database.

  1. 16 clients polling through nginx beside 200 clients that send their request head a byte a
     second: every poll is answered (p99 under 500 ms, no error) and nginx cuts the slow ones.
     Half-way, one instance is frozen and killed (SIGKILL) while it holds a painting lease: the
     polls go on through the other, which paints the orphaned jobs once their lease runs out.
  2. SIGTERM to an instance with a painting and a 32 MiB upload in hand: both finish, the
     instance exits 0, and every job is painted exactly once. Then SIGTERM with --stop-seconds 0
     while painting: the painting is handed back and the other instance paints it long before
     the lease would have run out.
  3. /metrics of a third instance parsed by prometheus_client: the counters equal the requests
     sent; the access log has a line for each, with the key id and never the key; /healthz
     answers 503 once its database is gone.

Usage: nginx_front_test.py SKYBOX_SERVICE SITE_CONF. Needs $VELLACOR_TEST_POSTGRES_DIR (the
postgresql fixture). Exits 77 (skipped) where nginx, openssl, prometheus_client or PostgreSQL
is missing or nginx cannot start here. $VELLACOR_DEPLOY_LOAD_SECONDS sets the load's length
(30 s by default; at least 15, so that nginx's 10 s header time-out is seen).
"""

import http.client
import json
import os
import re
import selectors
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
KEY = "deploy-test-key"
METRICS_KEY = "deploy-metrics-key"
LEASE_SECONDS = 5
IMAGE_WIDTH = 4096  # a painting takes a second or more, so an instance can be caught holding one


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def fail(why):
    raise AssertionError(why)


def wait_for(what, condition, timeout, step=0.05):
    """Polls `condition` until it returns something true; fails naming `what` after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Postgres:
    def __init__(self, server):
        self.server = server
        name = f"deploy_{os.getpid()}_{int(time.time() * 1000) % 100000}"
        self.admin(f"CREATE DATABASE {name}")
        self.address = server[: server.rfind("/") + 1] + name
        self.name = name

    def admin(self, sql):
        subprocess.run(["psql", "-qAt", "-v", "ON_ERROR_STOP=1", self.server, "-c", sql], check=True,
                       capture_output=True, timeout=60)

    def query(self, sql):
        out = subprocess.run(["psql", "-qAt", "-v", "ON_ERROR_STOP=1", self.address, "-c", sql], check=True,
                             capture_output=True, text=True, timeout=60).stdout
        return [line.split("|") for line in out.splitlines() if line]

    def drop(self):
        self.admin(f"DROP DATABASE IF EXISTS {self.name} WITH (FORCE)")


class Instance:
    """One skybox-service process; its output in DIR/NAME.out, its access log in DIR/NAME.log."""

    def __init__(self, binary, folder, name, database, *extra, key=KEY, port=None, lease=LEASE_SECONDS):
        self.name = name
        self.port = port or free_port()
        self.out_path = os.path.join(folder, name + ".out")
        self.log_path = os.path.join(folder, name + ".log")
        args = [binary, "--host", "127.0.0.1", "--port", str(self.port), "--db", database, "--instance-name", name,
                "--api-key", key, "--stage-seconds", "0.2", "--lease-seconds", str(lease), "--image-width",
                str(IMAGE_WIDTH), "--access-log", self.log_path, "--trusted-proxy", "127.0.0.1", "--rate-limit",
                "1000000000", *extra]
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen(args, stdout=self.out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        env=dict(os.environ, MALLOC_ARENA_MAX="2"))
        wait_for(f"{name} to listen", lambda: "listening on" in self.output() or self.process.poll() is not None, 60)
        if self.process.poll() is not None:
            fail(f"{name} did not start: {self.output()}")

    def output(self):
        with open(self.out_path) as f:
            return f.read()

    def get(self, path, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            c.request("GET", path, headers=headers or {})
            r = c.getresponse()
            return r.status, r.read()
        finally:
            c.close()

    def exit_code(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            fail(f"{self.name} did not exit within {timeout} s: {self.output()[-2000:]}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()


# --- nginx --------------------------------------------------------------------------------------


def make_site(site_conf, https_port, http_port, upstreams, cert, key):
    """The shipped site with this run's ports and certificate; fails when the file changed shape."""
    text = open(site_conf).read()

    def replace(pattern, new, count_expected):
        nonlocal text
        text, n = re.subn(pattern, new, text, flags=re.M)
        if n != count_expected:
            fail(f"{site_conf}: expected {count_expected} line(s) matching {pattern!r}, found {n}")

    servers = re.findall(r"^\s*server 127\.0\.0\.1:\d+ (.*);$", text, flags=re.M)
    if not servers:
        fail(f"{site_conf}: no upstream server lines")
    first = True

    def upstream(match):
        nonlocal first
        if not first:
            return ""
        first = False
        return "".join(f"    server 127.0.0.1:{p} {servers[0]};\n" for p in upstreams)

    text = re.sub(r"^\s*server 127\.0\.0\.1:\d+ .*;\n", upstream, text, flags=re.M)
    replace(r"^\s*listen \[::\].*\n", "", 2)  # the machine may have no IPv6
    replace(r"^(\s*)listen 80;", rf"\1listen 127.0.0.1:{http_port};", 1)
    replace(r"^(\s*)listen 443 ssl http2;", rf"\1listen 127.0.0.1:{https_port} ssl http2;", 1)
    replace(r"^(\s*)ssl_certificate \S+;", rf"\1ssl_certificate {cert};", 1)
    replace(r"^(\s*)ssl_certificate_key \S+;", rf"\1ssl_certificate_key {key};", 1)
    return text


def start_nginx(folder, site_text):
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    if not nginx:
        skip("nginx is not installed (scripts/install-deps installs it)")
    with open(os.path.join(folder, "site.conf"), "w") as f:
        f.write(site_text)
    for sub in ("body", "proxy", "fastcgi", "uwsgi", "scgi"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    user = "user root;\n" if os.geteuid() == 0 else ""
    conf = f"""{user}worker_processes 2;
daemon off;
pid {folder}/nginx.pid;
error_log {folder}/error.log info;
events {{ worker_connections 4096; }}
http {{
    access_log {folder}/access.log;
    client_body_temp_path {folder}/body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    include {folder}/site.conf;
}}
"""
    path = os.path.join(folder, "nginx.conf")
    with open(path, "w") as f:
        f.write(conf)
    base = [nginx, "-p", folder, "-e", os.path.join(folder, "error.log"), "-c", path]
    check = subprocess.run(base + ["-t"], capture_output=True, text=True)
    if check.returncode != 0:
        fail(f"nginx refuses the site: {check.stderr}")
    process = subprocess.Popen(base, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    return process


# --- clients ------------------------------------------------------------------------------------


class NormalClient(threading.Thread):
    """Polls through nginx over one keep-alive TLS connection, as the app does."""

    def __init__(self, port, context, paths, until):
        super().__init__(daemon=True)
        self.port, self.context, self.paths, self.until = port, context, paths, until
        self.latencies = []
        self.errors = []

    def connect(self):
        return http.client.HTTPSConnection("localhost", self.port, context=self.context, timeout=30)

    def run(self):
        connection = self.connect()
        i = 0
        while time.monotonic() < self.until:
            path = self.paths[i % len(self.paths)]
            i += 1
            start = time.monotonic()
            try:
                connection.request("GET", path, headers={"x-api-key": KEY})
                response = connection.getresponse()
                body = response.read()
                self.latencies.append(time.monotonic() - start)
                if response.status != 200:
                    self.errors.append(f"GET {path}: {response.status} {body[:200]!r}")
                if response.getheader("Connection", "").lower() == "close":
                    connection.close()
                    connection = self.connect()
            except Exception as error:  # noqa: BLE001 -- any failure seen by a client counts
                self.errors.append(f"GET {path}: {type(error).__name__}: {error}")
                connection.close()
                connection = self.connect()
        connection.close()


class SlowClients(threading.Thread):
    """`count` TLS connections that send a request head a byte a second; a connection nginx closes
    is replaced by a new one until `until`."""

    HEAD = b"GET /api/v1/skybox/menu HTTP/1.1\r\nHost: localhost\r\nx-api-key: " + KEY.encode() + b"\r\n" * 40

    def __init__(self, port, context, count, until):
        super().__init__(daemon=True)
        self.port, self.context, self.count, self.until = port, context, count, until
        self.cut_after = []  # seconds from opening to nginx closing it
        self.answered = []  # what any of them got back (nginx must not pass them on)
        self.failures = []

    def open(self):
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=30)
        tls = self.context.wrap_socket(raw, server_hostname="localhost")
        tls.setblocking(False)
        return tls

    def run(self):
        selector = selectors.DefaultSelector()
        conns = {}

        def add():
            try:
                s = self.open()
            except OSError as error:
                self.failures.append(f"open: {error}")
                return
            conns[s] = [time.monotonic(), 0]
            selector.register(s, selectors.EVENT_READ)

        for _ in range(self.count):
            add()
        next_byte = time.monotonic()
        while time.monotonic() < self.until:
            for key, _ in selector.select(timeout=0.2):
                s = key.fileobj
                try:
                    data = s.recv(4096)
                except ssl.SSLWantReadError:
                    continue
                except OSError:
                    data = b""
                if data:
                    self.answered.append(data[:100])
                    continue
                self.cut_after.append(time.monotonic() - conns.pop(s)[0])
                selector.unregister(s)
                s.close()
                add()
            if time.monotonic() >= next_byte:
                next_byte += 1.0
                for s, state in list(conns.items()):
                    try:
                        s.send(self.HEAD[state[1] : state[1] + 1])
                        state[1] = min(state[1] + 1, len(self.HEAD) - 1)
                    except (ssl.SSLWantWriteError, BlockingIOError):
                        pass
                    except OSError:
                        pass  # closed: the read side reports it
        for s in conns:
            s.close()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))]


# --- the parts of the test ----------------------------------------------------------------------


def post_generation(port, prompt, context=None):
    if context:
        c = http.client.HTTPSConnection("localhost", port, context=context, timeout=60)
    else:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    body = "prompt=" + prompt.replace(" ", "+")
    c.request("POST", "/api/v1/skybox", body=body,
              headers={"x-api-key": KEY, "Content-Type": "application/x-www-form-urlencoded"})
    r = c.getresponse()
    data = r.read()
    c.close()
    if r.status != 200:
        fail(f"POST /api/v1/skybox: {r.status} {data[:300]!r}")
    return json.loads(data)["id"]


def leases_of(db, owner):
    return [row[0] for row in db.query(f"SELECT key FROM work_leases WHERE owner = '{owner}'")]


def painted(db, ids):
    rows = db.query(f"SELECT id, painted, paint_count FROM skyboxes WHERE id IN ({','.join(map(str, ids))})")
    return {int(r[0]): (r[1] == "t", int(r[2])) for r in rows}


def load_and_kill(args, db, nginx_port, context, a, b):
    load_seconds = args["load_seconds"]
    # Records that exist and are complete (seeded with the key), so a poll never paints.
    history = json.loads(a.get("/api/v1/imagine/myRequests?limit=3", {"x-api-key": KEY})[1])["data"]
    paths = ["/api/v1/skybox/menu", "/api/v1/skybox/get-one-tip-unity", "/api/v1/imagine/myRequests?limit=5",
             "/healthz"] + [f"/api/v1/imagine/requests/{r['id']}" for r in history]
    until = time.monotonic() + load_seconds
    slow = SlowClients(nginx_port, context, 200, until)
    normal = [NormalClient(nginx_port, context, paths, until) for _ in range(16)]
    slow.start()
    for n in normal:
        n.start()

    # Half-way: jobs to paint, an instance caught holding a lease on one, frozen (so that it
    # cannot finish that painting between the look and the kill) and killed.
    time.sleep(load_seconds / 2 - 4)
    jobs = [post_generation(nginx_port, f"stormy mountain lake number {i}", context) for i in range(6)]
    wait_for("instance a to hold a painting lease", lambda: leases_of(db, "a"), 60, step=0.02)
    a.process.send_signal(signal.SIGSTOP)
    orphaned = leases_of(db, "a")
    killed_at = time.monotonic()
    a.process.send_signal(signal.SIGKILL)
    a.process.wait()
    if not orphaned:
        fail("instance a held no lease once frozen")
    orphaned_ids = [int(r[0]) for r in db.query(
        "SELECT id FROM skyboxes WHERE 'skybox:' || obfuscated_id IN (" + ",".join(f"'{k}'" for k in orphaned) + ")")]
    print(f"killed instance a holding {orphaned}")

    # The jobs a left behind are painted by b once a's lease ran out, once each (watched during
    # the load, so that the time is the take-over's and not the load's).
    state = wait_for("the orphaned paintings to be done by b",
                     lambda: (lambda p: p if all(v[0] for v in p.values()) else None)(painted(db, orphaned_ids)),
                     LEASE_SECONDS + 90, step=0.1)
    took = time.monotonic() - killed_at
    slow.join()
    for n in normal:
        n.join()
    for job, (_, count) in state.items():
        if count != 1:
            fail(f"skybox {job} was painted {count} times")
    status, text = b.get("/metrics")
    takeovers = re.search(r"^skybox_lease_takeovers_total (\S+)$", text.decode(), re.M)
    if not takeovers or float(takeovers.group(1)) < len(orphaned_ids):
        fail(f"b's metrics show no take-over of {len(orphaned_ids)} lease(s): {takeovers and takeovers.group(0)}")
    wait_for("every job of the load to complete", lambda: all(v[0] for v in painted(db, jobs).values()), 180)

    latencies = [x for n in normal for x in n.latencies]
    errors = [e for n in normal for e in n.errors]
    p99 = percentile(latencies, 0.99)
    print(f"load: {len(latencies)} polls in {load_seconds:.0f} s, p50 {percentile(latencies, 0.5) * 1000:.1f} ms, "
          f"p99 {p99 * 1000:.1f} ms, {len(errors)} errors; {len(slow.cut_after)} slow connections cut after "
          f"{min(slow.cut_after, default=0):.1f}-{max(slow.cut_after, default=0):.1f} s; orphaned paintings done "
          f"{took:.1f} s after the kill (lease {LEASE_SECONDS} s)")
    if errors:
        fail(f"{len(errors)} polls failed, the first: {errors[:5]}")
    if len(latencies) < 16 * 10:
        fail(f"only {len(latencies)} polls were answered in {load_seconds} s")
    if p99 >= 0.5:
        fail(f"p99 latency {p99 * 1000:.0f} ms is not under 500 ms")
    if slow.answered:
        fail(f"nginx passed a slow client's request on: {slow.answered[:3]}")
    if slow.failures:
        fail(f"slow clients could not connect: {slow.failures[:3]}")
    # nginx's client_header_timeout is 10 s: every slow client alive that long was cut.
    if len(slow.cut_after) < 200 or not all(5 <= t <= 40 for t in slow.cut_after):
        fail(f"slow clients were not cut by the header time-out: {len(slow.cut_after)} cut, "
             f"after {sorted(slow.cut_after)[:3]} .. {sorted(slow.cut_after)[-3:]} s")


def png_of_size(size):
    """A valid PNG of about `size` bytes that does not compress (stored deflate blocks of noise)."""
    width = 2048
    height = max(1, size // (width * 3 + 1))
    raw = bytearray()
    seed = 12345
    row = bytearray(os.urandom(width * 3))
    for y in range(height):
        raw += b"\0" + row
        row = row[7:] + row[:7]  # different rows, cheaply
    del seed

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 0)) + \
        chunk(b"IEND", b"")


def sigterm_in_flight(args, db, a, binary, folder):
    # b holds a painting lease, a 32 MiB upload is half sent to it: SIGTERM.
    b = Instance(binary, folder, "b2", db.address, "--stop-seconds", "20")
    # The picture stays within the largest the service reads (the panorama it paints, 4096 x 2048
    # pixels); a part the service ignores makes up the rest of the 32 MiB.
    image = png_of_size(24 * 1024 * 1024)
    boundary = "deploytestboundary"
    head = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nforest at dawn\r\n"
            f"--{boundary}\r\nContent-Disposition: form-data; name=\"control_image\"; filename=\"c.png\"\r\n"
            f"Content-Type: image/png\r\n\r\n").encode()
    padding_head = f"\r\n--{boundary}\r\nContent-Disposition: form-data; name=\"padding\"\r\n\r\n".encode()
    tail = f"\r\n--{boundary}--\r\n".encode()
    padding = b"p" * (32 * 1024 * 1024 - 4096 - len(head) - len(image) - len(padding_head) - len(tail))
    body = head + image + padding_head + padding + tail
    if len(body) > 32 * 1024 * 1024:
        fail(f"the upload is {len(body)} bytes, over the service's limit")
    jobs = [post_generation(a.port, f"quiet desert at night number {i}") for i in range(6)]
    wait_for("instance b2 to hold a painting lease", lambda: leases_of(db, "b2"), 60, step=0.02)
    upload = socket.create_connection(("127.0.0.1", b.port), timeout=60)
    upload.sendall((f"POST /api/v1/skybox HTTP/1.1\r\nHost: localhost\r\nx-api-key: {KEY}\r\n"
                    f"Content-Type: multipart/form-data; boundary={boundary}\r\nContent-Length: {len(body)}\r\n\r\n"
                    ).encode() + body[: len(body) // 2])
    held = leases_of(db, "b2")
    b.process.send_signal(signal.SIGTERM)
    stopped_at = time.monotonic()
    time.sleep(0.2)
    upload.sendall(body[len(body) // 2 :])
    reply = b""
    while b"\r\n\r\n" not in reply or len(reply) < reply.find(b"\r\n\r\n") + 4 + int(
            re.search(rb"Content-Length: (\d+)", reply, re.I).group(1) if re.search(rb"Content-Length: (\d+)", reply,
                                                                                     re.I) else 0):
        data = upload.recv(65536)
        if not data:
            break
        reply += data
    upload.close()
    if not reply.startswith(b"HTTP/1.1 200"):
        fail(f"the upload in flight at SIGTERM was not answered: {reply[:300]!r}")
    uploaded = json.loads(reply[reply.find(b"\r\n\r\n") + 4 :])["id"]
    code = b.exit_code(60)
    took = time.monotonic() - stopped_at
    if code != 0:
        fail(f"b2 exited with {code} after SIGTERM: {b.output()[-2000:]}")
    print(f"SIGTERM with {held} and an upload in flight: exited 0 after {took:.1f} s; "
          f"{b.output().strip().splitlines()[-1]}")
    b.kill()
    all_jobs = jobs + [uploaded]
    state = wait_for("every job to be painted", lambda: (lambda p: p if len(p) == len(all_jobs) and all(
        v[0] for v in p.values()) else None)(painted(db, all_jobs)), 180)
    for job, (_, count) in state.items():
        if count != 1:
            fail(f"skybox {job} was painted {count} times")

    # With no time to finish, the painting is handed back: a paints it at once, long before
    # b3's 120 s lease would have let it.
    b3 = Instance(binary, folder, "b3", db.address, "--stop-seconds", "0", lease=120)
    jobs = [post_generation(a.port, f"bright coral reef number {i}") for i in range(6)]
    wait_for("instance b3 to hold a painting lease", lambda: leases_of(db, "b3"), 60, step=0.02)
    b3.process.send_signal(signal.SIGTERM)
    stopped_at = time.monotonic()
    code = b3.exit_code(30)
    if code != 0:
        fail(f"b3 exited with {code} after SIGTERM: {b3.output()[-2000:]}")
    if leases_of(db, "b3"):
        fail("b3 exited still holding leases")
    state = wait_for("the handed-back paintings", lambda: (lambda p: p if all(v[0] for v in p.values()) else None)(
        painted(db, jobs)), 90)
    took = time.monotonic() - stopped_at
    for job, (_, count) in state.items():
        if count != 1:
            fail(f"skybox {job} was painted {count} times")
    print(f"SIGTERM with --stop-seconds 0: {b3.output().strip().splitlines()[-1]}; all painted {took:.1f} s later")
    b3.kill()


def metrics_match(db, binary, folder):
    from prometheus_client.parser import text_string_to_metric_families

    c = Instance(binary, folder, "c", db.address, "--rate-limit", "5", key=METRICS_KEY)
    sent = []

    def send(path, headers, expected):
        status, _ = c.get(path, headers)
        if status != expected:
            fail(f"GET {path}: {status}, expected {expected}")
        sent.append((path, headers, status))

    # The rate limit is shared through the database: this key is used here only.
    for i in range(5):
        send("/api/v1/skybox/menu", {"x-api-key": METRICS_KEY, **({"X-Forwarded-For": "203.0.113.9"} if i == 0 else {})},
             200)
    for _ in range(3):
        send("/api/v1/skybox/menu", {"x-api-key": METRICS_KEY}, 429)
    for _ in range(2):
        send("/api/v1/skybox/menu", {}, 403)
    send("/healthz", {}, 200)
    send("/no/such/thing", {}, 404)

    # A request is counted once its answer has gone out, so the last ones may be counted a moment
    # after their client has the answer: scrape until the total is there.
    families = {}

    def sample(family, name, **labels):
        for s in families[family].samples:
            if s.name == name and all(s.labels.get(k) == v for k, v in labels.items()):
                return s.value
        return 0.0

    def scrape():
        nonlocal families
        status, text = c.get("/metrics")
        if status != 200:
            fail(f"/metrics: {status}")
        sent.append(("/metrics", {}, 200))
        families = {f.name: f for f in text_string_to_metric_families(text.decode())}
        counted = sum(s.value for s in families["skybox_http_requests"].samples
                      if s.name == "skybox_http_requests_total" and s.labels["route"] != "/metrics")
        return counted >= 12

    wait_for("the requests sent to be counted", scrape, 30, step=0.1)
    expected = {("/api/v1/skybox/menu", "200"): 5, ("/api/v1/skybox/menu", "429"): 3,
                ("/api/v1/skybox/menu", "403"): 2, ("/healthz", "200"): 1, ("other", "404"): 1}
    for (route, code), count in expected.items():
        got = sample("skybox_http_requests", "skybox_http_requests_total", route=route, status=code, method="GET")
        if got != count:
            fail(f"skybox_http_requests_total{{route={route},status={code}}} is {got}, {count} were sent")
    got = sample("skybox_http_request_duration_seconds", "skybox_http_request_duration_seconds_count",
                 route="/api/v1/skybox/menu")
    if got != 10:
        fail(f"the latency histogram of the menu counts {got} requests, 10 were sent")
    if sample("skybox_rate_limit_refusals", "skybox_rate_limit_refusals_total") != 3:
        fail("skybox_rate_limit_refusals_total is not 3")
    complete = int(db.query("SELECT COUNT(*) FROM skyboxes WHERE status = 'complete'")[0][0])
    if sample("skybox_jobs", "skybox_jobs", kind="skybox", status="complete") != complete:
        fail(f"skybox_jobs{{status=complete}} differs from the database's {complete}")

    wait_for("a log line for every request", lambda: len(open(c.log_path).readlines()) >= len(sent), 30)
    lines = [json.loads(line) for line in open(c.log_path)]
    if len(lines) != len(sent):
        fail(f"the access log has {len(lines)} lines for {len(sent)} requests")
    log_text = open(c.log_path).read()
    if METRICS_KEY in log_text or KEY in log_text:
        fail("the access log holds an API key")
    # A line is written once its answer has gone out, so the next request may be logged first:
    # the lines are compared as a set.
    def summary(route, status, keyed, client):
        return (route, status, keyed, client)

    logged = sorted(summary(l["route"], l["status"], l["key_id"] is not None, l["client"]) for l in lines)
    expected_lines = sorted(
        summary({"/no/such/thing": "other"}.get(path, path), status, "x-api-key" in headers,
                headers.get("X-Forwarded-For", "127.0.0.1")) for path, headers, status in sent)
    if logged != expected_lines:
        fail(f"the access log does not match the requests sent:\n{logged}\n{expected_lines}")
    for line in lines:
        if not (isinstance(line["latency_ms"], (int, float)) and line["bytes"] >= 0 and line["time"].endswith("Z")
                and line["method"] == "GET"):
            fail(f"access log line {line} lacks a field")

    # The database gone: the health check says so.
    db.drop()
    status, _ = c.get("/healthz")
    if status != 503:
        fail(f"/healthz answers {status} with its database gone")
    c.kill()


def main():
    binary, site_conf = sys.argv[1], sys.argv[2]
    load_seconds = float(os.environ.get("VELLACOR_DEPLOY_LOAD_SECONDS", "30"))
    if load_seconds < 15:
        fail("VELLACOR_DEPLOY_LOAD_SECONDS must be at least 15")
    for tool in ("openssl", "psql"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    try:
        import prometheus_client.parser  # noqa: F401
    except ImportError:
        skip("python3-prometheus-client is not installed (scripts/install-deps installs it)")
    pg_dir = os.environ.get("VELLACOR_TEST_POSTGRES_DIR")
    if not pg_dir:
        skip("VELLACOR_TEST_POSTGRES_DIR is not set (the test runs under CTest with the postgresql fixture)")
    try:
        server = open(os.path.join(pg_dir, "address")).read().strip()
    except OSError:
        reason = "the test PostgreSQL server was not started"
        try:
            reason = open(os.path.join(pg_dir, "unavailable")).read().strip()
        except OSError:
            pass
        skip(reason)

    folder = tempfile.mkdtemp(prefix="vellacor-nginx-")
    os.chmod(folder, 0o755)
    instances = []
    nginx = None
    db = Postgres(server)
    try:
        cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"],
                       check=True, capture_output=True)
        a = Instance(binary, folder, "a", db.address)
        b = Instance(binary, folder, "b", db.address)
        instances += [a, b]
        nginx_port, http_port = free_port(), free_port()
        nginx = start_nginx(folder, make_site(site_conf, nginx_port, http_port, [a.port, b.port], cert, key))
        context = ssl.create_default_context(cafile=cert)

        def nginx_answers():
            if nginx.poll() is not None:
                skip(f"nginx cannot start here: {nginx.stderr.read().decode()[-500:]}")
            try:
                c = http.client.HTTPSConnection("localhost", nginx_port, context=context, timeout=5)
                c.request("GET", "/healthz")
                return c.getresponse().status == 200
            except OSError:
                return False

        wait_for("nginx to answer", nginx_answers, 30)
        load_and_kill({"load_seconds": load_seconds}, db, nginx_port, context, a, b)
        a2 = Instance(binary, folder, "a2", db.address, port=a.port)
        instances.append(a2)
        sigterm_in_flight({}, db, a2, binary, folder)
        metrics_match(db, binary, folder)
        print("PASSED")
    finally:
        if nginx and nginx.poll() is None:
            nginx.send_signal(signal.SIGQUIT)
            try:
                nginx.wait(10)
            except subprocess.TimeoutExpired:
                nginx.kill()
        for instance in instances:
            instance.kill()
        try:
            db.drop()
        except subprocess.CalledProcessError:
            pass
        if os.environ.get("VELLACOR_KEEP_TEST_FILES"):
            print(f"files kept in {folder}")
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
