#!/usr/bin/python3
"""Builds the user's guide and the verification manual (docs/) to HTML, with every number and
picture made by the built programs on the way:

    scripts/docs/build_docs.py --bin build/bin --out build/docs [--reuse-verification]

1. the verification cases (scripts/verification/verify.py) write their tables and figures,
   unless --reuse-verification takes those the verification test has just written;
2. `zelk_batch --parameters` and docs/guide/parameter_meanings.txt make the parameter
   reference (a parameter without a meaning, or a meaning without a parameter, stops the build);
3. the runners draw the figures the guide shows (--png);
4. the programs are driven under Xvfb (tests/gui/*_real_x.sh) for the windows' screenshots
   (--reuse-screenshots keeps those taken since the programs were last built);
5. Sphinx (Debian's python3-sphinx with python3-myst-parser) builds OUT/html, warnings as errors.

Exits with status 1 when a verification case leaves its tolerance or any step fails.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PYTHON = "/usr/bin/python3"  # the system Python, whose numpy, matplotlib and Sphinx come from Debian


def step(what, command, **kwargs):
    print(f"docs: {what}", flush=True)
    done = subprocess.run(command, **kwargs)
    if done.returncode != 0:
        raise SystemExit(f"docs: {what} failed (exit status {done.returncode}): {' '.join(command)}")
    return done


def read_meanings(path):
    meanings = {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        parts = [p.strip() for p in line.split("|")]
        if len(parts) != 3 or not parts[0]:
            raise SystemExit(f"docs: {path}:{number}: write name | unit | meaning")
        if parts[0] in meanings:
            raise SystemExit(f"docs: {path}:{number}: {parts[0]} is described twice")
        meanings[parts[0]] = (parts[1], parts[2])
    return meanings


WINDOWS = {"zelk_gui01": "welcome", "zelk_gui02": "system properties", "zelk_gui03": "analysis type",
           "zelk_gui04": "loading", "zelk_gui05": "control", "zelk_gui06": "time history data"}


def value_text(rows):
    if rows is None:
        return "built at start-up"
    cells = [" ".join(f"{v:g}" for v in row) for row in rows]
    if len(cells) == 1 and len(rows[0]) == 1:
        return cells[0]
    if not any(cells):
        return "empty (filled per item)"
    return "[" + "; ".join(cells) + "]"


def parameter_reference(bin_dir, out_path):
    listing = json.loads(step("parameter register", [os.path.join(bin_dir, "zelk_batch"), "--parameters"],
                              capture_output=True, text=True).stdout)
    meanings = read_meanings(os.path.join(ROOT, "docs", "guide", "parameter_meanings.txt"))
    names = [p["name"] for p in listing]
    missing = [n for n in names if n not in meanings]
    unknown = [n for n in meanings if n not in names]
    if missing or unknown:
        raise SystemExit(f"docs: parameter_meanings.txt: no meaning for {missing}; no such parameter: {unknown}")
    lines = ["| parameter | window | unit | meaning | default | allowed |", "|---|---|---|---|---|---|"]
    for p in listing:
        unit, meaning = meanings[p["name"]]
        rule = p["rule"] or "—"
        if p["bound_follows"]:
            rule += f" (the upper bound is the number of {p['bound_follows']}; shown at the defaults)"
        if p["rounded"]:
            rule += "; rounded to a whole number first"
        window = WINDOWS.get(p["window"], "—") if p["window"] else "—"
        lines.append(f"| `{p['name']}` | {window} | {unit} | {meaning} | {value_text(p['default'])} | {rule} |")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return len(listing)


def guide_figures(bin_dir, out_dir):
    """The figures the guide shows, drawn by the runners as a user would ask for them."""
    zelk = os.path.join(out_dir, "zelk")
    step("a default run's figures", [os.path.join(bin_dir, "zelk_batch"), "control=1", "--png", zelk],
         stdout=subprocess.DEVNULL)
    tarskel = os.path.join(out_dir, "tarskel")
    step("a spectrum's figures", [os.path.join(bin_dir, "tarskel_batch"), "option=1", "RECORD=1", "damp=[0.02 0.05]",
                                  "--png", tarskel], stdout=subprocess.DEVNULL)
    records = os.path.join(ROOT, "tests", "fixtures", "records")
    suite = os.path.join(out_dir, "suite")
    step("a suite's figures", [os.path.join(bin_dir, "tarskel_batch"),
                               f"suite=[{records}/elcentro_chopra.csv {records}/RSN1044_DirRot2.AT2 "
                               f"{records}/sct190985_ns.csv {records}/sct190985_ew.csv]",
                               "target=ec8", "ag=3", "ground=C", "spectrum_type=1", "match=[0.2 2]", "--png", suite],
         stdout=subprocess.DEVNULL)


def newest(paths):
    return max((os.path.getmtime(p) for p in paths if os.path.exists(p)), default=0.0)


def screenshots(bin_dir, out_dir, reuse):
    for program in ("zelk", "tarskel"):
        folder = os.path.join(out_dir, program)
        shots = [os.path.join(folder, f) for f in os.listdir(folder)] if os.path.isdir(folder) else []
        script = os.path.join(ROOT, "tests", "gui", f"{program}_real_x.sh")
        if reuse and shots and newest(shots) > newest([os.path.join(bin_dir, f"{program}_gui"), script]):
            print(f"docs: {program}_gui's screenshots are newer than the program: kept", flush=True)
            continue
        step(f"{program}_gui's windows under Xvfb",
             ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.path.join(ROOT, "tests", "gui", f"{program}_real_x.sh"),
              bin_dir, os.path.join(out_dir, program)], stdout=subprocess.DEVNULL,
             env=dict(os.environ, QT_QPA_PLATFORM="xcb"))  # the tests' offscreen setting would hide the windows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--reuse-verification", action="store_true",
                        help="take the tables and figures the verification test wrote into OUT/generated/verification")
    parser.add_argument("--reuse-screenshots", action="store_true",
                        help="keep screenshots taken after the programs were last built")
    args = parser.parse_args()
    bin_dir, out = os.path.abspath(args.bin), os.path.abspath(args.out)
    for tool in ("xvfb-run", "xdotool"):
        if shutil.which(tool) is None:
            raise SystemExit(f"docs: {tool} is missing (scripts/bootstrap.sh installs it)")
    generated = os.path.join(out, "generated")
    verification = os.path.join(generated, "verification")
    verified = True
    if not args.reuse_verification or not os.path.exists(os.path.join(verification, "summary.json")):
        print("docs: verification cases", flush=True)
        verified = subprocess.run([PYTHON, os.path.join(ROOT, "scripts", "verification", "verify.py"), "--bin", bin_dir,
                                   "--out", verification]).returncode == 0
    count = parameter_reference(bin_dir, os.path.join(generated, "parameters.md"))
    print(f"docs: {count} parameters in the reference")
    guide_figures(bin_dir, os.path.join(generated, "figures"))
    screenshots(bin_dir, os.path.join(generated, "screenshots"), args.reuse_screenshots)
    source = os.path.join(out, "source")
    shutil.rmtree(source, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "docs"), source, ignore=shutil.ignore_patterns("CMakeLists.txt"))
    shutil.copytree(generated, os.path.join(source, "_generated"))
    html = os.path.join(out, "html")
    step("Sphinx", [PYTHON, "-m", "sphinx", "-W", "--keep-going", "-q", "-b", "html", source, html])
    print(f"docs: {os.path.join(html, 'index.html')}")
    if not verified:
        print("docs: a verification case left its tolerance (see its page)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
