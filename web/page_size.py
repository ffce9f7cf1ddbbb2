"""Prints what every file of the page weighs, as it is and gzip-compressed, and fails when the
first screen (every file but those loaded later, when first needed) comes to
FIRST bytes or more gzip-compressed, or the whole site to WHOLE bytes or more.

Usage: page_size.py SITE FIRST WHOLE [LATER...]"""
import gzip
import pathlib
import sys

site, first_limit, whole_limit = pathlib.Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
later = set(sys.argv[4:])
first = whole = whole_raw = 0
for path in sorted(p for p in site.rglob("*") if p.is_file()):
    data = path.read_bytes()
    packed = len(gzip.compress(data, 9))
    name = str(path.relative_to(site))
    whole_raw += len(data)
    whole += packed
    if name not in later:
        first += packed
    print(f"  {name}: {len(data)} bytes, {packed} gzip-compressed"
          f"{' (loaded when first needed)' if name in later else ''}")
print(f"The first screen: {first} bytes gzip-compressed ({first / 1024:.1f} KB of at most "
      f"{first_limit / 1024:.0f} KB)")
print(f"The whole site: {whole_raw} bytes, {whole} gzip-compressed ({whole / 1024:.1f} KB of at "
      f"most {whole_limit / 1024:.0f} KB)")
sys.exit(0 if 0 < first < first_limit and whole < whole_limit else 1)
