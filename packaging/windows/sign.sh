#!/usr/bin/env bash
# Signs one Windows binary in place with Authenticode (osslsigncode), as the publisher named by the
# certificate:
#   VELMOR_SIGN_CERT           the certificate (PEM or DER), with any intermediate certificates
#   VELMOR_SIGN_KEY            its private key (PEM or DER)
#   VELMOR_SIGN_PASSWORD       the key's password, if it has one, or
#   VELMOR_SIGN_PASSWORD_FILE  a file holding it
#   VELMOR_SIGN_TIMESTAMP      a timestamp server's address (RFC 3161); without it, no timestamp
#
# The password never appears on a command line, where every user of the machine could read it: it
# reaches osslsigncode through a pipe, and nothing this script prints contains it.
#
# usage: packaging/windows/sign.sh <file>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 <file>" >&2
  exit 2
fi
file=$1
: "${VELMOR_SIGN_CERT:?names no certificate}" "${VELMOR_SIGN_KEY:?names no key}"

args=(sign -certs "$VELMOR_SIGN_CERT" -key "$VELMOR_SIGN_KEY" -h sha256
  -n "Velmor" -i "https://tamrik.example.com")
if [ -n "${VELMOR_SIGN_TIMESTAMP:-}" ]; then
  args+=(-ts "$VELMOR_SIGN_TIMESTAMP")
fi

signed="$file.signed"
log=$(mktemp)
trap 'rm -f "$signed" "$log"' EXIT
status=0
if [ -n "${VELMOR_SIGN_PASSWORD:-}" ]; then
  osslsigncode "${args[@]}" -readpass /dev/fd/3 -in "$file" -out "$signed" \
    3<<<"$VELMOR_SIGN_PASSWORD" >"$log" 2>&1 || status=$?
elif [ -n "${VELMOR_SIGN_PASSWORD_FILE:-}" ]; then
  osslsigncode "${args[@]}" -readpass "$VELMOR_SIGN_PASSWORD_FILE" -in "$file" -out "$signed" \
    >"$log" 2>&1 || status=$?
else
  osslsigncode "${args[@]}" -in "$file" -out "$signed" >"$log" 2>&1 || status=$?
fi
if [ "$status" -ne 0 ]; then
  echo "sign: osslsigncode could not sign $file:" >&2
  cat "$log" >&2
  exit 1
fi
mv "$signed" "$file"
echo "signed: $(basename "$file")"
