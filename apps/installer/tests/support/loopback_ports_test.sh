#!/usr/bin/env bash
# The port probe of scripts/lib/loopback_build.sh against the release server
# itself: port_taken says a port is taken exactly when the server cannot
# listen there, and a server start there then ends with $port_lost.
#   loopback_ports_test.sh VELTO_RELEASE_SERVER
set -euo pipefail
server_bin=$1
cd "$(dirname "$0")/../../../.."
source scripts/lib/loopback_build.sh

work=$(mktemp -d)
holder=
server_pid=
cleanup() {
  [[ -z $holder ]] || kill "$holder" 2>/dev/null
  [[ -z $server_pid ]] || kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
echo "installer bytes" >"$work/installer"
echo "a signature" >"$work/installer.minisig"

failures=0
problem() {
  echo "loopback ports, $1: $2" >&2
  failures=$((failures + 1))
}

# serve PORT: starts the release server on PORT; sets status to its start's.
serve() {
  rm -f "$work/server.port"
  "$server_bin" --installer "$work/installer" --signature "$work/installer.minisig" \
    --port "$1" --port-file "$work/server.port" >/dev/null 2>&1 &
  server_pid=$!
  status=0
  await_server "$server_pid" "$work/server.port" "$1" || status=$?
}
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

# hold listening|bound: a socket of another program on a port of its own,
# listening or only bound; sets port.
hold() {
  : >"$work/held"
  perl -MSocket -e '
    socket(my $s, PF_INET, SOCK_STREAM, 0) or die "$!\n";
    bind($s, pack_sockaddr_in(0, inet_aton("127.0.0.1"))) or die "$!\n";
    $ARGV[0] eq "bound" or listen($s, 1) or die "$!\n";
    $| = 1;
    print((unpack_sockaddr_in(getsockname($s)))[0], "\n");
    sleep' "$1" >"$work/held" &
  holder=$!
  for _ in $(seq 200); do
    port=$(cat "$work/held")
    [[ -n $port ]] && return
    sleep 0.05
  done
  echo "loopback ports: the $1 socket did not start" >&2
  exit 1
}

# The port of a server that has served a request: its side waits out the
# close there after it ended. Its own next start does not mind (it binds with
# SO_REUSEADDR); a bind without that option does. The client reads to the end
# before it closes, so the server is the one that closes first; a client that
# closed first (as curl may, once it has the body) would leave nothing there.
served_before() {
  port=$(pick_port)
  serve "$port"
  ((status == 0)) || { echo "loopback ports: no server on $port" >&2; exit 1; }
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(PeerAddr => "127.0.0.1", PeerPort => $ARGV[0]) or die "$!\n";
    print $s "GET /stable/latest.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    my $answer = do { local $/; <$s> };
    $answer =~ m{^HTTP/1\.1 200 } or die "no 200 answer\n";' "$port"
  stop_server
  perl -MSocket -e 'socket(my $s, PF_INET, SOCK_STREAM, 0) or exit 2;
    bind($s, pack_sockaddr_in($ARGV[0], inet_aton("127.0.0.1"))) and exit 1' "$port" || {
    echo "loopback ports: nothing of the served connection is left on $port" >&2
    exit 1
  }
}

# what          taken  how the port is held
cases=(
  "free         no     port=\$(pick_port)"
  "listening    yes    hold listening"
  "bound        yes    hold bound"
  "served       no     served_before"
)
for row in "${cases[@]}"; do
  read -r name taken how <<<"$row"
  eval "$how"
  if port_taken "$port"; then said=yes; else said=no; fi
  [[ $said == "$taken" ]] || problem "$name" "port_taken said $said"
  serve "$port"
  if [[ $taken == yes ]]; then
    [[ $status == "$port_lost" ]] || problem "$name" "the server's start ended with $status, not $port_lost"
  else
    [[ $status == 0 ]] || problem "$name" "the server did not start: $status"
  fi
  stop_server
  [[ -z $holder ]] || { kill "$holder"; wait "$holder" 2>/dev/null || true; holder=; }
done

((failures == 0)) || exit 1
echo "loopback ports: passed"
