#!/usr/bin/env python3
"""Checks the include rules of the source tree.

- Libraries depend downwards only: base <- wire <- proto <- core <- client <- ui.
- Nothing under base/, wire/, proto/, core/ or client/ reaches an SDL, ImGui or
  GL header, directly or through our own headers; in ui/vector_world/ only the
  ImGui painter and the viewport host may.

Prints each violation as file:line and exits 1 when there is any.
"""
import pathlib
import re
import sys

RANK = {"base": 0, "wire": 1, "proto": 2, "core": 3, "client": 4, "ui": 5}
TOOLKIT = re.compile(r'^\s*#\s*include\s*[<"](imgui[^>"]*|SDL[^>"]*|GL/[^>"]*|backends/[^>"]*|SDL2/[^>"]*)[>"]')
OURS = re.compile(r'^\s*#\s*include\s*"((?:' + "|".join(RANK) + r')/[^"]+)"')
TOOLKIT_FREE = ("base/", "wire/", "proto/", "core/", "client/", "ui/vector_world/")
TOOLKIT_ALLOWED = re.compile(r"^ui/vector_world/(imgui_painter|viewport_host)\.(hpp|cpp)$")


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    files = {}
    for top in RANK:
        for path in sorted((root / top).rglob("*")):
            if path.suffix in (".cpp", ".hpp", ".h", ".inc"):
                files[path.relative_to(root).as_posix()] = path.read_text(errors="replace").splitlines()

    direct_toolkit = {}
    includes = {}
    problems = []
    for rel, lines in files.items():
        own_rank = RANK[rel.split("/", 1)[0]]
        includes[rel] = []
        for number, line in enumerate(lines, 1):
            if m := TOOLKIT.match(line):
                direct_toolkit.setdefault(rel, (number, m.group(1)))
            if m := OURS.match(line):
                target = m.group(1)
                includes[rel].append((number, target))
                if RANK[target.split("/", 1)[0]] > own_rank:
                    problems.append(f"{rel}:{number}: includes higher layer {target}")

    # A header that reaches the toolkit through our own headers counts too.
    reach = {}

    def reaches(rel, seen):
        if rel in reach:
            return reach[rel]
        if rel in seen or rel not in files:
            return None
        seen.add(rel)
        found = direct_toolkit.get(rel) and (rel, *direct_toolkit[rel])
        if not found:
            for _, target in includes[rel]:
                if (found := reaches(target, seen)):
                    break
        reach[rel] = found
        return found

    for rel in files:
        if not rel.startswith(TOOLKIT_FREE) or TOOLKIT_ALLOWED.match(rel):
            continue
        if rel in direct_toolkit:
            number, header = direct_toolkit[rel]
            problems.append(f"{rel}:{number}: includes toolkit header {header}")
            continue
        for number, target in includes[rel]:
            if TOOLKIT_ALLOWED.match(target):
                problems.append(f"{rel}:{number}: includes {target}, which uses the toolkit")
                break
            hit = reaches(target, set())
            if hit:
                problems.append(f"{rel}:{number}: reaches toolkit header {hit[2]} through {target} ({hit[0]}:{hit[1]})")
                break

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
