#!/usr/bin/env python3
"""Puts the generated table of result codes into README.md, between its two markers.

  readme_section.py --table build/ci/generated/result_codes.md --readme README.md
"""

import argparse

BEGIN = "<!-- result-codes:begin -->"
END = "<!-- result-codes:end -->"


def section(readme_text):
    """The text between the markers, or None when they are missing."""
    begin, end = readme_text.find(BEGIN), readme_text.find(END)
    if begin < 0 or end < begin:
        return None
    return readme_text[begin + len(BEGIN):end].strip("\n") + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", required=True)
    parser.add_argument("--readme", required=True)
    args = parser.parse_args()
    table = open(args.table, encoding="utf-8").read()
    text = open(args.readme, encoding="utf-8").read()
    if section(text) is None:
        raise SystemExit(f"{args.readme} has no {BEGIN} ... {END} section")
    begin, end = text.find(BEGIN) + len(BEGIN), text.find(END)
    with open(args.readme, "w", encoding="utf-8", newline="\n") as out:
        out.write(text[:begin] + "\n" + table + text[end:])


if __name__ == "__main__":
    main()
