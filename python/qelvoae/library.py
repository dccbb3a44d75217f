"""The library's entry points: one context per process, captures, and the calls outside a capture."""

from __future__ import annotations

import ctypes
import multiprocessing
import os
import threading
from dataclasses import dataclass
from typing import Any, Callable, Iterable, List, Optional, Sequence, Tuple, TypeVar, Union, overload

from . import _native
from . import records as r
from ._native import LogLevel, LogRecord, call_logged, first_error, native
from .plan import Frame, Plan, Source
from .scene import Scene

__all__ = [
    "QelvoaeError",
    "InitError",
    "CaptureError",
    "CallError",
    "LibraryBusyError",
    "Library",
    "EvArrays",
    "ManualFrame",
    "ManualRefresh",
    "recalc_ev_array",
    "refresh_manual_ae",
    "calc_ev",
    "check_records",
    "CHECK_OK",
    "CHECK_NO_FRAMES",
    "CHECK_BAD_FRAME",
    "map_captures",
]

PathLike = Union[str, "os.PathLike[str]"]
_T = TypeVar("_T")
_R = TypeVar("_R")

# ReCalcEvArray refuses arrays longer than this (both counts must lie in 0..19).
_EV_ARRAY_MAX = 19
# RefreshManualAE: at most 15 frames over both cameras, EVs in 16 slots.
_MANUAL_FRAMES_MAX = 15
_MANUAL_EV_SLOTS = 16
_CONFIG_PATH_SIZE = 256
# CalcEv writes the bright average into this word of its output array.
_CALC_EV_OUT_WORDS = 22
_MAINS_HZ = (50, 60)


class QelvoaeError(Exception):
    """A call the library refused. ``result`` is its result code, ``log`` the records it wrote."""

    def __init__(self, message: str, result: int = -1, log: Sequence[LogRecord] = ()) -> None:
        super().__init__(message)
        self.result = result
        self.log = tuple(log)


class InitError(QelvoaeError):
    """``InitQelvoAEAlgo`` refused the tuning file."""


class CaptureError(QelvoaeError):
    """``SetFrameExpo`` refused the capture; the message is the first error record it wrote."""


class CallError(QelvoaeError):
    """``ReCalcEvArray`` or ``RefreshManualAE`` refused its record."""


class LibraryBusyError(RuntimeError):
    """A second live :class:`Library` in one process (the library keeps one global context)."""


def _refusal(cls: type, call: str, result: int, log: Sequence[LogRecord]) -> QelvoaeError:
    reason = first_error(log)
    message = reason if reason is not None else f"{call} returned {result}"
    return cls(message, result, log)


# The one live Library of this process, and the process that opened it: a forked worker inherits
# the parent's object but not the right to its context.
_live: Optional["Library"] = None


def _claim(lib: "Library") -> None:
    global _live
    if _live is not None and _live._pid == os.getpid() and _live.is_open:
        raise LibraryBusyError(
            f"a Library is already open in this process (tuning '{_live.tuning_path}'): libQelvoAEV2 keeps one "
            "global context, so close that one first (or use it); for parallel captures use "
            "qelvoae.map_captures, which gives every worker process its own")
    _live = lib


def _release(lib: "Library") -> None:
    global _live
    if _live is lib:
        _live = None


def _check_int(name: str, value: Any, lo: int = -(2**31), hi: int = 2**31 - 1) -> int:
    if isinstance(value, bool) or not isinstance(value, int) and not (
            type(value).__module__ == "numpy" and getattr(value, "dtype", None) is not None
            and value.dtype.kind in "iu"):
        raise TypeError(f"{name} must be an integer, got {value!r}")
    if not lo <= int(value) <= hi:
        raise ValueError(f"{name} = {int(value)} is out of range ({lo}..{hi})")
    return int(value)


def _int_list(name: str, values: Any, most: int, lo: int = -(2**31), hi: int = 2**31 - 1) -> List[int]:
    if hasattr(values, "ndim") and values.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, got shape {values.shape}")
    if hasattr(values, "dtype") and values.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integers, got dtype {values.dtype}")
    items = list(values.tolist() if hasattr(values, "tolist") else values)
    if len(items) > most:
        raise ValueError(f"{name} holds {len(items)} values, at most {most} are allowed")
    return [_check_int(f"{name}[{i}]", v, lo, hi) for i, v in enumerate(items)]


class Library:
    """The library initialised from a tuning file: ``InitQelvoAEAlgo`` to ``DeinitQelvoAEAlgo``.

    The library keeps one global context, so one Library can be open per process; opening a second
    raises :class:`LibraryBusyError`. Use it as a context manager::

        with qelvoae.Library("typical.xml") as lib:
            plan = lib.capture(qelvoae.Scene.load("scene.json"))

    Captures in one Library see what the captures before them left in the context, as on the
    device. ``log_level`` is the threshold of the records kept in ``Plan.log`` and ``Library.log``
    (the stand-in log library prints to stderr above ``QAE_LOG_LEVEL`` independently of it).
    """

    tuning_path: str
    is_open: bool
    log: Tuple[LogRecord, ...]
    _pid: int  # the process that opened the context

    def __init__(self, tuning_path: PathLike, *, log_level: Union[LogLevel, int, str] = LogLevel.WARN) -> None:
        self.tuning_path = os.fspath(tuning_path)
        self.log_level = log_level  # type: ignore[assignment]
        self.log: Tuple[LogRecord, ...] = ()
        self.is_open = False
        self._pid = os.getpid()
        self._open()

    @property
    def log_level(self) -> LogLevel:
        """The threshold of the records kept in ``Plan.log`` and ``Library.log``; a name or 0..4."""
        return self._log_level

    @log_level.setter
    def log_level(self, level: Union[LogLevel, int, str]) -> None:
        self._log_level = LogLevel.parse(level)

    # ---- lifecycle

    def _open(self) -> None:
        path = self.tuning_path.encode()
        if b"\0" in path:
            raise ValueError("the tuning path holds a NUL byte")
        lib = native()
        with _native.call_lock:  # two threads opening at once: one claims, the other is refused
            self._open_claimed(lib, path)

    def _open_claimed(self, lib: Any, path: bytes) -> None:
        _claim(self)
        if lib.context_exists():
            _release(self)
            raise LibraryBusyError("libQelvoAEV2's context was created outside this package in this process")
        result, log = self._call(lambda: lib.lib.InitQelvoAEAlgo(path))
        if result != 0:
            _release(self)
            raise _refusal(InitError, "InitQelvoAEAlgo", result, log)
        self.is_open = True

    def close(self) -> None:
        """``DeinitQelvoAEAlgo``: releases the context. A closed Library stays closed."""
        if not self.is_open or self._pid != os.getpid():
            return
        self._call(native().lib.DeinitQelvoAEAlgo)
        self.is_open = False
        _release(self)

    def __enter__(self) -> "Library":
        return self

    def __exit__(self, *_exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # interpreter shutdown: the library may be gone already
            pass

    def _call(self, fn: Callable[[], _T]) -> Tuple[_T, List[LogRecord]]:
        # Errors are caught whatever the threshold, since a refusal carries the first one.
        result, log = call_logged(fn, min(self.log_level, LogLevel.ERROR))
        self.log = tuple(rec for rec in log if rec.level >= self.log_level)
        return result, log

    def _require_open(self) -> None:
        if self._pid != os.getpid():
            raise QelvoaeError(f"this Library belongs to process {self._pid}; open one in this process")
        if not self.is_open:
            raise QelvoaeError("the Library is closed")

    # ---- captures

    @overload
    def capture(self, common: Scene) -> Plan: ...

    @overload
    def capture(self, common: Any, frame: Any) -> Plan: ...

    def capture(self, common: Any, frame: Any = None) -> Plan:
        """``SetFrameExpo``: the plan of one capture of a :class:`Scene`, or of the two records.

        ``frame`` is a ``FrameInParamT`` or an array of them (the library reads the first).
        :class:`CaptureError` when the library refuses the capture, with its first error record.
        """
        if isinstance(common, Scene):
            if frame is not None:
                raise TypeError("capture(scene) takes no frame record")
            scene = common
        elif frame is None:
            raise TypeError("capture(common, frame) needs the frame record too")
        else:
            scene = Scene(common, frame)
        self._require_open()
        out = r.AeOutputData()
        lib = native().lib
        result, log = self._call(lambda: lib.SetFrameExpo(ctypes.byref(scene.common), scene.frames, ctypes.byref(out)))
        if result != 0:
            raise _refusal(CaptureError, "SetFrameExpo", result, log)
        if not out.statInfo:
            raise CaptureError("SetFrameExpo returned no statistics record", result, log)
        inputs = {"iso": scene.frame.iso, "expoTime": scene.frame.expoTime, "aeLV": scene.common.metaData.aeLV,
                  "curLuma": scene.common.metaData.curLuma}
        return Plan.from_output(out, inputs, self.tuning_path, scene.source, self.log)

    def table_exposures(self, ev_milli: Sequence[int], mains_hz: int = 50) -> Tuple[Frame, ...]:
        """``Get50HZExpoAndISO`` / ``Get60HZExpoAndISO``: ISO and time of main frames 0..4 from the table.

        ``ev_milli`` holds the EVs of slots 0 to 4 (1/1000 EV, frame type = slot) relative to the ISP
        exposure of the last capture; the library looks each light value up in the exposure table of
        the mains frequency.
        """
        if mains_hz not in _MAINS_HZ:
            raise ValueError(f"mains_hz must be 50 or 60, got {mains_hz!r}")
        evs = _int_list("ev_milli", ev_milli, 5)
        if len(evs) != 5:
            raise ValueError(f"ev_milli takes the EVs of the 5 slots 0..4, got {len(evs)}")
        self._require_open()
        out = r.AeOutputData()
        for slot, ev in enumerate(evs):
            out.mainFrames[slot].frameType = slot
            out.mainFrames[slot].evComp = ev
        lib = native().lib
        fill = lib.Get50HZExpoAndISO if mains_hz == 50 else lib.Get60HZExpoAndISO
        self._call(lambda: fill(ctypes.byref(out)))
        return tuple(Frame(slot, f.frameType, f.evComp, f.iso, f.expoTime) for slot, f in enumerate(out.mainFrames[:5]))

    def refresh_manual_ae(self, **kwargs: Any) -> "ManualRefresh":
        """``RefreshManualAE`` in this Library's context (what its captures left in it).

        The library removes the context at the end of a refresh that runs; this Library then opens
        a fresh one from its tuning file, so its next capture starts as after ``InitQelvoAEAlgo``.
        Takes the arguments of :func:`refresh_manual_ae` except the tuning path.
        """
        self._require_open()
        try:
            return _refresh(self.tuning_path, kwargs, self._call)
        finally:
            if not native().context_exists():
                self.is_open = False
                _release(self)
                self._open()


# ------------------------------------------------------------------ calls outside a capture

# CheckErro's answers: usable records, no frame records, a first frame with an ISO or time below 1.
CHECK_OK, CHECK_NO_FRAMES, CHECK_BAD_FRAME = 22, 12, 15


def check_records(common: Any, frame: Any = None) -> int:
    """``CheckErro``: 22 when the library would take the records, 12 without a frame record
    (``frame`` None), 15 for a first frame whose ISO or exposure time is below 1. ``common`` may be
    a :class:`Scene`. Needs no Library."""
    if isinstance(common, Scene):
        common, frames = common.common, common.frames
    else:
        frames = None if frame is None else Scene(common, frame).frames
    if not isinstance(common, r.CommonInParamT):
        raise TypeError(f"common must be a CommonInParamT or a Scene, got {type(common).__name__}")
    code, _ = call_logged(lambda: native().lib.CheckErro(ctypes.byref(common), frames))
    return int(code)


@dataclass(frozen=True)
class EvArrays:
    """The EV arrays after ``ReCalcEvArray`` and whether it shifted them."""

    main: Tuple[int, ...]
    sub: Optional[Tuple[int, ...]]
    changed: bool
    log: Tuple[LogRecord, ...] = ()


def _module_call(fn: Callable[[], _T], log_level: LogLevel) -> Tuple[_T, List[LogRecord]]:
    return call_logged(fn, min(log_level, LogLevel.ERROR))


def recalc_ev_array(main_evs: Sequence[int], *, iso_zsl: int, expo_zsl: int, iso_preview: int, expo_preview: int,
                    frame_types: Optional[Sequence[int]] = None, sub_evs: Optional[Sequence[int]] = None,
                    ref_frame_index: int = 0, fix_short_frame_ev: bool = False, iso_short: int = 0,
                    expo_short: int = 0, refresh_manual_ae_flag: bool = False,
                    log_level: Union[LogLevel, int, str] = LogLevel.WARN) -> EvArrays:
    """``ReCalcEvArray``: the host's EV arrays shifted from the preview to the ZSL exposure.

    EVs in 1/1000 EV, at most 19 per camera; ``frame_types`` (one per main EV, 2 = short frame)
    defaults to all 0. The call needs no Library. :class:`CallError` when the library refuses it
    (for example more than four distinct EVs).
    """
    level = LogLevel.parse(log_level)
    main = _int_list("main_evs", main_evs, _EV_ARRAY_MAX)
    types = _int_list("frame_types", frame_types if frame_types is not None else [0] * len(main), _EV_ARRAY_MAX, 0,
                      255)
    if len(types) != len(main):
        raise ValueError(f"frame_types holds {len(types)} values for {len(main)} main EVs")
    sub = None if sub_evs is None else _int_list("sub_evs", sub_evs, _EV_ARRAY_MAX)
    param = r.AeExpoParamT()
    main_array = (ctypes.c_int32 * max(len(main), 1))(*main)
    param.evArrayMain = ctypes.cast(main_array, ctypes.POINTER(ctypes.c_int32))
    param.frameNumMain = len(main)
    for name, value in (("isoZsl", iso_zsl), ("expoTimeZsl", expo_zsl), ("isoPreview", iso_preview),
                        ("expoTimePreview", expo_preview), ("refFrameIndex", ref_frame_index),
                        ("isoShortFrame", iso_short), ("expoTimeShortFrame", expo_short)):
        setattr(param, name, _check_int(name, value))
    param.fixShortFrameEv = int(bool(fix_short_frame_ev))
    param.refreshManualAeFlag = int(bool(refresh_manual_ae_flag))
    param.frameType = types + [0] * (19 - len(types))
    sub_array = None
    if sub is not None:
        # An empty sub array means "as many as the main camera" to the library, which then reads
        # and writes that many entries: the array is never shorter than the main one.
        sub_array = (ctypes.c_int32 * max(len(sub), len(main), 1))(*sub)
        param.evArraySub = ctypes.cast(sub_array, ctypes.POINTER(ctypes.c_int32))
        param.frameNumSub = len(sub)
    result, log = _module_call(lambda: native().lib.ReCalcEvArray(ctypes.byref(param)), level)
    if result != 0:
        raise _refusal(CallError, "ReCalcEvArray", result, log)
    new_main = tuple(main_array[:len(main)])
    new_sub = None if sub_array is None else tuple(sub_array[:param.frameNumSub])
    changed = new_main != tuple(main) or (new_sub is not None and new_sub != tuple(sub or []))
    return EvArrays(new_main, new_sub, changed, tuple(rec for rec in log if rec.level >= level))


@dataclass(frozen=True)
class ManualFrame:
    """One frame of a manual capture: ISO, exposure time (µs) and frame type (0..4)."""

    iso: int
    exposure_us: int
    frame_type: int


@dataclass(frozen=True)
class ManualRefresh:
    """The frames after ``RefreshManualAE`` and the 16 EV slots it wrote (1/1000 EV)."""

    main: Tuple[ManualFrame, ...]
    sub: Tuple[ManualFrame, ...]
    ev_array: Tuple[int, ...]
    log: Tuple[LogRecord, ...] = ()


def _manual_frames(name: str, frames: Sequence[Any]) -> List[ManualFrame]:
    out = []
    for i, f in enumerate(frames):
        iso, expo, kind = (f.iso, f.exposure_us, f.frame_type) if isinstance(f, ManualFrame) else tuple(f)
        out.append(ManualFrame(_check_int(f"{name}[{i}].iso", iso, 0, 2**16 - 1),
                               _check_int(f"{name}[{i}].exposure_us", expo, 0, 2**32 - 1),
                               _check_int(f"{name}[{i}].frame_type", kind)))
    return out


def _refresh(tuning_path: str, args: dict, call: Callable[[Callable[[], int]], Tuple[int, List[LogRecord]]]
             ) -> ManualRefresh:
    args = dict(args)
    level = LogLevel.parse(args.pop("log_level", LogLevel.WARN))
    main = _manual_frames("main", args.pop("main"))
    sub = _manual_frames("sub", args.pop("sub", ()))
    if len(main) + len(sub) > _MANUAL_FRAMES_MAX:
        raise ValueError(f"{len(main) + len(sub)} frames: a manual capture has at most {_MANUAL_FRAMES_MAX}")
    path = os.fspath(tuning_path).encode()
    if len(path) >= _CONFIG_PATH_SIZE:
        raise ValueError(f"the tuning path is {len(path)} bytes; the record holds at most {_CONFIG_PATH_SIZE - 1}")
    param = r.ManualAEParamsIps2QaeT()
    fields = {"iso_zsl_ref": "isoZslRef", "expo_zsl_ref": "expoTimeZslRef", "iso_base": "isoBase",
              "expo_base": "expoTimeBase", "expo_min": "expoMin", "banding_step": "bandingStep", "stagger": "stagger",
              "ae_lv": "aeLV", "iso_stagger": "isoStagger", "expo_stagger": "expoTimeStagger"}
    for key, field_name in fields.items():
        setattr(param, field_name, _check_int(key, args.pop(key, 0)))
    param.frameCount = _check_int("frame_count", args.pop("frame_count", len(main)), 0, 2**32 - 1)
    param.routerFrameNum = _check_int("router_frame_num", args.pop("router_frame_num", 0), 0, 255)
    param.frameInfoMode = args.pop("frame_info_mode", "MainQ")
    if args:
        raise TypeError(f"unknown arguments: {', '.join(sorted(args))}")
    param.configPath = path
    frames = main + sub
    n = max(len(frames), 1)
    isos = (ctypes.c_uint16 * n)(*[f.iso for f in frames])
    expos = (ctypes.c_uint32 * n)(*[f.exposure_us for f in frames])
    types = (ctypes.c_int32 * n)(*[f.frame_type for f in frames])
    evs = (ctypes.c_int32 * _MANUAL_EV_SLOTS)()
    param.isoArray = ctypes.cast(isos, ctypes.POINTER(ctypes.c_uint16))
    param.expoTimeArray = ctypes.cast(expos, ctypes.POINTER(ctypes.c_uint32))
    param.frameTypeArray = ctypes.cast(types, ctypes.POINTER(ctypes.c_int32))
    param.evArray = ctypes.cast(evs, ctypes.POINTER(ctypes.c_int32))
    param.aeCount = [len(main), len(sub)]
    result, log = call(lambda: native().lib.RefreshManualAE(ctypes.byref(param)))
    if result != 0:
        raise _refusal(CallError, "RefreshManualAE", result, log)
    after = [ManualFrame(isos[i], expos[i], types[i]) for i in range(len(frames))]
    return ManualRefresh(tuple(after[:len(main)]), tuple(after[len(main):]), tuple(evs),
                         tuple(rec for rec in log if rec.level >= level))


def refresh_manual_ae(tuning_path: PathLike, *, main: Sequence[Any], iso_zsl_ref: int, expo_zsl_ref: int,
                      iso_base: int, expo_base: int, **kwargs: Any) -> ManualRefresh:
    """``RefreshManualAE`` without a Library: a context with the reduced load, removed again after.

    ``main`` (and ``sub``) are :class:`ManualFrame` or ``(iso, exposure_us, frame_type)`` tuples,
    at most 15 frames in all. Further keywords: ``sub``, ``expo_min``, ``banding_step``,
    ``stagger``, ``ae_lv``, ``frame_info_mode``, ``frame_count`` (default: the number of main
    frames), ``iso_stagger``, ``expo_stagger``, ``router_frame_num``, ``log_level``. While a
    Library is open use :meth:`Library.refresh_manual_ae`, which refreshes in its context.
    """
    if _live is not None and _live._pid == os.getpid() and _live.is_open:
        raise LibraryBusyError("a Library is open in this process: use its refresh_manual_ae, since the "
                               "refresh runs in the library's one context and removes it")
    args = dict(kwargs, main=main, iso_zsl_ref=iso_zsl_ref, expo_zsl_ref=expo_zsl_ref, iso_base=iso_base,
                expo_base=expo_base)
    level = LogLevel.parse(kwargs.get("log_level", LogLevel.WARN))
    return _refresh(os.fspath(tuning_path), args, lambda fn: _module_call(fn, level))


def calc_ev(hist: Sequence[int], target: int, total: Optional[int] = None) -> Tuple[int, int]:
    """``CalcEv``: the EV (1/1000) that brings the brightest 0.5 % of ``total`` pixels to ``target``.

    ``hist`` is a 256-bin histogram (u32 counts); ``total`` defaults to its sum. Returns the EV and
    the mean luma of those pixels. Needs no Library.
    """
    bins = _int_list("hist", hist, r.HIST_BINS, 0, 2**32 - 1)
    if len(bins) != r.HIST_BINS:
        raise ValueError(f"hist must have {r.HIST_BINS} bins, got {len(bins)}")
    count = _check_int("total", sum(bins) if total is None else total)
    goal = _check_int("target", target)
    array = (ctypes.c_uint32 * r.HIST_BINS)(*bins)
    out = (ctypes.c_int32 * _CALC_EV_OUT_WORDS)()
    ev, _ = call_logged(lambda: native().lib.CalcEv(count, array, goal, out))
    return ev, out[_CALC_EV_OUT_WORDS - 1]


# ------------------------------------------------------------------ corpora

def _after_fork_in_child() -> None:
    # A forked process holds a copy of its parent's memory: the parent's Library is not its own,
    # and the copy of the parent's context (if one was open) is released, so that a Library the
    # child opens loads its own tuning instead of finding the parent's context in place.
    global _live
    _live = None
    _native.call_lock = threading.RLock()
    lib = _native._native
    if lib is not None and lib.context_exists():
        lib.lib.DeinitQelvoAEAlgo()


os.register_at_fork(after_in_child=_after_fork_in_child)


def map_captures(fn: Callable[[_T], _R], inputs: Iterable[_T], processes: Optional[int] = None,
                 chunksize: int = 1) -> List[_R]:
    """``[fn(x) for x in inputs]`` over a pool of worker processes, results in input order.

    The library has one context per process, so parallel captures need processes: ``fn`` runs in
    a worker, opens its own :class:`Library` there (one per call, or one kept for the worker's
    life) and returns something picklable, a :class:`Plan` for example. Workers are forked, so
    ``fn`` may be defined in a notebook or script; an exception in ``fn`` is raised here.
    ``processes`` defaults to the number of CPUs.
    """
    items = list(inputs)
    if processes is not None and (isinstance(processes, bool) or not isinstance(processes, int) or processes < 1):
        raise ValueError(f"processes must be a positive integer, got {processes!r}")
    if not items:
        return []
    count = min(processes or os.cpu_count() or 1, len(items))
    context = multiprocessing.get_context("fork")
    # No call into the library may be running while the workers are forked.
    with _native.call_lock:
        pool = context.Pool(count)
    with pool:
        return pool.map(fn, items, chunksize)
