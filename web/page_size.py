"""Prints what every file of the page weighs, as it is and gzip-compressed, and fails when the
page and everything it loads come to LIMIT bytes or more, gzip-compressed."""
import gzip
import pathlib
import sys

site, limit = pathlib.Path(sys.argv[1]), int(sys.argv[2])
total_raw = total_gzip = 0
for path in sorted(p for p in site.rglob("*") if p.is_file()):
    data = path.read_bytes()
    packed = len(gzip.compress(data, 9))
    total_raw += len(data)
    total_gzip += packed
    print(f"  {path.relative_to(site)}: {len(data)} bytes, {packed} gzip-compressed")
print(f"The page: {total_raw} bytes, {total_gzip} gzip-compressed ({total_gzip / 1024:.1f} KB of "
      f"at most {limit / 1024:.0f} KB)")
sys.exit(0 if 0 < total_gzip < limit else 1)
