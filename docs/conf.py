# Sphinx configuration of the user's guide and the verification manual. The docs build
# (scripts/docs/build_docs.py, the `docs` target) copies this folder next to the tables,
# figures and screenshots the programs made, as _generated/, and builds from there.
project = "ZELKARION and TARSKEL"
extensions = ["myst_parser"]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
# Included into the pages, never pages of their own.
exclude_patterns = ["_generated", "guide/parameter_meanings.txt"]
html_theme = "alabaster"
html_theme_options = {"page_width": "1180px", "sidebar_width": "240px"}
html_title = "ZELKARION and TARSKEL"
myst_heading_anchors = 2
