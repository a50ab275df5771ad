"""The release the tests look at: made by scripts/release exactly as for
users, but signed by a throw-away PKI and built with a service
configuration that names the test service on fixed ports of localhost (a
release program reads no configuration from outside, so where its servers
are is decided when it is built).

    python3 release_fixture.py FOLDER      makes FOLDER/pki and FOLDER/service.ini

scripts/test then runs scripts/release FOLDER/out with them and hands
FOLDER to the Windows tests (NEBRIX_RELEASE_DIR).
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
# The built-in servers of the test release.
PORTS = {"dist": 47443, "click": 47444, "oauth": 47445, "logs": 47446}


def service_values():
    return {
        "dist_test": f"https://localhost:{PORTS['dist']}/",
        "dist_production": f"https://localhost:{PORTS['dist']}/",
        "click_host": f"localhost:{PORTS['click']}",
        "oauth_host": f"localhost:{PORTS['oauth']}",
        "log_collection": f"https://localhost:{PORTS['logs']}/",
        "pinned_issuers": "pki/issuing.pem",
        "signing_anchors": "pki/signing-root.pem",
        "distrusted": "pki/distrusted.pem",
    }


def write_config(path, values):
    """config/service.ini with VALUES in place of its own."""
    lines = []
    with open(os.path.join(SOURCE, "config", "service.ini"), encoding="utf-8") as source:
        for line in source:
            key = line.split("=", 1)[0].strip()
            if "=" in line and key in values:
                line = f"{key} = {values[key]}\n"
            lines.append(line)
    with open(path, "w", encoding="utf-8") as out:
        out.writelines(lines)


def prepare(folder):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([os.path.join(SOURCE, "scripts", "make-test-pki"), os.path.join(folder, "pki")], check=True,
                   stdout=subprocess.DEVNULL)
    write_config(os.path.join(folder, "service.ini"), service_values())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    prepare(sys.argv[1])
