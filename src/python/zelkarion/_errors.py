"""The package's exceptions and warnings."""


class ZelkarionError(Exception):
    """Base of the errors the package raises besides ``ValueError``."""


class RecordError(ZelkarionError, ValueError):
    """A record file that cannot be read; the message names the file and, where it can, the line."""


class ComputationError(ZelkarionError, RuntimeError):
    """A computation that the numbers did not allow to finish.

    Attributes
    ----------
    failure : str or None
        For the Riccati solvers, the step that failed (for example the split of the
        eigenvalues, or a singular X1); None otherwise.
    """

    failure = None


class ZelkarionWarning(UserWarning):
    """A warning of a computation that went on: an inaccurate solution, a record cut short."""
