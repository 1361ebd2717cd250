#!/usr/bin/env bash
# Runs the Paradox reader fuzz target for a bounded time (default 300 s; run by hand, not in CI).
# Seeds are the sample tables; crashing inputs land in fuzz/corpus-work/crashes/ and, once
# fixed, go to tests/paradox/fuzz-regressions/ (the regression test replays every file there).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-300}"
work="$here/corpus-work"
samples="${TESSARY_PARADOX_SAMPLES:-$root/../shared/paradox-samples}"
mkdir -p "$work/corpus" "$work/crashes"
binary="$("$here/build.sh" "$work/fuzz_paradox" | tail -1)"

# Seeds: every sample .db, with its .mb and .px appended after their markers.
append_part() { # seed marker file...
  local seed="$1" marker="$2"
  shift 2
  for f in "$@"; do
    if [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 100000 ]; then
      printf '\n%s\n' "$marker" >> "$seed"
      cat "$f" >> "$seed"
      return
    fi
  done
}
if [ -d "$samples" ]; then
  while IFS= read -r -d '' db; do
    base="${db%.*}"
    seed="$work/corpus/$(echo "$db" | sha1sum | cut -c1-16)"
    cp "$db" "$seed"
    append_part "$seed" MBFILE "$base.mb" "$base.MB"
    append_part "$seed" PXFILE "$base.px" "$base.PX"
  done < <(find "$samples" -iname '*.db' -size -200k -print0)
fi
for f in "$root"/tests/paradox/fuzz-regressions/*; do
  [ -f "$f" ] && cp "$f" "$work/corpus/"
done

"$binary" "$work/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=300000 \
  -artifact_prefix="$work/crashes/" -print_final_stats=1
