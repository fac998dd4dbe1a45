#!/usr/bin/env python3
"""Writes the example call logs: year.log, month.log and day.log of 189-byte call records."""
import random

random.seed(1997)

SYSTEMS = [  # name, location, zone, net, node, point
    ("Nachbarbox", "Musterstadt", 2, 240, 5, 0),
    ("Hafenkneipe BBS", "Hamburg-Altona", 2, 240, 1011, 0),
    ("Der Bergfried", "Wasserburg am Inn", 2, 2490, 3007, 0),
    ("Point Klaus", "Rosenheim", 2, 2490, 3007, 12),
    ("Fidonet Hub 2490", "Nuernberg", 2, 2490, 0, 0),
    ("Modem-Werkstatt", "Erding", 2, 2480, 512, 0),
    ("Schwarzes Brett", "Freising", 2, 2480, 77, 3),
]
USERS = [  # name, location
    ("Hans Meier", "Dorfen"), ("Erika Mustermann", "Landshut"), ("Juergen Schulz", "Moosburg"),
    ("Petra Huber", "Muehldorf am Inn"), ("Sepp Obermaier", "Haag in Oberbayern"),
]
SPEEDS = [2400, 9600, 14400, 19200, 28800, 33600]


def number(value, width):
    return str(value).rjust(width).encode()


def text(value, width):
    return value.encode("cp437").ljust(width, b"\0")


def record(line, day, month, year, hour, minute, name, place, zone, net, node, point,
           received, sent, baud, duration, direction):
    r = (number(line, 3) + number(day, 2).replace(b" ", b"0") + number(month, 2).replace(b" ", b"0")
         + number(year, 4) + number(hour, 2).replace(b" ", b"0") + number(minute, 2).replace(b" ", b"0")
         + b"  " + text(name, 31) + text(place, 41)
         + number(zone, 5) + number(net, 5) + number(node, 5) + number(point, 5)
         + number(received, 18) + number(sent, 18) + number(baud, 18) + number(duration, 8)
         + b"        " + number(direction, 8) + b"\r\n")
    assert len(r) == 189
    return r


def call(day, month):
    hour, minute = random.randrange(24), random.randrange(60)
    line = random.choice([1, 1, 2, 3])
    if random.random() < 0.45:
        name, place, zone, net, node, point = random.choice(SYSTEMS)
        direction = random.choice([1, 2])
        baud = random.choice(SPEEDS[2:])
        received, sent = random.randrange(1000, 900000), random.randrange(500, 400000)
    else:
        name, place = random.choice(USERS)
        zone, node, point, direction = 0, 0, 0, 1
        baud = random.choice(SPEEDS)
        net = 0 if name == "Hans Meier" and random.random() < 0.5 else baud
        if net == 0:
            name, place, baud = "Sysop", "", 0
        received, sent = random.randrange(0, 60000), random.randrange(1000, 2000000)
    duration = random.randrange(20, 3600)
    return record(line, day, month, 2026, hour, minute, name, place, zone, net, node, point,
                  received, sent, baud, duration, direction)


def write(name, calls):
    with open(name, "wb") as f:
        f.write(b"".join(sorted(calls, key=lambda r: (r[5:7], r[3:5], r[11:15]))))


day = [call(18, 12) for _ in range(10)]
month = [call(random.randrange(1, 18), 12) for _ in range(16)] + day
year = [call(random.randrange(1, 28), random.randrange(1, 12)) for _ in range(20)] + month
write("logs/year.log", year)
write("logs/month.log", month)
write("logs/day.log", day)
