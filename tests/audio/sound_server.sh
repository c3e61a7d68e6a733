#!/usr/bin/env bash
# A private sound server for the tests: PulseAudio, or PipeWire with
# WirePlumber and pipewire-pulse, speaking the PulseAudio protocol on a
# socket of its own. Its runtime folder, socket, configuration, state and
# logs all live under DIR (nothing in HOME or /run); it runs as root, with
# no D-Bus session and no sound card.
#
#   sound_server.sh start pulse|pipewire DIR [SINK_LATENCY_MS]
#       Starts the server with one sink, `cinderveil_sink` (44100 Hz, stereo,
#       16-bit), the default sink, and waits (10 s at most) until `pactl
#       info` answers through the socket. Prints the lines a client needs,
#       for `eval "$(sound_server.sh start ...)"`:
#         export XDG_RUNTIME_DIR=...   export PULSE_SERVER=unix:...
#         export PULSE_COOKIE=...      export PULSE_CLIENTCONFIG=...
#       (the cookie and client.conf under DIR keep libpulse's clients out of
#       HOME). Ends whatever an earlier start left in DIR first.
#   sound_server.sh stop DIR
#       Ends every process that start began, by the PIDs kept in DIR
#       (TERM, 5 s, then KILL), and removes DIR's sockets.
#
# The sink is a null sink: it plays to nowhere at the pace of the system
# clock, and what it plays can be recorded from `cinderveil_sink.monitor`.
#
# With SINK_LATENCY_MS the sink is a slow one, as a Bluetooth headset is:
# the latency that the server reports for it (and so a stream's latency on
# it) holds about SINK_LATENCY_MS more. As on a headset, the delay comes
# after the server: `cinderveil_sink.monitor` receives the sound when the
# server sends it on, and the sound is heard SINK_LATENCY_MS after the
# monitor gets it (plus the few ms of the sink's own buffer).
#   PulseAudio 16: no module takes a latency offset for a sink without a
#     card (module-null-sink has no such argument, and the card ports'
#     latency offset needs a card). So `cinderveil_sink` is a tunnel sink
#     (module-tunnel-sink, latency_msec=SINK_LATENCY_MS) into a second null
#     sink of the same server, `cinderveil_heard`, loaded through the socket
#     once the server runs (the tunnel makes its sink only once connected).
#     The tunnel keeps SINK_LATENCY_MS in its stream to the inner sink and
#     reports that stream's latency as its own: `pactl list sinks` shows
#     about SINK_LATENCY_MS plus the inner sink's 5-30 ms.
#     `cinderveil_heard.monitor` receives the sound when it is heard. The
#     tunnel's latency is fixed, so PulseAudio gives a stream that asks for
#     a shorter one (PA_STREAM_ADJUST_LATENCY) a buffer of about
#     SINK_LATENCY_MS too: such a stream's latency is then about twice
#     SINK_LATENCY_MS, and that is what the server reports for it.
#   PipeWire 0.3.65: a null-audio-sink takes a ProcessLatency param but
#     does not add it to its ports' latency, and module-loopback's
#     target.delay.sec is not reported either, nor can pipewire-pulse tunnel
#     into itself (module-tunnel-sink times out). An ALSA sink node does add
#     its `latency.internal.ns` property (it shows as the node's
#     latencyOffsetNsec). So `cinderveil_sink` is an ALSA sink node on
#     ALSA's "null" device (alsa-lib's software sink that drops everything;
#     no card) with latency.internal.ns set: a stream's latency through
#     pipewire-pulse is SINK_LATENCY_MS plus 3 ms plus its own buffer. The
#     null device keeps no clock, and the graph it drives runs about 1 %
#     fast (measured 0.5-1.5 %).
#
# Needs: pulseaudio, pulseaudio-utils (pactl), pipewire, pipewire-pulse,
# wireplumber (tools/setup.sh).
set -euo pipefail

usage() {
  echo "usage: sound_server.sh start pulse|pipewire DIR [SINK_LATENCY_MS] | stop DIR" >&2
  exit 2
}

readonly ready_seconds=10
readonly stop_seconds=5
readonly sink=cinderveil_sink

log() { echo "sound_server.sh: $*" >&2; }

# A process that has ended may stay a zombie until its parent (which is not
# this script) reaps it: that counts as ended.
running() {
  local pid=$1 state
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# The PID file holds "PID NAME" lines; a PID is signalled only while it
# still names the program that start began, so a reused PID is left alone.
ours() {
  local pid=$1 name=$2
  running "$pid" && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "${name:0:15}" ]
}

stop_server() {
  local dir=$1 pids=$1/server.pids
  if [ -s "$pids" ]; then
    local -a lines=()
    mapfile -t lines <"$pids"
    # Clients first (pipewire-pulse, WirePlumber), the daemon last.
    local index pid name
    for ((index = ${#lines[@]} - 1; index >= 0; index--)); do
      read -r pid name <<<"${lines[index]}"
      ours "$pid" "$name" && kill -TERM "$pid" 2>/dev/null || true
    done
    local deadline=$((SECONDS + stop_seconds)) left=1
    while [ "$left" -eq 1 ] && [ "$SECONDS" -lt "$deadline" ]; do
      left=0
      for index in "${!lines[@]}"; do
        read -r pid name <<<"${lines[index]}"
        ours "$pid" "$name" && left=1
      done
      [ "$left" -eq 1 ] && sleep 0.05
    done
    for index in "${!lines[@]}"; do
      read -r pid name <<<"${lines[index]}"
      if ours "$pid" "$name"; then
        log "$name ($pid) did not end in ${stop_seconds} s; killing it"
        kill -KILL "$pid" 2>/dev/null || true
      fi
    done
  fi
  rm -f "$pids" "$dir/runtime/pulse/native" "$dir/runtime/pulse/pid" \
        "$dir/runtime/pipewire-0" "$dir/runtime/pipewire-0.lock" \
        "$dir/runtime/pipewire-0-manager" "$dir/runtime/pipewire-0-manager.lock"
}

# Starts a server program with an environment of DIR's alone, its output in
# DIR/logs, and keeps its PID.
launch() {
  local name=$1
  shift
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "${server_env[@]}" "$name" "$@" \
    </dev/null >"$dir/logs/$name.log" 2>&1 &
  echo "$! $name" >>"$dir/server.pids"
}

pactl_here() {
  env PULSE_SERVER="unix:$socket" PULSE_COOKIE="$dir/client-cookie" \
      PULSE_CLIENTCONFIG="$dir/client.conf" timeout 2 pactl "$@"
}

write_pulse_config() {
  local format="rate=44100 channels=2 format=s16le"
  {
    echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$socket"
    if [ -n "$latency" ]; then
      echo "load-module module-null-sink sink_name=cinderveil_heard $format"
    else
      echo "load-module module-null-sink sink_name=$sink $format"
      echo "set-default-sink $sink"
    fi
  } >"$dir/pulse/server.pa"
}

# The tunnel makes its sink once it has connected, which it cannot do
# before the server runs: it is loaded through the socket afterwards.
add_pulse_tunnel() {
  local deadline=$((SECONDS + ready_seconds))
  until pactl_here info >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 0 # wait_until_ready says why
    sleep 0.05
  done
  pactl_here load-module module-tunnel-sink sink_name=$sink server="unix:$socket" \
    sink=cinderveil_heard latency_msec="$latency" rate=44100 channels=2 format=s16le >/dev/null
  until pactl_here set-default-sink $sink 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 0
    sleep 0.05
  done
}

start_pulse() {
  write_pulse_config
  # --realtime and --high-priority would ask rtkit over D-Bus.
  launch pulseaudio -n -F "$dir/pulse/server.pa" --daemonize=no --use-pid-file=no \
    --exit-idle-time=-1 --realtime=no --high-priority=no --log-target=stderr
  [ -z "$latency" ] || add_pulse_tunnel
}

# The sink: a null sink, or an ALSA sink on the null device whose reported
# latency holds the slow sink's delay (see above).
pipewire_sink_object() {
  if [ -n "$latency" ]; then
    cat <<EOF
    { factory = adapter
        args = {
            factory.name = api.alsa.pcm.sink
            api.alsa.path = "null"
            latency.internal.ns = $((latency * 1000000))
EOF
  else
    cat <<EOF
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
EOF
  fi
  cat <<EOF
            node.name = $sink
            node.description = "Cinderveil test sink"
            media.class = Audio/Sink
            audio.format = S16LE
            audio.rate = 44100
            audio.channels = 2
            audio.position = [ FL FR ]
            monitor.channel-volumes = true
            priority.session = 2000
        }
    }
EOF
}

write_pipewire_config() {
  local conf=$dir/pipewire
  cat >"$conf/pipewire.conf" <<EOF
# The daemon: the graph at 44100 Hz, the two drivers of the stock
# configuration and the sink; no devices, no portal, no rtkit.
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
    link.max-buffers = 16
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
    api.alsa.*      = alsa/libspa-alsa
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Dummy-Driver
                 node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Freewheel-Driver
                 priority.driver = 19000 node.group = pipewire.freewheel node.freewheel = true } }
$(pipewire_sink_object)
]
EOF
  cat >"$conf/pipewire-pulse.conf" <<EOF
# The PulseAudio protocol on DIR's socket; no always-sink, no D-Bus name.
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse args = { } }
]
pulse.properties = {
    server.address = [ "unix:$socket" ]
}
EOF
  # pw-cli, pw-dump and the like, run with this environment, read it.
  cp /usr/share/pipewire/client.conf "$conf/"

  # WirePlumber: the stock functions and policy, without the monitors of
  # ALSA, V4L2, libcamera and Bluetooth, and without the portal and
  # device reservation, which need D-Bus.
  local wp=$dir/wireplumber stock=/usr/share/wireplumber
  mkdir -p "$wp/main.lua.d" "$wp/policy.lua.d"
  cat >"$wp/wireplumber.conf" <<'EOF'
context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
EOF
  cp "$stock"/main.lua.d/{00-functions.lua,20-default-access.lua,40-device-defaults.lua,40-stream-defaults.lua} "$wp/main.lua.d/"
  cat >"$wp/main.lua.d/50-default-access-config.lua" <<'EOF'
default_access.enabled = true
default_access.properties = { ["enable-flatpak-portal"] = false }
default_access.rules = { }
EOF
  cat >"$wp/main.lua.d/90-enable-all.lua" <<'EOF'
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
EOF
  cp "$stock"/policy.lua.d/{00-functions.lua,10-default-policy.lua,50-endpoints-config.lua} "$wp/policy.lua.d/"
  echo 'default_policy.enable()' >"$wp/policy.lua.d/90-enable-all.lua"
}

start_pipewire() {
  write_pipewire_config
  server_env+=(PIPEWIRE_CONFIG_DIR="$dir/pipewire" WIREPLUMBER_CONFIG_DIR="$dir/wireplumber")
  launch pipewire
  # The session manager and the protocol server connect to the daemon's
  # socket, which it makes before it takes clients.
  local deadline=$((SECONDS + ready_seconds))
  while [ ! -S "$dir/runtime/pipewire-0" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  launch wireplumber
  launch pipewire-pulse
}

# Ready once pactl answers through the socket and the sink is the default
# (under PipeWire, WirePlumber picks it a moment after it appears).
wait_until_ready() {
  local deadline=$((SECONDS + ready_seconds)) pid name
  while [ "$SECONDS" -lt "$deadline" ]; do
    while read -r pid name; do
      running "$pid" || { log "$name ended while starting"; return 1; }
    done <"$dir/server.pids"
    if pactl_here info 2>/dev/null | grep -qx "Default Sink: $sink"; then return 0; fi
    sleep 0.1
  done
  log "no answer from $kind within ${ready_seconds} s"
  return 1
}

action=${1:-}
case $action in
  start)
    [ $# -ge 3 ] && [ $# -le 4 ] || usage
    kind=$2
    latency=${4:-}
    [ "$kind" = pulse ] || [ "$kind" = pipewire ] || usage
    [ -z "$latency" ] || [[ $latency =~ ^[0-9]+$ ]] || usage
    mkdir -p "$3"
    dir=$(cd "$3" && pwd)
    ;;
  stop)
    [ $# -eq 2 ] || usage
    [ -d "$2" ] || exit 0
    stop_server "$(cd "$2" && pwd)"
    exit 0
    ;;
  *) usage ;;
esac

stop_server "$dir"
socket=$dir/runtime/pulse/native
# A UNIX socket's path holds at most 107 bytes.
[ ${#socket} -le 100 ] || { log "DIR is too long for a socket path: $dir"; exit 1; }
rm -rf "$dir/runtime" "$dir/logs" "$dir/pulse" "$dir/pipewire" "$dir/wireplumber" \
       "$dir/home" "$dir/config" "$dir/state"
mkdir -p "$dir/runtime/pulse" "$dir/logs" "$dir/pulse" "$dir/pipewire" "$dir/home" \
         "$dir/config" "$dir/state"
chmod 700 "$dir/runtime" "$dir/runtime/pulse"
echo "autospawn = no" >"$dir/client.conf"

# Everything a server would read or write in a user's folders points into
# DIR; the D-Bus addresses name sockets that do not exist, so nothing
# reaches (or starts) a bus: none of the three needs one with this
# configuration (WirePlumber's D-Bus parts, the portal, device reservation
# and Bluetooth, are left out).
server_env=(
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config"
  XDG_STATE_HOME="$dir/state" XDG_DATA_HOME="$dir/home/data" XDG_CACHE_HOME="$dir/home/cache"
  PULSE_RUNTIME_PATH="$dir/runtime/pulse" PULSE_STATE_PATH="$dir/state"
  PULSE_CONFIG_PATH="$dir/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-system-bus"
)
"start_$kind"

if ! wait_until_ready; then
  for log_file in "$dir"/logs/*.log; do
    echo "--- ${log_file##*/}" >&2
    tail -n 20 "$log_file" >&2
  done
  stop_server "$dir"
  exit 1
fi

printf 'export XDG_RUNTIME_DIR=%q\n' "$dir/runtime"
printf 'export PULSE_SERVER=%q\n' "unix:$socket"
printf 'export PULSE_COOKIE=%q\n' "$dir/client-cookie"
printf 'export PULSE_CLIENTCONFIG=%q\n' "$dir/client.conf"
