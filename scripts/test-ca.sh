#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate signed by
# it, for TLS tests against local servers:
#   scripts/test-ca.sh DIR [NAME...]
# writes DIR/ca.crt, DIR/ca.key, DIR/server.crt and DIR/server.key. The server
# certificate names localhost, 127.0.0.1 and every NAME. Both are valid for two
# days; make new ones for every run and never commit them.
set -euo pipefail

dir=${1:?usage: test-ca.sh DIR [NAME...]}
shift
mkdir -p "$dir"
cd "$dir"

san="DNS:localhost,IP:127.0.0.1"
for name in "$@"; do san+=",DNS:$name"; done

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 \
  -keyout ca.key -out ca.crt -subj "/CN=kiz test CA $(date +%s)-$$" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" 2>/dev/null

openssl req -newkey rsa:2048 -nodes -sha256 -keyout server.key -out server.csr \
  -subj "/CN=localhost" 2>/dev/null
cat > server.ext <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$san
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
openssl x509 -req -sha256 -days 2 -in server.csr -CA ca.crt -CAkey ca.key \
  -CAcreateserial -out server.crt -extfile server.ext 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 600 ca.key server.key
