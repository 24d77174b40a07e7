#!/usr/bin/env python3
"""Runs the README's commands as written, in a fresh clone of the repository.

Every ```sh block runs in order with bash (errexit), in the clone's root. The
server commands run against the test server: its URLs stand in for the
README's example server, and the database it names is made first. Commands
that open a window run on Qt's offscreen platform and pass when they are still
up after a few seconds. Afterwards nothing the commands left may show as
untracked or changed in the clone, but the pictures the screens command
redraws.

The clone is $HOME/kova of a scratch home, as the cron line has it. Without
a test server (KOVA_TEST_PG_URL) it exits 77, which the test counts as
skipped, unless CI or KOVA_TEST_REQUIRE_PG is set.

usage: readme_commands.py SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

# Not run here: the whole test suite (this test is part of it), and any block
# that runs the benchmark (minutes of work, with its own figures), together with
# the set-up and tear-down lines around it in that block.
NOT_RUN = [r"^scripts/test\.sh\b"]
NOT_RUN_BLOCK = [r"bench/export_bench\.py"]
# Commands that stay up until their window is closed.
WINDOWED = [r"\bgui$", r"\bview (?!-t)"]
EXAMPLE_ADMIN = "postgresql://admin@dbhost/district"
EXAMPLE_USER = "postgresql://dbhost/district"


def blocks(readme):
    """The sh blocks, each as its list of commands (continued lines joined)."""
    out = []
    for body in re.findall(r"```sh\n(.*?)```", readme, re.S):
        commands, current = [], ""
        for line in body.splitlines():
            current += line
            if current.endswith("\\"):
                current = current[:-1]
                continue
            if current.strip():
                commands.append(current.strip())
            current = ""
        out.append(commands)
    return out


def cron_commands(readme):
    """The command part of each cron line in a cron block."""
    out = []
    for body in re.findall(r"```cron\n(.*?)```", readme, re.S):
        for line in body.splitlines():
            if line.strip() and not line.lstrip().startswith("#"):
                out.append(line.split(None, 5)[5])
    return out


def server_urls(database):
    admin = os.environ["KOVA_TEST_PG_URL"]
    base = admin[: admin.rfind("/") + 1]
    parsed = urllib.parse.urlsplit(admin)
    port = parsed.port or 5432
    return base + database, "postgresql://127.0.0.1:%d/%s" % (port, database)


def make_database(database):
    admin = os.environ["KOVA_TEST_PG_URL"]
    subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", admin, "-c", "CREATE DATABASE " + database], check=True)


def drop_database(database):
    admin = os.environ["KOVA_TEST_PG_URL"]
    subprocess.run(["psql", "-q", admin, "-c", "DROP DATABASE IF EXISTS %s WITH (FORCE)" % database])


def run(command, clone, env):
    print("$ " + command, flush=True)
    if any(re.search(p, command) for p in WINDOWED):
        window_env = dict(env, QT_QPA_PLATFORM="offscreen")
        p = subprocess.Popen(["bash", "-c", command], cwd=clone, env=window_env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            rc = p.wait(timeout=8)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            return True
        return rc == 0
    done = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=clone, env=env, capture_output=True,
                          text=True, errors="replace")
    if done.returncode != 0:
        print(done.stdout[-4000:] + done.stderr[-4000:])
    return done.returncode == 0


def main():
    source = sys.argv[1]
    if not os.environ.get("KOVA_TEST_PG_URL"):
        if os.environ.get("CI") or os.environ.get("KOVA_TEST_REQUIRE_PG"):
            print("no test server: KOVA_TEST_PG_URL is not set")
            return 1
        print("skipped: no test server (KOVA_TEST_PG_URL)")
        return 77
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    scratch = tempfile.mkdtemp(prefix="kova-readme-")
    database = "kova_readme_%d" % os.getpid()
    failed = []
    try:
        home = os.path.join(scratch, "home")
        clone = os.path.join(home, "kova")
        head = subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], check=True, capture_output=True,
                              text=True).stdout.strip()
        subprocess.run(["git", "clone", "-q", "--no-checkout", source, clone], check=True)
        subprocess.run(["git", "-C", clone, "checkout", "-q", head], check=True)
        env = dict(os.environ, HOME=home)
        env.pop("KOVA_PASSWORD", None)
        admin_url, user_url = server_urls(database)
        make_database(database)
        for commands in blocks(readme) + [cron_commands(readme)]:
            if any(re.search(p, c) for c in commands for p in NOT_RUN_BLOCK):
                print("(block not run here) " + "; ".join(commands))
                continue
            for command in commands:
                if any(re.search(p, command) for p in NOT_RUN):
                    print("(not run here) " + command)
                    continue
                written = command.replace(EXAMPLE_ADMIN, admin_url).replace(EXAMPLE_USER, user_url)
                if not run(written, clone, env):
                    failed.append(command)
        status = subprocess.run(["git", "-C", clone, "status", "--porcelain", "--", ".", ":!docs/screens"],
                                check=True, capture_output=True, text=True).stdout
        if status.strip():
            failed.append("the commands left files git does not ignore:\n" + status)
    finally:
        drop_database(database)
        shutil.rmtree(scratch, ignore_errors=True)
    for f in failed:
        print("FAILED: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
