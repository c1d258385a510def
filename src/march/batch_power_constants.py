#!/usr/bin/env python3
"""The constants of batch_power.cpp and the density's zero in density.hpp,
worked out with Python's decimal module at 100 significant digits (some 330
bits), far beyond the 2^-108 the double-double constants need; decimal's ln
and exp are correctly rounded at that precision, and float() of a Decimal
rounds to the nearest double. Standard library only:

    python3 src/march/batch_power_constants.py
"""
from decimal import Decimal, getcontext
import math

getcontext().prec = 100

BASE = Decimal(2.71828)  # the double 2.71828, exactly
LN_BASE = BASE.ln()
LN_2 = Decimal(2).ln()


def split(x):
    """x as high + low: high the double nearest x, low the double nearest the rest."""
    high = float(x)
    return high, float(x - Decimal(high))


def show(name, x):
    high, low = split(x)
    print(f"{name}: {high.hex()}, {low.hex()}")


print(f"base = {BASE}")
show("ln(base)", LN_BASE)
show("ln(2)/256", LN_2 / 256)
print(f"256/ln(2): {float(256 / LN_2).hex()}")
for i in range(8):
    show(f"2^({2**i}/256)", (LN_2 * 2**i / 256).exp())

# The density's power is certainly 0 where the exact base^t lies below
# 0.46 * 2^-1074: within 0.54 ulp (2^-1074) of it there is no double but 0.
# t = -RN(d * d) / 2 falls as the double position d grows, so the zero
# starts at the least double d whose exponent lies below
# (ln(0.46) - 1074 ln(2)) / ln(base).
T_ZERO = ((Decimal("0.46")).ln() - 1074 * LN_2) / LN_BASE


def exponent(d):
    return -(d * d) / 2  # the double square, halved exactly


d = math.sqrt(float(-2 * T_ZERO))
while Decimal(exponent(d)) < T_ZERO:
    d = math.nextafter(d, 0)
while not Decimal(exponent(d)) < T_ZERO:
    d = math.nextafter(d, math.inf)
below = math.nextafter(d, 0)
print(f"zero from {d.hex()} = {d!r}: exponent {exponent(d).hex()}, "
      f"base^t = {(Decimal(exponent(d)) * LN_BASE).exp() * Decimal(2) ** 1074:.6f} * 2^-1074")
print(f"the double below, {below.hex()}: exponent {exponent(below).hex()}, "
      f"base^t = {(Decimal(exponent(below)) * LN_BASE).exp() * Decimal(2) ** 1074:.6f} * 2^-1074")
