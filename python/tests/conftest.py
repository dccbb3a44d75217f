"""Where the tests find the built library, the tool and the sources.

The ctest entry (tests/CMakeLists.txt) sets QELVOAE_LIBRARY to the built library and
QELVOAE_TOOL to the built tool; run by hand, the tests take them from build/ of the source tree.
A test that needs one of them fails, never skips, when it is missing.
"""

import os
import pathlib
import subprocess
import sys

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("QELVOAE_BUILD_DIR", SOURCE_DIR / "build"))
os.environ.setdefault("QELVOAE_LIBRARY", str(BUILD_DIR / "libQelvoAEV2.so.3"))
if "/" in os.environ["QELVOAE_LIBRARY"]:  # a path: the same one for the tests that change directory
    os.environ["QELVOAE_LIBRARY"] = os.path.abspath(os.environ["QELVOAE_LIBRARY"])
TOOL = pathlib.Path(os.environ.get("QELVOAE_TOOL", BUILD_DIR / "tools" / "qelvoae"))
sys.path.insert(0, str(SOURCE_DIR / "python"))

TUNING = SOURCE_DIR / "examples" / "tuning" / "typical.xml"
# The bundled scenes, each planned by the library; with the tool's fixtures, some of which it refuses.
BUNDLED_SCENES = sorted((SOURCE_DIR / "examples" / "scenes").glob("*.json"))
SCENES = BUNDLED_SCENES + sorted((SOURCE_DIR / "tests" / "tool").glob("*.json"))


def run_tool(*args: str) -> subprocess.CompletedProcess:
    """The built tool with the arguments; a missing tool fails the test."""
    assert TOOL.is_file(), f"the qelvoae tool is not built at {TOOL}"
    return subprocess.run([str(TOOL), *args], capture_output=True, text=True, check=False)


@pytest.fixture
def library():
    """An open Library on the realistic tuning, closed after the test."""
    import qelvoae

    lib = qelvoae.Library(TUNING)
    yield lib
    lib.close()
