#!/usr/bin/env python3
"""Checks the DAS stand-in's answers against the published contract of the data API.

Starts quillet-das-server on each data directory given, walks what it serves (the database list,
every database's views and folders, every view's design and entries page by page, every document
in three forms, the attachments they link to) and validates each JSON body against the response
schema that data.yaml (OpenAPI 2.0) gives for that path, and each Content-Range header against
the format and arithmetic the contract describes. Error bodies are checked against the shape a
Domino server answers with ({"code","text","message"}).

Exit status 0 when everything conforms; otherwise every failure is printed and the status is 1.
"""
import argparse
import base64
import copy
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

import jsonschema
import yaml

USER, PASSWORD = "admin", "quillet"

# The values of view entry columns and document items. The contract gives viewEntry and document
# "additionalProperties: {type: object}", yet a real server sends column values and items as
# strings, numbers and arrays (e.g. "FirstName":"Diana", "EmployeeAge":26 in a Domino 9.0.1
# answer), and typed values (date-times, rich text) as objects. Read literally, the contract would
# refuse every real answer, so those two additionalProperties are widened to the values a server
# sends: a scalar, an array of scalars, or an object (whose shape the typed values below fix).
ITEM_VALUE = {
    "anyOf": [
        {"type": ["string", "number", "boolean"]},
        {"type": "array", "items": {"type": ["string", "number", "boolean"]}},
        {"type": "object"},
    ]
}
# Typed item values of a document read with strongtype=true, as the stand-in writes them.
DATETIME_VALUE = {
    "type": "object",
    "required": ["type", "data"],
    "properties": {
        "type": {"enum": ["datetime"]},
        "data": {"anyOf": [{"type": "string"}, {"type": "array", "items": {"type": "string"}}]},
    },
}
MULTIPART_VALUE = {
    "type": "object",
    "required": ["type", "content"],
    "properties": {
        "type": {"enum": ["multipart"]},
        "content": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["contentType"],
                "properties": {
                    "contentType": {"type": "string"},
                    "contentID": {"type": "string"},
                    "contentDisposition": {"type": "string"},
                    "contentTransferEncoding": {"type": "string"},
                    "data": {"type": "string"},
                    "boundary": {"type": "string"},
                    "attachment": {
                        "type": "object",
                        "required": ["@href"],
                        "properties": {"@href": {"type": "string"}},
                    },
                },
                "additionalProperties": False,
            },
        },
    },
}
ERROR_BODY = {
    "type": "object",
    "required": ["code", "text", "message"],
    "properties": {"code": {"type": "integer"}, "text": {"type": "string"}, "message": {"type": "string"}},
}
CONTENT_RANGE = re.compile(r"^items (\d+)-(\d+)/(\d+)$")


class Contract:
    """The response schemas of data.yaml's GET operations, as JSON Schema draft 4."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.spec = yaml.safe_load(f)
        definitions = copy.deepcopy(self.spec["definitions"])
        widened = [n for n, d in definitions.items() if d.get("additionalProperties") == {"type": "object"}]
        if sorted(widened) != ["document", "viewEntry"]:
            raise SystemExit(f"data.yaml changed: additionalProperties of type object in {widened}")
        for name in widened:
            definitions[name]["additionalProperties"] = ITEM_VALUE
        self.definitions = definitions

    def response_schema(self, template):
        ref = self.spec["paths"][template]["get"]["responses"]["200"]["schema"]["$ref"]
        return {"definitions": self.definitions, "$ref": ref}

    def validate(self, template, body):
        jsonschema.Draft4Validator(self.response_schema(template)).validate(body)


class Server:
    def __init__(self, program, data_dir, options):
        self.process = subprocess.Popen(
            [program, data_dir, "--port", "0", "--user", USER, "--password", PASSWORD] + options,
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        m = re.match(r"^quillet-das-server listening on http://127\.0\.0\.1:(\d+)$", line.strip())
        if not m:
            self.process.kill()
            raise SystemExit(f"the stand-in did not say its port: {line!r}")
        self.connection = http.client.HTTPConnection("127.0.0.1", int(m.group(1)), timeout=60)
        self.auth = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()

    def get(self, path):
        self.connection.request("GET", path, headers={"Authorization": self.auth})
        response = self.connection.getresponse()
        return response.status, response.getheaders(), response.read()

    def close(self):
        self.connection.close()
        self.process.terminate()
        self.process.wait(10)


class Checker:
    def __init__(self, contract, server, label):
        self.contract = contract
        self.server = server
        self.label = label
        self.failures = []
        self.checked = 0

    def fail(self, path, text):
        self.failures.append(f"{self.label}: GET {path}: {text}")

    def fetch(self, path, template, status=200):
        """GETs path, checks the status and the body against the template's schema; returns
        (body, headers) or (None, headers)."""
        got, headers, raw = self.server.get(path)
        headers = {k.lower(): v for k, v in headers}
        if got != status:
            self.fail(path, f"status {got}, expected {status}: {raw[:300]!r}")
            return None, headers
        if not headers.get("content-type", "").startswith("application/json"):
            self.fail(path, f"Content-Type {headers.get('content-type')!r}")
            return None, headers
        try:
            body = json.loads(raw)
        except ValueError as e:
            self.fail(path, f"no JSON: {e}")
            return None, headers
        try:
            if template is None:
                jsonschema.Draft4Validator(ERROR_BODY).validate(body)
                if body["code"] != status:
                    self.fail(path, f"code {body['code']} in a {status} answer")
            else:
                self.contract.validate(template, body)
        except jsonschema.ValidationError as e:
            self.fail(path, f"does not match {template or 'the error shape'}: {e.message} at {list(e.absolute_path)}")
            return None, headers
        self.checked += 1
        return body, headers

    def check_range(self, path, headers, start, count, returned):
        value = headers.get("content-range")
        if returned == 0:
            if value is not None and start == 0:
                self.fail(path, f"Content-Range {value!r} for an empty view")
            return None
        if value is None:
            self.fail(path, "no Content-Range with entries")
            return None
        m = CONTENT_RANGE.match(value)
        if not m:
            self.fail(path, f"Content-Range {value!r} is not 'items S-L/TOTAL'")
            return None
        first, last, total = map(int, m.groups())
        if first != start or last != min(total - 1, start + count - 1) or returned != last - first + 1:
            self.fail(path, f"Content-Range {value!r} for start {start}, count {count}, {returned} entries")
        return total

    def typed_values(self, path, document):
        for key, value in document.items():
            if isinstance(value, dict):
                schema = MULTIPART_VALUE if value.get("type") == "multipart" else DATETIME_VALUE
                try:
                    jsonschema.Draft4Validator(schema).validate(value)
                except jsonschema.ValidationError as e:
                    self.fail(path, f"item {key}: {e.message}")

    def walk(self):
        databases, _ = self.fetch("/api/data", "/api/data")
        for db in databases or []:
            self.walk_database(db)
        # The errors a client meets, in the shape a Domino server gives them.
        self.fetch("/no/such.nsf/api/data/collections", None, 404)
        if databases:
            base = "/" + "/".join(urllib.parse.quote(p, safe="") for p in databases[0]["@filepath"].split("/"))
            self.fetch(base + "/api/data/collections/unid/" + "0" * 32, None, 404)
            self.fetch(base + "/api/data/documents/unid/" + "0" * 32, None, 404)

    def walk_database(self, db):
        collections = db["@href"]
        status, _, raw = self.server.get(collections)
        if status == 500:
            # A file that is no readable database: the error says why, in the error shape.
            self.fetch(collections, None, 500)
            return
        views, _ = self.fetch(collections, "/{folder}/{database}/api/data/collections")
        if views is None:
            return
        named = [v for v in views if v["@title"]]
        if named:
            by_name = collections + "/name/" + urllib.parse.quote(named[0]["@title"], safe="")
            self.fetch(by_name + "/design", "/{folder}/{database}/api/data/collections/name/{viewName}/design")
            self.fetch(by_name + "?ps=5&page=1", "/{folder}/{database}/api/data/collections/name/{viewName}")
        documents = []
        for view in views:
            href = view["@href"]
            self.fetch(href + "/design", "/{folder}/{database}/api/data/collections/unid/{viewUnid}/design")
            start, total = 0, None
            while total is None or start < total:
                path = f"{href}?start={start}&count=100"
                entries, headers = self.fetch(path, "/{folder}/{database}/api/data/collections/unid/{viewUnid}")
                if entries is None:
                    break
                # A view with totals ends with a total row (no document, no
                # category), which no Content-Range counts.
                rows = [e for e in entries if e.get("@category") or e.get("@unid")]
                total = self.check_range(path, headers, start, 100, len(rows))
                if len(entries) - len(rows) > 1:
                    self.fail(path, f"{len(entries) - len(rows)} entries that are neither documents nor categories")
                documents += [e["@unid"] for e in rows if not e.get("@category")]
                if total is None:
                    break
                start += 100
            self.fetch(f"{href}?count=101", None, 400)
        base = db["@href"][: -len("/collections")]
        for n, unid in enumerate(dict.fromkeys(documents)):
            for query in ["?hidden=true&strongtype=true&attachmentlinks=true", ""] + (["?hidden=true"] if n < 20 else []):
                path = f"{base}/documents/unid/{unid}{query}"
                document, _ = self.fetch(path, "/{folder}/{database}/api/data/documents/unid/{docUnid}")
                if document is None:
                    continue
                self.typed_values(path, document)
                if query.endswith("attachmentlinks=true"):
                    self.check_attachments(path, document)

    def check_attachments(self, path, document):
        for value in document.values():
            if not (isinstance(value, dict) and value.get("type") == "multipart"):
                continue
            for part in value["content"]:
                if "attachment" not in part:
                    continue
                href = part["attachment"]["@href"]
                status, headers, raw = self.server.get(href)
                headers = {k.lower(): v for k, v in headers}
                if status != 200 or int(headers.get("content-length", -1)) != len(raw) or not raw:
                    self.fail(href, f"attachment: status {status}, Content-Length "
                                    f"{headers.get('content-length')}, {len(raw)} bytes")
                self.checked += 1


def realworld_dir(source, target):
    """The real DXL exports, as databases of a data directory."""
    for name in sorted(os.listdir(source)):
        if name.endswith(".xml"):
            shutil.copy(os.path.join(source, name), os.path.join(target, name[:-4] + ".dxl"))
    return target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="the quillet-das-server program")
    parser.add_argument("--spec", required=True, help="data.yaml")
    parser.add_argument("--data", action="append", default=[], help="a data directory to serve")
    parser.add_argument("--realworld", help="a folder of real DXL exports (*.xml) to serve as well")
    args = parser.parse_args()
    contract = Contract(args.spec)
    failures, checked = [], 0
    with tempfile.TemporaryDirectory() as tmp:
        # The real exports are served too where the checkout has them beside it.
        realworld = args.realworld and os.path.isdir(args.realworld)
        dirs = list(args.data) + ([realworld_dir(args.realworld, tmp)] if realworld else [])
        for data_dir in dirs:
            server = Server(args.server, data_dir, [])
            try:
                checker = Checker(contract, server, data_dir)
                checker.walk()
            finally:
                server.close()
            failures += checker.failures
            checked += checker.checked
    for f in failures:
        print(f)
    print(f"{checked} answers conform, {len(failures)} do not")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
