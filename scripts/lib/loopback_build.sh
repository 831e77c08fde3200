# A program built to find its release server at 127.0.0.1:PORT, with a key of
# our own, and that server on the port. The port is built in, so whatever
# takes it between the build and the server's bind leaves the build useless:
# on_free_port then builds again for another. Shared by scripts/lib/loopback.sh
# (the demo, the end-to-end tests, the benchmarks) and the Windows end-to-end
# tests; source it from the repository root. Defines functions only.

# The status of a server start that found its port taken.
port_lost=75

# port_taken PORT: whether the release server could not listen on PORT now.
# It tries what the server does (bind 127.0.0.1:PORT with SO_REUSEADDR, then
# listen): a connection would miss a socket that is bound but not listening.
port_taken() {
  ! perl -MIO::Socket::INET -e '
    IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => $ARGV[0], ReuseAddr => 1,
                          Listen => 1) or exit 1' "$1" 2>/dev/null
}

# A free port below the ephemeral range, so outgoing connections do not take it.
pick_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 10000))
    port_taken "$port" || { echo "$port"; return; }
  done
}

# keep_free_port: keeps $port when it is set and still free, else picks one.
keep_free_port() {
  if [[ -z ${port:-} ]] || port_taken "$port"; then
    port=$(pick_port)
  fi
}

# ensure_key DIR: a minisign key pair without password in DIR (made once).
ensure_key() {
  mkdir -p "$1"
  [[ -f "$1/release.key" ]] || minisign -G -W -p "$1/release.pub" -s "$1/release.key" >/dev/null
}

# build_loopback PRESET KEY_DIR PORT TARGETS...: configures the preset with the
# loopback address and the key, then builds the targets; quiet unless it fails.
build_loopback() {
  local preset=$1 key_dir=$2 port=$3 log
  shift 3
  log=$(mktemp)
  if ! cmake --preset "$preset" -DVELTO_RELEASE_SERVER_URL="http://127.0.0.1:$port" \
    -DVELTO_SIGNING_PUBLIC_KEY="$(base64 -w0 "$key_dir/release.pub")" >"$log" 2>&1 ||
    ! cmake --build --preset "$preset" -j "$(nproc)" --target "$@" >"$log" 2>&1; then
    grep -Ev '^\[ *[0-9]+%\]' "$log" >&2
    rm -f "$log"
    echo "build failed: $preset" >&2
    return 1
  fi
  rm -f "$log"
}

# await_server PID PORT_FILE PORT: waits for the server started as PID to
# write PORT_FILE once it listens on PORT. Fails with $port_lost when the
# server ended while something else holds the port, else with 1.
await_server() {
  local _
  for _ in $(seq 200); do
    [[ -s $2 ]] && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  if ! kill -0 "$1" 2>/dev/null && port_taken "$3"; then
    return "$port_lost"
  fi
  return 1
}

# hold_port PORT: a listener of ours takes PORT until this shell ends, also
# while connections of an earlier server there wait out their close.
hold_port() {
  perl -MIO::Socket::INET -e '
    my $listener = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => $ARGV[0],
                                         ReuseAddr => 1, Listen => 16) or exit 1;
    sleep 1 while kill 0, $ARGV[1]' "$1" "$$" >/dev/null 2>&1 &
  local _
  for _ in $(seq 200); do
    port_taken "$1" && return 0
    sleep 0.05
  done
  echo "could not take port $1" >&2
  return 1
}

# on_free_port BUILD START [ARGS...]: BUILD builds the program for $port and
# START [ARGS...] starts what serves it there; both read $port. Keeps $port
# when it is set and still free, else picks one; builds once, and again
# whenever the port changes. When START fails with $port_lost, something took
# the port after the build: picks another, builds for it and starts again.
# Returns START's status. With VELTO_TAKE_PORT_AFTER_BUILD set, the port of
# the first build is taken right after it, as another program could: the
# tests show with it that the move to another port works.
on_free_port() {
  local build=$1 status _
  shift
  for _ in 1 2 3 4 5; do
    keep_free_port
    if [[ $port != "${built_port:-}" ]]; then
      "$build" || return
      built_port=$port
      if [[ -n ${VELTO_TAKE_PORT_AFTER_BUILD:-} ]]; then
        unset VELTO_TAKE_PORT_AFTER_BUILD
        hold_port "$port" || return
      fi
    fi
    status=0
    "$@" || status=$?
    ((status == port_lost)) || return "$status"
    echo "port $port was taken after the build; building for another" >&2
  done
  echo "five ports in a row were taken after their builds" >&2
  return 1
}
