#!/usr/bin/env python3
"""Checks the Notepad++ user-defined language (editors/notepad++/zelt.xml).

    python3 check_notepadpp.py REPOSITORY TABLE

TABLE is the command table that the build exports (command_table.json).
The file must be well-formed XML in the UDL 2.1 form that Notepad++
imports: every keyword list and style it reads, ";" as the line comment,
"$" hexadecimal numbers, the extension src. Its keyword lists must hold
every command name of the table (GOTO under both its names in a
list of its own), the three section names and the unit and event words
U0 to U138 and E0 to E6, and nothing more. Exits with 1 on a failure.
"""

import json
import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

if len(sys.argv) != 3:
    sys.exit("usage: python3 check_notepadpp.py REPOSITORY TABLE")
ROOT = Path(sys.argv[1])
TABLE = Path(sys.argv[2])

KEYWORD_LISTS = (
    ["Comments"]
    + [f"Numbers, {kind}" for kind in ("prefix1", "prefix2", "extras1", "extras2", "suffix1", "suffix2", "range")]
    + ["Operators1", "Operators2"]
    + [f"Folders in {where}, {part}" for where in ("code1", "code2", "comment") for part in ("open", "middle", "close")]
    + [f"Keywords{n}" for n in range(1, 9)]
    + ["Delimiters"]
)
STYLES = (
    ["DEFAULT", "COMMENTS", "LINE COMMENTS", "NUMBERS"]
    + [f"KEYWORDS{n}" for n in range(1, 9)]
    + ["OPERATORS", "FOLDER IN CODE1", "FOLDER IN CODE2", "FOLDER IN COMMENT"]
    + [f"DELIMITERS{n}" for n in range(1, 9)]
)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def command_table():
    """The rows of the exported command table: the three names, and whether the command takes a label."""
    commands = json.loads(TABLE.read_text(encoding="utf-8"))["commands"]
    return [(row["names"], row["takesLabel"]) for row in commands]


def main():
    path = ROOT / "editors" / "notepad++" / "zelt.xml"
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        print(f"{path}: not well-formed: {error}")
        return 1

    check(root.tag == "NotepadPlus", f"the root element is NotepadPlus, not {root.tag}")
    languages = root.findall("UserLang")
    if not check(len(languages) == 1, f"one UserLang element, not {len(languages)}"):
        return report()
    language = languages[0]
    check(language.get("udlVersion") == "2.1", f"udlVersion 2.1, not {language.get('udlVersion')}")
    check(language.get("name"), "the language has a name")
    check("src" in (language.get("ext") or "").split(), f"the extension src, not {language.get('ext')!r}")
    check(language.find("Settings/Global") is not None and language.find("Settings/Prefix") is not None,
          "Settings holds Global and Prefix")
    check(language.find("Settings/Global").get("caseIgnored") == "yes", "command names are matched in any letter case")

    lists = {}
    for element in language.findall("KeywordLists/Keywords"):
        check(element.get("name") not in lists, f"the keyword list {element.get('name')} is given once")
        lists[element.get("name")] = (element.text or "").split()
    for name in KEYWORD_LISTS:
        check(name in lists, f"the keyword list {name!r} is there")
    for name in lists:
        check(name in KEYWORD_LISTS, f"{name!r} is a keyword list of UDL 2.1")
    styles = [element.get("name") for element in language.findall("Styles/WordsStyle")]
    check(sorted(styles) == sorted(STYLES), f"the styles are those of UDL 2.1: missing {set(STYLES) - set(styles)}, "
                                            f"unknown {set(styles) - set(STYLES)}")
    for element in language.findall("Styles/WordsStyle"):
        for colour in ("fgColor", "bgColor"):
            check(re.fullmatch(r"[0-9A-Fa-f]{6}", element.get(colour) or ""), f"{element.get('name')}: {colour} is RRGGBB")

    check(lists.get("Comments", [None])[0] == "00;", f"; opens a line comment: {lists.get('Comments')}")
    check("$" in lists.get("Numbers, prefix1", []) and set("ABCDEFabcdef") <= set(lists.get("Numbers, extras1", [])),
          "hexadecimal numbers start with $")

    def words(*names):
        return [word.upper() for name in names for word in lists.get(name, [])]

    table = command_table()
    check(len(table) == 16, f"the table has the 16 commands (read {len(table)})")
    names = {name.upper() for names_, _ in table for name in names_}
    gotos = {name.upper() for names_, takes_label in table if takes_label for name in names_}
    commands = words("Keywords1", "Keywords2")
    for name in sorted(names):
        check(name in commands, f"the command name {name} is listed")
    for word in commands:
        check(word in names, f"{word} is a command name")
    check(len(commands) == len(set(commands)), "each command name is listed once")
    check(set(words("Keywords2")) == gotos, f"Keywords2 holds {sorted(gotos)}: {words('Keywords2')}")
    check(words("Keywords3") == ["UNITS", "PROGRAMS", "EVENTS"], f"Keywords3 holds the sections: {words('Keywords3')}")
    expected = [f"U{n}" for n in range(139)] + [f"E{n}" for n in range(7)]
    check(words("Keywords4") == expected, "Keywords4 holds U0 to U138 and E0 to E6")
    return report()


def report():
    if failures:
        print(f"{len(failures)} checks failed:")
        for failure in failures:
            print(f"  {failure}")
        return 1
    print("zelt.xml: well-formed UDL 2.1, every command name listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
