#!/usr/bin/env python3
"""Measures how a merged manual looks beside its source pages, in headless Chromium through its DevTools protocol.

    style_measure.py MERGED.html REPORT.json [--pages N] [--elements N] [--timing PAGE.html] [--explain N]

REPORT.json is what `kestrane-cli --json` wrote for the merge: its pages, in merged order, are the sources. For a
sample of pages (N, spread over the manual) it takes elements of each page's own content (headings, paragraphs,
list items, cells, code; not those inside the page's landmarks of navigation, header or footer, nor text that
recurs on several pages, nor elements whose style the page's scripts set: those whose computed style differs when
the page is shown again with scripts off), finds each in the merged file in order, and compares what Chromium computed for both:
font family, size, weight and style, colour, the background behind it, display and position. It prints:

  style: the share of sampled elements whose computed style is the source's, and the properties that differ most;
  text: of the sampled snippets that hold non-ASCII text, how many the merged file shows, and signs of mojibake;
  chrome: blocks of mostly-link text that the merged file repeats more than twice, the top ones;
  timing (with --timing): first paint, DOMContentLoaded and load of the merged file and of the page given.

With --explain N, for the first N differing elements it prints each differing property, both values and the rules
that set it on the element or the ancestor it comes from (CSS.getMatchedStylesForNode), in the page and in the
merged file: their selectors, values and sheets.

It never installs anything: without Chromium it says so and exits 77.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

CHROMIUM = next((c for c in ("chromium", "chromium-browser", "google-chrome") if shutil.which(c)), None)


class Browser:
    """Headless Chromium driven over --remote-debugging-pipe: NUL-ended JSON messages on fds 3 and 4."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="kestrane-style-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads its commands from fd 3 and writes its answers to fd 4.
        def child_fds():
            commands, answers = os.dup(to_browser_r), os.dup(from_browser_w)  # clear of 3 and 4 first
            os.dup2(commands, 3)
            os.dup2(answers, 4)
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
             "--disable-gpu", "--no-sandbox", "--allow-file-access-from-files", "--hide-scrollbars",
             "--user-data-dir=" + self.profile, "about:blank"],
            preexec_fn=child_fds, pass_fds=(3, 4, to_browser_r, from_browser_w), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("the browser did not answer in time")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=300):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, session, timeout=300):
        deadline = time.time() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def open(self, path, width=1200, height=900, scripts=True):
        """A new tab showing `path` once its load event has come: its session and target."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.send("Page.enable", session=session)
        self.send("Page.setLifecycleEventsEnabled", {"enabled": True}, session=session)
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session=session)
        if not scripts:
            self.send("Emulation.setScriptExecutionDisabled", {"value": True}, session=session)
        self.events.clear()
        self.send("Page.navigate", {"url": "file://" + urllib.parse.quote(os.path.abspath(path))}, session=session)
        while self.wait_event("Page.lifecycleEvent", session)["params"]["name"] != "load":
            pass
        return session, target

    def timings(self, session):
        """The page's own clock, in seconds from the navigation's start: first paint, DOMContentLoaded, load."""
        for _ in range(100):
            marks = self.evaluate(session, TIMING_SCRIPT)
            if marks["load"] > 0 and marks["paint"] > 0:
                return marks
            time.sleep(0.05)
        return marks

    def evaluate(self, session, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, session=session)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"].get("text", "script failed") + ": " +
                               json.dumps(result["exceptionDetails"].get("exception", {}).get("description", "")))
        return result["result"].get("value")

    def close_tab(self, target):
        self.send("Target.closeTarget", {"targetId": target})


# Runs in the page: its own content's elements, each with its tag, text and computed style.
SAMPLE_SCRIPT = r"""
(() => {
  const LANDMARK = 'nav, header, footer, aside, form, [role=navigation], [role=search], [role=banner], ' +
                   '[role=contentinfo], script, style, noscript, template';
  const TAGS = 'h1, h2, h3, h4, h5, h6, p, li, dt, dd, td, th, pre, code, em, strong, blockquote, caption';
  const seen = new Map();
  const out = [];
  const background = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const c = getComputedStyle(e).backgroundColor;
      if (c !== 'rgba(0, 0, 0, 0)' && c !== 'transparent') return c;
    }
    return 'canvas';
  };
  for (const el of document.body ? document.body.querySelectorAll(TAGS) : []) {
    const scope = el.closest(LANDMARK);
    if (scope && scope !== document.body) continue;
    const text = (el.textContent || '').replace(/\s+/g, ' ').trim().slice(0, 80);
    if (text.length < 3) continue;
    const s = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    (window.__krSampled = window.__krSampled || []).push(el);
    // Nested elements of one tag can begin with the same text (a list item whose first item says what it does):
    // how many of its ancestors share its tag tells them apart.
    let level = 0;
    for (let e = el.parentElement; e; e = e.parentElement) if (e.tagName === el.tagName) ++level;
    out.push({at: window.__krSampled.length - 1, tag: el.tagName, text, level, visible: box.width > 0 && box.height > 0,
              style: {font: s.fontFamily, size: s.fontSize, weight: s.fontWeight, italic: s.fontStyle,
                      color: s.color, background: background(el), display: s.display, position: s.position}});
  }
  return out;
})()
"""

# Runs in the merged file: every element of the tags above, in document order, with the same fields; and the
# blocks of mostly-link text, for the chrome count; and the text a reader sees.
MERGED_SCRIPT = SAMPLE_SCRIPT.replace("if (scope && scope !== document.body) continue;", "") + r"""
"""

CHROME_SCRIPT = r"""
(() => {
  const counts = new Map();
  for (const el of document.body.querySelectorAll('div, nav, ul, ol, table, p, header, footer, form, aside')) {
    const text = (el.innerText || '').replace(/\s+/g, ' ').trim();
    if (text.length < 8 || text.length > 2000) continue;
    let linkText = 0;
    const links = el.querySelectorAll('a[href]');
    for (const a of links) linkText += (a.innerText || '').replace(/\s+/g, ' ').trim().length;
    const forms = el.querySelectorAll('input, button, select').length;
    // Navigation: two links or more that make most of its text, or a form (a search box).
    if ((links.length < 2 || linkText * 2 < text.length) && forms === 0) continue;
    // A block and the blocks round it with the same text are one block: the outermost counts.
    const parent = el.parentElement;
    if (parent && parent !== document.body &&
        (parent.innerText || '').replace(/\s+/g, ' ').trim() === text) continue;
    const key = text.slice(0, 160);
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  return [...counts.entries()].filter(([, n]) => n > 2).sort((a, b) => b[1] - a[1]).slice(0, 8);
})()
"""

TIMING_SCRIPT = r"""
(() => {
  const navigation = performance.getEntriesByType('navigation')[0];
  const paints = performance.getEntriesByType('paint');
  const paint = paints.find((entry) => entry.name === 'first-paint') || paints[0];
  return {paint: paint ? paint.startTime / 1000 : -1, ready: navigation.domContentLoadedEventEnd / 1000,
          load: navigation.loadEventEnd / 1000};
})()
"""

TEXT_SCRIPT = "document.body ? document.body.textContent : ''"

# The CSS property each compared field reads, and the shorthands that can set it.
PROPERTIES = {"font": ("font-family", "font"), "size": ("font-size", "font"), "weight": ("font-weight", "font"),
              "italic": ("font-style", "font"), "color": ("color",), "background": ("background-color", "background"),
              "display": ("display",), "position": ("position",)}

# The sampled element, or for the background the nearest ancestor whose background shows.
HOLDER_SCRIPT = r"""
((at, background) => {
  let e = window.__krSampled[at];
  if (!background) return e;
  for (; e; e = e.parentElement) {
    const c = getComputedStyle(e).backgroundColor;
    if (c !== 'rgba(0, 0, 0, 0)' && c !== 'transparent') return e;
  }
  return document.documentElement;
})(%d, %s)
"""


def explain_rules(browser, session, at, key):
    """The rules that set `key`'s property on the sampled element `at` (or the ancestor its background is from)."""
    result = browser.send("Runtime.evaluate", {"expression": HOLDER_SCRIPT % (at, "true" if key == "background"
                                                                                else "false")}, session=session)
    node = browser.send("DOM.requestNode", {"objectId": result["result"]["objectId"]}, session=session)["nodeId"]
    described = browser.send("DOM.describeNode", {"nodeId": node}, session=session)["node"]
    holder = described["localName"] + "".join(
        "%s%s" % ({"id": "#", "class": "."}.get(n, "[%s=" % n), v if n in ("id", "class") else v + "]")
        for n, v in zip(described.get("attributes", [])[::2], described.get("attributes", [])[1::2])
        if n in ("id", "class", "data-kestrane-sheets"))
    matched = browser.send("CSS.getMatchedStylesForNode", {"nodeId": node}, session=session)
    names = PROPERTIES[key]
    sheets = {e["params"]["header"]["styleSheetId"]: e["params"]["header"].get("sourceURL", "")
              for e in browser.events if e.get("method") == "CSS.styleSheetAdded"}
    lines = []
    groups = [(0, matched.get("matchedCSSRules", []))]
    groups += [(i + 1, g.get("matchedCSSRules", [])) for i, g in enumerate(matched.get("inherited", []))]
    for distance, rules in groups:
        for match in reversed(rules):
            rule = match["rule"]
            for prop in rule["style"].get("cssProperties", []):
                if prop["name"] in names and prop.get("value"):
                    selectors = [rule["selectorList"]["selectors"][i]["text"] for i in match["matchingSelectors"]]
                    where = os.path.basename(sheets.get(rule.get("styleSheetId"), "")) or rule.get("origin", "")
                    lines.append("%s%s: %s  {%s: %s}  (%s)" % ("inherited %d up: " % distance if distance else "",
                                                             holder, ", ".join(selectors)[:120], prop["name"],
                                                             prop["value"][:60], where[:40]))
    return lines or ["%s: no rule sets it (initial or inherited from outside the matched rules)" % holder]


def explain(pages_and_merged, merged, count):
    browser = Browser()
    try:
        session, target = browser.open(merged)
        browser.send("DOM.enable", session=session)
        browser.send("CSS.enable", session=session)
        browser.send("DOM.getDocument", session=session)
        browser.evaluate(session, MERGED_SCRIPT)
        for page, element, found, differs in pages_and_merged[:count]:
            source, source_target = browser.open(page)
            browser.send("DOM.enable", session=source)
            browser.send("CSS.enable", session=source)
            browser.send("DOM.getDocument", session=source)
            browser.evaluate(source, SAMPLE_SCRIPT)
            print("explain: %s <%s> %r" % (os.path.basename(page), element["tag"].lower(), element["text"][:60]))
            for key in differs:
                print("  %s: page %s, merged %s" % (key, element["style"][key], found["style"][key]))
                for line in explain_rules(browser, source, element["at"], key):
                    print("    page:   " + line)
                for line in explain_rules(browser, session, found["at"], key):
                    print("    merged: " + line)
            browser.close_tab(source_target)
        browser.close_tab(target)
    finally:
        browser.close()

MOJIBAKE = ("\u00c3\u00a9", "\u00c3\u00a8", "\u00e2\u20ac", "\u00c3\u0192", "\u00e3\u0081", "\u00e3\u0082",
            "\u00e3\u0083", "\u00d0\u00be", "\u00d0\u00b0", "\ufffd", "\u00c2\u00a0")


def spread(items, count):
    if len(items) <= count:
        return list(items)
    step = len(items) / count
    return [items[int(i * step)] for i in range(count)]


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    merged, report_path = argv[1], argv[2]
    pages_wanted, elements_wanted, timing_page, explained = 30, 12, None, 0
    rest = argv[3:]
    while rest:
        option = rest.pop(0)
        if option == "--pages":
            pages_wanted = int(rest.pop(0))
        elif option == "--elements":
            elements_wanted = int(rest.pop(0))
        elif option == "--explain":
            explained = int(rest.pop(0))
        elif option == "--timing":
            timing_page = rest.pop(0)
        else:
            print("style_measure: unknown option " + option, file=sys.stderr)
            return 2
    if CHROMIUM is None:
        print("style_measure: chromium is not installed, skipped")
        return 77
    pages = [page["path"] for page in json.load(open(report_path))["pages"]]

    browser = Browser()
    try:
        # The sources: each page's own elements, text that recurs on other pages left out after.
        sampled = []
        texts_seen = {}
        scripted = 0
        for page in spread(pages, pages_wanted):
            session, target = browser.open(page)
            elements = browser.evaluate(session, SAMPLE_SCRIPT)
            browser.close_tab(target)
            # An element whose style the page's scripts set (a class added on load) is no measure of the merge.
            session, target = browser.open(page, scripts=False)
            still = {}
            for e in browser.evaluate(session, SAMPLE_SCRIPT):
                still.setdefault((e["tag"], e["text"]), []).append(e["style"])
            browser.close_tab(target)
            for e in elements:
                e["scripted"] = e["style"] not in still.get((e["tag"], e["text"]), [])
            scripted += sum(e["scripted"] for e in elements)
            sampled.append((page, elements))
            for text in {e["text"] for e in elements}:
                texts_seen[text] = texts_seen.get(text, 0) + 1
        session, target = browser.open(merged)
        merged_timing = browser.timings(session)
        merged_elements = browser.evaluate(session, MERGED_SCRIPT)
        repeats = browser.evaluate(session, CHROME_SCRIPT)
        merged_text = browser.evaluate(session, TEXT_SCRIPT)
        browser.close_tab(target)
        page_timing = None
        if timing_page:
            session, target = browser.open(timing_page)
            page_timing = browser.timings(session)
            browser.close_tab(target)
    finally:
        browser.close()

    # Each page's samples are found in the merged file in order, from where the last page's were found.
    index = {}
    for i, element in enumerate(merged_elements):
        index.setdefault((element["tag"], element["text"], element["level"]), []).append(i)
    merged_words = " ".join(merged_text.split())
    cursor = 0
    compared = equal = missing = 0
    differing = {}
    differences = []
    non_ascii = non_ascii_found = 0
    merged_order = {page: i for i, page in enumerate(pages)}
    for page, elements in sorted(sampled, key=lambda item: merged_order[item[0]]):
        own = [e for e in elements if texts_seen.get(e["text"], 0) <= 2 and e["visible"] and not e["scripted"]]
        for element in spread(own, elements_wanted):
            if any(ord(c) > 127 for c in element["text"]):
                non_ascii += 1
                non_ascii_found += " ".join(element["text"].split()) in merged_words
            places = [i for i in index.get((element["tag"], element["text"], element["level"]), []) if i >= cursor]
            if not places:
                missing += 1
                continue
            cursor = places[0]
            found = merged_elements[cursor]
            compared += 1
            differs = [key for key, value in element["style"].items() if found["style"][key] != value]
            if not differs:
                equal += 1
            else:
                differences.append((page, element, found, differs))
            for key in differs:
                differing[key] = differing.get(key, 0) + 1
    mojibake = sum(merged_text.count(sign) for sign in MOJIBAKE)

    share = 100.0 * equal / compared if compared else 0.0
    print("style: %.1f %% of %d sampled elements as in their page (%d pages; %d samples not found in order; "
          "%d elements styled by scripts left out)" % (share, compared, len(sampled), missing, scripted))
    if differing:
        print("  differing: " + ", ".join("%s %d" % item for item in sorted(differing.items(), key=lambda x: -x[1])))
    print("text: %d of %d non-ASCII snippets shown; %d signs of mojibake" % (non_ascii_found, non_ascii, mojibake))
    print("chrome: %d blocks of link text repeated more than twice" % len(repeats))
    for text, count in repeats[:5]:
        print("  %4d x %s" % (count, text[:100]))
    if page_timing is not None:
        size, page_size = os.path.getsize(merged), os.path.getsize(timing_page)
        print("timing: merged %.1f MB: first paint %.2f s, DOMContentLoaded %.2f s, load %.2f s"
              % (size / 1e6, merged_timing["paint"], merged_timing["ready"],
                 merged_timing["load"]))
        print("        page %.2f MB: first paint %.2f s, load %.2f s; the target for the merged load: %.2f s"
              % (page_size / 1e6, page_timing["paint"], page_timing["load"],
                 page_timing["load"] * size / page_size))
    if explained and differences:
        explain(differences, merged, explained)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
