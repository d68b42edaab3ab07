#!/usr/bin/env python3
"""A loopback SOAP server for the online-service tests.

It listens on 127.0.0.1 only, on a port of the system's choosing (written to
--port-file), records every request it receives (one JSON line each in
--log) and stops by itself after --lifetime seconds.

The first segment of the request path picks the behaviour: "store" is an
in-memory user service with its 15 operations; the others are the answers a
client must cope with (faults, wrong MIME types, stalls, truncation, huge
or hostile bodies). With --proxy it is a forward proxy for plain http to
loopback origins that asks for credentials.
"""

import argparse
import base64
import email.parser
import email.policy
import hashlib
import http.client
import http.server
import json
import os
import socket
import socketserver
import ssl
import subprocess
import threading
import time
import urllib.parse
import uuid
import xml.etree.ElementTree as ET

SOAP11 = "http://schemas.xmlsoap.org/soap/envelope/"
SOAP12 = "http://www.w3.org/2003/05/soap-envelope"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
NS = "urn:orlo-test:services/"
FIVE_GIB = 5 * 1024 * 1024 * 1024

LOG_LOCK = threading.Lock()
ARGS = None


def record(entry):
    if not ARGS.log:
        return
    with LOG_LOCK:
        with open(ARGS.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


def esc(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def envelope(body, soap=SOAP11):
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<soap:Envelope xmlns:soap="%s" xmlns:xsi="%s" xmlns:xsd="http://www.w3.org/2001/XMLSchema">'
            '<soap:Body>%s</soap:Body></soap:Envelope>' % (soap, XSI, body))


def elements(fields):
    out = ""
    for name, value in fields:
        if value is None:
            continue
        if isinstance(value, bool):
            value = "true" if value else "false"
        out += "<%s>%s</%s>" % (name, value if isinstance(value, Raw) else esc(value), name)
    return out


class Raw(str):
    """Element content written as it stands (already XML)."""


def answer(op, result_fields):
    return envelope('<%sResponse xmlns="%s"><%sResult>%s</%sResult></%sResponse>' %
                    (op, NS, op, elements(result_fields), op, op))


def common(code=0, info=None, result=None):
    return [("Version", "1.0"), ("Result", result), ("ResultInfo", info), ("ResultCode", code)]


class Store:
    """An in-memory user service."""

    def __init__(self):
        self.lock = threading.Lock()
        self.users = {}
        self.sessions = {}
        self.next_id = 100

    def file_record(self, f):
        pages = "".join("<string>%s</string>" % esc(p) for p in f["pages"])
        return Raw(elements([
            ("ID", f["id"]), ("CreateDate", "2014-03-05T10:22:31Z"), ("Status", f["status"]),
            ("Type", "pdf"), ("DownloadUrl", "https://files.invalid/%d" % f["id"]),
            ("PageUrls", Raw(pages)), ("OpenUrl", "https://files.invalid/open/%d" % f["id"]),
            ("FileGuid", f["guid"]), ("FileName", f["name"]), ("Size", len(f["content"]))]))

    def user_of(self, fields):
        login = self.sessions.get(fields.get("SessionId"))
        return self.users.get(login) if login else None

    def handle(self, op, f):
        with self.lock:
            return self._handle(op, f)

    def _handle(self, op, f):
        bad_session = common(5, "Session is not valid", False)
        if op == "IsUniqueStruct":
            return common(0, None, f.get("Login") not in self.users)
        if op == "CreateUserStruct":
            login = f.get("Login")
            if not login or login in self.users:
                return common(2, "User already exists", False)
            files = {}
            for name, content in (("a.pdf", b"%PDF-1.4 first"), ("b.pdf", b"%PDF-1.4 second")):
                self.next_id += 1
                files[self.next_id] = {"id": self.next_id, "name": name, "content": content,
                                       "status": "Complete", "guid": str(uuid.uuid4()),
                                       "pages": ["https://files.invalid/p1", "https://files.invalid/p2"]}
            self.users[login] = {"Login": login, "Password": f.get("Password"), "Language": f.get("Language"),
                                 "OptIn": f.get("OptIn"), "FirstName": "", "LastName": "", "files": files}
            return common(0, None, True)
        if op == "SignInStruct":
            user = self.users.get(f.get("Login"))
            if not user or user["Password"] != f.get("Password"):
                return [("SessionId", None)] + common(3, "Wrong login or password", False)
            session = uuid.uuid4().hex
            self.sessions[session] = user["Login"]
            return [("SessionId", session)] + common(0, None, True)
        if op == "RecoverPasswordStruct":
            return common(0, None, True) if f.get("Login") in self.users else common(4, "Unknown login", False)
        if op == "GetAccountInfo":
            user = self.users.get(f.get("Login"))
            return None if not user else "account of %s" % user["Login"]
        user = self.user_of(f)
        if not user:
            if op == "GetUserFilesStruct":
                return [("StorageSizeInMB", None)] + bad_session
            return bad_session
        files = user["files"]
        file_id = int(f["ID"]) if f.get("ID") is not None else None
        if op == "SignOutStruct":
            del self.sessions[f["SessionId"]]
            return common(0, None, True)
        if op == "ChangePasswordStruct":
            if user["Password"] != f.get("Password"):
                return common(3, "Wrong password", False)
            user["Password"] = f.get("NewPassword")
            return common(0, None, True)
        if op == "GetUserFilesStruct":
            items = "".join("<AuthorizedGetUserFileData>%s</AuthorizedGetUserFileData>" % self.file_record(x)
                            for x in files.values())
            return [("StorageSizeInMB", 5120), ("FilesInfo", Raw(items))] + common(0, None, True)
        if op == "StorageSizeInfoStruct":
            used = sum(len(x["content"]) for x in files.values())
            return [("StorageSizeInBytes", FIVE_GIB), ("UsedStorageSizeInBytes", used)] + common(0, None, True)
        if op == "GetUserInfoStruct":
            return [("AccountType", 2), ("Email", user["Login"]), ("FirstName", user["FirstName"] or None),
                    ("LastName", user["LastName"] or None), ("LanguageISO2", user["Language"])] + common(0)
        if op == "UpdateUserInfoStruct":
            for k in ("FirstName", "LastName"):
                user[k] = f.get(k) or ""
            user["Language"] = f.get("LanguageISO2")
            return [("FirstName", user["FirstName"]), ("LastName", user["LastName"]),
                    ("LanguageISO2", user["Language"])] + common(0)
        if file_id not in files:
            return common(6, "No such file", False) if op != "GetUserFileInfoStruct" else \
                [("UserFileInfo", None)] + common(6, "No such file", False)
        entry = files[file_id]
        if op == "GetUserFileInfoStruct":
            return [("UserFileInfo", self.file_record(entry))] + common(0)
        if op == "DeleteUserFileStruct":
            del files[file_id]
            return common(0, None, True)
        if op == "RenameUserFileStruct":
            entry["name"] = f.get("FileName")
            return common(0, None, True)
        if op == "GetUserFileHashStruct":
            digest = hashlib.md5(entry["content"]).hexdigest().upper()
            return [("FileHash", "-".join(digest[i:i + 2] for i in range(0, 32, 2)))] + common(0)
        return common(99, "Unknown operation", False)


STORE = Store()

FAULT11 = envelope('<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server was unable to process'
                   ' request.</faultstring><faultactor>urn:actor</faultactor><detail>the detail</detail>'
                   '</soap:Fault>')
FAULT12 = envelope('<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason>'
                   '<soap:Text xml:lang="en">Cannot convert</soap:Text></soap:Reason><soap:Node>urn:node'
                   '</soap:Node><soap:Detail>more</soap:Detail></soap:Fault>', SOAP12)
BASE_RESULT = elements(common(0, "fine", True))
MIXED = ('<?xml version="1.0"?><!-- a comment --><e:Envelope xmlns:e="%s"><e:Header><x/></e:Header>'
         '<e:Body>\n  <!-- before -->\n  <?pi here?>\n'
         '<other:IsUniqueStructResponse xmlns:other="urn:any"><IsUniqueStructResult>%s'
         '</IsUniqueStructResult></other:IsUniqueStructResponse>\n'
         '<f:Fault xmlns:f="%s"><faultstring>other prefix</faultstring></f:Fault>\n'
         '<Fault><faultstring>no namespace</faultstring></Fault>\n'
         '<e:Fault><faultstring>same prefix</faultstring></e:Fault>\n'
         '<IsUniqueStructResponse><IsUniqueStructResult><ResultCode>7</ResultCode>'
         '</IsUniqueStructResult></IsUniqueStructResponse>'
         '</e:Body></e:Envelope>') % (SOAP11, BASE_RESULT, SOAP11)
LAUGHS = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">' +
          "".join('<!ENTITY lol%d "%s">' % (i, ("&lol%s;" % (i - 1 if i > 1 else "")) * 10) for i in range(1, 10)) +
          ']><soap:Envelope xmlns:soap="%s"><soap:Body><IsUniqueStructResponse><IsUniqueStructResult>'
          '<ResultInfo>&lol9;</ResultInfo></IsUniqueStructResult></IsUniqueStructResponse></soap:Body>'
          '</soap:Envelope>' % SOAP11)


def external_entity():
    return ('<?xml version="1.0"?><!DOCTYPE e [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>'
            '<soap:Envelope xmlns:soap="%s"><soap:Body><IsUniqueStructResponse><IsUniqueStructResult>'
            '<ResultInfo>&xxe;</ResultInfo></IsUniqueStructResult></IsUniqueStructResponse></soap:Body>'
            '</soap:Envelope>' % SOAP11)


CANNED = {
    "html": (200, "text/html; charset=utf-8", "<html><body>a portal page</body></html>"),
    "notfound": (404, "text/plain", "gone"),
    "fault11": (500, "text/xml; charset=utf-8", FAULT11),
    "fault12": (500, "application/soap+xml; charset=utf-8", FAULT12),
    "answer11": (200, "text/xml; charset=utf-8",
                 answer("IsUniqueStruct", common(0, "fine", True))),
    "answer12": (200, "application/soap+xml; charset=utf-8",
                 envelope('<IsUniqueStructResponse><IsUniqueStructResult>%s</IsUniqueStructResult>'
                          '</IsUniqueStructResponse>' % BASE_RESULT, SOAP12)),
    "malformed": (200, "text/xml", '<soap:Envelope xmlns:soap="%s"><soap:Body><open></soap:Body>' % SOAP11),
    "empty": (200, "text/xml", ""),
    "nobody": (200, "text/xml", '<soap:Envelope xmlns:soap="%s"><soap:Header/></soap:Envelope>' % SOAP11),
    "mixed": (200, "text/xml", MIXED),
    "laughs": (200, "text/xml", LAUGHS),
    "external": (200, "text/xml", external_entity()),
    "deep": (200, "text/xml", '<soap:Envelope xmlns:soap="%s"><soap:Body>%s%s</soap:Body></soap:Envelope>' %
             (SOAP11, "<a>" * 10000, "</a>" * 10000)),
    "nul": (200, "text/xml", envelope("<IsUniqueStructResponse>\0</IsUniqueStructResponse>")),
    "huge-number": (200, "text/xml", answer("IsUniqueStruct", [("ResultCode", "1e400")])),
    "unbound-type": (200, "text/xml", envelope(
        '<IsUniqueStructResponse><IsUniqueStructResult xmlns:xsi="%s" xsi:type="nope:BaseDataResponse">'
        '<ResultCode>3</ResultCode></IsUniqueStructResult></IsUniqueStructResponse>' % XSI)),
    "many": (200, "text/xml", envelope("<x/>" * 100000 + '<IsUniqueStructResponse><IsUniqueStructResult>'
                                       '<ResultCode>4</ResultCode></IsUniqueStructResult></IsUniqueStructResponse>')),
    "redirect": (302, "text/html", "<a href='https://example.invalid/'>moved</a>"),
    "unauthorized": (401, "text/xml", envelope("")),
}


def settings_doc(result, infos):
    return ("<ServiceResult><Result>%s</Result><ResultCode>0</ResultCode><ResultInfo>ok</ResultInfo>%s"
            "</ServiceResult>" % (result, "".join(infos)))


def extension_info(to, froms):
    return '<ExtensionInfo To="%s">%s</ExtensionInfo>' % (to, "".join(
        '<From MaxSize="%s"><Extension>%s</Extension></From>' % (size, ext) for ext, size in froms))


# How many status answers each script has given.
STATUS_COUNTS = {}

# The url elements of the update service's answers, by the path segment.
UPDATE_LINKS = {
    "link": "<url>https://downloads.example.test/orlo/setup?v=2&amp;lang=en</url>",
    "fake": "<url>fake</url>",
    "empty": "<url></url>",
    "nourl": "",
    "js": "<url>javascript:alert(1)</url>",
    "file": "<url>file:///etc/passwd</url>",
    "newline": "<url>https://downloads.example.test/a&#10;b</url>",
}

# The converted file that downloads serve.
DOWNLOAD_BODY = b"%PDF-1.4\n" + bytes(range(256)) * 40 + b"\n%%EOF\n"
# The SHA-256 of the last uploaded file, which "pdf" downloads print.
LAST_UPLOAD = {"sha256": ""}


def text_pdf(line):
    """A one-page PDF whose page says LINE in Helvetica."""
    stream = b"BT /F1 12 Tf 40 700 Td (" + line.encode("ascii") + b") Tj ET"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
               b"/Contents 5 0 R >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream"]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


# The conversion service's tables of convertible extensions, by the path
# segment after "convert"; None answers without a Data element.
CONVERT_TABLES = {
    "standard": settings_doc("true", [extension_info(".PDF", [(".doc", 1000), (".DOCX", 2000), (".rtf", 3000)]),
                                      extension_info(".doc", [(".pdf", 4000)])]),
    "second": settings_doc("true", [extension_info(".pdf", []), extension_info(".pdf", [(".xls", 5)])]),
    "single": settings_doc("true", [extension_info(".pdf", [(".doc", 5)])]),
    "refused": "<ServiceResult><Result>false</Result><ResultCode>4</ResultCode></ServiceResult>",
    "broken": "<ServiceResult><Result>true",
    "no-result": "<Answer/>",
    "bad-size": settings_doc("true", [extension_info(".pdf", [(".doc", "lots")])]),
    "huge-size": settings_doc("true", [extension_info(".pdf", [(".doc", "1e99")])]),
    "negative-size": settings_doc("true", [extension_info(".pdf", [(".doc", "-1")])]),
    "overflow-size": settings_doc("true", [extension_info(".pdf", [(".doc", str(2 ** 64))])]),
    "many": settings_doc("true", [extension_info(".pdf", [(".e%d" % i, i)]) for i in range(10000)]),
    "no-data": None,
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_answer(self, status, mime, body, extra=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", mime)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts[0] != "download" or len(parts) < 2:
            return self.send_answer(405, "text/plain", "POST only")
        record({"path": self.path, "method": "GET", "headers": [[k, v] for k, v in self.headers.items()]})
        kind = parts[1]
        if kind == "file":
            return self.send_answer(200, "application/pdf", DOWNLOAD_BODY)
        if kind == "pdf":
            return self.send_answer(200, "application/pdf", text_pdf("upload " + LAST_UPLOAD["sha256"]))
        if kind == "missing":
            return self.send_answer(404, "text/plain", "gone")
        if kind in ("redirect", "redirect-file", "redirect-loop"):
            target = {"redirect": "/download/file", "redirect-file": "file:///etc/passwd",
                      "redirect-loop": self.path}[kind]
            return self.send_answer(302, "text/plain", "moved", [("Location", target)])
        if kind.startswith("chain-"):
            # "chain-N": N redirects, one after another, before the file.
            left = int(kind[len("chain-"):])
            target = "/download/file" if left <= 1 else "/download/chain-%d" % (left - 1)
            return self.send_answer(302, "text/plain", "moved", [("Location", target)])
        if kind == "truncated":
            return self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: %d\r\n\r\n"
                            % len(DOWNLOAD_BODY) + DOWNLOAD_BODY[:100])
        if kind == "half":
            # Half the file, a pause longer than the client's progress tick, the rest.
            half = len(DOWNLOAD_BODY) // 2
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(DOWNLOAD_BODY) + DOWNLOAD_BODY[:half])
            time.sleep(1.5)
            return self.raw(DOWNLOAD_BODY[half:])
        if kind == "stall":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(DOWNLOAD_BODY) + DOWNLOAD_BODY[:10])
            time.sleep(20)
            return
        if kind == "endless":
            # No length and no end: only the client can stop it.
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\n\r\n")
            try:
                for _ in range(400):
                    self.raw(b"x" * 4096)
                    time.sleep(0.05)
            except OSError:
                pass
            return
        self.send_answer(404, "text/plain", "no such download")

    def upload(self, body):
        kind = self.path.strip("/").split("/")[1]
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + body)
        fields = {}
        for part in message.iter_parts() if message.is_multipart() else []:
            name = part.get_param("name", header="content-disposition")
            data = part.get_payload(decode=True) or b""
            fields[name] = {"filename": part.get_filename(), "sha256": hashlib.sha256(data).hexdigest(),
                            "size": len(data), "text": data.decode("utf-8", "replace") if len(data) < 64 else ""}
        record({"upload": fields, "path": self.path})
        if "sendfile" in fields:
            LAST_UPLOAD["sha256"] = fields["sendfile"]["sha256"]
        if kind == "ok":
            return self.send_answer(200, "text/xml", "<ServiceResult><Result>true</Result><ResultCode>0</ResultCode>"
                                    "<FileGuid>guid-1</FileGuid></ServiceResult>")
        if kind == "missing":
            return self.send_answer(404, "text/plain", "gone")
        if kind == "refused":
            return self.send_answer(200, "text/xml", "<ServiceResult><Result>false</Result><ResultCode>12</ResultCode>"
                                    "<ResultInfo>Quota exceeded</ResultInfo></ServiceResult>")
        if kind == "noguid":
            return self.send_answer(200, "text/xml", "<ServiceResult><Result>true</Result></ServiceResult>")
        if kind == "big":
            return self.send_answer(200, "text/xml", b" " * (17 << 20))
        if kind == "stall":
            # Takes the whole form and then never answers.
            time.sleep(20)
            return
        self.send_answer(404, "text/plain", "no such upload")

    def do_POST(self):
        if self.path.startswith("/upload/close"):
            # Reads a little and drops the connection mid-upload.
            self.rfile.read(1024)
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if self.path.startswith("/upload/"):
            return self.upload(body)
        if ARGS.proxy:
            return self.proxy(body)
        record({"path": self.path, "method": self.command, "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"), "body_bytes": len(body)})
        scenario = self.path.strip("/").split("/")[0]
        if scenario in CANNED:
            status, mime, text = CANNED[scenario]
            extra = [("Location", "https://example.invalid/moved")] if scenario == "redirect" else []
            if scenario == "unauthorized":
                extra = [("WWW-Authenticate", 'Basic realm="origin"')]
            return self.send_answer(status, mime, text, extra)
        if scenario == "stall":
            time.sleep(3)
            return self.send_answer(200, "text/xml", CANNED["answer11"][2])
        if scenario == "truncated":
            return self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5000\r\n\r\n<soap:Env")
        if scenario == "big":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(17 << 20))
            self.end_headers()
            chunk = b" " * (1 << 20)
            try:
                for _ in range(17):
                    self.wfile.write(chunk)
            except OSError:
                pass
            return
        if scenario == "big-chunked":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n"
                     b"Connection: close\r\n\r\n")
            chunk = b" " * (1 << 20)
            try:
                for _ in range(17):
                    self.raw(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                self.raw(b"0\r\n\r\n")
            except OSError:
                pass
            return
        if scenario == "garbage-status":
            return self.raw(b"NOT HTTP AT ALL\r\n\r\nhello")
        if scenario == "half-header":
            return self.raw(b"HTTP/1.0 200 OK\r\nContent-Ty")
        if scenario == "big-cookie":
            return self.send_answer(200, "text/xml", CANNED["answer11"][2], [("Set-Cookie", "c=" + "x" * (1 << 20))])
        if scenario == "invalid-utf8":
            data = envelope("<IsUniqueStructResponse><IsUniqueStructResult><ResultInfo>X</ResultInfo>"
                            "</IsUniqueStructResult></IsUniqueStructResponse>").encode().replace(b">X<", b">\xff\xfe<")
            return self.send_answer(200, "text/xml", data)
        if scenario == "cookie-set":
            return self.send_answer(200, "text/xml", CANNED["answer11"][2], [("Set-Cookie", "session=abc123; Path=/")])
        if scenario == "cookie-none":
            return self.send_answer(200, "text/xml", CANNED["answer11"][2])
        if scenario == "store":
            return self.store(body)
        if scenario == "convert":
            return self.convert(body)
        if scenario == "update":
            return self.update()
        self.send_answer(404, "text/plain", "no such scenario")

    def store(self, body):
        try:
            root = ET.fromstring(body)
            request = list(root.find("{%s}Body" % SOAP11))[0]
        except Exception:
            return self.send_answer(400, "text/plain", "not a SOAP request")
        op = request.tag.split("}")[-1]
        fields = {}
        data = request.find("{%s}data" % NS)
        for child in (list(data) if data is not None else []):
            fields[child.tag.split("}")[-1]] = child.text
        if self.headers.get("SOAPAction") != NS + op:
            return self.send_answer(500, "text/xml", FAULT11)
        result = STORE.handle(op, fields)
        if op == "GetAccountInfo":
            text = "" if result is None else esc(result)
            return self.send_answer(200, "text/xml; charset=utf-8", envelope(
                '<GetAccountInfoResponse xmlns="%s"><GetAccountInfoResult>%s</GetAccountInfoResult>'
                '</GetAccountInfoResponse>' % (NS, text)))
        self.send_answer(200, "text/xml; charset=utf-8", answer(op, result))

    def convert(self, body):
        table = self.path.strip("/").split("/")[1]
        try:
            op = list(ET.fromstring(body).find("{%s}Body" % SOAP12))[0].tag.split("}")[-1]
        except Exception:
            return self.send_answer(400, "text/plain", "not a SOAP 1.2 request")
        if op == "ConvertStatus":
            doc = self.convert_status(self.path.strip("/").split("/")[2])
        elif op == "ConvertExtensionSettings" and table in CONVERT_TABLES:
            doc = CONVERT_TABLES[table]
        else:
            return self.send_answer(404, "text/plain", "no such operation")
        data = "" if doc is None else "<Data>%s</Data>" % esc(doc)
        self.send_answer(200, "application/soap+xml; charset=utf-8", envelope(
            '<%sResponse xmlns="%s"><%sResult>%s</%sResult></%sResponse>' % (op, NS, op, data, op, op), SOAP12))

    def convert_status(self, script):
        """The status answers of one script: "complete-3" answers InProcess three times, then Complete."""
        with LOG_LOCK:
            count = STATUS_COUNTS.get(script, 0) + 1
            STATUS_COUNTS[script] = count
        kind, _, rest = script.partition("-")
        number, _, served = rest.partition("-")
        status = {"complete": "Complete" if count > int(number or 0) else "InProcess",
                  "error": "Error", "endless": "InProcess", "deleted": "Deleted",
                  "nofile": None}.get(kind, "None")
        url = "%s://127.0.0.1:%d/download/%s" % ("https" if ARGS.tls else "http", self.server.server_address[1],
                                                 (served or "file") if kind == "complete" else kind)
        # "complete-0-<kind>" names the download served once complete; these
        # point elsewhere: a host no lookup finds, a loopback port given by
        # number (closed by the test), a scheme outside the address rule, an
        # address with a line break and header field after it, one of 100 KiB.
        if served == "nohost":
            url = "https://convert.example.invalid/download/file"
        elif served.startswith("port"):
            url = "http://127.0.0.1:%s/download/file" % served[len("port"):]
        elif served == "ftp":
            url = "ftp://127.0.0.1/download/file"
        elif served == "crlf":
            url += "&#13;\r\nX-Injected: 1"
        elif served == "long":
            url = url[:-len(served)] + "a" * (100 << 10)
        info = "" if status is None else ("<ConvertFileInfo><Status>%s</Status><DownloadUrl>%s</DownloadUrl>"
                                          "</ConvertFileInfo>" % (status, url))
        return "<ServiceResult><Result>true</Result>%s</ServiceResult>" % info

    def proxy(self, body):
        auth = self.headers.get("Proxy-Authorization")
        record({"proxy": True, "path": self.path, "proxy_authorization":
                base64.b64decode(auth.split(" ", 1)[1]).decode() if auth and auth.startswith("Basic ") else auth})
        if ARGS.proxy == "refuse" or not auth:
            return self.send_answer(407, "text/plain", "credentials needed",
                                    [("Proxy-Authenticate", 'Basic realm="proxy"')])
        target = urllib.parse.urlsplit(self.path)
        if target.hostname not in ("127.0.0.1", "localhost"):
            return self.send_answer(403, "text/plain", "loopback origins only")
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("proxy-authorization", "proxy-connection")}
        conn = http.client.HTTPConnection(target.hostname, target.port, timeout=10)
        conn.request("POST", target.path, body=body, headers=headers)
        reply = conn.getresponse()
        data = reply.read()
        self.send_answer(reply.status, reply.getheader("Content-Type", "text/plain"), data)


    def update(self):
        """The update service: /update/VERSION/LINK/Service.asmx, VERSION dotted
        (an "_" leaves that component out, "none" the Version element), LINK
        one of UPDATE_LINKS or "nodata", "noresult", "fault", "stall"."""
        parts = self.path.strip("/").split("/")
        if len(parts) != 4 or parts[3] != "Service.asmx":
            return self.send_answer(404, "text/plain", "no such update scenario")
        version, link = parts[1], parts[2]
        if link == "fault":
            return self.send_answer(500, "text/xml; charset=utf-8", FAULT11)
        if link == "stall":
            time.sleep(3)
            link = "link"
        if link == "noresult":
            return self.send_answer(200, "text/xml; charset=utf-8", envelope(
                '<GetVersionInfoResponse xmlns="%s"></GetVersionInfoResponse>' % NS))
        data = ""
        if link != "nodata":
            if version != "none":
                names = ("main", "minor", "build1", "build2")
                data += "<Version>%s</Version>" % "".join(
                    "<%s>%s</%s>" % (n, esc(v), n) for n, v in zip(names, version.split(".")) if v != "_")
            data += "<DownloadLink>%s</DownloadLink>" % UPDATE_LINKS[link]
            data = "<Data>%s</Data>" % data
        self.send_answer(200, "text/xml; charset=utf-8", envelope(
            '<GetVersionInfoResponse xmlns="%s"><GetVersionInfoResult>%s</GetVersionInfoResult>'
            '</GetVersionInfoResponse>' % (NS, data)))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 128
    allow_reuse_address = True


def make_certificates(folder):
    """A CA, a certificate for 127.0.0.1 and one for another name, made with openssl."""
    def run(*args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True)
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Orlo Test CA",
        "-keyout", ca_key, "-out", ca)
    for name, san in (("good", "IP:127.0.0.1"), ("wrong", "DNS:other.invalid")):
        key, csr, cert = (os.path.join(folder, name + ext) for ext in (".key", ".csr", ".pem"))
        ext = os.path.join(folder, name + ".ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=%s\n" % san)
        run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=%s" % name, "-keyout", key, "-out", csr)
        run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
            "-extfile", ext, "-out", cert)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--port-file", required=True)
    p.add_argument("--log")
    p.add_argument("--lifetime", type=float, default=240)
    p.add_argument("--tls", choices=["good", "wrong"])
    p.add_argument("--tls-folder")
    p.add_argument("--proxy", choices=["auth-once", "refuse"])
    ARGS = p.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if ARGS.tls:
        if not os.path.exists(os.path.join(ARGS.tls_folder, "ca.pem")):
            make_certificates(ARGS.tls_folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(ARGS.tls_folder, ARGS.tls + ".pem"),
                                os.path.join(ARGS.tls_folder, ARGS.tls + ".key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(ARGS.lifetime, server.shutdown).start()
    tmp = ARGS.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, ARGS.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
