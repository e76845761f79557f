#!/usr/bin/env bash
# A real nginx serving a resource tree on a free loopback port, for tests, the demo
# and the benchmark.
#
#   resource_host.sh start STATE_DIR [WWW_ROOT]   prints the port (also STATE_DIR/port)
#   resource_host.sh stop STATE_DIR               ends that nginx by its pid file
#
# WWW_ROOT defaults to STATE_DIR/www. The updater appends relative paths with
# backslashes (Data\ui.pak...): a file named with the raw path is served when it
# exists, otherwise each backslash is taken as a folder separator, so either tree
# layout of the publisher works. STATE_DIR/access.log holds one
# line per request: status, body bytes, request path as received.
set -euo pipefail

usage() { echo "usage: $0 start STATE_DIR [WWW_ROOT] | stop STATE_DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1
state=$(mkdir -p "$2" && cd "$2" && pwd)

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

start() {
  local root=${1:-$state/www}
  mkdir -p "$root" "$state/temp"
  root=$(cd "$root" && pwd)
  if [ -f "$state/nginx.pid" ] && kill -0 "$(cat "$state/nginx.pid")" 2>/dev/null; then
    cat "$state/port"; return 0
  fi
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  for attempt in 1 2 3 4 5; do
    local port
    port=$(free_port)
    cat >"$state/nginx.conf" <<CONF
$user_line
daemon on;
worker_processes 2;
pid $state/nginx.pid;
error_log $state/error.log warn;
events { worker_connections 512; }
http {
  log_format resource escape=none '\$status \$body_bytes_sent \$request_uri';
  access_log $state/access.log resource;
  client_body_temp_path $state/temp/body;
  proxy_temp_path $state/temp/proxy;
  fastcgi_temp_path $state/temp/fastcgi;
  uwsgi_temp_path $state/temp/uwsgi;
  scgi_temp_path $state/temp/scgi;
  default_type application/octet-stream;
  sendfile on;
  keepalive_timeout 5;
  server {
    listen 127.0.0.1:$port;
    root $root;
    location / { try_files \$uri @folders; }
    location @folders { rewrite "^([^\\x5C]*)\\x5C(.*)\$" \$1/\$2 last; }
  }
}
CONF
    if nginx -p "$state" -e "$state/error.log" -c "$state/nginx.conf" 2>>"$state/error.log"; then
      echo "$port" >"$state/port"
      echo "$port"
      return 0
    fi
  done
  echo "resource_host: nginx did not start, see $state/error.log" >&2
  return 1
}

stop() {
  [ -f "$state/nginx.pid" ] || return 0
  local pid
  pid=$(cat "$state/nginx.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$state/nginx.pid"
}

case $command in
  start) start "${3:-}" ;;
  stop) stop ;;
  *) usage ;;
esac
