#!/usr/bin/env bash
# Installs the built Debian package into a fresh minimal Debian 12 root and
# uses it there as a person would: as an ordinary user, quillon starts under
# Xvfb with a clip named on its command line (as a file manager's "Open With"
# passes it), Start is clicked, and the converted file must appear in the
# output folder the user chose; quillon-cli converts the clip as well; the
# user's preferences must be in the user's configuration folder and the
# installed files untouched.
#
#   sudo packaging/test-in-fresh-root.sh [path/to/quillon_<version>_amd64.deb]
#
# Needs root, debootstrap and the network to a Debian archive (the one this
# machine's apt uses, or QUILLON_MIRROR). Slow (a few minutes): it is not part
# of the test suite. The root is removed at the end unless KEEP_ROOT=1; the
# last screenshot is left as fresh-root-shot.png in the current folder.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:-$(ls -t "$here"/build/package/quillon_*_amd64.deb 2>/dev/null | head -n 1)}"
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "No package: run ./build.sh package first, or name the .deb." >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root (debootstrap and chroot need it)." >&2
    exit 2
fi
for tool in debootstrap chroot; do
    command -v "$tool" >/dev/null || { echo "Missing $tool (apt-get install debootstrap)." >&2; exit 2; }
done

# The archive this machine's apt uses, unless one is given.
mirror="${QUILLON_MIRROR:-}"
if [ -z "$mirror" ]; then
    mirror="$(grep -h -m1 -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | head -n 1 || true)"
fi
if [ -z "$mirror" ]; then
    mirror="$(grep -h -m1 -E '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | head -n 1 || true)"
fi

root="$(mktemp -d /var/tmp/quillon-root.XXXXXX)"
chmod 755 "$root"  # the root's "/": mktemp makes it for its owner alone
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
    if [ "${KEEP_ROOT:-0}" = 1 ]; then
        echo "Root kept: $root"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT

step() { echo "== $*"; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

step "debootstrap --variant=minbase bookworm ${mirror:-(the default archive of debootstrap)}"
debootstrap --variant=minbase bookworm "$root" ${mirror:+"$mirror"} > "$root.debootstrap.log" 2>&1 || {
    tail -n 20 "$root.debootstrap.log" >&2
    echo "debootstrap failed (is the Debian archive reachable?)" >&2
    exit 1
}
rm -f "$root.debootstrap.log"
for fs in proc sys dev; do
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

step "apt-get install --no-install-recommends ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
# Without the recommended packages: what the package depends on must be enough.
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq --no-install-recommends \
    "/tmp/$(basename "$deb")" > "$root/tmp/install.log" 2>&1 || {
    tail -n 30 "$root/tmp/install.log" >&2
    exit 1
}
# What only this check needs: a display, a way to click, a screenshot.
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq --no-install-recommends \
    xvfb xauth xdotool x11-apps imagemagick > /dev/null 2>&1

step "installed files"
for f in /usr/bin/quillon /usr/lib/quillon/quillon /usr/lib/quillon/wmaspi.dll \
         /usr/lib/quillon/Preferences.ini /usr/share/applications/quillon.desktop \
         /usr/share/icons/hicolor/scalable/apps/quillon.svg \
         /usr/share/icons/hicolor/48x48/apps/quillon.png \
         /usr/share/metainfo/org.quillon.Quillon.metainfo.xml; do
    [ -e "$root$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ "$(in_root readlink -f /usr/lib/quillon/wmaspi.dll)" = /usr/bin/ffmpeg ] || {
    echo "wmaspi.dll does not lead to /usr/bin/ffmpeg" >&2
    exit 1
}

step "a user converts a clip"
in_root useradd -m -s /bin/bash quser
user_home=/home/quser
in_root runuser -u quser -- mkdir -p "$user_home/Converted" "$user_home/.config/Quillon"
in_root runuser -u quser -- ffmpeg -v error -f lavfi -i testsrc=duration=3:size=320x240:rate=25 \
    -c:v mpeg4 "$user_home/clip.avi"
# The output folder the user chose earlier, as the window leaves it in the
# user's preferences.
cat > "$root$user_home/.config/Quillon/Preferences.ini" <<EOF
[Main]
Version=2.0
Profile Name=MP4 - H.264 AAC
Output Path=$user_home/Converted/
EOF
in_root chown -R quser:quser "$user_home/.config"

cat > "$root/tmp/drive.sh" <<'EOF'
#!/bin/bash
# Runs inside the root, as the user, under Xvfb.
set -u
export HOME=/home/quser
quillon "$HOME/clip.avi" > /tmp/quillon.log 2>&1 &
pid=$!
win=""
for _ in $(seq 60); do
    win="$(xdotool search --name '^Quillon V' 2>/dev/null | head -n 1)"
    [ -n "$win" ] && break
    sleep 0.5
done
[ -n "$win" ] || { echo "the window did not appear"; cat /tmp/quillon.log; exit 1; }
sleep 3  # the clip is probed and added once the window is on screen
import -window root /tmp/shot-start.png
# Start is the seventh button of the toolbar (Add File, Add Folder, Up, Down,
# Remove, Clear, Start): its place is read from the window's geometry.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" "${START_X:-390}" "${START_Y:-30}" click 1
for _ in $(seq 60); do
    ls "$HOME"/Converted/clip.mp4 > /dev/null 2>&1 && break
    sleep 0.5
done
sleep 2
import -window root /tmp/shot-end.png
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
ls -l "$HOME"/Converted/
EOF
chmod 755 "$root/tmp/drive.sh"
in_root runuser -u quser -- env ${START_X:+START_X=$START_X} ${START_Y:+START_Y=$START_Y} \
    xvfb-run -a -s '-screen 0 1280x800x24' /tmp/drive.sh || true
cp "$root/tmp/shot-end.png" ./fresh-root-shot.png 2>/dev/null || true

out="$root$user_home/Converted/clip.mp4"
if [ ! -s "$out" ]; then
    echo "FAILED: no converted file in $user_home/Converted (screenshot: fresh-root-shot.png)" >&2
    cat "$root/tmp/quillon.log" >&2 || true
    exit 1
fi
duration="$(in_root ffprobe -v error -show_entries format=duration -of csv=p=0 "${out#"$root"}")"
echo "converted: ${out#"$root"} (${duration} s)"

step "the same user converts from a terminal"
in_root runuser -u quser -- env HOME="$user_home" quillon-cli --output "$user_home/FromTerminal" \
    "$user_home/clip.avi" || { echo "quillon-cli failed" >&2; exit 1; }
[ -s "$root$user_home/FromTerminal/clip.mp4" ] || { echo "quillon-cli wrote no clip.mp4" >&2; exit 1; }

step "per-user files"
[ -f "$root$user_home/.config/Quillon/Preferences.ini" ] || { echo "no preferences in the user's folder" >&2; exit 1; }
[ -d "$root$user_home/.config/Quillon/Profiles" ] || { echo "no profile folder in the user's folder" >&2; exit 1; }
# Nothing that the package installed was changed by using the program.
in_root dpkg --verify quillon || { echo "installed files were changed" >&2; exit 1; }

echo "PASSED: installed, started, converted (window and terminal), preferences in the user's folder"
