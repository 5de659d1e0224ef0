# The Python reference of vek: Sphinx's autodoc on the built module (make
# docs puts <build>/python on PYTHONPATH).
project = "vek"
extensions = ["sphinx.ext.autodoc"]
autodoc_docstring_signature = True
autodoc_member_order = "bysource"
html_theme = "alabaster"
html_title = "vek: the Python module"
master_doc = "index"
exclude_patterns = []
