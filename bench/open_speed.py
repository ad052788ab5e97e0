#!/usr/bin/env python3
"""How fast a merged file opens in headless Chromium, beside one page of its manual:

    open_speed.py MERGED.html PAGE.html [--runs N]

Prints, best of N runs (3), the first paint, DOMContentLoaded and load event of both, in seconds from the start of
the navigation, and the target the merged file's load is held to: the page's load times the ratio of their sizes
(per byte no dearer than the page), and five times the page's first paint. Exits 77 without Chromium.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import style_measure  # noqa: E402


def best(browser, path, runs):
    marks = []
    for _ in range(runs):
        session, target = browser.open(path)
        marks.append(browser.timings(session))
        browser.close_tab(target)
    return {key: min(mark[key] for mark in marks) for key in marks[0]}


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    merged, page = argv[1], argv[2]
    runs = int(argv[argv.index("--runs") + 1]) if "--runs" in argv else 3
    if style_measure.CHROMIUM is None:
        print("open_speed: chromium is not installed, skipped")
        return 77
    browser = style_measure.Browser()
    try:
        page_marks = best(browser, page, runs)
        merged_marks = best(browser, merged, runs)
    finally:
        browser.close()
    size, page_size = os.path.getsize(merged), os.path.getsize(page)
    load_target = page_marks["load"] * size / page_size
    paint_target = 5 * page_marks["paint"]
    print("page   %7.2f MB: first paint %6.2f s, DOMContentLoaded %6.2f s, load %6.2f s"
          % (page_size / 1e6, page_marks["paint"], page_marks["ready"], page_marks["load"]))
    print("merged %7.2f MB: first paint %6.2f s, DOMContentLoaded %6.2f s, load %6.2f s"
          % (size / 1e6, merged_marks["paint"], merged_marks["ready"], merged_marks["load"]))
    print("targets: load at most %.2f s (%s), first paint at most %.2f s (%s)"
          % (load_target, "met" if merged_marks["load"] <= load_target else "missed", paint_target,
             "met" if merged_marks["paint"] <= paint_target else "missed"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
