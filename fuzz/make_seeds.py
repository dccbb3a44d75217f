#!/usr/bin/env python3
"""Writes the small seed corpora under fuzz/corpus/ (input layouts: fuzz_support.h, README.md)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(HERE, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


TUNINGS = {
    'empty': b'<AEConfig/>',
    'global': b'<AEConfig><Global><ProductName>230103</ProductName><CameraID>1</CameraID>'
              b'<isOpenAwb>1</isOpenAwb></Global></AEConfig>',
    'lists': b'<AEConfig><BaseAE><LvList>100 90 80 70 60</LvList></BaseAE>'
             b'<RHDRControl><RHDRISOTable50HZ3>200</RHDRISOTable50HZ3><DrList>500 600 700</DrList>'
             b'</RHDRControl></AEConfig>',
    'sections': b'<?xml version="1.0"?>\n<AEConfig>\n <Global/>\n <RHDRControl/>\n <AIRAWControl/>\n'
                b' <UltraISO_RHDR/>\n <BaseAE/>\n <SuperNight/>\n</AEConfig>\n',
    'unclosed': b'<AEConfig><Global><ProductName>2301',
}
for name, xml in TUNINGS.items():
    write('tuning', name + '.xml', xml)


def capture(mode, record=b''):
    body = bytes([mode]) + record
    return struct.pack('<H', len(body)) + body


# One capture per snapshot mode, the tuning variants in turn; then a few sequences.
for mode in range(16):
    write('capture', 'mode%02d' % mode, bytes([mode % 4]) + capture(mode))
common = struct.pack('<B3x', 1) + struct.pack('<4i', 0, 0, 100, 100) + struct.pack('<2i', 0, 0)
write('capture', 'sequence_airaw_ellip', bytes([2]) + capture(1) + capture(2) + capture(1))
write('capture', 'sequence_with_record', bytes([1]) + capture(240, common) + capture(12))

for mode in (1, 2, 10, 12):
    xml = TUNINGS['global']
    write('tuning_capture', 'mode%02d' % mode, struct.pack('<H', len(xml)) + xml + capture(mode))

# ReCalcEvArray: flags 0, the record, then the arrays.
def ev_record(main, sub, iso_zsl=100, expo_zsl=10000, iso_pre=100, expo_pre=20000):
    rec = struct.pack('<Q6iQi', 0, len(main), iso_zsl, expo_zsl, iso_pre, expo_pre, 0, 0, len(sub))
    rec += bytes(20) + struct.pack('<2i', 100, 2500) + bytes(8)
    return rec.ljust(80, b'\0')

# The fuzzer maps a count c to c % 24 - 2, so store c + 2.
def ev_seed(main, sub):
    rec = bytearray(ev_record(main, sub))
    struct.pack_into('<i', rec, 8, len(main) + 2)
    struct.pack_into('<i', rec, 40, len(sub) + 2)
    arrays = b''.join(struct.pack('<i', v) for v in main + sub)
    return bytes([0]) + bytes(rec) + arrays

write('outside_capture', 'ev_shift', ev_seed([0, -2000, 0, 2000], [0, -2000, 2000]))
write('outside_capture', 'ev_no_sub', bytes([0x40]) + ev_seed([0, 1000], [])[1:])

def manual_seed(types, flags=1):
    n = len(types)
    rec = bytearray(384)
    struct.pack_into('<4i', rec, 0, 200, 20000, 100, 20000)
    struct.pack_into('<2I', rec, 40, n, 0)
    struct.pack_into('<i', rec, 48, 100)
    struct.pack_into('<I', rec, 352, n)
    arrays = b''.join(struct.pack('<H', 100) for _ in types)
    arrays += b''.join(struct.pack('<I', 20000) for _ in types)
    arrays += b''.join(struct.pack('<i', t) for t in types)
    return bytes([flags]) + bytes(rec) + arrays

write('outside_capture', 'manual_three', manual_seed([1, 3, 4]))
write('outside_capture', 'manual_host_context', manual_seed([2, 3], flags=1 | 0x08))
