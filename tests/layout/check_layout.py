#!/usr/bin/env python3
"""Checks the include rules of the source tree.

- Libraries depend downwards only: base <- wire <- proto <- core <- client <- ui.
- Inside client/, each part library includes only the parts it links.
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


def strip_cmake_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def client_libraries(root):
    """Maps each client source to its library and each library to the ones it links."""
    lib_of_source = {}
    deps = {}
    for cm in sorted((root / "client").glob("*/CMakeLists.txt")):
        folder = cm.parent.relative_to(root).as_posix()
        text = strip_cmake_comments(cm.read_text())
        for m in re.finditer(r"talvo_client_part\(\s*(\w+)(.*?)\)", text, re.S):
            lib = "talvo_" + m.group(1)
            deps.setdefault(lib, set())
            mode = None
            for word in m.group(2).split():
                if word in ("SOURCES", "LIBS"):
                    mode = word
                elif mode == "SOURCES":
                    lib_of_source[f"{folder}/{word}"] = lib
                elif mode == "LIBS":
                    deps[lib].add(word)
        sets = dict(re.findall(r"set\((\w+)(.*?)\)", text, re.S))
        for m in re.finditer(r"add_library\((\w+)\s+\$\{TALVO_LIBRARY_KIND\}\s+\$\{(\w+)\}\)", text):
            lib, var = m.groups()
            deps.setdefault(lib, set())
            for word in sets.get(var, "").split():
                lib_of_source[f"{folder}/{word}"] = lib
        for m in re.finditer(r"target_link_libraries\((\w+)\s+PUBLIC(.*?)\)", text, re.S):
            deps.setdefault(m.group(1), set()).update(m.group(2).split())
    text = strip_cmake_comments((root / "client/CMakeLists.txt").read_text())
    if m := re.search(r"set\(_client_sources(.*?)\)", text, re.S):
        for word in m.group(1).split():
            lib_of_source[f"client/{word}"] = "talvo_client"
    return lib_of_source, deps


def library_problems(root, files, includes):
    """Inside client/, a part library includes only its own headers and those of
    the libraries it links. talvo_client's own sources (the session transitions,
    the relay events, the commands and the hotkey routing all work on
    ClientState) form one layer over the parts and may include each other."""
    lib_of_source, deps = client_libraries(root)

    def lib_of(rel):
        if rel in lib_of_source:
            return lib_of_source[rel]
        stem = rel.rsplit(".", 1)[0]
        if stem + ".cpp" in lib_of_source:
            return lib_of_source[stem + ".cpp"]
        if rel == "client/version.hpp":
            return "talvo_version"
        folder = rel.rsplit("/", 1)[0]
        part = "talvo_" + folder.rsplit("/", 1)[-1]
        return part if folder != "client" and part in deps else "talvo_client"

    def closure(lib):
        seen, todo = set(), [lib]
        while todo:
            for d in deps.get(todo.pop(), ()):
                if d not in seen:
                    seen.add(d)
                    todo.append(d)
        return seen

    problems = []
    for rel in files:
        if not rel.startswith("client/"):
            continue
        lib = lib_of(rel)
        if lib == "talvo_client":
            continue
        allowed = closure(lib) | {lib}
        for number, target in includes[rel]:
            if target.startswith("client/") and (target_lib := lib_of(target)) not in allowed:
                problems.append(f"{rel}:{number}: {lib} includes {target} of {target_lib}, which it does not link")
    return problems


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

    problems += library_problems(root, files, includes)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
