#!/usr/bin/env bash
# Plays every screen of the game inside tmux and prints tmux's history size
# (the rows in its scrollback) after each: it must stay what the start left
# (the screen that was there before, pushed up on purpose). tmux carries out a
# whole-screen erase (CSI 2 J, or CSI J from the top-left cell) by moving the
# screen into its history; the two controls at the end show that this check
# sees it.
#
#   bench/tmux_history.sh [build/tipur] [TERM for the game]
#
# The game's TERM defaults to xterm-256color, so that it sends its erases
# (CSI K, CSI J, CSI n X, CSI n M) into tmux; run it with "screen" to see
# tmux's own entry, which gets spaces. The clock runs 500 times as fast under
# libfaketime, so the splash and the games' waits pass in a moment.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build/tipur}")
game_term=${2:-xterm-256color}
faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_lib" ] || { echo "libfaketime (Debian package faketime) is missing" >&2; exit 1; }
# Every session on a server of its own, ended before the next starts.
sessions=0
socket="tipur-history-$$-0"
t() { tmux -L "$socket" -f /dev/null "$@"; }
new_server() {
  t kill-server 2>/dev/null || true
  sessions=$((sessions + 1))
  socket="tipur-history-$$-$sessions"
}
trap 't kill-server 2>/dev/null || true' EXIT

failed=0
# Starts the game in a new session of 80 x `rows`.
start() {
  local rows=$1
  new_server
  t new-session -d -s game -x 80 -y "$rows" \
    "env TERM=$game_term LD_PRELOAD=$faketime_lib FAKETIME='+0 x500' SDL_AUDIODRIVER=dummy $exe; sleep 60"
}
# Waits until the pane shows `text`.
wait_for() {
  for _ in $(seq 1 400); do
    if t capture-pane -p -t game | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "never saw: $1" >&2
  t capture-pane -p -t game >&2
  exit 1
}
history_size() { t display -p -t game '#{history_size}'; }
# Types a line, waits for what it brings, and prints the history size.
step() {
  local keys=$1 expect=$2 label=$3
  [ -n "$keys" ] && t send-keys -t game -l -- "$keys"
  t send-keys -t game Enter
  wait_for "$expect"
  local now
  now=$(history_size)
  printf '  %-44s history %s\n' "$label" "$now"
  [ "$now" = "$base" ] || failed=1
}

long_name=$(printf 'Vorkell the Patient, Keeper of the Secret Numbers and Guesser of All of Them, Twice Over, and Once More for the Scrolling!!!!!!')
spaces=$(printf '%124s' '')

echo "80 x 25, TERM=$game_term inside tmux $(tmux -V)"
start 25
wait_for "Vasa volba je"
base=$(history_size)
printf '  %-44s history %s\n' "main menu (after the start)" "$base"
step "2" "Mozete zmenit" "options screen"
step "NMC" "Napiste nove najvacsie" "largest number dialogue"
step "50" "NMC       50" "options screen again"
step "NA1" "Zadajte nove meno prveho" "first name dialogue"
step "$long_name" "Keeper of the Secret" "options screen with a long name"
step "0" "Vasa volba je" "main menu"
step "3" "Stlac ENTER" "credits"
step "" "Vasa volba je" "main menu"
step "1" "New Game Style" "New Game Style menu"
step "1" "Zadaj svoj tip" "against the computer"
step "25" "Chcete este raz" "its verdict"
step "n" "Vasa volba je" "main menu"
step "1" "New Game Style" "New Game Style menu"
step "2" "Zadaj svoj tip" "two players"
step "30" "Zadaj Tvoj tip" "second player"
step "40" "Chcete este raz" "their verdict"
step "n" "Vasa volba je" "main menu"
step "1" "New Game Style" "New Game Style menu"
step "3" "Zadaj Tvoj tip" "training"
step "25" "skusit" "its verdict"
step "n" "Vasa volba je" "main menu"
step "abc" "Runtime error 106" "failure line 106"

echo "80 x 20, TERM=$game_term: a game whose screen scrolls"
start 20
wait_for "Vasa volba je"
base=$(history_size)
printf '  %-44s history %s\n' "main menu (after the start)" "$base"
step "2" "Mozete zmenit" "options screen"
step "NA1" "Zadajte nove meno prveho" "first name dialogue"
step "$long_name" "Keeper of the Secret" "options screen"
step "NA2" "Zadajte nove meno druheho" "second name dialogue"
step "${long_name:0:119} Junior" "unior" "options screen"
step "0" "Vasa volba je" "main menu"
step "1" "New Game Style" "New Game Style menu"
step "2" "Zadaj svoj tip" "two players, long names"
step "${spaces}30" "Zadaj Tvoj tip" "second player"
step "${spaces}40" "Chcete este raz" "the verdict, scrolled"
step "n" "Vasa volba je" "main menu"

echo "controls: what a whole-screen erase does to the history"
for erase in '\033[2J' '\033[H\033[J'; do
  new_server
  t new-session -d -s game -x 80 -y 25 "printf 'a screen\n'; sleep 0.3; printf '$erase'; sleep 60"
  sleep 0.1
  before=$(history_size)
  sleep 0.5
  printf '  %-44s history %s -> %s\n' "$(printf '%q' "$erase")" "$before" "$(history_size)"
done

if [ "$failed" -ne 0 ]; then
  echo "the history grew while the game played" >&2
  exit 1
fi
echo "the history never grew while the game played"
