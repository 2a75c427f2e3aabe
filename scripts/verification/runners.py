"""The programs as the verification cases call them: each runner is started as a user starts
it, with name=value arguments, and its JSON is read back."""
import json
import os
import subprocess


class Runners:
    def __init__(self, bin_dir):
        self.bin_dir = bin_dir

    def _run(self, program, args, stdin=None):
        command = [os.path.join(self.bin_dir, program)] + [str(a) for a in args]
        done = subprocess.run(command, input=stdin, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} exited with {done.returncode}: {done.stderr.strip()}")
        return done.stdout

    def zelk(self, **parameters):
        """One run of the building model; returns its figures by number."""
        out = json.loads(self._run("zelk_batch", [f"{k}={v}" for k, v in parameters.items()]))
        return {f["number"]: f for f in out["figures"]}

    def zelk_study(self, runs, *args):
        """A study: one dict of parameters per run; returns the output lines in input order."""
        text = "".join(json.dumps(r) + "\n" for r in runs)
        lines = [json.loads(line) for line in self._run("zelk_batch", list(args) + ["--runs", "-", "--figures"], text).splitlines()]
        return sorted(lines, key=lambda line: line["line"])

    def suite(self, files, **parameters):
        """tarskel_batch over a suite of record files."""
        args = ["suite=[" + " ".join(files) + "]"] + [f"{k}={v}" for k, v in parameters.items()]
        return json.loads(self._run("tarskel_batch", args).replace("NaN", "null"))

    def program(self, name, *args, stdin=None):
        return self._run(name, list(args), stdin)


def vector(values):
    """A row as the runners take it: [v1 v2 ...] with every digit of each number."""
    return "[" + " ".join(repr(float(v)) for v in values) + "]"


def figure_by_title(figures, words):
    """The figure whose title holds `words` (case-insensitive); fails naming the titles seen."""
    for f in figures.values():
        if words.lower() in f["title"].lower():
            return f
    raise LookupError(f"no figure titled with {words!r} among {[f['title'] for f in figures.values()]}")
