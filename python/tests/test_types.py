"""The package's annotations hold: mypy (Debian's) finds no error in it."""

import subprocess
import sys

from conftest import SOURCE_DIR


def test_the_package_type_checks():
    done = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", "/dev/null",
                           "--disallow-untyped-defs", "--disallow-incomplete-defs", "qelvoae"],
                          cwd=SOURCE_DIR / "python", capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
