#!/usr/bin/env python3
"""Adds up the test cases of a run whose test programs each ran as one test (under Wine): the
GoogleTest results in BUILD/test-results/*.xml, per program and in all, with every reason a case
was skipped for.

    python3 tools/test_counts.py build/windows
"""
import collections
import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/windows")
    results = sorted((build / "test-results").glob("*.xml"))
    if not results:
        sys.exit(f"no test results in {build / 'test-results'}")
    totals = collections.Counter()
    reasons = collections.Counter()
    for result in results:
        counts = collections.Counter()
        for case in ElementTree.parse(result).iter("testcase"):
            counts["run"] += 1
            skipped = case.find("skipped")
            if case.find("failure") is not None:
                counts["failed"] += 1
            elif skipped is not None or case.get("result") == "skipped":
                counts["skipped"] += 1
                message = skipped.get("message", "") if skipped is not None else ""
                reasons[message.strip().splitlines()[-1] if message.strip() else "?"] += 1
            else:
                counts["passed"] += 1
        totals.update(counts)
        print(f"{result.stem}: {counts['run']} run, {counts['passed']} passed, "
              f"{counts['failed']} failed, {counts['skipped']} skipped")
    print(f"All: {totals['run']} run, {totals['passed']} passed, {totals['failed']} failed, "
          f"{totals['skipped']} skipped")
    for reason, count in sorted(reasons.items()):
        print(f"  skipped {count}: {reason}")


if __name__ == "__main__":
    main()
