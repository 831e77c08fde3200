#!/usr/bin/env bash
# Runs the Windows suite's release checks under Wine with what they need from
# this side: a minisign key and signatures made by the real minisign, and a
# loopback HTTPS server (openssl s_server) whose certificate for "localhost"
# comes from a test CA; an unrelated CA stands for an unknown one. The
# certificate names a revocation list on a second loopback server, which must
# never be asked.
#   release_files.sh TEST_EXE
# WINEPREFIX and the other Wine settings come from the environment.
set -euo pipefail
test_exe=$1
work=$(mktemp -d)
server_pids=()
cleanup() {
  for server_pid in "${server_pids[@]}"; do kill "$server_pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "windows release checks: $*" >&2; exit 1; }
cd "$work"

# A signature whose global signature line holds "//", and the same with "ÿ"
# (C3 BF) in its place: two bytes outside the Base64 alphabet.
minisign -G -W -p key.pub -s key.sec >/dev/null
printf 'installer bytes\n' >data
for i in $(seq 2000); do
  minisign -S -s key.sec -m data -x data.minisig -t "try $i" >/dev/null
  sed -n 4p data.minisig | grep -q // && break
done
sed -n 4p data.minisig | grep -q // || fail "no signature with // in line 4"
base64 -w0 key.pub >key.b64
base64 -w0 data.minisig >signature.b64
sed "4s|//|$(printf '\303\277')|" data.minisig | base64 -w0 >changed-signature.b64

# Starts openssl s_server on a free loopback port with the given certificate
# and key, serving the folder www (-HTTP: each file is the whole response);
# its output goes to NAME.out and its port to the variable NAME_port. The
# file is made here, as the server's subshell opens it only once it runs.
mkdir www
serve() {
  local name=$1 port=
  : >"$name.out"
  (cd www && exec openssl s_server -accept 127.0.0.1:0 -cert "../$2" -key "../$3" -HTTP \
    >"../$name.out" 2>&1) &
  server_pids+=($!)
  for _ in $(seq 200); do
    port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$name.out")
    [[ -n $port ]] && break
    sleep 0.1
  done
  [[ -n $port ]] || fail "s_server $name did not start: $(cat "$name.out")"
  printf -v "${name}_port" '%s' "$port"
}

make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
    -subj "/CN=velto $1" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_ca test-ca
make_ca unknown-ca

# Any request for the revocation list shows in revocation.out (it speaks TLS
# only, so a plain request is refused and logged).
serve revocation unknown-ca.pem unknown-ca.key
printf '%s\n' subjectAltName=DNS:localhost basicConstraints=CA:FALSE extendedKeyUsage=serverAuth \
  "crlDistributionPoints=URI:http://127.0.0.1:$revocation_port/test-ca.crl" >server.ext
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost \
  2>/dev/null
openssl x509 -req -in server.csr -CA test-ca.pem -CAkey test-ca.key -CAcreateserial \
  -out server.pem -days 2 -extfile server.ext 2>/dev/null
printf 'HTTP/1.0 200 OK\r\nContent-Length: 16\r\n\r\nserved over TLS\n' >www/installer.bin
serve https server.pem server.key

VELTO_TEST_FILES="Z:$work" VELTO_TEST_HTTPS_PORT=$https_port \
  wine "$test_exe" --gtest_filter='WindowsReleaseFiles.*'
if grep -qv -e '^Using default temp DH parameters$' -e '^ACCEPT ' revocation.out; then
  fail "the client asked for the revocation list: $(cat revocation.out)"
fi
