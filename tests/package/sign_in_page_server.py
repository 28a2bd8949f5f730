"""The sign-in page for the installed program's start: a page on 127.0.0.1 that notes the
path of every request, so the test sees that the program read the settings of the data
folder it was meant to use and that its web engine came up.

usage: sign_in_page_server.py <port file> <request log>
Writes the port to the port file once it listens; ends by itself after five minutes."""
import http.server
import os
import sys
import threading

PAGE = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>登录</title></head>" \
       "<body><p>登录</p></body></html>".encode("utf-8")


def main():
    port_file, log_file = sys.argv[1], sys.argv[2]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(log_file, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Timer(300, lambda: os._exit(3)).start()
    with open(port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
