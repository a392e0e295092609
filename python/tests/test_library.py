"""Where the package finds libravo, and the README's example."""

import os
import shutil
import subprocess
import sys

PACKAGE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "ravo")
EXAMPLE = os.path.join(os.path.dirname(PACKAGE), "examples", "receipt.py")


def run_python(code, cwd, **environment):
    env = dict(os.environ, **environment)
    env.pop("PYTHONPATH", None)
    return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=60)


def test_a_copy_inside_the_package_comes_before_ravo_library(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "ravo", ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(os.environ["RAVO_LIBRARY"], tmp_path / "ravo" / "libravo.so.1")
    found = run_python("import ravo; print(ravo._lib._name)", tmp_path, RAVO_LIBRARY="/nonexistent/libravo.so.1")
    assert found.returncode == 0, found.stderr
    assert found.stdout.strip() == str(tmp_path / "ravo" / "libravo.so.1")


def test_the_installations_library_directory_comes_next(tmp_path):
    # As the install step lays it out: the package in lib/python3/dist-packages, the library in lib.
    package = tmp_path / "lib" / "python3" / "dist-packages" / "ravo"
    shutil.copytree(PACKAGE, package, ignore=shutil.ignore_patterns("__pycache__"))
    (package / "_installed.py").write_text('LIBRARY_DIR = "../../.."\n')
    shutil.copy(os.environ["RAVO_LIBRARY"], tmp_path / "lib" / "libravo.so.1")
    found = run_python("import ravo; print(ravo._lib._name)", package.parent, RAVO_LIBRARY="/nonexistent/x.so")
    assert found.returncode == 0, found.stderr
    assert found.stdout.strip() == str(tmp_path / "lib" / "libravo.so.1")


def test_ravo_library_then_a_clear_error(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "ravo", ignore=shutil.ignore_patterns("__pycache__"))
    found = run_python("import ravo; print(ravo._lib._name)", tmp_path)
    assert found.returncode == 0, found.stderr
    assert found.stdout.strip() == os.environ["RAVO_LIBRARY"]
    missing = run_python("import ravo; print(ravo._lib._name)", tmp_path, RAVO_LIBRARY=str(tmp_path / "missing.so"))
    if missing.returncode == 0:  # a libravo installed on this machine, found by the system's search
        assert not os.path.isabs(missing.stdout.strip()) or "missing.so" not in missing.stdout
    else:
        assert "libravo not found; set RAVO_LIBRARY" in missing.stderr
        assert str(tmp_path / "missing.so") in missing.stderr


def test_the_readme_example_prints_a_receipt(virtual_printer):
    printer_process = virtual_printer()
    run = subprocess.run([sys.executable, EXAMPLE, printer_process.uri], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, PYTHONPATH=os.path.dirname(PACKAGE)))
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("printer: online\n")
    assert "bytes sent, libravo" in run.stdout
    listing = printer_process.wait_for_listing("GS V")
    assert "GS v 0" in listing and "GS k" in listing and "GS ( k" in listing


def test_the_readme_example_stops_at_a_printer_without_paper(virtual_printer):
    printer_process = virtual_printer("--state", "paper-out")
    run = subprocess.run([sys.executable, EXAMPLE, printer_process.uri], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, PYTHONPATH=os.path.dirname(PACKAGE)))
    assert run.returncode == 3, run.stderr
    assert run.stdout.startswith("printer: offline") and "paper out" in run.stdout


def test_the_readme_shows_the_example():
    with open(os.path.join(os.path.dirname(os.path.dirname(PACKAGE)), "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = text[text.index("\n## Python\n"):]
    shown = section[section.index("```python\n") + len("```python\n"):]
    shown = shown[:shown.index("```\n")]
    with open(EXAMPLE, encoding="utf-8") as example:
        code = example.read()
    assert shown == code[code.index("import sys"):]
