#!/usr/bin/python3
"""A dBASE III table for the database export benchmark: RECORDS records of a character field,
a number with decimals, an integer, a date, a logical and two texts in code page 866 (the
header's language driver says 866), about 1 % deleted, from a fixed seed.
    maketable.py OUT.dbf [RECORDS]"""
import random
import struct
import sys

out = sys.argv[1]
records = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
fields = [("CODE", "C", 8, 0), ("NAME", "C", 24, 0), ("CITY", "C", 16, 0), ("AMOUNT", "N", 12, 2),
          ("QTY", "N", 8, 0), ("BORN", "D", 8, 0), ("ACTIVE", "L", 1, 0)]
record_length = 1 + sum(f[2] for f in fields)
header_length = 32 + 32 * len(fields) + 1
rng = random.Random(866)
names = [s.encode("cp866") for s in ("Иванов Иван", "Пётр Щукин", "Smith John", "Ёжиков Ъ", "Сидорова Анна")]
cities = [s.encode("cp866") for s in ("Москва", "Ярославль", "Омск", "London", "Тверь")]

with open(out, "wb") as f:
    f.write(struct.pack("<BBBBIHH", 0x03, 124, 1, 1, records, header_length, record_length))
    f.write(b"\0" * 17 + b"\x26" + b"\0" * 2)          # language driver 0x26: code page 866
    for name, kind, width, decimals in fields:
        f.write(name.encode().ljust(11, b"\0") + kind.encode() + b"\0" * 4 + bytes([width, decimals]) + b"\0" * 14)
    f.write(b"\r")
    chunk = []
    for r in range(records):
        amount = (rng.randrange(20_000_000) - 10_000_000) / 100
        born = b"%04d%02d%02d" % (1940 + rng.randrange(70), 1 + rng.randrange(12), 1 + rng.randrange(28)) \
            if rng.randrange(10) else b" " * 8
        chunk.append(b"".join((b"*" if rng.randrange(100) == 0 else b" ",
                               b"K%06d " % (r % 1_000_000),
                               rng.choice(names).ljust(24),
                               rng.choice(cities).ljust(16),
                               (b"%.2f" % amount).rjust(12),
                               str(rng.randrange(100000)).encode().rjust(8),
                               born,
                               rng.choice((b"T", b"F", b"?")))))
        if len(chunk) == 65536:
            f.write(b"".join(chunk))
            chunk.clear()
    f.write(b"".join(chunk) + b"\x1a")
