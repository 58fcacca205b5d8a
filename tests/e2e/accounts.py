"""Small account files for the end-to-end tests."""

import struct


def operation(date, label, amount, pointed=False, marked=False):
    day, month, year = (int(x) for x in date.split("/"))
    raw = label.encode("cp437")
    return struct.pack("<BBBBhB29sd", int(marked), day, month, 0, year, int(pointed),
                       raw + b"\0" * (29 - len(raw)), amount)


def account(operations, balance_mode=0, currency=0, display_from=0):
    return struct.pack("<BBii", balance_mode, currency, display_from, len(operations)) + b"".join(operations)


def read_operations(data):
    count = struct.unpack_from("<i", data, 6)[0]
    ops = []
    for i in range(count):
        marked, day, month, _, year, pointed, label, amount = struct.unpack_from("<BBBBhB29sd", data, 10 + 44 * i)
        ops.append(("%02d/%02d/%04d" % (day, month, year), label.split(b"\0")[0].decode("cp437"),
                    amount, pointed, marked))
    return ops


# The bytes of a file, and a file of those bytes.
def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
