#!/usr/bin/env python3
"""Makes resources/txt/CPWEIGHTS.txt: the byte weights with which the plain-text reader guesses
which of the Windows code pages 1250 to 1257 a text is written in.

A weight says how typical a byte is for text in the code page. The weights come from the letter
frequencies of Debian's hunspell word lists (packages hunspell-cs, -pl, -hu, -sk, -hr, -ro, -sl,
-ru, -uk, -bg, -de-de, -fr, -es, -el, -tr, -he, -ar, -lt, -lv): every word, folded to lower case,
is converted into the code page with iconv (characters it cannot hold are dropped), and each
byte's share of all bytes from 65 upwards gives its weight. The reader compares the average
weights of a text under the eight tables, so each table's shares are divided by their Euclidean
length: the average then ranks the tables as the cosine between the text's byte frequencies and
the table's does, and a table whose language has fewer distinct letters gets no head start.
One factor, the one that gives "e" its weight in 1252, scales every table. Upper- and lower-case forms of a letter weigh the same. A few
values are fixed: "e" 193, "a" 122 and "z" 16 in 1252, and 0xC0 and 0xE0 164 in 1251.

Output: one line per code page, "<code page> <first byte>:" and then the weights of the bytes
from the first byte to 255, in decimal. Run:  scripts/make_codepage_weights.py [hunspell folder]
"""
import collections
import os
import re
import subprocess
import sys

HUNSPELL = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hunspell"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "txt", "CPWEIGHTS.txt")

# code page -> (first byte, word lists)
PAGES = {
    1250: (65, ["cs_CZ", "pl_PL", "hu_HU", "sk_SK", "hr_HR", "ro_RO", "sl_SI"]),
    1251: (129, ["ru_RU", "uk_UA", "bg_BG"]),
    1252: (65, ["de_DE", "fr_FR", "es_ES"]),
    1253: (162, ["el_GR"]),
    1254: (65, ["tr_TR"]),
    1255: (224, ["he_IL"]),
    1256: (193, ["ar"]),
    1257: (65, ["lt_LT", "lv_LV"]),
}
FIXED = {1252: {ord("e"): 193, ord("a"): 122, ord("z"): 16}, 1251: {0xC0: 164, 0xE0: 164}}
# Words taken from each list at most (spread evenly over the list), so that a long list does not
# outweigh the others of its code page.
WORDS_PER_LIST = 60000


def read_words(name):
    aff = os.path.join(HUNSPELL, name + ".aff")
    dic = os.path.join(HUNSPELL, name + ".dic")
    encoding = "UTF-8"
    with open(aff, "rb") as f:
        for raw in f:
            m = re.match(rb"^SET\s+(\S+)", raw)
            if m:
                encoding = m.group(1).decode("ascii")
                break
    text = subprocess.run(["iconv", "-c", "-f", encoding, "-t", "UTF-8", dic],
                          check=True, capture_output=True).stdout.decode("utf-8", "replace")
    words = [line.split("/")[0].split("\t")[0].strip() for line in text.splitlines()[1:]]
    words = [w for w in words if w and not w.isdigit()]
    step = max(1, len(words) // WORDS_PER_LIST)
    return words[::step]


def byte_counts(page, words):
    text = "\n".join(w.lower() for w in words).encode("utf-8")
    data = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", "WINDOWS-%d" % page],
                          input=text, check=True, capture_output=True).stdout
    counts = collections.Counter(b for b in data if b >= 65)
    return counts, sum(counts.values())


def lower_byte(page, b):
    """The byte of the lower-case form of byte b in the code page (b itself when there is none)."""
    try:
        c = bytes([b]).decode("cp%d" % page)
        low = c.lower().encode("cp%d" % page)
        return low[0] if len(low) == 1 else b
    except (UnicodeDecodeError, UnicodeEncodeError):
        return b


def main():
    shares = {}
    for page, (first, lists) in PAGES.items():
        total = collections.Counter()
        for name in lists:
            counts, n = byte_counts(page, read_words(name))
            for b, k in counts.items():
                total[b] += k / n / len(lists)
        # Only the bytes from the table's first byte on carry weight.
        norm = sum(v * v for b, v in total.items() if b >= first) ** 0.5
        shares[page] = collections.Counter({b: v / norm for b, v in total.items() if b >= first})
    scale = FIXED[1252][ord("e")] / shares[1252][ord("e")]
    lines = []
    for page, (first, _) in PAGES.items():
        weights = []
        for b in range(first, 256):
            low = lower_byte(page, b)
            w = min(255, round(scale * shares[page][low]))
            weights.append(FIXED.get(page, {}).get(low, w))
        lines.append("%d %d: %s" % (page, first, " ".join(str(w) for w in weights)))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
