#!/usr/bin/env bash
# Checks a signed Windows binary: osslsigncode must accept its Authenticode signature with the given
# certificate as the only trusted root, and the certificate the signature carries must be that one
# (the same SHA-256 fingerprint). Prints one line on success, osslsigncode's report on failure.
#
# usage: scripts/verify-signature.sh <certificate.pem> <file>
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <certificate.pem> <file>" >&2
  exit 2
fi
certificate=$1 file=$2
name=$(basename "$file")
report=$(osslsigncode verify -CAfile "$certificate" -in "$file" 2>&1) || {
  echo "$name: osslsigncode does not accept the signature:"
  echo "$report"
  exit 1
}

fingerprint() { openssl x509 -noout -fingerprint -sha256 | sed 's/^.*=//'; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
signature="$scratch/signature.pem"
osslsigncode extract-signature -pem -in "$file" -out "$signature" >/dev/null 2>&1 || true
expected=$(fingerprint <"$certificate")
found=$(openssl pkcs7 -in "$signature" -print_certs 2>/dev/null | fingerprint 2>/dev/null || true)
if [ "$found" != "$expected" ]; then
  echo "$name: signed by the certificate ${found:-(none found)}, not the test certificate $expected"
  exit 1
fi
subject=$(openssl x509 -in "$certificate" -noout -subject | sed 's/^subject=//')
echo "$name: signature verified, signer $subject (SHA-256 $found)"
