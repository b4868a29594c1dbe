#!/usr/bin/env python3
"""A scripted client of zeltls for bench/run.sh.

    bench/lsp_client.py ZELTLS SOURCE [EDITS] [--within MS] [--errors COUNTS]

Opens SOURCE, makes EDITS (20) incremental edits of one line each (a
command of one byte becomes another; one edit in five writes a command
that does not exist, so that the text has an error), and times
from each didChange sent to its publishDiagnostics read; then times
document symbols, hover, definition, references, completion, formatting
and folding ranges, each asked EDITS times. Prints medians and maxima in
ms, and the server's peak memory beside the source's size. Last, one
didChange of CURSORS (30,000) one-character changes, one on each of as
many lines, as an editor sends an edit made with a cursor on each line:
once from the last line up and once from the
first line down, each timed from its sending to its diagnostics. With
--within, the one target is that the didOpen and every didChange get
their diagnostics within MS ms: for a source that is not the worst case
of the targets below, but made to find a cost that grows faster than the
text. With --errors (a list such as 0,1,10,30), SOURCE is opened once
more for each count with that many GOTOs, spread over the text, aimed at
labels that no line defines, and EDITS edits of one line that keep the
count are timed on it; the target is that the most errors cost at most
1.5 times the fewest.
"""
import json
import re
import statistics
import subprocess
import sys
import time


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_message(stream):
    length = 0
    while True:
        line = stream.readline()
        if not line:
            raise EOFError("zeltls ended")
        if line in (b"\r\n", b"\n"):
            break
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    return stream.read(length)


def main():
    arguments = sys.argv[1:]
    within = None
    if "--within" in arguments:
        at = arguments.index("--within")
        within = float(arguments[at + 1])
        del arguments[at:at + 2]
    error_counts = []
    if "--errors" in arguments:
        at = arguments.index("--errors")
        error_counts = [int(count) for count in arguments[at + 1].split(",")]
        del arguments[at:at + 2]
    zeltls, source_path = arguments[0], arguments[1]
    edits = int(arguments[2]) if len(arguments) > 2 else 20
    cursors = int(arguments[3]) if len(arguments) > 3 else 30000
    text = open(source_path, encoding="latin-1", newline="").read()
    lines = re.split(r"\r\n|\r|\n", text)
    server = subprocess.Popen([zeltls], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    uri = "file:///bench/worst.src"
    ids = iter(range(1, 1 << 30))

    def send(message):
        server.stdin.write(frame(message))
        server.stdin.flush()

    def request(method, params):
        number = next(ids)
        started = time.perf_counter()
        send({"jsonrpc": "2.0", "id": number, "method": method, "params": params})
        while True:
            body = read_message(server.stdout)
            if b'"id":%d' % number in body:
                return (time.perf_counter() - started) * 1000, body

    def until_diagnostics():
        while b"publishDiagnostics" not in read_message(server.stdout):
            pass

    request("initialize", {"capabilities": {}})
    send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    started = time.perf_counter()
    send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
          "params": {"textDocument": {"uri": uri, "languageId": "zelt-script", "version": 1, "text": text}}})
    until_diagnostics()
    opened = (time.perf_counter() - started) * 1000

    # Commands of one byte, for the edits.
    pristine = list(lines)
    targets = [n for n, line in enumerate(lines) if re.match(r"\t(SOUND|SHOOT|NEUTRALIZE|TASK_WAIT)\s*$", line)]

    def time_edits(uri, lines, bogus):
        """Each edit's didChange to its publishDiagnostics, in ms."""
        times = []
        for i in range(edits):
            line = targets[(i * 997) % len(targets)]
            value = "\tBOGUS" if bogus and i % 5 == 4 else ("\tSHOOT" if i % 2 else "\tSOUND")
            edit = {"range": {"start": {"line": line, "character": 0},
                              "end": {"line": line, "character": len(lines[line])}}, "text": value}
            lines[line] = value
            started = time.perf_counter()
            send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                  "params": {"textDocument": {"uri": uri, "version": i + 2}, "contentChanges": [edit]}})
            until_diagnostics()
            times.append((time.perf_counter() - started) * 1000)
        return times

    changes = time_edits(uri, lines, True)

    document = {"uri": uri}
    jump = next(n for n, line in enumerate(lines) if line.startswith("\tGOTO"))
    at = {"textDocument": document, "position": {"line": jump, "character": 14}}
    asked = {
        "documentSymbol": ("textDocument/documentSymbol", {"textDocument": document}),
        "hover": ("textDocument/hover", at),
        "definition": ("textDocument/definition", at),
        "references": ("textDocument/references", dict(at, context={"includeDeclaration": True})),
        "completion": ("textDocument/completion", {"textDocument": document, "position": {"line": jump, "character": 1}}),
        "formatting": ("textDocument/formatting", {"textDocument": document, "options": {"tabSize": 8, "insertSpaces": False}}),
        "foldingRange": ("textDocument/foldingRange", {"textDocument": document}),
    }
    times = {name: [request(method, params)[0] for _ in range(edits)] for name, (method, params) in asked.items()}

    status = open("/proc/%d/status" % server.pid).read()
    peak = int(re.search(r"VmHWM:\s+(\d+) kB", status).group(1))
    # Its peak memory is read before the message of 30,000 changes, which
    # alone is some 4 MB of JSON.
    # A blank put at the end of a line changes no line's meaning.
    cursor_lines = list(range(min(cursors, len(lines))))
    multi = []
    for order in (reversed(cursor_lines), cursor_lines):
        one_each = [{"range": {"start": {"line": n, "character": len(lines[n])},
                               "end": {"line": n, "character": len(lines[n])}}, "text": " "} for n in order]
        for n in cursor_lines:
            lines[n] += " "
        started = time.perf_counter()
        send({"jsonrpc": "2.0", "method": "textDocument/didChange",
              "params": {"textDocument": {"uri": uri, "version": edits + 2 + len(multi)}, "contentChanges": one_each}})
        until_diagnostics()
        multi.append((time.perf_counter() - started) * 1000)


    # The same edits on texts with a number of errors each, after the peak
    # above: each text is opened, edited and closed on its own.
    jumps = [n for n, line in enumerate(pristine) if line.startswith("\tGOTO")]
    with_errors = {}
    for count in error_counts:
        faulty = list(pristine)
        for k in range(count):
            faulty[jumps[(2 * k + 1) * len(jumps) // (2 * count)]] = "\tGOTO        Missing_%d" % k
        counted_uri = "file:///bench/worst_%d_errors.src" % count
        send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
              "params": {"textDocument": {"uri": counted_uri, "languageId": "zelt-script", "version": 1,
                                          "text": "\r\n".join(faulty)}}})
        until_diagnostics()
        with_errors[count] = time_edits(counted_uri, faulty, False)
        send({"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": counted_uri}}})
        until_diagnostics()
    request("shutdown", None)
    send({"jsonrpc": "2.0", "method": "exit"})
    server.wait()

    size = len(text.encode("latin-1"))
    print("zeltls on %s (%d bytes, %d lines)" % (source_path, size, len(lines)))
    print("  didOpen to its diagnostics: %.2f ms" % opened)
    print("  didChange to its diagnostics, %d edits: median %.2f ms, max %.2f ms" % (edits, statistics.median(changes), max(changes)))
    for name, values in times.items():
        print("  %-15s median %7.2f ms, max %7.2f ms" % (name, statistics.median(values), max(values)))
    print("  one didChange of %d one-character changes, last line first: %.0f ms, first line first: %.0f ms"
          % (len(cursor_lines), multi[0], multi[1]))
    for count, values in with_errors.items():
        print("  didChange to its diagnostics with %d errors (GOTOs to missing labels): median %.2f ms, max %.2f ms"
              % (count, statistics.median(values), max(values)))
    print("  peak memory: %d KiB, %.1f times the source" % (peak, peak * 1024 / size))
    print("Targets")
    if within is not None:
        slowest = max([opened] + changes)
        print("  didOpen and each didChange to their diagnostics <= %.0f ms (max): %.2f ms  %s"
              % (within, slowest, "holds" if slowest <= within else "MISSED"))
        return
    change = statistics.median(changes)
    symbols = statistics.median(times["documentSymbol"])
    print("  didChange to publishDiagnostics <= 16 ms (median): %.2f ms  %s" % (change, "holds" if change <= 16 else "MISSED"))
    print("  document symbols <= 50 ms (median):               %.2f ms  %s" % (symbols, "holds" if symbols <= 50 else "MISSED"))
    print("  %d changes in one didChange <= 1000 ms:        %.0f ms  %s"
          % (len(cursor_lines), max(multi), "holds" if max(multi) <= 1000 else "MISSED"))
    print("  peak memory <= 20 times the source:               %.1f  %s" % (peak * 1024 / size, "holds" if peak * 1024 <= 20 * size else "MISSED"))
    if with_errors:
        most, fewest = max(with_errors), min(with_errors)
        ratio = statistics.median(with_errors[most]) / statistics.median(with_errors[fewest])
        print("  didChange, %d errors / %d errors <= 1.5 (medians):    %.2f  %s"
              % (most, fewest, ratio, "holds" if ratio <= 1.5 else "MISSED"))


if __name__ == "__main__":
    main()
