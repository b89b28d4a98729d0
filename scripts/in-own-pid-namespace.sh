#!/usr/bin/env bash
# Runs a test program in a PID namespace of its own, with /proc showing only its
# processes: a test that signals a wrong pid (0, -1, a reaped child's) reaches nothing
# outside it, and whatever it started goes when it ends. Its own /dev/shm as well, so
# that the JACK servers of parallel programs, which check each other's pids, never meet.
# Used for the program whose tests start our standalone program as a child.
set -u
inside='mount -t tmpfs -o mode=1777 tmpfs /dev/shm 2>/dev/null || true; exec "$@"'
for privilege in "" "--map-root-user"; do
  if unshare $privilege --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    exec unshare $privilege --pid --fork --kill-child --mount-proc sh -c "$inside" sh "$@"
  fi
done
echo "in-own-pid-namespace: no PID namespace on this machine; running $1 without one" >&2
exec "$@"
