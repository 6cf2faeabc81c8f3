# A writer that is not ours, for the store's soak test: python3-dbf appends to and edits SOAKA
# (a table without tags) while our processes do the same. python3-dbf keeps its record count in
# memory and knows no locks, so this script takes the byte ranges the ERP's engine locks (the
# append lock, then the record's lock) around each change and opens the table afresh under them.
#
#   python3 soak_foreign_writer.py FOLDER SECONDS
#
# Prints one line per change ("A+ ID" appended, "A* ID" edited) and "TORN ..." for a record read
# whose check field disagrees with its other fields.
import fcntl
import os
import random
import struct
import sys
import time

import dbf

folder, seconds = sys.argv[1], float(sys.argv[2])
path = os.path.join(folder, 'SOAKA.dbf')
APPEND_LOCK = 0x40000000  # the header lock of a table without a structural index
F_OFD_SETLKW = getattr(fcntl, 'F_OFD_SETLKW', 38)


def lock(fd, start, kind):
    # Open-file-description locks: they conflict with the ones our store takes.
    fcntl.fcntl(fd, F_OFD_SETLKW, struct.pack('hhxxxxqqixxxx', kind, os.SEEK_SET, start, 1, 0))


def check(ident, n):
    return '%d/%s' % (n, ident)


fd = os.open(path, os.O_RDWR)
rng = random.Random(int(time.time()))
deadline = time.time() + seconds
appended = 0
rounds = 0
while time.time() < deadline:
    lock(fd, APPEND_LOCK, fcntl.F_WRLCK)
    try:
        table = dbf.Table(path)
        table.open(dbf.READ_WRITE)
        try:
            count = len(table)
            if rounds % 8 == 0:
                for record in table:
                    ident = record.id.strip()
                    if record.chk.strip() != check(ident, int(record.n)):
                        print('TORN python %s n=%s chk=%s' % (ident, record.n, record.chk.strip()), flush=True)
            if count == 0 or rng.random() < 0.5:
                ident = 'P-%d' % appended
                appended += 1
                table.append((ident, 0, check(ident, 0)))
                print('A+ %s' % ident, flush=True)
            else:
                index = rng.randrange(count)
                start = table._meta.header.start + index * table._meta.header.record_length
                lock(fd, APPEND_LOCK + start, fcntl.F_WRLCK)
                try:
                    record = table[index]
                    # The edit count as the file has it now: our processes may have changed it
                    # since this table was opened.
                    os.lseek(fd, start, os.SEEK_SET)
                    raw = os.read(fd, table._meta.header.record_length)
                    ident = raw[1:13].decode('ascii').strip()
                    n = int(raw[13:21].decode('ascii').strip() or '0') + 1
                    with record:
                        record.n = n
                        record.chk = check(ident, n)
                    print('A* %s' % ident, flush=True)
                finally:
                    lock(fd, APPEND_LOCK + start, fcntl.F_UNLCK)
        finally:
            table.close()
    finally:
        lock(fd, APPEND_LOCK, fcntl.F_UNLCK)
    rounds += 1
    time.sleep(0.002)
print('END %d' % rounds, flush=True)
