#!/usr/bin/env bash
# Checks a signed Windows binary: osslsigncode must accept its Authenticode signature against the
# given certificate, and that certificate (matched by its serial number) must be the signer.
# Prints one line on success, osslsigncode's report on failure.
#
# usage: scripts/verify-signature.sh <certificate.pem> <file>
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <certificate.pem> <file>" >&2
  exit 2
fi
certificate=$1 file=$2
serial=$(openssl x509 -in "$certificate" -noout -serial | sed 's/^serial=//')
report=$(osslsigncode verify -CAfile "$certificate" -in "$file" 2>&1) || {
  echo "$(basename "$file"): osslsigncode does not accept the signature:"
  echo "$report"
  exit 1
}
signer=$(sed -n '/Signer.s certificate:/,/Serial/ s/^[[:space:]]*Serial *: *//p' <<<"$report" | head -n 1)
if ! grep -q '^Signature verification: ok' <<<"$report" || [ "${signer^^}" != "${serial^^}" ]; then
  echo "$(basename "$file"): signer $signer, not the certificate $serial:"
  echo "$report"
  exit 1
fi
echo "$(basename "$file"): signature verified, signer $(sed -n 's/^[[:space:]]*Subject *: *//p' <<<"$report" | head -n 1) (serial $signer)"
