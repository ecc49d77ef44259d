#!/usr/bin/env python3
"""Benchmark of trawlex on a large generated JAM base, side by side with grep.

Generates the bases once (kept in the data folder, made again only when missing or when the
generator, the message count or the seed changed), then measures every case as the median of
--runs runs: wall time, CPU time (user + sys) and peak resident memory of the measured process
(from the rusage that wait4 returns for it). Prints a table and writes it as Markdown.

The cases (the shares are fixed by bench/make_bench_base.cpp):
  (a) BODY("unsubscribe"), /RI, whole base        - about 1 message in 300
  (b) LC_ALL=C grep -c -i -F unsubscribe, the same texts as a plain file of LF lines
  (c) FROM("Ivan")&SUBJ("linux"), /RI: headers only - about 1 in 2000
  (d) FROM("Ivan"), /RF export                     - about 1 %
  (e) SUBJ("modem"), /RJ copy into a fresh base    - about 10 %
  (f) (a) on a base of --f-messages records (the first records of the same stream)
  (a1), (a2) (a) held to one core and to two with taskset (when there is taskset)
  (r), (r1), (r2) rg -c -i -F unsubscribe over the plain file: all cores, one, two
  (g) BODY("crosspost"), /RI                      - about 1 message in 100
  (h) BODY("teletype"), /RI                       - no message
  (c1) (c) held to one core
  (k) BODY("crosspost"), --json                 - the matches of (g) as JSON Lines
  (l) BODY("crosspost"), /RF                    - the same messages as a text export
  (ki), (kr), (kj) BODY("keyboard") on all cores - about 23 % of the messages: /RI, /RF and
      --json; the export and the JSON lines against the index (the generator does not count
      this word: the three must find as many)
  (j) dd of the .JHR to /dev/null in 1 MB blocks: the time of reading the headers once
  (m) (a) with --areas over an area list of --area-count bases of --area-messages records
      each (300 x 3,300 by default; every base generated with a seed of its own)
  (t1), (tn) (a) with --areas over --tiny-count areas of --tiny-messages records (3,000 x 10
      by default), on one core and on all; (o1), (on) the same on one base of as many records
  (y) BODY("сейчас"), /RI, byte mode with the script in code page 866
  (u) (y) with --charset=utf-8 and the script in UTF-8 (the base is all code page 866)
  (n), (n1) FROM("Ivan"), /RI: headers only - about 1 %; on all cores and on one
  (z1), (zr1) cold cache, one core each: BODY("crosspost") /RI and rg -j1 -c -i -F crosspost,
      the page cache dropped before every run (as root; otherwise not measured, and said so)
  (s) (a) on a Squish area of the live messages of the base (same seed), all cores; against
      (a) the target is 1.5 x
  (v) (a) on a *.MSG folder of the live messages of the first --msg-messages records (100,000
      by default: one open and one read a message); reported beside (f)
  A trawlex that refuses the format of (s) or (v) (exit code 4: not a base it reads) has the
  case skipped, with the reason printed, instead of failing the run.

ripgrep (Debian's ripgrep) is installed with apt-get when it is missing and this runs as root.

bench/RESULTS-notes.md, when it exists, is appended to the results: the profiles behind the
figures and what stands between them and a target that is not met.

trawlex exiting with 0 (nothing found) or 1 (found) is a success; anything else fails the
run. When a case writes its results, their count must equal what the generator counted.

Peak memory: a process started by fork from this script would inherit the script's own
resident size as its peak (Linux carries the old peak across exec). So each command is
started by a small shell that puts it in the background and exits; this script, made a
child subreaper, then reaps the command itself and gets its true rusage.

Python 3 standard library only; Linux.
"""

import argparse
import ctypes
import datetime
import hashlib
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
GENERATOR_SOURCE = os.path.join(HERE, "make_bench_base.cpp")
NOTES = os.path.join(HERE, "RESULTS-notes.md")
PR_SET_CHILD_SUBREAPER = 36

# Scripts: one line each, CR LF (the script reader ends a line at CR only).
SCRIPTS = {
    "body.scr": 'BODY("unsubscribe")',
    "header.scr": 'FROM("Ivan")&SUBJ("linux")',
    "export.scr": 'FROM("Ivan")',
    "copy.scr": 'SUBJ("modem")',
    "crosspost.scr": 'BODY("crosspost")',
    "teletype.scr": 'BODY("teletype")',
    "keyboard.scr": 'BODY("keyboard")',
    "intothe.scr": 'BODY("into the")',
}

# The body words measured against ripgrep on one thread, each on one core, two and all: key,
# word, script, the generator's count of the messages holding it (None: not counted).
BODY_WORDS = (("t", "teletype", "teletype.scr", "body_teletype"),
              ("x", "crosspost", "crosspost.scr", "body_crosspost"),
              ("k", "keyboard", "keyboard.scr", None),
              ("p", "into the", "intothe.scr", None))

DROP_CACHES = "/proc/sys/vm/drop_caches"


def can_drop_caches():
    return hasattr(os, "geteuid") and os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK)


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as f:
        f.write("3\n")


class BenchError(Exception):
    pass


# ------------------------------------------------------------------------------------------
# Starting and measuring one command.


class Measurement:
    def __init__(self, status, wall, cpu, maxrss_kb):
        self.status = status  # exit code, or -signal
        self.wall = wall
        self.cpu = cpu
        self.maxrss_kb = maxrss_kb


def exit_code(wait_status):
    if os.WIFEXITED(wait_status):
        return os.WEXITSTATUS(wait_status)
    if os.WIFSIGNALED(wait_status):
        return -os.WTERMSIG(wait_status)
    return -1


class Launcher:
    """Runs one command at a time and measures it.

    With a child subreaper: a shell starts the command as a background subshell, reports its
    pid on fd 3 and exits; the subshell waits on fd 4 until this script has reaped the shell
    (so that the subshell is now our child and cannot be reaped by the shell), then execs the
    command. The clock starts when the subshell is released. The subshell is a fork of the
    small shell, not of this script, so the peak it carries into exec is the shell's.
    """

    SHELL_SCRIPT = '( read go <&4; exec "$@" 3>&- 4<&- ) 3>&- & echo $! >&3'

    def __init__(self):
        self.reaper = False
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            self.reaper = libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
        except (OSError, AttributeError):
            self.reaper = False
        self.env = dict(os.environ, LC_ALL="C")

    def run(self, argv, cwd, stdout_path, stderr_path):
        out_fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        err_fd = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        in_fd = os.open(os.devnull, os.O_RDONLY)
        pid_r, pid_w = os.pipe()  # both close on exec; dup2 makes the inherited copies
        go_r, go_w = os.pipe()
        if self.reaper:
            exec_argv = ["/bin/sh", "-c", self.SHELL_SCRIPT, "sh"] + list(argv)
        else:
            exec_argv = list(argv)
        start = time.perf_counter()
        shell = os.fork()
        if shell == 0:
            try:
                os.chdir(cwd)
                os.dup2(in_fd, 0)
                os.dup2(out_fd, 1)
                os.dup2(err_fd, 2)
                os.dup2(pid_w, 3)
                os.dup2(go_r, 4)
                os.execvpe(exec_argv[0], exec_argv, self.env)
            finally:
                os._exit(127)
        for fd in (out_fd, err_fd, in_fd, pid_w, go_r):
            os.close(fd)
        target = shell
        results = {}
        try:
            if self.reaper:
                text = b""
                while not text.endswith(b"\n"):
                    chunk = os.read(pid_r, 64)
                    if not chunk:
                        break
                    text += chunk
                _, status = os.waitpid(shell, 0)
                if exit_code(status) != 0 or not text.strip():
                    raise BenchError("the launcher shell failed for: " + " ".join(argv))
                target = int(text)
                start = time.perf_counter()
                os.write(go_w, b"\n")
            while target not in results:
                got, status, usage = os.wait4(-1, 0)
                results[got] = (time.perf_counter(), status, usage)
        except BaseException:
            if target not in results:
                try:
                    os.kill(target, signal.SIGTERM)
                except OSError:
                    pass
            raise
        finally:
            os.close(pid_r)
            os.close(go_w)
        end, status, usage = results[target]
        return Measurement(exit_code(status), end - start, usage.ru_utime + usage.ru_stime,
                           usage.ru_maxrss)


# ------------------------------------------------------------------------------------------
# The bases.


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


FORMAT_EXTENSIONS = {"jam": (".JHR", ".JDT", ".JDX"), "squish": (".SQD", ".SQI"), "msg": ("",)}


def base_files(data, name, with_text, fmt="jam"):
    """The files of a base; the folder itself for a *.MSG area."""
    files = [os.path.join(data, name + ext) for ext in FORMAT_EXTENSIONS[fmt]]
    if with_text:
        files.append(os.path.join(data, name + ".txt"))
    return files


def remove_path(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def ensure_base(launcher, generator, data, name, messages, seed, with_text, fmt="jam"):
    """Returns (stats, generation) where generation is a Measurement or None when reused."""
    stamp_path = os.path.join(data, name + ".stamp")
    params = {"messages": messages, "seed": seed, "text": with_text,
              "generator": sha256_of(GENERATOR_SOURCE)}
    if fmt != "jam":
        params["format"] = fmt
    files = base_files(data, name, with_text, fmt)
    try:
        with open(stamp_path) as f:
            stamp = json.load(f)
        if stamp["params"] == params and all(os.path.exists(p) for p in files):
            return stamp["stats"], None
    except (OSError, ValueError, KeyError):
        pass
    for p in base_files(data, name, True, fmt) + [stamp_path]:
        remove_path(p)
    print(f"generating {name}: {messages} messages, seed {seed} ...", flush=True)
    argv = [generator, "--messages", str(messages), "--seed", str(seed), "--out", name]
    if not with_text:
        argv.append("--no-text")
    if fmt != "jam":
        argv += ["--format", fmt]
    out, err = os.path.join(data, name + ".gen.out"), os.path.join(data, name + ".gen.err")
    m = launcher.run(argv, data, out, err)
    if m.status != 0:
        raise BenchError(f"make_bench_base exited with {m.status}: {read_text(err).strip()}")
    stats = {}
    for line in read_text(out).splitlines():
        key, _, value = line.partition(" ")
        stats[key] = float(value) if "." in value else int(value)
    stats["generation_wall"] = m.wall
    stats["generation_cpu"] = m.cpu
    with open(stamp_path, "w") as f:  # written last: an interrupted generation is redone
        json.dump({"params": params, "stats": stats}, f, indent=1)
    return stats, m


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except OSError:
        return ""


def warm_cache(paths):
    for p in paths:
        with open(p, "rb") as f:
            while f.read(1 << 22):
                pass


# ------------------------------------------------------------------------------------------
# The cases.


def count_lines(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read().count(b"\n")


def count_exported(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return sum(1 for line in f.read().split(b"\n") if line.startswith(b"Msg  : "))


def count_json_matches(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return sum(1 for line in f if line.startswith(b'{"type":"match"'))


def count_copied(base):
    jdx = base + ".JDX"
    return os.path.getsize(jdx) // 8 if os.path.exists(jdx) else None


def ensure_ripgrep():
    if shutil.which("rg") or not hasattr(os, "geteuid") or os.geteuid() != 0:
        return
    print("installing ripgrep ...", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for argv in (["apt-get", "update", "-qq"], ["apt-get", "install", "-y", "-qq", "ripgrep"]):
        subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read_grep_count(path):
    text = read_text(path).strip()
    return int(text) if text.isdigit() else None

# The Cyrillic search of (y) and (u), in the script charset of each.
CYRILLIC_BODY = 'BODY("сейчас")'
CHARSET_SCRIPTS = {"cyr866.scr": "cp866", "cyrutf8.scr": "utf-8"}


class Case:
    def __init__(self, key, what, argv, records, expected, outputs, count, tool="trawlex",
                 refusable=False):
        self.key, self.what, self.argv, self.records = key, what, argv, records
        self.expected, self.outputs, self.count, self.tool = expected, outputs, count, tool
        self.runs = []
        self.found = None
        self.cold = False  # the page cache is dropped before each run
        # A case on a format that a trawlex may not read yet: skipped when it refuses it.
        self.refusable = refusable
        self.skipped = None  # why the case was not measured


# The exit code of a base that trawlex cannot read as a base of its formats.
REFUSED_BASE = 4


def trawlex_argv(trawlex, base, script, result_option):
    # Bare names only (the program is run in the data folder): an option value without
    # quotes ends at the first "/", and an option name is found anywhere in the command line.
    return [trawlex, "/BF" + base, "/SF" + script, result_option, "/NM", "/NA"]


def ensure_areas(launcher, generator, data, count, messages, seed, folder="areas", case="m"):
    """The bases of case (m) (or another) and their area list, folder + ".lst"; returns
    (expected finds, generations)."""
    os.makedirs(os.path.join(data, folder), exist_ok=True)
    expected, generations, lines = 0, [], []
    for k in range(count):
        name = f"{folder}/a{k:03d}"
        st, m = ensure_base(launcher, generator, data, name, messages, seed + 1 + k, False)
        expected += st["body_unsubscribe"]
        if m is not None:
            generations.append(m)
        lines.append(f"AREA.{k:03d} {name}\n")
    with open(os.path.join(data, folder + ".lst"), "w") as f:
        f.write(f"# the areas of case ({case})\n" + "".join(lines))
    return expected, generations


def tiny_cases(trawlex, data, tiny):
    """(t1), (tn): many tiny areas; (o1), (on): one base of as many records."""
    d = lambda name: os.path.join(data, name)
    count, messages, found, one_found = tiny
    cases = []
    for cores, pin, what in (("1", ["taskset", "-c", "0"], "one core"), ("n", [], "all cores")):
        if pin and not shutil.which("taskset"):
            continue
        t, o = f"t{cores}", f"o{cores}"
        cases.append(Case(t, f"(a) over {count} areas of {messages} with --areas, {what}",
                          pin + [trawlex, "--areas=tiny.lst", "/SFbody.scr", f"/RI{t}.idx", "/NM",
                                 "/NA"], count * messages, found, [d(t + ".idx")],
                          (lambda n: lambda: count_lines(d(n + ".idx")))(t)))
        cases.append(Case(o, f"(a) on one base of {count * messages} records, {what}",
                          pin + trawlex_argv(trawlex, "tiny_one", "body.scr", f"/RI{o}.idx"),
                          count * messages, one_found, [d(o + ".idx")],
                          (lambda n: lambda: count_lines(d(n + ".idx")))(o)))
    return cases


def format_cases(trawlex, data, formats):
    """(s) on the Squish area, (v) on the *.MSG folder: formats maps "s"/"v" to (name, stats)."""
    d = lambda name: os.path.join(data, name)
    cases = []
    for key, what in (("s", "Squish area"), ("v", "*.MSG folder")):
        if key not in formats:
            continue
        name, st = formats[key]
        records = st["messages"]
        cases.append(Case(key, f'(a) on a {what} of {st["active"]} messages',
                          trawlex_argv(trawlex, name, "body.scr", f"/RI{key}.idx"), records,
                          st["body_unsubscribe"], [d(f"{key}.idx")],
                          (lambda k: lambda: count_lines(d(f"{k}.idx")))(key), refusable=True))
    return cases


def make_cases(trawlex, data, stats, stats_f, messages, f_messages, areas, tiny, formats):
    d = lambda name: os.path.join(data, name)
    rg_argv = ["rg", "-c", "-i", "-F", "unsubscribe", "base.txt"]
    pinned = pinned_cases(trawlex, data, stats, messages)
    return [
        Case("a", 'BODY("unsubscribe") /RI', trawlex_argv(trawlex, "base", "body.scr", "/RIa.idx"),
             messages, stats["body_unsubscribe"], [d("a.idx")], lambda: count_lines(d("a.idx"))),
        Case("b", "grep -c -i -F unsubscribe", ["grep", "-c", "-i", "-F", "unsubscribe", "base.txt"],
             messages, stats["text_unsubscribe_lines"], [], lambda: read_grep_count(d("b.out")),
             tool="grep"),
        Case("c", 'FROM("Ivan")&SUBJ("linux") /RI',
             trawlex_argv(trawlex, "base", "header.scr", "/RIc.idx"), messages,
             stats["from_ivan_subj_linux"], [d("c.idx")], lambda: count_lines(d("c.idx"))),
        Case("d", 'FROM("Ivan") /RF', trawlex_argv(trawlex, "base", "export.scr", "/RFd.txt"),
             messages, stats["from_ivan"], [d("d.txt")], lambda: count_exported(d("d.txt"))),
        Case("e", 'SUBJ("modem") /RJ', trawlex_argv(trawlex, "base", "copy.scr", "/RJcopy"),
             messages, stats["subj_modem"], [d("copy" + e) for e in (".JHR", ".JDT", ".JDX")],
             lambda: count_copied(d("copy"))),
        Case("f", f'(a) on {f_messages} records',
             trawlex_argv(trawlex, "base_f", "body.scr", "/RIf.idx"), f_messages,
             stats_f["body_unsubscribe"], [d("f.idx")], lambda: count_lines(d("f.idx"))),
    ] + [
        Case("g", 'BODY("crosspost") /RI', trawlex_argv(trawlex, "base", "crosspost.scr", "/RIg.idx"),
             messages, stats["body_crosspost"], [d("g.idx")], lambda: count_lines(d("g.idx"))),
        Case("k", 'BODY("crosspost") --json',
             trawlex_argv(trawlex, "base", "crosspost.scr", "--json=k.json"), messages,
             stats["body_crosspost"], [d("k.json")], lambda: count_json_matches(d("k.json"))),
        Case("l", 'BODY("crosspost") /RF', trawlex_argv(trawlex, "base", "crosspost.scr", "/RFl.txt"),
             messages, stats["body_crosspost"], [d("l.txt")], lambda: count_exported(d("l.txt"))),
        Case("ki", 'BODY("keyboard") /RI', trawlex_argv(trawlex, "base", "keyboard.scr", "/RIki.idx"),
             messages, None, [d("ki.idx")], lambda: count_lines(d("ki.idx"))),
        Case("kr", 'BODY("keyboard") /RF', trawlex_argv(trawlex, "base", "keyboard.scr", "/RFkr.txt"),
             messages, None, [d("kr.txt")], lambda: count_exported(d("kr.txt"))),
        Case("kj", 'BODY("keyboard") --json',
             trawlex_argv(trawlex, "base", "keyboard.scr", "--json=kj.json"), messages, None,
             [d("kj.json")], lambda: count_json_matches(d("kj.json"))),
        Case("h", 'BODY("teletype") /RI', trawlex_argv(trawlex, "base", "teletype.scr", "/RIh.idx"),
             messages, stats["body_teletype"], [d("h.idx")], lambda: count_lines(d("h.idx"))),
        Case("y", 'BODY("сейчас") /RI, byte mode, CP866 script',
             trawlex_argv(trawlex, "base", "cyr866.scr", "/RIy.idx"), messages, None, [d("y.idx")],
             lambda: count_lines(d("y.idx"))),
        Case("u", '(y) with --charset=utf-8, UTF-8 script',
             [trawlex, "--charset=utf-8"] + trawlex_argv(trawlex, "base", "cyrutf8.scr",
                                                         "/RIu.idx")[1:],
             messages, None, [d("u.idx")], lambda: count_lines(d("u.idx"))),
        Case("j", "dd if=base.JHR of=/dev/null bs=1M", ["dd", "if=base.JHR", "of=/dev/null", "bs=1M"],
             messages, None, [], lambda: None, tool="dd"),
        Case("n", 'FROM("Ivan") /RI', trawlex_argv(trawlex, "base", "export.scr", "/RIn.idx"),
             messages, stats["from_ivan"], [d("n.idx")], lambda: count_lines(d("n.idx"))),
        Case("m", f"(a) over {areas[0]} areas of {areas[1]} with --areas",
             [trawlex, "--areas=areas.lst", "/SFbody.scr", "/RIm.idx", "/NM", "/NA"],
             areas[0] * areas[1], areas[2], [d("m.idx")], lambda: count_lines(d("m.idx"))),
    ] + ([
        Case("r", "rg -c -i -F unsubscribe", rg_argv, messages, stats["text_unsubscribe_lines"], [],
             lambda: read_grep_count(d("r.out")), tool="rg"),
    ] if shutil.which("rg") else []) + (pinned if shutil.which("taskset") else []) + \
        tiny_cases(trawlex, data, tiny) + format_cases(trawlex, data, formats)


def pinned_cases(trawlex, data, stats, messages):
    d = lambda name: os.path.join(data, name)
    rg_argv = ["rg", "-c", "-i", "-F", "unsubscribe", "base.txt"]
    cases = []
    for key, cores, what in (("1", "0", "one core (taskset -c 0)"),
                             ("2", "0,1", "two cores (taskset -c 0,1)")):
        pin = ["taskset", "-c", cores]
        cases.append(Case("a" + key, f"(a) on {what}",
                          pin + trawlex_argv(trawlex, "base", "body.scr", f"/RIa{key}.idx"),
                          messages, stats["body_unsubscribe"], [d(f"a{key}.idx")],
                          (lambda k: lambda: count_lines(d(f"a{k}.idx")))(key)))
        if shutil.which("rg"):
            cases.append(Case("r" + key, f"(r) on {what}", pin + rg_argv, messages,
                              stats["text_unsubscribe_lines"], [],
                              (lambda k: lambda: read_grep_count(d(f"r{k}.out")))(key), tool="rg"))
    for key, word, script, stat in BODY_WORDS:
        expected = stats[stat] if stat else None
        for cores, pin, what in (("1", ["taskset", "-c", "0"], "one core"),
                                 ("2", ["taskset", "-c", "0,1"], "two cores"),
                                 ("n", [], "all cores")):
            name = f"w{key}{cores}"
            cases.append(Case(name, f'BODY("{word}") /RI on {what}',
                              pin + trawlex_argv(trawlex, "base", script, f"/RI{name}.idx"),
                              messages, expected, [d(f"{name}.idx")],
                              (lambda n: lambda: count_lines(d(f"{n}.idx")))(name)))
        if shutil.which("rg"):
            cases.append(Case(f"q{key}", f"rg -j1 -c -i -F '{word}' on one core",
                              ["taskset", "-c", "0", "rg", "-j1", "-c", "-i", "-F", word, "base.txt"],
                              messages, None, [], (lambda k: lambda: read_grep_count(d(f"q{k}.out")))(key),
                              tool="rg"))
    cases.append(Case("c1", "(c) on one core (taskset -c 0)",
                      ["taskset", "-c", "0"] + trawlex_argv(trawlex, "base", "header.scr", "/RIc1.idx"),
                      messages, stats["from_ivan_subj_linux"], [d("c1.idx")],
                      lambda: count_lines(d("c1.idx"))))
    cases.append(Case("n1", "(n) on one core (taskset -c 0)",
                      ["taskset", "-c", "0"] + trawlex_argv(trawlex, "base", "export.scr", "/RIn1.idx"),
                      messages, stats["from_ivan"], [d("n1.idx")], lambda: count_lines(d("n1.idx"))))
    return cases + cold_cases(trawlex, data, stats, messages)


def cold_cases(trawlex, data, stats, messages):
    """(z1) and (zr1): one core each, run with the page cache dropped (only as root)."""
    if not can_drop_caches():
        return []
    d = lambda name: os.path.join(data, name)
    pin = ["taskset", "-c", "0"]
    cases = [Case("z1", 'BODY("crosspost") /RI, one core, cold cache',
                  pin + trawlex_argv(trawlex, "base", "crosspost.scr", "/RIz1.idx"), messages,
                  stats["body_crosspost"], [d("z1.idx")], lambda: count_lines(d("z1.idx")))]
    if shutil.which("rg"):
        cases.append(Case("zr1", "rg -j1 -c -i -F crosspost, one core, cold cache",
                          pin + ["rg", "-j1", "-c", "-i", "-F", "crosspost", "base.txt"], messages, None,
                          [], lambda: read_grep_count(d("zr1.out")), tool="rg"))
    for c in cases:
        c.cold = True
    return cases


def run_case(launcher, case, data):
    if case.skipped:
        return
    for p in case.outputs:
        if os.path.exists(p):
            os.remove(p)
    out = os.path.join(data, case.key + ".out")
    err = os.path.join(data, case.key + ".err")
    m = launcher.run(case.argv, data, out, err)
    if m.status == REFUSED_BASE and case.refusable and not case.runs:
        said = [line for line in (read_text(err) + read_text(out)).splitlines() if line.strip()]
        case.skipped = f"trawlex refused the base (exit code {m.status}" + \
            (f": {said[-1].strip()}" if said else "") + ")"
        print(f"case ({case.key}) skipped: {case.skipped}", flush=True)
        return
    if m.status not in (0, 1):
        detail = (read_text(out) + read_text(err)).strip()[-2000:]
        raise BenchError(f"case ({case.key}) {case.tool} exited with {m.status}: "
                         f"{' '.join(case.argv)}\n{detail}")
    case.runs.append(m)


# ------------------------------------------------------------------------------------------
# Report.


def median(values):
    return statistics.median(values)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.lower().startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def memory_total():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    return f"{int(line.split()[1]) / 1048576:.1f} GB"
    except OSError:
        pass
    return "unknown"


def git_revision():
    try:
        rev = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, check=True).stdout.strip()
        # The results file itself does not count: every run rewrites it.
        results = os.path.relpath(os.path.join(HERE, "RESULTS.md"), REPO)
        dirty = subprocess.run(["git", "-C", REPO, "status", "--porcelain", "--untracked-files=no",
                                "--", ".", ":!" + results],
                               capture_output=True, text=True, check=True).stdout.strip()
        return rev + (" (with uncommitted changes)" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def fmt_mb(kb):
    return f"{kb / 1024:.1f}"


def verdict(ok, *cases):
    # A figure of a case that wrote no results measures nothing but the start-up.
    if any(c.found is None for c in cases):
        return "n/a (no results)"
    return "met" if ok else "NOT met"


def report(args, cases, stats, stats_f, generations, floor, launcher):
    skipped = [c for c in cases if c.skipped]
    cases = [c for c in cases if not c.skipped]
    by = {c.key: c for c in cases}
    wall = {c.key: median([m.wall for m in c.runs]) for c in cases}
    cpu = {c.key: median([m.cpu for m in c.runs]) for c in cases}
    rss = {c.key: median([m.maxrss_kb for m in c.runs]) for c in cases}
    lines = []
    add = lines.append
    add(f"# Trawlex benchmark ({args.messages} messages)")
    add("")
    add(f"- Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC")
    add(f"- Machine: {cpu_model()}, {os.cpu_count()} cores, {memory_total()} RAM, "
        f"{platform.system()} {platform.release()}")
    add(f"- Trawlex: revision {git_revision()}, build folder `{os.path.basename(args.build)}`")
    add(f"- Base: {stats['messages']} index records ({stats['active']} live, "
        f"{stats['deleted_no_header']} without header, {stats['deleted_attribute']} with the "
        f"deleted bit), seed {stats['seed']}; .JDT {stats['jdt_bytes'] / 1e6:.0f} MB, "
        f".JHR {stats['jhr_bytes'] / 1e6:.0f} MB, .JDX {stats['jdx_bytes'] / 1e6:.1f} MB; "
        f"the plain text file is the .JDT with LF line ends")
    add(f"- Base (f): {stats_f['messages']} index records, the first of the same stream")
    for name, m in generations:
        add(f"- Generated {name} in this run: {m.wall:.1f} s wall, {m.cpu:.1f} s CPU, "
            f"{fmt_mb(m.maxrss_kb)} MB peak")
    if not generations and "generation_wall" in stats:
        add(f"- Base kept from an earlier run; its generation took {stats['generation_wall']:.1f} s "
            f"wall, {stats['generation_cpu']:.1f} s CPU")
    add(f"- Each figure is the median of {args.runs} run(s), warm cache"
        + (" (but (z1) and (zr1): the page cache dropped before each run)." if "z1" in by else "."))
    if launcher.reaper:
        add(f"- Peak memory is the resident maximum of the measured process alone (floor of the "
            f"launcher, measured with `true`: {fmt_mb(floor.maxrss_kb)} MB, "
            f"{floor.wall * 1000:.1f} ms wall).")
    else:
        add(f"- Peak memory INCLUDES the size of this script ({fmt_mb(floor.maxrss_kb)} MB for "
            f"`true`): the system refused the child subreaper.")
    add("")
    add("| case | what | found | expected | wall s | CPU s | peak MB | msgs/s |")
    add("|---|---|---:|---:|---:|---:|---:|---:|")
    for c in cases:
        found = "-" if c.found is None else str(c.found)
        expected = "-" if c.expected is None else str(c.expected)
        rate = c.records / wall[c.key] if wall[c.key] > 0 else 0
        add(f"| ({c.key}) | {c.what} | {found} | {expected} | {wall[c.key]:.3f} | "
            f"{cpu[c.key]:.3f} | {fmt_mb(rss[c.key])} | {rate:,.0f} |")
    for c in skipped:
        add(f"| ({c.key}) | {c.what} | skipped: {c.skipped} | | | | | |")
    add("")

    def ratio(x, y):
        return x / y if y > 0 else float("inf")

    ab, ab_cpu = ratio(wall["a"], wall["b"]), ratio(cpu["a"], cpu["b"])
    ca = ratio(wall["c"], wall["a"])
    peak = max(rss[c.key] for c in cases if c.tool == "trawlex")
    per_a = wall["a"] / by["a"].records
    per_f = wall["f"] / by["f"].records
    linear = ratio(abs(per_a - per_f), min(per_a, per_f))
    cpu_a = cpu["a"] / by["a"].records
    cpu_f = cpu["f"] / by["f"].records
    cpu_linear = ratio(abs(cpu_a - cpu_f), min(cpu_a, cpu_f))
    add("| measure | value | target | |")
    add("|---|---:|---:|---|")
    trawlex_cases = [c for c in cases if c.tool == "trawlex"]
    add(f"| (a)/(b) wall | {ab:.2f} | <= 1.0 | {verdict(ab <= 1.0, by['a'])} |")
    add(f"| (a)/(b) CPU | {ab_cpu:.2f} | | |")
    add(f"| (c)/(a) wall | {ca:.3f} | <= 0.05 | {verdict(ca <= 0.05, by['a'], by['c'])} |")
    add(f"| peak memory of trawlex | {fmt_mb(peak)} MB | <= 16 MB | "
        f"{verdict(peak <= 16 * 1024, *trawlex_cases)} |")
    add(f"| cost per message (a) / (f) | {per_a * 1e6:.3f} / {per_f * 1e6:.3f} us | "
        f"within 10 % | {verdict(linear <= 0.10, by['a'], by['f'])} |")
    add(f"| CPU per message (a) / (f) | {cpu_a * 1e6:.3f} / {cpu_f * 1e6:.3f} us "
        f"({cpu_linear * 100:.0f} % apart) | | |")
    if "a1" in by:
        add(f"| (a) on one core / (b) wall | {ratio(wall['a1'], wall['b']):.2f} | | |")
    for a_key, r_key, limit, what in (("a1", "r1", 3.0, "one core"), ("a2", "r2", 1.5, "two cores"),
                                      ("a", "r", 1.0, "all cores")):
        if a_key in by and r_key in by:
            x = ratio(wall[a_key], wall[r_key])
            add(f"| ({a_key})/({r_key}) wall, {what} | {x:.2f} | <= {limit} | "
                f"{verdict(x <= limit, by[a_key])} |")
    for key, word, _, _ in BODY_WORDS:
        for cores, limit, what in (("1", 2.0, "one core"), ("2", 1.2, "two cores"),
                                   ("n", 0.5 if (os.cpu_count() or 1) >= 8 else 1.2, "all cores")):
            a_key, r_key = f"w{key}{cores}", f"q{key}"
            if a_key in by and r_key in by:
                x = ratio(wall[a_key], wall[r_key])
                add(f"| ({a_key})/({r_key}) wall: BODY(\"{word}\"), {what} / rg -j1 | {x:.2f} | "
                    f"<= {limit} | {verdict(x <= limit, by[a_key])} |")
    gh = ratio(wall["g"], wall["h"])
    add(f"| (g)/(h) wall: 1 % matching / none | {gh:.2f} | <= 1.2 | "
        f"{verdict(gh <= 1.2, by['g'], by['h'])} |")
    kl = ratio(wall["k"], wall["l"])
    add(f"| (k)/(l) wall: JSON / text export of the same 1 % | {kl:.2f} | <= 1.5 | "
        f"{verdict(kl <= 1.5, by['k'], by['l'])} |")
    for key, what, limit in (("kr", "/RF", 1.5), ("kj", "--json", 2.0)):
        x = ratio(wall[key], wall["ki"])
        same = by[key].found == by["ki"].found
        add(f"| ({key})/(ki) wall: BODY(\"keyboard\") {what} / /RI, all cores | {x:.2f} | "
            f"<= {limit} | {verdict(x <= limit and same, by[key], by['ki'])}"
            f"{'' if same else ' (the counts differ)'} |")
    cj = ratio(wall["c"], wall["j"])
    add(f"| (c)/(j) wall: header script / reading the .JHR | {cj:.2f} | <= 1.5 | "
        f"{verdict(cj <= 1.5, by['c'])} |")
    ma = ratio(wall["m"], wall["a"])
    add(f"| (m)/(a) wall: many small areas / one large base | {ma:.2f} | <= 1.2 | "
        f"{verdict(ma <= 1.2, by['m'], by['a'])} |")
    for t_key, o_key, what in (("t1", "o1", "one core"), ("tn", "on", "all cores")):
        if t_key in by and o_key in by:
            x = ratio(wall[t_key], wall[o_key])
            add(f"| ({t_key})/({o_key}) wall: tiny areas / one base of as many, {what} | "
                f"{x:.2f} | <= 2.0 | {verdict(x <= 2.0, by[t_key], by[o_key])} |")
    add(f"| peak memory of (m) | {fmt_mb(rss['m'])} MB | <= 32 MB | "
        f"{verdict(rss['m'] <= 32 * 1024, by['m'])} |")
    uy = ratio(wall["u"], wall["y"])
    same = by["u"].found == by["y"].found
    add(f"| (u)/(y) wall: --charset=utf-8 / byte mode | {uy:.2f} | <= 1.25 | "
        f"{verdict(uy <= 1.25 and same, by['u'], by['y'])}"
        f"{'' if same else ' (the counts differ)'} |")
    if "c1" in by:
        c1j = ratio(wall["c1"], wall["j"])
        add(f"| (c1)/(j) wall, one core | {c1j:.2f} | <= 4 | {verdict(c1j <= 4, by['c1'])} |")
    nj = ratio(wall["n"], wall["j"])
    add(f"| (n)/(j) wall: FROM(\"Ivan\") / reading the .JHR, all cores | {nj:.2f} | <= 1.5 | "
        f"{verdict(nj <= 1.5, by['n'])} |")
    if "n1" in by:
        n1j = ratio(wall["n1"], wall["j"])
        add(f"| (n1)/(j) wall: the same, one core | {n1j:.2f} | <= 3.0 | "
            f"{verdict(n1j <= 3.0, by['n1'])} |")
    if "z1" in by and "zr1" in by:
        qs = ratio(wall["z1"], wall["zr1"])
        add(f"| (z1)/(zr1) wall: cold cache, one core, against rg cold | {qs:.2f} | <= 1.5 | "
            f"{verdict(qs <= 1.5, by['z1'], by['zr1'])} |")
    else:
        add("| (z1)/(zr1) wall: cold cache | not measured | <= 1.5 | dropping the page cache "
            "needs root (and rg) |")
    if "s" in by:
        sa = ratio(wall["s"], wall["a"])
        add(f"| (s)/(a) wall: Squish / JAM, all cores | {sa:.2f} | <= 1.5 | "
            f"{verdict(sa <= 1.5, by['s'], by['a'])} |")
    else:
        add("| (s)/(a) wall: Squish / JAM, all cores | not measured | <= 1.5 | "
            + next((c.skipped for c in skipped if c.key == "s"), "no Squish area") + " |")
    if "v" in by:
        per_v = wall["v"] / by["v"].records
        add(f"| (v) *.MSG folder, cost per message / (f) | {per_v * 1e6:.3f} / "
            f"{per_f * 1e6:.3f} us | reported | |")
    else:
        add("| (v) *.MSG folder | not measured | reported | "
            + next((c.skipped for c in skipped if c.key == "v"), "no *.MSG folder") + " |")
    if all(c.found is None for c in cases if c.tool == "trawlex"):
        add("")
        add("trawlex wrote no results in any case: it does not scan yet, so its figures are "
            "only the start-up cost.")
    add("")
    add("Criteria: (a) and (f) `BODY(\"unsubscribe\")`; (c) `FROM(\"Ivan\")&SUBJ(\"linux\")`; "
        "(d) `FROM(\"Ivan\")` exported with /RF; (e) `SUBJ(\"modem\")` copied with /RJ into a "
        "fresh base (/NA); (g) `BODY(\"crosspost\")`, also exported as JSON Lines with --json "
        "(k) and as text with /RF (l); (ki), (kr), (kj) `BODY(\"keyboard\")` as /RI, /RF and "
        "--json; (h) `BODY(\"teletype\")`; (y) and (u) "
        "`BODY(\"сейчас\")`; (r) ripgrep and (b) grep over the plain file of the same texts; "
        "(m) the script of (a) over the areas of an area list; (t) the same over thousands of tiny "
        "areas, (o) over one base of as many records; (s) and (v) the script of (a) on a Squish "
        "area and a *.MSG folder of the same messages. Run `make bench` to repeat.")
    if os.path.exists(NOTES):
        add("")
        with open(NOTES, encoding="utf-8") as f:
            add(f.read().rstrip("\n"))
    return "\n".join(lines) + "\n"


# ------------------------------------------------------------------------------------------


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(REPO, "build-bench"),
                   help="build folder holding trawlex and make_bench_base")
    p.add_argument("--data", default=os.path.join(HERE, "data"), help="folder of the bases")
    p.add_argument("--messages", type=int, default=1000000)
    p.add_argument("--f-messages", type=int, default=100000, help="records of the base of (f)")
    p.add_argument("--area-count", type=int, default=300, help="areas of case (m)")
    p.add_argument("--area-messages", type=int, default=3300, help="records of each area of (m)")
    p.add_argument("--tiny-count", type=int, default=3000, help="areas of cases (t1), (tn)")
    p.add_argument("--tiny-messages", type=int, default=10, help="records of each of them")
    p.add_argument("--msg-messages", type=int, default=100000,
                   help="records of the JAM stream whose live messages make the *.MSG folder of (v)")
    p.add_argument("--no-formats", action="store_true",
                   help="leave out the Squish and *.MSG cases (s) and (v)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"),
                   help="Markdown file to write the table to")
    p.add_argument("--no-check", action="store_true",
                   help="do not fail when a result count differs from the generator's")
    args = p.parse_args()
    if args.runs < 1 or args.messages < 1 or args.f_messages < 1 or args.msg_messages < 1:
        p.error("--runs, --messages, --f-messages and --msg-messages must be at least 1")

    trawlex = os.path.abspath(os.path.join(args.build, "trawlex"))
    generator = os.path.abspath(os.path.join(args.build, "make_bench_base"))
    for binary in (trawlex, generator):
        if not os.access(binary, os.X_OK):
            raise BenchError(f"{binary} is missing: build first (make bench)")
    data = os.path.abspath(args.data)
    os.makedirs(data, exist_ok=True)
    launcher = Launcher()

    ensure_ripgrep()
    stats, gen = ensure_base(launcher, generator, data, "base", args.messages, args.seed, True)
    stats_f, gen_f = ensure_base(launcher, generator, data, "base_f", args.f_messages, args.seed,
                                 False)
    generations = [(n, m) for n, m in (("base", gen), ("base (f)", gen_f)) if m is not None]
    area_found, area_gens = ensure_areas(launcher, generator, data, args.area_count,
                                         args.area_messages, args.seed)
    if area_gens:
        generations.append((f"{len(area_gens)} area bases of (m)",
                            Measurement(0, sum(m.wall for m in area_gens),
                                        sum(m.cpu for m in area_gens),
                                        max(m.maxrss_kb for m in area_gens))))
    tiny_found, tiny_gens = ensure_areas(launcher, generator, data, args.tiny_count,
                                         args.tiny_messages, args.seed + 100000, "tiny", "t")
    tiny_one, tiny_one_gen = ensure_base(launcher, generator, data, "tiny_one",
                                         args.tiny_count * args.tiny_messages, args.seed + 2,
                                         False)
    if tiny_gens or tiny_one_gen:
        gens = tiny_gens + ([tiny_one_gen] if tiny_one_gen else [])
        generations.append((f"{len(gens)} bases of (t) and (o)",
                            Measurement(0, sum(m.wall for m in gens), sum(m.cpu for m in gens),
                                        max(m.maxrss_kb for m in gens))))
    formats = {}
    if not args.no_formats:
        for key, name, fmt, messages in (("s", "base_sq", "squish", args.messages),
                                         ("v", "base_msg", "msg", args.msg_messages)):
            st, gen_fmt = ensure_base(launcher, generator, data, name, messages, args.seed, False,
                                      fmt)
            formats[key] = (name, st)
            if gen_fmt is not None:
                generations.append((f"{name} ({fmt})", gen_fmt))
    for name, text in SCRIPTS.items():
        with open(os.path.join(data, name), "wb") as f:
            f.write(text.encode("ascii") + b"\r\n")
    for name, encoding in CHARSET_SCRIPTS.items():
        with open(os.path.join(data, name), "wb") as f:
            f.write(CYRILLIC_BODY.encode(encoding) + b"\r\n")

    warm_files = base_files(data, "base", True) + base_files(data, "base_f", False)
    if "s" in formats:
        warm_files += base_files(data, "base_sq", False, "squish")
    warm_cache(warm_files)
    floor = launcher.run(["true"], data, os.devnull, os.devnull)
    cases = make_cases(trawlex, data, stats, stats_f, args.messages, args.f_messages,
                       (args.area_count, args.area_messages, area_found),
                       (args.tiny_count, args.tiny_messages, tiny_found,
                        tiny_one["body_unsubscribe"]), formats)
    # The cold cases after all warm ones: a dropped page cache would also leave the area
    # bases of (m) and (t) cold for the next round of warm cases.
    for cold in (False, True):
        for r in range(args.runs):
            for case in cases:
                if case.cold != cold:
                    continue
                print(f"run {r + 1}/{args.runs} ({case.key}) {case.what}", flush=True)
                if case.cold:
                    drop_caches()
                run_case(launcher, case, data)
    mismatches = []
    for case in cases:
        case.found = case.count()
        if case.found is not None and case.expected is not None and case.found != case.expected:
            mismatches.append(f"({case.key}) found {case.found}, expected {case.expected}")

    text = report(args, cases, stats, stats_f, generations, floor, launcher)
    print()
    print(text, end="")
    results = os.path.abspath(args.results)
    os.makedirs(os.path.dirname(results), exist_ok=True)
    with open(results, "w") as f:
        f.write(text)
    shown = os.path.relpath(results)
    print(f"written to {results if shown.startswith('..') else shown}")
    if mismatches and not args.no_check:
        raise BenchError("wrong result counts: " + "; ".join(mismatches))


if __name__ == "__main__":
    try:
        main()
    except BenchError as e:
        print(f"bench: FAILED: {e}", file=sys.stderr)
        sys.exit(1)
