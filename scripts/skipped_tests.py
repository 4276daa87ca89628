#!/usr/bin/env python3
"""Lists the skipped cases of a test run, each with its reason.

Usage: skipped_tests.py <folder of GoogleTest XML results>
ctest runs one GoogleTest suite per test and calls a suite with a skipped
case passed, so the reason would otherwise only be in its log. Prints one
line per skipped case, `Suite.Case: reason`, after a heading; prints nothing
when no case was skipped. Exits 0 whatever it finds: the run's status is
ctest's.
"""
import os
import pathlib
import sys
import xml.etree.ElementTree as ET


def shorter(location):
    # The tree's files as the run's folder sees them.
    cwd = os.getcwd() + os.sep
    return location[len(cwd):] if location.startswith(cwd) else location


def skipped_cases(path):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        # A suite that died while writing: ctest already reports it failed.
        print(f"{path.name}: unreadable results ({e})", file=sys.stderr)
        return
    for suite in root.iter("testsuite"):
        for case in suite.iter("testcase"):
            skipped = case.find("skipped")
            # A case that failed before it skipped counts as failed.
            if case.get("result") != "skipped" and (skipped is None or case.find("failure") is not None):
                continue
            message = skipped.get("message", "") if skipped is not None else ""
            # GoogleTest writes the skip's file:line, a newline, then the reason.
            where, _, text = message.partition("\n")
            reason = " ".join(line.strip() for line in text.splitlines() if line.strip()) or "no reason given"
            if where:
                reason += f" [{shorter(where)}]"
            yield f"{suite.get('name')}.{case.get('name')}: {reason}"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = pathlib.Path(sys.argv[1])
    found = []
    for path in sorted(folder.glob("*.xml")) if folder.is_dir() else []:
        found.extend(skipped_cases(path))
    if found:
        print(f"\nSkipped ({len(found)}):")
        for line in sorted(found):
            print(f"  {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
