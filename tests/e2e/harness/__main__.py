"""`python3 -m harness`: a private X server for a command (see display.py)."""
import sys

from .display import main

sys.exit(main(sys.argv[1:]))
