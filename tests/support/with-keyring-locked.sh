#!/usr/bin/env bash
# Runs a program against a locked Secret Service: see with-keyring.sh --locked.
exec "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/with-keyring.sh" --locked "$@"
