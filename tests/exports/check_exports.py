#!/usr/bin/env python3
"""Checks the export table against the library's documented interface and against independent tools.

The generator's manifest (exports.tsv) lists every export with its ordinal and names. These tests hold it
to ordinals and names written out here by hand, demangle its names with llvm-undname and c++filt,
compile the public header with clang in MSVC mode and compare the symbols that come out, and look the
names up in the built libraries.

Paths come from the environment: RAVO_MANIFEST, RAVO_HEADER (generated), RAVO_HEADER_COPY (the
repository's), RAVO_RESULT_CODES (the generated table) and RAVO_README, RAVO_SHARED_LIBRARY, and
RAVO_WINDOWS_DIR when the Windows build exists; for libravo's job members RAVO_COMMANDS (the command
table), RAVO_LIBRAVO_HEADER (generated), RAVO_LIBRAVO_HEADER_COPY (the repository's) and RAVO_LIBRAVO.
"""

import ctypes
import os
import re
import shutil
import subprocess
import tempfile
import unittest

# The ordinals of every export outside the five command families.
FIXED_ORDINALS = {
    "OpenUsb": 1, "WriteUsb": 2, "ReadUsb": 3, "CloseUsb": 4, "OpenLptW": 5, "OpenLptA": 6, "WriteLpt": 7,
    "CloseLpt": 8, "OpenComW": 9, "OpenComA": 10, "ReadCom": 11, "WriteCom": 12, "CloseCom": 13,
    "InitNetSev": 14, "ConnectNetPort": 15, "WriteToNetPort": 16, "ReadFromNetPort": 17, "CloseNetPor": 18,
    "CloseNetServ": 19, "usbportwrite": 20, "comportwrite": 21, "Netportwrite": 22, "Lptportwrite": 23,
    "NetportwriteByIp": 110, "OpenUsbByVidPid": 114, "ConnectNetPortByIp": 115, "ReadLpt": 116,
    "uniOpenCom": 118, "uniOpenUsbByVidPid": 119, "uniOpenUsb": 120, "uniConnectNetPortByIp": 121,
    "uniOpenLpt": 122, "uniClose": 123, "?uniConnectNetPort@@YAHHHH@Z": 391,
    "?uniPrintsThePDF417SymbolDataInTheSymbolStorageArea@@YAHH@Z": 392,
    "?uniSetsTheSizeOfTheQRCodeSymbolModule@@YAHHH@Z": 393, "?usbPrintImg1d76@@YAHHPEADH@Z": 394,
    "uniRead": 1124, "uniWrite": 1125, "uniInitNetSev": 1126, "uniCloseNetServ": 1127, "uniPrintImg1d76": 1128,
    "OpenUsbByHandle": 1217, "WriteUsbByHandle": 1218, "ReadUsbbyHandle": 1219, "CloseUsbByHandle": 1220,
    "uniPrintString": 1221, "uniprintBarcode": 1222, "uniOpenUsbRead": 1223, "uniNetworksegmentquery": 1224,
    "uniNetworksegmentSet": 1225, "uniPrintImg1b2a": 1250,
}

# Ordinals of the port families' members: consecutive in the byte order of their decorated names.
FAMILY_ORDINALS = {
    "Com": [o for o in range(24, 114) if o != 110],
    "Lpt": [117] + list(range(124, 212)),
    "Net": list(range(212, 301)),
    "Usb": list(range(301, 391)),
}

# A few names and ordinals as the library's users know them.
KNOWN = {
    "?CominitializePrinter@@YAHG@Z": None,
    "?ComsetChineseCharLeftAndRightSpace@@YAHGHH@Z": None,
    "?ComDownLogo@@YAHGPEAD@Z": None,
    "?ComsetHorizontalmovementPosition@@YAHGQEADH@Z": None,
    "?ComPrintbarCodes@@YAHGPEAD0HHHHH@Z": None,  # the second char* is a back-reference
    "?ComselectBmpModel@@YAHGHHHQEAD@Z": None,
    "?LptStoresSymbolDataInThePDF417SymbolStorageArea@@YAHGHHQEADH@Z": None,
    "?LptTwobarCodes@@YAHGPEADHHH@Z": None,
    "?ComsetPrintAreaUnderPageModel@@YAHGHHHHHHHH@Z": None,
    "?ComCancelChineseCharModel@@YAHG@Z": 24,  # upper case sorts before lower case
    "?UsbReadStatues@@YAHGHH@Z": 308,
    "uniinitializePrinter": 1149,
    "uniprintAndFeedLine": 1130,
    "uniSetsTheErrorCorrectionLevelForQRCodeSymbol": 12007,
    "uniPrintbarCodes": 1216,
}


def load_manifest():
    rows = []
    with open(os.environ["RAVO_MANIFEST"], encoding="utf-8") as table:
        header = table.readline().rstrip("\n").split("\t")
        for line in table:
            rows.append(dict(zip(header, line.rstrip("\n").split("\t"))))
    for row in rows:
        row["ordinal"] = int(row["ordinal"])
        row["built"] = row["built"] == "yes"
    return rows


def run(*command, stdin=None):
    return subprocess.run(command, input=stdin, capture_output=True, text=True, check=True).stdout


def normalise(signature):
    """'int __cdecl f(char *const, unsigned short)' -> 'int f(char* const, unsigned short)'."""
    text = signature.replace("__cdecl ", "").replace(" *", "*").replace("*const", "* const")
    return re.sub(r"\s+", " ", text).strip()


class OrdinalsAndNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rows = load_manifest()
        cls.by_name = {r["name"]: r for r in cls.rows}

    def test_496_exports_in_12007_slots_without_1200_and_1207(self):
        self.assertEqual(len(self.rows), 496)
        ordinals = [r["ordinal"] for r in self.rows]
        self.assertEqual(len(set(ordinals)), 496)
        self.assertEqual(max(ordinals), 12007)
        self.assertNotIn(1200, ordinals)
        self.assertNotIn(1207, ordinals)

    def test_fixed_ordinals(self):
        for name, ordinal in FIXED_ORDINALS.items():
            with self.subTest(name):
                self.assertEqual(self.by_name[name]["ordinal"], ordinal)

    def test_family_members_follow_the_byte_order_of_their_names(self):
        for family, ordinals in FAMILY_ORDINALS.items():
            with self.subTest(family):
                members = [r for r in self.rows if r["name"].startswith("?" + family)]
                self.assertEqual(len(members), 90 if family == "Usb" else 89)
                members.sort(key=lambda r: r["name"].encode())
                self.assertEqual([r["ordinal"] for r in members], ordinals)

    def test_uni_commands_sit_at_1129_to_1216_and_12007(self):
        uni = sorted(r["ordinal"] for r in self.rows
                     if r["name"].lstrip("?").startswith("uni") and r["name"] not in FIXED_ORDINALS)
        # the uni members of the two decorated commands have fixed ordinals, 392 and 393
        expected = [o for o in range(1129, 1217) if o not in (1200, 1207)] + [12007]
        self.assertEqual(uni, expected)

    def test_known_names(self):
        for name, ordinal in KNOWN.items():
            with self.subTest(name):
                self.assertIn(name, self.by_name)
                if ordinal is not None:
                    self.assertEqual(self.by_name[name]["ordinal"], ordinal)

    def test_decorated_names_demangle_to_the_declared_signatures(self):
        decorated = [r for r in self.rows if r["form"] == "decorated"]
        self.assertEqual(len(decorated), 4 * 89 + 1 + 4)
        output = run("llvm-undname", stdin="\n".join(r["name"] for r in decorated) + "\n")
        demangled = [line for line in output.splitlines() if line and not line.startswith("?")]
        self.assertEqual(len(demangled), len(decorated))
        for row, text in zip(decorated, demangled):
            with self.subTest(row["name"]):
                self.assertEqual(normalise(text), row["signature"])

    def test_gnu_symbols_demangle_to_the_declared_signatures(self):
        decorated = [r for r in self.rows if r["form"] == "decorated"]
        output = run("c++filt", stdin="\n".join(r["symbol"] for r in decorated) + "\n").splitlines()
        for row, text in zip(decorated, output):
            with self.subTest(row["symbol"]):
                # g++ names leave out a parameter's top-level const
                self.assertEqual(normalise("int " + text), row["signature"].replace("* const", "*"))


class PublicHeader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rows = [r for r in load_manifest() if r["built"]]

    def test_repository_copy_is_current(self):
        with open(os.environ["RAVO_HEADER"], encoding="utf-8") as generated_file:
            generated = generated_file.read()
        with open(os.environ["RAVO_HEADER_COPY"], encoding="utf-8") as copy_file:
            copy = copy_file.read()
        self.assertEqual(copy, generated, "include/RavoPrinterDll.h is stale: build the target public-header")

    def test_readme_result_codes_are_current(self):
        import sys
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "gen"))
        import readme_section
        with open(os.environ["RAVO_RESULT_CODES"], encoding="utf-8") as generated_file:
            generated = generated_file.read()
        with open(os.environ["RAVO_README"], encoding="utf-8") as readme_file:
            in_readme = readme_section.section(readme_file.read())
        self.assertEqual(in_readme, generated, "README.md's result codes are stale: build the target readme-result-codes")

    def test_msvc_mangles_the_header_to_the_exported_names(self):
        clang = shutil.which("clang++") or shutil.which("clang++-14")
        self.assertIsNotNone(clang, "clang++ is needed to compile the header as MSVC would")
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "uses_every_export.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write('#include "RavoPrinterDll.h"\n')
                out.write('extern "C" __declspec(dllexport) void touch(const void** out) {\n')
                for i, row in enumerate(self.rows):
                    name = row["signature"].split("(")[0].split()[-1]
                    out.write(f"  out[{i}] = (const void*)&{name};\n")
                out.write("}\n")
            obj = os.path.join(work, "uses_every_export.obj")
            run(clang, "--target=x86_64-pc-windows-msvc", "-fms-extensions", "-c", "-I",
                os.path.dirname(os.environ["RAVO_HEADER"]), source, "-o", obj)
            undefined = {line.split()[-1] for line in run("llvm-nm", "--undefined-only", obj).splitlines()}
            self.assertEqual(undefined, {"__imp_" + r["name"] for r in self.rows})

            windows = os.environ.get("RAVO_WINDOWS_DIR")
            if windows:  # the MSVC import library resolves every one of them
                run("lld-link", "/dll", "/noentry", "/nodefaultlib", "/machine:x64",
                    "/out:" + os.path.join(work, "user.dll"), obj, os.path.join(windows, "RavoPrinterDll.lib"))


# The DLL may import these system DLLs and nothing else (the C++ runtime is linked in).
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "setupapi.dll", "ws2_32.dll", "gdiplus.dll"}


@unittest.skipUnless(os.environ.get("RAVO_WINDOWS_DIR"), "no Windows build")
class WindowsLibrary(unittest.TestCase):
    def test_imports_system_dlls_only(self):
        dll = os.path.join(os.environ["RAVO_WINDOWS_DIR"], "RavoPrinterDll.dll")
        objdump = shutil.which("x86_64-w64-mingw32-objdump") or shutil.which("llvm-objdump")
        self.assertIsNotNone(objdump)
        imports = {line.split(":", 1)[1].strip().lower()
                   for line in run(objdump, "-p", dll).splitlines() if "DLL Name:" in line}
        self.assertTrue(imports, "the DLL imports at least kernel32.dll")
        self.assertLessEqual(imports, SYSTEM_DLLS)
        self.assertIn("ws2_32.dll", imports, "the sockets come from Windows Sockets")


class LinuxLibrary(unittest.TestCase):
    def test_exports_exactly_the_built_functions(self):
        rows = [r for r in load_manifest() if r["built"]]
        library = os.environ["RAVO_SHARED_LIBRARY"]
        lines = run("nm", "-D", "--defined-only", library).splitlines()
        exported = {line.split()[-1].split("@")[0] for line in lines if line.split()[1] in "TW"}
        self.assertEqual(exported, {r["symbol"] for r in rows})
        loaded = ctypes.CDLL(library)
        for row in rows:
            with self.subTest(row["symbol"]):
                self.assertIsNotNone(getattr(loaded, row["symbol"]))


def job_member_names():
    """ravo_job_ and the name of every built command of the table, read by the generator's own reader."""
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "gen"))
    import tables
    return {"ravo_job_" + c.stem for c in tables.read_commands(os.environ["RAVO_COMMANDS"]) if c.built}


class LibravoJobMembers(unittest.TestCase):
    """Every command is a job member of libravo: declared in the header kept in the repository, exported
    under the library's version from libravo.so.1 and by name from ravo.dll."""

    @classmethod
    def setUpClass(cls):
        cls.names = job_member_names()

    def test_repository_copy_is_current(self):
        with open(os.environ["RAVO_LIBRAVO_HEADER"], encoding="utf-8") as generated_file:
            generated = generated_file.read()
        with open(os.environ["RAVO_LIBRAVO_HEADER_COPY"], encoding="utf-8") as copy_file:
            copy = copy_file.read()
        self.assertEqual(copy, generated, "include/ravo/ravo_commands.h is stale: build the target public-header")

    def test_python_copy_is_current(self):
        with open(os.environ["RAVO_PYTHON_COMMANDS"], encoding="utf-8") as generated_file:
            generated = generated_file.read()
        with open(os.environ["RAVO_PYTHON_COMMANDS_COPY"], encoding="utf-8") as copy_file:
            copy = copy_file.read()
        self.assertEqual(copy, generated, "python/ravo/_commands.py is stale: build the target public-header")

    def test_header_declares_every_member(self):
        with open(os.environ["RAVO_LIBRAVO_HEADER_COPY"], encoding="utf-8") as header:
            declared = set(re.findall(r"RAVO_PUBLIC int (ravo_job_[A-Za-z0-9_]+)\(", header.read()))
        self.assertEqual(declared, self.names)

    def test_linux_library_exports_every_member_under_its_version(self):
        lines = run("nm", "-D", "--defined-only", os.environ["RAVO_LIBRAVO"]).splitlines()
        exported = {line.split()[-1] for line in lines if line.split()[1] == "T"}
        self.assertLessEqual({name + "@@LIBRAVO_1" for name in self.names}, exported)

    @unittest.skipUnless(os.environ.get("RAVO_WINDOWS_DIR"), "no Windows build")
    def test_windows_library_exports_every_member(self):
        dll = os.path.join(os.environ["RAVO_WINDOWS_DIR"], "api", "ravo.dll")
        objdump = shutil.which("x86_64-w64-mingw32-objdump") or shutil.which("llvm-objdump")
        self.assertIsNotNone(objdump)
        # The export table's lines: "[ordinal] +base[ hint] name".
        exported = {line.split()[-1] for line in run(objdump, "-p", dll).splitlines() if "ravo_job_" in line}
        self.assertLessEqual(self.names, exported)


if __name__ == "__main__":
    unittest.main(verbosity=2)
