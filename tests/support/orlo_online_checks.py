"""What the window checks of the online services share: the loopback SOAP
server over https with its test authority, the deployment settings that
point the program at it, and the English texts of the locale keys."""

import json
import os
import subprocess
import time
import xml.etree.ElementTree as ET

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def english_texts():
    """The English text of each key, as LocalizationData.xml holds them."""
    tree = ET.parse(os.path.join(ROOT, "src", "ui-locale", "LocalizationData.xml"))
    return {e.get("key"): e.get("English") for e in tree.getroot()}


class LoopbackServer:
    """tests/online/soap_server.py on a port of its own, its certificate
    signed by the authority in ca.pem; each request is a line of log."""

    def __init__(self, work):
        self.folder = os.path.join(work, "server")
        os.makedirs(self.folder, exist_ok=True)
        port_file = os.path.join(self.folder, "port")
        self.log = os.path.join(self.folder, "log")
        self.proc = subprocess.Popen(["python3", os.path.join(ROOT, "tests", "online", "soap_server.py"),
                                      "--port-file", port_file, "--log", self.log,
                                      "--tls", "good", "--tls-folder", self.folder, "--lifetime", "300"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.ca = os.path.join(self.folder, "ca.pem")

    def origin(self):
        return "https://127.0.0.1:%d" % self.port

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


def write_deployment_settings(home, deployment, automatic_updates=False):
    """The deployment's text values (key to value) in the application
    settings, and the options without the default-application prompt."""
    folder = os.path.join(home, ".orlopdf")
    os.makedirs(folder, exist_ok=True)
    values = [{"key": key, "type": 3, "value": value} for key, value in deployment.items()]
    section = {"name": "Deployment", "sections": [], "values": values}
    general = {"name": "General", "sections": [],
               "values": [{"key": "Show window allow Orlo as default to open PDF", "type": 1, "value": 0},
                          {"key": "Allow Automatic Updates", "type": 1, "value": 1 if automatic_updates else 0}]}
    options = {"name": "Options", "values": [], "sections": [general]}
    for name, sections in (("settings-application.json", [section, options]), ("settings-user.json", [options])):
        tree = {"format": "OrloPDF settings", "version": 1, "values": [],
                "sections": [{"name": "Orlo PDF", "values": [], "sections": sections}]}
        with open(os.path.join(folder, name), "w") as f:
            json.dump(tree, f)
