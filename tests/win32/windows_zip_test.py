#!/usr/bin/env python3
"""The Windows zip holds exactly the two programs and the read-me, in one
folder named after the version, and its programs are the ones just built,
byte for byte (a stale zip beside a newer build would hand out old code).
The read-me opens in Notepad as Chinese and English: UTF-8 with a
byte-order mark and Windows line ends, naming both programs.

Usage: windows_zip_test.py ZIP FOLDER QUORLIN_EXE QUORLIN_CLI_EXE README"""
import sys
import zipfile

zip_path, folder, quorlin, quorlin_cli, readme = sys.argv[1:6]
expected = {
    f"{folder}/quorlin.exe": quorlin,
    f"{folder}/quorlin-cli.exe": quorlin_cli,
    f"{folder}/README.txt": readme,
}
failures = []
with zipfile.ZipFile(zip_path) as archive:
    if archive.testzip() is not None:
        failures.append(f"damaged member {archive.testzip()}")
    names = archive.namelist()
    files = sorted(name for name in names if not name.endswith("/"))
    folders = sorted(name for name in names if name.endswith("/"))
    if files != sorted(expected):
        failures.append(f"the zip lists {files}, not {sorted(expected)}")
    if any(name != f"{folder}/" for name in folders):
        failures.append(f"folders other than {folder}/: {folders}")
    for name, built in expected.items():
        if name in files:
            with open(built, "rb") as file:
                if archive.read(name) != file.read():
                    failures.append(f"{name} is not the built {built}")
    if f"{folder}/README.txt" in files:
        text = archive.read(f"{folder}/README.txt")
        if not text.startswith(b"\xef\xbb\xbf"):
            failures.append("README.txt has no UTF-8 byte-order mark")
        if b"\n" in text.replace(b"\r\n", b""):
            failures.append("README.txt has lines not ended by CR LF")
        words = text.decode("utf-8-sig")
        for needed in ("quorlin.exe", "quorlin-cli.exe", "写出", "1.jpg", "安装", "Installing"):
            if needed not in words:
                failures.append(f"README.txt does not mention {needed}")
for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print(f"{zip_path}: {len(expected)} files, the built programs")
