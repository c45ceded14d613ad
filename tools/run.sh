#!/usr/bin/env bash
# Installs what is needed, builds, lays out the program folder with the demo product,
# creates the demo tenant in the user's folders when there is no tenant list yet, and
# starts the repair tool.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target VelmoraSorvik demo_product SorvikDemo

program_dir=build/Sorvik
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
documents="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"
if [ -z "$documents" ] || [ "$documents" = "$HOME" ]; then documents="$HOME/Documents"; fi
tenants_ini="$config_home/Velmora/Demo-Warenwirtschaft/Tenants.ini"
demo_db="$documents/Demo-Warenwirtschaft Demo-Mandant/Demo-Mandant.fdb"

# The demo tenant: only when the product has no tenant list yet; an existing list stays.
mkdir -p "$(dirname "$demo_db")"
build/demo/SorvikDemo tenant "$tenants_ini" "Demo-Mandant" "$demo_db" \
  "$program_dir/DWWExample.dat" demo/DemoFaults.sql

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG

Es gibt keine grafische Anzeige (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt),
daher kann das Programm hier nicht gestartet werden. Alles ist gebaut und eingerichtet:
  Programmordner: $program_dir
  Mandantenliste: $tenants_ini

Unter einem virtuellen X-Server (Xvfb) starten, z.B.:
  xvfb-run -a bash tools/run.sh
oder
  Xvfb :99 -screen 0 1280x800x24 &
  DISPLAY=:99 $program_dir/VelmoraSorvik
MSG
  exit 2
fi

exec "$program_dir/VelmoraSorvik"
