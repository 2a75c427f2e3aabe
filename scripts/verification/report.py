"""What a verification case hands back, and how its table is written: every number in the
manual's tables comes from here, formatted from the values a run gave."""
import math
from dataclasses import dataclass, field


@dataclass
class Check:
    quantity: str
    unit: str
    reference: float
    result: float
    tolerance: float  # on the relative difference, or on the absolute one where `absolute`
    absolute: bool = False

    @property
    def difference(self):
        d = self.result - self.reference
        return d if self.absolute else d / abs(self.reference)

    @property
    def holds(self):
        return math.isfinite(self.result) and abs(self.difference) <= self.tolerance


@dataclass
class Case:
    key: str
    title: str
    checks: list = field(default_factory=list)
    facts: dict = field(default_factory=dict)  # numbers the page's text quotes, from the run
    tables: dict = field(default_factory=dict)  # further tables of the page, by name
    verdict: object = None  # set where a test run decides instead of the checks

    @property
    def holds(self):
        if self.verdict is not None:
            return bool(self.verdict)
        return bool(self.checks) and all(c.holds for c in self.checks)


def number(x, digits=6):
    if x is None or (isinstance(x, float) and not math.isfinite(x)):
        return "—"
    return f"{x:.{digits}g}"


def difference_text(c):
    if c.absolute:
        return f"{c.difference:.2e}"
    return f"{c.difference:.2e}"


def cell(text):
    """Text as a table cell: a bar would start a substitution."""
    return str(text).replace("|", "\\|")


def table_rst(case):
    lines = [".. list-table::", "   :header-rows: 1", "   :widths: 34 8 14 14 11 11 8", "",
             "   * - quantity", "     - unit", "     - reference", "     - program", "     - difference",
             "     - tolerance", "     - holds"]
    for c in case.checks:
        kind = "abs." if c.absolute else "rel."
        lines += [f"   * - {cell(c.quantity)}", f"     - {c.unit}", f"     - {number(c.reference, 8)}",
                  f"     - {number(c.result, 8)}", f"     - {difference_text(c)} {kind}",
                  f"     - {c.tolerance:.0e}", f"     - {'yes' if c.holds else '**no**'}"]
    return "\n".join(lines) + "\n"


def facts_rst(case):
    """Substitution definitions, so that the page's text quotes the run's own numbers:
    |name| in the page becomes the value."""
    return "".join(f".. |{name}| replace:: {value}\n" for name, value in case.facts.items())
