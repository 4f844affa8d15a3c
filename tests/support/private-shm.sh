# Sourced first by test scripts that start JACK servers. JACK keeps one table of servers per machine in
# /dev/shm, and servers that died without leaving stay in it; with a private /dev/shm (a mount namespace,
# where allowed) a test neither meets nor leaves such entries. The script runs again inside the namespace.
if [ -z "${K72_PRIVATE_SHM:-}" ]; then
  for flags in -m -rm; do
    if unshare $flags true 2> /dev/null; then
      exec env K72_PRIVATE_SHM=1 unshare $flags bash -c \
        'mount -t tmpfs -o mode=1777 tmpfs /dev/shm 2> /dev/null; exec bash "$0" "$@"' "$0" "$@"
    fi
  done
fi
