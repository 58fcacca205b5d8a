"""Small account files for the end-to-end tests."""

import struct


def operation(date, label, amount, pointed=False, marked=False):
    day, month, year = (int(x) for x in date.split("/"))
    raw = label.encode("cp437")
    return struct.pack("<BBBBhB29sd", int(marked), day, month, 0, year, int(pointed),
                       raw + b"\0" * (29 - len(raw)), amount)


# What the user typed during December and January, in euros (date, label, amount, pointed):
# the account of the import's fixtures, whose January statement holds seven of them, two fees
# they lack, and not the last cheque.
JANUARY = [("01/12/2023", "*** Depart ***", 1000.00, True), ("12/12/2023", "Cheque 1234567", -45.00, False),
           ("03/01/2024", "CB Carrefour", -62.35, False), ("08/01/2024", "Salaire ACME", 2150.00, False),
           ("10/01/2024", "EDF", -78.00, False), ("15/01/2024", "Boulangerie", -12.50, False),
           ("16/01/2024", "Boulangerie", -12.50, False), ("18/01/2024", "Cheque 1234568", -120.00, False),
           ("28/01/2024", "Cheque 1234569", -30.00, False)]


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
