#!/bin/sh
# Makes the test keys of this folder with GnuPG. They protect nothing: every
# secret key is protected with the passphrase "x" (one is left unprotected).
#   dsa-elg    DSA-1024 primary, ElGamal-2048 subkey, one user ID (SHA-1 era)
#   rsa        RSA-2048 primary and subkey, two user IDs, public only
#   rsa-secret RSA-2048 primary and subkey, secret
#   ed25519    Ed25519 primary, Cv25519 subkey
#   expired    Ed25519, made in 2020 with a lifetime of one year
#   revoked    Ed25519 with its revocation applied
#   open       Ed25519 secret key without a passphrase
#   long       Ed25519, public only, with a user ID of 314 bytes
set -eu
out=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
g() { gpg --homedir "$home" --batch --pinentry-mode loopback --passphrase x "$@"; }
fpr() { gpg --homedir "$home" --with-colons --list-keys "$1" | awk -F: '/^fpr/ { print $10; exit }'; }

g --quick-gen-key "Alice Example <alice@example.org>" dsa1024 default never
g --quick-add-key "$(fpr alice@example.org)" elg2048 encr never
g --armor --export-secret-keys alice@example.org >"$out/dsa-elg-secret.asc"
g --export alice@example.org >"$out/dsa-elg-public.gpg"

g --quick-gen-key "Bob Example <bob@example.org>" rsa2048 default never
g --quick-add-key "$(fpr bob@example.org)" rsa2048 encr never
g --quick-add-uid "$(fpr bob@example.org)" "Bob Second <bob2@example.org>"
g --armor --export bob@example.org >"$out/rsa-public.asc"

g --quick-gen-key "Rita Example <rita@example.org>" rsa2048 default never
g --quick-add-key "$(fpr rita@example.org)" rsa2048 encr never
g --armor --export-secret-keys rita@example.org >"$out/rsa-secret.asc"

g --quick-gen-key "Carol Example <carol@example.org>" ed25519 default never
g --quick-add-key "$(fpr carol@example.org)" cv25519 encr never
g --export-secret-keys carol@example.org >"$out/ed25519-secret.gpg"

g --faked-system-time 20200101T000000 --quick-gen-key "Dave Expired <dave@example.org>" ed25519 default 1y
g --armor --export dave@example.org >"$out/expired-public.asc"

g --quick-gen-key "Erin Revoked <erin@example.org>" ed25519 default never
# The stored certificate is disarmed with a leading colon.
sed -i 's/^:-----BEGIN/-----BEGIN/' "$home/openpgp-revocs.d/$(fpr erin@example.org).rev"
g --import "$home/openpgp-revocs.d/$(fpr erin@example.org).rev"
g --armor --export erin@example.org >"$out/revoked-public.asc"

gpg --homedir "$home" --batch --pinentry-mode loopback --passphrase '' \
  --quick-gen-key "Frank Open <frank@example.org>" ed25519 default never
gpg --homedir "$home" --batch --pinentry-mode loopback --passphrase '' \
  --armor --export-secret-keys frank@example.org >"$out/open-secret.asc"

long="Long $(printf 'x%.0s' $(seq 1 290)) <long@example.org>"
g --quick-gen-key "$long" ed25519 default never
g --armor --export long@example.org >"$out/long-uid-public.asc"
