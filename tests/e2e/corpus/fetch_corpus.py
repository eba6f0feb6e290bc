#!/usr/bin/env python3
# Fetches the installed GnuCOBOL's source package (its test suite is the corpus) once into a
# cache outside the repository. The machine's apt sources may hold binary entries only:
# source entries are derived from them into a private sources list, with a private list
# cache, all passed to apt through -o options, so the machine's own apt setup is untouched.
# Every downloaded file is checked against the hash the (signed) Sources index gives.
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

PACKAGE = "gnucobol3"


def cache_root():
    if os.environ.get("QB_CORPUS_CACHE"):
        return os.environ["QB_CORPUS_CACHE"]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "quilbrane", "corpus")


def source_version(package):
    """The source package and version the installed binary package was built from."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${source:Package} ${source:Version}", package],
                         capture_output=True, text=True, check=True).stdout.split()
    return out[0], out[1]


def corpus_dir(root=None):
    """Where the unpacked source of the installed version is (or will be)."""
    try:
        name, version = source_version(PACKAGE)
    except (OSError, subprocess.CalledProcessError, IndexError):
        return None
    return os.path.join(root or cache_root(), f"{name}_{version}")


def apt_config(key, default):
    out = subprocess.run(["apt-config", "dump", key], capture_output=True, text=True).stdout
    m = re.search(r'^%s "(.*)";$' % re.escape(key), out, re.M | re.I)
    return m.group(1) if m else default


def machine_source_files():
    etc = "/" + apt_config("Dir::Etc", "etc/apt").strip("/")
    main = apt_config("Dir::Etc::sourcelist", "sources.list")
    parts = apt_config("Dir::Etc::sourceparts", "sources.list.d")
    main = main if main.startswith("/") else os.path.join(etc, main)
    parts = parts if parts.startswith("/") else os.path.join(etc, parts)
    files = [main] if os.path.isfile(main) else []
    files += sorted(glob.glob(os.path.join(parts, "*.list")))
    files += sorted(glob.glob(os.path.join(parts, "*.sources")))
    return files


def deb822_stanzas(text):
    stanzas, current, key = [], {}, None
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                stanzas.append(current)
            current, key = {}, None
            continue
        if line[0] in " \t" and key:
            current[key] += "\n" + line.strip()
            continue
        key, _, value = line.partition(":")
        key = key.strip().lower()
        current[key] = value.strip()
    if current:
        stanzas.append(current)
    return stanzas


def source_entries():
    """deb822 stanzas of source entries, one per binary entry of the machine's sources."""
    entries = []
    for path in machine_source_files():
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if path.endswith(".sources"):
            for s in deb822_stanzas(text):
                if "deb" not in s.get("types", "").split() or s.get("enabled", "yes") == "no":
                    continue
                entry = {k: v for k, v in s.items() if k != "types"}
                entries.append(entry)
        else:
            for line in text.splitlines():
                m = re.match(r"^\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
                if not m:
                    continue
                entry = {"uris": m.group(2), "suites": m.group(3), "components": m.group(4)}
                for option in (m.group(1) or "").strip("[] \t").split():
                    k, _, v = option.partition("=")
                    entry[k.lower()] = v.replace(",", " ")
                entries.append(entry)
    return entries


def write_sources(entries, path):
    with open(path, "w") as f:
        for e in entries:
            f.write("Types: deb-src\n")
            for k, v in e.items():
                f.write(f"{k.title()}: {v}\n")
            f.write("\n")


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def fetch(root):
    name, version = source_version(PACKAGE)
    final = os.path.join(root, f"{name}_{version}")
    if os.path.isfile(os.path.join(final, "tests", "testsuite")):
        print(f"corpus: {name} {version} already in {final}")
        return 0
    entries = source_entries()
    if not entries:
        print("corpus: the machine's apt sources have no entries to derive source entries from",
              file=sys.stderr)
        return 1
    os.makedirs(root, exist_ok=True)
    work = tempfile.mkdtemp(prefix="fetch-", dir=root)
    try:
        apt = os.path.join(work, "apt")
        for d in ("sources.list.d", "lists/partial", "cache/archives/partial"):
            os.makedirs(os.path.join(apt, d))
        write_sources(entries, os.path.join(apt, "sources.list.d", "corpus.sources"))
        options = ["-o", "Dir::Etc::SourceList=/dev/null",
                   "-o", "Dir::Etc::SourceParts=" + os.path.join(apt, "sources.list.d"),
                   "-o", "Dir::State::Lists=" + os.path.join(apt, "lists"),
                   "-o", "Dir::Cache=" + os.path.join(apt, "cache"),
                   "-o", "Dir::Cache::pkgcache=", "-o", "Dir::Cache::srcpkgcache=",
                   "-o", "Debug::NoLocking=1", "-q"]
        if os.geteuid() == 0:
            # The private folders are root's: apt's download user could not write them.
            options += ["-o", "APT::Sandbox::User=root"]
        subprocess.run(["apt-get", *options, "update"], check=True, stdout=subprocess.DEVNULL)
        wanted = f"{name}={version}"
        listing = subprocess.run(["apt-get", *options, "source", "--print-uris", wanted],
                                 check=True, capture_output=True, text=True).stdout
        expected = dict(re.findall(r"^'[^']+' (\S+) \d+ SHA256:([0-9a-f]{64})$", listing, re.M))
        if not any(f.endswith(".dsc") for f in expected):
            print(f"corpus: the Sources index gives no SHA256 for {wanted}:\n{listing}",
                  file=sys.stderr)
            return 1
        download = os.path.join(work, "download")
        os.makedirs(download)
        subprocess.run(["apt-get", *options, "source", "--download-only", wanted], cwd=download,
                       check=True, stdout=subprocess.DEVNULL)
        for file, digest in expected.items():
            got = sha256(os.path.join(download, file))
            if got != digest:
                print(f"corpus: {file}: SHA256 {got}, the Sources index says {digest}",
                      file=sys.stderr)
                return 1
        dsc = next(f for f in expected if f.endswith(".dsc"))
        # Every file is checked above; dpkg-source checks the tarballs against the .dsc
        # once more (its signature cannot be checked without the uploaders' keyring, which
        # the index's signature stands in for). Nothing of the package is run.
        unpack = subprocess.run(["dpkg-source", "-x", dsc, "src"], cwd=download,
                                capture_output=True, text=True)
        if unpack.returncode != 0:
            print(f"corpus: dpkg-source failed:\n{unpack.stdout}{unpack.stderr}", file=sys.stderr)
            return 1
        os.rename(os.path.join(download, "src"), final)
        print(f"corpus: {name} {version} unpacked into {final}")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(fetch(cache_root()))
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"corpus: fetching the source package failed: {e}", file=sys.stderr)
        sys.exit(1)
