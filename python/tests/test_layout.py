"""The records' layout against the header: offsetof and sizeof of a C program compiled against it."""

import ctypes
import re
import subprocess

import pytest

from conftest import SOURCE_DIR
from qelvoae import records

HEADER_DIR = SOURCE_DIR / "jni" / "include"


def probe_source(layouts):
    """A C program printing 'record field offset size' per field and 'record - 0 size' per record."""
    lines = ["#include <stdio.h>", "#include <stddef.h>", '#include "QelvoAEV2.h"',
             "#define FIELD(t, f) printf(\"%s %s %zu %zu\\n\", #t, #f, offsetof(t, f), sizeof(((t*)0)->f))",
             "int main(void) {"]
    for name, layout in layouts.items():
        lines.append(f'    printf("%s - 0 %zu\\n", "{name}", sizeof({name}));')
        lines += [f"    FIELD({name}, {member.name});" for member in layout.fields]
    lines += ["    return 0;", "}"]
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def c_layout(tmp_path_factory):
    work = tmp_path_factory.mktemp("layout")
    (work / "probe.c").write_text(probe_source(records.RECORD_LAYOUTS))
    compiled = subprocess.run(["cc", "-std=c11", "-Wall", "-Werror", f"-I{HEADER_DIR}", str(work / "probe.c"),
                               "-o", str(work / "probe")], capture_output=True, text=True)
    assert compiled.returncode == 0, f"the probe does not compile against the header:\n{compiled.stderr}"
    out = subprocess.run([str(work / "probe")], capture_output=True, text=True, check=True).stdout
    return {(rec, field): (int(offset), int(size)) for rec, field, offset, size in
            (line.split() for line in out.splitlines())}


def python_layout(classes):
    layout = {}
    for name, cls in classes.items():
        layout[(name, "-")] = (0, ctypes.sizeof(cls))
        for field, _ in cls._fields_:
            descriptor = getattr(cls, field)
            layout[(name, field)] = (descriptor.offset, descriptor.size)
    return layout


def mismatches(c, python):
    return sorted(f"{rec}.{field}: C {c.get((rec, field))}, Python {python.get((rec, field))}"
                  for rec, field in set(c) | set(python) if c.get((rec, field)) != python.get((rec, field)))


def test_every_offset_and_size_matches_the_header(c_layout):
    classes = {name: records.record_class(name) for name in records.RECORD_LAYOUTS}
    assert mismatches(c_layout, python_layout(classes)) == []


def test_a_moved_field_is_reported(c_layout):
    # The comparison itself must see a drift: CommonInParamT with 4 reserved bytes fewer before faceNum.
    layouts = dict(records.RECORD_LAYOUTS)
    fields = tuple(records.FieldSpec("reserved1", "u8", 56) if f.name == "reserved1" else f
                   for f in layouts["CommonInParamT"].fields)
    layouts["CommonInParamT"] = records.RecordLayout(fields)
    built = {}
    for name, layout in layouts.items():
        built[name] = records._build(name, layout, built)
    found = mismatches(c_layout, python_layout(built))
    assert any(m.startswith("CommonInParamT.faceNum:") for m in found), found
    assert any(m.startswith("CommonInParamT.-:") for m in found), found


def test_every_field_the_header_pins_is_described():
    header = (HEADER_DIR / "QelvoAEV2.h").read_text()
    pinned = set(re.findall(r"^QAE_PIN\((\w+), (\w+), \d+\);", header, re.M))
    sized = set(re.findall(r"^QAE_SIZE\((\w+), \d+\);", header, re.M))
    described = {(name, member.name) for name, layout in records.RECORD_LAYOUTS.items() for member in layout.fields}
    assert pinned and pinned - described == set()
    assert sized - set(records.RECORD_LAYOUTS) == set()


@pytest.mark.parametrize("record, field, value, error", [
    ("AeMetaData", "aeLV", 2**31, ValueError),
    ("AeMetaData", "dr", -1, ValueError),
    ("FrameInParamT", "temperature", 256, ValueError),
    ("FrameInParamT", "iso", 1.5, TypeError),
    ("FrameInParamT", "iso", True, TypeError),
    ("FrameInParamT", "avgLuma", float("nan"), ValueError),
    ("FrameInParamT", "avgLuma", 1e39, ValueError),
    ("FrameInParamT", "frameInfoMode", "x" * 32, ValueError),
    ("FrameInParamT", "frameInfoMode", 5, TypeError),
    ("AeStatistics", "rawHist", [1] * 255, ValueError),
    ("AeStatistics", "rawHist", [-1] + [0] * 255, ValueError),
    ("AeMetaData", "aeLv", 1, AttributeError),
])
def test_field_writes_are_checked(record, field, value, error):
    rec = records.record_class(record)()
    before = bytes(rec)
    with pytest.raises(error):
        setattr(rec, field, value)
    assert bytes(rec) == before


def test_a_name_replaces_the_whole_array():
    frame = records.FrameInParamT()
    frame.frameInfoMode = "HighRes"
    frame.frameInfoMode = "Ma"
    offset = records.FrameInParamT.frameInfoMode.offset
    assert bytes(frame)[offset:offset + records.NAME_LEN] == b"Ma" + bytes(30)
