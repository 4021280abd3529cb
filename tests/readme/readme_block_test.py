#!/usr/bin/env python3
"""Runs a command block of the README as a newcomer would type it, and checks what it prints.

The block is the indented code that follows the line `<!-- run by tests/readme: NAME -->` in
README.md. Each command line may be followed by `# → TEXT` lines: TEXT must appear in what the
command prints (stdout and stderr), in order, where `…` stands for anything. A command ending in
`&` runs in the background; its `# →` lines are waited for (bounded) before the next command. Every
other command must exit 0. The block runs in one bash, in a fresh folder where `build/<preset>`
is the build under test, with port 8080 replaced by a free one; `scripts/build` lines are left out
(the test runs after the build). The environment is a new user's: a home of its own, no key.
"""
import argparse
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def block(readme, name):
    lines = open(readme, encoding="utf-8").read().split("\n")
    marker = f"<!-- run by tests/readme: {name} -->"
    try:
        start = lines.index(marker) + 1
    except ValueError:
        sys.exit(f"README.md has no block marked {marker!r}")
    while start < len(lines) and not lines[start].strip():
        start += 1
    out = []
    for line in lines[start:]:
        if not line.startswith("    "):
            break
        out.append(line[4:])
    if not out:
        sys.exit(f"the block marked {marker!r} is empty")
    return out


def commands(lines):
    """[(command, [expected texts])] with continuation lines joined."""
    result = []
    for line in lines:
        if line.startswith("# →"):
            if not result:
                sys.exit(f"an expectation before any command: {line!r}")
            result[-1][1].append(line[len("# →"):].strip())
        elif line.startswith("#") or not line.strip():
            continue
        elif result and result[-1][0].endswith("\\"):
            result[-1][0] = result[-1][0][:-1] + " " + line.strip()
        else:
            result.append([line.rstrip(), []])
    return result


def matches(text, expected):
    pattern = ".*?".join(re.escape(part) for part in expected.split("…"))
    return re.search(pattern, text) is not None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--block", required=True)
    parser.add_argument("--build", required=True, help="the build folder under test")
    parser.add_argument("--preset", default="release", help="the preset name the README's paths use")
    parser.add_argument("--timeout", type=float, default=300)
    args = parser.parse_args()

    steps = commands(block(args.readme, args.block))
    port = str(free_port())
    folder = tempfile.mkdtemp(prefix="readme-block-")
    os.makedirs(os.path.join(folder, "build"))
    os.symlink(os.path.abspath(args.build), os.path.join(folder, "build", args.preset))
    os.makedirs(os.path.join(folder, "home"))
    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith(("VELLACOR_", "VELLA_COR_", "XDG_"))}
    environment.update(HOME=os.path.join(folder, "home"), SDL_AUDIODRIVER="dummy")

    failures = []
    script = ["set -u"]
    waits = []  # (index, expected) of background commands
    for index, (command, expected) in enumerate(steps):
        command = command.replace("8080", port)
        expected = [e.replace("8080", port) for e in expected]
        steps[index] = (command, expected)
        if command.startswith("scripts/build"):
            continue
        out = f"out.{index}"
        if command.endswith("&"):
            script.append(f"{command[:-1]} > {out} 2>&1 &")
            # Waits (bounded) for what the background command says before the next one runs.
            for text in expected:
                pattern = text.split("…")[0]
                script.append(f"for i in $(seq 600); do grep -qF -- {shlex.quote(pattern)} {out} && break; sleep 0.1; done")
            waits.append(index)
        else:
            script.append(f"{command} > {out} 2>&1; echo $? > {out}.status")
    script.append("kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; true")
    try:
        subprocess.run(["bash", "-c", "\n".join(script)], cwd=folder, env=environment, timeout=args.timeout,
                       check=False)
    except subprocess.TimeoutExpired:
        failures.append(f"the block did not finish within {args.timeout} s")
    for index, (command, expected) in enumerate(steps):
        if command.startswith("scripts/build"):
            continue
        out = os.path.join(folder, f"out.{index}")
        text = open(out, encoding="utf-8", errors="replace").read() if os.path.exists(out) else ""
        if index not in waits:
            status_file = out + ".status"
            status = open(status_file).read().strip() if os.path.exists(status_file) else "(not run)"
            if status != "0":
                failures.append(f"{command!r} exited {status}:\n{text}")
                continue
        for e in expected:
            if not matches(text, e):
                failures.append(f"{command!r} did not print {e!r}; it printed:\n{text}")
    if failures:
        print("\n\n".join(failures))
        print(f"(the run's folder is kept: {folder})")
        return 1
    print(f"{len(steps)} commands ran as written")
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
