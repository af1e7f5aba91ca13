#!/usr/bin/env python3
"""Outside answers for the number-words tests, written in one batch to standard output.

  cardinal LANG FIRST LAST      "n<TAB>words" for every n in [FIRST, LAST)
  random LANG COUNT SEED        the same for 0, 2**31 - 1 and COUNT random n of the 32-bit range
  base64 COUNT SEED             "input hex<TAB>decoded hex" ("-" when the input is rejected) for
                                encodings of random bytes and for random, often malformed, strings
"""
import binascii
import random
import sys


def words(lang, numbers):
    from num2words import CONVERTER_CLASSES

    converter = CONVERTER_CLASSES[lang]
    # The converter walks its table of scales (up to 10**600) for every part of every number and
    # skips those above the part; dropping the ones far above 2**32 changes no answer and makes
    # the run about ten times faster.
    for scale in [s for s in converter.cards if s > 10**12]:
        del converter.cards[scale]
    out = sys.stdout
    for n in numbers:
        out.write("%d\t%s\n" % (n, converter.to_cardinal(n)))


def base64_cases(count, rng):
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    cases = []
    for _ in range(count):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
        cases.append(binascii.b2a_base64(data, newline=False))
    for _ in range(count):
        # Mostly alphabet characters, with padding and stray bytes sprinkled in, at lengths that
        # are often but not always a multiple of 4.
        length = rng.choice([4, 8, 12, 16]) + rng.choice([0, 0, 0, -1, 1, 2])
        pool = alphabet * 4 + b"====" + b"!-_ .\x00\xe9\n"
        text = bytes(rng.choice(pool) for _ in range(length))
        if rng.random() < 0.5 and length >= 2:
            pad = rng.choice([1, 2])
            text = text[:length - pad] + b"=" * pad
        cases.append(text)
    for text in cases:
        try:
            decoded = binascii.a2b_base64(text, strict_mode=True).hex()
        except binascii.Error:
            decoded = "-"
        sys.stdout.write("%s\t%s\n" % (text.hex(), decoded))


def main(argv):
    mode = argv[1]
    if mode == "cardinal":
        words(argv[2], range(int(argv[3]), int(argv[4])))
    elif mode == "random":
        rng = random.Random(int(argv[4]))
        words(argv[2], [0, 2**31 - 1] + [rng.randrange(2**31) for _ in range(int(argv[3]))])
    elif mode == "base64":
        base64_cases(int(argv[2]), random.Random(int(argv[3])))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
