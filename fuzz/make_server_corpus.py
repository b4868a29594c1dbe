#!/usr/bin/env python3
"""Writes the seeds of the server's fuzz target into fuzz/corpus/server/.

    python3 fuzz/make_server_corpus.py

The target reads its input twice: as a stream of frames, the way zeltls
reads its standard input, and as a document opened and then messages
apart by zero bytes. The seeds are:

- session_of_the_sample: frames of a whole session on the sample's
  listing (samples/units.src): opened, edited with one change, a request
  of every method the server answers, edited with many changes in one
  notification, a client's own answer, closed, shut down;
- messages_on_the_sample: the listing itself, then the same requests as
  messages apart by zero bytes;
- broken_frames: headers that are refused (a negative, signed,
  non-numeric, missing, too long or second Content-Length), each with a
  request behind it, and messages with numbers out of their range and a
  lone surrogate.
"""
import json
import os

here = os.path.dirname(os.path.abspath(__file__))
listing = open(os.path.join(here, "..", "samples", "units.src"), encoding="latin-1", newline="").read()
uri = "file:///f.src"
document = {"uri": uri}

# Places in the listing, lines from 0.
UNIT_LINE, EVENT_LINE, LABEL_LINE, JUMP_LINE, COMMAND_LINE = 22, 181, 541, 543, 559


def at(line, character):
    return {"textDocument": document, "position": {"line": line, "character": character}}


def requests():
    asked = [
        ("textDocument/hover", at(JUMP_LINE, 8)),
        ("textDocument/hover", at(COMMAND_LINE, 2)),
        ("textDocument/hover", at(UNIT_LINE, 2)),
        ("textDocument/hover", at(EVENT_LINE, 2)),
        ("textDocument/definition", at(JUMP_LINE, 8)),
        ("textDocument/references", dict(at(LABEL_LINE, 2), context={"includeDeclaration": False})),
        ("textDocument/prepareRename", at(JUMP_LINE, 8)),
        ("textDocument/rename", dict(at(JUMP_LINE, 8), newName="Dead")),
        ("textDocument/rename", dict(at(JUMP_LINE, 8), newName="Unit_Dead")),
        ("textDocument/documentSymbol", {"textDocument": document}),
        ("textDocument/completion", at(JUMP_LINE, 6)),
        ("textDocument/completion", at(COMMAND_LINE, 1)),
        ("textDocument/formatting", {"textDocument": document, "options": {"tabSize": 8, "insertSpaces": False}}),
        ("textDocument/foldingRange", {"textDocument": document}),
        ("textDocument/unknown", {}),
    ]
    return [{"jsonrpc": "2.0", "id": n, "method": method, "params": params} for n, (method, params) in enumerate(asked, 10)]


def change(start, end, text):
    return {"range": {"start": {"line": start[0], "character": start[1]}, "end": {"line": end[0], "character": end[1]}},
            "text": text}


def edits():
    one = [change((JUMP_LINE, 6), (JUMP_LINE, 15), "Footman_Idle")]
    many = [change((line, 0), (line, 0), " ") for line in range(600, 560, -4)]
    many += [change((COMMAND_LINE, 1), (COMMAND_LINE, 10), "SOUND\r\n\tSHOOT"), change((0, 0), (0, 0), "; x\r\n")]
    return [{"jsonrpc": "2.0", "method": "textDocument/didChange",
             "params": {"textDocument": {"uri": uri, "version": version}, "contentChanges": changes}}
            for version, changes in ((2, one), (3, many))]


def frame(message):
    body = message if isinstance(message, bytes) else json.dumps(message).encode("latin-1")
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


initialize = {"jsonrpc": "2.0", "id": 1, "method": "initialize",
              "params": {"capabilities": {"general": {"positionEncodings": ["utf-8", "utf-16"]},
                                          "textDocument": {"hover": {"contentFormat": ["plaintext", "markdown"]}}}}}
opened = {"jsonrpc": "2.0", "method": "textDocument/didOpen",
          "params": {"textDocument": {"uri": uri, "languageId": "zelt-script", "version": 1, "text": listing}}}
ending = [{"jsonrpc": "2.0", "id": 99, "result": None},
          {"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": document}},
          {"jsonrpc": "2.0", "id": 100, "method": "shutdown"},
          {"jsonrpc": "2.0", "method": "exit"}]

# The requests stand between the two edits: the second moves the lines.
one, many = edits()
session = [initialize, {"jsonrpc": "2.0", "method": "initialized", "params": {}}, opened, one] + requests() + [many] + ending
hover = json.dumps({"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover", "params": at(1, 1)}).encode()
broken = [
    frame(initialize),
    frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
           "params": {"textDocument": {"uri": uri, "version": 1, "text": "UNITS:\n\tU0\tP\nPROGRAMS:\nP:\nEVENTS:\n"}}}),
    b"Content-Length: -5\r\n\r\n" + hover, frame(hover),
    b"Content-Length: +5\r\n\r\n" + hover, frame(hover),
    b"Content-Length: five\r\n\r\n" + hover, frame(hover),
    b"Content-Length: 18446744073709551616\r\n\r\n" + hover, frame(hover),
    b"Content-Length: " + b"0" * 1100 + b"9\r\n\r\n" + hover, frame(hover),
    b"Content-Type: x\r\n\r\n" + hover, frame(hover),
    b"Content-Length: %d\r\nContent-Length: %d\r\n\r\n" % (len(hover), len(hover)) + hover,
    b"Content-Length: 2\r\nContent-Length: 3\r\n\r\n" + hover, frame(hover),
    frame(b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
          b'{"uri":"file:///s.src","version":1,"text":"UNITS:\\n\\tQ\\ud800Z\\n\\\\ud800"}}}'),
]
for value in (b"1e20", b"-1e20", b"18446744073709551616", b"1e300", b"-1", b"1.5", b"2147483648"):
    broken.append(frame(b'{"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":'
                        b'{"uri":"file:///f.src"},"position":{"line":' + value + b',"character":' + value + b'}}}'))
broken.append(frame(b'{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":'
                    b'{"uri":"file:///f.src","version":1e30},"contentChanges":[{"text":"x"}]}}'))
broken += [frame(message) for message in ending]

seeds = {
    "session_of_the_sample": b"".join(frame(message) for message in session),
    "messages_on_the_sample": b"\0".join([listing.encode("latin-1")] + [json.dumps(m).encode() for m in [one] + requests() + [many]]),
    "broken_frames": b"".join(broken),
}
folder = os.path.join(here, "corpus", "server")
for name, content in seeds.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(content)
