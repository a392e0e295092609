#!/usr/bin/env python3
"""The README's "For applications" C example is tests/libravo/readme_example.c without its leading comment.

    readme_example_check.py README.md readme_example.c
"""

import re
import sys


def main():
    readme, example = (open(path, encoding="utf-8").read() for path in sys.argv[1:3])
    section = readme.split("\n## For applications\n", 1)
    if len(section) != 2:
        sys.exit("README.md has no 'For applications' section")
    block = re.search(r"```c\n(.*?)```", section[1].split("\n## ", 1)[0], re.S)
    if not block:
        sys.exit("the 'For applications' section has no C example")
    # The file's first comment says where it comes from; the README does not carry it.
    code = re.sub(r"\A/\*.*?\*/\n", "", example, count=1, flags=re.S)
    if block.group(1) != code:
        sys.exit("README.md's example differs from tests/libravo/readme_example.c: copy the file into the section")
    print("the README's example is the tested one")


if __name__ == "__main__":
    main()
