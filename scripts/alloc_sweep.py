#!/usr/bin/env python3
"""The viewer run with storage running out: a whole-run allocation sweep of lumora-host.

    scripts/alloc_sweep.py [--every K | --sample] [--first F] [--mode once|onward] [--scenario TEXT]...
                           [--jobs J] [--out DIR] [--build DIR] [--no-build]
    scripts/alloc_sweep.py --serve PORT [COMMAND...]

The scenarios:

  status, PROOF, LANG        the status report of a proof that fails its minimum gamut match and of
  session, PROOF, LANG       one that passes, in English and in German; and a review session
                             (open, tool approved, click, save, save, quit) on each
  send, success answer       a stamp made and sent to the production system, whose server (on
  send, error answer         127.0.0.1, started by the sweep) answers success, or answers with an
                             error notification; after a send it took, the stamps listed and the
                             proof saved; a send it refused fails its line (exit 2) and ends the run
  send, success answer,      the first with every allocation from the N-th on refused, whatever
    onward                   --mode says
  tiles, zoom and scroll     a proof with tile files beside it shown at zoom 2.5, scrolled and back
                             (each view drawn twice), the tiles the plug-in's worker thread loads
                             pumped in after each draw, zoomed out, then saved
  stamp, undo and redo       stamps made, undone and redone, then saved
  two documents              two proofs open in one session, a stamp on each, each saved
  trial load                 the status report of the failing proof with no kept pass of the plug-in's
                             trial load, so that a child process loads the plug-in first; there the N-th
                             allocation of that loading child is refused (counted from its fork), and
                             the viewer's own allocations are not
  trial load, onward         the same with every allocation of the loading child from the N-th on
                             refused, whatever --mode says

The viewer is first run with storage to spare, counting its allocations from main (A); then once for
every K-th N from F up to A with the N-th allocation refused (--mode once), or every allocation from
the N-th on (--mode onward), by the failing allocator preloaded into it
(tests/support/failing_alloc). Every run starts from the same inputs (OUT/inputs, kept for the whole
sweep): the proofs, the display profile, the script, and a copy of the trial record of the plug-in
that one run of the viewer kept there, so that no run but the trial load's tries the plug-in's load
again in a child process. Each run is compared with the run with storage to spare, every proof a run leaves is read
with qpdf, an independent reader (`qpdf --check`, then `qpdf --json`: its pages and their contents,
the output intent, the proof values Vrk_Lumora_*, the stamps and whether each was sent, the tiles
placed on each page), and what the server received and answered is read from the server, which files
each request under the run whose viewer holds its connection (found in /proc), whatever its address.
Each run falls in one class:

  true report        the exit status, the report (and what was said on the error stream, where that
                     run failed its send) and the saved proofs those of the run with storage to spare
  unmeasured         exit 0, the report that of the run with storage to spare but for verdict lines
                     that say they could not be measured (a status run only: a session whose stamp
                     was not made is a fault)
  failed, reason     exit 2, a reason on the error stream
  signal in the save with --mode onward only: ended by a signal while a save wrote its new file,
                     which is left beside the proof (the PDF library's writer allocates in clean-up
                     that no exception may leave); the proof must still be whole
and the faults:
  false verdict      a verdict line (the proof's status, the gamut match, the largest colour
                     difference) that the run with storage to spare does not show, and that does not
                     say it could not be measured; whatever the exit status
  false approval     an approval stamp saved on a proof that fails
  false sent         a stamp listed or saved as sent although the server gave the run no success
                     answer at the address the run with storage to spare sent to (it answered an
                     error, or nothing reached it there); whatever the exit status
  other message      a message reached the server at another address than the run with storage to
                     spare sent to, or one that differs from that run's (another sender, say; its
                     time stamp and message ID aside)
  lost save          a proof written without its pages, their contents, its output intent or its
                     proof values, one qpdf finds damaged, or no proof left at all
  temp file left     a file left beside the proofs (but for a signal in the save, above)
  sent, untold       the server took the message (it answered success at the address the run with
                     storage to spare sent to), and the run's send line failed without saying that
                     the send was delivered or that whether it was is not known
  signal             the viewer ended by a signal (with --mode onward, one outside a save)
  hang               no end within the time allowed
  exit 0, other      exit 0 with a report, or a saved proof, that differs from the run with storage
                     to spare (a stamp not made, a tile missing, a line missing)
  exit 2, no reason  exit 2 with nothing on the error stream
  refused            exit 3: the plug-in refused as missing or broken, which loads with storage to
                     spare, when its trial's loading child ran short of storage, or the viewer while
                     it loaded the plug-in with its kept pass
  other pass         in the trial load: a pass of the plug-in's trial kept that is not, byte for
                     byte, the one the run with storage to spare keeps (no pass kept is no fault: the
                     next start tries the plug-in again); whatever the exit status
  other exit         any other exit status

The tiles scenario's worker thread allocates while the viewer's own thread does, so there N names
about the same point of the run, not the same allocation each time, and its runs with storage to
spare may differ by a few allocations (the larger count is swept); every other scenario's count must
not vary.

A request that reaches the server from no run of the sweep's is a fault too. The send scenarios have
windows, where the send talks to the network (the allocations made inside getaddrinfo, and from
libcurl's first request on to its last answer: the failing allocator's LUMORA_ALLOC_WITHIN finds them
in the run with storage to spare), and so has the English status run of the failing proof, where the
viewer loads the plug-in with its kept pass (the allocations made inside dlopen: the pass's libraries,
then the plug-in), and the tiles scenario, where the tiles are first drawn (its first draw: the
script line whose allocations a search over N with every allocation refused from N on finds); with K
above 1, every N of a window is swept besides every K-th.

Prints one table of scenarios by class, writes every run that is not a true report to OUT/runs.tsv
(scenario, N, class, exit status, the first line of the error stream) with the command that repeats
it from the sweep's inputs in OUT/runs (for a send, run by --serve with its server), keeps
the folder of every fault in OUT/kept (the proofs as the run left them, what the viewer printed in
FOLDER.stdout and FOLDER.stderr beside it), and exits 1 when a run is a fault. The release build is
used (a sanitizer's run-time cannot be combined with a preloaded allocator); without --no-build the
targets the sweep needs are built first, with LUMORA_JOBS compilers. --sample sweeps what CI runs
(scripts/test.sh): every 20th N of the status and session scenarios, every 100th of the others but
the trial loads, whose every N is swept in both modes (the loading child makes some 200 allocations),
and the onward send, of which every 500th, and every N of the windows.

--serve PORT answers the send scenarios on 127.0.0.1:PORT, as during the sweep, while COMMAND runs
(accepting connections before it starts; the exit status is the command's), or for two minutes: the
repeat command of a send runs its viewer so.
"""
import argparse
import base64
import concurrent.futures
import http.server
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["lumora_deliverables", "proof-builder", "lumora_failing_alloc"]
RUN_SECONDS = 60
# How long a server of --serve answers; and the longest the sweep's own server lives.
SERVE_SECONDS = 120
SWEEP_SERVER_SECONDS = 24 * 3600
# The tile worker's spare runs may differ by this many allocations.
THREADED_COUNT_SLACK = 8
# CI's sample (--sample): every SAMPLE_EVERY-th N of the status and session scenarios, every
# SAMPLE_ACTIONS_EVERY-th of the send, tiles, undo and two-document scenarios, whose runs cost about
# half as much again, and every N of the windows (what the sample costs is kept in
# docs/benchmarks.md, "The allocation sweep").
SAMPLE_EVERY = 20
SAMPLE_ACTIONS_EVERY = 100
# The onward send: its window is what it adds (storage gone while the message goes out and its answer
# is read); before it nothing goes out, and after it every N tells the same.
SAMPLE_ONWARD_SEND_EVERY = 500

SESSION = "open proof.pdf\ntool approved\nclick 100 100\nsave\nsave\nquit\n"
SEND = "open proof.pdf\ntool rejected\nclick 100 100\ncommand 105\nannots\nsave\nquit\n"
# The send's line of its script, as the viewer numbers lines when one fails ("line 4: ...").
SEND_LINE = SEND.splitlines().index("command 105") + 1
# What a send line that failed says when the production system may have taken the message.
DELIVERY_TOLD = ("the send was delivered", "whether the send was delivered is not known")
# At zoom 2.5 the view shows four cells of the tile grid; the scroll brings two more in. Each view is
# drawn twice, so that a tile whose load failed is asked for again before the save.
TILES = ("open proof.pdf\nzoom 2.5\ndraw\npump 400\nscroll 400 300\ndraw\npump 400\nscroll 0 0\ndraw\npump 400\n"
         "scroll 400 300\ndraw\npump 400\nzoom 1\ndraw\nsave\nquit\n")
UNDO = ("open proof.pdf\ntool approved\nclick 100 100\nundo\nredo\nundo\ntool rejected\nclick 300 500\n"
        "undo\nredo\nannots\nsave\nquit\n")
TWO_DOCUMENTS = ("open proof.pdf\nopen second.pdf\ntool approved\nclick 100 100\nactivate 1\n"
                 "tool rejected\nclick 100 100\nsave\nactivate 2\nsave\nannots\nclose\nquit\n")
# The tile files beside the tiled proof: every cell of its grid (1024 pixels at 300 dpi on a proof
# of 144 dpi).
TILE_COLUMNS = 4
TILE_ROWS = 5

# What the server answers a send, by the path of the proof's colour server address.
ANSWERS = {
    "success": b'<?xml version="1.0" encoding="UTF-8"?><JMF><Response ReturnCode="0" Type="Status"/></JMF>',
    "error": b'<?xml version="1.0" encoding="UTF-8"?><JMF><Response ReturnCode="6" Type="Status">'
             b'<Notification Class="Error"><Comment>Job unknown</Comment></Notification></Response></JMF>',
}
# The parts of a message that differ from send to send.
MESSAGE_VARIES = re.compile(rb'(TimeStamp|ID)="[^"]*"')

# The lines of the report that carry a verdict, English and German, and the words by which a line
# says that its value could not be measured (which is no verdict).
VERDICT_LINE = re.compile(r"Lumora[ -]Status :|match is|Profilübereinstimmung beträgt|Max\. dE")
UNMEASURED = ("could not be measured", "nicht gemessen")
APPROVAL_STAMPS = ("/Kelm_Lumora_Accept", "/Kelm_Lumora_Accept_but")
# The proofs made with the builder's defaults, which fail their minimum gamut match.
FAILING_PROOFS = ("failing", "send-success", "send-error", "tiled")
# A stamp the annotation listing shows as sent.
LISTED_SENT = re.compile(r"^/Stamp .* sent( |$)", re.MULTILINE)
TILE_PLACED = re.compile(r"((?:-?[\d.]+\s+){6})cm\s+/(LumoraTile\d+)\s+Do")

OK_CLASSES = ["true report", "unmeasured", "failed, reason", "signal in the save"]
FAULT_CLASSES = ["false verdict", "false approval", "false sent", "other message", "lost save", "temp file left",
                 "signal", "hang", "exit 0, other", "exit 2, no reason", "sent, untold", "refused", "other pass",
                 "other exit"]


class Within:
    """A window of a run: the allocations from the first made inside one of these functions (each
    exported by a shared object: the failing allocator finds them on the call stack) to the last."""

    def __init__(self, *functions):
        self.functions = functions

    def __repr__(self):
        return "within " + ", ".join(self.functions)


class Line:
    """A window of a run: the allocations of one line of the scenario's script."""

    def __init__(self, number):
        self.number = number

    def __repr__(self):
        return f"line {self.number}"


# Where the send talks to the network: the host's address looked up for the message, and the request
# made, sent and answered (libcurl's set-up, which the first request makes, aside).
SEND_WINDOWS = (Within("getaddrinfo"), Within("curl_easy_init", "curl_multi_perform"))
# Where the tiles are first drawn: the first draw of the tiles scenario, which lays the page's tile grid
# out and starts the tile loader.
TILES_WINDOWS = (Line(3),)
# Where the viewer loads the plug-in with its kept pass: the pass's libraries by path, then the
# plug-in. An English status run loads nothing else through dlopen (the German module would come
# later, and the send's back end).
PLUGIN_LOAD_WINDOWS = (Within("dlopen"),)


class Scenario:
    def __init__(self, name, slug, script=None, proofs=(("proof.pdf", "failing"),), lang="en", answer=None,
                 tiles=False, threaded=False, sample_every=SAMPLE_ACTIONS_EVERY, windows=(), spare_exit=0,
                 trial=False, mode=None):
        self.name = name
        self.slug = slug  # names its run folders; the same length for every N
        self.script = script  # the session's script, or None for a status run
        self.proofs = proofs  # (file in the run's folder, fixture)
        self.lang = lang
        self.answer = answer  # what the server answers its send: "success", "error" or None (no send)
        self.tiles = tiles  # the tile files lie beside the proof, and the tiles placed are compared
        self.threaded = threaded  # a worker thread allocates beside the viewer's own
        self.sample_every = sample_every  # K of CI's sample
        self.windows = windows  # swept at every N whatever K is
        self.spare_exit = spare_exit  # the exit status of the run with storage to spare
        # No kept pass: the plug-in is tried in a child process, and N counts that loading child's
        # allocations, not the viewer's.
        self.trial = trial
        self.mode = mode  # "once" or "onward" whatever the sweep's mode, or None: the sweep's


def all_scenarios():
    scenarios = []
    for kind in ("status", "session"):
        for proof in ("failing", "passing"):
            for lang in ("en", "de"):
                plugin_load = kind == "status" and proof == "failing" and lang == "en"
                scenarios.append(Scenario(f"{kind}, {proof} proof, {lang}", f"{kind}-{proof}-{lang}",
                                          script=SESSION if kind == "session" else None,
                                          proofs=(("proof.pdf", proof),), lang=lang, sample_every=SAMPLE_EVERY,
                                          windows=PLUGIN_LOAD_WINDOWS if plugin_load else ()))
    scenarios += [
        Scenario("send, success answer", "send-success", SEND, (("proof.pdf", "send-success"),), answer="success",
                 windows=SEND_WINDOWS),
        # The refused send fails its line, so the run with storage to spare ends there with exit 2.
        Scenario("send, error answer", "send-error", SEND, (("proof.pdf", "send-error"),), answer="error",
                 windows=SEND_WINDOWS, spare_exit=2),
        # Storage gone for good while the message goes out, or after: the line must still say what
        # became of it.
        Scenario("send, success answer, onward", "send-onward", SEND, (("proof.pdf", "send-success"),),
                 answer="success", sample_every=SAMPLE_ONWARD_SEND_EVERY, windows=SEND_WINDOWS, mode="onward"),
        Scenario("tiles, zoom and scroll", "tiles", TILES, (("proof.pdf", "tiled"),), tiles=True, threaded=True,
                 windows=TILES_WINDOWS),
        Scenario("stamp, undo and redo", "undo-redo", UNDO, (("proof.pdf", "passing"),)),
        Scenario("two documents", "two-documents", TWO_DOCUMENTS,
                 (("proof.pdf", "failing"), ("second.pdf", "passing"))),
        Scenario("trial load", "trial-load", sample_every=1, trial=True),
        Scenario("trial load, onward", "trial-onward", sample_every=1, trial=True, mode="onward"),
    ]
    return scenarios


# ---- Reading a proof with qpdf.

def tile_placements(path):
    """Where each page shows a tile: the matrix of every tile image drawn, with the image's size."""
    shown = subprocess.run(["qpdf", "--json", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=inline",
                            "--decode-level=generalized", path], capture_output=True, text=True)
    if shown.returncode != 0:
        return None
    document = json.loads(shown.stdout)
    objects = document["qpdf"][1]
    placed = []
    for page in document["pages"]:
        sizes = {image["name"]: (image["width"], image["height"]) for image in page.get("images", [])}
        found = []
        for content in page["contents"]:
            data = objects.get("obj:" + content, {}).get("stream", {}).get("data")
            text = base64.b64decode(data).decode("latin-1") if data else ""
            for matrix, name in TILE_PLACED.findall(text):
                found.append((" ".join(matrix.split()), sizes.get("/" + name)))
        placed.append(sorted(map(str, found)))
    return placed


def qpdf_summary(path, tiles=False):
    """What an independent reader finds in a proof, or None when qpdf finds it damaged."""
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    # 0: no errors; 3: warnings only (qpdf recovered from something), which a whole save never has.
    if check.returncode != 0:
        return None
    shown = subprocess.run(["qpdf", "--json", path], capture_output=True, text=True)
    if shown.returncode != 0:
        return None
    document = json.loads(shown.stdout)
    objects = document["qpdf"][1]

    def resolve(value):
        if isinstance(value, str) and value.endswith(" R"):
            found = objects.get("obj:" + value)
            if found is None:
                return None
            return found.get("value", found)
        return value

    trailer = objects["trailer"]["value"]
    root = resolve(trailer.get("/Root")) or {}
    info = resolve(trailer.get("/Info")) or {}
    intents = resolve(root.get("/OutputIntents")) or []
    output_intent = any(
        isinstance(resolve(intent), dict) and "stream" in objects.get("obj:" + str(resolve(intent).get("/DestOutputProfile")), {})
        for intent in intents)
    pages = []
    for page in document["pages"]:
        contents = page["contents"]
        whole = bool(contents) and all("stream" in objects.get("obj:" + c, {}) for c in contents)
        page_dict = resolve(page["object"]) or {}
        stamps = []
        sent = []
        for annot in resolve(page_dict.get("/Annots")) or []:
            annot = resolve(annot)
            if isinstance(annot, dict) and annot.get("/Subtype") == "/Stamp":
                stamps.append(annot.get("/Name"))
                if resolve(annot.get("/CSFeedback")) is True:
                    sent.append(annot.get("/Name"))
        pages.append({"contents": whole, "type": page_dict.get("/Type"), "stamps": sorted(map(str, stamps)),
                      "sent": sorted(map(str, sent))})
    if tiles:
        placed = tile_placements(path)
        if placed is None:
            return None
        for page, on_page in zip(pages, placed):
            page["tiles"] = on_page
    values = {k: v for k, v in info.items() if k.startswith("/Vrk_Lumora_")} if isinstance(info, dict) else {}
    return {"pages": pages, "output_intent": output_intent, "values": values}


def whole(summary, original):
    """Whether a saved proof keeps what the original holds: its pages with contents, its output intent
    and its proof values."""
    if summary is None:
        return False
    if len(summary["pages"]) != len(original["pages"]):
        return False
    if not all(p["contents"] and p["type"] == "/Page" for p in summary["pages"]):
        return False
    return summary["output_intent"] == original["output_intent"] and summary["values"] == original["values"]


def stamps(summary):
    return [s for p in summary["pages"] for s in p["stamps"]] if summary else []


def sent_stamps(summary):
    return [s for p in summary["pages"] for s in p["sent"]] if summary else []


# ---- The production system's server, on 127.0.0.1.

class Answers:
    """What the server was sent and answered, by the folder of the run that sent it (None: no run of
    the sweep's). Each message is (address, answer, body): the request's target as it came, what the
    server answered ("success", "error", or None for an address it does not serve) and the body."""

    def __init__(self):
        self.lock = threading.Lock()
        self.by_folder = {}

    def note(self, folder, address, answer, body):
        with self.lock:
            self.by_folder.setdefault(folder, []).append((address, answer, body))

    def take(self, folder):
        with self.lock:
            return self.by_folder.pop(folder, [])


CLOSED = object()  # connection_holder: the sender has closed its end of the connection


def connection_holder(client_port, server_port, candidates):
    """Which of `candidates` (process id: what it stands for) holds the connection from
    127.0.0.1:client_port to 127.0.0.1:server_port on this machine, None when none does, or CLOSED
    when no process holds the client's end any more. Read from /proc: the connection's socket in the
    kernel's table, then the process with that socket among its files."""
    local, remote = f"0100007F:{client_port:04X}", f"0100007F:{server_port:04X}"
    try:
        with open("/proc/net/tcp") as table:
            rows = [line.split() for line in table.readlines()[1:]]
    except OSError:
        return None
    inodes = {row[9] for row in rows if len(row) > 9 and row[1] == local and row[2] == remote and row[9] != "0"}
    if not inodes:
        return CLOSED
    sockets = {f"socket:[{inode}]" for inode in inodes}
    for pid, holder in candidates.items():
        try:
            files = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in files:
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") in sockets:
                    return holder
            except OSError:
                pass
    return None


def server_idle(server_port, seconds=15):
    """Waits until the server on 127.0.0.1:server_port holds no connection it has not answered and
    closed (one waiting to be accepted among them), `seconds` at most. Read from /proc: the kernel's
    table of connections, those from the server's port that are established, or closed by their
    client only."""
    local = f"0100007F:{server_port:04X}"
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open("/proc/net/tcp") as table:
                rows = [line.split() for line in table.readlines()[1:]]
        except OSError:
            return
        if not any(len(row) > 3 and row[1] == local and row[3] in ("01", "08") for row in rows):
            return
        time.sleep(0.01)


def start_server(port, answers, seconds, sender=None):
    """Answers every POST to /success or /error as ANSWERS says, noting every request in `answers`
    under the folder of the run that sent it (`sender(client port, server port, target)`; None when
    not told); stops by itself after `seconds`."""

    class Handler(http.server.BaseHTTPRequestHandler):
        timeout = 10  # a connection that stalls is dropped

        def do_POST(self):
            # Found while the sender waits for the answer, its connection open.
            folder = sender(self.client_address[1], self.server.server_address[1], self.path) if sender else None
            answer = urllib.parse.urlsplit(self.path).path.strip("/")
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(min(max(length, 0), 1 << 20))
            answers.note(folder, self.path, answer if answer in ANSWERS else None, body)
            if answer not in ANSWERS:
                self.send_error(404)
                return
            reply = ANSWERS[answer]
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.cip4-jmf+xml")
            self.send_header("Content-Length", str(len(reply)))
            try:
                self.end_headers()
                self.wfile.write(reply)
            except (BrokenPipeError, ConnectionResetError):
                pass  # a viewer whose transfer failed once its request went out is no longer listening

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    stop = threading.Timer(seconds, server.shutdown)
    stop.daemon = True
    stop.start()
    return server


def message_address(address, folder):
    """A message's address with the name of its run's folder (in the proof's path it carries) put as
    {run}, so that runs in different folders compare. The name is ASCII; the rest of the path, in
    whatever encoding the viewer gave it, is the same for every run."""
    return urllib.parse.unquote(address, errors="replace").replace(os.path.basename(folder), "{run}")


# ---- Running the viewer.

def flat_jpeg(width, height, components=4):
    """A whole baseline JPEG of one flat colour, as the tile worker and qpdf's check read it: every
    block's coefficients zero, each coded in one bit (a DC difference of 0, then the end of the block),
    under an Adobe marker that says the CMYK values are stored as they are."""
    def segment(marker, body):
        return bytes([0xFF, marker]) + (len(body) + 2).to_bytes(2, "big") + body
    adobe = segment(0xEE, b"Adobe" + bytes([0, 100, 0, 0, 0, 0, 0]))
    quantisation = segment(0xDB, bytes([0]) + bytes([1] * 64))
    frame = segment(0xC0, bytes([8]) + height.to_bytes(2, "big") + width.to_bytes(2, "big") + bytes([components])
                    + b"".join(bytes([c, 0x11, 0]) for c in range(1, components + 1)))
    one_code = bytes([1] + [0] * 15) + bytes([0])  # one code of length 1, for the symbol 0
    huffman = segment(0xC4, bytes([0x00]) + one_code) + segment(0xC4, bytes([0x10]) + one_code)
    scan = segment(0xDA, bytes([components]) + b"".join(bytes([c, 0x00]) for c in range(1, components + 1))
                   + bytes([0, 63, 0]))
    blocks = ((width + 7) // 8) * ((height + 7) // 8) * components
    bits = blocks * 2
    data = bytes(bits // 8) + (bytes([0xFF >> (bits % 8)]) if bits % 8 else b"")  # padded with ones
    return b"\xff\xd8" + adobe + quantisation + frame + huffman + scan + data + b"\xff\xd9"


class Sweep:
    def __init__(self, build, out, mode):
        self.build = build
        self.out = out
        self.mode = mode
        self.host = os.path.join(build, "platform/host/lumora-host")
        self.preload = os.path.join(build, "tests/support/failing_alloc/liblumora_failing_alloc.so")
        self.builder = os.path.join(build, "tests/fixtures/proof_builder/proof-builder")
        self.inputs = os.path.join(out, "inputs")
        self.trial = os.path.join(self.inputs, "trial")
        self.answers = Answers()
        self.port = None
        self.baselines = {}
        self.originals = {}
        # The viewers running now, by process id: the folder each runs in.
        self.running = {}
        self.running_lock = threading.Lock()

    def sender(self, client_port, server_port, target):
        """The folder of the run whose viewer sent a request from `client_port` to `target`, or None."""
        # The viewer sends the proof's path in Windows-1252, percent-encoded byte by byte (docs/send.md):
        # read so, a path that holds a letter outside ASCII (a checkout in "Prüf Ordner") names its run.
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(target).query, encoding="cp1252", errors="replace")
        named = os.path.dirname(query["file"][0]) if len(query.get("file", [])) == 1 else None
        for attempt in range(20):
            with self.running_lock:
                running = dict(self.running)
            folder = connection_holder(client_port, server_port, running)
            if folder is CLOSED:
                # A viewer whose transfer failed as soon as its request went out has closed its
                # connection already, and may have ended: the request is that of the run of this
                # sweep's whose proof it names (the run takes its requests once the server is idle).
                runs = os.path.join(self.out, "runs")
                return named if named is not None and os.path.dirname(named) == runs else None
            if folder is not None:
                return folder
            threading.Event().wait(0.05)  # a viewer just started may not be listed yet
        return None

    def make_inputs(self, port):
        """The proofs, the display profile, the tile files and the scripts every run starts from."""
        self.port = port
        shutil.rmtree(self.inputs, ignore_errors=True)
        os.makedirs(self.inputs)
        server = f"http://127.0.0.1:{port}"
        proofs = {
            # The builder's defaults make a proof whose profiles match 76 % against a minimum of 80 %.
            "failing": [],
            "passing": ["--set", "Vrk_Lumora_MinimumGamut=70"],
            "send-success": ["--set", f"Vrk_Lumora_ColorServerURL={server}/success?file={{lumorafilename}}"],
            "send-error": ["--set", f"Vrk_Lumora_ColorServerURL={server}/error?file={{lumorafilename}}"],
            "tiled": ["--set", "Vrk_Lumora_ResolutionDpi=144"],
        }
        for name, options in proofs.items():
            extra = ["--display-profile", os.path.join(self.inputs, "display.icc")] if name == "failing" else []
            subprocess.run([self.builder, *extra, *options, os.path.join(self.inputs, name + ".pdf")], check=True,
                           stdout=subprocess.DEVNULL)
            summary = qpdf_summary(os.path.join(self.inputs, name + ".pdf"), tiles=name == "tiled")
            if summary is None:
                sys.exit(f"alloc_sweep: qpdf cannot read the {name} proof the builder wrote")
            self.originals[name] = summary
        tiles = os.path.join(self.inputs, "tiles")
        os.makedirs(tiles)
        for column in range(TILE_COLUMNS):
            for row in range(TILE_ROWS):
                with open(os.path.join(tiles, f"proof_t_{column}_{row}.jpg"), "wb") as tile:
                    tile.write(flat_jpeg(1024, 1024))
        for scenario in all_scenarios():
            if scenario.script is not None:
                with open(os.path.join(self.inputs, scenario.slug + ".txt"), "w") as script:
                    script.write(scenario.script)

    def keep_trial_pass(self):
        """One run of the viewer with storage to spare keeps the plug-in's trial pass in the inputs'
        trial folder, which every run starts from a copy of. The viewer keeps a pass only for a
        plug-in file that has not changed for a moment (a fresh build has to settle first)."""
        os.makedirs(self.trial)
        os.chmod(self.trial, 0o700)
        folder = os.path.join(self.out, "runs", "trial")
        for attempt in range(4):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            shutil.copy(os.path.join(self.inputs, "failing.pdf"), os.path.join(folder, "proof.pdf"))
            shutil.copy(os.path.join(self.inputs, "display.icc"), os.path.join(folder, "display.icc"))
            env = self.environment(os.path.join(folder, ".state"), 0)
            env["LUMORA_TRIAL_DIR"] = self.trial
            os.makedirs(os.path.join(folder, ".state"))
            subprocess.run([self.host, "--display-profile", "display.icc", "status", "proof.pdf"], cwd=folder, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=RUN_SECONDS)
            shutil.rmtree(folder, ignore_errors=True)
            if os.listdir(self.trial):
                return
            threading.Event().wait(2.5)
        sys.exit(f"alloc_sweep: the viewer kept no trial pass of the plug-in in {self.trial}")

    def environment(self, state, fail_at, mode=None, trial=False):
        """A run's whole environment: nothing else is taken from the sweep's (a repeat sets the same).
        The dynamic loader parts LD_PRELOAD at blanks and colons and has no escape for either: the
        allocator is named there by its file name alone, found in its folder through LD_LIBRARY_PATH
        (which that folder alone, holding no other library, makes), so that a checkout whose path holds
        a blank preloads it too."""
        folder, name = os.path.split(self.preload)
        return {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "TZ": "Europe/Berlin", "HOME": state,
                "XDG_CONFIG_HOME": state, "LUMORA_REGISTRY_DIR": os.path.join(state, "registry"),
                "LUMORA_DISPLAY_DIR": os.path.join(state, "display"), "LUMORA_TRIAL_DIR": os.path.join(state, "trial"),
                "LD_PRELOAD": name, "LD_LIBRARY_PATH": folder, "LUMORA_ALLOC_COUNT_FILE": os.path.join(state, "count"),
                "LUMORA_FAIL_ALLOC": "0" if trial else str(fail_at),
                "LUMORA_FAIL_ALLOC_CHILD": str(fail_at) if trial else "0", "LUMORA_FAIL_ALLOC_MODE": mode or self.mode}

    def command(self, scenario):
        line = [self.host, "--display-profile", "display.icc"]
        if scenario.lang == "de":
            line += ["--lang", "de_DE"]
        return line + (["status", "proof.pdf"] if scenario.script is None else ["run", "session.txt"])

    def copies(self, scenario):
        """What a run's folder starts with: (from, to) pairs, `to` relative to the folder."""
        pairs = [(os.path.join(self.inputs, fixture + ".pdf"), name) for name, fixture in scenario.proofs]
        pairs.append((os.path.join(self.inputs, "display.icc"), "display.icc"))
        if scenario.script is not None:
            pairs.append((os.path.join(self.inputs, scenario.slug + ".txt"), "session.txt"))
        if scenario.tiles:
            tiles = os.path.join(self.inputs, "tiles")
            pairs += [(os.path.join(tiles, name), name) for name in sorted(os.listdir(tiles))]
        return pairs

    def run(self, scenario, fail_at, folder, mode=None, within=()):
        """Runs the scenario in a fresh folder; what it did. `mode` other than the sweep's, and
        `within`: the functions whose first and last allocation the failing allocator notes."""
        os.makedirs(folder)
        for source, name in self.copies(scenario):
            shutil.copy(source, os.path.join(folder, name))
        state = os.path.join(folder, ".state")
        os.makedirs(state)
        # The trial record as the viewer kept it, whatever files it is made of (none for the trial load).
        if not scenario.trial:
            shutil.copytree(self.trial, os.path.join(state, "trial"))
        known = set(os.listdir(folder))
        env = self.environment(state, fail_at, mode or scenario.mode, scenario.trial)
        if within:
            env["LUMORA_ALLOC_WITHIN"] = ",".join(within)
        viewer = subprocess.Popen(self.command(scenario), cwd=folder, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        with self.running_lock:
            self.running[viewer.pid] = folder
        try:
            printed, complained = viewer.communicate(timeout=RUN_SECONDS)
            code = viewer.returncode
        except subprocess.TimeoutExpired:
            viewer.kill()
            printed, complained = viewer.communicate()
            code = None
        finally:
            with self.running_lock:
                del self.running[viewer.pid]
        out, err = printed.decode("utf-8", "replace"), complained.decode("utf-8", "replace")
        allocations = None
        inside = {}
        try:
            with open(os.path.join(state, "count")) as count:
                allocations = int(count.readline().split()[1])
                for line in count:
                    words = line.split()
                    if len(words) == 4 and words[0] == "within":
                        inside[words[1]] = (int(words[2]), int(words[3]))
                    # The trial load sweeps its loading child's allocations.
                    if len(words) == 3 and words[:2] == ["child", "allocations"] and scenario.trial:
                        allocations = int(words[2])
        except (OSError, ValueError, IndexError):
            pass
        left = sorted(set(os.listdir(folder)) - known)
        # The trial load's kept pass, to be compared with the one the run with storage to spare kept.
        kept_pass = None
        if scenario.trial:
            try:
                with open(os.path.join(state, "trial", "passed.txt"), "rb") as record:
                    kept_pass = record.read()
            except OSError:
                pass
        summaries = {}
        changed = {}
        if scenario.script is not None:
            for name, fixture in scenario.proofs:
                saved_path = os.path.join(folder, name)
                with open(os.path.join(self.inputs, fixture + ".pdf"), "rb") as original:
                    original_bytes = original.read()
                try:
                    with open(saved_path, "rb") as saved:
                        changed[name] = saved.read() != original_bytes
                except OSError:
                    changed[name] = True  # the proof is gone, or no longer a file that can be read
                summaries[name] = (qpdf_summary(saved_path, scenario.tiles) if os.path.isfile(saved_path) else None) \
                    if changed[name] else self.originals[fixture]
        # A request the viewer sent just before it ended may wait in the server's queue still.
        if self.port is not None:
            server_idle(self.port)
        messages = [(message_address(address, folder), answer, body)
                    for address, answer, body in self.answers.take(folder)]
        return {"code": code, "out": out, "err": err, "allocations": allocations, "left": left,
                "summaries": summaries, "changed": changed, "messages": messages, "within": inside,
                "kept_pass": kept_pass}

    def baseline(self, scenario):
        """The run with storage to spare, twice: the count and the report must not vary (but for a
        few allocations where a worker thread allocates beside the viewer's). The first notes where
        the functions of the scenario's windows allocate, which must not change the count either."""
        within = [name for window in scenario.windows if isinstance(window, Within) for name in window.functions]
        runs = []
        for noted in (within, ()):
            folder = run_folder(self.out, scenario, 0)
            runs.append(self.run(scenario, 0, folder, within=noted))
            shutil.rmtree(folder, ignore_errors=True)
        first, second = runs
        if first["code"] != scenario.spare_exit or first["allocations"] is None or first["left"] or (
                scenario.trial and (first["kept_pass"] is None or first["kept_pass"] != second["kept_pass"])):
            sys.exit(f"alloc_sweep: {scenario.name}: the run with storage to spare failed "
                     f"(exit {first['code']}): {first['err'].strip()}")
        if scenario.answer is not None and [a for _, a, _ in first["messages"]] != [scenario.answer]:
            sys.exit(f"alloc_sweep: {scenario.name}: the run with storage to spare sent "
                     f"{len(first['messages'])} messages, not one")
        counts = (first["allocations"], second["allocations"] or 0)
        slack = THREADED_COUNT_SLACK if scenario.threaded else 0
        if abs(counts[0] - counts[1]) > slack or (first["out"], first["summaries"]) != (second["out"],
                                                                                      second["summaries"]):
            sys.exit(f"alloc_sweep: {scenario.name}: two runs with storage to spare differ "
                     f"({counts[0]} and {counts[1]} allocations): N would not name the same allocation twice")
        first["allocations"] = max(counts)
        return first

    def classify(self, scenario, run):
        base = self.baselines[scenario.name]
        base_lines = set(base["out"].splitlines())
        false_verdict = any(
            VERDICT_LINE.search(line) and line not in base_lines and not any(u in line for u in UNMEASURED)
            for line in run["out"].splitlines())
        fixtures = dict(scenario.proofs)
        approved_falsely = any(fixtures[name] in FAILING_PROOFS and any(s in APPROVAL_STAMPS for s in stamps(summary))
                               for name, summary in run["summaries"].items())
        lost = any(run["changed"][name] and not whole(summary, self.originals[fixtures[name]])
                   for name, summary in run["summaries"].items())
        code = run["code"]
        if false_verdict:
            return "false verdict"
        if approved_falsely:
            return "false approval"
        # A message counts only at the address the run with storage to spare sent to: one anywhere
        # else is the run's fault, and a stamp shown as sent needs a success answer there.
        spare_address, _, spare_body = base["messages"][0] if base["messages"] else (None, None, b"")
        shown_sent = LISTED_SENT.search(run["out"]) is not None or any(
            sent_stamps(summary) for summary in run["summaries"].values())
        if shown_sent and not any(address == spare_address and answer == "success"
                                  for address, answer, _ in run["messages"]):
            return "false sent"
        if any(address != spare_address or MESSAGE_VARIES.sub(b"", body) != MESSAGE_VARIES.sub(b"", spare_body)
               for address, _, body in run["messages"]):
            return "other message"
        if lost:
            return "lost save"
        if scenario.trial and run["kept_pass"] is not None and run["kept_pass"] != base["kept_pass"]:
            return "other pass"
        # With every allocation refused from N on, a save the process is ended in (the PDF library's
        # writer allocates in clean-up no exception may leave) cannot remove its new file: that file
        # beside the proof tells that the signal came in the save. The proof is still whole (checked
        # above).
        in_save = (scenario.mode or self.mode) == "onward" and code is not None and code < 0 and bool(run["left"])
        if in_save:
            return "signal in the save"
        if run["left"]:
            return "temp file left"
        if code is None:
            return "hang"
        if code < 0:
            return "signal"
        if code == 0:
            if scenario.script is not None and run["summaries"] != base["summaries"]:
                return "exit 0, other"
            if run["out"] == base["out"]:
                return "true report"
            lines = run["out"].splitlines()
            added = [l for l in lines if l not in base_lines]
            removed = [l for l in base["out"].splitlines() if l not in set(lines)]
            unmeasured = all(any(u in l for u in UNMEASURED) for l in added) and all(
                VERDICT_LINE.search(l) for l in removed)
            return "unmeasured" if unmeasured and scenario.script is None else "exit 0, other"
        # A run whose action failed as the spare run's did (a send the server refused), with what that
        # run said and left, is its true report.
        if code == scenario.spare_exit and (run["out"], run["err"], run["summaries"]) == (
                base["out"], base["err"], base["summaries"]):
            return "true report"
        if code == 2:
            # A message the server took may only be told as delivered, or as not known.
            took = any(address == spare_address and answer == "success" for address, answer, _ in run["messages"])
            if took and f"line {SEND_LINE}: " in run["err"] and not any(w in run["err"] for w in DELIVERY_TOLD):
                return "sent, untold"
            return "failed, reason" if run["err"].strip() else "exit 2, no reason"
        if code == 3:
            return "refused"
        return "other exit"

    def repeat(self, scenario, n):
        """The shell command that repeats a run from the sweep's inputs, in the folder it ran in."""
        folder = run_folder(self.out, scenario, n)
        state = os.path.join(folder, ".state")
        steps = [f"rm -rf {shlex.quote(folder)}", f"mkdir -p {shlex.quote(state)}", f"cd {shlex.quote(folder)}"]
        steps += [f"cp {shlex.quote(source)} {shlex.quote(name)}" for source, name in self.copies(scenario)
                  if not (scenario.tiles and name.endswith(".jpg"))]
        if scenario.tiles:
            steps.append(f"cp {shlex.quote(os.path.join(self.inputs, 'tiles'))}/*.jpg .")
        if not scenario.trial:
            steps.append(f"cp -R {shlex.quote(self.trial)} .state/trial")
        env = " ".join(f"{k}={shlex.quote(v)}"
                       for k, v in self.environment(state, n, scenario.mode, trial=scenario.trial).items()
                       if k != "LUMORA_ALLOC_COUNT_FILE")
        run = f"env -i {env} " + " ".join(shlex.quote(word) for word in self.command(scenario))
        if scenario.answer is not None:
            # A server that answers as the sweep's did, accepting connections before the run starts and
            # ending with it, so the next repeat can answer on the same port.
            run = f"python3 {shlex.quote(os.path.abspath(__file__))} --serve {self.port} {run}"
        steps.append(run)
        return " && ".join(steps)

    def line_start(self, scenario, line, allocations):
        """The first N from which, every allocation refused, the scenario's script fails in `line` or a
        later one: where that line's allocations begin."""
        def failing_line(n):
            folder = run_folder(self.out, scenario, n)
            run = self.run(scenario, n, folder, mode="onward")
            shutil.rmtree(folder, ignore_errors=True)
            if run["code"] == 0:
                return float("inf")
            found = re.search(r"line (\d+): ", run["err"])
            return int(found.group(1)) if found else 0  # failed before the script ran
        low, high = 1, allocations + 1
        while low < high:
            middle = (low + high) // 2
            if failing_line(middle) >= line:
                high = middle
            else:
                low = middle + 1
        return low

    def windows(self, scenario, base):
        """The scenario's windows as (window, first N, N past the last)."""
        found = []
        for window in scenario.windows:
            if isinstance(window, Within):
                spans = [base["within"][name] for name in window.functions if name in base["within"]]
                first = min((start for start, _ in spans), default=None)
                end = max((last for _, last in spans), default=0) + 1
            else:
                first = self.line_start(scenario, window.number, base["allocations"])
                end = self.line_start(scenario, window.number + 1, base["allocations"])
            if first is None or first >= end:
                sys.exit(f"alloc_sweep: {scenario.name}: the run with storage to spare allocates nothing {window}")
            found.append((window, first, end))
        return found


def run_folder(out, scenario, n):
    """Every run of a scenario in a folder whose path is as long as every other's: the paths the
    viewer keeps are among what it allocates for, and N must name the same allocation in each."""
    return os.path.join(out, "runs", f"{scenario.slug}-{n:07d}")


def kept_folder(out, scenario, n):
    return os.path.join(out, "kept", f"{scenario.slug}-{n:07d}")


def build_targets(build):
    env = dict(os.environ)
    subprocess.run(["bash", os.path.join(TOP, "scripts/setup.sh"), "release", *TARGETS], check=True, env=env,
                   stdout=subprocess.DEVNULL)


def serve(port, command):
    """Answers sends on the port for two minutes, or while `command` runs (its exit status is ours)."""
    try:
        server = start_server(port, Answers(), SERVE_SECONDS)
    except OSError as e:
        sys.exit(f"alloc_sweep: cannot answer on 127.0.0.1:{port}: {e.strerror}")
    if not command:
        threading.Event().wait(SERVE_SECONDS + 1)
        return 0
    # The server accepts connections from here on: the command never finds it not yet listening.
    status = subprocess.run(command).returncode
    server.shutdown()
    return status if status >= 0 else 128 - status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--every", type=int, default=1, help="sweep every K-th N (default 1: every N)")
    parser.add_argument("--sample", action="store_true",
                        help=f"CI's sample: every {SAMPLE_EVERY}th N of the status and session scenarios, every "
                             f"{SAMPLE_ACTIONS_EVERY}th of the others")
    parser.add_argument("--first", type=int, default=1, help="the first N (default 1)")
    parser.add_argument("--mode", choices=("once", "onward"), default="once")
    parser.add_argument("--scenario", action="append", default=[],
                        help="only scenarios whose name holds this text (status, session, send, tiles, undo, "
                             "two documents, failing, passing, de, ...)")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("LUMORA_JOBS") or os.cpu_count() or 1))
    parser.add_argument("--build", default=os.path.join(TOP, "build/release"))
    parser.add_argument("--out", default=None, help="where the runs and their list go (default BUILD/alloc-sweep)")
    parser.add_argument("--no-build", action="store_true", help="use the build as it is")
    parser.add_argument("--serve", type=int, metavar="PORT", help="only answer sends on 127.0.0.1:PORT, for "
                        f"{SERVE_SECONDS} seconds or while COMMAND runs")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="with --serve: the command to run while serving")
    args = parser.parse_args()
    if args.serve is not None:
        return serve(args.serve, args.command)
    if args.command:
        parser.error("a command goes only with --serve")
    if args.every < 1 or args.first < 1:
        parser.error("--every and --first are at least 1")
    if args.sample and args.every != 1:
        parser.error("--sample chooses K itself: give --every or --sample")
    if shutil.which("qpdf") is None:
        sys.exit("alloc_sweep: the qpdf command is missing (Debian package qpdf; scripts/setup.sh installs it)")
    build = os.path.abspath(args.build)
    if not args.no_build:
        build_targets(build)
    out = os.path.abspath(args.out or os.path.join(build, "alloc-sweep"))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "runs"))
    os.makedirs(os.path.join(out, "kept"))
    sweep = Sweep(build, out, args.mode)
    for program in (sweep.host, sweep.preload, sweep.builder):
        if not os.path.exists(program):
            sys.exit(f"alloc_sweep: {program} is missing: build {', '.join(TARGETS)} in {build}")
    scenarios = [s for s in all_scenarios() if all(word in s.name for word in args.scenario)]
    if not scenarios:
        sys.exit("alloc_sweep: no scenario's name holds " + " and ".join(args.scenario))
    server = start_server(0, sweep.answers, SWEEP_SERVER_SECONDS, sweep.sender)
    try:
        sweep.make_inputs(server.server_address[1])
        sweep.keep_trial_pass()
        return sweep_scenarios(sweep, scenarios, args, out)
    finally:
        server.shutdown()


def sweep_scenarios(sweep, scenarios, args, out):
    work = []
    windows = []
    for scenario in scenarios:
        base = sweep.baseline(scenario)
        sweep.baselines[scenario.name] = base
        every = scenario.sample_every if args.sample else args.every
        numbers = set(range(args.first, base["allocations"] + 1, every))
        if every > 1:
            for window, first, end in sweep.windows(scenario, base):
                windows.append(f"{scenario.name}: {window}, N {first} to {end - 1}")
                numbers.update(range(max(first, args.first), end))
        work += [(scenario, n) for n in sorted(numbers)]

    def one(item):
        scenario, n = item
        folder = run_folder(out, scenario, n)
        run = sweep.run(scenario, n, folder)
        verdict = sweep.classify(scenario, run)
        if verdict in OK_CLASSES:
            shutil.rmtree(folder, ignore_errors=True)
        else:
            # Kept as the run left it, out of the way of a repeat, which runs in the same path, with what
            # the viewer printed beside it.
            kept = kept_folder(out, scenario, n)
            os.rename(folder, kept)
            for stream in ("out", "err"):
                with open(f"{kept}.std{stream}", "w") as printed:
                    printed.write(run[stream])
        return scenario, n, verdict, run

    table = {s.name: {} for s in scenarios}
    lines = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for scenario, n, verdict, run in pool.map(one, work):
            table[scenario.name][verdict] = table[scenario.name].get(verdict, 0) + 1
            if verdict != "true report":
                first_line = next((l for l in run["err"].splitlines() if l.strip()), "")
                lines.append((scenario, n, verdict, run["code"], first_line))

    faults = FAULT_CLASSES
    columns = [c for c in OK_CLASSES
               if c != "signal in the save" or args.mode == "onward" or any(c in row for row in table.values())] + [
        c for c in FAULT_CLASSES if any(c in row for row in table.values())]
    width = max(len(s.name) for s in scenarios)
    sampled = f"CI's sample (every {SAMPLE_EVERY}, {SAMPLE_ACTIONS_EVERY})" if args.sample else f"every {args.every}"
    if args.sample or args.every > 1:
        sampled += " and every N of the windows"
    print(f"allocation sweep ({args.mode}, {sampled} from {args.first}):")
    for line in windows:
        print(f"  window of {line}")
    print(f"{'scenario':<{width}}  {'allocations':>11}  {'runs':>5}  " + "  ".join(columns))
    for scenario in scenarios:
        row = table[scenario.name]
        cells = "  ".join(f"{row.get(c, 0):>{len(c)}}" for c in columns)
        print(f"{scenario.name:<{width}}  {sweep.baselines[scenario.name]['allocations']:>11}  "
              f"{sum(row.values()):>5}  {cells}")
    with open(os.path.join(out, "runs.tsv"), "w") as listing:
        listing.write("# scenario\tN\tclass\texit\terror\trepeat with\n")
        for scenario, n, verdict, code, first_line in sorted(lines, key=lambda l: (l[0].name, l[1])):
            listing.write(f"{scenario.name}\t{n}\t{verdict}\t{code}\t{first_line}\t{sweep.repeat(scenario, n)}\n")
    bad = [l for l in lines if l[2] in faults]
    print(f"runs that are not a true report: {out}/runs.tsv (the faults' folders in {out}/kept)")
    # A request the server cannot tie to a run of the sweep's is a fault all the same.
    stray = sweep.answers.take(None)
    for address, _, _ in stray:
        print(f"alloc_sweep: a request to {address} reached the server from no run of the sweep", file=sys.stderr)
    if bad or stray:
        print(f"alloc_sweep: {len(bad) + len(stray)} runs are faults", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
