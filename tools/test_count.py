#!/usr/bin/env python3
"""Counts a sharded ctest run for tools/test.sh: prints "PASSED FAILED SKIPPED".

usage: test_count.py RESULTS_DIR CTEST_LOG

The cases come from the gtest reports each shard wrote into RESULTS_DIR
(<target>-<shard>.xml). A shard that ctest saw fail without a failed case in its
report (a crash, a leak found at exit, no report at all) counts as one failure more,
and so does a run in which no test ran.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET


def failed_cases(report):
    try:
        return len(ET.parse(report).getroot().findall(".//testcase/failure"))
    except (OSError, ET.ParseError):
        return 0


def main(results, log_path):
    log = open(log_path, errors="replace").read()
    passed = failed = skipped = 0
    marker = "The following tests FAILED:"
    if marker in log:
        for shard in re.findall(r"^\s*\d+ - (\S+) \(", log.split(marker)[-1], re.M):
            if not failed_cases(os.path.join(results, shard.replace("/", "-") + ".xml")):
                failed += 1
    for report in sorted(glob.glob(os.path.join(results, "*.xml"))):
        try:
            root = ET.parse(report).getroot()
        except ET.ParseError:
            continue
        for case in root.iter("testcase"):
            if case.find("failure") is not None:
                failed += 1
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                skipped += 1
            elif case.get("status", "run") == "run":
                passed += 1
    if not re.search(r"tests failed out of [1-9]", log):
        failed += 1
    print(passed, failed, skipped)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
