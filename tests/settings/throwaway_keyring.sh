#!/bin/sh
# Runs a command inside a throwaway session bus with a fresh keyring daemon,
# unlocked, so that a test meets a Secret Service without touching the
# keyring of whoever runs it. The daemon ends with its bus.
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home" CORVENA_THROWAWAY_KEYRING=1
dbus-run-session -- sh -c \
    'printf throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' \
    sh "$@"
