#!/usr/bin/env python3
"""Serves the built page (build-web/browser) over HTTP: python3's own server, with the types the
page needs (WebAssembly must come as application/wasm for the browser to compile it while it
downloads) and the service worker and page always asked for afresh. The folder is the build's
too: only the page's own files are served.

Usage: serve.py DIR [--lan] [--port N]
  --lan     listen on every interface (0.0.0.0), for a phone on the same network; otherwise only
            on 127.0.0.1. Service workers, the wake lock, Web Locks and the clipboard need a
            secure context, which plain HTTP is only on localhost.
"""
import argparse
import functools
import http.server
import socket
import sys
import urllib.parse


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
        ".png": "image/png",
        ".html": "text/html; charset=utf-8",
        ".css": "text/css",
    }

    # The folder is also the build's: only the page's own files are served, never a listing,
    # the CMake cache or anything else that happens to lie there.
    served = (".html", ".js", ".wasm", ".data", ".css", ".png", ".webmanifest")

    def send_head(self):
        rel = urllib.parse.unquote(self.path.split("?", 1)[0].split("#", 1)[0]).lstrip("/")
        if ".." in rel or "\\" in rel:
            self.send_error(404, "Not part of the page")
            return None
        top = rel == "" or ("/" not in rel and rel.endswith(self.served))
        licence = rel.startswith("licences/") and rel.count("/") == 1 and rel.endswith((".txt", ".md"))
        if not (top or licence):
            self.send_error(404, "Not part of the page")
            return None
        return super().send_head()

    def end_headers(self):
        # The worker decides what is cached; the server only keeps the browser's HTTP cache from
        # holding an old worker or page behind its back.
        if self.path.split("?")[0] in ("/", "/index.html", "/sw.js", "/manifest.webmanifest"):
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        pass  # quiet: tests read their own output


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir")
    ap.add_argument("--lan", action="store_true")
    ap.add_argument("--port", type=int, default=8080)
    a = ap.parse_args()
    host = "0.0.0.0" if a.lan else "127.0.0.1"
    handler = functools.partial(PageHandler, directory=a.dir)
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    try:
        server = http.server.ThreadingHTTPServer((host, a.port), handler)
    except OSError as e:
        sys.exit(f"serve: cannot listen on {host}:{a.port}: {e.strerror}")
    port = server.server_address[1]
    print(f"Varnok on http://127.0.0.1:{port}/", flush=True)
    if a.lan:
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                s.connect(("192.0.2.1", 9))  # no packet is sent: this only picks the outgoing interface
                print(f"  on this network: http://{s.getsockname()[0]}:{port}/", flush=True)
        except OSError:
            pass
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
