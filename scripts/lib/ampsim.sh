# Sourced by the scripts that run the program against the simulated amplifier.
#
# ampsim_start NAME AMPSIM usb|wifi [ampsim options...]
#   Makes $runtime, a private temporary folder removed on exit; starts AMPSIM on a free loopback
#   port (with "usb" also on a socket for the hidapi stand-in), stops it on exit, waits until it
#   serves and sets $ampsim_port and, with "usb", $ampsim_hid_socket. Its messages go to
#   $runtime/ampsim.log, and to the terminal too when AMPSIM_ECHO=1. NAME prefixes the errors.

runtime=""
ampsim_pid=""
ampsim_port=""
ampsim_hid_socket=""

ampsim_cleanup() {
  if [ -n "$ampsim_pid" ] && kill -0 "$ampsim_pid" 2>/dev/null; then
    kill "$ampsim_pid" 2>/dev/null || true
    wait "$ampsim_pid" 2>/dev/null || true
  fi
  [ -z "$runtime" ] || rm -rf "$runtime"
}

ampsim_start() {
  local name="$1" binary="$2" links="$3"
  shift 3
  runtime="$(mktemp -d -t "veltra-$name.XXXXXX")"
  trap ampsim_cleanup EXIT
  trap 'exit 130' INT TERM

  local options=(--port 0)
  if [ "$links" = usb ]; then
    ampsim_hid_socket="$runtime/ampsim-hid.sock"
    options+=(--hid-socket "$ampsim_hid_socket")
  else
    options+=(--no-hid)
  fi
  if [ "${AMPSIM_ECHO:-0}" = 1 ]; then
    "$binary" "${options[@]}" "$@" 2> >(tee "$runtime/ampsim.log" >&2) &
  else
    "$binary" "${options[@]}" "$@" 2>"$runtime/ampsim.log" &
  fi
  ampsim_pid=$!

  for _ in $(seq 1 100); do
    ampsim_port="$(sed -n 's/^ampsim: network link on 127\.0\.0\.1:\([0-9]*\)$/\1/p' \
      "$runtime/ampsim.log")"
    if [ -n "$ampsim_port" ] && { [ -z "$ampsim_hid_socket" ] || [ -S "$ampsim_hid_socket" ]; }; then
      return 0
    fi
    if ! kill -0 "$ampsim_pid" 2>/dev/null; then
      echo "$name: ampsim did not start" >&2
      cat "$runtime/ampsim.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "$name: ampsim did not report its port" >&2
  exit 1
}
