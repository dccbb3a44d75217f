"""The frame plan of one capture, copied out of the library's output record."""

from __future__ import annotations

import ctypes
import functools
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple

from . import records as r
from ._native import LogRecord

__all__ = [
    "Frame",
    "NightFrame",
    "Exif",
    "Plan",
    "Source",
    "SLOT_NAMES",
    "EXIF_INFO_NAMES",
    "ELLIP_EXIF_INFO_NAMES",
    "MEASUREMENTS",
    "OUTPUT_SCHEMA_VERSION",
]

# Version of the records of `qelvoae run --json` that to_dict() writes (docs/qelvoae-output.schema.json).
OUTPUT_SCHEMA_VERSION = 2

SLOT_NAMES: Tuple[str, ...] = ("PREVIEW_FRAME", "SUPER_SHORT_FRAME", "SHORT_FRAME", "NORMAL_FRAME", "LONG_FRAME", "-")

# Names of the EXIF information words (exifInfo). Words 4 to 13 are written by every capture; the
# others by the capture mode, here by their meaning in an AIRAW capture (SuperNight's AIRAW path
# too). Words 22 to 31 are never written.
EXIF_INFO_NAMES: Dict[int, str] = {
    0: "airawMinEV", 1: "airawMaxEV", 2: "longExpoEV1", 3: "shortExpoEV1",
    4: "ratioReserved", 5: "overRatioEllip", 6: "overRatioRaw", 7: "ratioBase", 8: "underRatioRaw",
    9: "aeLV", 10: "overExpoR", 11: "metaWord14", 12: "faceNum", 13: "frequency",
    14: "bandingValue", 15: "algoType", 16: "airawMode", 17: "evLongTab", 18: "evLongLv",
    19: "evShortTab", 20: "evShortLv", 21: "tripod",
}
# An Ellip capture (and SuperNight's Ellip path) writes its own values to words 0, 2, 3, 15, 16, 17.
ELLIP_EXIF_INFO_NAMES: Dict[int, str] = {
    **{w: n for w, n in EXIF_INFO_NAMES.items() if w not in (0, 1, 2, 3, 15, 16, 17)},
    0: "tripod", 2: "ellipLevel", 3: "lumaRatio", 15: "aeTarget", 16: "curLuma", 17: "avgLumaX100",
}


@dataclass(frozen=True)
class Frame:
    """One slot of a frame array: the slot index equals the frame type the library decided."""

    slot: int
    frame_type: int
    ev_milli: int  # thousandths of an EV, relative to the capture's base exposure
    iso: int
    exposure_us: int

    @property
    def ev(self) -> float:
        """The EV in stops."""
        return self.ev_milli / 1000.0

    @property
    def name(self) -> str:
        """The slot's name: PREVIEW_FRAME ... LONG_FRAME, ``-`` for slot 5."""
        return SLOT_NAMES[self.slot]


@dataclass(frozen=True)
class NightFrame:
    """One entry of the SuperNight frame list, in capture order."""

    ev_milli: int
    iso: int
    exposure_us: int

    @property
    def ev(self) -> float:
        """The EV in stops."""
        return self.ev_milli / 1000.0


@dataclass(frozen=True)
class Exif:
    """The EXIF area of the output record, by its field names."""

    version: int
    input_expo: int
    input_iso: int
    snapshot_mode: int
    frame_num: int
    ev: Tuple[int, ...]
    expo: Tuple[int, ...]
    iso: Tuple[int, ...]
    info: Tuple[int, ...]  # the 32 EXIF information words

    def words(self, names: Mapping[int, str] = EXIF_INFO_NAMES) -> Dict[str, int]:
        """The named information words: ``EXIF_INFO_NAMES`` (AIRAW) or ``ELLIP_EXIF_INFO_NAMES``."""
        return {name: self.info[word] for word, name in sorted(names.items())}


@dataclass(frozen=True)
class Source:
    """What a capture's records came from, as the tool's JSON records say it."""

    kind: str = "scene"  # "scene", "image" or "raw"
    file: str = ""
    scene: str = ""
    # Where iso, expoTime, aeLV and curLuma came from: "scene", "raw dump", "pixels", ...
    origins: Mapping[str, str] = field(default_factory=dict)


# The values the library reads that a photo or an option may set, in the tool's order.
INPUT_KEYS = ("iso", "expoTime", "aeLV", "curLuma")


def _text(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode("utf-8", "replace")


def _stat(key: str) -> Callable[["Plan"], Any]:
    def get(plan: "Plan") -> Any:
        value = getattr(plan.stat, key)
        return _text(value) if isinstance(value, bytes) else value
    return get


def _word(array: str, index: int) -> Callable[["Plan"], int]:
    return lambda plan: getattr(plan.stat, array)[index]


# The measurements of the tool's records, by key, in its order: from the statistics record unless noted.
MEASUREMENTS: Tuple[Tuple[str, Callable[["Plan"], Any]], ...] = (
    ("snapShotModeName", _stat("snapShotModeName")),
    ("baseAeModeName", _stat("baseAeModeName")),
    ("cameraName", _stat("cameraName")),
    ("airawMode", _stat("airawMode")),
    ("ellipMode", _stat("ellipMode")),
    ("ellipState", _stat("ellipState")),
    ("useQaeAiraw", _stat("useQaeAiraw")),
    ("useQaeShdr", _stat("useQaeShdr")),
    ("useQaeEllip", _stat("useQaeEllip")),
    ("useQaeOzMoon", _stat("useQaeOzMoon")),
    ("aeTarget", _stat("aeTarget")),
    ("curLuma", _stat("curLuma")),
    ("overRatioRaw", _word("ratioWords", 0)),
    ("underRatioRaw", _word("ratioWords", 4)),
    ("overRatioEllip", _word("ratioWords", 6)),
    ("histTotal", _word("ratioWords", 5)),
    ("overExpoR", _stat("overExpoR")),
    ("redOverExpo", lambda plan: plan.red_over_expo),
    ("redOverMaxR", _word("redOverMax", 0)),
    ("redOverMaxG", _word("redOverMax", 1)),
    ("redOverMaxB", _word("redOverMax", 2)),
    ("redOverMaxY", _word("redOverMax", 3)),
    ("airawMinEV", _word("evRangeWords", 2)),
    ("airawMaxEV", _word("evRangeWords", 3)),
    ("evLongTab", _stat("evLongTab")),
    ("evLongLv", _stat("evLongLv")),
    ("longExpoEV1", _stat("longExpoEV1")),
    ("evShortTab", _stat("evShortTab")),
    ("evShortLv", _stat("evShortLv")),
    ("shortExpoEV1", _stat("shortExpoEV1")),
    ("bandingValue", _stat("bandingValue")),
    ("isEllipSNight", lambda plan: plan.is_ellip_snight),
    ("runMessage", _stat("runMessage")),
)


def _frames(array: Sequence[Any]) -> Tuple[Frame, ...]:
    return tuple(Frame(slot, f.frameType, f.evComp, f.iso, f.expoTime) for slot, f in enumerate(array))


def _night_frames(array: Sequence[Any]) -> Tuple[NightFrame, ...]:
    # The list has no count: it ends at the first entry without a positive ISO.
    out: List[NightFrame] = []
    for f in array:
        if f.iso <= 0:
            break
        out.append(NightFrame(f.evComp, f.iso, f.expoTime))
    return tuple(out)


@dataclass(frozen=True)
class Plan:
    """What one successful capture decided, copied out while the library's buffer was valid.

    ``main_frames`` and ``sub_frames`` hold all six slots; ``super_night_frames`` the SuperNight list
    up to its first entry without a positive ISO. ``stat`` is the statistics record
    (:class:`qelvoae.records.QelvoAEStatInfoT`); ``log`` the records the capture wrote at or above
    the library's threshold.
    """

    main_frames: Tuple[Frame, ...]
    sub_frames: Tuple[Frame, ...]
    super_night_frames: Tuple[NightFrame, ...]
    ellip_flag: int
    red_over_expo: int
    is_ellip_snight: int
    ae_target: int  # output bytes 428 and 429: written on the Qcom path only
    cur_luma: int
    exif: Exif
    stat_bytes: bytes
    inputs: Mapping[str, int]
    tuning: str = ""
    source: Source = field(default_factory=Source)
    log: Tuple[LogRecord, ...] = ()

    @classmethod
    def from_output(cls, out: Any, inputs: Mapping[str, int], tuning: str, source: Source,
                    log: Sequence[LogRecord]) -> "Plan":
        """The plan of a successful capture's ``AeOutputData`` (its statistics buffer still valid)."""
        stat = ctypes.string_at(ctypes.addressof(out.statInfo.contents) + r.STAT_RECORD_OFFSET,
                                ctypes.sizeof(r.QelvoAEStatInfoT))
        e = out.exif
        exif = Exif(e.exifVersion, e.exifInputExpo, e.exifInputIso, e.exifSnapShotMode, e.exifFrameNum,
                    tuple(e.exifEv), tuple(e.exifExpo), tuple(e.exifIso), tuple(e.exifInfo))
        return cls(_frames(out.mainFrames), _frames(out.subFrames), _night_frames(out.superNightFrames),
                   out.ellipFlag, out.redOverExpo, out.isEllipSNight, out.aeTarget, out.curLuma, exif, stat,
                   dict(inputs), tuning, source, tuple(log))

    @functools.cached_property
    def stat(self) -> Any:
        """The statistics record, a copy: :class:`qelvoae.records.QelvoAEStatInfoT`."""
        return r.QelvoAEStatInfoT.from_buffer_copy(self.stat_bytes)

    def frame(self, slot: int, sub: bool = False) -> Frame:
        """The main (or sub) frame of a slot: 0 preview, 1 extra-short, 2 short, 3 normal, 4 long."""
        return (self.sub_frames if sub else self.main_frames)[slot]

    def measurements(self) -> Dict[str, Any]:
        """The measurements of the tool's records, by their keys (docs/qelvoae-tool.md)."""
        return {key: get(self) for key, get in MEASUREMENTS}

    def to_dict(self, tool_version: Optional[str] = None) -> Dict[str, Any]:
        """The plan as one record of ``qelvoae run --json`` (docs/qelvoae-output.schema.json).

        ``tool.version`` is this package's (or ``tool_version``); ``input.exif`` and
        ``input.assumed`` describe a photo's EXIF, which the package does not read: false and empty.
        The ``why`` and ``decision`` fields of ``run --explain`` are the tool's and not made here.
        """
        from . import __version__

        def frames(fs: Sequence[Frame]) -> List[Dict[str, Any]]:
            return [{"slot": f.slot, "name": f.name, "frameType": f.frame_type, "evComp": f.ev_milli,
                     "iso": f.iso, "expoTime": f.exposure_us} for f in fs]

        origin = dict(self.source.origins)
        default_origin = "raw dump" if self.source.kind == "raw" else "scene"
        return {
            "schemaVersion": OUTPUT_SCHEMA_VERSION,
            "tool": {"name": "qelvoae", "version": tool_version or __version__, "library": self.stat.version},
            "tuning": self.tuning,
            "source": {"kind": self.source.kind, "file": self.source.file, "scene": self.source.scene},
            "input": {
                "values": {key: {"value": self.inputs[key], "from": origin.get(key, default_origin)}
                           for key in INPUT_KEYS},
                "exif": False,
                "assumed": [],
            },
            "result": 0,
            "mainFrames": frames(self.main_frames),
            "subFrames": frames(self.sub_frames),
            "superNightFrames": [{"evComp": f.ev_milli, "iso": f.iso, "expoTime": f.exposure_us}
                                 for f in self.super_night_frames],
            "measurements": self.measurements(),
        }
