#!/usr/bin/env bash
# What a newcomer reads first: `./k72 help` names every command the script runs and every K72_ variable it
# reads, and the built program's --version prints the version line of the field manual's pages.
# Usage: help-smoke.sh SOURCE_DIR K72_PROGRAM PROJECT_VERSION
set -u
source_dir="$1" program="$2" version="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help="$(bash "$source_dir/k72" help)" || fail "./k72 help failed"
# The commands: the labels of the script's case over its first argument.
commands="$(awk '/^case "\$cmd" in/ { on = 1; next } on && /^esac/ { exit }
  on && /^  [^ ].*\)$/ { sub(/\)$/, ""); sub(/^ +/, ""); n = split($0, names, "|")
                          for (i = 1; i <= n; i++) print names[i] }' "$source_dir/k72")"
[ -n "$commands" ] || fail "no commands found in the script"
while IFS= read -r c; do
  case "$c" in -h|--help|'*') continue ;; esac
  grep -qE -- "(^| )(\./k72 )?$c( |$)" <<< "$help" || fail "./k72 help does not name '$c'"
done <<< "$commands"
# The variables the script and the install script read from outside.
for v in $(grep -ohE '\$\{K72_[A-Z0-9_]+:-' "$source_dir/k72" "$source_dir/scripts/install-deps.sh" | sort -u |
           sed 's/^\${//; s/:-$//'); do
  [ "$v" = K72_DEPS_LOG ] && continue  # set by the script itself for the install script
  grep -q "$v" <<< "$help" || fail "./k72 help does not say what $v does"
done

line="$("$program" --version)" || fail "k72 --version failed"
[[ "$line" =~ ^K-72\ ·\ VERSION\ ${version//./\\.}\ ·\ BUILD\ ([0-9]+|\?)$ ]] ||
  fail "k72 --version printed '$line'"
"$program" --help | grep -q -- "--version" || fail "k72 --help does not name --version"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "help: every command and variable named; $line"
