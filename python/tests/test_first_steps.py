"""A first use: python -m sc5 prints what sc5view --info prints, every example of python/README runs as
pasted, and what goes wrong before the package runs says what to do."""
import json
import re
import subprocess
import sys

import pytest

from conftest import REPO, SHOWCASE, run_sc5view, write_header_cut

README = REPO / "python" / "README.md"
EXAMPLES = [m.group(1) for m in re.finditer(r"```python\n(.*?)```", README.read_text(), re.S)]


@pytest.fixture
def inputs(tmp_path, generated):
    cut = tmp_path / "cut.cal"
    data = SHOWCASE.read_bytes()
    cut.write_bytes(data[: len(data) * 2 // 3])
    text = tmp_path / "notes.txt"
    text.write_text("not a worksheet\n")
    return {"examples": [REPO / "examples" / n for n in ("budget.cal", "wide.cal", "showcase.cal")],
            "random": [generated / f"book{i}.cal" for i in (1, 2, 3)],
            "damaged and not a worksheet": [cut, text, write_header_cut(tmp_path / "header.cal"), SHOWCASE],
            "missing": [tmp_path / "gone.cal"]}


def python_m_sc5(*args):
    return subprocess.run([sys.executable, "-P", "-m", "sc5", *map(str, args)], capture_output=True, text=True)


@pytest.mark.parametrize("which", ["examples", "random", "damaged and not a worksheet", "missing"])
def test_python_m_sc5_prints_what_sc5view_info_prints(which, inputs, sc5view):
    files = inputs[which]
    text, want_text = python_m_sc5(*files), run_sc5view(sc5view, "--info", *files)
    assert (text.returncode, text.stdout) == (want_text.returncode, want_text.stdout)
    assert text.stderr.replace("sc5: ", "sc5view: ") == want_text.stderr
    got, want = python_m_sc5("--json", *files), run_sc5view(sc5view, "--info", "--format", "json", *files)
    assert got.returncode == want.returncode
    assert json.loads(got.stdout) == json.loads(want.stdout)


@pytest.mark.parametrize("code", EXAMPLES, ids=[f"example {i + 1}" for i in range(len(EXAMPLES))])
def test_readme_examples_run_as_pasted(code, tmp_path):
    script = tmp_path / "example.py"
    script.write_text(code)
    done = subprocess.run([sys.executable, "-P", str(script)], cwd=REPO, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip(), "the example printed nothing"
    assert "Traceback" not in done.stderr and "failed to start" not in done.stderr, done.stderr


def test_importing_from_the_source_folder_says_what_to_do():
    done = subprocess.run([sys.executable, "-c", "import sc5"], cwd=REPO / "python", capture_output=True, text=True)
    assert done.returncode == 1
    last = done.stderr.strip().splitlines()[-1]
    assert "holds no built extension" in last and "pip install" in last and "circular" not in done.stderr


def test_building_with_an_interpreter_that_lacks_the_build_tools_says_which_to_use():
    # -S: no site folders, so none of setuptools, wheel and pybind11 can be found
    done = subprocess.run([sys.executable, "-S", "-c", "import build_backend"], cwd=REPO / "python",
                          capture_output=True, text=True)
    assert done.returncode == 1
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and "/usr/bin/python3" in lines[0] and "pybind11" in lines[0], done.stderr
