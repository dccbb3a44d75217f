"""Loading ``libQelvoAEV2.so.3`` and catching its log records.

The library is found the way the dynamic loader finds it (``LD_LIBRARY_PATH``, the loader cache,
the default directories), or at the path or name in the environment variable ``QELVOAE_LIBRARY``.
It is loaded once per process, on first use.

The library's records leave through ``OhosLogPrint`` to the platform log (``OH_LOG_Print`` of
``libhilog_ndk.so``, which the library names itself). The Linux stand-in of that library hands every
record to a sink installed with ``HiLogSetSink``; the sink is looked up through the library's own
handle, which searches its dependencies, so the stand-in the library actually loaded receives it.
Against a platform log without that hook no records can be caught, and errors carry only the
result code.
"""

from __future__ import annotations

import ctypes
import enum
import os
import threading
from typing import Any, Callable, List, NamedTuple, Optional, Sequence, TypeVar

from . import records as r

LIBRARY_ENV = "QELVOAE_LIBRARY"
LIBRARY_SONAME = "libQelvoAEV2.so.3"
LOG_TAG = "QelvoAEV2"

# The platform's levels (hilog LogLevel) of the library's levels 0..4.
_PLATFORM_LEVEL_BASE = 3


class LogLevel(enum.IntEnum):
    """The library's log levels (``OhosLogPrint``'s first argument)."""

    DEBUG = 0
    INFO = 1
    WARN = 2
    ERROR = 3
    FATAL = 4

    @classmethod
    def parse(cls, level: "LogLevel | int | str") -> "LogLevel":
        """A level from its name (any case, ``"warning"`` too) or its number; ValueError otherwise."""
        if isinstance(level, str):
            name = level.strip().upper()
            name = "WARN" if name == "WARNING" else name
            if name not in cls.__members__:
                raise ValueError(f"unknown log level {level!r}: use debug, info, warn, error or fatal")
            return cls[name]
        if isinstance(level, bool) or not isinstance(level, int):
            raise TypeError(f"a log level is a name or 0..4, got {level!r}")
        return cls(level)


class LogRecord(NamedTuple):
    """One record of the library's log: its level and its text."""

    level: LogLevel
    text: str


_SINK_TYPE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_char_p,
                              ctypes.c_char_p, ctypes.c_char_p)


class _Native:
    """The loaded library with its entry points typed, and the log sink."""

    def __init__(self, path: str) -> None:
        self.path = path
        self.lib = ctypes.CDLL(path)
        self._declare()
        self._records: Optional[List[LogRecord]] = None
        self._threshold = LogLevel.DEBUG
        # Kept referenced for as long as the library may call it.
        self._sink = _SINK_TYPE(self._on_record)
        set_sink = getattr(self.lib, "HiLogSetSink", None)
        self.catches_log = set_sink is not None
        if set_sink is not None:
            set_sink.argtypes = [_SINK_TYPE, ctypes.c_void_p]
            set_sink.restype = None
            set_sink(self._sink, None)

    def _declare(self) -> None:
        lib = self.lib
        p = ctypes.POINTER
        signatures = {
            "InitQelvoAEAlgo": (ctypes.c_int32, [ctypes.c_char_p]),
            "SetFrameExpo": (ctypes.c_int32, [p(r.CommonInParamT), p(r.FrameInParamT), p(r.AeOutputData)]),
            "CheckErro": (ctypes.c_int32, [p(r.CommonInParamT), p(r.FrameInParamT)]),
            "ReCalcEvArray": (ctypes.c_int32, [p(r.AeExpoParamT)]),
            "RefreshManualAE": (ctypes.c_int32, [p(r.ManualAEParamsIps2QaeT)]),
            "DeinitQelvoAEAlgo": (None, []),
            "CalcEv": (ctypes.c_int32, [ctypes.c_int32, p(ctypes.c_uint32), ctypes.c_int32, p(ctypes.c_int32)]),
            "Get50HZExpoAndISO": (None, [p(r.AeOutputData)]),
            "Get60HZExpoAndISO": (None, [p(r.AeOutputData)]),
        }
        for name, (restype, argtypes) in signatures.items():
            fn = getattr(lib, name)
            fn.restype = restype
            fn.argtypes = argtypes

    def context_exists(self) -> bool:
        """Whether the library's one context (``g_pQelvoAe``) exists."""
        return bool(ctypes.c_void_p.in_dll(self.lib, "g_pQelvoAe").value)

    def _on_record(self, _user: Any, _type: int, level: int, _domain: int, tag: Optional[bytes],
                   _fmt: Optional[bytes], text: Optional[bytes]) -> None:
        collected = self._records
        if collected is None or tag != LOG_TAG.encode():
            return
        lib_level = level - _PLATFORM_LEVEL_BASE
        if not LogLevel.DEBUG <= lib_level <= LogLevel.FATAL or lib_level < self._threshold:
            return
        collected.append(LogRecord(LogLevel(lib_level), (text or b"").decode("utf-8", "replace")))


_T = TypeVar("_T")

_load_lock = threading.Lock()
_native: Optional[_Native] = None
# Held for the length of every call into the library: the sink is global, and the library's entry
# points must not overlap (it refuses an overlapping call).
call_lock = threading.RLock()


def library_path() -> str:
    """The path or name the library is loaded from: ``$QELVOAE_LIBRARY``, else its SONAME."""
    return os.environ.get(LIBRARY_ENV) or LIBRARY_SONAME


def native() -> _Native:
    """The library, loaded on first use; OSError names what was tried."""
    global _native
    with _load_lock:
        if _native is None:
            path = library_path()
            try:
                _native = _Native(path)
            except OSError as e:
                hint = "" if os.environ.get(LIBRARY_ENV) else (
                    f" (install the runtime package, or set {LIBRARY_ENV} to the library's path)")
                raise OSError(f"cannot load {path}: {e}{hint}") from e
        return _native


def call_logged(fn: Callable[[], _T], threshold: LogLevel = LogLevel.DEBUG) -> "tuple[_T, List[LogRecord]]":
    """Runs ``fn`` (a call into the library) and returns its result with the records it wrote."""
    lib = native()
    with call_lock:
        collected: List[LogRecord] = []
        lib._records, lib._threshold = collected, threshold
        try:
            result = fn()
        finally:
            lib._records = None
    return result, collected


def first_error(records: Sequence[LogRecord]) -> Optional[str]:
    """The text of the first record at error level or above."""
    for record in records:
        if record.level >= LogLevel.ERROR:
            return record.text
    return None
